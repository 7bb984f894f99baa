#pragma once
// The session's chats, in three rooms: the transcript (what each chat shows
// and keeps: lines, waiting lines, the log and the history index), the
// attention (pending list, blinking, unread counts) and the outbox (sending,
// pictures, unsent lines, level pacing). The chat book itself takes what
// arrives and what the user does and hands it to them. A chat is named by
// its FriendList::ChatIdRole.
//
// Threads: lives on the window thread; every signal is emitted there and
// every method is called there. The picture sender is its own thread.

#include <clientcore/chats/ChatAttention.h>
#include <clientcore/chats/ChatLine.h>
#include <clientcore/chats/ChatOutbox.h>
#include <clientcore/chats/ChatTranscript.h>
#include <clientcore/chats/RichAssembler.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/Records.h>
#include <clientcore/session/SessionSwitches.h>

#include <QObject>

namespace clientcore {

class ChatBook : public QObject {
    Q_OBJECT
public:
    ChatBook(const ClientSettings& settings, const ClientPaths& paths, FriendList& friends,
             ConnectionKeeper& keeper, const SessionSwitches& switches, Alerts& alerts,
             QObject* parent = nullptr);
    ~ChatBook() override;

    ChatTranscript& transcript() { return transcript_; }
    ChatAttention& attention() { return attention_; }
    ChatOutbox& outbox() { return outbox_; }

    // Starts and stops the picture sender.
    void start() { outbox_.start(); }
    void stop() { outbox_.stop(); }

    // ---- the user ----
    // Opens a chat (double click, tray): takes it off the pending list, sets
    // its resting icon, creates it when needed (chatCreated and the messages
    // that waited for it) and shows it (chatShown).
    void openChat(quint64 chatId);
    // The window was hidden or shown again by the user.
    void setChatVisible(quint64 chatId, bool visible) { transcript_.setVisible(chatId, visible); }
    bool chatVisible(quint64 chatId) const { return transcript_.visible(chatId); }
    // Opens the chat of the last pending entry.
    void openLastPending();
    QStringList pendingList() const { return attention_.pendingList(); }
    SendResult send(quint64 chatId, const QList<InputSegment>& segments) {
        return outbox_.send(chatId, segments);
    }
    void openLog(quint64 chatId) { transcript_.openLog(chatId); }
    static bool acceptablePicture(const QString& path, QString* error) {
        return ChatOutbox::acceptablePicture(path, error);
    }

    // ---- what arrives ----
    // Creates a chat (hidden) and shows what waited for it.
    void ensureCreated(quint64 chatId) { transcript_.ensureCreated(chatId); }
    // A plain message ("OnKUMsg").
    void showReceived(const MessageRecord& record);
    // A completed rich message ("OnKUMsgEx").
    void showRich(const RichMessage& message);
    // An emoticon ("OnKUMF"): its chat is made known, then emoticonReceived.
    void showEmoticon(const MessageRecord& record);
    // ---- animated emoticons ----
    bool sendEmoticon(quint64 chatId, const QString& url) {
        return outbox_.sendEmoticon(chatId, url);
    }
    // Shows an emoticon's line (text "魔法表情") in the chat and logs it: own
    // with the own name; incoming with the entry's name, after the message
    // sound and, while the window is hidden, onto the pending list.
    void showEmoticonLine(quint64 chatId, bool own, const QString& text);

    // ---- messages typed while the connection was down (see ChatOutbox) ----
    void connectionBack() { outbox_.connectionBack(); }
    void resendUnsent(quint64 chatId) { outbox_.resendUnsent(chatId); }
    void discardUnsent(quint64 chatId) { outbox_.discardUnsent(chatId); }
    int unsentCount(quint64 chatId) const { return outbox_.unsentCount(chatId); }

    // Takes a text (account or group name) off the pending list.
    void dropPending(const QString& text) { attention_.dropPending(text); }

    // ---- history and unread counts ----
    void setHistory(ChatHistory* history) { transcript_.setHistory(history); }
    int unreadCount(quint64 chatId) const { return attention_.unreadCount(chatId); }
    int unreadTotal() const { return attention_.unreadTotal(); }

signals:
    void trayBlinking(bool on);
    void chatCreated(quint64 chatId, const QString& title);
    void chatShown(quint64 chatId);
    void chatLine(quint64 chatId, const clientcore::ChatLine& line);
    void emoticonReceived(quint64 chatId, const QString& url);
    void openFileRequested(const QString& path);
    void unsentMessages(quint64 chatId, int count);
    void unreadChanged(quint64 chatId, int count, int total);
    // Something from a contact arrived (a message, rich message or
    // emoticon): text is the first line of the message.
    void arrived(quint64 chatId, const QString& sender, const QString& text);
    void earlierLines(quint64 chatId, const QList<clientcore::ChatLine>& lines);

private:
    quint64 chatOfMessage(const MessageRecord& r, QString* pendingText);

    FriendList& friends_;
    ConnectionKeeper& keeper_;
    Alerts& alerts_;
    ChatTranscript transcript_;
    ChatAttention attention_;
    ChatOutbox outbox_;
};

}  // namespace clientcore
