/*
 * Represents one remote object on a connection: it sends function calls and event subscriptions
 * for it and keeps the handlers its results and events go to. Each packet names the application,
 * the object, the negated object flag and the function. When a result buffer is given, the caller
 * blocks in WaitForAnswer until the receive routine fills it. Incoming results and events are
 * found by name and queued on the owning connection, while the BAK variants call a handler at once
 * on the calling thread. Handler tables are guarded by the owner's tableMutex_.
 */
#include <platform/Gbk.h>
#include <relaycore/XClientOneNet.h>
#include <relaycore/XClientShareObject.h>

XClientShareObject::XClientShareObject(XClientOneNet* owner, std::string_view name)
    : name_(name), owner_(owner) {}

XClientShareObject::~XClientShareObject() = default;

RunBaseST* XClientShareObject::find(const HandlerTable& table, std::string_view name) {
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.get();
}

void XClientShareObject::registerHandler(HandlerTable& table, std::string_view name, uintptr_t user,
                                         XNetHandlerFunc handler) {
    std::lock_guard lock(owner_->tableMutex_);
    if (find(table, name) != nullptr) return;  // the first handler of a name stays
    table.emplace(std::string(name), std::make_unique<RunBaseST>(user, handler));
}

void XClientShareObject::AttachXNetEvent(std::string_view event, uintptr_t user,
                                         XNetHandlerFunc handler) {
    // The handler is registered before the subscription is sent, so an event arriving right after
    // finds it. No answer is awaited and the send result is ignored.
    registerHandler(eventHandlers_, event, user, handler);
    const std::string& application = owner_->application_;
    const bool wireFlag = !objectFlag_;
    owner_->SendRequest(
        [&](CBasePack& pack, unsigned char* out, int capacity, int& frame) {
            return pack.PackSetXEvent(out, capacity, frame, application, name_, wireFlag, event);
        },
        nullptr);
}

void XClientShareObject::AttachXNetFuncReult(std::string_view function, uintptr_t user,
                                             XNetHandlerFunc handler) {
    // No request is sent: every function answer for this object is routed to result handlers by
    // name.
    registerHandler(resultHandlers_, function, user, handler);
}

bool XClientShareObject::ActOneFunc(std::string_view function, const XVarArray& arguments,
                                    XVarArray* result) {
    return ActOneFunc(function, arguments, result, XClientOneNet::kRequestTimeoutMs);
}

bool XClientShareObject::ActOneFunc(std::string_view function, const XVarArray& arguments,
                                    XVarArray* result, int timeoutMs) {
    const std::string& application = owner_->application_;
    const bool wireFlag = !objectFlag_;
    const XClientOneNet::PacketBuilder build = [&](CBasePack& pack, unsigned char* out,
                                                   int capacity, int& frame) {
        return pack.PackRunFunc(out, capacity, frame, application, name_, wireFlag, function,
                                arguments);
    };
    // Without a result buffer the call only sends, and true means the packet was built and handed
    // to the network, not that the function ran.
    if (result == nullptr) return owner_->SendRequest(build, nullptr);
    PendingRequest pending;
    pending.command = CBasePack::kRunFunc;
    pending.result = result;
    if (!owner_->SendRequest(build, &pending)) return false;
    // A zero or negative timeout falls back to the default limit.
    return owner_->WaitForAnswer(pending,
                                 timeoutMs > 0 ? timeoutMs : XClientOneNet::kRequestTimeoutMs);
}

bool XClientShareObject::OutFuncResult(std::string_view function, const XVarArray& result) {
    std::lock_guard lock(owner_->tableMutex_);
    RunBaseST* handler = find(resultHandlers_, function);
    // With no handler for the name, the result is dropped and false returned.
    if (handler == nullptr) return false;
    owner_->AddOneFunResult(handler, this, function, result);
    return true;
}

bool XClientShareObject::EventOutFunc(std::string_view event, const XVarArray& arguments) {
    std::lock_guard lock(owner_->tableMutex_);
    RunBaseST* handler = find(eventHandlers_, event);
    if (handler == nullptr) return false;
    owner_->AddOneEventOut(handler, this, event, arguments);
    return true;
}

// The lock is released before the call so the handler may use the engine. The name is copied to
// get a zero-terminated string for Call.
bool XClientShareObject::callNow(const HandlerTable& table, std::string_view name,
                                 XVarArray& arguments) {
    RunBaseST* handler;
    {
        std::lock_guard lock(owner_->tableMutex_);
        handler = find(table, name);
    }
    if (handler == nullptr) return false;
    const std::string zeroTerminated(name);
    handler->Call(this, zeroTerminated.c_str(), arguments);
    return true;
}

bool XClientShareObject::OutFuncResultBAK(std::string_view function, XVarArray& result) {
    return callNow(resultHandlers_, function, result);
}

bool XClientShareObject::EventOutFuncBAK(std::string_view event, XVarArray& arguments) {
    return !callNow(eventHandlers_, event, arguments);
}

bool XClientShareObject::RunOutFunc(std::string_view event) {
    XVarArray arguments;
    // The single argument is one of two fixed strings, chosen by whether the event is named Run,
    // converted from UTF-8 to GBK.
    arguments.WriteStr(platform::gbk::fromUtf8(event == "Run" ? "触发事件Run" : "触发事件Run2"));
    return EventOutFuncBAK(event, arguments);
}

void XClientShareObject::AddListenEvent(std::string_view event) {
    listenEvents_.emplace_back(event);
}
