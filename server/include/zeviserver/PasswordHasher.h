#pragma once
// Password hashes in libsodium's self-describing string form. The clear text
// is only ever held by the caller; nothing here stores or logs it.

#include <string>

namespace zeviserver {

class PasswordHasher {
public:
    // Interactive limits by default; `fast` uses the library's minimum limits
    // (tests and benchmarks only).
    explicit PasswordHasher(bool fast = false);

    // Hash string for storage; empty on failure (out of memory).
    std::string hash(const std::string& password) const;
    // True when the password matches a stored hash. An empty or malformed
    // hash matches nothing (a locked account).
    static bool verify(const std::string& storedHash, const std::string& password);

private:
    unsigned long long opsLimit_;
    size_t memLimit_;
};

}  // namespace zeviserver
