// Arbitrary bytes from a client that has logged in, fed to the server's
// packet handling and messenger. A second logged-in client receives whatever
// events the first one manages to cause.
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
    explicit FuzzLink(Messenger& m) : handler(m, *this, *this) {}
    bool sendEvent(const char* event, const Args& args) override {
        return handler.sendEvent(event, args);
    }
    uint64_t queuedBytes() const override { return written; }
    uint64_t acknowledgedBytes() const override { return written; }
    void closeLink() override { closed = true; }
    uint32_t peerAddress() const override { return 0x7f000001; }
    void write(const unsigned char*, size_t length) override { written += length; }

    PacketHandler handler;
    bool closed = false;
    size_t written = 0;
};

Store& store() {
    static Store* s = [] {
        auto* st = new Store("", true);
        st->createAccount("10001", "pw", "a");
        st->createAccount("10002", "pw", "b");
        st->addFriend("10001", "10002", "");
        return st;
    }();
    return *s;
}

void login(Messenger& m, FuzzLink& link, const char* number) {
    m.call(&link, "LoginKU", {Value::s(number), Value::s("pw")}, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Messenger messenger(store(), 5);
    auto a = std::make_shared<FuzzLink>(messenger);
    auto b = std::make_shared<FuzzLink>(messenger);
    messenger.connected(a);
    messenger.connected(b);
    login(messenger, *a, "10001");
    login(messenger, *b, "10002");
    // feed in two pieces, as a stream arrives
    size_t half = size / 2;
    if (a->handler.feed(data, half)) a->handler.feed(data + half, size - half);
    messenger.disconnected(a.get());
    messenger.disconnected(b.get());
    return 0;
}
