#pragma once
// The client's session: the one object the windows talk to. It is a small
// front over the parts that do the work, and keeps their signals in one
// place:
//   ConnectionKeeper  link, login, keep-alive, recovery, reconnection, exit
//   EventTable        the server's event names mapped to their handlers
//   InboundEvents     presence, messages, requests, removals (ordered stream)
//   ChatBook          chats, waiting lines, pending list, log, picture sender
//   FriendDesk        delete, move, add, friend requests
//   MediaEvents       call requests and answers; the call control plugs in there
//   FileEvents        file offers and answers; the file transfer plugs in there
//   Alerts            message boxes and sounds, under do-not-disturb
// Several sessions can live in one process.
//
// Threads: the session lives on the thread that created it (the window
// thread); every signal is emitted there and every public method must be
// called there, except the lookups marked "any thread".

#include <clientcore/Alerts.h>
#include <clientcore/CallQueue.h>
#include <clientcore/ChatBook.h>
#include <clientcore/ChatHistory.h>
#include <clientcore/ChatLine.h>
#include <clientcore/ClientPaths.h>
#include <clientcore/ConnectionKeeper.h>
#include <clientcore/EventTable.h>
#include <clientcore/FileEvents.h>
#include <clientcore/FriendDesk.h>
#include <clientcore/FriendList.h>
#include <clientcore/InboundEvents.h>
#include <clientcore/MediaEvents.h>
#include <clientcore/Records.h>
#include <clientcore/ServerLink.h>
#include <clientcore/SessionSwitches.h>
#include <clientcore/Settings.h>

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace clientcore {

class ClientSession : public QObject {
    Q_OBJECT
public:
    using LinkFactory = ConnectionKeeper::LinkFactory;
    using SendResult = clientcore::SendResult;

    // linkFactory makes the connection (the default one uses the engine).
    explicit ClientSession(const ClientSettings& settings, LinkFactory linkFactory = {},
                           QObject* parent = nullptr);
    ~ClientSession() override;

    // ---- session ----
    // Network start: connects, starts the workers and logs in: with a
    // command-line account at once (using the command-line password),
    // otherwise through loginDialogRequested. Parts that handle server
    // events register them in eventTable() before this.
    void start(const QString& commandLineAccount = {});
    // The login dialog's login button: stores the account list (box entries
    // without the account, then the account) and logs in.
    void submitLogin(const QStringList& boxEntries, const QString& account,
                     const QString& password) {
        keeper_.submitLogin(boxEntries, account, password);
    }
    // The login dialog's cancel: the program ends.
    void cancelLogin() { keeper_.cancelLogin(); }
    // The answer to certificateQuestion.
    void answerCertificate(bool accepted, const QString& fingerprint) {
        keeper_.answerCertificate(accepted, fingerprint);
    }
    // Exit: ends a call in progress (and gives its end time to leave), goes
    // offline, tells the server, closes the connection after the exit delay
    // and then asks the program to end.
    void exit();

    SessionState state() const { return keeper_.state(); }
    QString ownAccount() const { return keeper_.ownAccount(); }  // any thread
    QString nickname() const { return keeper_.nickname(); }      // any thread
    int level() const { return keeper_.level(); }                // any thread
    bool isLoggedIn() const { return keeper_.isLoggedIn(); }
    FriendList* friends() { return &friends_; }
    const ClientPaths& paths() const { return paths_; }
    const ClientSettings& settings() const { return settings_; }

    // The parts, for the features that plug into them.
    EventTable& eventTable() { return events_; }
    ConnectionKeeper& connection() { return keeper_; }
    InboundEvents& inbound() { return inbound_; }

    // The main window's two switches; both start cleared and are not stored.
    void setDoNotDisturb(bool on) { switches_.doNotDisturb = on; }
    bool doNotDisturb() const { return switches_.doNotDisturb.load(); }
    void setRefuseRequests(bool on) { switches_.refuseRequests = on; }
    bool refuseRequests() const { return switches_.refuseRequests.load(); }

    // QueueServerCall, any thread.
    bool queueServerCall(const std::string& name, const XVarArray& args) {
        return keeper_.queueServerCall(name, args);
    }
    // A call made at once on the proxy, outside the queue (any thread; the
    // file transfer's data calls). With result: waits for the server's
    // result. False when there is no proxy or no result came in time.
    bool callServerNow(const std::string& name, const XVarArray& args, XVarArray* result);
    // Receives "OnFileData" (sender, sender path, both GBK, and the bytes) on
    // the connection's event thread; empty: the chunks are dropped.
    using FileDataHandler =
        std::function<void(const std::string&, const std::string&, std::string)>;
    void setFileDataHandler(FileDataHandler handler);

    // ---- chats (a chat is named by its FriendList::ChatIdRole); see ChatBook ----
    void openChat(quint64 chatId) { chats_.openChat(chatId); }
    void setChatVisible(quint64 chatId, bool visible) { chats_.setChatVisible(chatId, visible); }
    // Tray double click: opens the chat of the last pending entry.
    void openLastPending() { chats_.openLastPending(); }
    QStringList pendingList() const { return chats_.pendingList(); }
    SendResult send(quint64 chatId, const QList<InputSegment>& segments) {
        return chats_.send(chatId, segments);
    }
    void openLog(quint64 chatId) { chats_.openLog(chatId); }
    // Messages typed while the connection was down (see unsentMessages).
    void resendUnsent(quint64 chatId) { chats_.resendUnsent(chatId); }
    void discardUnsent(quint64 chatId) { chats_.discardUnsent(chatId); }
    int unsentCount(quint64 chatId) const { return chats_.unsentCount(chatId); }
    static bool acceptablePicture(const QString& path, QString* error) {
        return ChatBook::acceptablePicture(path, error);
    }

    // ---- animated emoticons (driven by Emoticons; see ChatBook) ----
    bool sendEmoticon(quint64 chatId, const QString& url) {
        return chats_.sendEmoticon(chatId, url);
    }
    void showEmoticonLine(quint64 chatId, bool own, const QString& text) {
        chats_.showEmoticonLine(chatId, own, text);
    }
    bool chatVisible(quint64 chatId) const { return chats_.chatVisible(chatId); }

    // ---- history (opened after the first login; see ChatHistory) ----
    ChatHistory* history() { return &history_; }
    int unreadCount(quint64 chatId) const { return chats_.unreadCount(chatId); }
    int unreadTotal() const { return chats_.unreadTotal(); }

    // ---- calls (see MediaEvents) ----
    // The chat of the voice or video call in progress (0: none), set by the
    // call control. While one is active, call requests are answered busy.
    // The call control's own state object will be owned here, beside media_.
    void setActiveCall(quint64 chatId) { switches_.activeCall = chatId; }
    quint64 activeCall() const { return switches_.activeCall.load(); }  // any thread
    // Run by exit() before going offline; true when it ended a call, which
    // then gets the call-end wait to leave before the offline call.
    void setCallEnder(std::function<bool()> ender) { callEnder_ = std::move(ender); }

    // ---- friends (see FriendDesk) ----
    QString deleteQuestion(quint64 chatId, bool permanently) const {
        return desk_.deleteQuestion(chatId, permanently);
    }
    void deleteFriend(quint64 chatId, bool permanently) { desk_.deleteFriend(chatId, permanently); }
    QString moveCaption(quint64 chatId) const { return desk_.moveCaption(chatId); }
    void moveFriend(quint64 chatId, const QString& group) { desk_.moveFriend(chatId, group); }
    void addFriend(const QString& account, const QString& group) {
        desk_.addFriend(account, group);
    }
    void answerFriendRequest(const QString& account, FriendRequestAnswer answer) {
        desk_.answerFriendRequest(account, answer);
    }

signals:
    void stateChanged(clientcore::SessionState state);
    void loginDialogRequested(const QStringList& accounts);  // select the last one
    void loginProgress(bool shown);                          // the progress dialog
    void loginCompleted();                                   // hide progress, show the main window
    void ownAccountKnown(const QString& account);            // tray tip "ZK:%d"
    void titleChanged(const QString& title);
    void levelChanged(int level);
    void wentOffline();  // offline tray icon
    void messageBox(const QString& text, const QString& caption, clientcore::MessageIcon icon);
    void quitRequested(int exitCode);
    // The server's certificate is unknown: ask the user (answerCertificate).
    void certificateQuestion(const QString& server, const QString& fingerprint);
    // Whether the link is encrypted, and to which certificate (a tooltip's text).
    void linkSecurityChanged(bool encrypted, const QString& detail);
    void playSound(const QString& path);
    void trayBlinking(bool on);
    void chatCreated(quint64 chatId, const QString& title);
    void chatShown(quint64 chatId);
    void chatLine(quint64 chatId, const clientcore::ChatLine& line);
    void friendRequest(const QString& account, const QString& prompt, bool canAddBack);
    // Emoticons: the emoticon part will take this signal over from ChatBook.
    void emoticonReceived(quint64 chatId, const QString& url);
    void publicMessage(const QString& text);
    void openFileRequested(const QString& path);
    // After a new login: messages of that chat could not be sent while the
    // connection was down; offer to send them again.
    void unsentMessages(quint64 chatId, int count);
    // Events whose handling lives outside the core: see MediaEvents and FileEvents.
    void mediaEvent(const QString& event, const QString& account, const QString& second,
                    const QString& kind, int accepted);
    void fileEvent(const QString& event, const QString& account, const QString& path, qint64 size);
    // A friend went offline ("OnKUDown").
    void contactWentOffline(const QString& account);
    // Unread counts, arrivals and earlier lines: see ChatBook.
    void unreadChanged(quint64 chatId, int count, int total);
    void arrived(quint64 chatId, const QString& sender, const QString& text);
    void earlierLines(quint64 chatId, const QList<clientcore::ChatLine>& lines);

private:
    void forwardSignals();

    ClientSettings settings_;
    ClientPaths paths_;
    SessionSwitches switches_;
    FriendList friends_;
    EventTable events_;
    Alerts alerts_;
    ConnectionKeeper keeper_;
    ChatHistory history_;
    ChatBook chats_;
    FriendDesk desk_;
    InboundEvents inbound_;
    MediaEvents media_;
    FileEvents files_;
    std::function<bool()> callEnder_;
    std::mutex fileDataMutex_;
    FileDataHandler fileData_;
};

}  // namespace clientcore
