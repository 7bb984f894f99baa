#pragma once
// The switches several parts of the session read from their own threads:
// the main window's two check boxes and the chat of the call in progress.

#include <QtGlobal>
#include <atomic>

namespace clientcore {

struct SessionSwitches {
    // Both start cleared and are not stored.
    std::atomic<bool> doNotDisturb{false};
    std::atomic<bool> refuseRequests{false};
    // The chat of the voice or video call in progress (0: none), set by the
    // call control. While one is active, call requests are answered busy.
    std::atomic<quint64> activeCall{0};
};

}  // namespace clientcore
