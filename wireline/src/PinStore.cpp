/*
 * Keeps accepted server-certificate fingerprints keyed by "address:port". The store loads them
 * from a text file at construction and writes the whole file back after every change. Each line
 * holds the key, one space, then a fingerprint in any form normalizeFingerprint accepts; comment
 * lines and malformed lines are skipped. A mutex guards the map, and saveLocked runs with it held,
 * so two concurrent pins never interleave their writes. An empty path keeps pins in memory only.
 */
#include <wireline/Certificate.h>
#include <wireline/PinStore.h>

#include <sstream>

namespace wireline {

PinStore::PinStore(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    if (auto text = readTextFile(path_)) pins_ = parse(*text);
}

std::string PinStore::key(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

std::map<std::string, std::string> PinStore::parse(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        // A line needs a non-empty key before its first space; lines starting with # are skipped.
        if (space == std::string::npos || space == 0 || line[0] == '#') continue;
        const std::string where = line.substr(0, space);
        // The last colon separates the port, so a key whose address itself contains colons still
        // passes.
        const auto colon = where.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == where.size() ||
            where.find_first_of(" \t\r") != std::string::npos)
            continue;
        const std::string fingerprint = normalizeFingerprint(line.substr(space + 1));
        if (!fingerprint.empty()) out[where] = fingerprint;
    }
    return out;
}

std::string PinStore::find(const std::string& address, int port) const {
    std::lock_guard lock(mutex_);
    auto it = pins_.find(key(address, port));
    return it == pins_.end() ? std::string() : it->second;
}

// Addresses containing whitespace are refused, since a space ends the key in the file.
bool PinStore::pin(const std::string& address, int port, const std::string& fingerprint) {
    const std::string f = normalizeFingerprint(fingerprint);
    if (f.empty() || address.empty() || address.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    std::lock_guard lock(mutex_);
    pins_[key(address, port)] = f;
    return saveLocked();
}

bool PinStore::forget(const std::string& address, int port) {
    std::lock_guard lock(mutex_);
    // Nothing was removed, so the file already matches and is not rewritten.
    if (pins_.erase(key(address, port)) == 0) return true;
    return saveLocked();
}

bool PinStore::saveLocked() const {
    if (path_.empty()) return true;
    std::string text = "# Server certificates this user has accepted (SHA-256).\n";
    for (const auto& [where, fingerprint] : pins_) text += where + " " + fingerprint + "\n";
    return writeTextFile(path_, text, 0600);
}

}  // namespace wireline
