#pragma once
// A client connection that records what the messenger sends it.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ClientLink.h"

namespace zeviserver::test {

struct SentEvent {
    std::string name;
    Args args;
    int touchesBefore = 0;  // how often the link had been touched when it was queued
    std::string text(size_t k) const { return k < args.size() ? args[k].text : std::string(); }
    int64_t integer(size_t k) const { return k < args.size() ? args[k].integer : -1; }
};

class FakeLink : public ClientLink {
public:
    explicit FakeLink(uint32_t address = 0x7f000001) : address_(address) {}
    // Takes every event, one "byte" each, until told to refuse some.
    bool sendEvent(const char* event, const Args& args) override {
        std::lock_guard lock(mutex_);
        if (refused_ == event) return false;
        events_.push_back({event, args, touches_});
        ++queued_;
        return true;
    }
    uint64_t queuedBytes() const override {
        std::lock_guard lock(mutex_);
        return queued_;
    }
    uint64_t acknowledgedBytes() const override {
        std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    // The peer's system acknowledges everything queued so far.
    void acknowledgeAll() {
        std::lock_guard lock(mutex_);
        acknowledged_ = queued_;
    }
    void refuse(std::string event) {
        std::lock_guard lock(mutex_);
        refused_ = std::move(event);
    }
    void closeLink() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    uint32_t peerAddress() const override { return address_; }
    void touch() override {
        std::lock_guard lock(mutex_);
        ++touches_;
    }

    std::vector<SentEvent> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SentEvent> events_;
    bool closed_ = false;
    uint32_t address_;
    uint64_t queued_ = 0;
    int touches_ = 0;
    uint64_t acknowledged_ = 0;
    std::string refused_;
};

}  // namespace zeviserver::test
