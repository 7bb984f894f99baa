#include <clientcore/calls/MediaEvents.h>
#include <clientcore/common/Diagnostics.h>
#include <clientcore/link/EventDecode.h>
#include <clientcore/link/MessageWire.h>

#include "common/GbkText.h"

namespace clientcore {

MediaEvents::MediaEvents(EventTable& events, FriendList& friends, ConnectionKeeper& keeper,
                         SessionSwitches& switches, QObject* parent)
    : QObject(parent), friends_(friends), keeper_(keeper), switches_(switches) {
    for (const char* name : {"OnMedia", "OnReMedia", "OnKillMedia"})
        events.add(name, [this](const std::string& e, XVarArray& a) { onEvent(e, a); });
}

void MediaEvents::onEvent(const std::string& event, XVarArray& args) {
    // The connection's event thread.
    const bool answer = event == "OnReMedia";
    int accepted = 0;
    const MediaRecord m = decode::media(args, answer ? &accepted : nullptr);
    const QString account = fromGbk(m.number.text());
    if (event == "OnMedia") {
        if (switches_.activeCall.load() != 0) {
            qCInfo(lcMedia) << "call request from" << account << "answered busy";
            keeper_.queueServerCall("REKUMedia",
                                    wire::mediaAnswerArgs(m.number.text(), m.kind.text(), false));
            return;
        }
        if (auto caller = friends_.findAccount(account)) switches_.activeCall = caller->id;
    } else if (answer) {
        if (auto peer = friends_.findAccount(account)) switches_.activeCall = peer->id;
    }
    qCInfo(lcMedia) << event.c_str() << "from" << account << "kind" << fromGbk(m.kind.text())
                    << "accepted" << accepted;
    const QString name = QString::fromStdString(event);
    QMetaObject::invokeMethod(
        this,
        [this, name, m, account, accepted] {
            emit mediaEvent(name, account, fromGbk(m.second.text()), fromGbk(m.kind.text()),
                            accepted);
        },
        Qt::QueuedConnection);
}

}  // namespace clientcore
