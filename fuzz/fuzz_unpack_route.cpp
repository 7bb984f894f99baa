// Feeds arbitrary bytes, in chunks of at most 2560, through a connection's
// receive routine: reassembly, UnPack and the routing of every command to
// waiting requests, proxies and their delivery queues. The connection is
// fresh for every input, so it delivers on this thread instead of starting
// (and joining) two delivery threads per input.

#include <relaycore/relaycore.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class Sink : public XRunShareObjectBase {
public:
    void OnAny(XClientShareObject*, const char* name, XVarArray& args, uintptr_t) {
        std::string s;
        args.ReadStr(s);
        if (name[0] != 0) ++seen;
    }
    int seen = 0;
};

// Files a waiting request of one command under a fixed frame number.
void fileRequest(XClientOneNet& connection, PendingRequest& pending, int32_t frame,
                 unsigned char command) {
    pending.command = command;
    connection.SendRequest(
        [frame](CBasePack&, unsigned char*, int, int& out) {
            out = frame;
            return 1;  // nothing to send: the connection has no socket
        },
        &pending);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sink sink;
    XClientNetCtrl ctrl;
    auto connection = std::make_unique<XClientOneNet>(&ctrl, XClientOneNet::Delivery::Caller);
    XClientShareObject* proxy = connection->GetOneShareObject("VUvovEV", false);
    XClientShareObject* other = connection->GetOneShareObject("O", true);
    for (const char* name : {"OnKUMsg", "E", "OnKUUp"}) {
        proxy->AttachXNetEvent(name, &sink, &Sink::OnAny);
        other->AttachXNetEvent(name, &sink, &Sink::OnAny);
        proxy->AttachXNetFuncReult(name, &sink, &Sink::OnAny);
    }
    XVarArray result;
    PendingRequest app, object, call;
    object.proxy = proxy;
    call.result = &result;
    fileRequest(*connection, app, 1, CBasePack::kGetOneApp);
    fileRequest(*connection, object, 2, CBasePack::kGetOneShareObject);
    fileRequest(*connection, call, 3, CBasePack::kRunFunc);

    for (size_t at = 0; at < size; at += 2560) {
        const int n = static_cast<int>(std::min<size_t>(2560, size - at));
        XClientNetCtrl::OnNetReceive(nullptr, connection.get(), kNetData, data + at, n);
    }
    connection->DeliverQueued();
    connection->StopDelivery();
    connection.reset();
    return 0;
}
