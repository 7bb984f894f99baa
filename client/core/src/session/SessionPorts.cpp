/*
 * Implements the call and file-transfer ports by forwarding each call to ClientSession. It maps
 * between accounts and chat ids through the friend list, and an unknown entry gives 0, an empty
 * string or nullopt. afterSender orders a stranger's presence and the caller's continuation
 * through InboundEvents' queue.
 */
#include <clientcore/session/ClientSession.h>

#include "common/GbkText.h"
#include "session/SessionPorts.h"

namespace clientcore {

bool SessionPorts::queueServerCall(const std::string& name, const XVarArray& args) {
    return s_.queueServerCall(name, args);
}

bool SessionPorts::doNotDisturb() const {
    return s_.doNotDisturb();
}

QString SessionPorts::ownAccount() const {
    return s_.ownAccount();
}

quint64 SessionPorts::chatOfAccount(const QString& account) const {
    const auto info = s_.friends()->findAccount(account);
    // A result of 0 means the account has no entry.
    return info ? info->id : 0;
}

QString SessionPorts::accountOfChat(quint64 chatId) const {
    const auto info = s_.friends()->findChat(chatId);
    return info ? info->account : QString();
}

void SessionPorts::openChat(quint64 chatId) {
    s_.openChat(chatId);
}

bool SessionPorts::callServerNow(const std::string& name, const XVarArray& args,
                                 XVarArray* result) {
    return s_.callServerNow(name, args, result);
}

int SessionPorts::level() const {
    return s_.level();
}

std::optional<FileTransferHost::Contact> SessionPorts::contact(const QString& account) const {
    const auto info = s_.friends()->findAccount(account);
    if (!info) return std::nullopt;
    // Only the contact's name and online state cross to the file transfer.
    return Contact{info->name, info->online};
}

QString SessionPorts::receivedFolder() const {
    return s_.paths().receivedFolder();
}

void SessionPorts::afterSender(const std::string& account, const std::string& nickname, bool flagB,
                               std::function<void()> then) {
    InboundEvents& inbound = s_.inbound();
    // For a sender who is not a friend, a presence record is queued that files them online in the
    // stranger group. Because the continuation is queued right after it, the worker posts the
    // presence first, and it is applied before the continuation runs.
    if (!s_.friends()->isFriend(fromGbk(account))) {
        // The sender becomes a stranger before the offer is shown: both go
        // through the same ordered stream.
        PresenceRecord stranger;
        stranger.number.assign(account);
        stranger.nickname.assign(nickname);
        stranger.group.assign(toGbk(strangerGroup()));
        stranger.flagA = 1;
        stranger.online = 1;
        stranger.flagB = flagB;
        inbound.queuePresence(std::move(stranger));
    }
    inbound.queueStep(std::move(then));
}

}  // namespace clientcore
