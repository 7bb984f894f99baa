/*
 * Runs one call's media over a UDP socket to a single relay endpoint. Media and close requests are
 * put on a pending list, sent, and resent by the retransmitter thread until a relay answer removes
 * the oldest entry of that type. Captures are wrapped and sent only while the matching marker, set
 * by a media answer, is not -1. Received audio and video go straight to the engine. Identifiers
 * are shared with the capture threads under idLock_, the pending list under pendingLock_.
 */
#include "mediawire/MediaSession.h"

#include <arpa/inet.h>
#include <platform/platform.h>
#include <portlet/PortletSocket.h>

#include <algorithm>
#include <thread>

#include "mediawire/MediaDatagram.h"

namespace mediawire {

namespace {

// A control datagram is the 30-byte header plus at most one payload byte, so 100 bytes always
// suffice.
constexpr size_t kControlCapacity = 100;

// Port and address are compared as stored, in network byte order; a non-IPv4 sender never matches.
bool sameEndpoint(const sockaddr_in& a, const sockaddr* from) {
    if (from == nullptr || from->sa_family != AF_INET) return false;
    const auto* b = reinterpret_cast<const sockaddr_in*>(from);
    return a.sin_port == b->sin_port && a.sin_addr.s_addr == b->sin_addr.s_addr;
}

}  // namespace

MediaSession::MediaSession(MediaEngine& engine, uint32_t retransmitMs)
    : engine_(engine),
      retransmitMs_(retransmitMs),
      audioBuffer_(kAudioBufferSize),
      videoBuffer_(kVideoBufferSize),
      retransmitEvent_(std::make_unique<platform::Event>(true)),
      stopEvent_(std::make_unique<platform::Event>(true)) {}

// The retransmitter is stopped and joined before the socket goes, since it sends through the
// socket.
MediaSession::~MediaSession() {
    stopEvent_->set();
    if (retransmitter_.joinable()) retransmitter_.join();
    socket_.reset();
}

bool MediaSession::initMediaNet(int relayPort, const char* relayAddress, int startPort) {
    // A second call keeps the first socket and relay and starts no second thread.
    if (socket_) return true;
    relay_ = sockaddr_in{};
    relay_.sin_family = AF_INET;
    relay_.sin_port = htons(static_cast<uint16_t>(relayPort));
    if (relayAddress == nullptr || ::inet_pton(AF_INET, relayAddress, &relay_.sin_addr) != 1) {
        // No relay: nothing is sent anywhere and nothing is accepted.
        relay_.sin_family = AF_UNSPEC;
    }
    socket_ = std::make_unique<PortletSocket>();
    int port = startPort;
    // If no port can be bound, localPort_ stays 0 and the socket refuses every later send.
    if (socket_->InitUDP(port, &MediaSession::datagramCallback, this)) localPort_ = port;
    engine_.initNetAV(&MediaSession::captureCallback, this);
    retransmitter_ = std::thread([this] { retransmitLoop(); });
    return true;
}

void MediaSession::askMedia(int kind, const char* own, const char* peer) {
    if (own == nullptr || peer == nullptr) return;
    const std::string_view ownId(own), peerId(peer);
    if (!isValidIdentifier(ownId) || !isValidIdentifier(peerId)) return;
    unsigned char datagram[kControlCapacity];
    // Only the low byte of kind travels, as the single payload byte.
    const unsigned char payload = static_cast<unsigned char>(kind & 0xFF);
    const size_t size =
        buildDatagram(datagram, sizeof datagram, kMediaRequest, ownId, {}, &payload, 1);
    {
        // Reached only when both identifiers are valid, so a refused request leaves the previous
        // ones in place.
        std::lock_guard lock(idLock_);
        ownId_ = ownId;
        peerId_ = peerId;
    }
    // Any kind other than the audio kind starts both audio and video.
    if (kind == kAudioData) {
        engine_.startSound();
    } else {
        engine_.startAV();
    }
    sendControl(kMediaRequest, datagram, size);
}

void MediaSession::closeMedia() {
    unsigned char datagram[kControlCapacity];
    std::string own;
    {
        std::lock_guard lock(idLock_);
        own = ownId_;
    }
    const size_t size =
        buildDatagram(datagram, sizeof datagram, kCloseRequest, own, {}, nullptr, 0);
    sendControl(kCloseRequest, datagram, size);
    engine_.stopAV();
}

void MediaSession::sendControl(uint8_t type, const unsigned char* datagram, size_t size) {
    // The entry is listed before the datagram leaves: an answer that comes
    // back at once must find it, or the request would stay pending for good.
    {
        std::lock_guard lock(pendingLock_);
        pending_.push_back(
            {type, std::vector<unsigned char>(datagram, datagram + size), platform::tickCount()});
        // Signalled only on the step from empty to one entry; later entries are seen on the loop's
        // next pass.
        if (pending_.size() == 1) retransmitEvent_->set();
    }
    sendToRelay(datagram, size);
}

void MediaSession::sendToRelay(const unsigned char* data, size_t size) {
    if (!socket_ || relay_.sin_family != AF_INET) return;
    socket_->SendBuffer(data, size, reinterpret_cast<const sockaddr*>(&relay_));
}

void MediaSession::captureCallback(int kind, const unsigned char* data, int length, void* context) {
    if (context != nullptr) static_cast<MediaSession*>(context)->onCapture(kind, data, length);
}

void MediaSession::onCapture(int kind, const unsigned char* data, int length) {
    if (length < 0 || (data == nullptr && length != 0)) return;
    std::vector<unsigned char>* buffer = nullptr;
    uint8_t type = 0;
    // Kind 0 is audio and 1 video, each sent only while its marker is not -1; any other kind is
    // dropped.
    if (kind == 0 && audioMarker_ != -1) {
        buffer = &audioBuffer_;
        type = kAudioData;
    } else if (kind == 1 && videoMarker_ != -1) {
        buffer = &videoBuffer_;
        type = kVideoData;
    } else {
        return;
    }
    std::string own, peer;
    {
        std::lock_guard lock(idLock_);
        own = ownId_;
        peer = peerId_;
    }
    // A frame too big for its buffer makes buildDatagram return 0 and is dropped: video above
    // 10240 - 30 = 10210 bytes.
    const size_t size = buildDatagram(buffer->data(), buffer->size(), type, own, peer, data,
                                      static_cast<size_t>(length));
    if (size != 0) sendToRelay(buffer->data(), size);
}

void MediaSession::datagramCallback(const unsigned char* data, unsigned long length, sockaddr* from,
                                    void* context) {
    if (context != nullptr) static_cast<MediaSession*>(context)->handleDatagram(data, length, from);
}

void MediaSession::handleDatagram(const unsigned char* data, size_t length, const sockaddr* from) {
    // Anything not from the relay's exact address and port is ignored, as is everything when no
    // relay is set.
    if (relay_.sin_family != AF_INET || !sameEndpoint(relay_, from)) return;
    const auto view = parseDatagram(data, length);
    if (!view) return;
    switch (view->type) {
        case kAudioData:
            engine_.playAudio(view->payload, static_cast<unsigned>(view->payloadSize));
            break;
        case kVideoData:
            engine_.playVideo(view->payload, static_cast<int>(view->payloadSize));
            break;
        case kMediaAnswer: {
            // Without a kind byte the answer is ignored and the request stays pending.
            if (view->payloadSize == 0) return;
            // The marker is the second field as text; "-1" completes the request yet leaves
            // sending off.
            const int32_t marker = readMarker(view->second);
            // The kind byte echoes the request: the voice-and-video kind sets both markers, any
            // other value only audio.
            if (view->payload[0] == kVideoData) {
                // A call hung up before the relay answered keeps its video
                // window closed.
                if (!hasPending(kCloseRequest)) engine_.showVideo();
                videoMarker_ = marker;
                audioMarker_ = marker;
            } else {
                audioMarker_ = marker;
            }
            // Only once the markers are known is the request done: whoever
            // sees it answered may send at once.
            removeFirstPending(kMediaRequest);
            break;
        }
        case kCloseAnswer:
            removeFirstPending(kCloseRequest);
            videoMarker_ = -1;
            audioMarker_ = -1;
            break;
        default:
            break;
    }
}

bool MediaSession::hasPending(uint8_t type) const {
    std::lock_guard lock(pendingLock_);
    return std::any_of(pending_.begin(), pending_.end(),
                       [type](const auto& p) { return p.type == type; });
}

// Only the oldest entry of the type goes, so two requests of one type need two answers.
void MediaSession::removeFirstPending(uint8_t type) {
    std::lock_guard lock(pendingLock_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->type == type) {
            pending_.erase(it);
            return;
        }
    }
}

