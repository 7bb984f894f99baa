// Chats: showing messages (at once or after the window is first opened),
// the pending list and its blinking, sending plain and rich messages, the
// automatic reply and the conversation log.
#include <clientcore/ClientSession.h>

#include <clientcore/MessageWire.h>

#include "GbkText.h"

#include <platform/Uuid.h>

#include <QFile>
#include <QFileInfo>

namespace clientcore {

namespace {

// The automatic reply text. showPlain sends it only for incoming text that does not already
// contain it, so an automatic reply is never answered with another.
const QString& autoReply() {
    static const QString text = QStringLiteral("本人不在,请稍侯联系");
    return text;
}

// Target and group flag of a chat on the wire.
std::pair<std::string, bool> targetOf(const FriendInfo& info) {
    // A contact is addressed by its account. A group is addressed by its name, except the default
    // group, which goes out with an empty name.
    if (!info.isGroup) return {toGbk(info.account), false};
    return {info.name == defaultGroup() ? std::string() : toGbk(info.name), true};
}

}  // namespace

void ClientSession::sound(Sound s) {
    if (!doNotDisturb_.load()) emit playSound(paths_.soundFile(s));
}

void ClientSession::notify(const QString& text, MessageIcon icon) {
    if (!doNotDisturb_.load()) emit messageBox(text, QStringLiteral("提示"), icon);
}

// A group message belongs to the group named in r.text, and its pending text is the group name;
// any other message belongs to the sender, whose entry ensureContact finds or makes. The pending
// text is what openLastPending and blinkTick look up as an account or a group name.
quint64 ClientSession::chatOfMessage(const MessageRecord& r, QString* pendingText) {
    if (r.groupFlag) {
        const quint64 chat = friends_.groupChat(fromGbk(r.text.text()));
        *pendingText = friends_.findChat(chat)->name;
        return chat;
    }
    *pendingText = fromGbk(r.sender.text());
    return friends_.ensureContact(*pendingText, fromGbk(r.senderName.text()), r.flag1 != 0);
}

// Runs once per chat: it announces the chat with its title, then replays the lines queued while it
// did not exist, in arrival order. They are moved out first so that showLine, now seeing created
// set, shows and logs them instead of queueing them again.
void ClientSession::ensureCreated(quint64 chatId) {
    Chat& chat = chats_[chatId];
    if (chat.created) return;
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    chat.created = true;
    emit chatCreated(chatId, QStringLiteral("与%1对话").arg(info->name));
    std::vector<WaitingLine> waiting = std::move(chat.waiting);
    chat.waiting.clear();
    for (const WaitingLine& w : waiting) showLine(chatId, w.name, w.parts, w.logBody, w.own, w.time);
}

void ClientSession::showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts,
                             const QByteArray& logBody, bool own, const QDateTime& time) {
    Chat& chat = chats_[chatId];
    // Lines of a chat not yet created are kept, and neither shown nor logged, until ensureCreated
    // replays them.
    if (!chat.created) {
        chat.waiting.push_back(WaitingLine{name, parts, logBody, own, time});
        return;
    }
    const auto info = friends_.findChat(chatId);
    ChatLine line;
    line.header = messageHeader(name, time);
    line.own = own;
    line.time = time;
    line.parts = parts;
    emit chatLine(chatId, line);
    // Group chats are logged with an empty contact.
    const QString contact = info && !info->isGroup ? info->account : QString();
    log_.append(ownAccount(), contact, toGbkBytes(line.header) + logBody);
}

void ClientSession::showPlain(quint64 chatId, const QString& name, const QString& text, bool own,
                              const QByteArray& rawGbk) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    // In do-not-disturb mode an incoming message gets the automatic reply. This happens before the
    // empty-text check below, so even an empty message is answered.
    if (!own && doNotDisturb_.load() && !text.contains(autoReply())) {
        const auto [target, group] = targetOf(*info);
        calls_.queueServerCall("KUMsg", wire::messageArgs(target, group, toGbk(autoReply())));
    }
    if (text.isEmpty() || text == QLatin1String("\r\n")) return;
    const auto face = [this](int n) { return paths_.faceImage(n); };
    // The received GBK bytes are logged as they came when given, so the log holds exactly what
    // arrived; otherwise the text is encoded. Each logged body ends with CRLF.
    const QByteArray logBody = (rawGbk.isEmpty() ? toGbkBytes(text) : rawGbk) + "\r\n";
    showLine(chatId, name, splitFaceCodes(text, face), logBody, own, QDateTime::currentDateTime());
}

