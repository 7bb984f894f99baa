// The player window: its kind and size, dragging, and the right button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "DemoMovies.h"
#include "NativeWindow.h"
#include "flickmote/MovieReader.h"

namespace {

// Builds the event from a screen point, with the widget-local position mapped from it, and
// delivers it synchronously, so any move it causes is visible when this returns.
void send(QWidget& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
          QPoint global) {
    QMouseEvent e(type, QPointF(w.mapFromGlobal(global)), QPointF(global), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST(PlayerWindow, IsAFramelessToolWindowAboveTheOthers) {
    const flickmote::Movie movie = flickmote::readMovie(fixture::demoEmoticon());
    // The second argument turns the translucent background on or off, as the checks on `opaque`
    // show.
    flickmote::NativeWindow w(movie, true);
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f.testFlag(Qt::X11BypassWindowManagerHint));  // no taskbar entry
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    // The expected size is the size this movie gives the window.
    EXPECT_EQ(w.size(), QSize(228, 277));
    flickmote::NativeWindow opaque(movie, false);
    EXPECT_FALSE(opaque.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(PlayerWindow, LeftButtonDragsAndRightButtonDoesNothing) {
    const flickmote::Movie movie = flickmote::readMovie(fixture::demoEmoticon());
    flickmote::NativeWindow w(movie, false);
    w.move(100, 100);
    w.show();
    // Waiting for exposure makes pos() and mapFromGlobal reflect the real placement before events
    // are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint start = w.pos();
    const QPoint grip = start + QPoint(50, 60);
    // Counting top-level widgets catches any window or menu that the right button might open.
    const int windows = QApplication::topLevelWidgets().size();

    // A full right-button press, move, release and context-menu event must leave the window where
    // it was, still shown, with no popup.
    send(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, grip);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, grip + QPoint(40, 40));
    send(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, grip + QPoint(40, 40));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 60), grip);
    QApplication::sendEvent(&w, &menu);
    QApplication::processEvents();
    EXPECT_EQ(w.pos(), start);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);

    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
    // The window moves by the pointer's offset from the press point as the pointer moves, not only
    // on release.
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(30, -20));
    EXPECT_EQ(w.pos(), start + QPoint(30, -20)) << "the window follows the pointer while dragged";
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(70, 25));
    send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip + QPoint(70, 25));
    EXPECT_EQ(w.pos(), start + QPoint(70, 25));
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, grip + QPoint(200, 200));
    EXPECT_EQ(w.pos(), start + QPoint(70, 25)) << "moving without the button does not drag";
}

}  // namespace
