/*
 * Polls `reached` on a precise single-shot timer, restarts the timer after each false answer, and
 * runs `end` at the first true one.
 */
#include "EndCheck.h"

#include <algorithm>

namespace flickmote {

EndCheck::EndCheck(const QElapsedTimer& started, std::function<bool()> reached,
                   std::function<void()> end)
    : reached_(std::move(reached)), end_(std::move(end)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { check(); });
    // The first check is timed from `started`. With 300 ms already gone it waits 150 ms, and with
    // 500 ms gone it checks at once.
    timer_.start(int(std::max<qint64>(0, kFirstCheckMs - started.elapsed())));
}

void EndCheck::check() {
    if (reached_()) {
        end_();
        return;
    }
    timer_.start(kIntervalMs);
}

}  // namespace flickmote
