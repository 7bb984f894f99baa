#pragma once
// One open application on one TCP connection: the packet state, the requests
// waiting for an answer, the proxies obtained on it, and two delivery queues
// with a thread each, one for function results and one for server events.
// Handlers run on those threads, one at a time per queue, in arrival order
// (or, for a connection made with Delivery::Caller, on the caller's thread).

#include <platform/Event.h>
#include <relaycore/RunBaseST.h>
#include <varpack/varpack.h>
#include <wireline/wireline.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class XClientNetCtrl;
class XClientShareObject;

// One synchronous request waiting for its answer, filed under its frame number.
struct PendingRequest {
    bool done = false;
    bool ok = false;
    int32_t frame = 0;
    unsigned char command = 0;            // the request's command; only its answer completes it
    XClientShareObject* proxy = nullptr;  // for an object request
    class XClientOneNet* connection = nullptr;
    XVarArray* result = nullptr;  // for a function call with a result
};

// One queued result or event.
struct DeliveryItem {
    // Longest name a delivery carries; longer names are cut at a character boundary.
    static constexpr std::size_t kMaxName = 31;
    RunBaseST* handler = nullptr;
    XClientShareObject* proxy = nullptr;
    std::string name;
    XVarArray arguments;
};

class XClientOneNet {
public:
    // Size of the buffer outgoing packets are built in.
    static constexpr int kSendBufferSize = 62464;
    // Longest application name a connection holds.
    static constexpr std::size_t kMaxApplication = 51;
    // How long a synchronous request waits for its answer.
    static constexpr int kRequestTimeoutMs = 10000;

    // Who runs the handlers of queued results and events: the connection's
    // own result and event threads, or the caller through DeliverQueued (a
    // connection that is made and dropped very often, as by a fuzzer, then
    // starts no threads at all).
    enum class Delivery { Threads, Caller };

    // With Delivery::Threads starts the result thread and the event thread.
    explicit XClientOneNet(XClientNetCtrl* owner, Delivery delivery = Delivery::Threads);
    // Stops both threads (undelivered items are dropped), then frees what is left.
    virtual ~XClientOneNet();
    XClientOneNet(const XClientOneNet&) = delete;
    XClientOneNet& operator=(const XClientOneNet&) = delete;

    // Creates a proxy owned by this connection and files it under its name in
    // the table for objectFlag (replacing an entry of the same name). Null when
    // the name is longer than XClientShareObject::kMaxName.
    XClientShareObject* GetOneShareObject(std::string_view object, bool objectFlag);
    // The proxy filed under that name in the table for objectFlag, or null.
    XClientShareObject* FindOneShareObject(std::string_view object, bool objectFlag);
    // Destroys every proxy. The delivery threads must be stopped first (see StopDelivery).
    void Clear();

    // Queue one delivery (the name is cut to DeliveryItem::kMaxName bytes and
    // the arguments copied).
    void AddOneFunResult(RunBaseST* handler, XClientShareObject* proxy, std::string_view name,
                         const XVarArray& arguments);
    void AddOneEventOut(RunBaseST* handler, XClientShareObject* proxy, std::string_view name,
                        const XVarArray& arguments);
    // Bodies of the two delivery threads and their entry points (result 1).
    void RunFunResult();
    void RunEventOut();
    static int FunResultThread(void* connection);
    static int EventOutThread(void* connection);
    // Drop every queued item of one queue without calling its handler.
    void ClearFunResult();
    void ClearEventOut();
    // With Delivery::Caller: runs the handlers of everything queued so far on
    // the calling thread, the results first, each queue in arrival order, and
    // returns how many ran. Does nothing (0) on a connection with threads.
    int DeliverQueued();
    // Ends both delivery threads and drops what they had not delivered.
    // Must not be called from one of this connection's handlers.
    void StopDelivery();

    // True once StopDelivery has begun: handlers still running are the last.
    bool IsStopping() const { return stop_.isSet(); }

    const std::string& GetApplicationName() const { return application_; }
    NetHandle GetNetHandle() const { return handle_; }
    XClientNetCtrl* GetOwner() const { return owner_; }

    // Builds a packet with build(pack, buffer, capacity, frame) under the send
    // lock, files pending (when given) under the new frame number, and sends.
    // False when the packet did not fit the send buffer (nothing sent).
    using PacketBuilder = std::function<int(CBasePack&, unsigned char*, int, int&)>;
    bool SendRequest(const PacketBuilder& build, PendingRequest* pending);
    // Waits until the request is answered or timeoutMs have passed,
    // serving the GUI thread's events every couple of milliseconds while it
    // waits there; removes it from the pending table and returns its outcome.
    bool WaitForAnswer(PendingRequest& pending, int timeoutMs = kRequestTimeoutMs);

private:
    friend class XClientNetCtrl;
    friend class XClientShareObject;

    struct Queue {
        std::mutex mutex;
        std::deque<std::unique_ptr<DeliveryItem>> items;
        platform::Event ready{true};  // signalled while items are queued

        void push(std::unique_ptr<DeliveryItem> item);
        std::unique_ptr<DeliveryItem> take();
        void clear();
    };
    void deliverLoop(Queue& queue);
    static std::unique_ptr<DeliveryItem> makeItem(RunBaseST* handler, XClientShareObject* proxy,
                                                  std::string_view name,
                                                  const XVarArray& arguments);
    // Forgets a proxy: takes it out of both tables and destroys it. Table lock held.
    void destroyProxy(XClientShareObject* proxy);
    std::map<std::string, XClientShareObject*, std::less<>>& table(bool objectFlag) {
        return objectFlag ? proxiesTrue_ : proxiesFalse_;
    }

    Queue results_;
    Queue events_;
    Delivery delivery_;
    platform::Event stop_{true};
    XNetHandlerFunc disconnectHandler_;
    uintptr_t disconnectUser_ = 0;
    XClientNetCtrl* owner_;
    std::unique_ptr<unsigned char[]> sendBuffer_;  // kSendBufferSize bytes, uncleared
    CBasePack pack_;
    std::map<int32_t, PendingRequest*> pending_;
    std::condition_variable_any answered_;
    std::string application_;
    NetHandle handle_ = nullptr;
    std::map<std::string, XClientShareObject*, std::less<>> proxiesFalse_;
    std::map<std::string, XClientShareObject*, std::less<>> proxiesTrue_;
    std::vector<std::unique_ptr<XClientShareObject>> proxies_;  // owns every proxy
    // Guards the pending table, both proxy tables and the proxies' handler
    // tables. Recursive because the receive routine holds it across a packet
    // while the proxy lookups it calls take it too.
    std::recursive_mutex tableMutex_;
    std::mutex sendMutex_;
    std::thread resultThread_;
    std::thread eventThread_;
};
