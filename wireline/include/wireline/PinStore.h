#pragma once
// The certificates a user has accepted, one per server address and port,
// kept in a small text file ("address:port FINGERPRINT" a line). Lines it
// cannot read are skipped and dropped on the next save.

#include <map>
#include <mutex>
#include <string>

namespace wireline {

class PinStore {
public:
    // An empty path keeps the pins in memory only.
    explicit PinStore(std::string path);

    static std::string key(const std::string& address, int port);
    // The pinned fingerprint, or empty.
    std::string find(const std::string& address, int port) const;
    // Pins (or replaces) and saves; false when the fingerprint is not one or
    // the file cannot be written.
    bool pin(const std::string& address, int port, const std::string& fingerprint);
    bool forget(const std::string& address, int port);

    // The file's text parsed (for the store and its fuzz target).
    static std::map<std::string, std::string> parse(const std::string& text);

private:
    bool saveLocked() const;

    const std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pins_;
};

}  // namespace wireline
