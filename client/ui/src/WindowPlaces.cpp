/*
 * Keeps each window's saveGeometry blob under a key in an INI file through QSettings, and places
 * windows that have no stored place in a cascade whose position is counted by cascaded_.
 */
#include "WindowPlaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

WindowPlaces::WindowPlaces(QString file) : file_(std::move(file)) {}

bool WindowPlaces::restore(QWidget* window, const QString& key) const {
    // With an empty file name, both restore and save do nothing.
    if (file_.isEmpty()) return false;
    const QSettings settings(file_, QSettings::IniFormat);
    const QByteArray geometry = settings.value(key).toByteArray();
    if (geometry.isEmpty()) return false;
    // Qt moves a place on a screen that is gone back onto a screen.
    return window->restoreGeometry(geometry);
}

void WindowPlaces::save(const QWidget* window, const QString& key) const {
    if (file_.isEmpty()) return;
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, window->saveGeometry());
}

void WindowPlaces::cascade(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QPoint topLeft = area.center() - QPoint(window->width() / 2, window->height() / 2);
    const QPoint offset(kStep * cascaded_, kStep * cascaded_);
    // For a 1920x1040 area at the origin and a 400x300 window, topLeft is (760,370). The 13th step
    // (offset 364) still fits, with its bottom at 1033. The 14th would reach 1061, so the counter
    // resets and the window goes back to the centre.
    if (!area.contains(QRect(topLeft + offset, window->frameGeometry().size()))) cascaded_ = 0;
    window->move(topLeft + QPoint(kStep * cascaded_, kStep * cascaded_));
    ++cascaded_;
}
