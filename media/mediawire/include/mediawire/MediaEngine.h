#pragma once
// What the media session needs from the capture, codec and playback engine.
// The client wires it to the engine library's exports; tests hand in a fake.

namespace mediawire {

// kind 0: one coded audio block; kind 1: one coded video frame.
using CaptureCallback = void (*)(int kind, const unsigned char* data, int length, void* context);

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    // Sets up capture and playback and registers the capture callback.
    virtual bool initNetAV(CaptureCallback callback, void* context) = 0;
    virtual void startAV() = 0;
    virtual void startSound() = 0;
    virtual void stopAV() = 0;
    virtual void playAudio(const unsigned char* data, unsigned length) = 0;
    virtual void playVideo(const unsigned char* data, int length) = 0;
    virtual void showVideo() = 0;
};

}  // namespace mediawire
