// The server's events: parsed on the connection's event thread into records
// for the event worker, or posted to the window thread; then handled.
#include <clientcore/ClientSession.h>

#include <clientcore/EventDecode.h>

#include "GbkText.h"

#include <platform/Tick.h>

namespace clientcore {

// Runs on the connection's event thread and does nothing once destroying_ is set. Messages and
// presence records go to events_ for handleItem on the event worker (kind 1 message, 0 presence, 2
// offline entry); UI work is posted to the window thread.
void ClientSession::onServerEvent(const std::string& event, XVarArray& args) {
    if (destroying_) return;
    auto queueMessage = [this](MessageRecord r) {
        EventItem item;
        item.kind = 1;
        item.message = std::move(r);
        events_.push(std::move(item));
    };
    auto queuePresence = [this](PresenceRecord r, int kind) {
        EventItem item;
        item.kind = kind;
        item.presence = std::move(r);
        events_.push(std::move(item));
    };

    if (event == "OnKUMsg") {
        queueMessage(decode::message(args, MessageSubKind::Message));
    } else if (event == "OnKUMsgEx") {
        queueMessage(decode::message(args, MessageSubKind::RichData));
    } else if (event == "OnKUMF") {
        // In do-not-disturb mode incoming emoticons are dropped here and never queued.
        if (!doNotDisturb_.load()) queueMessage(decode::message(args, MessageSubKind::Emoticon));
    } else if (event == "OnKUUp") {
        PresenceRecord r = decode::presence(args, true);
        bool own = false;
        {
            // The own number and nickname are shared with other threads, hence the lock.
            std::lock_guard lock(ownMutex_);
            own = r.number.text() == ownNumber_;
            if (own) ownNickname_ = fromGbk(r.nickname.text());
        }
        if (!own) {
            queuePresence(std::move(r), 0);
            return;
        }
        // level_ sets the picture send interval in send().
        level_ = r.points;
        loggedIn_ = true;
        post([this] { loginSucceeded(); });
    } else if (event == "OnKUDown") {
        queuePresence(decode::goneDown(args), 0);
    } else if (event == "OnOutLineKU") {
        queuePresence(decode::presence(args, false), 2);
    } else if (event == "OnLoginFalse") {
        post([this] {
            emit loginProgress(false);
            emit messageBox(QStringLiteral("登陆失败"), QStringLiteral("提示"), MessageIcon::Exclamation);
            setState(SessionState::Ending);
            emit quitRequested(0);
        });
    } else if (event == "OnRequest") {
        queueMessage(decode::request(args));
    } else if (event == "OnReRequest") {
        decode::Answer answer = decode::requestAnswer(args);
        if (answer.accepted) {
            // An accepted request arrives as the new friend's presence.
            queuePresence(std::move(answer.presence), 0);
        } else {
            const QString text = fromGbk(answer.presence.nickname.text()) + QStringLiteral("拒绝加为好友");
            post([this, text] { notify(text, MessageIcon::Exclamation); });
        }
    } else if (event == "OnDelFriend") {
        queueMessage(decode::removal(args, MessageSubKind::RemovedByPeer));
    } else if (event == "OnKillFriend") {
        queueMessage(decode::removal(args, MessageSubKind::BlockedByPeer));
    } else if (event == "OnMedia" || event == "OnReMedia" || event == "OnKillMedia") {
        int accepted = 0;
        const MediaRecord m = decode::media(args, event == "OnReMedia" ? &accepted : nullptr);
        const QString account = fromGbk(m.number.text());
        if (event == "OnMedia") {
            // During an active call a new call is declined at once with a 0 answer, and no event
            // reaches the window.
            if (activeCall_.load() != 0) {
                XVarArray busy;
                busy.WriteStr(m.number.text());
                busy.WriteStr(m.kind.text());
                busy.WriteInt(0);
                calls_.queueServerCall("REKUMedia", busy);
                return;
            }
            // The caller becomes the active call only when found among the friends.
            if (auto caller = friends_.findAccount(account)) activeCall_ = caller->id;
        } else if (event == "OnReMedia") {
            if (auto peer = friends_.findAccount(account)) activeCall_ = peer->id;
        }
        const QString name = QString::fromStdString(event);
        post([this, name, m, account, accepted] {
            emit mediaEvent(name, account, fromGbk(m.second.text()), fromGbk(m.kind.text()), accepted);
        });
    } else if (event == "OnHaveNewFile" || event == "OnFileReady") {
        std::string account, path;
        int32_t size = 0;
        args.SetRealPosBegin();
        args.ReadStr(account);
        if (event == "OnHaveNewFile") {
            std::string nick;
            int32_t flagB = 0;
            args.ReadStr(nick);
            args.ReadInt(flagB);
            args.ReadStr(path);
            args.ReadInt(size);
            // A zero-size offer is ignored.
            if (size == 0) return;
            if (!friends_.isFriend(fromGbk(account))) {
                // The sender becomes a stranger before the offer is shown.
                PresenceRecord stranger;
                stranger.number.assign(account);
                stranger.nickname.assign(nick);
                stranger.group.assign(toGbk(strangerGroup()));
                stranger.flagA = 1;
                stranger.online = 1;
                stranger.flagB = flagB != 0;
                // The stranger's presence goes through events_ and the worker, while the file
                // event is posted directly; the pause lies between the two.
                queuePresence(std::move(stranger), 0);
                platform::sleepMs(500);
            }
        } else {
            args.ReadStr(path);
            // For OnFileReady this integer is the accepted flag, carried to fileEvent as size.
            args.ReadInt(size);  // the accepted flag
        }
        const QString name = QString::fromStdString(event);
        post([this, name, account, path, size] { emit fileEvent(name, fromGbk(account), fromGbk(path), size); });
    } else if (event == "OnNewVer") {
        post([this] {
            emit messageBox(QStringLiteral("请更新到新版本,下载地址:") + settings_.downloadPage(), QStringLiteral("提示"),
                            MessageIcon::Information);
            exit();
        });
    } else if (event == "OnPublicMsg") {
        const MessageRecord r = decode::message(args, MessageSubKind::Message);
        const QString text = fromGbk(r.body);
        post([this, text] { emit publicMessage(text); });
    } else if (event == "OnFileData") {
        std::string sender, path;
        std::vector<unsigned char> data;
        args.SetRealPosBegin();
        args.ReadStr(sender);
        args.ReadStr(path);
        args.ReadBytes(data);
        std::lock_guard lock(fileDataMutex_);
        // The callback runs on the event thread under fileDataMutex_ and gets the raw bytes as a
        // string.
        if (fileData_) fileData_(sender, path, std::string(data.begin(), data.end()));
    }
    // "OnFileOver" carries nothing the client uses.
}

// ---- the event worker ----

void ClientSession::handleItem(EventItem& item) {
    // Runs on the event worker; apart from rich data assembly, records are passed to the window
    // thread.
    if (item.kind == 0 || item.kind == 2) {
        const bool offline = item.kind == 2;
        post([this, r = item.presence, offline] { applyPresence(r, offline); });
        return;
    }
    if (item.message.subKind == MessageSubKind::RichData) {
        // Rich messages are assembled here, pictures written here; the
        // completed message goes to the window thread.
        if (auto done = rich_.add(item.message)) post([this, m = std::move(*done)] { applyRich(m); });
        return;
    }
    post([this, r = std::move(item.message)] { applyMessage(r); });
}

// The own account is ignored. An offline entry (kind 2, or neither online nor gone down) is listed
// without a sound; a contact gone down plays a sound, is marked offline and is announced; anything
// else comes online.
void ClientSession::applyPresence(const PresenceRecord& r, bool offlineEntry) {
    const QString account = fromGbk(r.number.text());
    if (account == ownAccount()) return;
    const QString name = fromGbk(r.nickname.text());
    const QString group = fromGbk(r.group.text());
    if (offlineEntry || (!r.online && !r.goneDown)) {
        friends_.offlineEntry(account, name, group, r.flagB != 0, r.points);
    } else if (r.goneDown) {
        sound(Sound::FriendOffline);
        friends_.friendOffline(account);
        post([this, account] { emit contactWentOffline(account); });
    } else {
        sound(Sound::FriendOnline);
        friends_.friendOnline(account, name, group, r.flagB != 0, r.points);
    }
}

void ClientSession::applyMessage(const MessageRecord& r) {
    const QString account = fromGbk(r.sender.text());
    const QString name = fromGbk(r.senderName.text());
    switch (r.subKind) {
    case MessageSubKind::Message: {
        QString pendingText;
        const quint64 chat = chatOfMessage(r, &pendingText);
        sound(account == adminAccount() ? Sound::System : Sound::Message);
        showPlain(chat, friends_.findChat(chat)->name, fromGbk(r.body), false, QByteArray::fromStdString(r.body));
        // The pending entry is added only while the chat is not visible.
        if (!chats_[chat].visible) addPending(pendingText);
        break;
    }
    case MessageSubKind::Emoticon: {
        QString pendingText;
        const quint64 chat = chatOfMessage(r, &pendingText);
        emit emoticonReceived(chat, fromGbk(r.body));
        break;
    }
    case MessageSubKind::FriendRequest: {
        // While refusing requests or in do-not-disturb mode, a request is declined at once with a
        // 0 answer and nothing is shown.
        if (refuseRequests_.load() || doNotDisturb_.load()) {
            XVarArray a;
            a.WriteStr(r.sender.text());
            a.WriteStr(r.text.text());
            a.WriteInt(0);
            calls_.queueServerCall("ReRequestFriend", a);
            return;
        }
        // Kept by account for the later answer; a new request from the same account replaces the
        // old text.
        requests_[account] = r.text.text();
        // The last argument is true when the sender is not yet a friend.
        emit friendRequest(account, name + QStringLiteral("请求加你为好友"), !friends_.isFriend(account));
        break;
    }
    case MessageSubKind::RemovedByPeer:
        notify(name + QStringLiteral("将你从联系列表中删除"), MessageIcon::Information);
        break;
    case MessageSubKind::BlockedByPeer:
        // A contact without an entry can no longer be opened: it must not
        // keep the tray blinking.
        if (friends_.removeContact(account)) dropPending(account);
        notify(name + QStringLiteral("将你拉入黑名单删除"), MessageIcon::Information);
        break;
    // Rich data never arrives here: handleItem hands it to rich_.
    case MessageSubKind::RichData:
        break;
    }
}

}  // namespace clientcore
