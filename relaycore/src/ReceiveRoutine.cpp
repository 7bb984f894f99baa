// The receive routine: cuts a connection's stream into packets and routes each
// one to the request waiting for it, to a proxy, or to the disconnect handler.

#include <relaycore/XClientNetCtrl.h>

#include <optional>

namespace {

// The leading fields of a packet's first array: [S application, S object,
// I flag, S name] for commands 3 and 5.
struct Route {
    std::string application;
    std::string object;
    int32_t wireFlag = 0;
    std::string name;
};

// Compares byte length, so a text exactly at the limit is accepted.
bool fits(const std::string& text, std::size_t limit) {
    return text.size() <= limit;
}

// Rewinds the array first, so the route is read from the first element even if the array was read
// before. Any failed read or overlong field yields no route, and the caller drops the packet.
std::optional<Route> readRoute(XVarArray& first) {
    Route r;
    first.SetRealPosBegin();
    if (!first.ReadStr(r.application) || !first.ReadStr(r.object) || !first.ReadInt(r.wireFlag) ||
        !first.ReadStr(r.name)) {
        return std::nullopt;
    }
    // Texts longer than the fields they are kept in are refused, not cut: a
    // cut name could match a different object or handler.
    if (!fits(r.application, XClientNetCtrl::kMaxPacketApplication) ||
        !fits(r.object, XClientNetCtrl::kMaxPacketName) ||
        !fits(r.name, XClientNetCtrl::kMaxPacketName)) {
        return std::nullopt;
    }
    return r;
}

// The request a packet answers, if it is still waiting and of the same command.
PendingRequest* pendingFor(std::map<int32_t, PendingRequest*>& table, const _BASE_COM_HEAD& head) {
    // A frame not in the table, an answer already completed, or a different command all yield
    // null. So a stray or repeated answer cannot complete another request.
    const auto it = table.find(head.frame);
    if (it == table.end() || it->second->done || it->second->command != head.command)
        return nullptr;
    return it->second;
}

}  // namespace

// Runs on the network layer's receive thread, with user being the XClientOneNet given when the
// connection was opened. Packets are dispatched under tableMutex_. Results and events are only
// queued here for their handlers, never called.
void XClientNetCtrl::OnNetReceive(NetHandle handle, void* user, int code, const unsigned char* data,
                                  int length) {
    auto* connection = static_cast<XClientOneNet*>(user);
    if (connection == nullptr) return;
    if (code == kNetClosed) {
        // The disconnect handler runs at once on this thread, with a null proxy, an empty name and
        // empty arguments. It runs only if both a handler and a nonzero user word were given.
        if (connection->disconnectHandler_ && connection->disconnectUser_ != 0) {
            XVarArray empty;
            RunBaseST(connection->disconnectUser_, connection->disconnectHandler_)
                .Call(nullptr, "", empty);
        }
        return;
    }
    if (code != kNetData) return;
    connection->pack_.AddBuffer(data, length);  // bytes that do not fit are lost

    _BASE_COM_HEAD head;
    bool discarded = false;
    // One chunk of bytes may hold several packets or only part of one. The loop drains every
    // complete packet and leaves a partial tail in pack_ for the next call.
    for (;;) {
        std::vector<XVarArray> arrays;
        if (!connection->pack_.UnPack(head, arrays, discarded)) break;
        // Taken per packet, so waiters can run between packets. Lookup and completion must share
        // this lock because WaitForAnswer reads done and erases its entry under it.
        std::lock_guard lock(connection->tableMutex_);
        PendingRequest* pending = pendingFor(connection->pending_, head);
        const bool response = head.response != 0;

        switch (head.command) {
            case CBasePack::kGetOneApp: {
                // The answer carries the name the server filed the application under and an
                // accepted word. The connection is filed under that answered name, which can
                // differ from the one requested.
                if (!response || pending == nullptr) break;
                std::string name;
                int32_t accepted = 0;
                bool read = false;
                if (!arrays.empty()) {
                    read = arrays[0].ReadStr(name) && arrays[0].ReadInt(accepted) &&
                           fits(name, kMaxPacketApplication);
                }
                if (read && accepted != 0) {
                    connection->owner_->AddOneNet(handle, name, connection);
                }
                // ok is set before done. notify_all wakes every waiter, and each checks its own
                // done flag.
                pending->ok = read && accepted != 0;
                pending->done = true;
                connection->answered_.notify_all();
                break;
            }
            case CBasePack::kGetOneShareObject: {
                if (!response || pending == nullptr || arrays.empty()) break;
                XVarArray& first = arrays[0];
                std::string object;
                int32_t accepted = 0;
                // Reading starts at element 1 of the first array, skipping element 0.
                const bool read = first.SetOrderElementPos(1) && first.ReadStr(object) &&
                                  first.ReadInt(accepted) && fits(object, kMaxPacketName);
                // The proxy takes the answered name and is filed in the table of its own flag,
                // even when accepted is zero. try_emplace keeps a proxy already filed under that
                // name.
                if (read && pending->proxy != nullptr) {
                    XClientShareObject* proxy = pending->proxy;
                    proxy->name_ = object;
                    connection->table(proxy->GetObjectFlag()).try_emplace(object, proxy);
                }
                pending->ok = read && accepted != 0;
                pending->done = true;
                connection->answered_.notify_all();
                break;
            }
            case CBasePack::kRunFunc: {
                if (!response || arrays.empty()) break;
                const std::optional<Route> route = readRoute(arrays[0]);
                if (!route) break;
                const XVarArray empty;
                // A response without a second array passes an empty result.
                const XVarArray& result = arrays.size() > 1 ? arrays[1] : empty;
                XClientShareObject* proxy =
                    connection->FindOneShareObject(route->object, route->wireFlag == 0);
                // Result handlers see every answer for the object, including those a caller also
                // waits for and those of calls sent without a pending entry.
                if (proxy != nullptr) proxy->OutFuncResult(route->name, result);
                if (pending != nullptr) {
                    if (pending->result != nullptr) *pending->result = result;
                    pending->ok = true;
                    pending->done = true;
                    connection->answered_.notify_all();
                }
                break;
            }
            case CBasePack::kSoarkEvent: {
                // Events need a route array and an argument array, whatever the response bit says.
                // They never complete a pending request.
                if (arrays.size() < 2) break;
                const std::optional<Route> route = readRoute(arrays[0]);
                if (!route) break;
                XClientShareObject* proxy =
                    connection->FindOneShareObject(route->object, route->wireFlag == 0);
                arrays[1].SetRealPosBegin();
                if (proxy != nullptr) proxy->EventOutFunc(route->name, arrays[1]);
                break;
            }
            default:  // subscriptions' answers and anything unknown
                break;
        }
    }
}
