#pragma once
// The session's connection: the link to the server, the login, the
// keep-alive, the recovery after a lost connection, the reconnection and the
// exit. It owns the call queue through which every part calls the server,
// and the account the session is logged in with.
//
// It handles the events of its own: "OnLoginFalse", "OnNewVer" and, through
// acceptOwnPresence, the "OnKUUp" of the own account.
//
// Threads: lives on the window thread; every signal is emitted there and
// every method is called there, except those marked "any thread".

#include <clientcore/common/Alerts.h>
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/Settings.h>
#include <clientcore/link/CallQueue.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/link/LinkTrust.h>
#include <clientcore/link/Records.h>
#include <clientcore/link/ServerLink.h>
#include <platform/Event.h>

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace clientcore {

enum class SessionState { Starting, LoggingIn, Online, Offline, Reconnecting, Ending };

class ConnectionKeeper : public QObject {
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<ServerLink>()>;

    // Registers its event handlers in the table. The switches decide whether
    // a lost connection is announced.
    ConnectionKeeper(const ClientSettings& settings, const ClientPaths& paths,
                     LinkFactory linkFactory, EventTable& events, Alerts& alerts,
                     QObject* parent = nullptr);
    ~ConnectionKeeper() override;

    // Connects and logs in: with a command-line account at once (using the
    // command-line password), otherwise through loginDialogRequested. False
    // when no connection could be made: the user is told and the program ends.
    bool start(const QString& commandLineAccount);
    void submitLogin(const QStringList& boxEntries, const QString& account,
                     const QString& password);
    void cancelLogin();
    // The user's answer to certificateQuestion: accepted, the certificate
    // is pinned for this server and the start goes on; otherwise the
    // program ends without having sent anything.
    void answerCertificate(bool accepted, const QString& fingerprint);
    // Goes offline, tells the server, closes the connection after the exit
    // delay and then asks the program to end.
    void exit();
    // Stops everything at once, without telling the server: no more events
    // are handed to the table, the link is closed and the calls and the
    // recovery end. The session calls it before its other parts go away.
    void shutdown();

    SessionState state() const { return state_; }
    QString ownAccount() const;                  // any thread
    QString nickname() const;                    // any thread
    int level() const { return level_.load(); }  // any thread
    bool isLoggedIn() const { return loggedIn_.load(); }
    // The "OnKUUp" of the own account completes the login (any thread, the
    // event thread in practice). False, and nothing done, for another account.
    bool acceptOwnPresence(const PresenceRecord& record);

    // Queues a server call (any thread); see CallQueue.
    bool queueServerCall(const std::string& name, const XVarArray& args) {
        return calls_.queueServerCall(name, args);
    }
    // The open link, for the few calls made directly (any thread).
    std::shared_ptr<ServerLink> currentLink() const;

signals:
    void stateChanged(clientcore::SessionState state);
    void loginDialogRequested(const QStringList& accounts);
    void loginProgress(bool shown);
    void loginCompleted();
    void ownAccountKnown(const QString& account);
    void titleChanged(const QString& title);
    void levelChanged(int level);
    void wentOffline();
    void quitRequested(int exitCode);
    // A recovery after a lost connection has decided: reconnecting or not.
    void recoveryDecided(bool reconnecting);
    // TLS met a certificate nobody vouches for and nothing is pinned for
    // this server ("address:port"): ask the user (answerCertificate).
    void certificateQuestion(const QString& server, const QString& fingerprint);
    // The link opened: encrypted or not, and how (protocol and certificate).
    void linkSecurityChanged(bool encrypted, const QString& detail);

private:
    void setState(SessionState s);
    bool openLink();
    void closeLink();
    void queueLogin();
    void onDisconnect();
    void recoveryLoop();
    void recover();
    void reconnect();
    void loginSucceeded();
    void finishExit();

    const ClientSettings& settings_;
    const ClientPaths& paths_;
    LinkTrust trust_;
    wireline::TlsOutcome lastTls_;  // of the last attempt (window thread)
    QString pendingAccount_;        // the start waiting for certificateQuestion
    QString warnedFingerprint_;     // a refused certificate the user was told of
    LinkFactory linkFactory_;
    EventTable& events_;
    Alerts& alerts_;

    std::shared_ptr<ServerLink> link_;  // copied out under linkMutex_ for each use
    mutable std::mutex linkMutex_;
    mutable std::mutex ownMutex_;
    std::string ownNumber_;  // GBK
    QString ownNickname_;
    // The password kept for reconnection: memory only, never written or logged.
    QString ownPassword_;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> offlineRequested_{false};
    std::atomic<int> level_{0};
    std::atomic<bool> destroying_{false};
    SessionState state_ = SessionState::Starting;

    CallQueue calls_;
    // One recovery thread for the whole session: a lost connection signals
    // it; losses while it waits are one recovery.
    std::thread recoveryThread_;
    std::mutex recoveryMutex_;
    platform::Event recoveryWanted_{false};  // auto-reset
    platform::Event stopRecovery_{true};

    QTimer keepAlive_;
    QTimer reconnect_;
};

}  // namespace clientcore

Q_DECLARE_METATYPE(clientcore::SessionState)
