// Plain messages, rich messages and emoticons, to one account or to the
// members of one of the sender's groups; kept for accounts that are offline.
//
// A message leaves the server only once the receiver has shown it got it:
// every message written to a client (sent online, or from the offline store
// at login) stays in the session's unconfirmed list with the position of its
// last byte in the connection's stream. A later call of that client (its
// keep-alive at the latest) confirms what its system had acknowledged by
// then. If the session ends first, messages sent online go to the offline
// store and stored ones simply stay there, so the next login delivers them
// again: a client may see a message twice, never lose one.
#include "Messenger.h"
#include "platform/Gbk.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxGroupName = 19;
}

void Messenger::onMessage(Session& s, const Args& args, Args& result, const char* event) {
    const std::string& target = args[0].text;
    const bool toGroup = args[1].integer != 0;
    if (toGroup && target.size() > kMaxGroupName) return;
    // The sender is always the session's own account, whatever the client wrote.
    Args out{Value::s(s.number),
             Value::s(s.nicknameGbk),
             Value::i(variant(s.loginType)),
             Value::i(0),
             Value::i(toGroup ? 1 : 0),
             Value::s(toGroup ? target : std::string()),
             Value::b(args[2].text)};
    if (eventPacketSize(event, out) > kMaxClientPacket) return;

    if (!toGroup) {
        if (Store::validNumber(target) && deliverMessage(target, event, std::move(out), s))
            result[0].integer = 1;
        return;
    }
    bool any = false;
    for (const auto& [member, group] : s.friends) {
        if (group != target) continue;
        any = deliverMessage(member, event, out, s) || any;
    }
    if (any) result[0].integer = 1;
}

// The receiver keeps `out` until it is confirmed: moved, so a message to one
// account costs no copy.
bool Messenger::deliverMessage(const std::string& recipient, const char* event, Args out,
                               const Session& from) {
    if (Session* to = online(recipient)) {
        if (to->blocked.count(from.number)) return false;
        if (!emit(to->link, event, out)) return storeMessage(recipient, event, out);
        to->unconfirmed.push_back(Unconfirmed{to->link->queuedBytes(), 0, event, std::move(out)});
        return true;
    }
    if (!store_.findUser(recipient) || store_.isBlocked(recipient, from.number)) return false;
    return storeMessage(recipient, event, out);
}

bool Messenger::storeMessage(const std::string& recipient, const char* event, const Args& out) {
    StoredMessage m{event,
                    out[0].text,
                    toUtf8(out[1].text),
                    static_cast<int>(out[2].integer),
                    static_cast<int>(out[4].integer),
                    toUtf8(out[5].text),
                    out[6].text};
    return store_.storeOffline(recipient, m, offlineLimit_, offlinePerSenderLimit_);
}

// The client is still there and reading: what its system acknowledged has
// reached it. Asking the system costs a call, so busy clients are asked at
// most every kConfirmEvery (sooner once kConfirmAtLength messages wait); the
// keep-alive and "DownNet" always ask.
void Messenger::noteTraffic(Session& s, const std::string& function) {
    if (s.unconfirmed.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (s.unconfirmed.size() < kConfirmAtLength && now - s.confirmedAt < kConfirmEvery &&
        function != "H" && function != "DownNet")
        return;
    s.confirmedAt = now;
    confirmDelivered(s, s.link->acknowledgedBytes());
}

void Messenger::confirmDelivered(Session& s, uint64_t acknowledged) {
    std::vector<int64_t> stored;
    while (!s.unconfirmed.empty() && s.unconfirmed.front().mark <= acknowledged) {
        if (s.unconfirmed.front().storedId) stored.push_back(s.unconfirmed.front().storedId);
        s.unconfirmed.pop_front();
    }
    store_.removeOffline(s.number, stored);
}

void Messenger::returnUndelivered(Session& s) {
    for (const Unconfirmed& u : s.unconfirmed)
        if (!u.storedId) storeMessage(s.number, u.event, u.args);
    s.unconfirmed.clear();
}

}  // namespace zeviserver
