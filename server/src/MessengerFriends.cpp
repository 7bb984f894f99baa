// Friend requests and their answers, removing, blocking and moving friends.
// A friendship is one-directional: the requester holds the accepting account.
#include "Messenger.h"
#include "platform/Gbk.h"
#include "zeviserver/Store.h"

namespace zeviserver {

using platform::gbk::toUtf8;

namespace {
constexpr size_t kMaxGroupName = 19;
constexpr size_t kMaxPendingRequests = 64;  // per target
}  // namespace

void Messenger::onRequestFriend(Session& s, const Args& args, Args& result) {
    const std::string& target = args[0].text;
    const std::string& group = args[1].text;
    if (group.size() > kMaxGroupName || target == s.number || !Store::validNumber(target)) return;
    Session* to = online(target);
    // Refused quietly: unknown accounts and those that blocked the requester.
    if (!to && !store_.findUser(target)) return;
    if (store_.isBlocked(target, s.number)) return;
    size_t pending = 0;
    for (const auto& [key, r] : requests_) pending += key.second == target ? 1 : 0;
    if (pending >= kMaxPendingRequests && !requests_.count({s.number, target})) return;
    requests_[{s.number, target}] = FriendRequest{group, s.nicknameGbk};
    // An offline target gets the request with its next login.
    if (to)
        emit(to->link, "OnRequest",
             {Value::s(s.number), Value::s(s.nicknameGbk), Value::i(0), Value::s(group)});
    result[0].integer = 1;
}

void Messenger::onReRequestFriend(Session& s, const Args& args, Args& result) {
    const std::string& requester = args[0].text;
    const bool accepted = args[2].integer != 0;
    // Only an account that was asked can answer, and only once.
    auto it = requests_.find({requester, s.number});
    if (it == requests_.end()) return;
    const std::string group = it->second.groupGbk;  // the group the requester chose
    requests_.erase(it);
    Session* to = online(requester);
    if (accepted) {
        if (!store_.addFriend(requester, s.number, toUtf8(group))) return;
        if (to) to->friends[s.number] = group;
    }
    if (to) {
        emit(to->link, "OnReRequest",
             {Value::i(accepted ? 1 : 0), Value::s(s.number), Value::s(s.nicknameGbk), Value::i(1),
              Value::s(group), Value::i(variant(s.loginType)), Value::i(1)});
    }
    result[0].integer = 1;
}

void Messenger::deliverRequests(Session& s) {
    for (const auto& [key, r] : requests_)
        if (key.second == s.number)
            emit(s.link, "OnRequest",
                 {Value::s(key.first), Value::s(r.nicknameGbk), Value::i(0), Value::s(r.groupGbk)});
}

void Messenger::onDelFriend(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    if (!store_.removeFriend(s.number, other)) return;
    s.friends.erase(other);
    if (Session* to = online(other))
        emit(to->link, "OnDelFriend", {Value::s(s.number), Value::s(s.nicknameGbk)});
    result[0].integer = 1;
}

void Messenger::onKillFriend(Session& s, const Args& args, Args& result) {
    const std::string& other = args[0].text;
    if (other == s.number || !Store::validNumber(other) || !store_.findUser(other)) return;
    store_.removeFriend(s.number, other);
    s.friends.erase(other);
    store_.block(s.number, other);
    requests_.erase({other, s.number});
    if (Session* to = online(other))
        emit(to->link, "OnKillFriend", {Value::s(s.number), Value::s(s.nicknameGbk)});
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
