#pragma once
// A client engine connected to a scripted loopback server, and a handler
// object that records what the engine delivers.

#include <gtest/gtest.h>
#include <relaycore/relaycore.h>
#include <testsupport/ScriptedServer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

// Another base placed first, so the handler object's XRunShareObjectBase part
// does not sit at its start, as in a window class that also receives events.
struct OtherBase {
    virtual ~OtherBase() = default;
    int padding[4] = {};
};

struct Delivery {
    std::string kind;  // "event", "result" or "disconnect"
    XClientShareObject* proxy;
    std::string name;
    XVarArray arguments;
    std::thread::id thread;
    uintptr_t user;
};

class Recorder : public OtherBase, public XRunShareObjectBase {
public:
    void OnEvent(XClientShareObject* proxy, const char* name, XVarArray& args, uintptr_t user);
    void OnResult(XClientShareObject* proxy, const char* name, XVarArray& args, uintptr_t user);
    void OnOtherEvent(XClientShareObject* proxy, const char* name, XVarArray& args, uintptr_t user);
    void OnDisconnect(XClientShareObject* proxy, const char* name, XVarArray& args, uintptr_t user);

    // Runs inside every event handler before it records (may block).
    std::function<void(const char* name)> beforeEvent;

    bool waitFor(std::size_t count, int timeoutMs = 5000);
    std::vector<Delivery> deliveries();
    std::size_t count();
    int maxConcurrentEvents() const { return maxInside_; }

private:
    void record(const char* kind, XClientShareObject* proxy, const char* name, XVarArray& args,
                uintptr_t user);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Delivery> deliveries_;
    std::atomic<int> inside_{0};
    std::atomic<int> maxInside_{0};
};

class Engine : public ::testing::Test {
protected:
    void TearDown() override { ctrl.CloseOneNet("game"); }

    // Opens "game" and the object "VUvovEV" with flag false.
    XClientShareObject* open();

    testsupport::ScriptedServer server;
    XClientNetCtrl ctrl;
    Recorder recorder;
};

}  // namespace enginetest
