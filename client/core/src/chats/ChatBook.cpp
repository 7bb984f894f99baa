// Showing messages (at once or after the window is first opened), the
// pending list and its blinking, and the conversation log.
#include <clientcore/chats/ChatBook.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/link/MessageWire.h>

#include "ChatTargets.h"
#include "common/GbkText.h"

namespace clientcore {

ChatBook::ChatBook(const ClientSettings& settings, const ClientPaths& paths, FriendList& friends,
                   ConnectionKeeper& keeper, const SessionSwitches& switches, Alerts& alerts,
                   QObject* parent)
    : QObject(parent),
      paths_(paths),
      friends_(friends),
      keeper_(keeper),
      switches_(switches),
      alerts_(alerts),
      log_(paths.logFolder()),
      pictures_([this](PictureJob& job) { sendPictures(job); }) {
    qRegisterMetaType<clientcore::ChatLine>();
    clock_.start();
    blink_.setInterval(settings.blinkMs());
    connect(&blink_, &QTimer::timeout, this, &ChatBook::blinkTick);
}

ChatBook::~ChatBook() {
    pictures_.stop();
}

quint64 ChatBook::chatOfMessage(const MessageRecord& r, QString* pendingText) {
    if (r.groupFlag) {
        const quint64 chat = friends_.groupChat(fromGbk(r.text.text()));
        *pendingText = friends_.findChat(chat)->name;
        return chat;
    }
    *pendingText = fromGbk(r.sender.text());
    return friends_.ensureContact(*pendingText, fromGbk(r.senderName.text()), r.flag1 != 0);
}

void ChatBook::ensureCreated(quint64 chatId) {
    Chat& chat = chats_[chatId];
    if (chat.created) return;
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    chat.created = true;
    qCDebug(lcChats) << "chat" << chatId << "created with" << chat.waiting.size()
                     << "waiting lines";
    emit chatCreated(chatId, QStringLiteral("与%1对话").arg(info->name));
    std::vector<WaitingLine> waiting = std::move(chat.waiting);
    chat.waiting.clear();
    showEarlierLines(chatId);
    for (const WaitingLine& w : waiting) {
        if (history_) history_->dropWaiting(w.stored);
        showLine(chatId, w.name, w.parts, w.logBody, w.own, w.time);
    }
}

void ChatBook::showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts,
                        const QByteArray& logBody, bool own, const QDateTime& time) {
    Chat& chat = chats_[chatId];
    const auto info = friends_.findChat(chatId);
    if (!chat.created) {
        chat.waiting.push_back(WaitingLine{name, parts, logBody, own, time});
        if (history_ && info && !own) {
            const qint64 stored = history_->keepWaiting(waitingRecord(*info, name, time, logBody));
            chat.waiting.back().stored = stored;
            keptThisRun_.insert(stored);
        }
        return;
    }
    ChatLine line;
    line.header = messageHeader(name, time);
    line.own = own;
    line.time = time;
    line.parts = parts;
    emit chatLine(chatId, line);
    const QString contact = info && !info->isGroup ? info->account : QString();
    const QByteArray entry = toGbkBytes(line.header) + logBody;
    qint64 offset = 0;
    if (log_.append(keeper_.ownAccount(), contact, entry, &offset) && history_)
        history_->logged(contact, offset, offset + entry.size(),
                         historyMessage(name, time, logBody, own));
}

void ChatBook::showPlain(quint64 chatId, const QString& name, const QString& text, bool own,
                         const QByteArray& rawGbk) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    if (!own && switches_.doNotDisturb.load() && !text.contains(autoReply())) {
        const auto [target, group] = targetOf(*info);
        qCDebug(lcChats) << "automatic reply to chat" << chatId;
        keeper_.queueServerCall("KUMsg", wire::messageArgs(target, group, toGbk(autoReply())));
    }
    if (text.isEmpty() || text == QLatin1String("\r\n")) return;
    const auto face = [this](int n) { return faceImage(n); };
    const QByteArray logBody = (rawGbk.isEmpty() ? toGbkBytes(text) : rawGbk) + "\r\n";
    showLine(chatId, name, splitFaceCodes(text, face), logBody, own, QDateTime::currentDateTime());
}

void ChatBook::showReceived(const MessageRecord& r) {
    QString pendingText;
    const quint64 chat = chatOfMessage(r, &pendingText);
    const QString text = fromGbk(r.body);
    qCDebug(lcChats) << "message in chat" << chat << "from" << fromGbk(r.sender.text())
                     << diagnostics::messageText(text);
    alerts_.sound(fromGbk(r.sender.text()) == adminAccount() ? Sound::System : Sound::Message);
    showPlain(chat, friends_.findChat(chat)->name, text, false, QByteArray::fromStdString(r.body));
    countUnread(chat, pendingText);
    emit arrived(chat, friends_.findChat(chat)->name, text);
}

