#pragma once
// The outgoing picture of a video call on a machine without a camera: a
// generated test card (colour bars, a moving ball and a running clock) in the
// call format, handed over ten times a second on a thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace camwave {

class TestPicture {
public:
    using OnFrame = std::function<void(const uint8_t* frame, size_t size)>;
    static constexpr int kFramesPerSecond = 10;

    // Pictures are drawn and handed over only while `wanted` says so.
    TestPicture(OnFrame onFrame, std::function<bool()> wanted);
    ~TestPicture();
    void start();
    void stop();

    // Draws picture number `index` (24-bit, bottom row first) into `out`.
    static void draw(int index, std::vector<uint8_t>& out);

private:
    OnFrame onFrame_;
    std::function<bool()> wanted_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace camwave
