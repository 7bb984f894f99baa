#pragma once

#include <clientcore/common/LevelRules.h>

#include <QList>
#include <QWidget>

class QCheckBox;
class SkinMenu;
class QPushButton;
class QToolBox;
class QToolButton;
class QTimer;
class TrayIcon;

// The narrow frame at the right edge of the screen: level buttons, the folder
// bar with the friend tree ("即时通讯") and the address book ("通讯录"), the
// two switches, two buttons and the browser pane's place at the bottom.
// Closing and minimising hide it into the tray; it stays hidden until the
// login is completed.
class LinkBadge;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLevelButtons = clientcore::levels::kTop;
    static constexpr int kBrowserHeight = 63;

    explicit MainWindow(QWidget* friendPanel, QWidget* parent = nullptr);

    // Reveals the first min(level, 7) level buttons.
    void setLevel(int level);
    // Title "%s-上线" / "%s-下线" is set by the session through setWindowTitle.
    // Shows the window after the login: clears the hidden-until-login state.
    void loginCompleted();
    bool hiddenUntilLogin() const { return hiddenUntilLogin_; }
    // Brings the window back from the tray.
    void showFromTray();
    // Places the window at the right edge of the screen.
    void placeAtRightEdge();

    // "更改个人信息" and "添加好友" work once the user directory is attached.
    void setDirectoryAvailable(bool on);

    bool refuseFriendRequests() const;
    bool doNotDisturb() const;

    TrayIcon* tray() const { return tray_; }
    LinkBadge* linkBadge() const { return linkBadge_; }
    QToolButton* levelButton(int i) const { return levelButtons_.at(i); }
    QCheckBox* refuseBox() const { return refuseBox_; }
    QCheckBox* quietBox() const { return quietBox_; }
    QPushButton* profileButton() const { return profileButton_; }
    QPushButton* addFriendButton() const { return addFriendButton_; }
    QToolBox* folderBar() const { return folderBar_; }
    QWidget* browserPlace() const { return browserPlace_; }
    // The "皮肤" menu of the window's menu.
    SkinMenu* skinMenu() const { return skinMenu_; }

    void showAbout();

signals:
    void switchesChanged(bool refuseFriendRequests, bool doNotDisturb);
    void exitRequested();
    // The menu's "音视频设置...".
    void mediaSettingsRequested();
    // The menu's "查找聊天记录".
    void historyRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolBox* folderBar_;
    QList<QToolButton*> levelButtons_;
    QCheckBox* refuseBox_;
    QCheckBox* quietBox_;
    QPushButton* profileButton_;
    QPushButton* addFriendButton_;
    QWidget* browserPlace_;
    TrayIcon* tray_;
    LinkBadge* linkBadge_ = nullptr;
    SkinMenu* skinMenu_;
    bool hiddenUntilLogin_ = true;
};
