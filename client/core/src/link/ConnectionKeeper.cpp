/*
 * Runs the client's session with the server: it opens the link, logs in, sends keep-alives and
 * recovers after a loss. start opens the link through the factory, then either queues a login for
 * a command-line account or asks the UI for one. A TLS certificate not yet known pauses start
 * until answerCertificate resumes it. Server events arrive on the link's receive thread and are
 * posted to this object's thread with postTo. A lost link wakes a recovery thread; after a pause
 * it either schedules reconnect or stays offline, depending on the level and on whether exit was
 * requested.
 */
#include <clientcore/common/Diagnostics.h>
#include <clientcore/common/LevelRules.h>
#include <clientcore/common/PostTo.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/MessageWire.h>
#include <clientcore/session/AccountList.h>
#include <protocol/Calls.h>
#include <protocol/Events.h>

#include <QDir>

#include "common/GbkText.h"

namespace clientcore {

namespace {

// Gives names for debug logs only; "?" covers a value outside the enumeration.
const char* stateName(SessionState s) {
    switch (s) {
        case SessionState::Starting:
            return "starting";
        case SessionState::LoggingIn:
            return "logging in";
        case SessionState::Online:
            return "online";
        case SessionState::Offline:
            return "offline";
        case SessionState::Reconnecting:
            return "reconnecting";
        case SessionState::Ending:
            return "ending";
    }
    return "?";
}

}  // namespace

// Wires the call queue to whichever link is current, sets up the keep-alive and reconnect timers,
// and registers handlers for two server events; no connection is opened until start.
ConnectionKeeper::ConnectionKeeper(const ClientSettings& settings, const ClientPaths& paths,
                                   LinkFactory linkFactory, EventTable& events, Alerts& alerts,
                                   QObject* parent)
    : QObject(parent),
      settings_(settings),
      paths_(paths),
      // Accepted server certificates live with the user's data.
      trust_(settings,
             paths.dataFolder().isEmpty()
                 ? QString()
                 : QDir(paths.dataFolder()).filePath(QStringLiteral("known-servers.txt"))),
      linkFactory_(linkFactory ? std::move(linkFactory) : LinkFactory(&makeEngineLink)),
      events_(events),
      alerts_(alerts),
      calls_(loggedIn_, [this](const CallItem& item, bool waitResult) {
          auto link = currentLink();
          // A call that reaches the queue while no link is open is dropped without a log.
          if (!link) return;
          // callWaitMs bounds the wait for result-waiting calls; a failure is only logged and
          // never retried.
          if (!link->call(item.name, item.args, waitResult, settings_.callWaitMs()))
              qCWarning(lcLink) << "call" << item.name.c_str() << "failed or timed out";
      }) {
    // Lets SessionState travel through queued signal-slot connections.
    qRegisterMetaType<clientcore::SessionState>();
    keepAlive_.setInterval(settings_.keepAliveMs());
    connect(&keepAlive_, &QTimer::timeout, this, [this] {
        // Keep-alives go through the same queue, so before login queueServerCall refuses them and
        // the refusal is only logged.
        if (!calls_.queueServerCall(protocol::call::kKeepAlive, wire::keepAliveArgs()))
            qCDebug(lcLink) << "keep-alive dropped: not logged in";
    });
    // Single-shot, because reconnect restarts the timer itself after each failed attempt.
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &ConnectionKeeper::reconnect);

    // Event handlers run on the link's thread, so each one posts its work to this object's thread.
    events_.add(protocol::event::kLoginRefused, [this](const std::string&, XVarArray&) {
        postTo(this, [this] {
            qCInfo(lcSession) << "login refused";
            emit loginProgress(false);
            alerts_.box(QStringLiteral("登陆失败"), MessageIcon::Exclamation);
            // A refused login ends the session: the state becomes Ending, then a quit request with
            // code 0 follows.
            setState(SessionState::Ending);
            emit quitRequested(0);
        });
    });
    events_.add(protocol::event::kNewVersion, [this](const std::string&, XVarArray&) {
        postTo(this, [this] {
            qCInfo(lcSession) << "the server asks for a newer version";
            alerts_.box(QStringLiteral("请更新到新版本,下载地址:") + settings_.downloadPage(),
                        MessageIcon::Information);
            // exit queues the go-offline call and quits after exitDelayMs.
            exit();
        });
    });
}

ConnectionKeeper::~ConnectionKeeper() {
    shutdown();
}

