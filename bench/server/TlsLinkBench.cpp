// The messaging link inside TLS against the plain one, side by side in one
// run: messages per second from one client to another through the server
// (both clients on the port under test), and the server memory an idle TLS
// session costs over a plain one.
//
// UNFINISHED: in the first runs BM_Messages could not log its clients in
// (not investigated yet) and the memory figure of the plain sessions came
// out negative (the heap counters of the whole process are too coarse for
// it): neither gives figures yet, see bench/README.md.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <testsupport/TlsPeers.h>
#include <wireline/wireline.h>

#include <memory>
#include <vector>

#include "EngineClient.h"
#include "zeviserver/EmbeddedServer.h"

using zeviserver::Value;
using zeviserver::test::EngineClient;

namespace {

struct Fixture {
    testsupport::TestPki pki;
    std::unique_ptr<zeviserver::EmbeddedServer> server;
    wireline::TlsPolicy policy;
    Fixture() {
        zeviserver::ServerOptions o;
        o.port = 0;
        o.tlsPort = 0;
        o.tlsCertificateFile = pki.selfSigned.certificateFile;
        o.tlsKeyFile = pki.selfSigned.keyFile;
        o.fastPasswordHashing = true;
        o.connectionsPerAddress = 100000;
        server = std::make_unique<zeviserver::EmbeddedServer>(o);
        server->start();
        for (const char* n : {"10001", "10002"}) server->createAccount(n, "pw", n);
        policy.systemStore = false;
        policy.pinnedFingerprint = pki.selfSigned.fingerprint;
    }
    uint16_t port(bool tls) const { return tls ? server->tlsPort() : server->port(); }
    const wireline::TlsPolicy* tls(bool on) const { return on ? &policy : nullptr; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Batches of 100 messages of 200 bytes, each batch waited for at the receiver.
void BM_Messages(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    Fixture& f = fixture();
    EngineClient a(f.port(tls), f.tls(tls)), b(f.port(tls), f.tls(tls));
    if (!a.login("10001", "pw") || !b.login("10002", "pw")) return state.SkipWithError("no login");
    const std::string text(200, 'm');
    constexpr int kBatch = 100;
    for (auto _ : state) {
        for (int k = 0; k < kBatch; ++k)
            a.post("KUMsg", {Value::s("10002"), Value::i(0), Value::b(text)});
        for (int k = 0; k < kBatch; ++k)
            if (!b.waitEvent("OnKUMsg")) return state.SkipWithError("a message was lost");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel(tls ? "TLS" : "plain");
}
BENCHMARK(BM_Messages)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// N idle sessions (connected, handshake done, nothing else): bytes the
// process holds per session, client side included. The difference of the
// TLS and the plain figure is what TLS adds (both ends of each link).
void BM_IdleSessionMemory(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    constexpr int kSessions = 100;
    Fixture& f = fixture();
    double perSession = 0;
    struct Quiet {
        static void callback(NetHandle, void*, int, const unsigned char*, int) {}
    };
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        std::vector<NetHandle> links;
        for (int k = 0; k < kSessions; ++k) {
            NetHandle h = tls ? GetOneNetTls("127.0.0.1", f.port(true), f.policy, nullptr,
                                             &Quiet::callback, nullptr)
                              : GetOneNet("127.0.0.1", f.port(false), nullptr, &Quiet::callback);
            if (h) links.push_back(h);
        }
        // A round trip on the last one: the server has taken them all by now.
        if (!links.empty()) {
            EngineClient probe(f.port(tls), f.tls(tls));
            benchmark::DoNotOptimize(probe.ready());
        }
        const size_t after = mallinfo2().uordblks;
        perSession = static_cast<double>(after - before) / static_cast<double>(links.size());
        for (NetHandle h : links) CloseNet(h);
    }
    state.counters["bytes_per_session"] = perSession;
    state.SetLabel(tls ? "TLS" : "plain");
}
BENCHMARK(BM_IdleSessionMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
