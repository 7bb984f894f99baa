#pragma once
// Entry object of the client engine: opens applications on server
// connections, obtains share-object proxies on them and closes them. Its
// receive routine, run on each connection's TCP receive thread, cuts the
// stream into packets and routes them to waiting callers, proxies and the
// disconnect handler.

#include <relaycore/XClientOneNet.h>
#include <relaycore/XClientShareObject.h>
#include <relaycore/XRunShareObjectBase.h>
#include <wireline/wireline.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class XClientNetCtrl {
public:
    // Longest texts a packet may carry in its name fields; a packet with a
    // longer one is dropped unread.
    static constexpr std::size_t kMaxPacketApplication = 67;
    static constexpr std::size_t kMaxPacketName = 51;

    XClientNetCtrl();
    // Empties the table; the connections in it are neither closed nor freed
    // (close them with CloseOneNet first).
    virtual ~XClientNetCtrl();
    XClientNetCtrl(const XClientNetCtrl&) = delete;
    XClientNetCtrl& operator=(const XClientNetCtrl&) = delete;

    // Connects and opens the application; true when the server accepted it
    // within 10 seconds. The disconnect handler runs on the connection's
    // receive thread when the stream ends, with a null proxy, the name "" and
    // an empty array; it must not wait for that connection to close. False at
    // once when the server is unreachable or the name is longer than 51 bytes.
    bool GetOneAppNet(const char* address, unsigned int port, std::string_view application,
                      XNetHandlerFunc onDisconnect, uintptr_t user);
    template <class T>
    bool GetOneAppNet(const char* address, unsigned int port, std::string_view application,
                      T* object, XNetHandlerOf<T> onDisconnect) {
        return GetOneAppNet(address, port, application, XNetHandler<T>(onDisconnect),
                            XUserWord(object));
    }

    // Connections opened from now on speak TLS and trust the server only as
    // the policy says (nullopt: plain TCP again).
    void SetTls(std::optional<wireline::TlsPolicy> policy);
    // How the last GetOneAppNet's TLS handshake and check went.
    wireline::TlsOutcome LastTlsOutcome() const;

    // The proxy of a named object of an open application, or null (unknown
    // application, refused, no answer within 10 seconds). The wire carries the
    // negation of objectFlag.
    XClientShareObject* GetOneNetShareObject(std::string_view application, std::string_view object,
                                             bool objectFlag);

    // The same as proxy->ActOneFunc.
    bool CallShareObjectFunc(XClientShareObject* proxy, std::string_view function,
                             const XVarArray& arguments, XVarArray* result);

    // Files a connection under an application name (replacing an entry of the
    // same name); called by the receive routine.
    void AddOneNet(NetHandle handle, std::string_view application, XClientOneNet* connection);

    // Closes and frees the application's connection and its proxies; nothing
    // when it is not open. Must not be called from that connection's handlers.
    void CloseOneNet(std::string_view application);

    // The receive routine (a NetRecvCallback whose user word is the connection).
    static void OnNetReceive(NetHandle handle, void* user, int code, const unsigned char* data,
                             int length);

private:
    XClientOneNet* find(std::string_view application);

    mutable std::mutex mutex_;
    std::map<std::string, XClientOneNet*, std::less<>> applications_;
    std::optional<wireline::TlsPolicy> tls_;
    wireline::TlsOutcome lastTls_;
};
