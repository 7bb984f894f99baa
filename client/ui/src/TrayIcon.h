#pragma once

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The tray icon that stands for the main window: normal, message and offline
// icons, the tooltip, the menu "显示主界面" / "退出" and blinking while
// messages wait.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum class Shown { Normal, Message, Offline };

    explicit TrayIcon(QObject* parent = nullptr);
    // Whether the desktop shows tray icons at all.
    static bool available();

    void setAccount(const QString& account);  // tooltip "ZK:%d"
    // Messages not read yet, added to the tooltip on a line of its own.
    void setUnread(int count);
    void setOffline(bool offline);
    void startBlinking();
    void stopBlinking();
    void remove();

    bool isBlinking() const { return blinking_; }
    Shown shown() const { return shown_; }
    QString toolTip() const;
    QMenu* menu() const { return menu_; }

signals:
    void showMainWindowRequested();
    void exitRequested();
    void doubleClicked();

private:
    void show(Shown which);

    QSystemTrayIcon* tray_;
    QMenu* menu_;
    QTimer* blinkTimer_;
    QIcon normal_, message_, offline_;
    bool blinking_ = false;
    int phase_ = 0;
    bool offlineFlag_ = false;
    QString accountTip_;
    Shown shown_ = Shown::Normal;
};
