// The operator's requests through the control socket, against a running
// server with clients connected over TCP.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "ControlSocket.h"
#include "Sqlite.h"
#include "WireClient.h"
#include "zeviserver/EmbeddedServer.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
using zeviserver::test::WireClient;

namespace {

// Each test gets its own temporary directory that holds the database and the control socket.
class OperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps concurrent runs from sharing a directory.
        dir = std::filesystem::temp_directory_path() /
              ("zevi-op-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        ServerOptions o;
        o.port = 0;
        o.fastPasswordHashing = true;
        o.databasePath = (dir / "zevi.db").string();
        o.controlSocketPath = (dir / "control.sock").string();
        // The flood test keeps up to 2 × 20000 messages for one offline account, and both limits
        // are set above that.
        o.offlineMessageLimit = 100000;
        o.offlinePerSenderLimit = 100000;
        socket = o.controlSocketPath;
        server = std::make_unique<EmbeddedServer>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (const char* n : {"10001", "10002", "10003"})
            ASSERT_TRUE(server->createAccount(n, "pw", n));
    }
    void TearDown() override {
        // The server is destroyed before the directory is removed, so its database and socket
        // files are no longer in use.
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Sends one request line to the control socket and returns the reply text.
    std::string ask(const std::string& line) { return ControlSocket::request(socket, line); }
    // With no number the client only connects. Failures are non-fatal EXPECTs, so the test goes on
    // and reports them.
    std::unique_ptr<WireClient> client(const std::string& number = {}) {
        auto c = std::make_unique<WireClient>(server->port());
        EXPECT_TRUE(c->open());
        if (!number.empty()) {
            EXPECT_TRUE(c->login(number, "pw")) << number;
        }
        return c;
    }
    // The accounts of the session list with their states, "number state" each.
    std::vector<std::string> sessionList() {
        // The reply is "ok" followed by one line per session: number, state, address and seconds.
        // Tests compare the result as an exact vector, so the order of the lines matters.
        std::istringstream in(ask("sessions"));
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "ok");
        std::vector<std::string> out;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string number, state, address, seconds;
            fields >> number >> state >> address >> seconds;
            EXPECT_EQ(address, "127.0.0.1") << line;
            // std::stoll throws if the seconds field is missing.
            EXPECT_GE(std::stoll(seconds), 0) << line;
            out.push_back(number + " " + state);
        }
        return out;
    }

    std::filesystem::path dir;
    std::string socket;
    std::unique_ptr<EmbeddedServer> server;
};

using Lines = std::vector<std::string>;

TEST_F(OperatorTest, ListKickBanAndUnban) {
    auto a = client("10001");
    auto b = client("10002");
    // A session that is not logged in is listed with "-" as its number.
    auto idle = client();  // connected, not logged in
    EXPECT_EQ(sessionList(), (Lines{"- connected", "10001 online", "10002 online"}));

    EXPECT_EQ(ask("kick 10002"), "ok");
    EXPECT_TRUE(b->closedByServer());
    // After the kick the account has no session, so a second kick fails.
    EXPECT_EQ(ask("kick 10002"), "error 10002 is not online");
    auto b2 = client("10002");  // a kicked account may come back

    EXPECT_EQ(ask("ban 10001"), "ok");
    EXPECT_TRUE(a->closedByServer());
    auto again = client();
    // The banned login is refused but the connection stays open. It appears as a second "-
    // connected" and is reused for the login after unban.
    EXPECT_FALSE(again->login("10001", "pw"));
    EXPECT_EQ(sessionList(), (Lines{"- connected", "- connected", "10002 online"}));
    // The ban is kept in the database.
    EXPECT_TRUE(Store((dir / "zevi.db").string(), true).findUser("10001")->banned);

    EXPECT_EQ(ask("unban 10001"), "ok");
    EXPECT_TRUE(again->login("10001", "pw"));

    // Each malformed or refused request has to answer with a line that begins with "error":
    // unknown account, missing argument, shell characters, an extra argument, an argument to
    // sessions, a relative backup path, delete without a number.
    for (const char* bad : {"ban 99999", "unban 99999", "ban", "kick ; rm", "ban 1 0001",
                            "sessions now", "backup relative.db", "delete"})
        EXPECT_EQ(ask(bad).rfind("error", 0), 0u) << bad;
}

