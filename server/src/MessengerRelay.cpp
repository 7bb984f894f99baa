// File offers and their data, and call negotiation, relayed between two
// logged-in accounts. Data flow only inside an offer the receiver accepted.
#include "Messenger.h"
#include "zeviserver/Store.h"

namespace zeviserver {

namespace {
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxKind = 19;
constexpr size_t kMaxOffersPerSender = 32;
}  // namespace

void Messenger::onTalkSendFile(Session& s, const Args& args, Args& result) {
    const std::string& receiver = args[0].text;
    const std::string& path = args[1].text;
    if (receiver == s.number || path.empty() || path.size() > kMaxPath || args[2].integer < 0)
        return;
    Session* to = online(receiver);
    if (!to || to->blocked.count(s.number)) return;
    auto key = std::make_tuple(s.number, receiver, path);
    if (!offers_.count(key)) {
        // Stopped transfers and offers nobody answers (empty files) leave their
        // entries behind until logout; the sender's least recently used entry
        // makes room, so those never stop it from offering more files.
        size_t mine = 0;
        auto stalest = offers_.end();
        for (auto it = offers_.lower_bound({s.number, "", ""});
             it != offers_.end() && std::get<0>(it->first) == s.number; ++it) {
            ++mine;
            if (stalest == offers_.end() || it->second.used < stalest->second.used) stalest = it;
        }
        if (mine >= kMaxOffersPerSender) offers_.erase(stalest);
    }
    offers_[key] = Offer{false, ++offerClock_};
    emit(to->link, protocol::event::kFileOffered,
         {Value::s(s.number), Value::s(s.nicknameGbk), Value::i(variant(s.loginType)),
          Value::s(path), Value::i(static_cast<int32_t>(args[2].integer))});
    result[0].integer = 1;
}

void Messenger::onRetTalkSendFile(Session& s, const Args& args, Args& result) {
    const std::string& sender = args[0].text;
    const std::string& path = args[1].text;
    const bool accepted = args[2].integer != 0;
    auto it = offers_.find({sender, s.number, path});
    if (it == offers_.end()) return;
    if (accepted)
        it->second = Offer{true, ++offerClock_};
    else
        offers_.erase(it);
    if (Session* to = online(sender))
        emit(to->link, protocol::event::kFileAnswered,
             {Value::s(s.number), Value::s(path), Value::i(accepted ? 1 : 0)});
    result[0].integer = 1;
}

void Messenger::onTranseFileData(Session& s, const Args& args, Args& result) {
    const std::string& receiver = args[0].text;
    const std::string& path = args[1].text;
    auto it = offers_.find({s.number, receiver, path});
    Session* to = online(receiver);
    // 0 tells the sender the receiver is gone (or never accepted).
    if (it == offers_.end() || !it->second.accepted || !to) return;
    it->second.used = ++offerClock_;
    Args out{Value::s(s.number), Value::s(path), Value::b(args[2].text)};
    if (eventPacketSize(protocol::event::kFileData, out) > kMaxClientPacket) return;
    emit(to->link, protocol::event::kFileData, out);
    result[0].integer = 1;
}

void Messenger::onTranseFileOver(Session& s, const Args& args, Args& result) {
    const std::string& receiver = args[0].text;
    const std::string& path = args[1].text;
    auto it = offers_.find({s.number, receiver, path});
    if (it == offers_.end() || !it->second.accepted) return;
    offers_.erase(it);
    if (Session* to = online(receiver))
        emit(to->link, protocol::event::kFileOver,
             {Value::s(s.number), Value::s(path), Value::i(1)});
    result[0].integer = 1;
}

void Messenger::onKUMedia(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    const std::string& kind = args[1].text;
    if (other == s.number || kind.empty() || kind.size() > kMaxKind) return;
    Session* to = online(other);
    if (!to || to->blocked.count(s.number)) return;
    // A caller may offer again before the first answer (pressing the button
    // twice); the callee's client refuses the second offer as busy, and that
    // refusal must not take away the offer it is still asking its user about.
    CallState& call = calls_[callKey(s.number, other)];
    if (call.caller == s.number && call.callee == other && !call.accepted)
        ++call.unanswered;
    else
        call = CallState{s.number, other, kind, false, 1};
    emit(to->link, protocol::event::kCallOffered,
         {Value::s(s.number), Value::s(s.nicknameGbk), Value::s(kind)});
    result[0].integer = 1;
}

void Messenger::onREKUMedia(Session& s, const Args& args, Args& result) {
    const std::string& caller = args[0].text;
    const std::string& kind = args[1].text;
    const bool accepted = args[2].integer != 0;
    if (kind.size() > kMaxKind) return;
    // Only the account that was called answers an offer that is still open.
    auto it = calls_.find(callKey(s.number, caller));
    if (it == calls_.end() || it->second.callee != s.number || it->second.caller != caller ||
        it->second.accepted)
        return;
    if (accepted) {
        it->second.accepted = true;
        metrics_.callsRelayed.fetch_add(1, std::memory_order_relaxed);
    } else if (--it->second.unanswered <= 0)
        calls_.erase(it);
    if (Session* to = online(caller))
        emit(to->link, protocol::event::kCallAnswered,
             {Value::s(s.number), Value::s(s.nicknameGbk), Value::s(kind),
              Value::i(accepted ? 1 : 0)});
    result[0].integer = 1;
}

void Messenger::onKillMedia(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    const std::string& kind = args[1].text;
    if (kind.size() > kMaxKind) return;
    auto it = calls_.find(callKey(s.number, other));
    if (it == calls_.end()) return;
    calls_.erase(it);
    if (Session* to = online(other))
        emit(to->link, protocol::event::kCallEnded,
             {Value::s(s.number), Value::s(s.nicknameGbk), Value::s(kind)});
    result[0].integer = 1;
}

void Messenger::forgetTransfersAndCalls(const std::string& number) {
    std::erase_if(offers_, [&](const auto& o) {
        return std::get<0>(o.first) == number || std::get<1>(o.first) == number;
    });
    std::erase_if(
        calls_, [&](const auto& c) { return c.first.first == number || c.first.second == number; });
}

}  // namespace zeviserver
