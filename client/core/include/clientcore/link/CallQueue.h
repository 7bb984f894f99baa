#pragma once
// The one way the client calls server functions: calls are queued and made
// one at a time, in queue order, by the call thread. Before login only
// "LoginKU" passes; a "KUMsgEx" call waits for the server's acknowledgement
// before the next call goes out.

#include <clientcore/common/WorkerQueue.h>

#include <varpack/XVarArray.h>

#include <atomic>
#include <functional>
#include <string>

namespace clientcore {

struct CallItem {
    std::string name;  // up to 31 bytes
    XVarArray args;    // the queue's own copy
};

class CallQueue {
public:
    // Makes one call on the proxy; waitResult is set for "KUMsgEx" calls.
    using Caller = std::function<void(const CallItem& item, bool waitResult)>;

    CallQueue(const std::atomic<bool>& loggedIn, Caller caller);

    void start() { queue_.start(); }
    void stop() { queue_.stop(); }
    // QueueServerCall: false when the call was dropped (not logged in and not
    // "LoginKU", or an over-long name).
    bool queueServerCall(const std::string& name, const XVarArray& args);
    // Drops every waiting call.
    void clear() { queue_.clear(); }
    std::size_t size() const { return queue_.size(); }

private:
    const std::atomic<bool>& loggedIn_;
    Caller caller_;
    WorkerQueue<CallItem> queue_;
};

}  // namespace clientcore
