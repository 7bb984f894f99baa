/*
 * Runs the session's connection life cycle. start() opens a link through the factory, starts the
 * call, event and picture workers, and queues "LoginKU", either at once for a command-line account
 * or later through submitLogin. The link is a shared pointer under linkMutex_: currentLink hands
 * out copies, and every closing path moves it out under the lock and closes it outside. A lost
 * connection posts window-thread steps and starts a recovery thread, which waits, clears queued
 * calls and schedules reconnect(); reconnect() reopens the link and logs in again. exit() queues
 * "DownNet", then closes the link after the exit delay and asks the program to end.
 */
#include <clientcore/ClientSession.h>

#include <clientcore/AccountList.h>

#include "GbkText.h"

#include <platform/Event.h>

namespace clientcore {

namespace {

// Callers pass number, password and kind already as GBK bytes; they are written in this order,
// followed by one raw byte of value 2.
XVarArray loginArgs(const std::string& number, const std::string& password, const std::string& kind) {
    XVarArray a;
    a.WriteStr(number);
    a.WriteStr(password);
    a.WriteStr(kind);
    const unsigned char two = 2;
    a.WriteBytes(&two, 1);
    return a;
}

}  // namespace

// A function-local static: it is built once on the first call, and every caller gets the same
// vector.
const std::vector<std::string>& serverEventNames() {
    static const std::vector<std::string> names = {
        "OnKUMsg",     "OnKUUp",   "OnKUDown",    "OnLoginFalse", "OnRequest",     "OnReRequest", "OnDelFriend",
        "OnKillFriend", "OnOutLineKU", "OnMedia", "OnReMedia",   "OnKillMedia",  "OnKUMsgEx",     "OnKUMF",
        "OnHaveNewFile", "OnFileReady", "OnFileData", "OnFileOver", "OnNewVer",   "OnPublicMsg"};
    return names;
}

// An empty linkFactory falls back to makeEngineLink.
ClientSession::ClientSession(const ClientSettings& settings, LinkFactory linkFactory, QObject* parent)
    : QObject(parent),
      settings_(settings),
      paths_(settings),
      log_(paths_.logFolder()),
      linkFactory_(linkFactory ? std::move(linkFactory) : LinkFactory(&makeEngineLink)),
      rich_(paths_.pictureFolder()),
      calls_(loggedIn_,
             [this](const CallItem& item, bool waitResult) {
                 // The call queue's sender takes a fresh link copy for each item, so an item sent
                 // while there is no link is dropped.
                 if (auto link = currentLink()) link->call(item.name, item.args, waitResult, settings_.callWaitMs());
             }),
      events_([this](EventItem& item) { handleItem(item); }),
      pictures_([this](PictureJob& job) { sendPictures(job); }) {
    // Registered so that these types can be carried by queued signals across threads.
    qRegisterMetaType<clientcore::ChatLine>();
    qRegisterMetaType<clientcore::SessionState>();
    qRegisterMetaType<clientcore::MessageIcon>();
    clock_.start();
    paths_.ensureDataFolders();
    keepAlive_.setInterval(settings_.keepAliveMs());
    // While running, the keep-alive queues "H" with a single integer 0 on every tick. It runs from
    // start() or reconnect() until a disconnect or finishExit().
    connect(&keepAlive_, &QTimer::timeout, this, [this] {
        XVarArray a;
        a.WriteInt(0);
        calls_.queueServerCall("H", a);
    });
    // Single shot: each failed reconnect() schedules the next attempt itself.
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &ClientSession::reconnect);
    blink_.setInterval(settings_.blinkMs());
    connect(&blink_, &QTimer::timeout, this, &ClientSession::blinkTick);
}

