// Sending requests and waiting for their answers.

#include <platform/MessagePump.h>
#include <relaycore/XClientOneNet.h>

#include <algorithm>
#include <chrono>

bool XClientOneNet::SendRequest(const PacketBuilder& build, PendingRequest* pending) {
    std::lock_guard sendLock(sendMutex_);
    int frame = 0;
    const int length = build(pack_, sendBuffer_.get(), kSendBufferSize, frame);
    if (length <= 0) return false;
    if (pending) {
        pending->frame = frame;
        pending->connection = this;
        std::lock_guard lock(tableMutex_);
        pending_[frame] = pending;
    }
    // A failed send is not reported here: a caller waiting for the answer
    // runs into its time limit, as with a stream that has ended.
    SendToNet(handle_, sendBuffer_.get(), length);
    return true;
}

bool XClientOneNet::WaitForAnswer(PendingRequest& pending, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // How often a GUI thread's events are served while it waits.
    constexpr auto kPumpInterval = std::chrono::milliseconds(2);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    std::unique_lock lock(tableMutex_);
    while (!pending.done) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        // Window procedures may run inside the pump and call into the engine,
        // so the tables are unlocked meanwhile.
        lock.unlock();
        const bool guiThread = platform::pumpMessages();
        lock.lock();
        if (pending.done) break;
        const auto until = guiThread ? std::min(now + kPumpInterval, deadline) : deadline;
        answered_.wait_until(lock, until, [&] { return pending.done; });
    }
    const bool ok = pending.done && pending.ok;
    const auto it = pending_.find(pending.frame);
    if (it != pending_.end() && it->second == &pending) pending_.erase(it);
    return ok;
}
