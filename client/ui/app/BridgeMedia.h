#pragma once
// The call control's media engine: the process's media library, set up with
// the device and echo-cancellation settings before it starts. The library
// (with the codecs and the capture and playback devices behind it) is loaded
// from the program folder at the first use, so start-up does not pay for it.

#include <clientcore/calls/CallControl.h>
#include <clientcore/common/Settings.h>

#include <QLibrary>

struct MediaTable;

class BridgeMedia : public clientcore::CallMedia {
public:
    explicit BridgeMedia(const clientcore::ClientSettings& settings);

    bool initMediaNet(int relayPort, const QString& relayAddress) override;
    void askMedia(int sessionKind, const QString& ownAccount, const QString& peerAccount) override;
    void centerNetVideo() override;
    void showNetVideo() override;
    void closeMedia() override;
    void useDevices(const QString& microphone, const QString& speaker, const QString& camera,
                    bool echoCancellation) override;

    // The library's table, loaded on the first call; null when it cannot be
    // loaded (then calls fail and the rest is a no-op).
    const MediaTable* media();

private:
    clientcore::ClientSettings settings_;
    QLibrary library_;  // never unloaded: its session and threads live there
    const MediaTable* table_ = nullptr;
    bool tried_ = false;
};
