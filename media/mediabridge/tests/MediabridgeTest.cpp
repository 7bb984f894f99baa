// The exported media path of the process, with the real capture, codec and
// playback library, against a relay on loopback.
#include <camcodec/H264Encoder.h>
#include <mediabridge/mediabridge.h>
#include <mediarelay/MediaRelay.h>
#include <mediawire/MediaSession.h>

#include <QApplication>
#include <QtTest>
#include <memory>

#include <testsupport/FakeAuthority.h>
#include <testsupport/FakeEngine.h>
#include <testsupport/TestSignals.h>

using namespace camcodec;

namespace {

// Finds the engine's window by its object name; returns nullptr until the window is created.
QWidget* videoWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "videoWindow") return w;
    }
    return nullptr;
}

bool isBlack(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (qGray(image.pixel(x, y)) > 8) return false;
        }
    }
    return true;
}

}  // namespace

class MediabridgeTest : public QObject {
    Q_OBJECT

    mediarelay::test::FakeAuthority authority;
    // Built in `initTestCase`, after the authority has its logins and acceptance.
    std::unique_ptr<mediarelay::MediaRelay> relay;

private slots:
    void initTestCase() {
        authority.login("10001", 0x7F000001);
        authority.login("10002", 0x7F000001);
        authority.accept("10001", "10002");
        relay = std::make_unique<mediarelay::MediaRelay>(authority, "127.0.0.1", 0);
        QVERIFY(relay->start());
    }

    // `ShowNetVideo` fails before any window exists. `InitMediaNet` creates the window hidden, and
    // `InitMediaWin` then only shows it and keeps the same widget.
    void initialisationCreatesTheHiddenWindow() {
        QVERIFY(!ShowNetVideo());  // no window yet
        QVERIFY(InitMediaNet(relay->port(), "127.0.0.1"));
        QWidget* window = videoWindow();
        QVERIFY(window != nullptr);
        QVERIFY(!window->isVisible());
        QVERIFY(InitMediaWin());  // the window exists: it is only shown
        QCOMPARE(videoWindow(), window);
        QVERIFY(window->isVisible());
        window->hide();
    }

    // The media answer to Alice's `AskMedia` shows the window. Bob is a second session with a fake
    // engine; his kind 1 callback carries a coded frame through the relay into the exported
    // session, and the remote pane goes from black to drawn. A 60-byte block of zeros sent as
    // voice must not fail, and `CloseMedia` then ends the exported session.
    void videoAnswerShowsTheWindowAndTheRemotePictureArrives() {
        QWidget* window = videoWindow();
        AskMedia(24, "10001", "10002");
        QTRY_VERIFY(window->isVisible());  // shown by the media answer
        QVERIFY(ShowNetVideo());
        QVERIFY(CenterNetVideo());

        mediawire::test::FakeEngine bobEngine;
        mediawire::MediaSession bob(bobEngine);
        bob.initMediaNet(relay->port(), "127.0.0.1", 0);
        bob.askMedia(24, "10002", "10001");
        QTRY_VERIFY(bob.videoMarker() > 0);

        auto* remote = window->findChild<QWidget*>("remotePane");
        QVERIFY(remote != nullptr);
        QVERIFY(isBlack(remote->grab().toImage()));
        H264Encoder camera;
        std::vector<uint8_t> frame(kEncodedCopyLimit);
        size_t size = 0;
        const auto picture = test::testPicture(1);
        QVERIFY(camera.encode(picture.data(), kFrameBytes, frame.data(), frame.size(), size));
        bobEngine.callback(1, frame.data(), static_cast<int>(size), bobEngine.context);
        QTRY_VERIFY(!isBlack(remote->grab().toImage()));
        // Voice to a machine without a speaker is dropped quietly.
        const std::vector<unsigned char> block(60, 0);
        bobEngine.callback(0, block.data(), 60, bobEngine.context);
        CloseMedia();
    }
};

QTEST_MAIN(MediabridgeTest)
#include "MediabridgeTest.moc"
