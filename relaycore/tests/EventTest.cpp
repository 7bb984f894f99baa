// Server events, subscriptions and the handlers called on the calling thread.

#include <platform/Gbk.h>

#include "EngineFixture.h"

using enginetest::Engine;
using enginetest::Recorder;

namespace {

XVarArray oneInt(int v) {
    XVarArray a;
    a.WriteInt(v);
    return a;
}

// v starts at -1, so -1 is the result whenever ReadInt leaves it unwritten.
int intOf(XVarArray a) {
    int32_t v = -1;
    a.ReadInt(v);
    return v;
}

std::string textOf(XVarArray a) {
    std::string s;
    a.ReadStr(s);
    return s;
}

// Two packets sent in one write, so they reach the client in one chunk.
std::vector<unsigned char> twoEvents(const char* first, const char* second) {
    CBasePack pack;
    std::vector<unsigned char> a, b;
    int frame = 0;
    pack.PackSoarkEvent(a, frame, "game", "VUvovEV", 1, first, oneInt(1));
    pack.PackSoarkEvent(b, frame, "game", "VUvovEV", 1, second, oneInt(2));
    // One buffer holding both packets, so the client has to split two packets out of a single
    // read.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(Engine, EventsArriveInOrderOneAtATime) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnEvent);
    proxy->AttachXNetEvent("OnKUUp", &recorder, &Recorder::OnEvent);
    // Waiting for four requests lets both subscriptions reach the server; index 2 is the OnKUMsg
    // subscription, sent with command 4 and flag 1.
    ASSERT_TRUE(server.waitForRequests(4, 5000));
    EXPECT_EQ(server.requests()[2].head.command, 4);
    EXPECT_EQ(server.requests()[2].name, "OnKUMsg");
    EXPECT_EQ(server.requests()[2].flag, 1);

    // The first handler dawdles; the second must still wait for it.
    recorder.beforeEvent = [](const char* name) {
        if (std::string(name) == "OnKUMsg")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(server.sendRaw(twoEvents("OnKUMsg", "OnKUUp")));
    ASSERT_TRUE(recorder.waitFor(2));
    const auto d = recorder.deliveries();
    EXPECT_EQ(d[0].name, "OnKUMsg");
    EXPECT_EQ(intOf(d[0].arguments), 1);
    EXPECT_EQ(d[1].name, "OnKUUp");
    EXPECT_EQ(intOf(d[1].arguments), 2);
    EXPECT_EQ(d[0].proxy, proxy);
    // Both handlers ran on one engine thread, not the test's, and the peak of 1 shows OnKUUp did
    // not start while OnKUMsg slept its 20 ms.
    EXPECT_EQ(d[0].thread, d[1].thread);
    EXPECT_NE(d[0].thread, std::this_thread::get_id());
    EXPECT_EQ(recorder.maxConcurrentEvents(), 1);
}

TEST_F(Engine, EventsForOtherObjectsFlagsOrNamesAreDropped) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnEvent);
    // A 52-byte name cannot fit the packet's name field, so an event under it never matches; the
    // 51-byte name does match.
    const std::string longName(52, 'E');  // longer than a packet's name field
    proxy->AttachXNetEvent(longName, &recorder, &Recorder::OnEvent);
    const std::string name51 = "On" + std::string(49, 'x');
    proxy->AttachXNetEvent(name51, &recorder, &Recorder::OnEvent);

    server.sendEvent("Nobody", 1, "OnKUMsg", oneInt(1));   // never obtained
    server.sendEvent("VUvovEV", 0, "OnKUMsg", oneInt(2));  // the other flag's table
    server.sendEvent("VUvovEV", 1, "OnUnknown", oneInt(3));
    server.sendEvent("VUvovEV", 1, longName, oneInt(4));
    server.sendEvent("VUvovEV", 1, name51, oneInt(5));
    server.sendEvent("VUvovEV", 7, "OnKUMsg", oneInt(6));  // any non-zero value is flag false
    // Of the six events only the ones carrying 5 and 6 may arrive; the size check also catches any
    // extra delivery that came in by then.
    ASSERT_TRUE(recorder.waitFor(2));
    const auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(intOf(d[0].arguments), 5);
    EXPECT_EQ(d[0].name, name51.substr(0, 31));  // delivery names hold 31 bytes
    EXPECT_EQ(intOf(d[1].arguments), 6);
}

TEST_F(Engine, SecondHandlerForAnEventIsNotKeptButSubscribesAgain) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnEvent);
    // Re-attaching with OnOtherEvent still sends a subscription (requests()[3]), but the delivery
    // kind stays "event", so the first handler is the one kept.
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnOtherEvent);
    ASSERT_TRUE(server.waitForRequests(4, 5000));
    EXPECT_EQ(server.requests()[3].name, "OnKUMsg");
    server.sendEvent("VUvovEV", 1, "OnKUMsg", oneInt(1));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.deliveries()[0].kind, "event");
}

