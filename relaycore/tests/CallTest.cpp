// Function calls, results and their handlers.

#include <platform/MessagePump.h>

#include "EngineFixture.h"

using enginetest::Engine;
using enginetest::Recorder;

namespace {

// Builds an argument array of string elements in the given order.
XVarArray strings(std::initializer_list<const char*> items) {
    XVarArray a;
    for (const char* s : items) a.WriteStr(s);
    return a;
}

}  // namespace

TEST_F(Engine, CallWithResultReturnsItAndTheResultHandlerGetsItToo) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetFuncReult("KUMsgEx", &recorder, &Recorder::OnResult);
    // The script answers with "ack:" plus the function name, then the request's wire flag.
    server.setFunctionScript([](const testsupport::Request& r) -> std::optional<XVarArray> {
        XVarArray answer;
        answer.WriteStr("ack:" + r.name);
        answer.WriteInt(r.flag);
        return answer;
    });

    const XVarArray args = strings({"1001", "hello"});
    XVarArray result;
    ASSERT_TRUE(proxy->ActOneFunc("KUMsgEx", args, &result));
    std::string s;
    int32_t flag = -1;
    ASSERT_TRUE(result.ReadStr(s));
    ASSERT_TRUE(result.ReadInt(flag));
    EXPECT_EQ(s, "ack:KUMsgEx");
    // 1 is the negated false object flag carried on the wire.
    EXPECT_EQ(flag, 1);

    const auto requests = server.requests();
    // Command 3 is a function call, and its arguments travel byte for byte.
    EXPECT_EQ(requests.back().head.command, 3);
    EXPECT_EQ(requests.back().arguments.Bytes(), args.Bytes());

    // The same answer is also queued for the result handler, which runs on a delivery thread, not
    // the caller's.
    ASSERT_TRUE(recorder.waitFor(1));
    const auto d = recorder.deliveries();
    EXPECT_EQ(d[0].kind, "result");
    EXPECT_EQ(d[0].name, "KUMsgEx");
    EXPECT_EQ(d[0].proxy, proxy);
    EXPECT_EQ(d[0].arguments.Bytes(), result.Bytes());
    EXPECT_NE(d[0].thread, std::this_thread::get_id());
}

TEST_F(Engine, CallWithoutResultReturnsAtOnceAndOnlyTheHandlerSeesTheAnswer) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetFuncReult("LoginKU", &recorder, &Recorder::OnResult);
    EXPECT_TRUE(proxy->ActOneFunc("LoginKU", strings({"1001", "pw"}), nullptr));
    // A call to a function with no result handler still succeeds, but its answer reaches nobody.
    EXPECT_TRUE(proxy->ActOneFunc("Unhandled", strings({"x"}), nullptr));
    ASSERT_TRUE(recorder.waitFor(1));
    // An empty argument list travels as a one-array body and comes back empty.
    EXPECT_TRUE(proxy->ActOneFunc("LoginKU", XVarArray(), nullptr));
    ASSERT_TRUE(recorder.waitFor(2));
    const auto d = recorder.deliveries();
    EXPECT_EQ(d[0].arguments.Bytes(), strings({"1001", "pw"}).Bytes());
    EXPECT_EQ(d[1].arguments.GetVarArrayBufSize(), 0);
    // The answer to Unhandled produced no delivery, so exactly two arrive.
    EXPECT_EQ(recorder.count(), 2u);
}

TEST_F(Engine, ObjectFlagTrueTravelsAsZero) {
    ASSERT_NE(open(), nullptr);
    // A second object opened with objectFlag true sends flag 0 and is found in the true table.
    XClientShareObject* other = ctrl.GetOneNetShareObject("game", "Board", true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(server.requests().back().flag, 0);
    XVarArray result;
    ASSERT_TRUE(other->ActOneFunc("Echo", strings({"x"}), &result));
    EXPECT_EQ(server.requests().back().flag, 0);
    EXPECT_EQ(other->GetOwner()->FindOneShareObject("Board", true), other);
}

TEST_F(Engine, CallsFromManyThreadsEachGetTheirOwnResult) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // 4 threads make 50 calls each, with distinct values t*1000+i, for example 3042 for t 3 and i
    // 42. Frame numbers keep each answer with its own caller.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                XVarArray args, result;
                args.WriteInt(t * 1000 + i);
                int32_t back = -1;
                if (!proxy->ActOneFunc("Echo", args, &result) || !result.ReadInt(back) ||
                    back != t * 1000 + i) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Engine, WaitingOnTheGuiThreadKeepsItsEventsFlowing) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> pumped{0};
    // The pump counts and reports true only on the test's thread, so WaitForAnswer treats that
    // thread as a GUI thread and wakes at least every 2 ms.
    platform::setMessagePump([&] {
        if (std::this_thread::get_id() != gui) return false;
        ++pumped;
        return true;
    });
    // The server takes a while to answer; the waiting thread is served meanwhile.
    server.setFunctionScript([](const testsupport::Request& r) -> std::optional<XVarArray> {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return r.arguments;
    });
    XVarArray result;
    const bool ok = proxy->ActOneFunc("Slow", strings({"x"}), &result);
    platform::setMessagePump({});
    EXPECT_TRUE(ok);
    // A 60 ms answer in 2 ms slices allows about 30 pumps, and 10 leaves room for scheduling
    // delays.
    EXPECT_GE(pumped.load(), 10);
}
