/*
 * Queues server calls and hands each one to the caller callback, which waits for a result only for
 * rich messages.
 */
#include <clientcore/link/CallQueue.h>
#include <protocol/Calls.h>

namespace clientcore {

CallQueue::CallQueue(const std::atomic<bool>& loggedIn, Caller caller)
    : loggedIn_(loggedIn),
      caller_(std::move(caller)),
      queue_([this](CallItem& item) { caller_(item, item.name == protocol::call::kRichMessage); }) {
}

bool CallQueue::queueServerCall(const std::string& name, const XVarArray& args) {
    // Before login, only the login call can be queued.
    if (!loggedIn_.load() && name != protocol::call::kLogin) return false;
    if (name.size() > 31) return false;
    queue_.push(CallItem{name, args});
    return true;
}

}  // namespace clientcore
