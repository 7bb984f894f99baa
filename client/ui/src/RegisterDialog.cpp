/*
 * Builds the new-account form and decides when it may close. The start button runs the caller's
 * check on texts() and accepts the dialog when the check passes or when no check was given.
 * Otherwise it emits refused, then shows an error box and the dialog stays open. Cancel rejects
 * the dialog.
 */
#include "RegisterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

RegisterDialog::RegisterDialog(Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setWindowTitle(QStringLiteral("注册ZK号码"));
    // The limits are 20 characters for nickname, name and password, 11 for phone and 50 for
    // address.
    auto edit = [this](int maxLength) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        return e;
    };
    nickname_ = edit(20);
    realName_ = edit(20);
    phone_ = edit(11);
    password_ = edit(20);
    password_->setEchoMode(QLineEdit::Password);
    sex_ = new QComboBox(this);
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    sex_->setCurrentIndex(0);
    public_ = new QCheckBox(QStringLiteral("公开个人信息"), this);
    address_ = edit(50);
    start_ = new QPushButton(QStringLiteral("开始注册"), this);
    // As the default button, start also fires when Enter is pressed in a field.
    start_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("匿名"), nickname_);
    form->addRow(QStringLiteral("姓名"), realName_);
    form->addRow(QStringLiteral("电话号码"), phone_);
    form->addRow(QStringLiteral("口令"), password_);
    form->addRow(QStringLiteral("性别"), sex_);
    form->addRow(public_);
    form->addRow(QStringLiteral("地址"), address_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("注意所填项内不能包含(',*)字符"), this));
    layout->addWidget(new QLabel(QStringLiteral("请认真填写个人真实信息否则被系统删号"), this));
    layout->addLayout(buttons);
    setMinimumWidth(260);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(start_, &QPushButton::clicked, this, [this] {
        // An empty std::function means no check was given, so any texts close the dialog.
        if (!check_ || check_(texts())) {
            accept();
            return;
        }
        // refused comes before the box because QMessageBox::critical runs its own event loop and
        // returns only when the box is closed.
        emit refused();
        QMessageBox::critical(this, windowTitle(), QStringLiteral("请认真填写个人资料"));
    });
}

RegisterDialog::Texts RegisterDialog::texts() const {
    return Texts{nickname_->text(),    realName_->text(),    phone_->text(),  password_->text(),
                 sex_->currentIndex(), public_->isChecked(), address_->text()};
}