ClientSession::~ClientSession() {
    // Set first, so that a disconnect callback raised by the close below returns before posting to
    // this object.
    destroying_ = true;
    // Wakes recovery threads waiting in recover(), so the joins below do not sit out the whole
    // recovery wait.
    stopRecovery_.set();
    {
        std::shared_ptr<ServerLink> link;
        {
            std::lock_guard lock(linkMutex_);
            link = std::move(link_);
        }
        if (link) link->close();
    }
    calls_.stop();
    events_.stop();
    pictures_.stop();
    std::lock_guard lock(recoveriesMutex_);
    for (std::thread& t : recoveries_) {
        if (t.joinable()) t.join();
    }
}

QString ClientSession::ownAccount() const {
    std::lock_guard lock(ownMutex_);
    // Stored as GBK bytes and converted on each read. The lock lets any thread ask.
    return fromGbk(ownNumber_);
}

QString ClientSession::nickname() const {
    std::lock_guard lock(ownMutex_);
    return ownNickname_;
}

std::shared_ptr<ServerLink> ClientSession::currentLink() const {
    std::lock_guard lock(linkMutex_);
    return link_;
}

// The copied shared pointer keeps the link alive even if another thread closes it during the call.
// Without result the call does not wait.
bool ClientSession::callServerNow(const std::string& name, const XVarArray& args, XVarArray* result) {
    const std::shared_ptr<ServerLink> link = currentLink();
    if (!link) return false;
    return result ? link->callForResult(name, args, *result, settings_.callWaitMs())
                  : link->call(name, args, false, 0);
}

void ClientSession::setFileDataHandler(FileDataHandler handler) {
    std::lock_guard lock(fileDataMutex_);
    fileData_ = std::move(handler);
}

void ClientSession::setState(SessionState s) {
    // Repeating the current state emits nothing.
    if (state_ == s) return;
    state_ = s;
    emit stateChanged(s);
}

bool ClientSession::openLink() {
    std::unique_ptr<ServerLink> link = linkFactory_();
    const ServerLink::Endpoint endpoint{settings_.serverAddress().toStdString(), settings_.serverPort(),
                                        settings_.applicationName().toStdString(),
                                        settings_.shareObjectName().toStdString()};
    // The link is kept only when open() succeeds. The Endpoint's tls is left at nullopt, so the
    // connection is plain TCP.
    if (!link || !link->open(endpoint, [this](const std::string& e, XVarArray& a) { onServerEvent(e, a); },
                             [this] { onDisconnect(); })) {
        return false;
    }
    std::lock_guard lock(linkMutex_);
    link_ = std::move(link);
    return true;
}

void ClientSession::start(const QString& commandLineAccount) {
    setState(SessionState::Starting);
    // The administrator's and the default group's chats exist (hidden) from the start.
    ensureCreated(friends_.findAccount(adminAccount())->id);
    ensureCreated(friends_.groupChat(defaultGroup()));
    // On failure no worker or timer is started; the session ends with exit code 0.
    if (!openLink()) {
        emit messageBox(QStringLiteral("与服务器物理连接失败"), QStringLiteral("提示"), MessageIcon::Stop);
        setState(SessionState::Ending);
        emit quitRequested(0);
        return;
    }
    calls_.start();
    events_.start();
    pictures_.start();
    if (!commandLineAccount.isEmpty()) {
        {
            std::lock_guard lock(ownMutex_);
            ownNumber_ = toGbk(commandLineAccount);
            // Kept (in memory) so that a lost connection can log in again.
            ownPassword_ = settings_.commandLinePassword();
        }
        // The command-line path shows no login progress dialog.
        queueLogin();
        emit ownAccountKnown(commandLineAccount);
    } else {
        emit loginDialogRequested(accountlist::read(paths_.accountListFile()));
    }
    // Started in both branches, so keep-alives are queued before the login has finished.
    keepAlive_.start();
}

