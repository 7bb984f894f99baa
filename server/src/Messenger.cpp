/*
 * Holds the sessions of connected clients keyed by their link, plus a map from logged-in number to
 * link, all guarded by mutex_ through Lock. Events queued while the lock is held are recorded per
 * thread and flushed by Lock's destructor after unlocking, so sending happens outside the lock.
 * call routes login to its own path, and runs other functions from the handler table only for
 * logged-in sessions whose arguments match the expected kinds; the reply goes out after the lock
 * is released.
 */
#include "Messenger.h"

#include "platform/Gbk.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::fromUtf8;

namespace {
// Links that received events while this thread held the messenger's lock.
thread_local std::vector<std::shared_ptr<ClientLink>> touchedLinks;
}  // namespace

bool Messenger::emit(const std::shared_ptr<ClientLink>& link, const char* event, const Args& args) {
    if (!link->sendEvent(event, args)) return false;
    // Only a consecutive repeat of the same link is skipped, so a link reached twice with others
    // in between is flushed twice.
    if (touchedLinks.empty() || touchedLinks.back() != link) touchedLinks.push_back(link);
    return true;
}

Messenger::Lock::~Lock() {
    // Unlocks first so flushing runs outside mutex_. The swap empties the thread-local list before
    // flushing, leaving it empty for the next lock on this thread.
    lock_.unlock();
    std::vector<std::shared_ptr<ClientLink>> links;
    links.swap(touchedLinks);
    for (auto& link : links) link->flushEvents();
}

// A per-sender limit of 0 or less falls back to the total limit: (100, …, 0) gives 100 for both.
Messenger::Messenger(Store& store, int offlineMessageLimit, LoginQueue* logins,
                     int offlinePerSenderLimit)
    : store_(store),
      offlineLimit_(offlineMessageLimit),
      offlinePerSenderLimit_(offlinePerSenderLimit > 0 ? offlinePerSenderLimit
                                                       : offlineMessageLimit),
      logins_(logins) {}

Messenger::~Messenger() = default;

// Every function a logged-in session may call, with the kinds its leading
// arguments must have.
const std::map<std::string, std::pair<const char*, Messenger::Handler>>& Messenger::handlers() {
    using namespace protocol::call;
    // Built once on first use; each entry pairs the argument kinds checked by matches with the
    // member function to run.
    static const std::map<std::string, std::pair<const char*, Handler>> table = {
        {kKeepAlive, {kKeepAliveKinds, &Messenger::onKeepAlive}},
        {kGoOffline, {kGoOfflineKinds, &Messenger::onDownNet}},
        {kMessage, {kMessageKinds, &Messenger::onKUMsg}},
        {kRichMessage, {kMessageKinds, &Messenger::onKUMsgEx}},
        {kEmoticon, {kMessageKinds, &Messenger::onKUMF}},
        {kRequestFriend, {kRequestFriendKinds, &Messenger::onRequestFriend}},
        {kAnswerFriend, {kAnswerFriendKinds, &Messenger::onReRequestFriend}},
        {kRemoveFriend, {kRemoveFriendKinds, &Messenger::onDelFriend}},
        {kBlockFriend, {kBlockFriendKinds, &Messenger::onKillFriend}},
        {kSetFriendGroup, {kSetFriendGroupKinds, &Messenger::onSetFriendZhu}},
        {kOfferFile, {kOfferFileKinds, &Messenger::onTalkSendFile}},
        {kAnswerFile, {kAnswerFileKinds, &Messenger::onRetTalkSendFile}},
        {kFileData, {kFileDataKinds, &Messenger::onTranseFileData}},
        {kFileOver, {kFileOverKinds, &Messenger::onTranseFileOver}},
        {kOfferCall, {kOfferCallKinds, &Messenger::onKUMedia}},
        {kAnswerCall, {kAnswerCallKinds, &Messenger::onREKUMedia}},
        {kEndCall, {kEndCallKinds, &Messenger::onKillMedia}},
    };
    return table;
}

void Messenger::connected(const std::shared_ptr<ClientLink>& link) {
    Lock lock(mutex_);
    // The new session has an empty number, so it counts as not logged in until login fills it.
    sessions_[link.get()].link = link;
}

void Messenger::disconnected(ClientLink* link) {
    // Declared before the lock, so it is destroyed after Lock: the link's last reference can drop
    // only after the lock is released and events are flushed.
    std::shared_ptr<ClientLink> keep;  // released after the lock
    Lock lock(mutex_);
    auto it = sessions_.find(link);
    if (it == sessions_.end()) return;
    logout(it->second, true);
    keep = std::move(it->second.link);
    sessions_.erase(it);
}