void ChatBook::showEmoticon(const MessageRecord& r) {
    QString pendingText;
    const quint64 chat = chatOfMessage(r, &pendingText);
    qCDebug(lcChats) << "emoticon in chat" << chat;
    emit emoticonReceived(chat, fromGbk(r.body));
}

void ChatBook::showRich(const RichMessage& m) {
    QString pendingText;
    const quint64 chat = chatOfMessage(m.origin, &pendingText);
    const bool own = fromGbk(m.origin.sender.text()) == keeper_.ownAccount();
    qCDebug(lcChats) << "rich message in chat" << chat << "with" << m.parts.size() << "parts";
    if (!own) {
        alerts_.sound(Sound::Message);
        countUnread(chat, pendingText);
    }
    QList<MessagePart> parts;
    QByteArray logBody;
    const auto face = [this](int n) { return faceImage(n); };
    for (const RichMessage::Part& p : m.parts) {
        if (p.picture) {
            MessagePart part;
            part.kind = MessagePart::Kind::Picture;
            part.path = p.path;
            parts.append(part);
            logBody += toGbkBytes(QStringLiteral("{") + p.path + QStringLiteral("}"));
        } else {
            parts += splitFaceCodes(fromGbk(p.text), face);
            logBody += QByteArray::fromStdString(p.text);
        }
    }
    logBody += "\r\n";
    showLine(chat, friends_.findChat(chat)->name, parts, logBody, own,
             QDateTime::currentDateTime());
    if (!own) emit arrived(chat, friends_.findChat(chat)->name, fromGbk(logBody.toStdString()));
}

// ---- opening chats and the pending list ----

void ChatBook::openChat(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    dropPending(info->isGroup ? info->name : info->account);
    clearUnread(chatId);
    friends_.setIcon(chatId, FriendList::restingIcon(*info));
    ensureCreated(chatId);
    chats_[chatId].visible = true;
    emit chatShown(chatId);
}

void ChatBook::setChatVisible(quint64 chatId, bool visible) {
    auto found = chats_.find(chatId);
    if (found != chats_.end() && found->second.created) found->second.visible = visible;
}

void ChatBook::openLastPending() {
    if (pending_.isEmpty()) return;
    const QString text = pending_.back();
    if (auto info = friends_.findAccount(text)) {
        openChat(info->id);
    } else if (auto group = friends_.findGroup(text)) {
        openChat(group->id);
    }
}

void ChatBook::addPending(const QString& text) {
    if (text.isEmpty() || pending_.contains(text)) return;
    pending_.append(text);
    if (pending_.size() == 1) blink_.start();
    emit trayBlinking(true);
}

void ChatBook::dropPending(const QString& text) {
    const qsizetype at = pending_.indexOf(text);
    if (at < 0) return;
    pending_.removeAt(at);
    if (pending_.isEmpty()) {
        blink_.stop();
        emit trayBlinking(false);
    }
}

void ChatBook::blinkTick() {
    blinkPhase_ ^= 1;
    for (const QString& text : pending_) {
        std::optional<FriendInfo> info = friends_.findAccount(text);
        if (info) {
            auto chat = chats_.find(info->id);
            if (chat != chats_.end() && chat->second.visible) continue;
        } else {
            info = friends_.findGroup(text);
        }
        if (info) friends_.setIcon(info->id, FriendList::blinkIcon(*info, blinkPhase_));
    }
}

void ChatBook::openLog(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const QString path =
        log_.existingFile(keeper_.ownAccount(), info->isGroup ? QString() : info->account);
    if (!path.isEmpty()) emit openFileRequested(path);
}

}  // namespace clientcore

namespace clientcore {

bool ChatBook::sendEmoticon(quint64 chatId, const QString& url) {
    const auto info = friends_.findChat(chatId);
    if (!info) return false;
    const auto [target, group] = targetOf(*info);
    return keeper_.queueServerCall("KUMF", wire::messageArgs(target, group, toGbk(url)));
}

void ChatBook::showEmoticonLine(quint64 chatId, bool own, const QString& text) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    if (own) {
        showPlain(chatId, keeper_.nickname(), text, true);
        return;
    }
    alerts_.sound(Sound::Message);
    countUnread(chatId, info->isGroup ? info->name : info->account);
    showPlain(chatId, info->name, text, false);
    emit arrived(chatId, info->name, text);
}

bool ChatBook::chatVisible(quint64 chatId) const {
    const auto found = chats_.find(chatId);
    return found != chats_.end() && found->second.visible;
}

}  // namespace clientcore
