/*
 * Turns one connection's received bytes into share-object commands and answers them. feed loads
 * this connection's leftover bytes into a framing buffer shared by the thread, appends the new
 * data and cuts out whole packets for handle; the incomplete rest is copied back into carry_ and
 * the buffer is emptied. handle answers the application, object and subscription commands itself
 * and passes function calls to handleCall, which forwards them to the messenger with a callback
 * that frames the result. sendEvent relies on the subscription bits and object flag those commands
 * recorded.
 */
#include "PacketHandler.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include <protocol/Events.h>

#include "ClientLink.h"
#include "Messenger.h"
#include "WireArgs.h"

namespace zeviserver {

namespace {

// Position in protocol::event::kAll, used as the bit number in subscribed_; -1 for a name not in
// the list.
int eventIndex(std::string_view name) {
    const auto& all = protocol::event::kAll;
    for (size_t k = 0; k < all.size(); ++k)
        if (all[k] == name) return static_cast<int>(k);
    return -1;
}

// Streams that lose their framing this often are closed.
constexpr int kMaxResyncs = 3;
// Texts naming applications, objects and functions are short.
constexpr size_t kMaxName = 51;

// Reads the leading [S application, S object, I flag, S name] of commands 2 to 5.
struct Named {
    std::string application, object, name;
    int32_t flag = 0;
};

// Rewinds the array so the fields are read from its start; name stays empty when it is not read,
// so it passes the length check.
bool readNamed(XVarArray& a, bool withName, Named& out) {
    a.SetRealPosBegin();
    if (!a.ReadStr(out.application) || !a.ReadStr(out.object) || !a.ReadInt(out.flag)) return false;
    if (withName && !a.ReadStr(out.name)) return false;
    return out.application.size() <= kMaxName && out.object.size() <= kMaxName &&
           out.name.size() <= kMaxName;
}

}  // namespace

PacketHandler::PacketHandler(Messenger& messenger, ClientLink& self, PacketSink& sink)
    : messenger_(messenger), self_(self), sink_(sink) {}

bool PacketHandler::feed(const unsigned char* data, size_t length) {
    static thread_local CBasePack rx;
    // The thread's framing object starts each call holding only this connection's leftover bytes,
    // so connections served on the same thread never see each other's data.
    rx.CopyBuffer(carry_.data(), static_cast<int>(carry_.size()));
    const unsigned char* const begin = data;
    const size_t total = length;
    bool ok = true;
    while (ok && length > 0) {
        // Feed at most what the receive buffer can take, parsing in between.
        int room = CBasePack::kBufferSize - rx.BufferedBytes();
        int n = static_cast<int>(std::min<size_t>(length, static_cast<size_t>(room)));
        // A full buffer that yields no packet cannot make progress, so the stream is given up.
        if (n <= 0 || !rx.AddBuffer(data, n)) {
            ok = false;
            break;
        }
        data += n;
        length -= static_cast<size_t>(n);
        for (;;) {
            const int before = rx.BufferedBytes();
            _BASE_COM_HEAD head;
            std::vector<XVarArray> arrays;
            bool discarded = false;
            if (rx.UnPack(head, arrays, discarded)) {
                handle(head, arrays);
                continue;
            }
            // Bytes were thrown away: the stream lost its framing.
            if ((discarded || rx.BufferedBytes() < before) && ++resyncs_ > kMaxResyncs) ok = false;
            break;
        }
    }
    // What stays buffered is always the tail of what was fed.
    const size_t rest = ok ? static_cast<size_t>(rx.BufferedBytes()) : 0;
    // When more is buffered than was fed this time, the older part comes from the previous carry_:
    // e.g. 10 carried bytes, 4 new and 12 buffered keep the last 8 of carry_ followed by all 4 new
    // ones.
    if (rest <= total) {
        carry_.assign(begin + (total - rest), begin + total);
    } else {
        carry_.erase(carry_.begin(), carry_.end() - static_cast<long>(rest - total));
        carry_.insert(carry_.end(), begin, begin + total);
    }
    if (carry_.empty() && carry_.capacity() > 4096) carry_.shrink_to_fit();
    // Empties the thread's buffer before another connection on this thread uses it.
    rx.CopyBuffer(nullptr, 0);
    return ok;
}

void PacketHandler::handle(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays) {
    if (head.response != 0 || arrays.empty()) return;  // the server answers requests only
    std::vector<unsigned char> out;
    XVarArray& first = arrays[0];
    switch (head.command) {
        case CBasePack::kGetOneApp: {
            std::string app;
            first.SetRealPosBegin();
            if (!first.ReadStr(app) || app.size() > kMaxName) return;
            CBasePack::PackRetOneApp(out, head.frame, app, app == kApplication);
            reply(out);
            break;
        }
        case CBasePack::kGetOneShareObject: {
            Named n;
            if (!readNamed(first, false, n)) return;
            bool ok = n.application == kApplication && n.object == kObject;
            if (ok) {
                // The flag the client sent is kept and written into every event this connection is
                // sent afterwards.
                objectValue_ = n.flag;
                objectOpened_ = true;
            }
            CBasePack::PackRetOneShareObject(out, head.frame, n.application, n.object, ok);
            reply(out);
            break;
        }
        case CBasePack::kSetXEvent: {
            Named n;
            if (!readNamed(first, true, n)) return;
            int k = eventIndex(n.name);
            // The reply echoes the request even when the event is unknown or the object is wrong;
            // only the subscription bit is withheld.
            if (n.application == kApplication && n.object == kObject && k >= 0)
                subscribed_ |= 1u << k;
            CBasePack::PackRetSetXEvent(out, head.frame, n.application, n.object, n.flag != 0,
                                        n.name);
            reply(out);
            break;
        }
        case CBasePack::kRunFunc:
            handleCall(head.frame, first, arrays);
            break;
        default:
            break;  // command 5 and unknown commands are not for the server
    }
}

void PacketHandler::handleCall(int frame, XVarArray& first, std::vector<XVarArray>& arrays) {
    Named n;
    if (!readNamed(first, true, n)) return;
    Args args;
    // A call without a second array has no arguments and reads as an empty list.
    bool readable = arrays.size() < 2 || toArgs(arrays[1], args);
    auto answer = [this, frame, n](const Args& result) {
        std::vector<unsigned char> out;
        CBasePack::PackRetRunFunc(out, frame, n.application, n.object, n.flag != 0, n.name,
                                  toVarArray(result));
        reply(out);
    };
    // Calls for another application or object, or with unreadable arguments, get the answer 0
    // without reaching the messenger.
    if (!readable || n.application != kApplication || n.object != kObject) {
        answer({Value::i(0)});
        return;
    }
    calledAny_ = true;
    messenger_.call(&self_, n.name, args, answer);
}

bool PacketHandler::sendEvent(const char* event, const Args& args) {
    int k = eventIndex(event);
    // An event the client did not subscribe to is not framed at all and reports false.
    if (k < 0 || !(subscribed_.load(std::memory_order_relaxed) & (1u << k))) return false;
    XVarArray a = toVarArray(args);
    // Events are numbered per thread: the client does not read their numbers.
    static thread_local CBasePack tx;
    static thread_local std::vector<unsigned char> out;
    int frame = 0;
    tx.PackSoarkEvent(out, frame, kApplication, kObject, objectValue_.load(), event, a);
    return sink_.queue(out.data(), out.size());
}

}  // namespace zeviserver
