// Packing and unpacking of 64 KB blocks of text-like data.
#include <tamp/tamp.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

// Builds exactly n bytes by appending randomly chosen fragments from the list, with a digit after
// about one fragment in four, then truncating the overshoot. The fixed seed 42 gives the same
// block on every run, so both benchmarks always work on identical input.
std::vector<std::uint8_t> textBlock(std::size_t n) {
    static const char* words[] = {"select ",   "UserTel",    ", ",           "UserName ", "from ",
                                  "UserBase ", "where ",     "ID>",          "'",         "1024",
                                  "Address ",  "LoginTime ", "is not null ", "order by ", "\r\n",
                                  "top 10 ",   "Sex ",       "and ",         "like '",    "%' "};
    std::mt19937 rng(42);
    std::vector<std::uint8_t> b;
    while (b.size() < n) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::strlen(w));
        if (rng() % 4 == 0) b.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
    }
    b.resize(n);
    return b;
}

constexpr std::size_t kBlock = 64 * 1024;

void BM_YaData(benchmark::State& state) {
    const auto src = textBlock(kBlock);
    // The buffer is ten times the input. length is reset to that capacity before every call
    // because the call receives it by pointer and may change it.
    std::vector<std::uint8_t> out(src.size() * 10);
    for (auto _ : state) {
        std::size_t length = out.size();
        benchmark::DoNotOptimize(
            tamp::YaData(src.data(), src.size(), out.data(), &length, nullptr));
    }
    // Throughput counts the 64 KB of unpacked input per iteration, so both benchmarks report rates
    // against the same size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_YaData);

void BM_UnYaData(benchmark::State& state) {
    const auto src = textBlock(kBlock);
    // The block is packed once outside the loop, so only unpacking is timed. Each iteration checks
    // that the unpacked length matches the source.
    const auto packed = tamp::pack(src);
    std::vector<std::uint8_t> out(src.size());
    for (auto _ : state) {
        std::size_t length = 0;
        benchmark::DoNotOptimize(
            tamp::UnYaData(packed.data(), packed.size(), out.data(), out.size(), &length));
        if (length != src.size()) state.SkipWithError("unpacked length differs");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_UnYaData);

}  // namespace

BENCHMARK_MAIN();
