// Friend requests and their answers, removing, blocking and moving friends.
// A friendship is one-directional: the requester holds the accepting account.
#include "Messenger.h"
#include "platform/Gbk.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::fromUtf8;
using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxGroupName = 19;
constexpr int kMaxPendingRequests = 64;  // per target
}  // namespace

void Messenger::onRequestFriend(Session& s, const Args& args, Args& result) {
    const std::string& target = args[0].text;
    const std::string& group = args[1].text;
    if (group.size() > kMaxGroupName || target == s.number || !Store::validNumber(target)) return;
    Session* to = online(target);
    // Refused quietly: unknown accounts and those that blocked the requester.
    if (!to && !store_.findUser(target)) return;
    if (to ? to->blocked.count(s.number) != 0 : store_.isBlocked(target, s.number)) return;
    // Kept in the store until answered, so a restart loses none.
    if (!store_.addRequest({s.number, target, toUtf8(group), toUtf8(s.nicknameGbk)},
                           kMaxPendingRequests))
        return;
    // An offline target gets the request with its next login.
    if (to)
        emit(to->link, protocol::event::kFriendRequest,
             {Value::s(s.number), Value::s(s.nicknameGbk), Value::i(0), Value::s(group)});
    result[0].integer = 1;
}

void Messenger::onReRequestFriend(Session& s, const Args& args, Args& result) {
    const std::string& requester = args[0].text;
    const bool accepted = args[2].integer != 0;
    // Only an account that was asked can answer, and only once.
    auto request = store_.takeRequest(requester, s.number);
    if (!request) return;
    const std::string group = fromUtf8(request->groupUtf8);  // the group the requester chose
    Session* to = online(requester);
    if (accepted) {
        if (!store_.addFriend(requester, s.number, request->groupUtf8)) return;
        if (to) to->friends[s.number] = group;
    }
    if (to) {
        emit(to->link, protocol::event::kFriendAnswer,
             {Value::i(accepted ? 1 : 0), Value::s(s.number), Value::s(s.nicknameGbk), Value::i(1),
              Value::s(group), Value::i(variant(s.loginType)), Value::i(1)});
    }
    result[0].integer = 1;
}

void Messenger::deliverRequests(Session& s) {
    for (const FriendRequest& r : store_.requestsTo(s.number))
        emit(s.link, protocol::event::kFriendRequest,
             {Value::s(r.requester), Value::s(fromUtf8(r.nicknameUtf8)), Value::i(0),
              Value::s(fromUtf8(r.groupUtf8))});
}

void Messenger::onDelFriend(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    if (!store_.removeFriend(s.number, other)) return;
    s.friends.erase(other);
    if (Session* to = online(other))
        emit(to->link, protocol::event::kFriendRemoved,
             {Value::s(s.number), Value::s(s.nicknameGbk)});
    result[0].integer = 1;
}

// Blocks `other`: from now on nothing of it reaches this account (messages,
// offers, calls, requests). The other side hears of it only when the two
// were connected (either held the other, or it had asked), so "OnKillFriend"
// cannot be sent to strangers.
void Messenger::onKillFriend(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    if (other == s.number || !Store::validNumber(other) || !store_.findUser(other)) return;
    bool related = store_.removeFriend(s.number, other);
    related = store_.removeFriend(other, s.number) || related;
    related = store_.takeRequest(other, s.number).has_value() || related;
    s.friends.erase(other);
    store_.block(s.number, other);
    s.blocked.insert(other);
    // Offers and calls between the two end with the block.
    std::erase_if(offers_, [&](const auto& o) {
        const auto& [from, to, path] = o.first;
        return (from == other && to == s.number) || (from == s.number && to == other);
    });
    calls_.erase(callKey(s.number, other));
    Session* to = online(other);
    if (to) to->friends.erase(s.number);
    if (to && related)
        emit(to->link, protocol::event::kFriendBlocked,
             {Value::s(s.number), Value::s(s.nicknameGbk)});
    result[0].integer = 1;
}

void Messenger::onSetFriendZhu(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    const std::string& group = args[1].text;
    if (group.size() > kMaxGroupName || !store_.moveFriend(s.number, other, toUtf8(group))) return;
    s.friends[other] = group;
    result[0].integer = 1;
}

}  // namespace zeviserver
