#include <camwave/camwave.h>
#include <mediabridge/mediabridge.h>
#include <mediawire/MediaSession.h>

#include "CamwaveEngine.h"

namespace {

// The one session of the process, built when the library loads; the engine
// is declared first so that it outlives the session's threads.
mediabridge::CamwaveEngine camwaveEngine;
mediawire::MediaSession session(camwaveEngine);

}  // namespace

bool InitMediaNet(int relayPort, const char* relayAddress) {
    return session.initMediaNet(relayPort, relayAddress);
}

void AskMedia(int kind, const char* ownAccount, const char* peerAccount) {
    session.askMedia(kind, ownAccount, peerAccount);
}

void CloseMedia() {
    session.closeMedia();
}

bool InitMediaWin() {
    return InitNetAV(1, &mediawire::MediaSession::captureCallback, &session);
}

bool ShowNetVideo() {
    return ShowVideo();
}

bool CenterNetVideo() {
    return CenterVideo();
}

bool HideNetVideo() {
    return HideVideo();
}
