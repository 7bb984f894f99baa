/*
 * Maps server event names to handlers behind a mutex. The link's receive thread calls dispatch,
 * and serverEventNames lists every name the engine link subscribes to.
 */
#include <clientcore/link/EventTable.h>
#include <clientcore/link/ServerLink.h>
#include <protocol/Events.h>

namespace clientcore {

const std::vector<std::string>& serverEventNames() {
    static const std::vector<std::string> names(protocol::event::kAll.begin(),
                                                protocol::event::kAll.end());
    return names;
}

// A name keeps its first handler: a second add for it returns false and changes nothing. An empty
// handler is refused.
bool EventTable::add(const std::string& name, Handler handler) {
    if (!handler) return false;
    std::lock_guard lock(mutex_);
    return handlers_.emplace(name, std::move(handler)).second;
}

bool EventTable::dispatch(const std::string& name, XVarArray& args) const {
    Handler handler;
    {
        // Copied out so that a handler may register another one.
        std::lock_guard lock(mutex_);
        const auto found = handlers_.find(name);
        if (found == handlers_.end()) return false;
        handler = found->second;
    }
    // Runs outside the lock, so a slow handler also does not block other dispatches.
    handler(name, args);
    return true;
}

bool EventTable::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return handlers_.count(name) != 0;
}

std::vector<std::string> EventTable::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : handlers_) out.push_back(entry.first);
    return out;
}

}  // namespace clientcore
