#pragma once
// The session's chats: showing messages (at once, or after the chat window
// is first opened), the pending list and its blinking, sending plain and
// rich messages with the picture sender, the automatic reply and the
// conversation log. A chat is named by its FriendList::ChatIdRole.
//
// Threads: lives on the window thread; every signal is emitted there and
// every method is called there. The picture sender is its own thread.

#include <clientcore/chats/ChatLine.h>
#include <clientcore/chats/RichAssembler.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/WorkerQueue.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/history/ConversationLog.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/Records.h>
#include <clientcore/session/SessionSwitches.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <set>
#include <vector>

namespace clientcore {

// One entry of the split input box: text, or the local path of a picture.
struct InputSegment {
    bool picture = false;
    QString value;
};

enum class SendResult { Sent, Empty, TooSoon, NoChat };

class ChatBook : public QObject {
    Q_OBJECT
public:
    ChatBook(const ClientSettings& settings, const ClientPaths& paths, FriendList& friends,
             ConnectionKeeper& keeper, const SessionSwitches& switches, Alerts& alerts,
             QObject* parent = nullptr);
    ~ChatBook() override;

    // Starts and stops the picture sender.
    void start() { pictures_.start(); }
    void stop() { pictures_.stop(); }

    // ---- the user ----
    // Opens a chat (double click, tray): takes it off the pending list, sets
    // its resting icon, creates it when needed (chatCreated and the messages
    // that waited for it) and shows it (chatShown).
    void openChat(quint64 chatId);
    // The window was hidden or shown again by the user.
    void setChatVisible(quint64 chatId, bool visible);
    // Opens the chat of the last pending entry.
    void openLastPending();
    QStringList pendingList() const { return pending_; }
    // Sends the split input box: plain when no segment is a picture, else a
    // rich message whose pictures the picture sender streams afterwards.
    SendResult send(quint64 chatId, const QList<InputSegment>& segments);
    // Asks the windows to open the chat's log file when it exists.
    void openLog(quint64 chatId);
    // A picture may be put into the input box (name and size rules); error
    // holds the text to show otherwise.
    static bool acceptablePicture(const QString& path, QString* error);

    // ---- what arrives ----
    // Creates a chat (hidden) and shows what waited for it.
    void ensureCreated(quint64 chatId);
    // A plain message ("OnKUMsg").
    void showReceived(const MessageRecord& record);
    // A completed rich message ("OnKUMsgEx").
    void showRich(const RichMessage& message);
    // An emoticon ("OnKUMF"): its chat is made known, then emoticonReceived.
    void showEmoticon(const MessageRecord& record);
    // ---- animated emoticons ----
    // Queues "KUMF" with the URL text for the chat; false for an unknown chat.
    bool sendEmoticon(quint64 chatId, const QString& url);
    // Shows an emoticon's line (text "魔法表情") in the chat and logs it: own
    // with the own name; incoming with the entry's name, after the message
    // sound and, while the window is hidden, onto the pending list.
    void showEmoticonLine(quint64 chatId, bool own, const QString& text);
    bool chatVisible(quint64 chatId) const;

    // ---- messages typed while the connection was down ----
    // The connection is back: each chat with messages that could not be
    // sent is reported through unsentMessages.
    void connectionBack();
    // Sends a chat's unsent messages now, or forgets them.
    void resendUnsent(quint64 chatId);
    void discardUnsent(quint64 chatId);
    int unsentCount(quint64 chatId) const;

    // Takes a text (account or group name) off the pending list; the
    // blinking stops when it empties.
    void dropPending(const QString& text);

    // ---- history and unread counts ----
    // Logged messages go into the history index too; messages waiting for
    // their window are kept there over a restart and come back from it.
    void setHistory(ChatHistory* history);
    // Messages received in a chat since it was last opened.
    int unreadCount(quint64 chatId) const;
    int unreadTotal() const;

signals:
    void trayBlinking(bool on);
    void chatCreated(quint64 chatId, const QString& title);
    void chatShown(quint64 chatId);
    void chatLine(quint64 chatId, const clientcore::ChatLine& line);
    void emoticonReceived(quint64 chatId, const QString& url);
    void openFileRequested(const QString& path);
    // Messages of a chat that could not be sent while the connection was
    // down; the windows offer to send them again.
    void unsentMessages(quint64 chatId, int count);
    // The unread count of a chat changed; total over every chat.
    void unreadChanged(quint64 chatId, int count, int total);
    // Something from a contact arrived (a message, rich message or
    // emoticon): text is the first line of the message.
    void arrived(quint64 chatId, const QString& sender, const QString& text);
    // Lines of this conversation from earlier runs, shown before the new
    // ones when a chat window is created (oldest first).
    void earlierLines(quint64 chatId, const QList<clientcore::ChatLine>& lines);

private:
    struct PictureJob {
        std::string key;
        std::vector<std::string> names;
        QStringList paths;
        std::string target;
        bool group = false;
    };
    struct WaitingLine {
        QString name;
        QList<MessagePart> parts;
        QByteArray logBody;
        bool own = false;
        QDateTime time;
        qint64 stored = 0;  // its row in the history index
    };
    struct Chat {
        bool created = false;
        bool visible = false;
        std::vector<WaitingLine> waiting;
    };

    quint64 chatOfMessage(const MessageRecord& r, QString* pendingText);
    void showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts,
                  const QByteArray& logBody, bool own, const QDateTime& time);
    // rawGbk: the text as received, logged byte for byte.
    void showPlain(quint64 chatId, const QString& name, const QString& text, bool own,
                   const QByteArray& rawGbk = {});
    void addPending(const QString& text);
    // A received line in a chat whose window is not visible.
    void countUnread(quint64 chatId, const QString& pendingText);
    void clearUnread(quint64 chatId);
    void restoreWaiting(const QList<StoredWaiting>& waiting);
    void showEarlierLines(quint64 chatId);
    StoredWaiting waitingRecord(const FriendInfo& chat, const QString& name, const QDateTime& time,
                                const QByteArray& logBody) const;
    static HistoryMessage historyMessage(const QString& name, const QDateTime& time,
                                         const QByteArray& logBody, bool own);
    void blinkTick();
    bool sendPlain(quint64 chatId, const QString& text);
    void sendPictures(PictureJob& job);  // the picture sender thread
    QString faceImage(int code) const { return paths_.faceImage(code); }

    const ClientPaths& paths_;
    FriendList& friends_;
    ConnectionKeeper& keeper_;
    const SessionSwitches& switches_;
    Alerts& alerts_;
    ConversationLog log_;
    WorkerQueue<PictureJob> pictures_;

    QTimer blink_;
    int blinkPhase_ = 0;
    QStringList pending_;
    std::map<quint64, Chat> chats_;
    std::map<quint64, QStringList> unsent_;
    std::map<quint64, int> unread_;
    ChatHistory* history_ = nullptr;
    // Waiting messages this run stored in the index: the restore after the
    // login brings back only those of earlier runs, also when it read the
    // index after one of these was stored.
    std::set<qint64> keptThisRun_;
    QElapsedTimer clock_;
    qint64 lastPictureMs_ = -15000;
};

}  // namespace clientcore
