// What the user does to the friend list: delete, delete for ever, move,
// add, and answering a friend request.
#include <clientcore/ClientSession.h>

#include "GbkText.h"

namespace clientcore {

namespace {

XVarArray accountAndGroup(const QString& account, const QString& group) {
    XVarArray a;
    a.WriteStr(toGbk(account));
    a.WriteStr(toGbk(group));
    return a;
}

}  // namespace

QString ClientSession::deleteQuestion(quint64 chatId, bool permanently) const {
    const auto info = friends_.findChat(chatId);
    if (!info || info->isGroup || info->group.isEmpty()) return {};
    return QStringLiteral("%1(%2-%3)吗")
        .arg(permanently ? QStringLiteral("确定彻底删除") : QStringLiteral("确定删除"), info->group, info->name);
}

void ClientSession::deleteFriend(quint64 chatId, bool permanently) {
    const auto info = friends_.findChat(chatId);
    if (!info || info->isGroup || info->group.isEmpty() || !currentLink()) return;
    const std::optional<QString> group = friends_.removeContact(info->account);
    if (!group) return;
    dropPending(info->account);
    // These two calls send the group "朋友组" as the empty text.
    const QString wireGroup = *group == QStringLiteral("朋友组") ? QString() : *group;
    calls_.queueServerCall(permanently ? "KillFriend" : "DelFriend", accountAndGroup(info->account, wireGroup));
}

QString ClientSession::moveCaption(quint64 chatId) const {
    const auto info = friends_.findChat(chatId);
    return info ? QStringLiteral("更改:") + info->name + QStringLiteral(" 的组") : QString();
}

void ClientSession::moveFriend(quint64 chatId, const QString& typed) {
    const auto info = friends_.findChat(chatId);
    if (!info || info->isGroup || info->account.isEmpty()) return;
    QString group = typed.trimmed();
    if (group == defaultGroup()) group.clear();
    if (toGbk(group).size() > 19) {
        emit messageBox(QStringLiteral("组名不能过长"), QStringLiteral("提示"), MessageIcon::Stop);
        group.clear();
    }
    if (!friends_.moveContact(info->account, group)) return;
    // Sent directly on the share object, not through the call queue.
    if (auto link = currentLink()) link->call("SetFriendZhu", accountAndGroup(info->account, group), false, 0);
}

void ClientSession::addFriend(const QString& account, const QString& typedGroup) {
    if (!currentLink() || !loggedIn_.load()) return;
    if (friends_.isFriend(account)) {
        emit messageBox(account + QStringLiteral("已是你好友"), QStringLiteral("提示"), MessageIcon::Exclamation);
        return;
    }
    QString group = typedGroup.trimmed();
    if (group == defaultGroup()) group.clear();
    calls_.queueServerCall("RequestFriend", accountAndGroup(account, group));
}

void ClientSession::answerFriendRequest(const QString& account, FriendRequestAnswer answer) {
    auto found = requests_.find(account);
    if (found == requests_.end()) return;
    XVarArray a;
    a.WriteStr(toGbk(account));
    a.WriteStr(found->second);
    a.WriteInt(answer == FriendRequestAnswer::Refuse ? 0 : 1);
    requests_.erase(found);
    calls_.queueServerCall("ReRequestFriend", a);
    if (answer == FriendRequestAnswer::AcceptAndAdd) calls_.queueServerCall("RequestFriend", accountAndGroup(account, {}));
}

}  // namespace clientcore
