#pragma once
// The one table that maps the server's event names to their handlers.
//
// Every part of the session that acts on a server event registers its
// handler here, by name (protocol/Events.h), before the session starts:
//
//     table.add(protocol::event::kFileData, [this](const std::string& event, XVarArray& args) { ...
//     });
//
// The connection hands every event to dispatch(), which runs the handler of
// its name. Handlers run on the connection's event thread, one event at a
// time: they parse the arguments and hand the work to their part's own queue
// or post it to the window thread; they never wait on the connection.

#include <varpack/XVarArray.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace clientcore {

class EventTable {
public:
    using Handler = std::function<void(const std::string& event, XVarArray& args)>;

    // Registers the handler of one event. False (nothing changed) when the
    // name already has a handler: each event has exactly one owner.
    bool add(const std::string& name, Handler handler);
    // Runs the handler registered under the event's name; false when none is.
    bool dispatch(const std::string& name, XVarArray& args) const;
    bool contains(const std::string& name) const;
    // The names that have a handler, sorted.
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace clientcore
