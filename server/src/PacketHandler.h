#pragma once
// The share-object protocol on one connection, seen from the server: cuts the
// received bytes into packets, answers commands 1 to 4, hands function calls
// (command 3) to the messenger and frames its events as command 5. Takes
// bytes, not sockets, so tests and the fuzzer feed it directly.

#include <varpack/CBasePack.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Args.h"

namespace zeviserver {

class ClientLink;
class Messenger;

class PacketSink {
public:
    virtual ~PacketSink() = default;
    // Sends the bytes (after anything queued before them).
    virtual void write(const unsigned char* data, size_t length) = 0;
    // Appends the bytes to what is sent by the next write or flush; false
    // when they were dropped (the connection is closing).
    virtual bool queue(const unsigned char* data, size_t length) {
        write(data, length);
        return true;
    }
};

class PacketHandler {
public:
    static constexpr const char* kApplication = "game";
    static constexpr const char* kObject = "VUvovEV";

    PacketHandler(Messenger& messenger, ClientLink& self, PacketSink& sink);

    // Feeds received bytes. False when the stream cannot be read any more and
    // the connection should be closed.
    bool feed(const unsigned char* data, size_t length);
    // Frames one event for this client, if it subscribed to it, and queues it
    // on the sink. False when nothing was queued.
    bool sendEvent(const char* event, const Args& args);
    // True once the client has obtained the share object.
    bool objectOpened() const { return objectOpened_.load(); }
    // True once the client has called a function of the object.
    bool calledAny() const { return calledAny_.load(); }

private:
    void handle(const _BASE_COM_HEAD& head, std::vector<XVarArray>& arrays);
    void handleCall(int frame, XVarArray& first, std::vector<XVarArray>& arrays);
    void reply(const std::vector<unsigned char>& packet) {
        sink_.write(packet.data(), packet.size());
    }

    Messenger& messenger_;
    ClientLink& self_;
    PacketSink& sink_;
    // Bytes of a packet that has not arrived whole yet. Packets are cut by a
    // framing object per thread, so an idle connection holds no buffer.
    std::vector<unsigned char> carry_;
    int resyncs_ = 0;
    std::atomic<int> objectValue_{1};  // the object flag as this client writes it
    std::atomic<bool> objectOpened_{false};
    std::atomic<bool> calledAny_{false};
    std::atomic<uint32_t> subscribed_{0};  // one bit per known event
};

}  // namespace zeviserver
