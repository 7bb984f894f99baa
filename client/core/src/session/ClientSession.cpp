/*
 * Builds the client session from its parts and wires them together. The constructor hands each
 * part references to the parts it works with, then attaches call control and file transfers
 * through a SessionPorts adapter. forwardSignals re-emits the parts' signals as the session's own
 * and adds reactions to login and to going offline. The emoticons, the update checker and the
 * arrival notices are created only when first asked for. start runs after construction and starts
 * the connection last; the destructor stops the connection before the parts that consume its
 * events.
 */
#include <clientcore/calls/CallControl.h>
#include <clientcore/chats/ArrivalNotices.h>
#include <clientcore/chats/Emoticons.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/files/FileTransfers.h>
#include <clientcore/session/ClientSession.h>
#include <clientcore/session/UpdateChecker.h>
#include <soapline/TlsTrust.h>

#include <QTimer>

#include "session/SessionPorts.h"

namespace clientcore {

// C++ initializes members in their declaration order, not in the order of this list. Parts here
// take references to parts named before them, so the declarations must keep the same order.
ClientSession::ClientSession(const ClientSettings& settings, LinkFactory linkFactory,
                             QObject* parent)
    : QObject(parent),
      settings_(settings),
      paths_(settings_),
      alerts_(paths_, switches_),
      keeper_(settings_, paths_, std::move(linkFactory), events_, alerts_),
      history_(paths_),
      chats_(settings_, paths_, friends_, keeper_, switches_, alerts_),
      desk_(friends_, keeper_, chats_, switches_, alerts_),
      inbound_(paths_, events_, friends_, keeper_, chats_, desk_, switches_, alerts_),
      ports_(std::make_unique<SessionPorts>(*this)),
      calls_(std::make_unique<CallControl>(*ports_, settings_)),
      files_(std::make_unique<FileTransfers>(*ports_)) {
    // Registering MessageIcon lets it travel in QVariant and through queued signal connections.
    qRegisterMetaType<clientcore::MessageIcon>();
    // The operator's own authority (if any) vouches for the HTTPS side as well.
    soapline::setAuthorityFile(
        settings_.value(QStringLiteral("server/authorityFile")).toStdString());
    // Call control and file transfers add their own handlers to the shared event table, as
    // InboundEvents does in its constructor.
    calls_->listen(events_);
    files_->listen(events_);
    // A folder that cannot be created only logs a warning; construction goes on.
    if (!paths_.ensureDataFolders())
        qCWarning(lcSession) << "cannot create the data folders in" << paths_.dataFolder();
    chats_.setHistory(&history_);
    // The connections come last because the lambdas in forwardSignals use calls_, files_ and
    // history_, which must already exist.
    forwardSignals();
}

ClientSession::~ClientSession() {
    // No event may reach a part that is going away: the connection stops first.
    keeper_.shutdown();
    // The inbound worker posts work into chats_, so it stops before the chats do.
    inbound_.stop();
    chats_.stop();
}

// Most connections relay a part's signal unchanged. wentOffline and loginCompleted each have
// several receivers, and Qt calls them in the order they were connected here.
void ClientSession::forwardSignals() {
    connect(&keeper_, &ConnectionKeeper::stateChanged, this, &ClientSession::stateChanged);
    connect(&keeper_, &ConnectionKeeper::loginDialogRequested, this,
            &ClientSession::loginDialogRequested);
    connect(&keeper_, &ConnectionKeeper::loginProgress, this, &ClientSession::loginProgress);
    connect(&keeper_, &ConnectionKeeper::loginCompleted, this, &ClientSession::loginCompleted);
    connect(&keeper_, &ConnectionKeeper::ownAccountKnown, this, &ClientSession::ownAccountKnown);
    connect(&keeper_, &ConnectionKeeper::titleChanged, this, &ClientSession::titleChanged);
    connect(&keeper_, &ConnectionKeeper::levelChanged, this, &ClientSession::levelChanged);
    connect(&keeper_, &ConnectionKeeper::wentOffline, this, &ClientSession::wentOffline);
    // Without a connection nobody's presence is known.
    connect(&keeper_, &ConnectionKeeper::wentOffline, this, [this] { friends_.allOffline(); });
    // This runs on every completed login, reconnections included.
    connect(&keeper_, &ConnectionKeeper::loginCompleted, &chats_, &ChatBook::connectionBack);
    connect(&chats_, &ChatBook::unsentMessages, this, &ClientSession::unsentMessages);
    connect(&keeper_, &ConnectionKeeper::quitRequested, this, &ClientSession::quitRequested);
    connect(&keeper_, &ConnectionKeeper::certificateQuestion, this,
            &ClientSession::certificateQuestion);
    connect(&keeper_, &ConnectionKeeper::linkSecurityChanged, this,
            &ClientSession::linkSecurityChanged);
    connect(&alerts_, &Alerts::messageBox, this, &ClientSession::messageBox);
    connect(&alerts_, &Alerts::playSound, this, &ClientSession::playSound);
    connect(&chats_, &ChatBook::trayBlinking, this, &ClientSession::trayBlinking);
    connect(&chats_, &ChatBook::chatCreated, this, &ClientSession::chatCreated);
    connect(&chats_, &ChatBook::chatShown, this, &ClientSession::chatShown);
    connect(&chats_, &ChatBook::chatLine, this, &ClientSession::chatLine);
    connect(&chats_, &ChatBook::emoticonReceived, this, &ClientSession::emoticonReceived);
    connect(&chats_, &ChatBook::openFileRequested, this, &ClientSession::openFileRequested);
    connect(&desk_, &FriendDesk::friendRequest, this, &ClientSession::friendRequest);
    connect(&inbound_, &InboundEvents::publicMessage, this, &ClientSession::publicMessage);
    connect(&inbound_, &InboundEvents::contactWentOffline, this,
            &ClientSession::contactWentOffline);
    // A call ends with the connection, or when its peer goes offline; every
    // file transfer ends with the connection it runs on.
    connect(&keeper_, &ConnectionKeeper::wentOffline, calls_.get(),
            [this] { calls_->endCurrentCall(); });
    connect(&inbound_, &InboundEvents::contactWentOffline, calls_.get(),
            &CallControl::contactWentOffline);
    connect(&keeper_, &ConnectionKeeper::wentOffline, files_.get(), &FileTransfers::stopAll);
    connect(&chats_, &ChatBook::unreadChanged, this, &ClientSession::unreadChanged);
    connect(&chats_, &ChatBook::arrived, this, &ClientSession::arrived);
    connect(&chats_, &ChatBook::earlierLines, this, &ClientSession::earlierLines);
    // The update check runs once a run, not after each reconnection.
    connect(&keeper_, &ConnectionKeeper::loginCompleted, this, [this] {
        // updates_ exists only if updates() was called earlier. Without it, nothing runs and
        // updateChecked_ stays false, so a later login still checks once the checker exists.
        if (!updates_ || updateChecked_) return;
        updateChecked_ = true;
        updates_->check();
    });
    // The history index opens after the login, off the start-up path.
    connect(&keeper_, &ConnectionKeeper::loginCompleted, this, [this] {
        // The index restarts only when the logged-in account differs from the one it holds.
        // Reconnecting as the same account leaves it open; logging in as another account reopens
        // it for that account.
        if (history_.account() != keeper_.ownAccount())
            history_.start(keeper_.ownAccount(), keeper_.nickname());
    });
}

Emoticons& ClientSession::emoticons() {
    // Created on first use with the session as its parent.
    if (!emoticons_) emoticons_ = std::make_unique<Emoticons>(this);
    return *emoticons_;
}

UpdateChecker& ClientSession::updates() {
    // The own version passed to the checker comes from a compile-time macro.
    if (!updates_)
        updates_ =
            std::make_unique<UpdateChecker>(settings_.updateList(), QStringLiteral(ZEVI_VERSION));
    return *updates_;
}

ArrivalNotices& ClientSession::notifyArrivals(Notifier& notifier,
                                              std::function<bool(quint64)> chatActive,
                                              std::function<QString(quint64)> icon) {
    // Only the first call builds the notices. While they exist, later calls return them and drop
    // their own notifier and callbacks.
    if (!notices_)
        notices_ = std::make_unique<ArrivalNotices>(*this, notifier, std::move(chatActive),
                                                    std::move(icon));
    return *notices_;
}

void ClientSession::stopNotifyingArrivals() {
    // After this, the next notifyArrivals builds new notices with new callbacks.
    notices_.reset();
}

void ClientSession::exit() {
    // When endCurrentCall returns true, closing the connection waits callEndWaitMs. Otherwise the
    // connection closes at once.
    if (calls_->endCurrentCall()) {
        QTimer::singleShot(settings_.callEndWaitMs(), this, [this] { keeper_.exit(); });
    } else {
        keeper_.exit();
    }
}

bool ClientSession::callServerNow(const std::string& name, const XVarArray& args,
                                  XVarArray* result) {
    // The local shared_ptr keeps the link alive for the whole call, even if the keeper replaces it
    // meanwhile. Without a link the call returns false.
    const std::shared_ptr<ServerLink> link = keeper_.currentLink();
    if (!link) return false;
    // With a result buffer, the call waits up to callWaitMs for the answer; without one, the
    // request is only sent.
    return result ? link->callForResult(name, args, *result, settings_.callWaitMs())
                  : link->call(name, args, false, 0);
}

void ClientSession::start(const QString& commandLineAccount) {
    // The administrator's and the default group's chats exist (hidden) from the start.
    chats_.ensureCreated(friends_.findAccount(adminAccount())->id);
    // Both fixed chats exist before any worker runs, so early events find them.
    chats_.ensureCreated(friends_.groupChat(defaultGroup()));
    inbound_.start();
    chats_.start();
    files_->start();
    // The keeper starts last, once the parts that consume its events are running.
    keeper_.start(commandLineAccount);
}

}  // namespace clientcore
