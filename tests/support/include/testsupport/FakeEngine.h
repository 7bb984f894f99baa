/*
 * Records each control call by name and keeps a copy of each audio or video buffer, all under one
 * mutex. Each record wakes waitUntil, so tests block until the session has asked for something
 * instead of sleeping; eventually handles conditions that nothing here signals. initNetAV keeps
 * the capture callback and context for the test to drive.
 */
#pragma once
// A media engine that records what the session asks of it.

#include <mediawire/MediaEngine.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediawire::test {

// Polls a condition that no callback signals, until it holds or time runs out.
template <class Pred>
bool eventually(Pred pred, int ms = 5000) {
    // Checks once a millisecond. The condition is tested once more after the deadline passes, so a
    // late success still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FakeEngine : public MediaEngine {
public:
    bool initNetAV(CaptureCallback cb, void* ctx) override {
        std::lock_guard l(m_);
        callback = cb;
        context = ctx;
        return false;  // as on a machine without camera
    }
    void startAV() override { note("startAV"); }
    void startSound() override { note("startSound"); }
    void stopAV() override { note("stopAV"); }
    void showVideo() override { note("showVideo"); }
    void playAudio(const unsigned char* d, unsigned n) override {
        std::lock_guard l(m_);
        audio.emplace_back(d, d + n);
        cv_.notify_all();
    }
    void playVideo(const unsigned char* d, int n) override {
        std::lock_guard l(m_);
        video.emplace_back(d, d + n);
        cv_.notify_all();
    }

    template <class Pred>
    bool waitUntil(Pred pred, int ms = 5000) {
        std::unique_lock l(m_);
        // The predicate gets the engine with the lock held, so it may read the recorded fields
        // directly. A false result means the time ran out with the predicate still false.
        return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
    std::vector<std::string> callsSnapshot() {
        std::lock_guard l(m_);
        return calls;
    }

    CaptureCallback callback = nullptr;
    void* context = nullptr;
    std::vector<std::string> calls;
    std::vector<std::vector<unsigned char>> audio;
    std::vector<std::vector<unsigned char>> video;

private:
    void note(const char* what) {
        std::lock_guard l(m_);
        calls.emplace_back(what);
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
};

}  // namespace mediawire::test
