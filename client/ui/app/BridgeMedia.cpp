#include "BridgeMedia.h"

#include <camwave/camwave.h>
#include <mediabridge/mediabridge.h>

BridgeMedia::BridgeMedia(const clientcore::ClientSettings& settings) : settings_(settings) {}

void BridgeMedia::useDevices(const QString& microphone, const QString& speaker,
                             const QString& camera, bool echoCancellation) {
    SetMediaDevices(microphone.toUtf8().constData(), speaker.toUtf8().constData(),
                    camera.toUtf8().constData());
    SetEchoCancellation(echoCancellation);
}

bool BridgeMedia::initMediaNet(int relayPort, const QString& relayAddress) {
    useDevices(settings_.microphone(), settings_.speaker(), settings_.camera(),
               settings_.echoCancellation());
    // A video call works on a machine without a camera too.
    SetTestPicture(true);
    return InitMediaNet(relayPort, relayAddress.toLatin1().constData());
}

void BridgeMedia::askMedia(int sessionKind, const QString& ownAccount, const QString& peerAccount) {
    AskMedia(sessionKind, ownAccount.toLatin1().constData(), peerAccount.toLatin1().constData());
}

void BridgeMedia::centerNetVideo() {
    CenterNetVideo();
}

void BridgeMedia::showNetVideo() {
    ShowNetVideo();
}

void BridgeMedia::closeMedia() {
    CloseMedia();
    // However the call ended, its video window goes with it.
    HideNetVideo();
}
