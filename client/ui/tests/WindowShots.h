#pragma once
// Saves what the screen shows of a window into the folder named by
// ZEVI_SCREENSHOT_DIR, frame included; does nothing when it is not set. Tests
// call it at the moments worth a picture.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

inline void screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("ZEVI_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w) return;
    QTest::qWait(500);  // the last paint reaches the screen
    const QRect r = w->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .save(dir + "/" + name);
}