void ClientSession::applyRich(const RichMessage& m) {
    QString pendingText;
    const quint64 chat = chatOfMessage(m.origin, &pendingText);
    // A rich message from the own account is shown as own, with no sound and no pending entry.
    const bool own = fromGbk(m.origin.sender.text()) == ownAccount();
    if (!own) {
        sound(Sound::Message);
        if (!chats_[chat].visible) addPending(pendingText);
    }
    QList<MessagePart> parts;
    QByteArray logBody;
    const auto face = [this](int n) { return paths_.faceImage(n); };
    for (const RichMessage::Part& p : m.parts) {
        if (p.picture) {
            MessagePart part;
            part.kind = MessagePart::Kind::Picture;
            part.path = p.path;
            parts.append(part);
            // Pictures appear in the log as their path in braces.
            logBody += toGbkBytes(QStringLiteral("{") + p.path + QStringLiteral("}"));
        } else {
            parts += splitFaceCodes(fromGbk(p.text), face);
            logBody += QByteArray::fromStdString(p.text);
        }
    }
    logBody += "\r\n";
    showLine(chat, friends_.findChat(chat)->name, parts, logBody, own, QDateTime::currentDateTime());
}

// ---- opening chats and the pending list ----

void ClientSession::openChat(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    // The key matches what addPending received: the group name or the account.
    dropPending(info->isGroup ? info->name : info->account);
    friends_.setIcon(chatId, FriendList::restingIcon(*info));
    ensureCreated(chatId);
    // A chat becomes visible only after it is created, since setChatVisible ignores chats not yet
    // created.
    chats_[chatId].visible = true;
    emit chatShown(chatId);
}

void ClientSession::setChatVisible(quint64 chatId, bool visible) {
    auto found = chats_.find(chatId);
    if (found != chats_.end() && found->second.created) found->second.visible = visible;
}

// Opens the most recent pending entry, looking it up first as an account and then as a group name.
void ClientSession::openLastPending() {
    if (pending_.isEmpty()) return;
    const QString text = pending_.back();
    if (auto info = friends_.findAccount(text)) {
        openChat(info->id);
    } else if (auto group = friends_.findGroup(text)) {
        openChat(group->id);
    }
}

void ClientSession::addPending(const QString& text) {
    // Empty and duplicate texts are ignored; the blink timer starts only on the first entry.
    if (text.isEmpty() || pending_.contains(text)) return;
    pending_.append(text);
    if (pending_.size() == 1) blink_.start();
    emit trayBlinking(true);
}

void ClientSession::dropPending(const QString& text) {
    const qsizetype at = pending_.indexOf(text);
    if (at < 0) return;
    pending_.removeAt(at);
    if (pending_.isEmpty()) {
        blink_.stop();
        emit trayBlinking(false);
    }
}

