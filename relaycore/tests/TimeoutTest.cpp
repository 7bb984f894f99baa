// A silent server: the synchronous limit, and answers that come too late.

#include "EngineFixture.h"

using enginetest::Engine;
using enginetest::Recorder;

TEST_F(Engine, SilentServerTimesOutAfterTenSecondsAndALateAnswerOnlyReachesTheHandler) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetFuncReult("Slow", &recorder, &Recorder::OnResult);
    // Returning an empty optional makes the server leave every call unanswered.
    server.setFunctionScript(
        [](const testsupport::Request&) { return std::optional<XVarArray>(); });

    XVarArray args, result;
    args.WriteInt(1);
    result.WriteStr("untouched");
    // A copy of result's bytes, used to prove that neither the timeout nor the late answer writes
    // into result.
    const XVarArray before = result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(proxy->ActOneFunc("Slow", args, &result));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Without a timeout argument the synchronous call gives up after ten seconds; two seconds of
    // slack absorb scheduling delay.
    EXPECT_GE(waited, std::chrono::milliseconds(10000));
    EXPECT_LT(waited, std::chrono::milliseconds(12000));
    EXPECT_EQ(result.Bytes(), before.Bytes());

    // The late answer reuses the frame of the call that timed out, so it is matched to Slow's
    // result handler and not to the finished synchronous call.
    const int32_t frame = server.requests().back().head.frame;
    XVarArray late;
    late.WriteStr("late");
    ASSERT_TRUE(server.sendFunctionAnswer(frame, "VUvovEV", true, "Slow", late));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.deliveries()[0].arguments.Bytes(), late.Bytes());
    EXPECT_EQ(result.Bytes(), before.Bytes());
}

TEST_F(Engine, ACallWithItsOwnTimeOutWaitsThatLong) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    server.setFunctionScript(
        [](const testsupport::Request&) { return std::optional<XVarArray>(); });
    XVarArray args, result;
    args.WriteInt(1);
    // Each given timeout is checked separately, with 3000 ms of slack above it.
    for (const int timeoutMs : {200, 900}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(proxy->ActOneFunc("Slow", args, &result, timeoutMs));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(timeoutMs)) << timeoutMs;
        EXPECT_LT(waited, std::chrono::milliseconds(timeoutMs + 3000)) << timeoutMs;
    }
}
