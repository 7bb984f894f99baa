#include <clientcore/chats/ChatOutbox.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/LevelRules.h>
#include <clientcore/link/MessageWire.h>
#include <platform/Uuid.h>
#include <protocol/Calls.h>

#include <QFile>
#include <QFileInfo>

#include "ChatTargets.h"
#include "common/GbkText.h"

namespace clientcore {

ChatOutbox::ChatOutbox(FriendList& friends, ConnectionKeeper& keeper,
                       const SessionSwitches& switches, Alerts& alerts, ChatTranscript& transcript,
                       QObject* parent)
    : QObject(parent),
      friends_(friends),
      keeper_(keeper),
      switches_(switches),
      alerts_(alerts),
      transcript_(transcript),
      pictures_([this](PictureJob& job) { sendPictures(job); }) {
    clock_.start();
}

ChatOutbox::~ChatOutbox() {
    pictures_.stop();
}

bool ChatOutbox::sendEmoticon(quint64 chatId, const QString& url) {
    const auto info = friends_.findChat(chatId);
    if (!info) return false;
    const auto [target, group] = targetOf(*info);
    return keeper_.queueServerCall(protocol::call::kEmoticon,
                                   wire::messageArgs(target, group, toGbk(url)));
}

void ChatOutbox::answerWhileAway(quint64 chatId, const QString& text) {
    if (!switches_.doNotDisturb.load() || text.contains(autoReply())) return;
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const auto [target, group] = targetOf(*info);
    qCDebug(lcChats) << "automatic reply to chat" << chatId;
    keeper_.queueServerCall(protocol::call::kMessage,
                            wire::messageArgs(target, group, toGbk(autoReply())));
}

SendResult ChatOutbox::send(quint64 chatId, const QList<InputSegment>& segments) {
    const auto info = friends_.findChat(chatId);
    if (!info) return SendResult::NoChat;
    bool pictures = false;
    QString plain;
    for (const InputSegment& s : segments) {
        if (s.picture)
            pictures = true;
        else
            plain += s.value;
    }
    if (!pictures) return sendPlain(chatId, plain) ? SendResult::Sent : SendResult::Empty;

    const qint64 interval = levels::pictureIntervalMs(keeper_.level());
    if (clock_.elapsed() - lastPictureMs_ < interval) {
        qCDebug(lcChats) << "picture refused: the last one was sent"
                         << clock_.elapsed() - lastPictureMs_ << "ms ago";
        alerts_.box(QStringLiteral("为保证服务正常,两次图片发送间隔时间与等级有关,请稍等再发"),
                    MessageIcon::Exclamation);
        return SendResult::TooSoon;
    }
    PictureJob job;
    job.key = platform::newUuidHex();
    std::tie(job.target, job.group) = targetOf(*info);
    std::vector<wire::Segment> wireSegments;
    QList<MessagePart> shown;
    QByteArray logBody;
    for (const InputSegment& s : segments) {
        if (s.picture) {
            const std::string name = wire::pictureNameFor(s.value.toStdString());
            wireSegments.push_back({true, name});
            job.names.push_back(name);
            job.paths << s.value;
            ChatTranscript::addPicture(s.value, &shown, &logBody);
        } else {
            wireSegments.push_back({false, toGbk(s.value)});
            shown += transcript_.faceParts(s.value);
            logBody += toGbkBytes(s.value);
        }
    }
    logBody += "\r\n";
    qCDebug(lcChats) << "sending a rich message with" << job.names.size() << "pictures to chat"
                     << chatId;
    transcript_.showLine(chatId, keeper_.nickname(), shown, logBody, true,
                         QDateTime::currentDateTime());
    keeper_.queueServerCall(
        protocol::call::kRichMessage,
        wire::messageArgs(job.target, job.group, wire::richHead(job.key, wireSegments)));
    lastPictureMs_ = clock_.elapsed();
    pictures_.push(std::move(job));
    return SendResult::Sent;
}

bool ChatOutbox::sendPlain(quint64 chatId, const QString& input) {
    QString text = input.trimmed();
    while (text.endsWith(QLatin1String("\r\n"))) text.chop(2);
    if (text.isEmpty()) return false;
    const auto info = friends_.findChat(chatId);
    if (!info) return false;
    qCDebug(lcChats) << "sending to chat" << chatId << diagnostics::messageText(text);
    transcript_.showPlain(chatId, keeper_.nickname(), text, true);
    if (!keeper_.isLoggedIn()) {
        // The call queue would drop it: say so instead of showing it as sent.
        qCInfo(lcChats) << "connection down: message to chat" << chatId << "kept unsent";
        unsent_[chatId] << text;
        transcript_.showMark(chatId, QStringLiteral("消息未能发送"));
        return true;
    }
    const auto [target, group] = targetOf(*info);
    keeper_.queueServerCall(protocol::call::kMessage,
                            wire::messageArgs(target, group, toGbk(text)));
    return true;
}

void ChatOutbox::sendPictures(PictureJob& job) {
    // Picture sender thread: each picture's data in 10,240-byte chunks, then the end.
    for (std::size_t i = 0; i < job.names.size(); ++i) {
        QFile file(job.paths[static_cast<qsizetype>(i)]);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcChats) << "picture cannot be read:" << file.fileName();
            continue;
        }
        for (;;) {
            const QByteArray chunk = file.read(wire::kPictureChunk);
            if (chunk.isEmpty()) break;
            keeper_.queueServerCall(
                protocol::call::kRichMessage,
                wire::messageArgs(job.target, job.group,
                                  wire::pictureData(job.key, job.names[i], chunk.toStdString())));
            if (chunk.size() < wire::kPictureChunk) break;
        }
    }
    keeper_.queueServerCall(protocol::call::kRichMessage,
                            wire::messageArgs(job.target, job.group, wire::richEnd(job.key)));
}

bool ChatOutbox::acceptablePicture(const QString& path, QString* error) {
    const QString lower = path.toLower();
    bool picture = false;
    for (const char* ext : {".gif", ".jpg", ".jpeg", ".bmp"})
        picture = picture || lower.contains(QLatin1String(ext));
    if (!picture) {
        if (error) error->clear();
        return false;
    }
    if (QFileInfo(path).size() > wire::kPictureLimit) {
        if (error) *error = QStringLiteral("发送图片不能大于512k");
        return false;
    }
    return true;
}

void ChatOutbox::connectionBack() {
    for (const auto& [chatId, texts] : unsent_)
        if (!texts.isEmpty()) emit unsentMessages(chatId, static_cast<int>(texts.size()));
}

void ChatOutbox::resendUnsent(quint64 chatId) {
    const QStringList texts = unsent_[chatId];
    unsent_.erase(chatId);
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    const auto [target, group] = targetOf(*info);
    for (const QString& text : texts) {
        transcript_.showPlain(chatId, keeper_.nickname(), text, true);
        keeper_.queueServerCall(protocol::call::kMessage,
                                wire::messageArgs(target, group, toGbk(text)));
    }
}

void ChatOutbox::discardUnsent(quint64 chatId) {
    unsent_.erase(chatId);
}

int ChatOutbox::unsentCount(quint64 chatId) const {
    const auto found = unsent_.find(chatId);
    return found == unsent_.end() ? 0 : static_cast<int>(found->second.size());
}

}  // namespace clientcore
