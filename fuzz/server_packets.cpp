// Arbitrary bytes from a client that has logged in, fed to the server's
// packet handling and messenger in process, through a fake link. A second
// logged-in client receives whatever events the first one manages to cause.
//
// The messenger and both sessions live across inputs (a login costs a
// password check), so the fuzzer runs thousands of inputs a second; every
// input gets a fresh packet handler (framing and subscriptions), and a
// session that an input ended ("DownNet") logs in again before the next.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ClientLink.h"
#include "Messenger.h"
#include "PacketHandler.h"
#include "zeviserver/Store.h"

using namespace zeviserver;

namespace {

class FuzzLink : public ClientLink, public PacketSink {
public:
    explicit FuzzLink(Messenger& m) : messenger_(m) { reset(); }
    void reset() { handler = std::make_unique<PacketHandler>(messenger_, *this, *this); }

    bool sendEvent(const char* event, const Args& args) override {
        return handler->sendEvent(event, args);
    }
    void closeLink() override { closed = true; }
    uint32_t peerAddress() const override { return 0x7f000001; }
    uint64_t queuedBytes() const override { return written; }
    uint64_t acknowledgedBytes() const override { return written; }
    void write(const unsigned char*, size_t length) override { written += length; }

    std::unique_ptr<PacketHandler> handler;
    bool closed = false;
    uint64_t written = 0;

private:
    Messenger& messenger_;
};

struct World {
    Store store{"", true};
    Messenger messenger{store, 5};
    std::shared_ptr<FuzzLink> a = std::make_shared<FuzzLink>(messenger);
    std::shared_ptr<FuzzLink> b = std::make_shared<FuzzLink>(messenger);

    World() {
        store.createAccount("10001", "pw", "a");
        store.createAccount("10002", "pw", "b");
        store.addFriend("10001", "10002", "");
        messenger.connected(a);
        messenger.connected(b);
    }
    void ensureLoggedIn(FuzzLink& link, const char* number) {
        if (!messenger.loggedIn(&link))
            messenger.call(&link, "LoginKU", {Value::s(number), Value::s("pw")}, {});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    World& w = *world;
    w.ensureLoggedIn(*w.a, "10001");
    w.ensureLoggedIn(*w.b, "10002");
    w.a->reset();
    // feed in two pieces, as a stream arrives
    size_t half = size / 2;
    if (w.a->handler->feed(data, half)) w.a->handler->feed(data + half, size - half);
    // The receiver shows it is there, so what it was sent is confirmed and
    // does not pile up across inputs.
    w.messenger.call(w.b.get(), "H", {Value::i(0)}, {});
    return 0;
}
