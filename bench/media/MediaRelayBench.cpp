// Datagrams forwarded per second by the media relay on loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <mediarelay/MediaRelay.h>
#include <mediawire/MediaDatagram.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <testsupport/FakeAuthority.h>

using namespace mediawire;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Returns a UDP socket bound to loopback with port zero, so the kernel picks a free port. The 4
// MiB receive buffer (4 << 20 = 4,194,304 bytes) lets a whole burst queue up while the reader is
// still in its send loop.
int openClient() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoopback);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

// Builds one wire datagram: the buffer holds kHeaderSize plus payload bytes, the payload is filled
// with 0x33, and buildDatagram writes the header around it.
std::vector<unsigned char> datagram(uint8_t type, std::string_view from, std::string_view to,
                                    size_t payload) {
    std::vector<unsigned char> out(kHeaderSize + payload);
    std::vector<unsigned char> p(payload, 0x33);
    buildDatagram(out.data(), out.size(), type, from, to, p.data(), payload);
    return out;
}

// Waits at most one second for data. A timeout or a poll error gives false, and so does a recv
// that returns zero or an error.
bool receiveOne(int fd, unsigned char* buf, size_t cap) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    return ::recv(fd, buf, cap, 0) > 0;
}

// Each iteration sends a burst of audio datagrams from one party and waits
// for them at the other; the rate counts what arrived.
void RelayForwardAudio(benchmark::State& state) {
    mediarelay::test::FakeAuthority authority;
    authority.login("10001", kLoopback);
    authority.login("10002", kLoopback);
    authority.accept("10001", "10002");
    mediarelay::MediaRelay relay(authority, "127.0.0.1", 0);
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relay.port());
    to.sin_addr.s_addr = htonl(kLoopback);
    const int alice = openClient(), bob = openClient();
    unsigned char buf[2048];
    // Each party sends a media request with a one-byte payload and no destination, then waits for
    // one reply whose content is not checked.
    for (auto [fd, id] : {std::pair{alice, "10001"}, std::pair{bob, "10002"}}) {
        const auto req = datagram(kMediaRequest, id, "", 1);
        ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        receiveOne(fd, buf, sizeof buf);
    }
    const auto audio = datagram(kAudioData, "10001", "10002", 60);
    const int burst = static_cast<int>(state.range(0));
    int64_t forwarded = 0, lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            ::sendto(alice, audio.data(), audio.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        }
        // Reading stops at the first one-second timeout, and the rest of the burst counts as lost:
        // with a burst of 64, a timeout at i = 60 adds 4 to lost.
        for (int i = 0; i < burst; ++i) {
            if (receiveOne(bob, buf, sizeof buf)) {
                ++forwarded;
            } else {
                lost += burst - i;
                break;
            }
        }
    }
    state.SetItemsProcessed(forwarded);
    state.counters["lost"] = static_cast<double>(lost);
    ::close(alice);
    ::close(bob);
}
BENCHMARK(RelayForwardAudio)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
