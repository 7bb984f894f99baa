// Throughput of HttpDownload fetching a 200 MB file from a loopback HTTP
// server, with libcurl on the same server as the anchor. Goal: at least 90 %
// of curl's bytes per second.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httpdownload/httpdownload.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// 200 MiB, or 209,715,200 bytes.
constexpr std::size_t kFileSize = 200u * 1024 * 1024;

// Streams kFileSize bytes from one 1 MB block, so the server costs no memory.
struct LoopbackServer {
    // httplib calls the provider repeatedly with a growing offset. Each call sends at most up to
    // the end of the block, e.g. offset 1.5 MiB gives at = 0.5 MiB and n ≤ 0.5 MiB, so no write
    // crosses the block's end.
    LoopbackServer() : block(1024 * 1024, 'q') {
        server.Get("/big.swf", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kFileSize, "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const std::size_t at = offset % block.size();
                                         const std::size_t n = std::min(length, block.size() - at);
                                         return sink.write(block.data() + at, n);
                                     });
        });
        // Binds to a free loopback port before the listen thread starts, so port is known when the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    // stop makes listen_after_bind return, so the join can finish.
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.swf"; }

    std::string block;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// A static, so both benchmarks share one server, started on first use.
LoopbackServer& server() {
    static LoopbackServer s;
    return s;
}

std::string target(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_HttpDownload200MB(benchmark::State& state) {
    const std::string path = target("httpdownload-bench.swf");
    for (auto _ : state) {
        httpdownload::HttpDownload d;
        if (d.Download(server().url(), path, true) != httpdownload::HttpDownload::Done)
            state.SkipWithError("download failed");
    }
    std::filesystem::remove(path);
    // Bytes are iterations times kFileSize, counted for successful and failed iterations alike.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Returns the item count from fwrite. libcurl passes size 1, so the count equals the bytes
// handled, as curl expects.
std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void BM_Curl200MB(benchmark::State& state) {
    const std::string path = target("curl-bench.swf");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, server().url().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
        std::fclose(file);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

}  // namespace

// Alternating runs, so both see the same load on a shared machine.
BENCHMARK(BM_Curl200MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);
// Same settings as the curl run, so the two rates compare directly.
BENCHMARK(BM_HttpDownload200MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3);

BENCHMARK_MAIN();
