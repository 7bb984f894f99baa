/*
 * Fills the call-authority role with sessions and accepted pairs that the test sets through login,
 * logout and accept. Every access takes one mutex, so a test may change them while the code under
 * test queries from other threads.
 */
#pragma once
// A call authority whose sessions and accepted calls the test sets.

#include <mediarelay/CallAuthority.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace mediarelay::test {

class FakeAuthority : public mediarelay::CallAuthority {
public:
    bool callAccepted(const std::string& a, const std::string& b) const override {
        std::lock_guard l(m_);
        // Pairs are stored with the smaller name first, so accept(a, b) also answers
        // callAccepted(b, a).
        return accepted_.count({std::min(a, b), std::max(a, b)}) != 0;
    }
    std::optional<uint32_t> sessionAddress(const std::string& account) const override {
        std::lock_guard l(m_);
        const auto it = sessions_.find(account);
        if (it == sessions_.end()) return std::nullopt;
        return it->second;
    }
    void login(const std::string& a, uint32_t ip) {
        std::lock_guard l(m_);
        sessions_[a] = ip;
    }
    void logout(const std::string& a) {
        std::lock_guard l(m_);
        sessions_.erase(a);
    }
    void accept(const std::string& a, const std::string& b) {
        std::lock_guard l(m_);
        accepted_.insert({std::min(a, b), std::max(a, b)});
    }

private:
    // Mutable so that the const queries can lock it.
    mutable std::mutex m_;
    std::map<std::string, uint32_t> sessions_;
    std::set<std::pair<std::string, std::string>> accepted_;
};

}  // namespace mediarelay::test