// destroying_ is set first so that link callbacks arriving during teardown return early. Setting
// stopRecovery_ ends both the recovery pause and the recovery loop before the join. A second call
// finds the thread no longer joinable.
void ConnectionKeeper::shutdown() {
    destroying_ = true;
    stopRecovery_.set();
    closeLink();
    calls_.stop();
    std::lock_guard lock(recoveryMutex_);
    if (recoveryThread_.joinable()) recoveryThread_.join();
}

QString ConnectionKeeper::ownAccount() const {
    std::lock_guard lock(ownMutex_);
    // ownNumber_ holds GBK bytes as sent on the wire, and is converted back for the UI.
    return fromGbk(ownNumber_);
}

QString ConnectionKeeper::nickname() const {
    std::lock_guard lock(ownMutex_);
    return ownNickname_;
}

// Returns a shared copy, so a caller keeps the link alive even if closeLink runs meanwhile.
std::shared_ptr<ServerLink> ConnectionKeeper::currentLink() const {
    std::lock_guard lock(linkMutex_);
    return link_;
}

void ConnectionKeeper::setState(SessionState s) {
    // An unchanged state emits nothing, so repeated setState(Ending) calls signal only once.
    if (state_ == s) return;
    qCDebug(lcSession) << "state:" << stateName(state_) << "->" << stateName(s);
    state_ = s;
    emit stateChanged(s);
}

// Builds a fresh link for each attempt; LinkTrust supplies the port and TLS policy, so with TLS
// off there is no policy and the plain port is used.
bool ConnectionKeeper::openLink() {
    std::unique_ptr<ServerLink> link = linkFactory_();
    const ServerLink::Endpoint endpoint{settings_.serverAddress().toStdString(), trust_.port(),
                                        settings_.applicationName().toStdString(),
                                        settings_.shareObjectName().toStdString(), trust_.policy()};
    qCInfo(lcLink) << "connecting to" << endpoint.address.c_str() << endpoint.port
                   << (endpoint.tls ? "over TLS" : "without TLS");
    const auto onEvent = [this](const std::string& e, XVarArray& a) {
        if (destroying_) return;
        qCDebug(lcLink) << "event" << e.c_str();
        if (!events_.dispatch(e, a)) qCDebug(lcLink) << "no handler for" << e.c_str();
    };
    // A factory that returns null counts as a failed open.
    const bool opened = link && link->open(endpoint, onEvent, [this] { onDisconnect(); });
    // Kept even on failure: start and reconnect read its verdict to choose between asking about
    // the certificate, warning and retrying.
    lastTls_ = link ? link->tlsOutcome() : wireline::TlsOutcome{};
    if (!opened) {
        // The failure is described against the pinned fingerprint only when TLS was requested.
        qCWarning(lcLink)
            << "no connection to" << endpoint.address.c_str() << endpoint.port
            << (endpoint.tls ? wireline::describe(lastTls_, trust_.pinned().toStdString()).c_str()
                             : "");
        return false;
    }
    const bool encrypted = endpoint.tls.has_value();
    emit linkSecurityChanged(
        encrypted, encrypted ? QString::fromStdString(wireline::describe(lastTls_)) : QString());
    // The link is published only after a successful open, so currentLink never returns a
    // half-opened link.
    std::lock_guard lock(linkMutex_);
    link_ = std::move(link);
    return true;
}

// The link is moved out under the lock and closed outside it. From that point link_ is empty, and
// callers holding their own copy are not held up by the mutex during close.
void ConnectionKeeper::closeLink() {
    std::shared_ptr<ServerLink> link;
    {
        std::lock_guard lock(linkMutex_);
        link = std::move(link_);
    }
    if (link) {
        qCDebug(lcLink) << "closing the connection";
        link->close();
    }
}

