// What arrives in the chats and what the user does to them, handed to the
// transcript, the attention and the outbox.
#include <clientcore/chats/ChatBook.h>
#include <clientcore/common/Diagnostics.h>

#include "common/GbkText.h"

namespace clientcore {

ChatBook::ChatBook(const ClientSettings& settings, const ClientPaths& paths, FriendList& friends,
                   ConnectionKeeper& keeper, const SessionSwitches& switches, Alerts& alerts,
                   QObject* parent)
    : QObject(parent),
      friends_(friends),
      keeper_(keeper),
      alerts_(alerts),
      transcript_(paths, friends, keeper),
      attention_(friends, settings.blinkMs(),
                 [this](quint64 chatId) { return transcript_.visible(chatId); }),
      outbox_(friends, keeper, switches, alerts, transcript_) {
    connect(&transcript_, &ChatTranscript::chatCreated, this, &ChatBook::chatCreated);
    connect(&transcript_, &ChatTranscript::chatLine, this, &ChatBook::chatLine);
    connect(&transcript_, &ChatTranscript::openFileRequested, this, &ChatBook::openFileRequested);
    connect(&transcript_, &ChatTranscript::earlierLines, this, &ChatBook::earlierLines);
    connect(&transcript_, &ChatTranscript::waitingRestored, &attention_,
            &ChatAttention::countUnread);
    connect(&attention_, &ChatAttention::trayBlinking, this, &ChatBook::trayBlinking);
    connect(&attention_, &ChatAttention::unreadChanged, this, &ChatBook::unreadChanged);
    connect(&outbox_, &ChatOutbox::unsentMessages, this, &ChatBook::unsentMessages);
}

ChatBook::~ChatBook() {
    outbox_.stop();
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

void ChatBook::showReceived(const MessageRecord& r) {
    QString pendingText;
    const quint64 chat = chatOfMessage(r, &pendingText);
    const QString text = fromGbk(r.body);
    qCDebug(lcChats) << "message in chat" << chat << "from" << fromGbk(r.sender.text())
                     << diagnostics::messageText(text);
    alerts_.sound(fromGbk(r.sender.text()) == adminAccount() ? Sound::System : Sound::Message);
    outbox_.answerWhileAway(chat, text);
    transcript_.showPlain(chat, friends_.findChat(chat)->name, text, false,
                          QByteArray::fromStdString(r.body));
    attention_.countUnread(chat, pendingText);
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
        attention_.countUnread(chat, pendingText);
    }
    QList<MessagePart> parts;
    QByteArray logBody;
    for (const RichMessage::Part& p : m.parts) {
        if (p.picture) {
            ChatTranscript::addPicture(p.path, &parts, &logBody);
        } else {
            parts += transcript_.faceParts(fromGbk(p.text));
            logBody += QByteArray::fromStdString(p.text);
        }
    }
    logBody += "\r\n";
    transcript_.showLine(chat, friends_.findChat(chat)->name, parts, logBody, own,
                         QDateTime::currentDateTime());
    if (!own) emit arrived(chat, friends_.findChat(chat)->name, fromGbk(logBody.toStdString()));
}

void ChatBook::showEmoticonLine(quint64 chatId, bool own, const QString& text) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    if (own) {
        transcript_.showPlain(chatId, keeper_.nickname(), text, true);
        return;
    }
    alerts_.sound(Sound::Message);
    attention_.countUnread(chatId, info->isGroup ? info->name : info->account);
    outbox_.answerWhileAway(chatId, text);
    transcript_.showPlain(chatId, info->name, text, false);
    emit arrived(chatId, info->name, text);
}

void ChatBook::openChat(quint64 chatId) {
    const auto info = friends_.findChat(chatId);
    if (!info) return;
    attention_.chatOpened(chatId, info->isGroup ? info->name : info->account);
    friends_.setIcon(chatId, FriendList::restingIcon(*info));
    transcript_.ensureCreated(chatId);
    transcript_.markShown(chatId);
    emit chatShown(chatId);
}

void ChatBook::openLastPending() {
    if (const quint64 chatId = attention_.lastPendingChat()) openChat(chatId);
}

}  // namespace clientcore
