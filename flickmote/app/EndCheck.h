// Ends the program once the animation has reached its end, looked at on the
// player's fixed schedule: 450 ms after start, then every 200 ms.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace flickmote {

class EndCheck {
public:
    static constexpr int kFirstCheckMs = 450;
    static constexpr int kIntervalMs = 200;

    // `reached` is asked at each check; `end` runs once it answers true.
    EndCheck(const QElapsedTimer& started, std::function<bool()> reached,
             std::function<void()> end);

private:
    void check();

    QTimer timer_;
    std::function<bool()> reached_;
    std::function<void()> end_;
};

}  // namespace flickmote
