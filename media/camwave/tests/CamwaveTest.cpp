/*
 * Exercises the engine's flat exports and its window through a QApplication, with the camera
 * frames and received pictures fed in by the test itself. QtTest runs the slots in declaration
 * order, and they share state: the window the second slot creates, the capture callback it
 * registers, and the global `captured` record, so each later slot relies on what the earlier ones
 * left behind. Pictures are checked through each pane's offscreen image, sampled by `isBlack` on a
 * four-pixel grid. Cross-thread calls are made from a plain `std::thread` while QTRY macros keep
 * the window's thread processing events.
 */
#include <camcodec/H264Encoder.h>
#include <camwave/camwave.h>

#include <QApplication>
#include <QCameraDevice>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QScreen>
#include <QtTest>
#include <atomic>
#include <thread>

#include <testsupport/TestSignals.h>
#include "Engine.h"
#include "VideoPane.h"
#include "VideoWindow.h"

using namespace camcodec;

namespace {

// Record of the most recent `onCapture` call; `calls` only grows, so a slot compares it before and
// after an action to count the frames sent.
struct Captured {
    std::atomic<int> calls{0};
    std::atomic<int> lastKind{-1};
    std::atomic<int> lastLength{0};
    std::atomic<void*> lastContext{nullptr};
};
Captured captured;
// Only the addresses matter: each registration passes a different one, so `lastContext` shows
// which registration the engine kept.
int firstContext = 1, secondContext = 2;

// `calls` is incremented last, so once a slot sees the new count, the other fields already hold
// that call's values.
void onCapture(int kind, const unsigned char*, int length, void* context) {
    captured.lastKind = kind;
    captured.lastLength = length;
    captured.lastContext = context;
    ++captured.calls;
}

// Checks every fourth pixel in both directions, and any gray level above 8 counts as not black; a
// 290x100 pane checks 73 x 25 pixels.
bool isBlack(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (qGray(image.pixel(x, y)) > 8) return false;
        }
    }
    return true;
}

// Encodes a test picture with a fresh encoder into a 65536-byte buffer, then shrinks the vector to
// the size the encoder reported.
std::vector<uint8_t> encodedPicture(int index) {
    H264Encoder enc(600000);
    std::vector<uint8_t> out(1 << 16);
    size_t size = 0;
    const auto picture = test::testPicture(index);
    enc.encode(picture.data(), picture.size(), out.data(), out.size(), size);
    out.resize(size);
    return out;
}

}  // namespace

class CamwaveTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before any window exists: show and centre fail and `PlayVideo` returns 0. Mode 7 still
    // returns true but creates no window, which is why the engine reports none afterwards.
    void nothingWorksBeforeTheWindowExists() {
        QVERIFY(!ShowVideo());
        QVERIFY(!CenterVideo());
        const unsigned char byte = 0;
        QCOMPARE(PlayVideo(&byte, 1), 0);
        PlayAudio(&byte, 1);                      // no playback yet: dropped silently
        QVERIFY(InitNetAV(7, nullptr, nullptr));  // unknown mode: nothing happens
        QVERIFY(camwave::engine().window() == nullptr);
    }

    // The first `InitNetAV` returns true only when a camera exists and leaves the window hidden. A
    // second call reuses that window and shows it. `ShowVideo` returns whether the window was
    // already visible and shows it either way.
    void setUpCreatesAHiddenWindowAndASecondCallOnlyShowsIt() {
        const bool haveCamera = !QMediaDevices::videoInputs().isEmpty();
        QCOMPARE(InitNetAV(1, &onCapture, &firstContext), haveCamera);
        auto* window = camwave::engine().window();
        QVERIFY(window != nullptr);
        QVERIFY(!window->isVisible());
        QVERIFY(InitNetAV(1, &onCapture, &secondContext));
        QCOMPARE(camwave::engine().window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(ShowVideo());  // was visible already
        window->hide();
        QVERIFY(!ShowVideo());
        QVERIFY(window->isVisible());
    }

    // While stopped, a full frame causes no callback and the local pane stays black. After
    // `StartAV`, a frame one byte short is dropped and a full one gives exactly one kind 1
    // callback of 1 to 4096 bytes. It carries the first context, because the registration from
    // `setUp...` is the one kept.
    void capturedPicturesAreSentAndShownOnlyWhileVideoIsOn() {
        auto* window = camwave::engine().window();
        const auto picture = test::testPicture(5);
        QVERIFY(!StopAV());
        const int before = captured.calls;
        camwave::engine().onCameraFrame(picture.data(), picture.size());
        QCOMPARE(captured.calls.load(), before);
        QVERIFY(isBlack(window->localPane()->offscreen()));

        QVERIFY(StartAV());
        camwave::engine().onCameraFrame(picture.data(),
                                        picture.size() - 1);  // wrong size: nothing sent
        QCOMPARE(captured.calls.load(), before);
        camwave::engine().onCameraFrame(picture.data(), picture.size());
        QCOMPARE(captured.calls.load(), before + 1);
        QCOMPARE(captured.lastKind.load(), 1);
        QVERIFY(captured.lastLength > 0 && captured.lastLength <= 4096);
        // The callback registered first stays.
        QCOMPARE(captured.lastContext.load(), static_cast<void*>(&firstContext));
        QVERIFY(!isBlack(window->localPane()->offscreen()));
        StopAV();
    }

    // `PlayVideo` returns 1 for a decoded frame. An empty call made from another thread redraws
    // the last picture unchanged. QTRY_VERIFY keeps this thread's event loop running until the
    // other thread's result arrives, and only then is the thread joined.
    void receivedVideoIsDrawnUprightAndAnEmptyFrameRedraws() {
        auto* pane = camwave::engine().window()->remotePane();
        const auto coded = encodedPicture(0);
        QCOMPARE(PlayVideo(coded.data(), static_cast<int>(coded.size())), 1);
        const QImage shown = pane->offscreen();
        QVERIFY(!isBlack(shown));
        // The dark band is in the bitmap's first rows, which are the bottom of the picture.
        QVERIFY(qGray(shown.pixel(shown.width() / 2, shown.height() - 2)) < 40);
        QVERIFY(qGray(shown.pixel(shown.width() / 2, 2)) > 40);

        // From the datagram thread, with the window's thread running its loop.
        std::atomic<int> result{-1};
        std::thread receiver([&] { result = PlayVideo(nullptr, 0); });
        QTRY_VERIFY(result != -1);
        receiver.join();
        QCOMPARE(result.load(), 1);
        QCOMPARE(pane->offscreen(), shown);
    }

    // At 300x250, each pane is 290 wide, which leaves a 5 px margin on each side, and both panes
    // get the same 100 px height.
    void resizeSplitsTheHeightBetweenThePanes() {
        auto* window = camwave::engine().window();
        window->resize(300, 250);
        QCOMPARE(window->remotePane()->size(), QSize(290, 100));
        QCOMPARE(window->localPane()->size(), QSize(290, 100));
        QCOMPARE(window->findChild<QLabel*>("localText")->pos(), QPoint(5, 125));
        QCOMPARE(window->findChild<QFrame*>("localArea")->pos(), QPoint(5, 140));
        QCOMPARE(window->findChild<QFrame*>("remoteArea")->pos(), QPoint(5, 20));
        // A resized pane starts black again.
        QVERIFY(isBlack(window->remotePane()->offscreen()));
    }

    // `CenterVideo` returns true but leaves a visible window where it was. A hidden window is
    // shown and placed at half the leftover screen space, measured with its frame size; for a
    // 1920x1080 screen and a 400x300 frame, that is (760, 390).
    void centreMovesOnlyAHiddenWindow() {
        auto* window = camwave::engine().window();
        window->show();
        window->move(3, 4);
        const QPoint visibleAt = window->pos();
        QVERIFY(CenterVideo());
        QCOMPARE(window->pos(), visibleAt);
        window->hide();
        QVERIFY(CenterVideo());
        QVERIFY(window->isVisible());
        const QRect screen = window->screen()->geometry();
        const QSize size = window->frameGeometry().size();
        QCOMPARE(window->pos(), QPoint((screen.width() - size.width()) / 2,
                                       (screen.height() - size.height()) / 2));
    }

    // `ShowVideo` returns false when it had to show the window, hence the `||`. `HideVideo` is
    // called from another thread and returns 1 because the window was visible; both panes are
    // cleared. After hiding, a redraw stays black, and a second `HideVideo` returns false.
    void hidingEndsTheCallPictureForGood() {
        auto* window = camwave::engine().window();
        const auto coded = encodedPicture(0);
        QVERIFY(ShowVideo() || window->isVisible());
        QCOMPARE(PlayVideo(coded.data(), static_cast<int>(coded.size())), 1);
        QVERIFY(!isBlack(window->remotePane()->offscreen()));
        // From the datagram thread too: the window's thread does the hiding.
        std::atomic<int> result{-1};
        std::thread caller([&] { result = HideVideo() ? 1 : 0; });
        QTRY_VERIFY(result != -1);
        caller.join();
        QCOMPARE(result.load(), 1);
        QVERIFY(!window->isVisible());
        QVERIFY(isBlack(window->remotePane()->offscreen()));
        QVERIFY(isBlack(window->localPane()->offscreen()));
        // A redraw of the last picture shows nothing of the ended call.
        QCOMPARE(PlayVideo(nullptr, 0), 1);
        QVERIFY(isBlack(window->remotePane()->offscreen()));
        QVERIFY(!HideVideo());  // hidden already
        QVERIFY(!window->isVisible());
    }
};

// QTEST_MAIN builds a QApplication, which the widget window needs.
QTEST_MAIN(CamwaveTest)
#include "CamwaveTest.moc"
