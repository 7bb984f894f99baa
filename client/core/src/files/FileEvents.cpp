/*
 * Registers handlers for two connection events about file transfers and re-emits them as fileEvent
 * signals. An offer from someone who is not a friend first queues a stranger presence record. The
 * offer's signal then goes through the same inbound stream, so the stranger appears before the
 * offer. Answers to offers are emitted through a queued call to this object's thread instead.
 */
#include <clientcore/common/Diagnostics.h>
#include <clientcore/files/FileEvents.h>

#include "common/GbkText.h"

namespace clientcore {

FileEvents::FileEvents(EventTable& events, FriendList& friends, InboundEvents& inbound,
                       QObject* parent)
    : QObject(parent), friends_(friends), inbound_(inbound) {
    events.add("OnHaveNewFile", [this](const std::string&, XVarArray& a) { onOffer(a); });
    events.add("OnFileReady", [this](const std::string&, XVarArray& a) { onReady(a); });
}

void FileEvents::onOffer(XVarArray& args) {
    // The connection's event thread: S sender, S nickname, I flag B, S path, I size.
    std::string account, nick, path;
    int32_t flagB = 0, size = 0;
    // Reads start from the first argument, and their order must match the event's argument layout.
    args.SetRealPosBegin();
    args.ReadStr(account);
    args.ReadStr(nick);
    args.ReadInt(flagB);
    args.ReadStr(path);
    args.ReadInt(size);
    // A zero-byte offer is dropped before any stranger record is made.
    if (size == 0) {
        qCDebug(lcFiles) << "empty file offer ignored";
        return;
    }
    const QString sender = fromGbk(account);
    if (!friends_.isFriend(sender)) {
        // The sender becomes a stranger before the offer is shown: both go
        // through the same ordered stream.
        PresenceRecord stranger;
        stranger.number.assign(account);
        stranger.nickname.assign(nick);
        stranger.group.assign(toGbk(strangerGroup()));
        stranger.flagA = 1;
        stranger.online = 1;
        // Any nonzero flag B becomes true.
        stranger.flagB = flagB != 0;
        inbound_.queuePresence(std::move(stranger));
    }
    qCInfo(lcFiles) << "file offer from" << sender << "of" << size << "bytes";
    // Values are captured by copy because the local strings go out of scope when onOffer returns.
    inbound_.queueStep([this, sender, file = fromGbk(path), size] {
        emit fileEvent(QStringLiteral("OnHaveNewFile"), sender, file, size);
    });
}

void FileEvents::onReady(XVarArray& args) {
    // S sender, S path, I accepted.
    std::string account, path;
    int32_t accepted = 0;
    args.SetRealPosBegin();
    args.ReadStr(account);
    args.ReadStr(path);
    args.ReadInt(accepted);
    qCInfo(lcFiles) << "file answer from" << fromGbk(account) << "accepted" << accepted;
    // The call is queued so the signal is emitted on the thread that owns this object, not on the
    // event thread.
    QMetaObject::invokeMethod(
        this,
        [this, sender = fromGbk(account), file = fromGbk(path), accepted] {
            emit fileEvent(QStringLiteral("OnFileReady"), sender, file, accepted);
        },
        Qt::QueuedConnection);
}

}  // namespace clientcore
