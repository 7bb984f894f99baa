/*
 * Turns server events into changes to the friend list, chats, friend desk and alerts. Each handler
 * registered on the event table decodes the event's arguments on the delivering thread into a
 * message or presence record. It pushes the record onto a worker queue, which keeps arrival order.
 * The worker assembles rich messages itself and posts everything else with postTo to this object's
 * thread, where applyPresence and applyMessage do the updates. Public messages and refused friend
 * answers skip the queue. queueStep lets other code put a step into the same ordered stream.
 */
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/PostTo.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/session/InboundEvents.h>
#include <protocol/Events.h>

#include "common/GbkText.h"

namespace clientcore {

InboundEvents::InboundEvents(const ClientPaths& paths, EventTable& events, FriendList& friends,
                             ConnectionKeeper& keeper, ChatBook& chats, FriendDesk& desk,
                             const SessionSwitches& switches, Alerts& alerts, QObject* parent)
    : QObject(parent),
      friends_(friends),
      keeper_(keeper),
      chats_(chats),
      desk_(desk),
      switches_(switches),
      alerts_(alerts),
      rich_(paths.pictureFolder()),
      worker_([this](Item& item) { handle(item); }) {
    registerHandlers(events);
}

InboundEvents::~InboundEvents() {
    // Stopping the worker first keeps handle from running while rich_ and the referenced parts are
    // being destroyed.
    worker_.stop();
}

void InboundEvents::registerHandlers(EventTable& events) {
    // Messages, parsed by position.
    events.add(protocol::event::kMessage, [this](const std::string&, XVarArray& a) {
        // Only the decoded record crosses to the worker; the argument array stays with the event
        // thread.
        queueMessage(decode::message(a, MessageSubKind::Message));
    });
    events.add(protocol::event::kRichMessage, [this](const std::string&, XVarArray& a) {
        queueMessage(decode::message(a, MessageSubKind::RichData));
    });
    // Emoticons: none while do-not-disturb is on.
    events.add(protocol::event::kEmoticon, [this](const std::string&, XVarArray& a) {
        // The switch is read atomically on the event thread. An emoticon that arrives under
        // do-not-disturb is dropped, not queued.
        if (!switches_.doNotDisturb.load())
            queueMessage(decode::message(a, MessageSubKind::Emoticon));
    });
    events.add(protocol::event::kFriendRequest,
               [this](const std::string&, XVarArray& a) { queueMessage(decode::request(a)); });
    events.add(protocol::event::kFriendRemoved, [this](const std::string&, XVarArray& a) {
        queueMessage(decode::removal(a, MessageSubKind::RemovedByPeer));
    });
    events.add(protocol::event::kFriendBlocked, [this](const std::string&, XVarArray& a) {
        queueMessage(decode::removal(a, MessageSubKind::BlockedByPeer));
    });
    events.add(protocol::event::kPublicMessage, [this](const std::string&, XVarArray& a) {
        // This text is posted directly, not through the worker, so it can reach the object's
        // thread before items queued earlier.
        const QString text = fromGbk(decode::message(a, MessageSubKind::Message).body);
        postTo(this, [this, text] { emit publicMessage(text); });
    });

    // Presence. The own account's "OnKUUp" completes the login instead.
    events.add(protocol::event::kOnline, [this](const std::string&, XVarArray& a) {
        PresenceRecord r = decode::presence(a, true);
        // acceptOwnPresence returns true for the own account's record, which then never reaches
        // the queue.
        if (!keeper_.acceptOwnPresence(r)) queuePresence(std::move(r));
    });
    events.add(protocol::event::kWentOffline,
               [this](const std::string&, XVarArray& a) { queuePresence(decode::goneDown(a)); });
    events.add(protocol::event::kOffline, [this](const std::string&, XVarArray& a) {
        Item item;
        // The OfflineEntry kind makes applyPresence file the record as an offline entry, whatever
        // its online flags say.
        item.kind = ItemKind::OfflineEntry;
        item.presence = decode::presence(a, false);
        worker_.push(std::move(item));
    });
    events.add(protocol::event::kFriendAnswer, [this](const std::string&, XVarArray& a) {
        decode::Answer answer = decode::requestAnswer(a);
        // An accepted answer becomes the new friend's presence. A refusal becomes an alert built
        // from the nickname.
        if (answer.accepted) {
            queuePresence(std::move(answer.presence));
            return;
        }
        const QString text =
            fromGbk(answer.presence.nickname.text()) + QStringLiteral("拒绝加为好友");
        postTo(this, [this, text] { alerts_.notify(text, MessageIcon::Exclamation); });
    });
}

void InboundEvents::queueMessage(MessageRecord record) {
    Item item;
    item.kind = ItemKind::Message;
    item.message = std::move(record);
    worker_.push(std::move(item));
}

void InboundEvents::queuePresence(PresenceRecord record) {
    Item item;
    item.kind = ItemKind::Presence;
    item.presence = std::move(record);
    worker_.push(std::move(item));
}

// The step runs on the object's thread only after every item queued before it has been posted
// there.
void InboundEvents::queueStep(std::function<void()> step) {
    Item item;
    item.kind = ItemKind::Step;
    item.step = std::move(step);
    worker_.push(std::move(item));
}

// ---- the event worker ----

void InboundEvents::handle(Item& item) {
    // This runs on the worker thread. The presence is copied into the posted lambda, and the
    // message is moved.
    switch (item.kind) {
        case ItemKind::Presence:
        case ItemKind::OfflineEntry: {
            const bool offline = item.kind == ItemKind::OfflineEntry;
            postTo(this, [this, r = item.presence, offline] { applyPresence(r, offline); });
            return;
        }
        case ItemKind::Step:
            postTo(this, std::move(item.step));
            return;
        case ItemKind::Message:
            break;
    }
    // rich_.add returns a value only once a message is complete; until then, nothing is posted.
    if (item.message.subKind == MessageSubKind::RichData) {
        // Rich messages are assembled here, pictures written here; the
        // completed message goes to the window thread.
        if (auto done = rich_.add(item.message))
            postTo(this, [this, m = std::move(*done)] { chats_.showRich(m); });
        return;
    }
    postTo(this, [this, r = std::move(item.message)] { applyMessage(r); });
}

// Worked cases: offlineEntry true or online=0 with goneDown=0 gives an offline entry; goneDown=1
// gives went offline; online=1 with goneDown=0 gives came online.
void InboundEvents::applyPresence(const PresenceRecord& r, bool offlineEntry) {
    const QString account = fromGbk(r.number.text());
    // Records for the own account are ignored here too, including those that bypass
    // acceptOwnPresence, such as offline entries.
    if (account == keeper_.ownAccount()) return;
    const QString name = fromGbk(r.nickname.text());
    const QString group = fromGbk(r.group.text());
    if (offlineEntry || (!r.online && !r.goneDown)) {
        qCDebug(lcSession) << "offline entry" << account;
        friends_.offlineEntry(account, name, group, r.flagB != 0, r.points);
    } else if (r.goneDown) {
        qCDebug(lcSession) << account << "went offline";
        alerts_.sound(Sound::FriendOffline);
        friends_.friendOffline(account);
        // This signal reaches both the session's relay and CallControl::contactWentOffline.
        emit contactWentOffline(account);
    } else {
        qCDebug(lcSession) << account << "came online";
        alerts_.sound(Sound::FriendOnline);
        friends_.friendOnline(account, name, group, r.flagB != 0, r.points);
    }
}

void InboundEvents::applyMessage(const MessageRecord& r) {
    const QString account = fromGbk(r.sender.text());
    const QString name = fromGbk(r.senderName.text());
    // RichData never arrives here, because handle finishes it earlier. RemovedByPeer only notifies
    // and leaves the contact in the list.
    switch (r.subKind) {
        case MessageSubKind::Message:
            chats_.showReceived(r);
            break;
        case MessageSubKind::Emoticon:
            chats_.showEmoticon(r);
            break;
        case MessageSubKind::FriendRequest:
            desk_.receiveRequest(r);
            break;
        case MessageSubKind::RemovedByPeer:
            qCInfo(lcSession) << account << "removed us";
            alerts_.notify(name + QStringLiteral("将你从联系列表中删除"), MessageIcon::Information);
            break;
        case MessageSubKind::BlockedByPeer:
            qCInfo(lcSession) << account << "blocked us";
            // A contact without an entry can no longer be opened: it must not
            // keep the tray blinking.
            if (friends_.removeContact(account)) chats_.dropPending(account);
            alerts_.notify(name + QStringLiteral("将你拉入黑名单删除"), MessageIcon::Information);
            break;
        case MessageSubKind::RichData:
            break;
    }
}

}  // namespace clientcore
