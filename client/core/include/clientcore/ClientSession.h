#pragma once
// The client's session and everything behind the main window's friend list:
// connection, login, keep-alive, reconnection, server events, the call
// queue, friends, chats and logs. The core decides; the windows only show.
// It talks to them through the signals below and takes the user's answers
// through its public methods. Several sessions can live in one process.
//
// Threads: the session lives on the thread that created it (the window
// thread); every signal is emitted there and every public method must be
// called there, except the lookups marked "any thread".

#include <clientcore/CallQueue.h>
#include <clientcore/ChatLine.h>
#include <clientcore/ClientPaths.h>
#include <clientcore/ConversationLog.h>
#include <clientcore/FriendList.h>
#include <clientcore/Records.h>
#include <clientcore/RichAssembler.h>
#include <clientcore/ServerLink.h>
#include <clientcore/Settings.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace clientcore {

enum class SessionState { Starting, LoggingIn, Online, Offline, Reconnecting, Ending };
enum class MessageIcon { Information, Exclamation, Stop };
enum class FriendRequestAnswer { Refuse, Accept, AcceptAndAdd };

// One entry of the split input box: text, or the local path of a picture.
struct InputSegment {
    bool picture = false;
    QString value;
};

class ClientSession : public QObject {
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<ServerLink>()>;

    // linkFactory makes the connection (the default one uses the engine).
    explicit ClientSession(const ClientSettings& settings, LinkFactory linkFactory = {}, QObject* parent = nullptr);
    ~ClientSession() override;

    // ---- session ----
    // Network start: connects, registers the event handlers, starts the
    // workers and logs in: with a command-line account at once (using the
    // command-line password), otherwise through loginDialogRequested.
    void start(const QString& commandLineAccount = {});
    // The login dialog's login button: stores the account list (box entries
    // without the account, then the account) and logs in.
    void submitLogin(const QStringList& boxEntries, const QString& account, const QString& password);
    // The login dialog's cancel: the program ends.
    void cancelLogin();
    // Exit: goes offline, tells the server, closes the connection after the
    // exit delay and then asks the program to end.
    void exit();

    SessionState state() const { return state_; }
    QString ownAccount() const;                 // any thread
    QString nickname() const;                   // any thread
    int level() const { return level_.load(); } // any thread
    bool isLoggedIn() const { return loggedIn_.load(); }
    FriendList* friends() { return &friends_; }
    const ClientPaths& paths() const { return paths_; }
    const ClientSettings& settings() const { return settings_; }

    // The main window's two switches; both start cleared and are not stored.
    void setDoNotDisturb(bool on) { doNotDisturb_ = on; }
    bool doNotDisturb() const { return doNotDisturb_.load(); }
    void setRefuseRequests(bool on) { refuseRequests_ = on; }
    bool refuseRequests() const { return refuseRequests_.load(); }

    // QueueServerCall, any thread.
    bool queueServerCall(const std::string& name, const XVarArray& args) { return calls_.queueServerCall(name, args); }
    // A call made at once on the proxy, outside the queue (any thread; the
    // file transfer's data calls). With result: waits for the server's
    // result. False when there is no proxy or no result came in time.
    bool callServerNow(const std::string& name, const XVarArray& args, XVarArray* result);
    // Receives "OnFileData" (sender, sender path, both GBK, and the bytes) on
    // the connection's event thread; empty: the chunks are dropped.
    using FileDataHandler = std::function<void(const std::string&, const std::string&, std::string)>;
    void setFileDataHandler(FileDataHandler handler);

    // ---- chats (a chat is named by its FriendList::ChatIdRole) ----
    // Opens a chat (double click, tray): takes it off the pending list, sets
    // its resting icon, creates it when needed (chatCreated and the messages
    // that waited for it) and shows it (chatShown).
    void openChat(quint64 chatId);
    // The window was hidden or shown again by the user.
    void setChatVisible(quint64 chatId, bool visible);
    // Tray double click: opens the chat of the last pending entry.
    void openLastPending();
    QStringList pendingList() const { return pending_; }

    enum class SendResult { Sent, Empty, TooSoon, NoChat };
    // Sends the split input box: plain when no segment is a picture, else a
    // rich message whose pictures the picture sender streams afterwards.
    SendResult send(quint64 chatId, const QList<InputSegment>& segments);
    // Asks the windows to open the chat's log file when it exists.
    void openLog(quint64 chatId);
    // A picture may be put into the input box (name and size rules); error
    // holds the text to show otherwise.
    static bool acceptablePicture(const QString& path, QString* error);

    // ---- animated emoticons (driven by Emoticons) ----
    // Queues "KUMF" with the URL text for the chat; false for an unknown chat.
    bool sendEmoticon(quint64 chatId, const QString& url);
    // Shows an emoticon's line (text "魔法表情") in the chat and logs it: own
    // with the own name; incoming with the entry's name, after the message
    // sound and, while the window is hidden, onto the pending list.
    void showEmoticonLine(quint64 chatId, bool own, const QString& text);
    bool chatVisible(quint64 chatId) const;

    // ---- calls ----
    // The chat of the voice or video call in progress (0: none), set by the
    // call control. While one is active, call requests are answered busy.
    void setActiveCall(quint64 chatId) { activeCall_ = chatId; }
    quint64 activeCall() const { return activeCall_.load(); }  // any thread
    // Run by exit() before going offline; true when it ended a call, which
    // then gets the call-end wait to leave before the offline call.
    void setCallEnder(std::function<bool()> ender) { callEnder_ = std::move(ender); }

