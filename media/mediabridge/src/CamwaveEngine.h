#pragma once
// The media session's engine, served by the process's capture, codec and
// playback library.

#include <mediawire/MediaEngine.h>

namespace mediabridge {

class CamwaveEngine : public mediawire::MediaEngine {
public:
    bool initNetAV(mediawire::CaptureCallback callback, void* context) override;
    void startAV() override;
    void startSound() override;
    void stopAV() override;
    void playAudio(const unsigned char* data, unsigned length) override;
    void playVideo(const unsigned char* data, int length) override;
    void showVideo() override;
};

}  // namespace mediabridge
