// A synchronous function call with a result, from a worker thread, against a
// loopback server that answers at once.

#include <benchmark/benchmark.h>
#include <relaycore/relaycore.h>
#include <testsupport/ScriptedServer.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Supplies only the disconnect handler that GetOneAppNet takes as its callback; the handler does
// nothing.
class Client : public XRunShareObjectBase {
public:
    void OnDisconnect(XClientShareObject*, const char*, XVarArray&, uintptr_t) {}
};

void ActOneFuncRoundTrip(benchmark::State& state) {
    testsupport::ScriptedServer server;
    XClientNetCtrl ctrl;
    Client client;
    if (!ctrl.GetOneAppNet("127.0.0.1", static_cast<unsigned>(server.port()), "game", &client,
                           &Client::OnDisconnect)) {
        state.SkipWithError("cannot open the application");
        return;
    }
    XClientShareObject* proxy = ctrl.GetOneNetShareObject("game", "VUvovEV", false);
    if (proxy == nullptr) {
        state.SkipWithError("cannot obtain the object");
        ctrl.CloseOneNet("game");
        return;
    }
    // The arguments are built once and reused for every call.
    XVarArray args;
    args.WriteStr("1001");
    args.WriteInt(7);
    std::vector<double> micros;
    // Reserved ahead so the vector does not reallocate inside the timed loop.
    micros.reserve(200000);
    for (auto _ : state) {
        XVarArray result;
        const auto start = std::chrono::steady_clock::now();
        // Each call is timed on its own; a failed call's time is recorded before the loop stops.
        const bool ok = proxy->ActOneFunc("KUMsgEx", args, &result);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!ok) {
            state.SkipWithError("call failed");
            break;
        }
    }
    // The connection is closed before the statistics are computed, also when the loop ended on a
    // failure.
    ctrl.CloseOneNet("game");
    if (!micros.empty()) {
        // nth_element places only the middle sample, which is enough for the median: five samples
        // give index 2.
        std::nth_element(micros.begin(), micros.begin() + static_cast<long>(micros.size() / 2),
                         micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
    }
}
BENCHMARK(ActOneFuncRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
