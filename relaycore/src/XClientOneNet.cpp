/*
 * Holds one connection's proxies and delivers the results and events the receive routine routes to
 * their handlers. Proxies are owned by proxies_ and found by name in one of two tables chosen by
 * the object flag. Each handler call is queued as an item. With thread delivery, two workers
 * started in the constructor each drain one queue; with caller delivery, DeliverQueued runs the
 * items on the calling thread. StopDelivery sets the stop event, joins the workers and empties
 * both queues, and comes before the proxies are cleared.
 */
#include <platform/Gbk.h>
#include <relaycore/XClientOneNet.h>
#include <relaycore/XClientShareObject.h>

#include <algorithm>
#include <set>

XClientOneNet::XClientOneNet(XClientNetCtrl* owner, Delivery delivery)
    : delivery_(delivery),
      owner_(owner),
      sendBuffer_(std::make_unique_for_overwrite<unsigned char[]>(kSendBufferSize)) {
    if (delivery_ == Delivery::Threads) {
        // With caller delivery no thread is started, and items stay queued until DeliverQueued
        // runs them.
        resultThread_ = std::thread(&XClientOneNet::FunResultThread, this);
        eventThread_ = std::thread(&XClientOneNet::EventOutThread, this);
    }
}

XClientOneNet::~XClientOneNet() {
    // Workers are joined before the tables are cleared, so no handler call can still hold a proxy.
    StopDelivery();
    std::lock_guard lock(tableMutex_);
    pending_.clear();
    proxiesFalse_.clear();
    proxiesTrue_.clear();
    proxies_.clear();
}

// ---- proxies ---------------------------------------------------------------

XClientShareObject* XClientOneNet::GetOneShareObject(std::string_view object, bool objectFlag) {
    // Names longer than the proxy's field are refused before anything is created.
    if (object.size() > XClientShareObject::kMaxName) return nullptr;
    auto proxy = std::make_unique<XClientShareObject>(this, object);
    XClientShareObject* raw = proxy.get();
    std::lock_guard lock(tableMutex_);
    proxies_.push_back(std::move(proxy));
    // A second proxy for the same name and flag replaces the first in the lookup table, while both
    // stay owned by proxies_.
    table(objectFlag).insert_or_assign(std::string(object), raw);
    return raw;
}

XClientShareObject* XClientOneNet::FindOneShareObject(std::string_view object, bool objectFlag) {
    std::lock_guard lock(tableMutex_);
    auto& t = table(objectFlag);
    const auto it = t.find(object);
    return it == t.end() ? nullptr : it->second;
}

void XClientOneNet::destroyProxy(XClientShareObject* proxy) {
    // Removes every entry pointing at the proxy, under either flag and any name, before the owning
    // pointer goes. Callers hold tableMutex_.
    for (auto* t : {&proxiesFalse_, &proxiesTrue_}) {
        std::erase_if(*t, [&](const auto& entry) { return entry.second == proxy; });
    }
    std::erase_if(proxies_, [&](const auto& owned) { return owned.get() == proxy; });
}

void XClientOneNet::Clear() {
    std::lock_guard lock(tableMutex_);
    proxiesFalse_.clear();
    proxiesTrue_.clear();
    proxies_.clear();
}

// ---- delivery queues -------------------------------------------------------

void XClientOneNet::Queue::push(std::unique_ptr<DeliveryItem> item) {
    std::lock_guard lock(mutex);
    items.push_back(std::move(item));
    // ready is set only when the queue goes from empty to one item. It stays set while items
    // remain, because take resets it only once the queue is empty.
    if (items.size() == 1) ready.set();
}

std::unique_ptr<DeliveryItem> XClientOneNet::Queue::take() {
    std::lock_guard lock(mutex);
    std::unique_ptr<DeliveryItem> item;
    if (!items.empty()) {
        item = std::move(items.front());
        items.pop_front();
    }
    // Resetting under the same mutex as push keeps ready in step with the item count.
    if (items.empty()) ready.reset();
    return item;
}

void XClientOneNet::Queue::clear() {
    std::lock_guard lock(mutex);
    items.clear();
    ready.reset();
}

std::unique_ptr<DeliveryItem> XClientOneNet::makeItem(RunBaseST* handler, XClientShareObject* proxy,
                                                      std::string_view name,
                                                      const XVarArray& arguments) {
    auto item = std::make_unique<DeliveryItem>();
    item->handler = handler;
    item->proxy = proxy;
    // Overlong names are cut to the item's field by a GBK-aware cut, not refused.
    item->name = platform::gbk::cut(name, DeliveryItem::kMaxName);
    item->arguments = arguments;
    return item;
}

void XClientOneNet::AddOneFunResult(RunBaseST* handler, XClientShareObject* proxy,
                                    std::string_view name, const XVarArray& arguments) {
    results_.push(makeItem(handler, proxy, name, arguments));
}

void XClientOneNet::AddOneEventOut(RunBaseST* handler, XClientShareObject* proxy,
                                   std::string_view name, const XVarArray& arguments) {
    events_.push(makeItem(handler, proxy, name, arguments));
}

void XClientOneNet::deliverLoop(Queue& queue) {
    for (;;) {
        // The stop event comes first so that a stopping connection drops what
        // is queued instead of delivering it.
        const int which = platform::waitAny({&stop_, &queue.ready}, platform::kInfinite);
        if (which == 0) {
            queue.clear();
            return;
        }
        // take can return null, in which case the loop simply waits again.
        std::unique_ptr<DeliveryItem> item = queue.take();
        // The handler is called with no lock held, so it may call back into the engine.
        if (item && item->handler)
            item->handler->Call(item->proxy, item->name.c_str(), item->arguments);
    }
}

int XClientOneNet::DeliverQueued() {
    if (delivery_ != Delivery::Caller) return 0;
    int ran = 0;
    // Results are drained before events, and items queued while draining run in the same call.
    for (Queue* queue : {&results_, &events_}) {
        while (std::unique_ptr<DeliveryItem> item = queue->take()) {
            if (item->handler)
                item->handler->Call(item->proxy, item->name.c_str(), item->arguments);
            ++ran;
        }
    }
    return ran;
}

void XClientOneNet::RunFunResult() {
    deliverLoop(results_);
}
void XClientOneNet::RunEventOut() {
    deliverLoop(events_);
}

int XClientOneNet::FunResultThread(void* connection) {
    static_cast<XClientOneNet*>(connection)->RunFunResult();
    return 1;
}

int XClientOneNet::EventOutThread(void* connection) {
    static_cast<XClientOneNet*>(connection)->RunEventOut();
    return 1;
}

void XClientOneNet::ClearFunResult() {
    results_.clear();
}
void XClientOneNet::ClearEventOut() {
    events_.clear();
}

void XClientOneNet::StopDelivery() {
    // Setting stop first makes each worker leave at its next wait. Clearing after the joins drops
    // whatever was still queued.
    stop_.set();
    if (resultThread_.joinable()) resultThread_.join();
    if (eventThread_.joinable()) eventThread_.join();
    ClearFunResult();
    ClearEventOut();
}