bool ConnectionKeeper::start(const QString& commandLineAccount) {
    setState(SessionState::Starting);
    if (!openLink()) {
        // Only an unknown certificate under TLS leads to the question; every other failure ends
        // the session with a message box.
        if (trust_.tlsOn() && lastTls_.verdict == wireline::TlsVerdict::Unknown) {
            // Asked without waiting here; the answer resumes the start.
            pendingAccount_ = commandLineAccount;
            emit certificateQuestion(
                trust_.address() + QLatin1Char(':') + QString::number(trust_.port()),
                QString::fromStdString(lastTls_.fingerprint));
            return true;
        }
        alerts_.box(
            trust_.tlsOn() ? trust_.explain(lastTls_) : QStringLiteral("与服务器物理连接失败"),
            MessageIcon::Stop);
        setState(SessionState::Ending);
        emit quitRequested(0);
        return false;
    }
    // The call queue starts only once a link exists.
    calls_.start();
    if (!commandLineAccount.isEmpty()) {
        {
            std::lock_guard lock(ownMutex_);
            ownNumber_ = toGbk(commandLineAccount);
            // Kept (in memory) so that a lost connection can log in again.
            ownPassword_ = settings_.commandLinePassword();
        }
        queueLogin();
        emit ownAccountKnown(commandLineAccount);
    } else {
        // With no account given, the UI receives the saved account list and answers through
        // submitLogin or cancelLogin.
        emit loginDialogRequested(accountlist::read(paths_.accountListFile()));
    }
    keepAlive_.start();
    return true;
}

// The submitted account moves to the end of the saved list before login is queued; for example,
// box entries [a, b] with account a are saved as [b, a].
void ConnectionKeeper::submitLogin(const QStringList& boxEntries, const QString& account,
                                   const QString& password) {
    accountlist::write(paths_.accountListFile(), accountlist::afterLogin(boxEntries, account));
    {
        std::lock_guard lock(ownMutex_);
        ownNumber_ = toGbk(account);
        ownPassword_ = password;
    }
    emit loginProgress(true);
    queueLogin();
    emit ownAccountKnown(account);
}

// The fingerprint must equal the one from the failed attempt and must be pinned; start then runs
// again with the held account and finds the pin in the policy.
void ConnectionKeeper::answerCertificate(bool accepted, const QString& fingerprint) {
    // Only the certificate the question showed can be accepted.
    if (accepted && fingerprint.toStdString() == lastTls_.fingerprint &&
        trust_.accept(fingerprint)) {
        qCInfo(lcLink) << "certificate accepted:" << fingerprint;
        start(pendingAccount_);
        return;
    }
    qCInfo(lcLink) << "certificate not accepted; ending";
    setState(SessionState::Ending);
    emit quitRequested(0);
}

void ConnectionKeeper::cancelLogin() {
    qCInfo(lcSession) << "login cancelled";
    setState(SessionState::Ending);
    emit quitRequested(0);
}

// Copies the credentials under the lock and converts the password to GBK only here. Login is the
// one call queueServerCall lets through while loggedIn_ is false.
void ConnectionKeeper::queueLogin() {
    std::string number, password;
    {
        std::lock_guard lock(ownMutex_);
        number = ownNumber_;
        password = toGbk(ownPassword_);
    }
    qCInfo(lcSession) << "logging in as" << fromGbk(number);
    setState(SessionState::LoggingIn);
    calls_.queueServerCall(protocol::call::kLogin,
                           wire::loginArgs(number, password, toGbk(settings_.clientKind())));
}

// Records for other numbers return false and are left to the caller. A match stores the nickname
// and level and sets loggedIn_, which opens the call queue to all calls.
bool ConnectionKeeper::acceptOwnPresence(const PresenceRecord& r) {
    {
        std::lock_guard lock(ownMutex_);
        if (r.number.text() != ownNumber_) return false;
        ownNickname_ = fromGbk(r.nickname.text());
    }
    // level_ later decides whether a lost link reconnects.
    level_ = r.points;
    loggedIn_ = true;
    // Posted so that the Online state and its signals are emitted on this object's thread.
    postTo(this, [this] { loginSucceeded(); });
    return true;
}

void ConnectionKeeper::loginSucceeded() {
    qCInfo(lcSession) << "logged in at level" << level_.load();
    setState(SessionState::Online);
    emit titleChanged(nickname() + QStringLiteral("-上线"));
    emit levelChanged(level_.load());
    // loginProgress(false) and loginCompleted come loginCompletedDelayMs after the state turns
    // Online.
    QTimer::singleShot(settings_.loginCompletedDelayMs(), this, [this] {
        emit loginProgress(false);
        emit loginCompleted();
    });
}

