#pragma once
// A test client built on the real client engine: one connection to the
// server, the share object "VUvovEV", and every event recorded in arrival
// order for the test to wait on.

#include <protocol/Events.h>
#include <relaycore/relaycore.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "Args.h"
#include "WireArgs.h"

namespace zeviserver::test {

struct EngineEvent {
    std::string name;
    Args args;
};

class EngineClient : public XRunShareObjectBase {
public:
    // With `tls` the connection speaks TLS under that policy.
    explicit EngineClient(uint16_t port, const wireline::TlsPolicy* tls = nullptr) {
        if (tls) net_.SetTls(*tls);
        if (!net_.GetOneAppNet("127.0.0.1", port, "game", this, &EngineClient::onDisconnect))
            return;
        proxy_ = net_.GetOneNetShareObject("game", "VUvovEV", false);
        if (!proxy_) return;
        for (std::string_view e : protocol::event::kAll)
            proxy_->AttachXNetEvent(e, this, &EngineClient::onEvent);
        // A subscription is acknowledged before any later call is answered.
        XVarArray none, result;
        proxy_->ActOneFunc("H", none, &result);
    }
    ~EngineClient() override { net_.CloseOneNet("game"); }

    bool ready() const { return proxy_ != nullptr; }
    wireline::TlsOutcome tlsOutcome() const { return net_.LastTlsOutcome(); }

    // Calls and waits for the result's first integer.
    std::optional<int64_t> call(const std::string& function, const Args& args) {
        XVarArray result;
        if (!proxy_ || !proxy_->ActOneFunc(function, toVarArray(args), &result))
            return std::nullopt;
        Args r;
        if (!toArgs(result, r) || r.empty()) return std::nullopt;
        return r[0].integer;
    }
    void post(const std::string& function, const Args& args) {
        if (proxy_) proxy_->ActOneFunc(function, toVarArray(args), nullptr);
    }
    bool login(const std::string& number, const std::string& password) {
        post("LoginKU", {Value::s(number), Value::s(password), Value::s("PC"), Value::b("\2")});
        auto own = waitEvent("OnKUUp");
        return own && own->args.size() == 6 && own->args[0].text == number;
    }

    // The next event of that name (earlier events of other names stay queued).
    std::optional<EngineEvent> waitEvent(const std::string& name, int timeoutMs = 5000) {
        std::unique_lock lock(mutex_);
        std::optional<EngineEvent> found;
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if (it->name == name) {
                    found = std::move(*it);
                    events_.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool waitDisconnected(int timeoutMs = 5000) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return disconnected_; });
    }
    std::deque<EngineEvent> drain() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    void onEvent(XClientShareObject*, const char* name, XVarArray& arguments, uintptr_t) {
        EngineEvent e{name, {}};
        toArgs(arguments, e.args);
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        cv_.notify_all();
    }
    void onDisconnect(XClientShareObject*, const char*, XVarArray&, uintptr_t) {
        std::lock_guard lock(mutex_);
        disconnected_ = true;
        cv_.notify_all();
    }

    XClientNetCtrl net_;
    XClientShareObject* proxy_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<EngineEvent> events_;
    bool disconnected_ = false;
};

}  // namespace zeviserver::test
