#include "CamwaveEngine.h"

#include <camwave/camwave.h>

namespace mediabridge {

// Delegates each `MediaEngine` call to the library's flat export. `initNetAV` always passes mode
// 1, and the results of the other exports are dropped.
bool CamwaveEngine::initNetAV(mediawire::CaptureCallback callback, void* context) {
    return InitNetAV(1, callback, context);
}
void CamwaveEngine::startAV() {
    StartAV();
}
void CamwaveEngine::startSound() {
    StartSound();
}
void CamwaveEngine::stopAV() {
    StopAV();
}
void CamwaveEngine::playAudio(const unsigned char* data, unsigned length) {
    PlayAudio(data, length);
}
void CamwaveEngine::playVideo(const unsigned char* data, int length) {
    PlayVideo(data, length);
}
void CamwaveEngine::showVideo() {
    ShowVideo();
}

}  // namespace mediabridge
