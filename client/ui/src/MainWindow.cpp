/*
 * Builds the main frame as a plain widget whose children are placed by hand in resizeEvent, not by
 * a layout, and whose menu is the set of actions shown as its context menu. The window starts in a
 * hidden-until-login state: showEvent undoes any show until loginCompleted() clears the flag, and
 * showFromTray() ignores requests meanwhile. When a tray exists, closing and minimising hide the
 * window into it, and the tray's requests come back through showFromTray() and exitRequested. The
 * switches, menu items and buttons report only through signals.
 */
#include "MainWindow.h"

#include <clientcore/common/Autostart.h>

#include "LinkBadge.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

#include "AssetPaths.h"
#include "ComingSoon.h"
#include "SkinMenu.h"
#include "TrayIcon.h"

namespace {
// Tooltips in button order; button i also takes the icon level(i+1).png.
const char* const kLevelTips[MainWindow::kLevelButtons] = {"初级", "2级", "3级", "4级",
                                                           "5级",  "6级", "钻石"};
}

MainWindow::MainWindow(QWidget* friendPanel, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("电脑版ZK"));
    setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
    // The system menu's about item: offered on the window's context menu.
    auto* about = new QAction(QStringLiteral("关于 ZEVI(&A)..."), this);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    addAction(about);
    auto* media = new QAction(QStringLiteral("音视频设置..."), this);
    media->setObjectName(QStringLiteral("mediaSettingsAction"));
    connect(media, &QAction::triggered, this, &MainWindow::mediaSettingsRequested);
    addAction(media);
    skinMenu_ = new SkinMenu(this);
    addAction(skinMenu_->menuAction());
    // Start at login: the XDG autostart entry is the setting.
    auto* autostart = new QAction(QStringLiteral("登录桌面时启动 ZEVI"), this);
    autostart->setObjectName(QStringLiteral("autostartAction"));
    autostart->setCheckable(true);
    autostart->setChecked(clientcore::Autostart().enabled());
    // When the autostart entry cannot be written, the check is put back with signals blocked, so
    // the revert does not run this slot again and retry the write.
    connect(autostart, &QAction::toggled, this, [autostart](bool on) {
        if (clientcore::Autostart().setEnabled(on, QCoreApplication::applicationFilePath())) return;
        const QSignalBlocker quiet(autostart);
        autostart->setChecked(!on);
    });
    addAction(autostart);
    auto* history = new QAction(QStringLiteral("查找聊天记录"), this);
    history->setObjectName(QStringLiteral("historyAction"));
    connect(history, &QAction::triggered, this, &MainWindow::historyRequested);
    addAction(history);
    // The quit item is added only when there is no tray, since the tray has its own exit item.
    if (!TrayIcon::available()) {
        // Without a tray there is no tray menu to end the program from.
        auto* quit = new QAction(QStringLiteral("退出"), this);
        connect(quit, &QAction::triggered, this, &MainWindow::exitRequested);
        addAction(quit);
    }
    // Right-clicking the window shows every action added above, in the order they were added.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    for (int i = 0; i < kLevelButtons; ++i) {
        auto* b = new QToolButton(this);
        b->setIcon(QIcon(AssetPaths::iconFile(QStringLiteral("level%1.png").arg(i + 1))));
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(kLevelTips[i]));
        // Hidden until setLevel() reveals them.
        b->hide();
        levelButtons_.append(b);
    }

    folderBar_ = new QToolBox(this);
    // The friend panel becomes the first page and is reparented by the tool box.
    folderBar_->addItem(friendPanel, QStringLiteral("即时通讯"));
    folderBar_->addItem(new QWidget(this), QStringLiteral("通讯录"));
    folderBar_->setCurrentIndex(0);

    refuseBox_ = new QCheckBox(QStringLiteral("拒绝加好友"), this);
    quietBox_ = new QCheckBox(QStringLiteral("免打扰"), this);
    profileButton_ = new QPushButton(QStringLiteral("更改个人信息"), this);
    addFriendButton_ = new QPushButton(QStringLiteral("添加好友"), this);
    // Both need the user directory; enabled once it is attached.
    markComingSoon(profileButton_);
    markComingSoon(addFriendButton_);
    // Tight buttons: the texts must fit the fixed places at the bottom.
    for (QPushButton* b : {profileButton_, addFriendButton_})
        b->setStyleSheet(QStringLiteral("padding: 1px 2px;"));
    for (QCheckBox* box : {refuseBox_, quietBox_}) {
        // clicked fires only on user clicks, not on setChecked, so setting the boxes from code
        // emits nothing; both states are sent together.
        connect(box, &QCheckBox::clicked, this,
                [this] { emit switchesChanged(refuseBox_->isChecked(), quietBox_->isChecked()); });
    }

    // The browser pane's place; the pane itself is created by its own module.
    browserPlace_ = new QWidget(this);
    browserPlace_->setObjectName(QStringLiteral("browserPlace"));

    linkBadge_ = new LinkBadge(this);
    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::showMainWindowRequested, this, &MainWindow::showFromTray);
    connect(tray_, &TrayIcon::exitRequested, this, &MainWindow::exitRequested);

    setMinimumSize(200, 320);
    resize(230, 560);
}

