#pragma once
// The chats that ask for the user's attention: the pending list (the
// accounts and group names with something unread, in arrival order), the
// blinking of their entries in the friend tree and of the tray icon, and the
// unread count of each chat.
//
// Threads: lives on the window thread; call it there.

#include <clientcore/friends/FriendList.h>

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>

namespace clientcore {

class ChatAttention : public QObject {
    Q_OBJECT
public:
    // visible tells whether a chat's window is shown now: such a chat counts
    // nothing unread and its entry does not blink.
    using VisibleTest = std::function<bool(quint64 chatId)>;
    ChatAttention(FriendList& friends, int blinkMs, VisibleTest visible, QObject* parent = nullptr);

    QStringList pendingList() const { return pending_; }
    // The chat of the last pending entry (0: none).
    quint64 lastPendingChat() const;
    // A received line in a chat whose window is not visible: its text goes
    // onto the pending list and its unread count goes up.
    void countUnread(quint64 chatId, const QString& pendingText);
    // The chat was opened: its text leaves the pending list, its count is cleared.
    void chatOpened(quint64 chatId, const QString& pendingText);
    // Takes a text (account or group name) off the pending list; the
    // blinking stops when it empties.
    void dropPending(const QString& text);
    // Messages received in a chat since it was last opened.
    int unreadCount(quint64 chatId) const;
    int unreadTotal() const;

signals:
    void trayBlinking(bool on);
    // The unread count of a chat changed; total over every chat.
    void unreadChanged(quint64 chatId, int count, int total);

private:
    void addPending(const QString& text);
    void blinkTick();

    FriendList& friends_;
    VisibleTest visible_;
    QTimer blink_;
    int blinkPhase_ = 0;
    QStringList pending_;
    std::map<quint64, int> unread_;
};

}  // namespace clientcore
