#pragma once
// The call control's media engine: the process's media library, set up with
// the device and echo-cancellation settings before it starts.

#include <clientcore/CallControl.h>
#include <clientcore/Settings.h>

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

private:
    clientcore::ClientSettings settings_;
};
