#pragma once
// The media path of one call through the relay: control requests that are
// resent until answered, the two send markers, wrapping coded media into
// datagrams and unwrapping received ones for the engine. Every datagram goes
// to the relay endpoint; only datagrams from it are read.

#include <mediawire/MediaEngine.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PortletSocket;

namespace platform {
class Event;
}

namespace mediawire {

class MediaSession {
public:
    static constexpr int kDefaultStartPort = 4000;
    static constexpr uint32_t kDefaultRetransmitMs = 5000;
    static constexpr size_t kAudioBufferSize = 500;
    static constexpr size_t kVideoBufferSize = 10240;

    explicit MediaSession(MediaEngine& engine, uint32_t retransmitMs = kDefaultRetransmitMs);
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    // Opens the socket (first free port from `startPort`), sets up the engine
    // and starts the retransmitter. Always true, as callers rely on.
    bool initMediaNet(int relayPort, const char* relayAddress, int startPort = kDefaultStartPort);
    // Sends a media request (kind 12 voice, 24 voice and video). Identifiers
    // longer than 9 characters are refused: nothing is sent or changed.
    void askMedia(int kind, const char* own, const char* peer);
    void closeMedia();

    // The engine's capture callback; `context` is the session.
    static void captureCallback(int kind, const unsigned char* data, int length, void* context);
    // The socket's receive callback; `context` is the session.
    static void datagramCallback(const unsigned char* data, unsigned long length, sockaddr* from,
                                 void* context);
    void handleDatagram(const unsigned char* data, size_t length, const sockaddr* from);

    // Observers for the client and tests.
    int32_t audioMarker() const { return audioMarker_; }
    int32_t videoMarker() const { return videoMarker_; }
    // Copies of the pending control datagrams, oldest first.
    std::vector<std::vector<unsigned char>> pendingDatagrams() const;
    int localPort() const { return localPort_; }
    // Points the session at a relay without opening a socket (handler tests).
    void setRelayEndpoint(const sockaddr_in& relay) { relay_ = relay; }

private:
    struct Pending {
        uint8_t type;
        std::vector<unsigned char> datagram;
        uint32_t lastSend;
    };

    void onCapture(int kind, const unsigned char* data, int length);
    void sendControl(uint8_t type, const unsigned char* datagram, size_t size);
    bool hasPending(uint8_t type) const;
    void removeFirstPending(uint8_t type);
    void sendToRelay(const unsigned char* data, size_t size);
    void retransmitLoop();

    MediaEngine& engine_;
    const uint32_t retransmitMs_;
    sockaddr_in relay_{};
    int localPort_ = 0;

    mutable std::mutex idLock_;
    std::string ownId_;
    std::string peerId_;
    std::atomic<int32_t> audioMarker_{-1};
    std::atomic<int32_t> videoMarker_{-1};

    // Each medium builds its datagrams in its own buffer (one capture thread each).
    std::vector<unsigned char> audioBuffer_;
    std::vector<unsigned char> videoBuffer_;

    mutable std::mutex pendingLock_;
    std::vector<Pending> pending_;
    std::unique_ptr<platform::Event> retransmitEvent_;
    std::unique_ptr<platform::Event> stopEvent_;
    std::thread retransmitter_;
    // Declared last so it is destroyed first: its receive thread runs the
    // handler, which uses every member above.
    std::unique_ptr<PortletSocket> socket_;
};

}  // namespace mediawire
