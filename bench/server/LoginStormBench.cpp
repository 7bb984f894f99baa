// Logins with real password hashes: many accounts at once, and one real
// login while wrong passwords are in flight.
#include <benchmark/benchmark.h>

#include <memory>

#include "LoadGenerator.h"
#include "ServerProcess.h"
#include "WireClient.h"

using namespace zevibench;
using zeviserver::Value;
using zeviserver::test::WireClient;

namespace {

using Clock = std::chrono::steady_clock;

// N accounts log in at once: seconds until the last is in, and how many
// sessions are still served afterwards (each answers keep-alives for 3 s).
// While the others wait, the clients already in send the keep-alive every
// K seconds, as the real client does every 30 s (K = 0: they stay silent,
// and the server's idle time-out ends those that wait longer than it).
void BM_LoginStorm(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const auto keepAliveEvery = std::chrono::seconds(state.range(1));
    ServerProcess server(accounts, 2, true);
    if (!server.ok()) return state.SkipWithError("server did not start");
    LoadGenerator load(server.port(), server.numbers(), ServerProcess::password());
    double seconds = 0;
    bool allIn = false;
    for (auto _ : state) {
        auto start = Clock::now();
        allIn = load.loginAll(std::chrono::seconds(1800), keepAliveEvery);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["all_in_s"] = allIn ? seconds : -1;
    const SessionCount sessions =
        load.keepAlive(std::chrono::milliseconds(1000), std::chrono::milliseconds(3000));
    state.counters["sessions_held"] = static_cast<double>(sessions.held);
    state.counters["sessions_cut"] = static_cast<double>(sessions.cut);
    state.counters["sessions_late"] = static_cast<double>(sessions.late);
    state.counters["cut_after_silent_s"] = sessions.medianSilenceBeforeCutS;
    state.counters["server_cpu_s"] = server.cpuSeconds();
}
BENCHMARK(BM_LoginStorm)
    ->Args({100, 30})
    ->Args({1000, 30})
    ->Args({1000, 0})
    ->Args({100, 0})  // with ZEVI_BENCH_SESSION_TIMEOUT=5: the idle time-out at small scale
    ->Args({100, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// W wrong-password logins in flight from 10 addresses (127.0.0.10 to .19,
// each connection waiting for its answer), then one real login from
// 127.0.0.2: the time it takes (with 0: a real login on its own, the cost of one check).
void BM_LoginUnderWrongPasswords(benchmark::State& state) {
    const int wrong = static_cast<int>(state.range(0));
    ServerProcess server(2, 2, true);
    if (!server.ok()) return state.SkipWithError("server did not start");
    const zeviserver::Args guess{Value::s(server.numbers()[1]), Value::s("guess"), Value::s("PC"),
                                 Value::b("\2")};
    std::vector<std::unique_ptr<WireClient>> flood;
    for (int k = 0; k < wrong; ++k) {
        flood.push_back(std::make_unique<WireClient>(server.port(), 0x7f00000au + k % 10));
        if (!flood.back()->open()) return state.SkipWithError("flood connection refused");
        flood.back()->send("LoginKU", guess);
    }
    double seconds = 0;
    bool ok = false;
    for (auto _ : state) {
        auto start = Clock::now();
        WireClient user(server.port(), 0x7f000002u);
        ok = user.open() && user.login(server.numbers()[0], ServerProcess::password());
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    int answered = 0;
    for (auto& f : flood) answered += f->event("OnLoginFalse", 0) ? 1 : 0;
    state.counters["login_s"] = ok ? seconds : -1;
    state.counters["wrong_answered_before"] = answered;
}
BENCHMARK(BM_LoginUnderWrongPasswords)
    ->Arg(0)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
