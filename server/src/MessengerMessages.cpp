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

#include <algorithm>
#include <cstring>

namespace zeviserver {

using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxGroupName = 19;

// A message sent online is kept in its receiver's buffer as the fields the
// offline store needs: sender, name and group (GBK), flag, group flag, body.
void putText(std::string& to, const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    to.append(reinterpret_cast<const char*>(&n), sizeof n);
    to.append(text);
}
void putInt(std::string& to, int64_t value) {
    const auto v = static_cast<int32_t>(value);
    to.append(reinterpret_cast<const char*>(&v), sizeof v);
}
void keep(std::string& to, const Args& out) {
    putText(to, out[0].text);
    putText(to, out[1].text);
    putInt(to, out[2].integer);
    putInt(to, out[4].integer);
    putText(to, out[5].text);
    putText(to, out[6].text);
}

class KeptReader {
public:
    KeptReader(const std::string& bytes, size_t at) : bytes_(bytes), at_(at) {}
    std::string text() {
        const uint32_t n = integer();
        std::string t = bytes_.substr(at_, n);
        at_ += n;
        return t;
    }
    uint32_t integer() {
        uint32_t v = 0;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }

private:
    const std::string& bytes_;
    size_t at_;
};

StoredMessage keptMessage(const char* event, const std::string& bytes, size_t at) {
    KeptReader r(bytes, at);
    StoredMessage m;
    m.event = event;
    m.sender = r.text();
    m.senderNameUtf8 = toUtf8(r.text());
    m.flag1 = static_cast<int32_t>(r.integer());
    m.groupFlag = static_cast<int32_t>(r.integer());
    m.groupUtf8 = toUtf8(r.text());
    m.body = r.text();
    return m;
}
}  // namespace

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
        if (Store::validNumber(target) && deliverMessage(target, event, out, s))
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

// The receiver keeps a copy of the message in its session's buffer until it
// is confirmed.
bool Messenger::deliverMessage(const std::string& recipient, const char* event, const Args& out,
                               const Session& from) {
    if (Session* to = online(recipient)) {
        if (to->blocked.count(from.number)) return false;
        if (!emit(to->link, event, out)) return storeMessage(recipient, event, out);
        const uint64_t at = to->keptBase + to->kept.size();
        keep(to->kept, out);
        to->unconfirmed.push_back(Unconfirmed{to->link->queuedBytes(), 0, event, at});
        metrics_.messagesDelivered.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (!store_.findUser(recipient) || store_.isBlocked(recipient, from.number)) return false;
    return storeMessage(recipient, event, out);
}

bool Messenger::storeMessage(const std::string& recipient, const char* event, const Args& out) {
    return storeMessage(
        recipient,
        StoredMessage{event, out[0].text, toUtf8(out[1].text), static_cast<int>(out[2].integer),
                      static_cast<int>(out[4].integer), toUtf8(out[5].text), out[6].text});
}

bool Messenger::storeMessage(const std::string& recipient, const StoredMessage& m) {
    if (!store_.storeOffline(recipient, m, offlineLimit_, offlinePerSenderLimit_)) return false;
    metrics_.messagesKeptOffline.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// The client is still there and reading: what its system acknowledged has
// reached it. Asking the system costs a call, so busy clients are asked at
// most every kConfirmEvery (sooner once kConfirmAtLength messages wait); the
// keep-alive and "DownNet" always ask.
void Messenger::noteTraffic(Session& s, const std::string& function) {
    if (s.unconfirmed.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (s.unconfirmed.size() < kConfirmAtLength && now - s.confirmedAt < kConfirmEvery &&
        function != protocol::call::kKeepAlive && function != protocol::call::kGoOffline)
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
    // Drop the copies of confirmed messages: all of them when none waits,
    // else the confirmed front once it is most of the buffer.
    const auto firstKept = std::find_if(s.unconfirmed.begin(), s.unconfirmed.end(),
                                        [](const Unconfirmed& u) { return u.event != nullptr; });
    const uint64_t keepFrom =
        firstKept == s.unconfirmed.end() ? s.keptBase + s.kept.size() : firstKept->keptAt;
    const size_t done = static_cast<size_t>(keepFrom - s.keptBase);
    if (done == s.kept.size()) {
        s.kept.clear();
        s.keptBase = keepFrom;
    } else if (done >= 4096 && done * 2 >= s.kept.size()) {
        s.kept.erase(0, done);
        s.keptBase = keepFrom;
    }
}

void Messenger::returnUndelivered(Session& s) {
    for (const Unconfirmed& u : s.unconfirmed)
        if (!u.storedId)
            storeMessage(s.number,
                         keptMessage(u.event, s.kept, static_cast<size_t>(u.keptAt - s.keptBase)));
    s.unconfirmed.clear();
    s.kept.clear();
    s.keptBase = 0;
}

}  // namespace zeviserver
