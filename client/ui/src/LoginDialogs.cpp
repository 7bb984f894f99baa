/*
 * Builds the login dialog and the small progress window shown while the login runs; both animate a
 * 0..4 progress bar through BarAnimation. The login dialog only gathers input and closes. Login,
 * and Enter in either field, accept; cancel rejects; register just emits registerClicked. The
 * caller reads account() and password() afterwards and drives the registration state through
 * registrationStarted() and registrationFinished(). LoginProgressDialog is driven by begin() and
 * finish() around the login.
 */
#include "LoginDialogs.h"

#include "LinkBadge.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "AssetPaths.h"
#include "ComingSoon.h"

// Parented to the bar, so the animation and its timer are destroyed together with the bar.
BarAnimation::BarAnimation(QProgressBar* bar) : QObject(bar), bar_(bar), timer_(new QTimer(this)) {
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, [this] {
        // One step per tick, wrapping to the minimum after the maximum: with range 0..4 the bar
        // shows 0, 1, 2, 3, 4, 0, ... at one step every 200 ms.
        bar_->setValue(bar_->value() >= bar_->maximum() ? bar_->minimum() : bar_->value() + 1);
    });
}

void BarAnimation::start() {
    // Always restarts from 0, not from the bar's minimum.
    bar_->setValue(0);
    timer_->start();
}

void BarAnimation::stop(int position) {
    timer_->stop();
    bar_->setValue(position);
}

bool BarAnimation::isRunning() const {
    return timer_->isActive();
}

LoginDialog::LoginDialog(const QStringList& history, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("登陆"));
    setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
    accountBox_ = new QComboBox(this);
    accountBox_->setEditable(true);
    // Typed accounts are never added to the list, so boxEntries() returns the history given here
    // unless items are added through accountBox().
    accountBox_->setInsertPolicy(QComboBox::NoInsert);
    accountBox_->addItems(history);
    // Selects the last history entry. With an empty history the index is -1, nothing is selected
    // and the text is empty, which sends focus to the account box below.
    accountBox_->setCurrentIndex(history.size() - 1);
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    loginButton_ = new QPushButton(QStringLiteral("登陆"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    registerButton_ = new QPushButton(QStringLiteral("注册"), this);
    // Offered only when a registration service is attached.
    markComingSoon(registerButton_);
    loginButton_->setDefault(true);
    bar_ = new QProgressBar(this);
    // Four steps, so the stop(4) in registrationFinished() leaves the bar full.
    bar_->setRange(0, 4);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(8);
    animation_ = new BarAnimation(bar_);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("帐户"), this), 0, 0);
    fields->addWidget(accountBox_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("口令"), this), 1, 0);
    fields->addWidget(passwordEdit_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(registerButton_);
    linkBadge_ = new LinkBadge(this);
    buttons->addWidget(linkBadge_);
    buttons->addStretch();
    buttons->addWidget(loginButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(loginButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(registerButton_, &QPushButton::clicked, this, &LoginDialog::registerClicked);
    // Enter in the account box logs in as well (an editable combo box would
    // otherwise swallow it).
    connect(accountBox_->lineEdit(), &QLineEdit::returnPressed, this, &QDialog::accept);
    if (accountBox_->currentText().isEmpty()) {
        accountBox_->setFocus();
    } else {
        passwordEdit_->setFocus();
    }
}

void LoginDialog::setRegistrationAvailable(bool on) {
    registerButton_->setEnabled(on);
}

void LoginDialog::registrationStarted() {
    animation_->start();
    loginButton_->setEnabled(false);
    cancelButton_->setEnabled(false);
    // Nothing in this class shows the button again.
    registerButton_->hide();
}

void LoginDialog::registrationFinished() {
    animation_->stop(4);
    loginButton_->setEnabled(true);
    cancelButton_->setEnabled(true);
}

QString LoginDialog::account() const {
    return accountBox_->currentText();
}
QString LoginDialog::password() const {
    return passwordEdit_->text();
}

QStringList LoginDialog::boxEntries() const {
    QStringList out;
    for (int i = 0; i < accountBox_->count(); ++i) out << accountBox_->itemText(i);
    return out;
}

LoginProgressDialog::LoginProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("正在登陆请稍候..."), this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 4);
    bar_->setTextVisible(false);
    animation_ = new BarAnimation(bar_);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->hide();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar_);
    // The fixed size makes rect() known before the first show, which begin() relies on for
    // centring.
    setFixedSize(260, 90);
}

void LoginProgressDialog::begin() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window on the primary screen's available area. For a 1920x1040 area at 0,0
        // the centre is (959,519) and the 260x90 rect's centre is (129,44), so the window moves to
        // (830,475). Without a primary screen it shows wherever the system places it.
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    animation_->start();
}

void LoginProgressDialog::finish() {
    // Stops at the maximum so the bar reads full before the window hides.
    animation_->stop(bar_->maximum());
    hide();
}
