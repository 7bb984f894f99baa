// Login, keep-alive, logout and presence.
#include <ctime>

#include "LoginQueue.h"
#include "Messenger.h"
#include "platform/Gbk.h"
#include "zeviserver/PasswordHasher.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::fromUtf8;
using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxPassword = 128;
constexpr size_t kMaxShortText = 19;  // account numbers, kinds, group names

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}
}  // namespace

void Messenger::login(ClientLink* link, const Args& args, const Reply& reply) {
    // The client's shape: S number, S password [, S kind, ...].
    const bool shaped = matches(args, protocol::call::kLoginKinds) &&
                        (args.size() < 3 || args[2].kind == Value::Kind::Str);
    const bool wellFormed =
        shaped && args[0].text.size() <= kMaxShortText && args[1].text.size() <= kMaxPassword &&
        (args.size() < 3 || (!args[2].text.empty() && args[2].text.size() <= kMaxShortText));
    const std::string loginType = wellFormed && args.size() > 2 ? toUtf8(args[2].text) : "PC";
    std::shared_ptr<ClientLink> keep;
    if (shaped) {
        Lock lock(mutex_);
        auto it = sessions_.find(link);
        // One account per connection, one login attempt at a time.
        if (it != sessions_.end() && it->second.number.empty() && !it->second.loggingIn) {
            if (wellFormed) {
                it->second.loggingIn = true;
                keep = it->second.link;
            } else {
                // Texts too long for any account, or an empty client kind:
                // refused like a wrong password, since the client waits for an
                // answer without a time limit.
                emit(it->second.link, protocol::event::kLoginRefused,
                     {Value::s(args[0].text.substr(0, kMaxShortText))});
            }
        }
    }
    if (!keep) {
        if (reply) reply({Value::i(0)});
        return;
    }
    std::weak_ptr<ClientLink> weak = keep;
    auto work = [this, weak, number = args[0].text, password = toUtf8(args[1].text), loginType,
                 reply, started = std::chrono::steady_clock::now()] {
        auto link = weak.lock();
        if (!link) return true;
        const bool ok = finishLogin(link, number, password, loginType, reply);
        (ok ? metrics_.logins : metrics_.failedLogins).fetch_add(1, std::memory_order_relaxed);
        metrics_.loginDuration.observe(std::chrono::steady_clock::now() - started);
        return ok;
    };
    if (!logins_) {
        work();
        return;
    }
    const std::string number = args[0].text;
    if (!logins_->submit({number, keep->peerKey(), weak, std::move(work)})) {
        // No room to wait: refused now rather than after everybody else.
        refuseLogin(keep, number);
        if (reply) reply({Value::i(0)});
    }
}

void Messenger::refuseLogin(const std::shared_ptr<ClientLink>& link, const std::string& number) {
    Lock lock(mutex_);
    auto it = sessions_.find(link.get());
    if (it == sessions_.end() || it->second.link != link) return;
    it->second.loggingIn = false;
    metrics_.failedLogins.fetch_add(1, std::memory_order_relaxed);
    emit(link, protocol::event::kLoginRefused, {Value::s(number)});
}

