#pragma once
// The capture, codec and playback engine of calls: one per process. Coded
// media leave through the capture callback registered by InitNetAV (kind 0:
// one 60-byte audio block, kind 1: one H.264 frame of at most 4096 bytes) and
// come back through PlayAudio and PlayVideo.

#include <cstdint>

using CamwaveCaptureCallback = void (*)(int kind, const unsigned char* data, int length,
                                        void* context);

// Mode 1: the video window (created hidden on the calling thread, which must
// be the GUI thread), both video codecs, audio and camera capture; true when
// camera capture started. A later mode-1 call only shows the window. Mode 0:
// audio only; true when audio capture started. Other modes: true.
bool InitNetAV(int mode, CamwaveCaptureCallback callback, void* context);
// Captured pictures are coded, sent and shown from now on. Always true.
bool StartAV();
void StartSound();
// Stops coding captured pictures. Always false.
bool StopAV();
// Decodes one received video frame and shows it in the remote pane; 0 when
// the window does not exist, else 1 once the pane has drawn.
int PlayVideo(const unsigned char* data, int length);
// Queues one received 60-byte audio block for playback; other sizes are dropped.
void PlayAudio(const unsigned char* data, unsigned length);
// Shows the window; returns whether it was visible before (false: no window).
bool ShowVideo();
// Hides the window and blanks both panes (the call is over); returns whether
// it was visible (false: no window).
bool HideVideo();
// Centres a hidden window on the screen and shows it; true when the window exists.
bool CenterVideo();
// Devices by id or description for the next time they are opened; empty or
// null: the system's default.
void SetMediaDevices(const char* microphone, const char* speaker, const char* camera);
// Echo cancellation and noise suppression of the microphone before coding
// (on unless switched off).
void SetEchoCancellation(bool on);
// Without a camera, a video call sends a generated test picture (off unless
// switched on; to be set before InitNetAV).
void SetTestPicture(bool on);
