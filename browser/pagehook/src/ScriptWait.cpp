#include "ScriptWait.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <memory>

namespace pagehook {

std::optional<QVariant> runAndWait(QWebEnginePage* page, const QString& source, quint32 world,
                                   int timeoutMs) {
    if (!page) return std::nullopt;
    // The answer may come after the wait has given up: it then lands in a
    // state nobody waits for any more.
    struct State {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    page->runJavaScript(source, world, [state](const QVariant& value) {
        state->done = true;
        state->value = value;
        if (state->loop) state->loop->quit();
    });
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A page destroyed while waiting never answers.
        QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec();
    }
    if (!state->done) return std::nullopt;
    return state->value;
}

}  // namespace pagehook
