// Stopping the server (what SIGTERM does) while messages pour in loses none
// the server acknowledged: each reached its recipient or waits in the store.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

TEST(ServerStop, StopUnderLoadLosesNoAcknowledgedMessage) {
    auto dir = std::filesystem::temp_directory_path() /
               ("zevi-stop-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    ServerOptions o;
    o.port = 0;
    o.fastPasswordHashing = true;
    o.databasePath = (dir / "zevi.db").string();
    // Both offline caps are raised far above the flood, so no stored message is dropped for the
    // caps, which would look like a loss.
    o.offlineMessageLimit = 100000;
    o.offlinePerSenderLimit = 100000;
    auto server = std::make_unique<EmbeddedServer>(o);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    for (const char* n : {"10001", "10002", "10003"})
        ASSERT_TRUE(server->createAccount(n, "pw", n));
    for (const char* to : {"10002", "10003"}) server->addFriend("10001", to, "");

    WireClient b(server->port());  // online; 10003 stays offline
    ASSERT_TRUE(b.open() && b.login("10002", "pw"));
    std::atomic<int> sent{0};
    // Written only by the sender thread and read by the main thread only after join, so it needs
    // no lock.
    std::vector<std::pair<std::string, std::string>> acknowledged;  // recipient, body
    std::thread sender([&] {
        WireClient a(server->port());
        if (!a.open() || !a.login("10001", "pw")) return;
        for (int n = 0; n < 20000; ++n) {
            std::string to = n % 2 ? "10003" : "10002";
            // A pair is recorded only after the server answered 1; a message in flight when the
            // server stops is never counted as acknowledged.
            if (a.call("KUMsg", {Value::s(to), Value::i(0), Value::b(std::to_string(n))}) != 1)
                return;  // the server went away
            acknowledged.emplace_back(to, std::to_string(n));
            ++sent;
        }
    });
    // Waits until 300 messages are acknowledged or about 5000 ms have passed, so the stop lands in
    // the middle of the flood.
    for (int k = 0; k < 5000 && sent < 300; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->stop();
    sender.join();
    ASSERT_GE(acknowledged.size(), 300u) << "the flood did not start";

    EXPECT_TRUE(b.closedByServer());
    std::set<std::pair<std::string, std::string>> arrived;
    // events(0) collects what b had already received before its connection closed.
    for (const auto& p : b.events(0))
        if (p.name == "OnKUMsg" && p.args.size() > 6) arrived.emplace("10002", p.args[6].text);
    // Opens the database file directly to read the stored offline messages for both recipients.
    Store store(o.databasePath, true);
    for (const char* n : {"10002", "10003"})
        for (const OfflineEntry& e : store.offlineFor(n)) arrived.emplace(n, e.message.body);
    size_t lost = 0;
    // An acknowledged pair found neither among b's events nor in the store counts as lost.
    for (const auto& m : acknowledged) lost += arrived.count(m) == 0;
    EXPECT_EQ(lost, 0u) << "of " << acknowledged.size() << " acknowledged";
    server.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
