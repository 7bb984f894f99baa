/*
 * Keeps the one pump in a mutex-guarded shared slot; pumpMessages copies it out under the lock and
 * calls it afterwards, so a pump that runs long or replaces itself holds no lock and stays alive
 * until it returns.
 */
#include <platform/MessagePump.h>
#include <platform/Tick.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

// The pump is process-wide by nature: there is one GUI thread per process.
std::mutex& pumpMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<MessagePump>& pumpSlot() {
    static std::shared_ptr<MessagePump> slot;
    return slot;
}

}  // namespace

void setMessagePump(MessagePump pump) {
    std::lock_guard lock(pumpMutex());
    pumpSlot() = pump ? std::make_shared<MessagePump>(std::move(pump)) : nullptr;
}

bool pumpMessages() {
    std::shared_ptr<MessagePump> pump;
    {
        std::lock_guard lock(pumpMutex());
        pump = pumpSlot();
    }
    return pump && (*pump)();
}

void waitFor(int milliseconds) {
    const uint32_t start = tickCount();
    // A negative time returns at once.
    while (ticksSince(start) < static_cast<uint32_t>(milliseconds < 0 ? 0 : milliseconds)) {
        pumpMessages();
        sleepMs(1);
    }
}

}  // namespace platform