void MainWindow::setLevel(int level) {
    // Buttons whose index is below the returned count are visible and the rest are hidden; for
    // example, a count of 3 shows buttons 0, 1 and 2.
    const int shown = clientcore::levels::levelButtons(level);
    for (int i = 0; i < kLevelButtons; ++i) levelButtons_[i]->setVisible(i < shown);
}

void MainWindow::loginCompleted() {
    // Cleared before show(), otherwise showEvent would hide the window again.
    hiddenUntilLogin_ = false;
    show();
}

void MainWindow::showFromTray() {
    // Before the login completes, the tray cannot bring the window up.
    if (hiddenUntilLogin_) return;
    // A minimised window is restored first, then shown, raised and activated.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::placeAtRightEdge() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The height is kept at least 100 px short of the available height.
    const int height = std::min(this->height(), area.height() - 100);
    resize(width(), height);
    // area.right() is the last pixel column, hence the +1. For an area 1920 wide at x 0 and a
    // frame 232 wide, x = 1919 - 232 - 50 + 1 = 1638, which leaves 50 px between the frame's right
    // edge and the screen's. The top sits 80 px below the area's top.
    move(area.right() - frameGeometry().width() - 50 + 1, area.top() + 80);
}

void MainWindow::setDirectoryAvailable(bool on) {
    profileButton_->setEnabled(on);
    addFriendButton_->setEnabled(on);
}

bool MainWindow::refuseFriendRequests() const {
    return refuseBox_->isChecked();
}
bool MainWindow::doNotDisturb() const {
    return quietBox_->isChecked();
}

void MainWindow::showAbout() {
    QMessageBox::about(this, QStringLiteral("关于 ZEVI"),
                       QStringLiteral("ZEVI %1").arg(QCoreApplication::applicationVersion()));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Every child is placed from the current size. With h = 560, the folder bar ends at 421, the
    // level row and link badge sit at 427, the check boxes at 456, the buttons at 474, and the
    // browser place starts at 495 and is 63 px high.
    folderBar_->setGeometry(0, 0, w - 1, h - 139);
    // The level buttons sit in a row in the gap below the folder bar.
    for (int i = 0; i < kLevelButtons; ++i)
        levelButtons_[i]->setGeometry(6 + i * 22, h - 133, 22, 22);
    linkBadge_->setGeometry(w - 48, h - 133, 46, 22);
    addFriendButton_->setGeometry(w - 60, h - 86, 58, 22);
    profileButton_->setGeometry(8, h - 86, 100, 22);
    refuseBox_->setGeometry(8, h - 104, 100, 18);
    quietBox_->setGeometry(w - 60, h - 104, 58, 18);
    browserPlace_->setGeometry(2, h - kBrowserHeight - 2, w - 4, kBrowserHeight);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window lives on in the tray; only "退出" ends the program. Without
    // a tray (some desktops have none) it is minimised instead, so that it
    // can still be brought back.
    event->ignore();
    if (TrayIcon::available()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available()) {
        // The hide is queued for the event loop, so it runs after the state change has been
        // handled.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Queued like the hide after minimising; while the flag is set, every show is undone.
    if (hiddenUntilLogin_) QTimer::singleShot(0, this, &QWidget::hide);
}
