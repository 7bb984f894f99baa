/*
 * C entry points, each forwarding to the one process-wide engine().
 */
#include <camwave/camwave.h>

#include "Engine.h"

// Mode 0 sets up audio only, and mode 1 also the window and camera. Any other mode returns true
// and does nothing.
bool InitNetAV(int mode, CamwaveCaptureCallback callback, void* context) {
    return camwave::engine().initNetAV(mode, callback, context);
}
bool StartAV() {
    return camwave::engine().startAV();
}
void StartSound() {
    camwave::engine().startSound();
}
bool StopAV() {
    return camwave::engine().stopAV();
}
int PlayVideo(const unsigned char* data, int length) {
    // Returns 0 when there is no window, else 1 when the picture was drawn.
    return camwave::engine().playVideo(data, length);
}
void PlayAudio(const unsigned char* data, unsigned length) {
    camwave::engine().playAudio(data, length);
}
bool ShowVideo() {
    return camwave::engine().showVideo();
}
bool HideVideo() {
    return camwave::engine().hideVideo();
}
bool CenterVideo() {
    return camwave::engine().centerVideo();
}
void SetMediaDevices(const char* microphone, const char* speaker, const char* camera) {
    // Null becomes an empty string, since a std::string cannot be built from a null pointer.
    camwave::engine().setDevices(microphone ? microphone : "", speaker ? speaker : "",
                                 camera ? camera : "");
}
void SetEchoCancellation(bool on) {
    camwave::engine().setEchoCancellation(on);
}
void SetTestPicture(bool on) {
    camwave::engine().setTestPicture(on);
}