TEST_F(Engine, LocalRaisingAndTheImmediateVariantsRunOnTheCallingThread) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    proxy->AttachXNetEvent("Run", &recorder, &Recorder::OnEvent);
    proxy->AttachXNetEvent("Other", &recorder, &Recorder::OnEvent);
    proxy->AttachXNetFuncReult("F", &recorder, &Recorder::OnResult);

    // RunOutFunc and EventOutFuncBAK return false when a handler ran and true when the name has
    // none; OutFuncResultBAK is the other way round, true when a result handler exists.
    EXPECT_FALSE(proxy->RunOutFunc("Run"));
    EXPECT_FALSE(proxy->RunOutFunc("Other"));
    EXPECT_TRUE(proxy->RunOutFunc("Missing"));
    XVarArray args = oneInt(9);
    EXPECT_FALSE(proxy->EventOutFuncBAK("Run", args));
    EXPECT_TRUE(proxy->EventOutFuncBAK("Missing", args));
    EXPECT_TRUE(proxy->OutFuncResultBAK("F", args));
    EXPECT_FALSE(proxy->OutFuncResultBAK("G", args));

    const auto d = recorder.deliveries();
    // Four deliveries: the raisings of Run and Other, EventOutFuncBAK's Run and the F result; the
    // Missing and G calls add none.
    ASSERT_EQ(d.size(), 4u);
    for (const auto& x : d) EXPECT_EQ(x.thread, std::this_thread::get_id());
    // The argument text is GBK and is converted to UTF-8 before it is compared.
    EXPECT_EQ(platform::gbk::toUtf8(textOf(d[0].arguments)), "触发事件Run");
    EXPECT_EQ(platform::gbk::toUtf8(textOf(d[1].arguments)), "触发事件Run2");
    EXPECT_EQ(d[2].name, "Run");
    EXPECT_EQ(d[3].kind, "result");
}

TEST_F(Engine, ClosingDropsUndeliveredEvents) {
    XClientShareObject* proxy = open();
    ASSERT_NE(proxy, nullptr);
    XClientOneNet* connection = proxy->GetOwner();
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnEvent);
    std::atomic<bool> entered{false};
    // The first handler holds the event thread until the connection is being
    // closed; what is queued behind it must then be dropped, not delivered.
    recorder.beforeEvent = [&](const char*) {
        entered = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The deadline keeps the handler from blocking the engine thread forever if the close
        // never begins.
        while (!connection->IsStopping() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int i = 0; i < 3; ++i) server.sendEvent("VUvovEV", 1, "OnKUMsg", oneInt(i));
    XVarArray result;  // a round trip: all three events have been queued once it returns
    ASSERT_TRUE(proxy->ActOneFunc("Echo", oneInt(0), &result));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!entered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(entered);
    ctrl.CloseOneNet("game");
    // Read right after CloseOneNet returns: the held event counts, the two queued behind it must
    // not.
    EXPECT_EQ(recorder.count(), 1u);
}

TEST(CallerDelivery, QueuedResultsAndEventsRunOnlyWhenTheCallerDeliversThem) {
    // No socket and no delivery threads: packets go straight to the receive
    // routine and the handlers run inside DeliverQueued.
    XClientNetCtrl ctrl;
    // Caller delivery: received packets are queued, and handlers run only inside DeliverQueued on
    // the thread that calls it.
    XClientOneNet connection(&ctrl, XClientOneNet::Delivery::Caller);
    XClientShareObject* proxy = connection.GetOneShareObject("VUvovEV", false);
    ASSERT_NE(proxy, nullptr);
    Recorder recorder;
    proxy->AttachXNetEvent("OnKUMsg", &recorder, &Recorder::OnEvent);
    proxy->AttachXNetFuncReult("F", &recorder, &Recorder::OnResult);

    CBasePack pack;
    std::vector<unsigned char> event, result;
    int frame = 0;
    pack.PackSoarkEvent(event, frame, "game", "VUvovEV", 1, "OnKUMsg", oneInt(1));
    CBasePack::PackRetRunFunc(result, 7, "game", "VUvovEV", true, "F", oneInt(2));
    event.insert(event.end(), result.begin(), result.end());
    // The combined buffer goes straight into the receive routine; with Caller delivery no handler
    // has run yet, so the count is still 0.
    XClientNetCtrl::OnNetReceive(nullptr, &connection, kNetData, event.data(),
                                 static_cast<int>(event.size()));
    EXPECT_EQ(recorder.count(), 0u);

    // Returns how many handlers ran: 2, with the result first although its packet came after the
    // event.
    EXPECT_EQ(connection.DeliverQueued(), 2);
    const auto d = recorder.deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].kind, "result");  // results first, then events
    EXPECT_EQ(intOf(d[0].arguments), 2);
    EXPECT_EQ(d[1].kind, "event");
    EXPECT_EQ(intOf(d[1].arguments), 1);
    for (const auto& x : d) {
        EXPECT_EQ(x.thread, std::this_thread::get_id());
        EXPECT_EQ(x.proxy, proxy);
    }
    // The queue is empty after the first call, so a second call runs nothing.
    EXPECT_EQ(connection.DeliverQueued(), 0);
    connection.StopDelivery();
}
