#pragma once
// The server's events about friends and messages: presence, messages, rich
// messages, emoticons, requests and removals. Their handlers (registered in
// the event table) parse the arguments on the connection's event thread into
// records for the event worker, which assembles rich messages and posts
// each record, in arrival order, to the window thread to be applied.
//
// Other parts may put their own steps into the same ordered stream
// (queuePresence, queueStep), so that what they show comes after what
// arrived before it.

#include <clientcore/chats/ChatBook.h>
#include <clientcore/chats/RichAssembler.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/WorkerQueue.h>
#include <clientcore/friends/FriendDesk.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/Records.h>
#include <clientcore/session/SessionSwitches.h>

#include <QObject>
#include <functional>

namespace clientcore {

class InboundEvents : public QObject {
    Q_OBJECT
public:
    InboundEvents(const ClientPaths& paths, EventTable& events, FriendList& friends,
                  ConnectionKeeper& keeper, ChatBook& chats, FriendDesk& desk,
                  const SessionSwitches& switches, Alerts& alerts, QObject* parent = nullptr);
    ~InboundEvents() override;

    void start() { worker_.start(); }
    void stop() { worker_.stop(); }

    // Any thread: a presence, applied to the friend list in arrival order.
    void queuePresence(PresenceRecord record);
    // Any thread: a step run on the window thread after everything queued before it.
    void queueStep(std::function<void()> step);

signals:
    void publicMessage(const QString& text);
    // A friend went offline ("OnKUDown"); the call control ends a call with them.
    void contactWentOffline(const QString& account);

private:
    enum class ItemKind { Presence, OfflineEntry, Message, Step };
    struct Item {
        ItemKind kind = ItemKind::Presence;
        PresenceRecord presence;
        MessageRecord message;
        std::function<void()> step;
    };

    void registerHandlers(EventTable& events);
    void queueMessage(MessageRecord record);
    void handle(Item& item);  // the event worker
    void applyPresence(const PresenceRecord& r, bool offlineEntry);
    void applyMessage(const MessageRecord& r);
    template <class F>
    void post(F&& f) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }

    FriendList& friends_;
    ConnectionKeeper& keeper_;
    ChatBook& chats_;
    FriendDesk& desk_;
    const SessionSwitches& switches_;
    Alerts& alerts_;
    RichAssembler rich_;
    WorkerQueue<Item> worker_;
};

}  // namespace clientcore
