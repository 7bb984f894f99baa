#pragma once
// The switches several parts of the session read from their own threads:
// the main window's two check boxes.

#include <QtGlobal>
#include <atomic>

namespace clientcore {

struct SessionSwitches {
    // Both start cleared and are not stored.
    std::atomic<bool> doNotDisturb{false};
    std::atomic<bool> refuseRequests{false};
};

}  // namespace clientcore