TEST_F(OperatorTest, DeletedAccountLosesItsSessionFriendsAndMessages) {
    // 10001 and 10002 are friends both ways, and 10003 lists 10002, so the deletion has to clear
    // friend links on both sides.
    server->addFriend("10001", "10002", "");
    server->addFriend("10002", "10001", "");
    server->addFriend("10003", "10002", "");
    auto a = client("10001");
    ASSERT_EQ(a->call("KUMsg", {Value::s("10003"), Value::i(0), Value::b("kept for c")}), 1);
    auto b = client("10002");
    ASSERT_EQ(b->call("KUMsg", {Value::s("10003"), Value::i(0), Value::b("from b")}), 1);

    EXPECT_EQ(ask("delete 10002"), "ok");
    EXPECT_TRUE(b->closedByServer());
    EXPECT_FALSE(client()->login("10002", "pw"));
    EXPECT_EQ(ask("delete 10002"), "error no account 10002");
    EXPECT_EQ(ask("delete 1000"), "error the administrator account stays");

    Store store((dir / "zevi.db").string(), true);
    EXPECT_FALSE(store.findUser("10002"));
    EXPECT_TRUE(store.friendsOf("10001").empty());
    EXPECT_TRUE(store.friendsOf("10003").empty());
    // Messages others keep from the deleted account stay theirs to read.
    EXPECT_EQ(store.offlineFor("10003").size(), 2u);
    // The number can be given out again, clean.
    ASSERT_TRUE(server->createAccount("10002", "new", "new"));
    EXPECT_TRUE(store.friendsOf("10002").empty());
    EXPECT_TRUE(store.offlineFor("10002").empty());
}

// A copy taken while messages pour in holds every account and every message
// the server acknowledged before the copy was asked for, in order.
TEST_F(OperatorTest, BackupDuringAFloodKeepsEveryAcknowledgedMessage) {
    server->addFriend("10001", "10003", "");
    server->addFriend("10002", "10003", "");
    std::atomic<bool> stop{false};
    // Each sender records how many of its messages were acknowledged. Bodies are "0", "1", … so
    // the copy can be checked for gaps and order.
    std::atomic<int> acknowledged[2] = {0, 0};
    std::vector<std::thread> senders;
    for (int k = 0; k < 2; ++k)
        senders.emplace_back([&, k] {
            auto c = client(k == 0 ? "10001" : "10002");
            for (int n = 0; n < 20000 && !stop; ++n) {
                // A sender stops at its first call that does not return 1.
                if (c->call("KUMsg",
                            {Value::s("10003"), Value::i(0), Value::b(std::to_string(n))}) != 1)
                    return;
                acknowledged[k] = n + 1;
            }
        });
    // Wait until the flood is under way (bounded).
    for (int k = 0; k < 5000 && acknowledged[1] < 50; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Snapshot taken before the backup request. Everything counted here must be in the copy.
    const int before[2] = {acknowledged[0], acknowledged[1]};
    const std::string copy = (dir / "copy.db").string();
    EXPECT_EQ(ask("backup " + copy), "ok");
    stop = true;
    for (auto& t : senders) t.join();
    // Checked after the joins, so the threads are joined even when the flood never started.
    ASSERT_GE(before[1], 50) << "the flood did not start";

    // After an "ok" reply, no ".partial" file is left next to the copy.
    EXPECT_FALSE(std::filesystem::exists(copy + ".partial"));
    Store restored(copy, true);
    std::vector<std::string> numbers;
    for (const UserRecord& u : restored.listAccounts()) numbers.push_back(u.number);
    EXPECT_EQ(numbers, (Lines{"1000", "10001", "10002", "10003"}));
    int next[2] = {0, 0};
    // Per sender, the bodies must run 0, 1, 2, … For example, if before[0] is 120, then at least
    // "0" through "119" from 10001 must be present in that order.
    for (const OfflineEntry& e : restored.offlineFor("10003")) {
        int k = e.message.sender == "10001" ? 0 : 1;
        EXPECT_EQ(e.message.body, std::to_string(next[k])) << "a gap or a reordering";
        ++next[k];
    }
    // At least, not equal: messages acknowledged after the snapshot may also be in the copy.
    EXPECT_GE(next[0], before[0]);
    EXPECT_GE(next[1], before[1]);
}

}  // namespace