void ClientSession::blinkTick() {
    // The phase alternates 0 and 1 and selects the icon. An account whose chat is visible keeps
    // its icon; a text not found as an account is looked up as a group name.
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

// ---- sending ----

ClientSession::SendResult ClientSession::send(quint64 chatId, const QList<InputSegment>& segments) {
    const auto info = friends_.findChat(chatId);
    if (!info) return SendResult::NoChat;
    bool pictures = false;
    QString plain;
    for (const InputSegment& s : segments) {
        if (s.picture) pictures = true;
        else plain += s.value;
    }
    // Without pictures the text segments are joined and sent as plain text; Empty means nothing
    // was left after trimming.
    if (!pictures) return sendPlain(chatId, plain) ? SendResult::Sent : SendResult::Empty;

    // Minimum gap between picture sends, shorter at higher levels. Example: level 0 gives 30000 ms
    // and level 3 gives 15000 ms; level 6 and above would give 0 or less and is clamped to 1 ms.
    const qint64 interval = std::max<qint64>(1, 30000 - 5000LL * level_.load());
    if (clock_.elapsed() - lastPictureMs_ < interval) {
        emit messageBox(QStringLiteral("为保证服务正常,两次图片发送间隔时间与等级有关,请稍等再发"), QStringLiteral("提示"),
                        MessageIcon::Exclamation);
        return SendResult::TooSoon;
    }
    PictureJob job;
    // The key ties together the head, every data chunk and the end marker of this rich message.
    job.key = platform::newUuidHex();
    std::tie(job.target, job.group) = targetOf(*info);
    std::vector<wire::Segment> wireSegments;
    QList<MessagePart> shown;
    QByteArray logBody;
    const auto face = [this](int n) { return paths_.faceImage(n); };
    for (const InputSegment& s : segments) {
        if (s.picture) {
            const std::string name = wire::pictureNameFor(s.value.toStdString());
            wireSegments.push_back({true, name});
            job.names.push_back(name);
            job.paths << s.value;
            MessagePart part;
            part.kind = MessagePart::Kind::Picture;
            part.path = s.value;
            shown.append(part);
            logBody += toGbkBytes(QStringLiteral("{") + s.value + QStringLiteral("}"));
        } else {
            wireSegments.push_back({false, toGbk(s.value)});
            shown += splitFaceCodes(s.value, face);
            logBody += toGbkBytes(s.value);
        }
    }
    logBody += "\r\n";
    // Shown and logged locally before the head is queued; the picture data goes out later when
    // sendPictures runs on the job.
    showLine(chatId, nickname(), shown, logBody, true, QDateTime::currentDateTime());
    calls_.queueServerCall("KUMsgEx", wire::messageArgs(job.target, job.group, wire::richHead(job.key, wireSegments)));
    lastPictureMs_ = clock_.elapsed();
    pictures_.push(std::move(job));
    return SendResult::Sent;
}

bool ClientSession::sendPlain(quint64 chatId, const QString& input) {
    QString text = input.trimmed();
    while (text.endsWith(QLatin1String("\r\n"))) text.chop(2);
    if (text.isEmpty()) return false;
    const auto info = friends_.findChat(chatId);
    if (!info) return false;
    showPlain(chatId, nickname(), text, true);
    const auto [target, group] = targetOf(*info);
    calls_.queueServerCall("KUMsg", wire::messageArgs(target, group, toGbk(text)));
    return true;
}

// A file that cannot be opened is skipped, but the end marker is always sent. Example: with
// 10,240-byte chunks, a 25,000-byte file goes as 10,240, 10,240 and 4,520 bytes, the short chunk
// ending it; a 20,480-byte file ends on the empty third read.
void ClientSession::sendPictures(PictureJob& job) {
    // Picture sender thread: each picture's data in 10,240-byte chunks, then the end.
    for (std::size_t i = 0; i < job.names.size(); ++i) {
        QFile file(job.paths[static_cast<qsizetype>(i)]);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (;;) {
            const QByteArray chunk = file.read(wire::kPictureChunk);
            if (chunk.isEmpty()) break;
            calls_.queueServerCall("KUMsgEx", wire::messageArgs(job.target, job.group,
                                                                wire::pictureData(job.key, job.names[i],
                                                                                  chunk.toStdString())));
            if (chunk.size() < wire::kPictureChunk) break;
        }
    }
    calls_.queueServerCall("KUMsgEx", wire::messageArgs(job.target, job.group, wire::richEnd(job.key)));
}

void ClientSession::openLog(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    // Nothing is opened when no log file exists for the chat.
    const QString path = log_.existingFile(ownAccount(), info->isGroup ? QString() : info->account);
    if (!path.isEmpty()) emit openFileRequested(path);
}

bool ClientSession::acceptablePicture(const QString& path, QString* error) {
    const QString lower = path.toLower();
    bool picture = false;
    // The extension is matched anywhere in the lowercased path, not only at its end.
    for (const char* ext : {".gif", ".jpg", ".jpeg", ".bmp"}) picture = picture || lower.contains(QLatin1String(ext));
    if (!picture) {
        // The error is cleared for a non-picture, so a caller can tell "not a picture" (empty
        // error) from "too large".
        if (error) error->clear();
        return false;
    }
    if (QFileInfo(path).size() > wire::kPictureLimit) {
        if (error) *error = QStringLiteral("发送图片不能大于512k");
        return false;
    }
    return true;
}

}  // namespace clientcore

namespace clientcore {

bool ClientSession::sendEmoticon(quint64 chatId, const QString& url) {
    const auto info = friends_.findChat(chatId);
    if (!info) return false;
    const auto [target, group] = targetOf(*info);
    // Returns whether the call was queued; the line itself is shown only when showEmoticonLine is
    // called.
    return calls_.queueServerCall("KUMF", wire::messageArgs(target, group, toGbk(url)));
}

void ClientSession::showEmoticonLine(quint64 chatId, bool own, const QString& text) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    // Own emoticons are shown under the own nickname, without sound or a pending entry.
    if (own) {
        showPlain(chatId, nickname(), text, true);
        return;
    }
    sound(Sound::Message);
    if (!chatVisible(chatId)) addPending(info->isGroup ? info->name : info->account);
    showPlain(chatId, info->name, text, false);
}

// False for a chat that has no entry yet.
bool ClientSession::chatVisible(quint64 chatId) const {
    const auto found = chats_.find(chatId);
    return found != chats_.end() && found->second.visible;
}

}  // namespace clientcore
