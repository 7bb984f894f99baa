#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// Where the windows were: each window's geometry is kept under a key in a
// small INI file, so windows reopen where the user left them. New chat
// windows without a stored place cascade from the centre instead of all
// opening on the same spot.
class WindowPlaces {
public:
    explicit WindowPlaces(QString file);

    // Puts the window where it was last (on a screen that still exists);
    // false, with the window unchanged, when no place is stored.
    bool restore(QWidget* window, const QString& key) const;
    void save(const QWidget* window, const QString& key) const;

    // Moves a window without a stored place to the next cascade position:
    // the first at the centre of the screen, each next one step down and
    // right, starting over at the centre when it would leave the screen.
    void cascade(QWidget* window);

    static constexpr int kStep = 28;

private:
    QString file_;
    int cascaded_ = 0;
};
