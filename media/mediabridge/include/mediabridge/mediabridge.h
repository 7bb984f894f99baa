#pragma once
// The media path of calls through the relay, over one process-wide media
// session. Identifiers are account numbers of at most 9 characters; longer
// ones are refused (AskMedia then sends nothing).

// Opens the media socket (first free port from 4000), sets up capture and
// playback and starts resending unanswered control requests. Always true.
bool InitMediaNet(int relayPort, const char* relayAddress);
// Asks the relay for media: kind 12 voice, 24 voice and video.
void AskMedia(int kind, const char* ownAccount, const char* peerAccount);
// Ends the session; sending stops when the relay answers.
void CloseMedia();
// Sets up (or shows) the video window; true when camera capture started.
bool InitMediaWin();
bool ShowNetVideo();
bool CenterNetVideo();
// Hides the video window when the call is over; true when it was visible.
bool HideNetVideo();

#include <mediabridge/MediaTable.h>
