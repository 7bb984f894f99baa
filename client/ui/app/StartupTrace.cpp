/*
 * Records named start-up steps as milliseconds since the first mark. Steps are held in a list
 * until verbose diagnostics are on; then every held step is logged, each with its gap from the
 * step logged before it, and the list is emptied.
 */
#include "StartupTrace.h"

#include <clientcore/common/Diagnostics.h>

#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace StartupTrace {

namespace {
QElapsedTimer& clock() {
    static QElapsedTimer timer;
    return timer;
}
struct Step {
    const char* name;
    double ms;
};
QList<Step>& held() {
    static QList<Step> steps;
    return steps;
}
double last = 0;
}  // namespace

void mark(const char* step) {
    // The first mark starts the clock, so that step is logged at about 0 ms.
    if (!clock().isValid()) clock().start();
    held().append({step, static_cast<double>(clock().nsecsElapsed()) / 1e6});
    if (!clientcore::diagnostics::verbose()) return;
    for (const Step& s : held()) {
        qCInfo(clientcore::lcUi).noquote() << QStringLiteral("start-up: %1 at %2 ms (+%3)")
                                                  .arg(QLatin1String(s.name))
                                                  .arg(s.ms, 0, 'f', 1)
                                                  .arg(s.ms - last, 0, 'f', 1);
        // last carries the previous logged time across calls. Steps at 12.0 and 30.5 print "+12.0"
        // and then "+18.5".
        last = s.ms;
    }
    held().clear();
}

}  // namespace StartupTrace
