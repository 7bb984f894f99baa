// What the operator sees of and does to the sessions.
#include <algorithm>

#include "Messenger.h"

namespace zeviserver {

std::vector<SessionInfo> Messenger::sessions() const {
    std::vector<SessionInfo> out;
    const auto now = std::chrono::steady_clock::now();
    {
        Lock lock(mutex_);
        out.reserve(sessions_.size());
        for (const auto& [link, s] : sessions_) {
            SessionInfo info;
            info.number = s.number;
            info.address = s.link->peerAddress();
            // A non-empty number means the account is online; otherwise the state stays Connected
            // unless a login is waiting.
            if (!s.number.empty()) {
                info.state = SessionInfo::State::Online;
                info.onlineSeconds =
                    std::chrono::duration_cast<std::chrono::seconds>(now - s.loginAt).count();
            } else if (s.loggingIn) {
                info.state = SessionInfo::State::LoggingIn;
            }
            out.push_back(std::move(info));
        }
    }
    // Comparing length before text puts connections without an account first and orders numbers
    // numerically: "99" sorts before "100". The address separates entries that share a number.
    std::sort(out.begin(), out.end(), [](const SessionInfo& a, const SessionInfo& b) {
        return std::tuple(a.number.size(), a.number, a.address) <
               std::tuple(b.number.size(), b.number, b.address);
    });
    return out;
}

bool Messenger::endSession(const std::string& number) {
    std::shared_ptr<ClientLink> link;
    {
        Lock lock(mutex_);
        // The shared_ptr copy keeps the link alive after the lock is released, so closeLink runs
        // without holding the messenger's lock.
        if (Session* s = online(number)) link = s->link;
    }
    if (!link) return false;
    link->closeLink();
    return true;
}

}  // namespace zeviserver
