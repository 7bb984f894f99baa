/*
 * FakeServer holds what a test sees of the server connection: the calls made, the open and close
 * counts, canned results, and the handlers the client registered. FakeLink is the ServerLink the
 * client code drives. Every FakeLink built on the same shared FakeServer writes into it. open
 * stores the event and disconnect handlers and close clears them, so fire and loseConnection reach
 * the client only while a link is open. All shared state is guarded by mutex, and each recorded
 * call wakes changed.
 */
#pragma once
// A stand-in for the server connection: records every call and lets a test
// deliver events and lose the connection.
#include <clientcore/link/ServerLink.h>

#include <platform/Event.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

struct FakeServer {
    struct Call {
        std::string name;
        XVarArray args;
        bool waitResult = false;
        int timeoutMs = 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    int opens = 0;
    int closes = 0;
    // When set, open still counts the attempt in opens but returns false, leaving the handlers of
    // any earlier open in place.
    bool refuseOpen = false;
    std::map<std::string, XVarArray> results;  // what callForResult answers, by function
    clientcore::ServerLink::EventHandler onEvent;
    clientcore::ServerLink::DisconnectHandler onDisconnect;

    void fire(const std::string& event, XVarArray args) {
        // The handler is copied under the lock and called after the lock is released. A handler
        // that reaches back into call or close takes the same non-recursive mutex and would
        // otherwise deadlock. With no link open the handler is empty and the event is dropped.
        clientcore::ServerLink::EventHandler h;
        {
            std::lock_guard lock(mutex);
            h = onEvent;
        }
        if (h) h(event, args);
    }
    void loseConnection() {
        // Same copy-then-call order as fire. After close the handler is null, so a loss reported
        // then does nothing.
        clientcore::ServerLink::DisconnectHandler h;
        {
            std::lock_guard lock(mutex);
            h = onDisconnect;
        }
        if (h) h();
    }
    // The calls of one name made so far.
    std::vector<XVarArray> callsOf(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<XVarArray> out;
        for (auto& c : calls)
            if (c.name == name) out.push_back(c.args);
        return out;
    }
    std::vector<Call> allCalls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& c : calls) out.push_back(c.name);
        return out;
    }
};

class FakeLink : public clientcore::ServerLink {
public:
    // The server is shared, so every link a session creates records into the one FakeServer the
    // test reads, and that server outlives the links.
    explicit FakeLink(std::shared_ptr<FakeServer> server) : server_(std::move(server)) {}
    bool open(const Endpoint&, EventHandler onEvent, DisconnectHandler onDisconnect) override {
        std::lock_guard lock(server_->mutex);
        ++server_->opens;
        if (server_->refuseOpen) return false;
        server_->onEvent = std::move(onEvent);
        server_->onDisconnect = std::move(onDisconnect);
        open_ = true;
        return true;
    }
    bool call(const std::string& name, const XVarArray& args, bool waitResult,
              int timeoutMs) override {
        std::lock_guard lock(server_->mutex);
        server_->calls.push_back({name, args, waitResult, timeoutMs});
        server_->changed.notify_all();
        return true;
    }
    // Recorded like call(); the result is the one the test put in results
    // for that name (none: no result came).
    bool callForResult(const std::string& name, const XVarArray& args, XVarArray& result,
                       int timeoutMs) override {
        std::lock_guard lock(server_->mutex);
        server_->calls.push_back({name, args, true, timeoutMs});
        server_->changed.notify_all();
        auto it = server_->results.find(name);
        // With no canned result the call returns false and leaves result untouched.
        if (it == server_->results.end()) return false;
        result = it->second;
        return true;
    }
    void close() override {
        std::lock_guard lock(server_->mutex);
        ++server_->closes;
        server_->onEvent = nullptr;
        server_->onDisconnect = nullptr;
        open_ = false;
    }
    bool isOpen() const override { return open_; }

private:
    std::shared_ptr<FakeServer> server_;
    bool open_ = false;
};