void Messenger::call(ClientLink* link, const std::string& function, const Args& args,
                     const Reply& reply) {
    if (function == protocol::call::kLogin) {
        login(link, args, reply);
        return;
    }
    // The client receives integer 0 when the session is not logged in or the call is refused.
    Args result{Value::i(0)};
    {
        Lock lock(mutex_);
        auto s = sessions_.find(link);
        auto h = handlers().find(function);
        if (s != sessions_.end() && !s->second.number.empty()) {
            // Traffic is noted for every call from a logged-in session, including unknown
            // functions and wrong argument kinds.
            noteTraffic(s->second, function);
            // Refused: unknown function or arguments of the wrong kind.
            if (h != handlers().end() && matches(args, h->second.first))
                (this->*(h->second.second))(s->second, args, result);
        }
    }
    if (reply) reply(result);
}

Messenger::Session* Messenger::online(const std::string& number) {
    auto it = online_.find(number);
    // The pointer refers into sessions_ and is used only while the lock is held; at() relies on
    // every number in online_ naming a live session.
    return it == online_.end() ? nullptr : &sessions_.at(it->second);
}

bool Messenger::isOnline(const std::string& number) const {
    Lock lock(mutex_);
    return online_.count(number) != 0;
}

bool Messenger::loggedIn(ClientLink* link) const {
    Lock lock(mutex_);
    auto it = sessions_.find(link);
    return it != sessions_.end() && !it->second.number.empty();
}

bool Messenger::loggingIn(ClientLink* link) const {
    Lock lock(mutex_);
    auto it = sessions_.find(link);
    return it != sessions_.end() && it->second.loggingIn;
}

void Messenger::publicMessage(const std::string& textUtf8) {
    auto admin = store_.findUser(Store::kAdministrator);
    Args args{Value::s(Store::kAdministrator),
              Value::s(fromUtf8(admin ? admin->nicknameUtf8 : "")),
              Value::i(0),
              Value::i(0),
              Value::i(0),
              Value::s(""),
              Value::b(fromUtf8(textUtf8))};
    // Checked before locking: a message too large for one client packet is dropped for everyone.
    // When no administrator is found, the nickname is empty.
    if (eventPacketSize(protocol::event::kPublicMessage, args) > kMaxClientPacket) return;
    Lock lock(mutex_);
    for (auto& [number, link] : online_)
        emit(sessions_.at(link).link, protocol::event::kPublicMessage, args);
}

void Messenger::newVersion(const std::string& versionUtf8, const std::string& downloadUrl) {
    Args args{Value::s(fromUtf8(versionUtf8)), Value::s(fromUtf8(downloadUrl))};
    if (eventPacketSize(protocol::event::kNewVersion, args) > kMaxClientPacket) return;
    Lock lock(mutex_);
    for (auto& [number, link] : online_)
        emit(sessions_.at(link).link, protocol::event::kNewVersion, args);
}

void Messenger::dropConnection(const std::string& number) {
    std::shared_ptr<ClientLink> link;
    {
        Lock lock(mutex_);
        // Only the link is copied under the lock; closeLink runs after the lock is released.
        if (Session* s = online(number)) link = s->link;
    }
    if (link) link->closeLink();
}

void Messenger::friendAdded(const std::string& owner, const std::string& friendNumber,
                            const std::string& groupUtf8) {
    Lock lock(mutex_);
    if (Session* s = online(owner)) s->friends[friendNumber] = fromUtf8(groupUtf8);
}

void Messenger::pointsChanged(const std::string& number, int points) {
    Lock lock(mutex_);
    if (Session* s = online(number)) s->points = points;
}

// Orders the pair so either caller gives the same key: ("b","a") and ("a","b") both give
// ("a","b").
std::pair<std::string, std::string> Messenger::callKey(const std::string& a, const std::string& b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

bool Messenger::callAccepted(const std::string& a, const std::string& b) const {
    Lock lock(mutex_);
    auto it = calls_.find(callKey(a, b));
    return it != calls_.end() && it->second.accepted;
}

std::optional<uint32_t> Messenger::sessionAddress(const std::string& account) const {
    Lock lock(mutex_);
    auto it = online_.find(account);
    if (it == online_.end()) return std::nullopt;
    // The address comes from the logged-in link itself, or is nullopt when the account has no
    // online session.
    return it->second->peerAddress();
}

}  // namespace zeviserver
