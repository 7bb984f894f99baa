// The connection to the messaging server through the share-object engine:
// one XClientNetCtrl with the application and the proxy of the share object.
#include <clientcore/link/ServerLink.h>
#include <protocol/Calls.h>

#include <relaycore/relaycore.h>

#include <atomic>
#include <shared_mutex>

namespace clientcore {

namespace {

class EngineLink : public ServerLink, public XRunShareObjectBase {
public:
    ~EngineLink() override { close(); }

    bool open(const Endpoint& endpoint, EventHandler onEvent,
              DisconnectHandler onDisconnect) override {
        std::unique_lock lock(mutex_);
        onEvent_ = std::move(onEvent);
        onDisconnect_ = std::move(onDisconnect);
        application_ = endpoint.application;
        net_.SetTls(endpoint.tls);
        // The result of opening the application is not examined: only the proxy counts.
        net_.GetOneAppNet(endpoint.address.c_str(), endpoint.port, application_, this,
                          &EngineLink::onLost);
        tlsOutcome_ = endpoint.tls ? net_.LastTlsOutcome() : wireline::TlsOutcome{};
        proxy_ = net_.GetOneNetShareObject(application_, endpoint.object, false);
        if (!proxy_) {
            closing_ = true;
            net_.CloseOneNet(application_);
            return false;
        }
        proxy_->AttachXNetFuncReult(protocol::call::kLogin, this, &EngineLink::onLoginResult);
        for (const std::string& name : serverEventNames())
            proxy_->AttachXNetEvent(name, this, &EngineLink::onEvent);
        return true;
    }

    bool call(const std::string& name, const XVarArray& args, bool waitResult,
              int timeoutMs) override {
        std::shared_lock lock(mutex_);
        if (!proxy_) return false;
        if (!waitResult) return proxy_->ActOneFunc(name, args, nullptr);
        // A time-out of 0 or less keeps the engine's own limit.
        XVarArray result;
        return proxy_->ActOneFunc(name, args, &result, timeoutMs);
    }

    bool callForResult(const std::string& name, const XVarArray& args, XVarArray& result,
                       int timeoutMs) override {
        std::shared_lock lock(mutex_);
        return proxy_ && proxy_->ActOneFunc(name, args, &result, timeoutMs);
    }

    void close() override {
        closing_ = true;  // a close of our own is not a lost connection
        std::unique_lock lock(mutex_);
        if (application_.empty()) return;
        proxy_ = nullptr;  // destroyed with the application
        net_.CloseOneNet(application_);
        application_.clear();
    }

    bool isOpen() const override {
        std::shared_lock lock(mutex_);
        return proxy_ != nullptr;
    }

    wireline::TlsOutcome tlsOutcome() const override {
        std::shared_lock lock(mutex_);
        return tlsOutcome_;
    }

private:
    void onEvent(XClientShareObject*, const char* name, XVarArray& args, uintptr_t) {
        if (onEvent_) onEvent_(name, args);
    }
    void onLost(XClientShareObject*, const char*, XVarArray&, uintptr_t) {
        if (!closing_ && onDisconnect_) onDisconnect_();
    }
    // The login result carries nothing the client uses.
    void onLoginResult(XClientShareObject*, const char*, XVarArray&, uintptr_t) {}

    mutable std::shared_mutex mutex_;
    XClientNetCtrl net_;
    XClientShareObject* proxy_ = nullptr;
    std::string application_;
    wireline::TlsOutcome tlsOutcome_;
    std::atomic<bool> closing_{false};
    EventHandler onEvent_;
    DisconnectHandler onDisconnect_;
};

}  // namespace

std::unique_ptr<ServerLink> makeEngineLink() {
    return std::make_unique<EngineLink>();
}

}  // namespace clientcore
