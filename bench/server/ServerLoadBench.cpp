// Throughput, latency and memory of the messaging server under load from
// many loopback clients. The server runs in a child process.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "LoadGenerator.h"
#include "ServerProcess.h"

using namespace zevibench;

namespace {

double percentileUs(std::vector<int64_t> v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return static_cast<double>(v[k]) / 1000.0;
}

// Counters of one measured run of deliveries lasting kRunSeconds.
constexpr int kRunSeconds = 3;
void reportDeliveries(benchmark::State& state, const LoadStats& stats, double serverCpu) {
    state.counters["server_cpu_s"] = serverCpu;
    // Processor time the server spends per delivered message: the figure that
    // does not depend on what else the machine runs.
    state.counters["server_us_per_msg"] =
        stats.delivered ? serverCpu * 1e6 / static_cast<double>(stats.delivered) : 0;
    state.counters["delivered_per_s"] = static_cast<double>(stats.delivered) / kRunSeconds;
    state.counters["p50_us"] = percentileUs(stats.latenciesNs, 0.50);
    state.counters["p99_us"] = percentileUs(stats.latenciesNs, 0.99);
}

// 1,000 clients in 500 friend pairs, each pair keeping messages in flight
// both ways: the highest delivery rate.
void BM_MessageThroughput(benchmark::State& state) {
    ServerProcess server(1000);
    if (!server.ok()) return state.SkipWithError("server did not start");
    LoadGenerator load(server.port(), server.numbers(), ServerProcess::password());
    if (!load.loginAll(std::chrono::seconds(60)))
        return state.SkipWithError("not every client logged in");
    LoadStats stats;
    const double cpuBefore = server.cpuSeconds();
    for (auto _ : state)
        stats = load.pingPong(static_cast<int>(state.range(0)), std::chrono::seconds(kRunSeconds));
    reportDeliveries(state, stats, server.cpuSeconds() - cpuBefore);
}
BENCHMARK(BM_MessageThroughput)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

// The same clients at a fixed total rate: delivery latency at that load.
void BM_MessageLatency(benchmark::State& state) {
    ServerProcess server(1000, static_cast<int>(state.range(1)));
    if (!server.ok()) return state.SkipWithError("server did not start");
    LoadGenerator load(server.port(), server.numbers(), ServerProcess::password());
    if (!load.loginAll(std::chrono::seconds(60)))
        return state.SkipWithError("not every client logged in");
    LoadStats stats;
    const double cpuBefore = server.cpuSeconds();
    for (auto _ : state)
        stats = load.paced(static_cast<int>(state.range(0)), std::chrono::seconds(kRunSeconds));
    reportDeliveries(state, stats, server.cpuSeconds() - cpuBefore);
}
BENCHMARK(BM_MessageLatency)
    ->Args({5000, 2})
    ->Args({20000, 2})
    ->Args({50000, 2})
    ->Args({50000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// 10,000 logged-in sessions kept with keep-alives: the server's memory per session.
void BM_IdleSessions(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    ServerProcess server(sessions);
    if (!server.ok()) return state.SkipWithError("server did not start");
    const long before = server.residentKb();
    LoadGenerator load(server.port(), server.numbers(), ServerProcess::password());
    if (!load.loginAll(std::chrono::seconds(120)))
        return state.SkipWithError("not every client logged in");
    SessionCount counted;
    for (auto _ : state)
        counted = load.keepAlive(std::chrono::milliseconds(1000), std::chrono::seconds(5));
    const long after = server.residentKb();
    state.counters["sessions_held"] = static_cast<double>(counted.held);
    state.counters["sessions_cut"] = static_cast<double>(counted.cut);
    state.counters["sessions_late"] = static_cast<double>(counted.late);
    state.counters["server_rss_mb"] = static_cast<double>(after) / 1024.0;
    state.counters["kb_per_session"] = static_cast<double>(after - before) / sessions;
}
BENCHMARK(BM_IdleSessions)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
