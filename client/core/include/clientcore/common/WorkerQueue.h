#pragma once
// A list of items with its lock and a manual-reset event that is signalled
// while items wait, consumed by one worker thread. The lock is held only to
// append or take one item; the handler runs outside it.

#include <platform/Event.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace clientcore {

template <class Item>
class WorkerQueue {
public:
    using Handler = std::function<void(Item&)>;

    explicit WorkerQueue(Handler handler) : handler_(std::move(handler)) {}
    ~WorkerQueue() { stop(); }
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    void start() {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    // Ends the worker after the item it is handling and waits for it.
    void stop() {
        stop_.set();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

    void push(Item item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        if (items_.size() == 1) ready_.set();
    }
    // Drops every waiting item.
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
        ready_.reset();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    void run() {
        for (;;) {
            if (platform::waitAny({&stop_, &ready_}, platform::kInfinite) == 0) return;
            Item item;
            {
                std::lock_guard lock(mutex_);
                if (items_.empty()) {
                    ready_.reset();
                    continue;
                }
                item = std::move(items_.front());
                items_.pop_front();
                if (items_.empty()) ready_.reset();
            }
            handler_(item);
        }
    }

    Handler handler_;
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    platform::Event ready_{true};
    platform::Event stop_{true};
    std::thread thread_;
};

}  // namespace clientcore
