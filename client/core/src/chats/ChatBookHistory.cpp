// The chat book's ties to the history index: unread counts, waiting
// messages kept over a restart and the earlier lines of a new chat window.
#include <clientcore/chats/ChatBook.h>
#include <clientcore/common/Diagnostics.h>

#include "common/GbkText.h"

namespace clientcore {

namespace {
constexpr int kEarlierLines = 10;

// A logged body without its final CRLF, decoded.
QString bodyText(const QByteArray& logBody) {
    QByteArray body = logBody;
    if (body.endsWith("\r\n")) body.chop(2);
    return fromGbk(body.toStdString());
}
}  // namespace

void ChatBook::setHistory(ChatHistory* history) {
    history_ = history;
    if (history_) connect(history_, &ChatHistory::waitingRestored, this, &ChatBook::restoreWaiting);
}

int ChatBook::unreadCount(quint64 chatId) const {
    const auto found = unread_.find(chatId);
    return found == unread_.end() ? 0 : found->second;
}

int ChatBook::unreadTotal() const {
    int total = 0;
    for (const auto& [chat, count] : unread_) total += count;
    return total;
}

void ChatBook::countUnread(quint64 chatId, const QString& pendingText) {
    if (chatVisible(chatId)) return;
    addPending(pendingText);
    const int count = ++unread_[chatId];
    emit unreadChanged(chatId, count, unreadTotal());
}

void ChatBook::clearUnread(quint64 chatId) {
    if (unread_.erase(chatId) > 0) emit unreadChanged(chatId, 0, unreadTotal());
}

StoredWaiting ChatBook::waitingRecord(const FriendInfo& chat, const QString& name,
                                      const QDateTime& time, const QByteArray& logBody) const {
    StoredWaiting w;
    w.account = keeper_.ownAccount();
    w.chatKey = chat.isGroup ? chat.name : chat.account;
    w.isGroup = chat.isGroup;
    w.chatName = chat.name;
    w.variant = chat.variant;
    w.name = name;
    w.time = time;
    w.logBody = logBody;
    return w;
}

HistoryMessage ChatBook::historyMessage(const QString& name, const QDateTime& time,
                                        const QByteArray& logBody, bool own) {
    HistoryMessage m;
    m.outgoing = own;
    m.time = time;
    m.name = name;
    m.body = bodyText(logBody);
    m.kind = kindOfBody(m.body);
    return m;
}

void ChatBook::restoreWaiting(const QList<StoredWaiting>& waiting) {
    const auto face = [this](int n) { return faceImage(n); };
    for (const StoredWaiting& w : waiting) {
        if (w.account != keeper_.ownAccount() || keptThisRun_.count(w.id) > 0) continue;
        const quint64 chatId = w.isGroup ? friends_.groupChat(w.chatKey)
                                         : friends_.ensureContact(w.chatKey, w.chatName, w.variant);
        const auto info = friends_.findChat(chatId);
        if (!info) continue;
        Chat& chat = chats_[chatId];
        const QList<MessagePart> parts = partsOfLoggedBody(bodyText(w.logBody), face);
        if (chat.created) {
            // Its window exists already: the line is shown (and logged) now.
            history_->dropWaiting(w.id);
            showLine(chatId, w.name, parts, w.logBody, w.own, w.time);
        } else {
            chat.waiting.push_back(WaitingLine{w.name, parts, w.logBody, w.own, w.time, w.id});
        }
        countUnread(chatId, info->isGroup ? info->name : info->account);
    }
    qCDebug(lcChats) << waiting.size() << "waiting messages restored";
}

void ChatBook::showEarlierLines(quint64 chatId) {
    if (!history_ || !history_->isReady()) return;
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const auto face = [this](int n) { return faceImage(n); };
    QList<ChatLine> lines;
    for (const HistoryMessage& m : history_->index().recent(
             keeper_.ownAccount(), info->isGroup ? QString() : info->account, kEarlierLines)) {
        ChatLine line;
        line.header = messageHeader(m.name, m.time);
        line.own = m.outgoing;
        line.time = m.time;
        line.parts = partsOfLoggedBody(m.body, face);
        lines.append(line);
    }
    if (!lines.isEmpty()) emit earlierLines(chatId, lines);
}

}  // namespace clientcore