    // ---- friends ----
    QString deleteQuestion(quint64 chatId, bool permanently) const;  // ask Yes/No, caption "提示"
    void deleteFriend(quint64 chatId, bool permanently);             // after Yes
    QString moveCaption(quint64 chatId) const;                   // the change-group dialog's text
    void moveFriend(quint64 chatId, const QString& group);       // its "确定"
    void addFriend(const QString& account, const QString& group);
    void answerFriendRequest(const QString& account, FriendRequestAnswer answer);

signals:
    void stateChanged(clientcore::SessionState state);
    void loginDialogRequested(const QStringList& accounts);  // select the last one
    void loginProgress(bool shown);                          // the progress dialog
    void loginCompleted();                                   // hide progress, show the main window
    void ownAccountKnown(const QString& account);            // tray tip "ZK:%d"
    void titleChanged(const QString& title);
    void levelChanged(int level);
    void wentOffline();                                      // offline tray icon
    void messageBox(const QString& text, const QString& caption, clientcore::MessageIcon icon);
    void quitRequested(int exitCode);
    void playSound(const QString& path);
    void trayBlinking(bool on);
    void chatCreated(quint64 chatId, const QString& title);
    void chatShown(quint64 chatId);
    void chatLine(quint64 chatId, const clientcore::ChatLine& line);
    void friendRequest(const QString& account, const QString& prompt, bool canAddBack);
    void emoticonReceived(quint64 chatId, const QString& url);
    void publicMessage(const QString& text);
    void openFileRequested(const QString& path);
    // Events whose handling lives outside the core (call control, file
    // transfer). "OnMedia" arrives only when no call is active (a busy
    // answer has gone out otherwise); "OnReMedia" has made the peer's chat
    // the active call. accepted: "OnReMedia"'s answer, else 0.
    void mediaEvent(const QString& event, const QString& account, const QString& second, const QString& kind,
                    int accepted);
    // "OnHaveNewFile" (size not 0; an unknown sender is a stranger by now)
    // and "OnFileReady" (size holds the accepted flag).
    void fileEvent(const QString& event, const QString& account, const QString& path, qint64 size);
    // A friend went offline ("OnKUDown").
    void contactWentOffline(const QString& account);

private:
    struct EventItem {
        int kind = 0;  // 0 presence, 1 message, 2 offline friend entry
        PresenceRecord presence;
        MessageRecord message;
    };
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
    };
    struct Chat {
        bool created = false;
        bool visible = false;
        std::vector<WaitingLine> waiting;
    };

    // session (ClientSession.cpp)
    void setState(SessionState s);
    bool openLink();
    std::shared_ptr<ServerLink> currentLink() const;
    void queueLogin();
    void onDisconnect();
    void recover();
    void reconnect();
    void loginSucceeded();
    void goDown();
    void finishExit();
    template <class F>
    void post(F&& f) { QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection); }

    // events (SessionEvents.cpp): engine event thread, then the event worker
    void onServerEvent(const std::string& event, XVarArray& args);
    void handleItem(EventItem& item);
    void applyPresence(const PresenceRecord& r, bool offlineEntry);
    void applyMessage(const MessageRecord& r);
    void applyRich(const RichMessage& m);

    // chats (SessionChats.cpp)
    quint64 chatOfMessage(const MessageRecord& r, QString* pendingText);
    void showLine(quint64 chatId, const QString& name, const QList<MessagePart>& parts, const QByteArray& logBody,
                  bool own, const QDateTime& time);
    // rawGbk: the text as received, logged byte for byte.
    void showPlain(quint64 chatId, const QString& name, const QString& text, bool own, const QByteArray& rawGbk = {});
    void ensureCreated(quint64 chatId);
    void addPending(const QString& text);
    // Takes a text off the pending list; the blinking stops when it empties.
    void dropPending(const QString& text);
    void blinkTick();
    bool sendPlain(quint64 chatId, const QString& text);
    void sendPictures(PictureJob& job);
    void sound(Sound s);
    void notify(const QString& text, MessageIcon icon);  // informational: not while do-not-disturb

    ClientSettings settings_;
    ClientPaths paths_;
    ConversationLog log_;
    LinkFactory linkFactory_;
    FriendList friends_;
    RichAssembler rich_;

    std::shared_ptr<ServerLink> link_;  // copied out under linkMutex_ for each use
    mutable std::mutex linkMutex_;
    mutable std::mutex ownMutex_;
    std::string ownNumber_;  // GBK
    QString ownNickname_;
    // The password kept for reconnection: memory only, never written anywhere.
    QString ownPassword_;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> offlineRequested_{false};
    std::atomic<bool> doNotDisturb_{false};
    std::atomic<bool> refuseRequests_{false};
    std::atomic<int> level_{0};
    std::atomic<quint64> activeCall_{0};
    std::function<bool()> callEnder_;
    std::atomic<bool> destroying_{false};
    SessionState state_ = SessionState::Starting;

    std::mutex fileDataMutex_;
    FileDataHandler fileData_;

    CallQueue calls_;
    WorkerQueue<EventItem> events_;
    WorkerQueue<PictureJob> pictures_;
    std::vector<std::thread> recoveries_;
    std::mutex recoveriesMutex_;
    platform::Event stopRecovery_{true};

    QTimer keepAlive_;
    QTimer reconnect_;
    QTimer blink_;
    int blinkPhase_ = 0;
    QStringList pending_;
    std::map<quint64, Chat> chats_;
    std::map<QString, std::string> requests_;  // requester -> the request's text (GBK)
    QElapsedTimer clock_;
    qint64 lastPictureMs_ = -15000;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::SessionState)
Q_DECLARE_METATYPE(clientcore::MessageIcon)
