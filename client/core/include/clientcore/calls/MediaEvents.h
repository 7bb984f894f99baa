#pragma once
// The server's call events: "OnMedia" (a call request), "OnReMedia" (the
// answer to ours) and "OnKillMedia" (the peer hung up).
//
// The call control (the state of the voice or video call in progress) plugs
// in here: it listens to mediaEvent, makes its calls through the session's
// call queue and keeps SessionSwitches::activeCall up to date
// (ClientSession::setActiveCall). A request that arrives during a call is
// answered busy here, before anything is shown.

#include <clientcore/friends/FriendList.h>
#include <clientcore/link/ConnectionKeeper.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/session/SessionSwitches.h>

#include <QObject>

namespace clientcore {

class MediaEvents : public QObject {
    Q_OBJECT
public:
    MediaEvents(EventTable& events, FriendList& friends, ConnectionKeeper& keeper,
                SessionSwitches& switches, QObject* parent = nullptr);

signals:
    // "OnMedia" arrives only when no call is active (a busy answer has gone
    // out otherwise) and makes the caller's chat the active call; "OnReMedia"
    // makes the peer's chat the active call. accepted: "OnReMedia"'s answer, else 0.
    void mediaEvent(const QString& event, const QString& account, const QString& second,
                    const QString& kind, int accepted);

private:
    void onEvent(const std::string& event, XVarArray& args);

    FriendList& friends_;
    ConnectionKeeper& keeper_;
    SessionSwitches& switches_;
};

}  // namespace clientcore
