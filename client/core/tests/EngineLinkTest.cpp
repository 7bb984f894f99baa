// The engine connection against a scripted loopback server.
#include <clientcore/link/ServerLink.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedServer.h>

#include <atomic>
#include <chrono>

using namespace clientcore;

TEST(EngineLink, ACallWaitsForItsAnswerAtMostItsTimeOut) {
    testsupport::ScriptedServer server;
    std::atomic<bool> answer{false};
    server.setFunctionScript([&answer](const testsupport::Request& r) {
        return answer.load() ? std::optional<XVarArray>(r.arguments) : std::nullopt;
    });
    auto link = makeEngineLink();
    ASSERT_TRUE(link->open(
        {"127.0.0.1", static_cast<uint16_t>(server.port()), "game", "VUvovEV", std::nullopt}, {},
        {}));
    XVarArray args;
    args.WriteStr("x");

    struct Case {
        bool answered;
        int timeoutMs;
    };
    // Two time-outs well apart: a silent peer holds the call for as long as
    // the given time-out, not for the engine's fixed ten seconds.
    for (const Case c : {Case{false, 300}, Case{false, 1500}, Case{true, 300}}) {
        answer = c.answered;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(link->call("KUMsgEx", args, true, c.timeoutMs), c.answered) << c.timeoutMs;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (!c.answered) {
            EXPECT_GE(waited, c.timeoutMs - 20) << c.timeoutMs;
        }
        EXPECT_LT(waited, c.timeoutMs + 3000) << c.timeoutMs;
    }
    link->close();
}
