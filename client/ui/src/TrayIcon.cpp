/*
 * Drives one QSystemTrayIcon: show() picks the normal, message or offline icon, and a 500 ms timer
 * alternates normal and message while blinking. offlineFlag_ remembers the offline state during
 * blinking, so stopping the blink restores the right icon. The tooltip is built from the account
 * text plus an unread line, and the menu and clicks are turned into the class's signals.
 */
#include "TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "AssetPaths.h"

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent),
      tray_(new QSystemTrayIcon(this)),
      menu_(new QMenu),
      blinkTimer_(new QTimer(this)),
      normal_(AssetPaths::iconFile(QStringLiteral("tray-normal.png"))),
      message_(AssetPaths::iconFile(QStringLiteral("tray-message.png"))),
      offline_(AssetPaths::iconFile(QStringLiteral("tray-offline.png"))) {
    QAction* showMain =
        menu_->addAction(QStringLiteral("显示主界面"), this, &TrayIcon::showMainWindowRequested);
    QFont bold = showMain->font();
    bold.setBold(true);
    showMain->setFont(bold);
    menu_->addAction(QStringLiteral("退出"), this, &TrayIcon::exitRequested);
    // The menu has no parent, so it is deleted later when this object is destroyed.
    connect(this, &QObject::destroyed, menu_, &QObject::deleteLater);
    tray_->setContextMenu(menu_);
    tray_->setToolTip(QStringLiteral("ZK即时通讯"));
    // A double click emits doubleClicked and then the show request; a single click only asks to
    // show the main window.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) {
                    emit doubleClicked();
                    emit showMainWindowRequested();
                } else if (reason == QSystemTrayIcon::Trigger) {
                    emit showMainWindowRequested();
                }
            });
    blinkTimer_->setInterval(500);
    connect(blinkTimer_, &QTimer::timeout, this, [this] {
        // Because startBlinking sets phase 0, the first tick flips it to 1 and shows the message
        // icon, and the next tick returns to normal.
        phase_ = phase_ == 0 ? 1 : 0;
        show(phase_ == 0 ? Shown::Normal : Shown::Message);
    });
    show(Shown::Normal);
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TrayIcon::show(Shown which) {
    shown_ = which;
    tray_->setIcon(which == Shown::Normal    ? normal_
                   : which == Shown::Message ? message_
                                             : offline_);
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::toolTip() const {
    return tray_->toolTip();
}

void TrayIcon::setAccount(const QString& account) {
    // The account is printed as a number: "20001" gives "ZK:20001", "007" gives "ZK:7", and a
    // non-numeric account gives "ZK:0".
    accountTip_ = QStringLiteral("ZK:%1").arg(account.toLongLong());
    tray_->setToolTip(accountTip_);
}

void TrayIcon::setUnread(int count) {
    const QString base = accountTip_.isEmpty() ? QStringLiteral("ZK即时通讯") : accountTip_;
    // With 3 unread the tooltip is the base, a line break and "3条消息未读"; zero or a negative count
    // leaves just the base.
    tray_->setToolTip(count > 0 ? base + QStringLiteral("\n%1条消息未读").arg(count) : base);
}

void TrayIcon::setOffline(bool offline) {
    offlineFlag_ = offline;
    // While blinking, only the flag is stored; stopBlinking applies it when the blink ends.
    if (!blinking_) show(offline ? Shown::Offline : Shown::Normal);
}

void TrayIcon::startBlinking() {
    // Repeated calls neither restart the timer nor reset the phase.
    if (blinking_) return;
    blinking_ = true;
    phase_ = 0;
    blinkTimer_->start();
}

void TrayIcon::stopBlinking() {
    if (!blinking_) return;
    blinking_ = false;
    blinkTimer_->stop();
    show(offlineFlag_ ? Shown::Offline : Shown::Normal);
}

void TrayIcon::remove() {
    blinkTimer_->stop();
    tray_->hide();
}