void ConnectionKeeper::onDisconnect() {
    // Runs on the connection's receive thread: only flags, posts and a wake
    // of the recovery thread, never a wait on the connection itself.
    if (destroying_) return;
    qCInfo(lcLink) << "connection lost";
    // The keep-alive timer belongs to this object's thread, so even stopping it is posted.
    postTo(this, [this] { keepAlive_.stop(); });
    // A loss before login completes has no offline signals and no recovery.
    if (!loggedIn_.load()) return;
    postTo(this, [this] {
        emit titleChanged(nickname() + QStringLiteral("-下线"));
        setState(SessionState::Offline);
        emit wentOffline();
    });
    // The notice appears only when no reconnect will follow and the user did not ask to go
    // offline.
    if (!offlineRequested_.load() && !levels::reconnects(level_.load())) {
        postTo(this, [this] {
            alerts_.notify(QStringLiteral("失去网络连接"), MessageIcon::Information);
        });
    }
    // Cleared here so that every call except login is refused until the next login.
    loggedIn_ = false;
    std::lock_guard lock(recoveryMutex_);
    if (destroying_) return;  // shutdown has joined the thread, or will join this one
    // The recovery thread is started once and reused; later losses only set recoveryWanted_.
    if (!recoveryThread_.joinable()) recoveryThread_ = std::thread([this] { recoveryLoop(); });
    recoveryWanted_.set();
}

void ConnectionKeeper::recoveryLoop() {
    // waitAny returns the index of the signalled event. Index 1 (recoveryWanted_) runs a recovery;
    // index 0 (stopRecovery_) or any other result ends the thread.
    while (platform::waitAny({&stopRecovery_, &recoveryWanted_}, platform::kInfinite) == 1)
        recover();
}

void ConnectionKeeper::recover() {
    // A wait that returns true means stopRecovery_ was set during the recoveryWaitMs pause, so
    // recovery is abandoned.
    if (stopRecovery_.wait(settings_.recoveryWaitMs())) return;
    // Losses during the wait are this same recovery.
    recoveryWanted_.reset();
    // Calls queued for the lost link are discarded.
    calls_.clear();
    // This is the same rule as the notice in onDisconnect: reconnect unless the user went offline
    // or the level rules forbid it.
    const bool reconnecting = !offlineRequested_.load() && levels::reconnects(level_.load());
    qCInfo(lcLink) << (reconnecting ? "recovery: reconnecting" : "recovery: staying offline");
    if (reconnecting) {
        closeLink();
        // The old link is closed on this thread; the reconnect timer is started on the object's
        // own thread.
        postTo(this, [this] { reconnect_.start(settings_.reconnectMs()); });
    }
    postTo(this, [this, reconnecting] { emit recoveryDecided(reconnecting); });
}

void ConnectionKeeper::reconnect() {
    // Stopping first means that a direct call also cancels a pending scheduled attempt.
    reconnect_.stop();
    if (offlineRequested_.load()) return;
    setState(SessionState::Reconnecting);
    if (!openLink()) {
        // A server that shows another certificate now gets nothing, and the
        // user hears of it once (the attempts go on quietly).
        const QString shown = QString::fromStdString(lastTls_.fingerprint);
        // Unknown and changed certificates count as refused. Each new fingerprint is warned about
        // once, so the same changed certificate seen on every retry produces a single box.
        const bool refused = lastTls_.verdict == wireline::TlsVerdict::Changed ||
                             lastTls_.verdict == wireline::TlsVerdict::Unknown;
        if (trust_.tlsOn() && refused && shown != warnedFingerprint_) {
            warnedFingerprint_ = shown;
            alerts_.box(trust_.explain(lastTls_), MessageIcon::Stop);
        }
        // Failed attempts repeat every reconnectMs until one opens or exit sets offlineRequested_.
        reconnect_.start(settings_.reconnectMs());
        return;
    }
    emit loginProgress(true);
    // A reopened link logs in again with the credentials kept from the last login.
    queueLogin();
    keepAlive_.start();
}

void ConnectionKeeper::exit() {
    qCInfo(lcSession) << "exit";
    // Set first so that a disconnect caused by the exit neither shows a notice nor reconnects.
    offlineRequested_ = true;
    setState(SessionState::Ending);
    // The go-offline call is queued only while logged in; either way, finishExit closes the link
    // after exitDelayMs.
    calls_.queueServerCall(protocol::call::kGoOffline, wire::goOfflineArgs());
    QTimer::singleShot(settings_.exitDelayMs(), this, &ConnectionKeeper::finishExit);
}

void ConnectionKeeper::finishExit() {
    keepAlive_.stop();
    closeLink();
    emit quitRequested(0);
}

}  // namespace clientcore
