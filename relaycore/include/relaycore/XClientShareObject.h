#pragma once
// The client's proxy for one named object on the server: calls its functions,
// subscribes to its events and holds the handlers for results and events.
// Proxies are created and owned by their connection (XClientOneNet).

#include <relaycore/RunBaseST.h>
#include <relaycore/XRunShareObjectBase.h>
#include <varpack/XVarArray.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class XClientOneNet;

class XClientShareObject {
public:
    // Longest object name a proxy holds, in bytes.
    static constexpr std::size_t kMaxName = 151;

    using NetEventFunc = void (*)(XClientShareObject*, const char*, void*, XVarArray&, uintptr_t);

    XClientShareObject(XClientOneNet* owner, std::string_view name);
    virtual ~XClientShareObject();
    XClientShareObject(const XClientShareObject&) = delete;
    XClientShareObject& operator=(const XClientShareObject&) = delete;

    const std::string& GetName() const { return name_; }
    bool GetObjectFlag() const { return objectFlag_; }
    void SetObjectFlag(bool flag) { objectFlag_ = flag; }
    XClientOneNet* GetOwner() const { return owner_; }

    // Registers the handler of a server event (the first one registered under
    // a name stays) and sends the subscription, every time.
    void AttachXNetEvent(std::string_view event, uintptr_t user, XNetHandlerFunc handler);
    // Registers the handler for results of one function; sends nothing.
    void AttachXNetFuncReult(std::string_view function, uintptr_t user, XNetHandlerFunc handler);

    template <class T>
    void AttachXNetEvent(std::string_view event, T* object, XNetHandlerOf<T> handler) {
        AttachXNetEvent(event, XUserWord(object), XNetHandler<T>(handler));
    }
    template <class T>
    void AttachXNetFuncReult(std::string_view function, T* object, XNetHandlerOf<T> handler) {
        AttachXNetFuncReult(function, XUserWord(object), XNetHandler<T>(handler));
    }

    // Calls a server function. Without a result array it returns once the
    // request is handed to the connection; with one it waits up to 10 seconds
    // for the result (serving the GUI thread's events meanwhile) and returns
    // true with the result copied, false on time-out (result untouched).
    // False also when the request does not fit a packet.
    bool ActOneFunc(std::string_view function, const XVarArray& arguments, XVarArray* result);
    // The same with another limit for the wait (timeoutMs > 0).
    bool ActOneFunc(std::string_view function, const XVarArray& arguments, XVarArray* result,
                    int timeoutMs);

    // Called by the receive routine: queue the delivery to the registered
    // handler on the connection's result or event thread; false when none.
    bool OutFuncResult(std::string_view function, const XVarArray& result);
    bool EventOutFunc(std::string_view event, const XVarArray& arguments);
    // The same lookups, calling the handler at once on this thread.
    // OutFuncResultBAK: true when a handler ran. EventOutFuncBAK: false when a
    // handler ran, true when none is registered.
    bool OutFuncResultBAK(std::string_view function, XVarArray& result);
    bool EventOutFuncBAK(std::string_view event, XVarArray& arguments);

    // Raises an event locally, for testing: the handler gets a one-string array
    // ("触发事件Run" for "Run", else "触发事件Run2", in GBK). True when no
    // handler is registered, false when one ran.
    bool RunOutFunc(std::string_view event);

    // Kept for callers; the engine does not consult them.
    void AddListenEvent(std::string_view event);
    void SetNetEventFunc(NetEventFunc function) { netEventFunc_ = function; }
    void AppAdd(void*, const char*, uintptr_t) {}

private:
    friend class XClientNetCtrl;  // the receive routine renames a proxy the server answered for
    using HandlerTable = std::map<std::string, std::unique_ptr<RunBaseST>, std::less<>>;

    void registerHandler(HandlerTable& table, std::string_view name, uintptr_t user,
                         XNetHandlerFunc handler);
    // Calls the handler filed under name at once; false when there is none.
    bool callNow(const HandlerTable& table, std::string_view name, XVarArray& arguments);
    // The handler filed under name, or null; the caller holds the table lock.
    static RunBaseST* find(const HandlerTable& table, std::string_view name);

    std::string name_;
    HandlerTable eventHandlers_;
    HandlerTable resultHandlers_;
    NetEventFunc netEventFunc_ = nullptr;
    std::list<std::string> listenEvents_;
    XClientOneNet* owner_;
    bool objectFlag_ = false;
};
