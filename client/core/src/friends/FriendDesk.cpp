/*
 * Turns friend-list actions into server calls: deleting, blocking, moving, adding and answering
 * requests. Each action first checks the local FriendList and, where it changes it, does so before
 * the call is queued. Incoming friend requests are kept by account with their text, so
 * answerFriendRequest can send that text back. The refuse-requests and do-not-disturb switches
 * answer a request with a refusal at once.
 */
#include <clientcore/common/Diagnostics.h>
#include <clientcore/friends/FriendDesk.h>
#include <clientcore/link/MessageWire.h>
#include <protocol/Calls.h>

#include "common/GbkText.h"

namespace clientcore {

namespace {

XVarArray accountAndGroup(const QString& account, const QString& group) {
    return wire::accountGroupArgs(toGbk(account), toGbk(group));
}

}  // namespace

FriendDesk::FriendDesk(FriendList& friends, ConnectionKeeper& keeper, ChatBook& chats,
                       const SessionSwitches& switches, Alerts& alerts, QObject* parent)
    : QObject(parent),
      friends_(friends),
      keeper_(keeper),
      chats_(chats),
      switches_(switches),
      alerts_(alerts) {}

// Empty text for a group entry or a contact with no group, the same cases deleteFriend ignores.
QString FriendDesk::deleteQuestion(quint64 chatId, bool permanently) const {
    const auto info = friends_.findChat(chatId);
    if (!info || info->isGroup || info->group.isEmpty()) return {};
    return QStringLiteral("%1(%2-%3)吗")
        .arg(permanently ? QStringLiteral("确定彻底删除") : QStringLiteral("确定删除"), info->group,
             info->name);
}

void FriendDesk::deleteFriend(quint64 chatId, bool permanently) {
    const auto info = friends_.findChat(chatId);
    // Without a current link nothing changes, so the local list is not altered without the call
    // that goes with it.
    if (!info || info->isGroup || info->group.isEmpty() || !keeper_.currentLink()) return;
    const std::optional<QString> group = friends_.removeContact(info->account);
    if (!group) return;
    qCInfo(lcSession) << (permanently ? "deleting for ever" : "deleting") << info->account;
    // Messages still pending for this account are dropped along with it.
    chats_.dropPending(info->account);
    // These two calls send the group "朋友组" as the empty text.
    const QString wireGroup = *group == QStringLiteral("朋友组") ? QString() : *group;
    keeper_.queueServerCall(
        permanently ? protocol::call::kBlockFriend : protocol::call::kRemoveFriend,
        accountAndGroup(info->account, wireGroup));
}

QString FriendDesk::moveCaption(quint64 chatId) const {
    const auto info = friends_.findChat(chatId);
    return info ? QStringLiteral("更改:") + info->name + QStringLiteral(" 的组") : QString();
}

void FriendDesk::moveFriend(quint64 chatId, const QString& typed) {
    const auto info = friends_.findChat(chatId);
    if (!info || info->isGroup || info->account.isEmpty()) return;
    QString group = typed.trimmed();
    // The default group is sent as empty text.
    if (group == defaultGroup()) group.clear();
    // The limit counts GBK bytes. A longer name is reported and cleared, so the contact goes to
    // the default group instead.
    if (toGbk(group).size() > 19) {
        alerts_.box(QStringLiteral("组名不能过长"), MessageIcon::Stop);
        group.clear();
    }
    if (!friends_.moveContact(info->account, group)) return;
    qCInfo(lcSession) << "moving" << info->account << "to group" << group;
    // Sent directly on the share object, not through the call queue.
    if (auto link = keeper_.currentLink())
        link->call(protocol::call::kSetFriendGroup, accountAndGroup(info->account, group), false,
                   0);
}

void FriendDesk::addFriend(const QString& account, const QString& typedGroup) {
    if (!keeper_.currentLink() || !keeper_.isLoggedIn()) return;
    if (friends_.isFriend(account)) {
        alerts_.box(account + QStringLiteral("已是你好友"), MessageIcon::Exclamation);
        return;
    }
    QString group = typedGroup.trimmed();
    if (group == defaultGroup()) group.clear();
    qCInfo(lcSession) << "asking" << account << "to become a friend";
    keeper_.queueServerCall(protocol::call::kRequestFriend, accountAndGroup(account, group));
}

// The stored request text is sent back with the answer and then forgotten, and an account with no
// stored request is ignored. AcceptAndAdd also queues a request of our own, into the default group
// (empty text).
void FriendDesk::answerFriendRequest(const QString& account, FriendRequestAnswer answer) {
    auto found = requests_.find(account);
    if (found == requests_.end()) return;
    qCInfo(lcSession) << "answering the request of" << account << static_cast<int>(answer);
    const XVarArray reply = wire::requestAnswerArgs(toGbk(account), found->second,
                                                    answer != FriendRequestAnswer::Refuse);
    requests_.erase(found);
    keeper_.queueServerCall(protocol::call::kAnswerFriend, reply);
    if (answer == FriendRequestAnswer::AcceptAndAdd)
        keeper_.queueServerCall(protocol::call::kRequestFriend, accountAndGroup(account, {}));
}

void FriendDesk::receiveRequest(const MessageRecord& r) {
    const QString account = fromGbk(r.sender.text());
    // An automatic refusal stores nothing and emits no friendRequest.
    if (switches_.refuseRequests.load() || switches_.doNotDisturb.load()) {
        qCInfo(lcSession) << "request of" << account << "refused by the switches";
        keeper_.queueServerCall(protocol::call::kAnswerFriend,
                                wire::requestAnswerArgs(r.sender.text(), r.text.text(), false));
        return;
    }
    qCInfo(lcSession) << "friend request from" << account;
    // A second request from the same account replaces the stored text.
    requests_[account] = r.text.text();
    // The last argument is true when the account is not yet a friend.
    emit friendRequest(account, fromGbk(r.senderName.text()) + QStringLiteral("请求加你为好友"),
                       !friends_.isFriend(account));
}

}  // namespace clientcore
