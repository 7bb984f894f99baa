// Feeds arbitrary datagrams to the client session's handler and to the
// relay's router. The first byte picks the receiver; the rest is the datagram.
#include <arpa/inet.h>
#include <mediarelay/RelayRouter.h>
#include <mediawire/MediaDatagram.h>
#include <mediawire/MediaSession.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <testsupport/FakeAuthority.h>
#include <testsupport/FakeEngine.h>

namespace {

sockaddr_in relayEndpoint() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8000);
    a.sin_addr.s_addr = htonl(0x7F000001);
    return a;
}

struct Fixture {
    Fixture() {
        session.setRelayEndpoint(relayEndpoint());
        authority.login("10001", 0x7F000001);
        authority.login("10002", 0x7F000001);
        authority.accept("10001", "10002");
    }
    mediawire::test::FakeEngine engine;
    mediawire::MediaSession session{engine};
    mediarelay::test::FakeAuthority authority;
    size_t sent = 0;
    mediarelay::RelayRouter router{authority,
                                   [this](const unsigned char* d, size_t n, const sockaddr_in&) {
                                       // Touch every byte the router hands out.
                                       for (size_t i = 0; i < n; ++i) sent += d[i];
                                   }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    if (size == 0) return 0;
    // An exact-size copy, so reading past the datagram is caught.
    std::vector<uint8_t> datagram(data + 1, data + size);
    const sockaddr_in from = relayEndpoint();
    if (data[0] & 1) {
        if (f.session.pendingDatagrams().size() < 4) {
            f.session.askMedia(24, "10001", "10002");
            f.session.closeMedia();
        }
        f.session.handleDatagram(datagram.data(), datagram.size(),
                                 reinterpret_cast<const sockaddr*>(&from));
        f.engine.audio.clear();
        f.engine.video.clear();
        f.engine.calls.clear();
    } else {
        f.router.handle(datagram.data(), datagram.size(), from);
    }
    return 0;
}
