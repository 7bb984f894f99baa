// Speed of the wire codec: argument lists and cutting a stream into packets.

#include <benchmark/benchmark.h>
#include <varpack/varpack.h>

#include <string>
#include <vector>

namespace {

// Write one int, one 32-byte string and one 256-byte block into a fresh array
// and read all three back.
void ArgumentListRoundTrip(benchmark::State& state) {
    const std::string text(32, 's');
    const std::vector<unsigned char> block(256, 0xAB);
    std::string textOut;
    std::vector<unsigned char> blockOut;
    int32_t i = 0;
    for (auto _ : state) {
        XVarArray a;
        a.WriteInt(i);
        a.WriteStr(text);
        a.WriteBytes(block.data(), static_cast<int>(block.size()));
        int32_t back = 0;
        const bool ok = a.ReadInt(back) && a.ReadStr(textOut) && a.ReadBytes(blockOut);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(back);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ArgumentListRoundTrip);

// A stream of 100-byte event packets fed in 2560-byte chunks, each chunk
// followed by UnPack until no whole packet is left, as the receive routine does.
void UnPackStream(benchmark::State& state) {
    CBasePack builder;
    XVarArray args;
    args.WriteStr(std::string(44, 'x'));
    std::vector<unsigned char> packet;
    int frame = 0;
    builder.PackSoarkEvent(packet, frame, "game", "VUvovEV", 1, "OnKUMsg", args);
    if (packet.size() != 100) {
        state.SkipWithError("packet is not 100 bytes");
        return;
    }
    std::vector<unsigned char> stream;
    for (int n = 0; n < 2000; ++n) stream.insert(stream.end(), packet.begin(), packet.end());

    int64_t packets = 0;
    for (auto _ : state) {
        CBasePack pack;
        for (std::size_t at = 0; at < stream.size(); at += 2560) {
            const int n = static_cast<int>(std::min<std::size_t>(2560, stream.size() - at));
            pack.AddBuffer(stream.data() + at, n);
            _BASE_COM_HEAD head;
            bool discarded = false;
            for (;;) {
                std::vector<XVarArray> arrays;
                if (!pack.UnPack(head, arrays, discarded)) break;
                benchmark::DoNotOptimize(arrays.data());
                ++packets;
            }
        }
    }
    if (packets != static_cast<int64_t>(state.iterations()) * 2000)
        state.SkipWithError("lost packets");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}
BENCHMARK(UnPackStream);

}  // namespace

BENCHMARK_MAIN();
