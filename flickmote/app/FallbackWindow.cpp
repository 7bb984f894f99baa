/*
 * Plays a movie in a web view running the player's player.html, and hears back from the page only
 * through its console lines. FallbackPage turns each "flickmote:" line into a report call:
 * "playing" arms an end timer, "end" marks the end, and "error" goes to onFailure. start() copies
 * a local movie into a temporary folder, adding an end trace to ActionScript 1/2 movies, and
 * passes the movie URL and the trace token as query items. The caller polls reachedEnd(). An
 * application-wide event filter routes mouse events of every widget in this window to handleMouse.
 */
#include "FallbackWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>
#include <cstdio>

#include "flickmote/Inspect.h"
#include "flickmote/MovieReader.h"

namespace flickmote {

QString fallbackPlayerDir() {
    const QString env = qEnvironmentVariable("FLICKMOTE_PLAYER_DIR");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle"));
}

void FallbackPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                            int, const QString&) {
    if (!message.startsWith(QLatin1String("flickmote:")) || !onReport) return;
    // The prefix is ten characters. "flickmote:playing {...}" gives what "playing" and detail
    // "{...}"; "flickmote:end" has no space, so what is "end" and detail is empty.
    const QString rest = message.mid(10);
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    onReport(rest.left(space), space < 0 ? QString() : rest.mid(space + 1));
}

FallbackWindow::FallbackWindow(const QString& playerDir, bool translucent)
    : FloatingWindow(translucent), playerDir_(playerDir) {
    view_ = new QWebEngineView(this);
    page_ = new FallbackPage(view_);
    // The page gets a transparent background so that it does not paint an opaque one over a
    // translucent window.
    page_->setBackgroundColor(Qt::transparent);
    QWebEngineSettings* s = page_->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // The player page is a local file, and file access lets it load movie.swf from the temporary
    // folder.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    page_->onReport = [this](const QString& what, const QString& detail) { report(what, detail); };
    // The web view's own widgets receive the mouse: drags and the right button are taken here.
    qApp->installEventFilter(this);
}

bool fallbackPlayerInstalled(const QString& dir, QString* error) {
    if (QFileInfo::exists(QDir(dir).filePath(QStringLiteral("player.html"))) &&
        QFileInfo::exists(QDir(dir).filePath(QStringLiteral("ruffle.js"))))
        return true;
    *error = QStringLiteral("the fallback player is not installed in %1 (run scripts/install-deps)")
                 .arg(dir);
    return false;
}

bool FallbackWindow::start(const QString& movie, QString* error) {
    const QString page = QDir(playerDir_).filePath(QStringLiteral("player.html"));
    if (!fallbackPlayerInstalled(playerDir_, error)) return false;
    QUrl movieUrl;
    if (movie.startsWith(QLatin1String("http:")) || movie.startsWith(QLatin1String("https:"))) {
        movieUrl = QUrl(movie);
    } else {
        QFile f(movie);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot open %1").arg(movie);
            return false;
        }
        const QByteArray data = f.readAll();
        // ActionScript 1/2 movies report their last frame through a trace
        // placed before it; others end after their frame count's time.
        token_ = QStringLiteral("flickmote-end-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        QByteArray toPlay = data;
        try {
            const Movie m = readMovie(data);
            if (!m.actionScript3) {
                toPlay = withEndTrace(data, token_);
                traced_ = true;
            }
        } catch (const SwfError&) {
            // Left to the fallback player to judge.
        }
        // temp_ is a member, so movie.swf stays on disk for as long as the window exists.
        if (!temp_.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString path = temp_.filePath(QStringLiteral("movie.swf"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(toPlay) != toPlay.size()) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        movieUrl = QUrl::fromLocalFile(path);
    }
    QUrl url = QUrl::fromLocalFile(page);
    QUrlQuery q;
    // The movie URL is added in encoded form, so a path with spaces or reserved characters stays
    // one query value.
    q.addQueryItem(QStringLiteral("movie"), QString::fromUtf8(movieUrl.toEncoded()));
    // Without this item the page gets no token, and only the timer armed on "playing" ends the
    // movie.
    if (traced_) q.addQueryItem(QStringLiteral("trace"), token_);
    url.setQuery(q);
    view_->load(url);
    show();
    return true;
}

// For "playing", the detail is JSON about the movie. A missing field means one frame or 12 frames
// per second, and a rate below one is raised to one.
void FallbackWindow::report(const QString& what, const QString& detail) {
    if (what == QLatin1String("playing")) {
        if (onFirstFrame) onFirstFrame();
        const QJsonObject meta = QJsonDocument::fromJson(detail.toUtf8()).object();
        const double frames = meta.value(QStringLiteral("numFrames")).toDouble(1);
        const double rate = std::max(1.0, meta.value(QStringLiteral("frameRate")).toDouble(12));
        // The trace ends traced movies; the timer ends the others (and a
        // traced movie that never reaches its last frame, a second later).
        const int ms = int(std::lround(frames / rate * 1000)) + (traced_ ? 1000 : 0);
        // For example, 24 frames at 12 per second give 2000 ms, or 3000 ms for a traced movie.
        // Detail that is not JSON gives one frame at 12 per second, 83 ms.
        QTimer::singleShot(ms, this, [this] { ended_ = true; });
    } else if (what == QLatin1String("end")) {
        if (qEnvironmentVariableIsSet("FLICKMOTE_REPORT_START"))
            std::fprintf(stderr, "last frame traced\n");
        ended_ = true;
    } else if (what == QLatin1String("error")) {
        // An error does not set ended_; the callback alone decides what follows.
        if (onFailure) onFailure(detail);
    }
}

bool FallbackWindow::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application, so it lets everything that is not a
    // widget of this window pass untouched.
    if (!w || w->window() != this) return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
            // Returning handleMouse's answer consumes the event before the web view's widgets see
            // it.
            return handleMouse(e);
        default:
            return false;
    }
}

}  // namespace flickmote