bool Messenger::finishLogin(const std::shared_ptr<ClientLink>& link, const std::string& number,
                            const std::string& password, const std::string& loginType,
                            const Reply& reply) {
    // The slow hash check runs without the lock. Unknown, locked and banned
    // accounts are checked against a decoy, so a refusal takes as long either
    // way and tells nobody which accounts exist.
    auto user = Store::validNumber(number) ? store_.findUser(number) : std::nullopt;
    const bool usable = user && !user->passwordHash.empty() && !user->banned;
    bool ok = PasswordHasher::verify(usable ? user->passwordHash : store_.decoyHash(), password) &&
              usable;
    std::shared_ptr<ClientLink> replaced;
    {
        Lock lock(mutex_);
        auto it = sessions_.find(link.get());
        if (it == sessions_.end() || it->second.link != link) return ok;  // the connection is gone
        Session& s = it->second;
        // However long the check waited, the client was there for its answer:
        // its idle time starts now. Restarted before the login stops waiting,
        // under the lock the idle check reads that state with, so the check
        // never sees a finished login with the idle time of its request.
        link->touch();
        s.loggingIn = false;
        // A ban set while the password was checked: the operator's kick ran
        // before this session existed, so it is refused here.
        if (ok) {
            auto now = store_.findUser(number);
            ok = now && !now->banned;
        }
        if (!ok) {
            emit(link, protocol::event::kLoginRefused, {Value::s(number)});
        } else {
            // A second login of the same account ends the older session.
            if (Session* old = online(number)) {
                logout(*old, false);
                replaced = old->link;
            }
            s.number = number;
            s.nicknameGbk = fromUtf8(user->nicknameUtf8);
            s.loginType = loginType;
            s.points = user->points;
            s.loginAt = std::chrono::steady_clock::now();
            s.blocked = store_.blockedBy(number);
            online_[number] = link.get();
            store_.markLoggedIn(number, loginType, nowText());
            announcePresence(s);
            deliverOffline(s);
            deliverRequests(s);
        }
    }
    if (replaced) replaced->closeLink();
    if (reply) reply({Value::i(ok ? 1 : 0)});
    return ok;
}

Args Messenger::presenceArgs(const Session& s, const std::string& groupGbk) const {
    return {Value::s(s.number), Value::s(s.nicknameGbk),
            Value::i(1),        Value::i(variant(s.loginType)),
            Value::s(groupGbk), Value::i(s.points)};
}

void Messenger::announcePresence(Session& s) {
    emit(s.link, protocol::event::kOnline, presenceArgs(s, ""));
    for (const FriendEntry& f : store_.friendsOf(s.number)) {
        std::string group = fromUtf8(f.groupUtf8);
        s.friends[f.number] = group;
        if (Session* other = online(f.number)) {
            emit(s.link, protocol::event::kOnline, presenceArgs(*other, group));
        } else {
            emit(s.link, protocol::event::kOffline,
                 {Value::s(f.number), Value::s(fromUtf8(f.nicknameUtf8)), Value::i(0),
                  Value::i(variant(f.loginType)), Value::s(group), Value::i(f.points)});
        }
    }
    for (const Watcher& w : store_.watchersOf(s.number)) {
        Session* other = online(w.number);
        if (other && other != &s)
            emit(other->link, protocol::event::kOnline, presenceArgs(s, fromUtf8(w.groupUtf8)));
    }
}

void Messenger::deliverOffline(Session& s) {
    for (const OfflineEntry& e : store_.offlineFor(s.number)) {
        const StoredMessage& m = e.message;
        // A client that did not subscribe to the event keeps it in the store.
        if (emit(s.link, m.event.c_str(),
                 {Value::s(m.sender), Value::s(fromUtf8(m.senderNameUtf8)), Value::i(m.flag1),
                  Value::i(0), Value::i(m.groupFlag), Value::s(fromUtf8(m.groupUtf8)),
                  Value::b(m.body)}))
            s.unconfirmed.push_back(Unconfirmed{s.link->queuedBytes(), e.id, nullptr, 0});
    }
}

void Messenger::onKeepAlive(Session&, const Args&, Args& result) {
    result[0].integer = 1;
}

void Messenger::onDownNet(Session& s, const Args&, Args& result) {
    logout(s, true);
    result[0].integer = 1;
}

void Messenger::logout(Session& s, bool announce) {
    if (s.number.empty()) return;
    const std::string number = s.number;
    auto it = online_.find(number);
    if (it != online_.end() && it->second == s.link.get()) online_.erase(it);
    forgetTransfersAndCalls(number);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - s.loginAt);
    s.points = store_.markLoggedOut(number, seconds.count());
    returnUndelivered(s);
    s.number.clear();
    s.friends.clear();
    s.blocked.clear();
    if (!announce) return;
    for (const Watcher& w : store_.watchersOf(number))
        if (Session* other = online(w.number))
            emit(other->link, protocol::event::kWentOffline, {Value::s(number)});
}

}  // namespace zeviserver
