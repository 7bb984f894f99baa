#include <clientcore/chats/ChatTranscript.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/history/LogEntries.h>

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

ChatTranscript::ChatTranscript(const ClientPaths& paths, FriendList& friends,
                               const ConnectionKeeper& keeper, QObject* parent)
    : QObject(parent), paths_(paths), friends_(friends), keeper_(keeper), log_(paths.logFolder()) {
    qRegisterMetaType<clientcore::ChatLine>();
}

void ChatTranscript::setHistory(ChatHistory* history) {
    history_ = history;
    if (history_)
        connect(history_, &ChatHistory::waitingRestored, this, &ChatTranscript::restoreWaiting);
}

QList<MessagePart> ChatTranscript::faceParts(const QString& text) const {
    return splitFaceCodes(text, [this](int n) { return paths_.faceImage(n); });
}

void ChatTranscript::addPicture(const QString& path, QList<MessagePart>* parts,
                                QByteArray* logBody) {
    MessagePart part;
    part.kind = MessagePart::Kind::Picture;
    part.path = path;
    parts->append(part);
    *logBody += toGbkBytes(QStringLiteral("{") + path + QStringLiteral("}"));
}

void ChatTranscript::ensureCreated(quint64 chatId) {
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

void ChatTranscript::markShown(quint64 chatId) {
    chats_[chatId].visible = true;
}

void ChatTranscript::setVisible(quint64 chatId, bool visible) {
    auto found = chats_.find(chatId);
    if (found != chats_.end() && found->second.created) found->second.visible = visible;
}

bool ChatTranscript::visible(quint64 chatId) const {
    const auto found = chats_.find(chatId);
    return found != chats_.end() && found->second.visible;
}

void ChatTranscript::showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts,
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

void ChatTranscript::showPlain(quint64 chatId, const QString& name, const QString& text, bool own,
                               const QByteArray& rawGbk) {
    if (!friends_.findChat(chatId)) return;
    if (text.isEmpty() || text == QLatin1String("\r\n")) return;
    const QByteArray logBody = (rawGbk.isEmpty() ? toGbkBytes(text) : rawGbk) + "\r\n";
    showLine(chatId, name, faceParts(text), logBody, own, QDateTime::currentDateTime());
}

void ChatTranscript::showMark(quint64 chatId, const QString& header) {
    ChatLine mark;
    mark.header = header;
    mark.own = false;
    emit chatLine(chatId, mark);
}

void ChatTranscript::openLog(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const QString path =
        log_.existingFile(keeper_.ownAccount(), info->isGroup ? QString() : info->account);
    if (!path.isEmpty()) emit openFileRequested(path);
}

StoredWaiting ChatTranscript::waitingRecord(const FriendInfo& chat, const QString& name,
                                            const QDateTime& time,
                                            const QByteArray& logBody) const {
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

HistoryMessage ChatTranscript::historyMessage(const QString& name, const QDateTime& time,
                                              const QByteArray& logBody, bool own) {
    HistoryMessage m;
    m.outgoing = own;
    m.time = time;
    m.name = name;
    m.body = bodyText(logBody);
    m.kind = kindOfBody(m.body);
    return m;
}

void ChatTranscript::restoreWaiting(const QList<StoredWaiting>& waiting) {
    const auto face = [this](int n) { return paths_.faceImage(n); };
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
        emit waitingRestored(chatId, info->isGroup ? info->name : info->account);
    }
    qCDebug(lcChats) << waiting.size() << "waiting messages restored";
}

void ChatTranscript::showEarlierLines(quint64 chatId) {
    if (!history_ || !history_->isReady()) return;
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const auto face = [this](int n) { return paths_.faceImage(n); };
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
