#pragma once
// The client's session: the one object the windows talk to. It assembles
// every part of the client and is a small front over them:
//   ConnectionKeeper  link, login, keep-alive, recovery, reconnection, exit
//   EventTable        the server's event names mapped to their handlers
//   InboundEvents     presence, messages, requests, removals (ordered stream)
//   ChatBook          chats, waiting lines, pending list, log, picture sender
//   FriendDesk        delete, move, add, friend requests
//   CallControl       voice and video calls (calls()); the windows attach
//                     the media engine and the questions
//   FileTransfers     files between clients (files()); the windows attach
//                     the dialogs
//   Alerts            message boxes and sounds, under do-not-disturb
// Features reach the session through narrow ports (SessionPorts), never
// through the session itself.
// Several sessions can live in one process.
//
// Threads: the session lives on the thread that created it (the window
// thread); every signal is emitted there and every public method must be
// called there, except the lookups marked "any thread".

#include <clientcore/chats/ChatBook.h>
#include <clientcore/chats/ChatLine.h>
#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/Settings.h>
#include <clientcore/friends/FriendDesk.h>
#include <clientcore/friends/FriendList.h>
#include <clientcore/history/ChatHistory.h>
#include <clientcore/link/CallQueue.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/Records.h>
#include <clientcore/link/ServerLink.h>
#include <clientcore/session/InboundEvents.h>
#include <clientcore/session/SessionSwitches.h>

#include <QObject>
#include <functional>
#include <memory>

namespace clientcore {

class ArrivalNotices;
class CallControl;
class Emoticons;
class FileTransfers;
class Notifier;
class SessionPorts;
class UpdateChecker;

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
    // Voice and video calls; the windows attach the media engine and the questions.
    CallControl& calls() { return *calls_; }
    // Files between clients; the windows attach the dialogs.
    FileTransfers& files() { return *files_; }
    // Features made when the windows first ask for them, so that a session
    // without windows starts none of their threads:
    // animated emoticons (their download thread starts when made);
    Emoticons& emoticons();
    // the check for a newer program version, run once after the first login;
    UpdateChecker& updates();
    // desktop notifications of arrivals through the notifier (once; chatActive
    // and icon as ArrivalNotices takes them).
    ArrivalNotices& notifyArrivals(Notifier& notifier, std::function<bool(quint64)> chatActive,
                                   std::function<QString(quint64)> icon);
    // The notifier goes away: no more notifications.
    void stopNotifyingArrivals();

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
    std::unique_ptr<SessionPorts> ports_;
    std::unique_ptr<CallControl> calls_;
    std::unique_ptr<FileTransfers> files_;
    std::unique_ptr<Emoticons> emoticons_;
    std::unique_ptr<UpdateChecker> updates_;
    bool updateChecked_ = false;
    std::unique_ptr<ArrivalNotices> notices_;
};

}  // namespace clientcore
