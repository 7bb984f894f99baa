#pragma once
// What the media relay asks the messaging server before it forwards media:
// whether two accounts have a call that was accepted, and from which address
// an account's messaging session comes. The messaging server implements it;
// the relay calls it from its own receive thread, so implementations must be
// thread-safe.

#include <cstdint>
#include <optional>
#include <string>

namespace mediarelay {

class CallAuthority {
public:
    virtual ~CallAuthority() = default;

    // True while `a` and `b` have a call accepted through the messaging server
    // (offered, answered with 1, and neither ended nor logged out since).
    virtual bool callAccepted(const std::string& a, const std::string& b) const = 0;

    // IPv4 address, in host byte order, of the peer of the account's logged-in
    // messaging session; nothing when the account is not logged in.
    virtual std::optional<uint32_t> sessionAddress(const std::string& account) const = 0;
};

}  // namespace mediarelay
