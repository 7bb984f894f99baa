/*
 * Builds the profile dialog in one of three modes fixed at construction. Own makes the personal
 * fields editable and shows the public box, the new-password field and a note; Browse and Friend
 * keep everything read-only. showProfile fills the fields from a Texts value and brings the dialog
 * forward, and texts reads them back in the same struct. The action button emits saveRequested in
 * Own mode, or hides the dialog and emits addFriendRequested with the shown number in Browse mode.
 */
#include "ProfileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QLineEdit* limitedEdit(int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    return edit;
}

// Control characters cannot be part of a password typed or pasted here; the
// text the service sends for "unchanged" is made of them, so any edit
// starts a new password.
void keepPrintable(QLineEdit* edit, const QString& text) {
    // Example: pasted text "ab" + U+0001 + "c" becomes "abc"; U+007F is dropped as well.
    QString clean;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f) clean.append(c);
    // setText does not emit textEdited, so this correction cannot call itself again.
    if (clean != text) edit->setText(clean);
}

}  // namespace

ProfileDialog::ProfileDialog(Mode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
    const bool own = mode == Mode::Own;
    setWindowTitle(own ? QStringLiteral("个人信息") : QStringLiteral("信息"));
    number_ = new QLineEdit(this);
    number_->setReadOnly(true);
    // The limits are 20 characters for nickname, name and password, 11 for phone and 50 for
    // address.
    nickname_ = limitedEdit(20, this);
    realName_ = limitedEdit(20, this);
    sex_ = new QComboBox(this);
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    phone_ = limitedEdit(11, this);
    address_ = limitedEdit(50, this);
    points_ = new QLineEdit(this);
    points_->setReadOnly(true);
    public_ = new QCheckBox(QStringLiteral("公开个人信息"), this);
    password_ = limitedEdit(20, this);
    password_->setEchoMode(QLineEdit::Password);
    // textEdited fires only for user edits, not for showProfile's setText, so the password text
    // that was filled in stays unchanged until the user edits it.
    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString& text) { keepPrintable(password_, text); });
    // number_ and points_ are read-only in every mode; only these four edits and the sex box
    // depend on the mode.
    for (QLineEdit* e : {nickname_, realName_, phone_, address_}) e->setReadOnly(!own);
    sex_->setEnabled(own);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ZK号"), number_);
    form->addRow(QStringLiteral("匿名"), nickname_);
    form->addRow(QStringLiteral("姓名"), realName_);
    form->addRow(QStringLiteral("性别"), sex_);
    form->addRow(QStringLiteral("电话"), phone_);
    form->addRow(QStringLiteral("地址"), address_);
    form->addRow(QStringLiteral("在线点"), points_);
    auto* passwordLabel = new QLabel(QStringLiteral("新口令"), this);
    form->addRow(passwordLabel, password_);
    form->addRow(public_);
    auto* note = new QLabel(QStringLiteral("注意所填项内不能包含(')字符"), this);
    // The list names its element type because the widgets have different pointer types, which a
    // plain braced list could not deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{public_, passwordLabel, password_, note})
        w->setVisible(own);

    action_ = new QPushButton(own ? QStringLiteral("更改信息") : QStringLiteral("加为好友"), this);
    action_->setVisible(mode != Mode::Friend);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    // Closing only hides the dialog, so the dialog and its fields remain for the next showProfile.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(action_, &QPushButton::clicked, this, [this] {
        if (mode_ == Mode::Own) {
            emit saveRequested();
            return;
        }
        // The dialog is hidden before the signal, so it is already gone when the receiver acts on
        // the account.
        hide();
        emit addFriendRequested(number_->text());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(action_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(buttons);
    setFixedWidth(230);
    // The dialog is 230 pixels wide and placed 240 pixels from the right edge of the primary
    // screen, for example at x 1680 on a 1920-wide screen, 70 pixels from the top; with no primary
    // screen it keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().width() - 240, 70);
}

void ProfileDialog::showProfile(const Texts& t) {
    number_->setText(t.number);
    nickname_->setText(t.nickname);
    realName_->setText(t.realName);
    phone_->setText(t.phone);
    // Any index other than 0, such as 2 or -1, shows the second entry.
    sex_->setCurrentIndex(t.sexIndex == 0 ? 0 : 1);
    address_->setText(t.address);
    points_->setText(t.points);
    public_->setChecked(t.isPublic);
    password_->setText(t.password);
    // raise and activateWindow bring forward a dialog that is already open behind other windows.
    show();
    raise();
    activateWindow();
}

ProfileDialog::Texts ProfileDialog::texts() const {
    return Texts{number_->text(), nickname_->text(),    realName_->text(),
                 phone_->text(),  sex_->currentIndex(), address_->text(),
                 points_->text(), public_->isChecked(), password_->text()};
}