void ClientSession::submitLogin(const QStringList& boxEntries, const QString& account, const QString& password) {
    // The account list is written before the login result is known.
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

void ClientSession::cancelLogin() {
    setState(SessionState::Ending);
    emit quitRequested(0);
}

// The credentials are copied under the lock and the arguments are built outside it. The password
// is kept as QString and converted to GBK here.
void ClientSession::queueLogin() {
    std::string number, password;
    {
        std::lock_guard lock(ownMutex_);
        number = ownNumber_;
        password = toGbk(ownPassword_);
    }
    setState(SessionState::LoggingIn);
    calls_.queueServerCall("LoginKU", loginArgs(number, password, toGbk(settings_.clientKind())));
}

void ClientSession::loginSucceeded() {
    setState(SessionState::Online);
    emit titleChanged(nickname() + QStringLiteral("-上线"));
    emit levelChanged(level_.load());
    // Progress is hidden and loginCompleted emitted only after loginCompletedDelayMs.
    QTimer::singleShot(settings_.loginCompletedDelayMs(), this, [this] {
        emit loginProgress(false);
        emit loginCompleted();
    });
}

void ClientSession::onDisconnect() {
    // Runs on the connection's receive thread: only flags, posts and the
    // recovery thread, never a wait on the connection itself.
    if (destroying_) return;
    post([this] { keepAlive_.stop(); });
    // Before a successful login only the keep-alive stops; no recovery thread is started.
    if (!loggedIn_.load()) return;
    post([this] {
        emit titleChanged(nickname() + QStringLiteral("-下线"));
        setState(SessionState::Offline);
        emit wentOffline();
    });
    if (!offlineRequested_.load() && level_.load() < 1) {
        post([this] { notify(QStringLiteral("失去网络连接"), MessageIcon::Information); });
    }
    // Cleared, so a later disconnect before the next login returns at the check above.
    loggedIn_ = false;
    std::lock_guard lock(recoveriesMutex_);
    recoveries_.emplace_back([this] { recover(); });
}

void ClientSession::recover() {
    // wait() returning true means stopRecovery_ was set by the destructor.
    if (stopRecovery_.wait(settings_.recoveryWaitMs())) return;
    calls_.clear();
    // Calls queued while down are already cleared; with an exit requested or level 0 or less, no
    // reconnect is scheduled.
    if (offlineRequested_.load() || level_.load() <= 0) return;
    std::shared_ptr<ServerLink> link;
    {
        std::lock_guard lock(linkMutex_);
        link = std::move(link_);
    }
    if (link) link->close();
    post([this] { reconnect_.start(settings_.reconnectMs()); });
}

// Retries every reconnectMs until open succeeds or an exit is requested.
void ClientSession::reconnect() {
    reconnect_.stop();
    if (offlineRequested_.load()) return;
    setState(SessionState::Reconnecting);
    if (!openLink()) {
        reconnect_.start(settings_.reconnectMs());
        return;
    }
    emit loginProgress(true);
    queueLogin();
    keepAlive_.start();
}

void ClientSession::exit() {
    // Set first so that recover() and reconnect() stop scheduling.
    offlineRequested_ = true;
    setState(SessionState::Ending);
    // When callEnder_ reports a call was ended, going down waits callEndWaitMs.
    if (callEnder_ && callEnder_()) {
        QTimer::singleShot(settings_.callEndWaitMs(), this, &ClientSession::goDown);
    } else {
        goDown();
    }
}

void ClientSession::goDown() {
    const unsigned char one = 1;
    XVarArray a;
    a.WriteBytes(&one, 1);
    // Goes through the call queue; the link is closed exitDelayMs later, which gives the queue
    // time to send it.
    calls_.queueServerCall("DownNet", a);
    QTimer::singleShot(settings_.exitDelayMs(), this, &ClientSession::finishExit);
}

void ClientSession::finishExit() {
    keepAlive_.stop();
    std::shared_ptr<ServerLink> link;
    {
        std::lock_guard lock(linkMutex_);
        link = std::move(link_);
    }
    if (link) link->close();
    emit quitRequested(0);
}

}  // namespace clientcore