std::vector<std::vector<unsigned char>> MediaSession::pendingDatagrams() const {
    std::lock_guard lock(pendingLock_);
    std::vector<std::vector<unsigned char>> out;
    for (const auto& p : pending_) out.push_back(p.datagram);
    return out;
}

void MediaSession::retransmitLoop() {
    for (;;) {
        // Index 0 is the stop event.
        if (platform::waitAny({stopEvent_.get(), retransmitEvent_.get()}, platform::kInfinite) == 0)
            return;
        // Every due entry is resent, not only the last one, so a close request
        // queued behind an unanswered media request is never starved.
        std::vector<std::vector<unsigned char>> due;
        {
            std::lock_guard lock(pendingLock_);
            // Unsigned subtraction survives tick-count wraparound: lastSend 4294967000 and now 200
            // give an age of 496.
            const uint32_t now = platform::tickCount();
            for (auto& p : pending_) {
                if (now - p.lastSend > retransmitMs_) {
                    p.lastSend = now;
                    due.push_back(p.datagram);
                }
            }
        }
        // Sent outside the lock so the receive thread, which takes it to remove answered entries,
        // is not held up.
        for (const auto& d : due) sendToRelay(d.data(), d.size());
        // Waiting on the stop event rather than sleeping lets the destructor end the loop without
        // waiting out the interval.
        if (stopEvent_->wait(static_cast<int>(retransmitMs_))) return;
    }
}

}  // namespace mediawire
