#pragma once
// The media relay: answers media and close requests and forwards audio and
// video datagrams between the two parties of an accepted call. It forwards
// only between accounts whose call the messaging server accepted, and only
// from and to the addresses their messaging sessions come from.

#include <mediarelay/CallAuthority.h>

#include <cstdint>
#include <memory>
#include <string>

namespace mediarelay {

class MediaRelay {
public:
    MediaRelay(const CallAuthority& authority, std::string address = "127.0.0.1",
               uint16_t port = 8000);
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    bool start();  // binds (port 0 = any free port) and starts receiving
    void stop();
    uint16_t port() const;  // the bound port

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mediarelay
