#pragma once
// The relay's decisions, apart from the socket: for each received datagram,
// what to send and to whom. Runs on the relay's receive thread only.

#include <mediarelay/CallAuthority.h>
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace mediarelay {

class RelayRouter {
public:
    // Sends one datagram to an address.
    using Send = std::function<void(const unsigned char* data, size_t size, const sockaddr_in& to)>;

    RelayRouter(const CallAuthority& authority, Send send);

    void handle(const unsigned char* data, size_t size, const sockaddr_in& from);

private:
    bool isSessionAddress(const std::string& account, const sockaddr_in& addr) const;
    void onMediaRequest(const std::string& sender, const unsigned char* payload, size_t payloadSize,
                        const sockaddr_in& from);
    void onCloseRequest(const std::string& sender, const sockaddr_in& from);
    void forward(const std::string& sender, const std::string& target, const unsigned char* data,
                 size_t size, const sockaddr_in& from);

    const CallAuthority& authority_;
    Send send_;
    // Where each account asked for media from, recorded only when the request
    // came from the address of the account's messaging session.
    std::unordered_map<std::string, sockaddr_in> endpoints_;
    int32_t nextMarker_ = 1;
};

}  // namespace mediarelay
