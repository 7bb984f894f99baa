#pragma once
// The windows' side of the history: unread counts in the friend tree and
// the tray tooltip, the earlier lines of a new chat window, desktop
// notifications of arrivals, and the window "查找聊天记录".

#include <clientcore/chats/ArrivalNotices.h>
#include <desktopnotify/DesktopNotifier.h>

#include <QObject>
#include <QPointer>
#include <functional>

#include "HistoryWindow.h"

class ChatWindow;
class FriendTreeView;
class MainWindow;

namespace clientcore {
class ClientSession;
}

class HistoryWindows : public QObject {
    Q_OBJECT
public:
    // chatWindow finds a chat's window (null while it has none).
    using ChatWindowOf = std::function<ChatWindow*(quint64 chatId)>;
    HistoryWindows(clientcore::ClientSession* session, MainWindow* main, FriendTreeView* tree,
                   ChatWindowOf chatWindow, QObject* parent = nullptr);
    ~HistoryWindows() override;

    // Opens "查找聊天记录": over every conversation (chatId 0) or one chat's.
    HistoryWindow* open(quint64 chatId = 0);
    HistoryWindow* window() const { return window_; }
    desktopnotify::DesktopNotifier* notifier() const { return notifier_; }

private:
    QString iconOf(quint64 chatId) const;

    clientcore::ClientSession* session_;
    MainWindow* main_;
    FriendTreeView* tree_;
    ChatWindowOf chatWindow_;
    desktopnotify::DesktopNotifier* notifier_;
    clientcore::ArrivalNotices* notices_;
    QPointer<HistoryWindow> window_;
};
