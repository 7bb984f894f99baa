#pragma once
// The user directory behind the web service's "GetSQL" and "PutSQL": the
// parameter block's credentials and operation mark are checked, the query
// text is read by the strict shape reader, and the store answers through
// prepared statements. Refused calls get an empty answer and a log line.
//
// Rules beyond the query shapes: no password or hash ever leaves (the own
// profile carries kKeepPassword instead); the own profile is read and
// changed only from the address of that account's logged-in messaging
// session; a profile that is not public leaves without name and telephone;
// registrations are limited per address and minute; a search page holds at
// most ten rows.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ParamBlock.h"
#include "SoapMessages.h"

namespace zeviserver {

class Store;

struct DirectoryOptions {
    std::string serviceAccount = "zevisvc";
    std::string servicePassword = "zv42";
    int registrationsPerMinute = 3;  // per client address
};

class DirectoryService {
public:
    static constexpr int kPageRows = 10;

    // IPv4 address (host order) of the account's logged-in messaging
    // session, or nothing when it is not logged in.
    using SessionAddress = std::function<std::optional<uint32_t>(const std::string& account)>;
    using Log = std::function<void(const std::string& line)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    DirectoryService(Store& store, SessionAddress sessions, DirectoryOptions options, Log log = {},
                     Clock clock = {});

    // One call: method "GetSQL" or "PutSQL", the unpacked block, and the
    // caller's address as text.
    ServiceAnswer run(const std::string& method, const ParamBlock& block,
                      const std::string& remoteAddress);

private:
    ServiceAnswer registration(const std::string& record, const std::string& remoteAddress);
    bool registrationAllowed(const std::string& remoteAddress);
    bool fromOwnSession(const std::string& account, const std::string& remoteAddress) const;
    ServiceAnswer refuse(const std::string& remoteAddress, const std::string& why);

    Store& store_;
    SessionAddress sessions_;
    DirectoryOptions options_;
    Log log_;
    Clock clock_;
    std::mutex mutex_;  // the registration record
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> registrations_;
};

// An IPv4 address text (also in its IPv6-mapped form) in host order.
std::optional<uint32_t> ipv4Address(const std::string& text);

}  // namespace zeviserver
