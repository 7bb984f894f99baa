/*
 * Handles one datagram at a time with a table of endpoints and a marker counter as its state. A
 * media request from the sender's session address records its source as the sender's endpoint and
 * gets a new positive marker, while any other request gets -1. A close request drops the endpoint
 * only when it comes from that endpoint, and it is always answered. Audio and video are passed on,
 * unchanged, only between recorded endpoints of an accepted call. Other types, or a missing or
 * invalid sender, get no reply.
 */
#include "mediarelay/RelayRouter.h"

#include <arpa/inet.h>
#include <mediawire/MediaDatagram.h>

#include <string_view>

namespace mediarelay {

namespace {

using namespace mediawire;

// Compares port and address only, both in network byte order; the family and padding bytes are
// ignored.
bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

RelayRouter::RelayRouter(const CallAuthority& authority, Send send)
    : authority_(authority), send_(std::move(send)) {}

bool RelayRouter::isSessionAddress(const std::string& account, const sockaddr_in& addr) const {
    const auto session = authority_.sessionAddress(account);
    return session && *session == ntohl(addr.sin_addr.s_addr);
}

void RelayRouter::handle(const unsigned char* data, size_t size, const sockaddr_in& from) {
    const auto view = parseDatagram(data, size);
    if (!view || view->sender.empty() || !isValidIdentifier(view->sender)) return;
    const std::string sender(view->sender);
    switch (view->type) {
        case kMediaRequest:
            onMediaRequest(sender, view->payload, view->payloadSize, from);
            break;
        case kCloseRequest:
            onCloseRequest(sender, from);
            break;
        case kAudioData:
        case kVideoData:
            if (!view->second.empty() && isValidIdentifier(view->second)) {
                forward(sender, std::string(view->second), data, size, from);
            }
            break;
        default:
            break;
    }
}

void RelayRouter::onMediaRequest(const std::string& sender, const unsigned char* payload,
                                 size_t payloadSize, const sockaddr_in& from) {
    // An empty request gets no answer; otherwise its first byte, the kind, is echoed in the
    // answer.
    if (payloadSize == 0) return;
    const unsigned char kind = payload[0];
    // A request from an address that is not the account's session gets the
    // marker -1: the client stops asking and sends nothing.
    std::string marker = "-1";
    if (isSessionAddress(sender, from)) {
        endpoints_[sender] = from;
        marker = std::to_string(nextMarker_);
        // Markers run from 1 to INT32_MAX and then start again at 1, so they stay positive and
        // never overflow.
        nextMarker_ = nextMarker_ == INT32_MAX ? 1 : nextMarker_ + 1;
    }
    unsigned char answer[kHeaderSize + 1];
    const size_t n = buildDatagram(answer, sizeof answer, kMediaAnswer, {}, marker, &kind, 1);
    send_(answer, n, from);
}

void RelayRouter::onCloseRequest(const std::string& sender, const sockaddr_in& from) {
    const auto it = endpoints_.find(sender);
    // Only the recorded endpoint, still at its session address, can remove itself; the answer is
    // sent either way.
    if (it != endpoints_.end() && sameEndpoint(it->second, from) &&
        isSessionAddress(sender, from)) {
        endpoints_.erase(it);
    }
    unsigned char answer[kHeaderSize];
    const size_t n = buildDatagram(answer, sizeof answer, kCloseAnswer, {}, {}, nullptr, 0);
    send_(answer, n, from);
}

void RelayRouter::forward(const std::string& sender, const std::string& target,
                          const unsigned char* data, size_t size, const sockaddr_in& from) {
    const auto own = endpoints_.find(sender);
    // The source must be the endpoint the sender registered, so another address using the sender's
    // identifier is dropped before the authority is asked.
    if (own == endpoints_.end() || !sameEndpoint(own->second, from)) return;
    const auto peer = endpoints_.find(target);
    if (peer == endpoints_.end()) return;
    // The session addresses are checked on every datagram, so a logout or a
    // new login elsewhere stops forwarding at once.
    if (!isSessionAddress(sender, from) || !isSessionAddress(target, peer->second)) return;
    if (!authority_.callAccepted(sender, target)) return;
    // The whole datagram, header included, goes to the peer's endpoint.
    send_(data, size, peer->second);
}

}  // namespace mediarelay
