// The operator's socket when the process has run out of descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

#include "ControlSocket.h"

using namespace zeviserver;

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(ControlSocket, AcceptWaitsInsteadOfSpinningWhenDescriptorsRunOut) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime opens descriptors of its own for its checks and
    // reports; with none left it fails in the io thread, not in the server.
    GTEST_SKIP() << "runs without the sanitizers";
#endif
    const auto path = std::filesystem::temp_directory_path() /
                      ("zevi-ctl-" + std::to_string(std::random_device{}()) + ".sock");
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    ControlSocket control(io, [](const std::string& line) { return "ok " + line; });
    std::string error;
    ASSERT_TRUE(control.open(path.string(), &error)) << error;
    std::thread thread([&] { io.run(); });

    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // Use up every descriptor under a lowered limit.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> spare;
    for (int fd; (fd = ::dup(client)) >= 0;) spare.push_back(fd);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = processCpuSeconds() - cpuBefore;

    for (int fd : spare) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LT(cpu, 0.05) << "the accept loop spun";
    // Once descriptors are free again the waiting request is served.
    const std::string request = "ping\n";
    ASSERT_EQ(::write(client, request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    char answer[16] = {};
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ssize_t n = ::read(client, answer, sizeof answer - 1);
    EXPECT_EQ(std::string(answer, n > 0 ? static_cast<size_t>(n) : 0), "ok ping\n");
    ::close(client);
    control.close();
    guard.reset();
    io.stop();
    thread.join();
}

}  // namespace
