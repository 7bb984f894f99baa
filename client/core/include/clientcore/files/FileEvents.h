#pragma once
// The server's file events: "OnHaveNewFile" (an offer) and "OnFileReady"
// (the answer to ours). An offer from someone unknown first makes them a
// stranger in the friend list, in order with the other presence events.
//
// The file transfer plugs in here: it listens to fileEvent and registers
// the handlers of "OnFileData" and "OnFileOver" in the event table.

#include <clientcore/friends/FriendList.h>
#include <clientcore/link/EventTable.h>
#include <clientcore/session/InboundEvents.h>

#include <QObject>

namespace clientcore {

class FileEvents : public QObject {
    Q_OBJECT
public:
    FileEvents(EventTable& events, FriendList& friends, InboundEvents& inbound,
               QObject* parent = nullptr);

signals:
    // "OnHaveNewFile" (size not 0; an unknown sender is a stranger by now)
    // and "OnFileReady" (size holds the accepted flag).
    void fileEvent(const QString& event, const QString& account, const QString& path, qint64 size);

private:
    void onOffer(XVarArray& args);
    void onReady(XVarArray& args);

    FriendList& friends_;
    InboundEvents& inbound_;
};

}  // namespace clientcore
