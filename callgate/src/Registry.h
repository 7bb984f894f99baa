#pragma once
// The set of objects this library handed out and has not destroyed yet, so
// that a stale or foreign pointer is refused rather than used.

#include <memory>
#include <mutex>
#include <unordered_set>

namespace callgate {

template <typename T>
class Registry {
public:
    T* add(std::unique_ptr<T> object) {
        std::lock_guard lock(mutex_);
        T* raw = object.release();
        live_.insert(raw);
        return raw;
    }
    bool contains(const T* object) const {
        std::lock_guard lock(mutex_);
        return live_.count(const_cast<T*>(object)) != 0;
    }
    // Takes the object back for destruction; nothing when it is not live.
    std::unique_ptr<T> remove(T* object) {
        std::lock_guard lock(mutex_);
        if (live_.erase(object) == 0) return nullptr;
        return std::unique_ptr<T>(object);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<T*> live_;
};

}  // namespace callgate
