#pragma once
// Tells systemd about the service's state through $NOTIFY_SOCKET (the plain
// datagram protocol, no library needed): "READY=1" once serving,
// "WATCHDOG=1" while healthy, "STOPPING=1" / "RELOADING=1". Does nothing when
// the program was not started by systemd.

#include <chrono>
#include <optional>
#include <string>

namespace zeviserver {

class SystemdNotify {
public:
    // Reads NOTIFY_SOCKET and WATCHDOG_USEC/WATCHDOG_PID from the environment.
    SystemdNotify();
    bool active() const { return !socketPath_.empty(); }
    // True when the state was handed to systemd.
    bool send(const std::string& state) const;
    // How often to ping the watchdog (half its time-out), when it is on.
    std::optional<std::chrono::microseconds> watchdogInterval() const { return watchdog_; }

private:
    std::string socketPath_;  // '@' first for an abstract socket
    std::optional<std::chrono::microseconds> watchdog_;
};

}  // namespace zeviserver
