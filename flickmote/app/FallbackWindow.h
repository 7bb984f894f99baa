// Plays a movie the native renderer cannot draw in a web view running the
// fallback player: a transparent page, the movie loaded paused and resumed
// after two animation frames, without script access to the page.
#pragma once

#include <QTemporaryDir>
#include <QWebEnginePage>

#include "FloatingWindow.h"

class QWebEngineView;

namespace flickmote {

class FallbackPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // Lines the page logs as "flickmote:<what> <detail>".
    std::function<void(const QString& what, const QString& detail)> onReport;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
};

class FallbackWindow : public FloatingWindow {
public:
    // `playerDir` holds player.html and the fallback player's files.
    FallbackWindow(const QString& playerDir, bool translucent);

    // Loads the movie file (or URL); false with `error` set when it cannot start.
    bool start(const QString& movie, QString* error);

    bool reachedEnd() const { return ended_; }
    std::function<void()> onFirstFrame;
    std::function<void(const QString&)> onFailure;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void report(const QString& what, const QString& detail);

    QString playerDir_;
    QTemporaryDir temp_;
    QWebEngineView* view_;
    FallbackPage* page_;
    QString token_;
    bool traced_ = false;
    bool ended_ = false;
};

// Where the fallback player's files are: FLICKMOTE_PLAYER_DIR, else "ruffle"
// beside the program.
QString fallbackPlayerDir();
bool fallbackPlayerInstalled(const QString& dir, QString* error);

}  // namespace flickmote
