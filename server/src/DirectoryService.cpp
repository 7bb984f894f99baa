/*
 * Answers the web service's directory calls. `run` first checks the block's service account and
 * password, then converts the GBK query text to UTF-8. Mark 'n' through GetSQL is a registration.
 * Any other call is parsed into one of four query shapes and sent by `std::visit` to a store call
 * that builds the answer. Each refusal goes through `refuse`, which writes a log line and returns
 * an empty answer. Registrations also pass a per-address sliding-window limit that is kept under
 * `mutex_`.
 */
#include "DirectoryService.h"

#include "Log.h"

#include <arpa/inet.h>
#include <platform/Gbk.h>

#include <iostream>

#include "QueryShapes.h"
#include "zeviserver/Store.h"

namespace zeviserver {

namespace {

// Merges several lambdas into one callable with overloaded call operators, so `std::visit` picks
// the lambda that matches the query's type.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

// Compares without stopping at the first difference.
bool sameSecret(const std::string& a, const std::string& b) {
    // A length mismatch marks the strings different from the start. The loop still runs over every
    // byte of `a`, and a shorter `b` is padded with '\0'. For example, "ab" against "abc" sets
    // diff to 1 from the size check. The time taken depends only on the length of `a`.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t k = 0; k < a.size(); ++k)
        diff |= static_cast<unsigned char>(a[k]) ^
                static_cast<unsigned char>(k < b.size() ? b[k] : '\0');
    return diff == 0;
}

// Columns follow the dataSet headers from UserTel to bPublic. When `withPrivate` is false, the
// real name and phone are left empty.
std::vector<std::string> profileRow(const ProfileRecord& p, bool withPrivate) {
    const ProfileFields& f = p.fields;
    return {p.number,
            f.nickname,
            withPrivate ? f.realName : std::string(),
            withPrivate ? f.phone : std::string(),
            f.sex,
            f.address,
            f.isPublic ? "Y" : "N"};
}

}  // namespace

std::optional<uint32_t> ipv4Address(const std::string& text) {
    std::string plain = text.rfind("::ffff:", 0) == 0 ? text.substr(7) : text;
    in_addr a{};
    if (inet_pton(AF_INET, plain.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

// An empty log callback falls back to log::warning, and an empty clock falls back to the steady
// clock.
DirectoryService::DirectoryService(Store& store, SessionAddress sessions, DirectoryOptions options,
                                   Log log, Clock clock)
    : store_(store),
      sessions_(std::move(sessions)),
      options_(std::move(options)),
      log_(log ? std::move(log) : Log([](const std::string& line) { log::warning(line); })),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

ServiceAnswer DirectoryService::refuse(const std::string& remoteAddress, const std::string& why) {
    // The query text itself is not logged: it may carry a password.
    log_("zevi-server: web service refused a call from " + remoteAddress + ": " + why);
    return ServiceAnswer::empty();
}

bool DirectoryService::fromOwnSession(const std::string& account,
                                      const std::string& remoteAddress) const {
    // When no session callback was given, or the account has no session, or the caller's address
    // is not IPv4, the answer is false.
    auto session = sessions_ ? sessions_(account) : std::nullopt;
    auto caller = ipv4Address(remoteAddress);
    return session && caller && *session == *caller;
}

ServiceAnswer DirectoryService::run(const std::string& method, const ParamBlock& block,
                                    const std::string& remoteAddress) {
    // Both fields are always compared, so a wrong account does not skip the password comparison.
    if (!sameSecret(block.account, options_.serviceAccount) ||
        !sameSecret(block.password, options_.servicePassword))
        return refuse(remoteAddress, "wrong service account or password");
    const std::string text = platform::gbk::toUtf8(block.text);
    // A registration is accepted only through GetSQL; any other method with mark 'n' is refused.
    if (block.mark == 'n') {
        if (method != "GetSQL") return refuse(remoteAddress, "registration through " + method);
        return registration(text, remoteAddress);
    }
    auto query = parseDirectoryQuery(block.mark, method, text);
    if (!query)
        return refuse(remoteAddress, "not a query of the directory (mark '" +
                                         std::string(1, block.mark) + "', " + method + ", " +
                                         std::to_string(text.size()) + " bytes)");
    return std::visit(
        Visitor{
            [&](const SearchQuery& q) {
                // Starts with no page bound. The two checks below set it from the requested page:
                // After gives Above and Before gives Below, each relative to `q.id`. At most
                // kPageRows rows come back.
                DirectorySearch s{q.prefix, q.own,    q.onlineOnly, DirectorySearch::Bound::None,
                                  q.id,     kPageRows};
                if (q.page == Page::After) s.bound = DirectorySearch::Bound::Above;
                if (q.page == Page::Before) s.bound = DirectorySearch::Bound::Below;
                auto answer = ServiceAnswer::dataSet(
                    {"UserTel", "UserName", "Sex", "Address", "LoginType", "LoginTime", "ID"});
                for (const DirectoryRow& r : store_.searchDirectory(s))
                    answer.rows.push_back({r.number, r.nicknameUtf8, r.sex, r.address, r.loginType,
                                           r.loginTime, std::to_string(r.id)});
                return answer;
            },
            [&](const ViewProfileQuery& q) {
                auto answer = ServiceAnswer::dataSet({"UserTel", "UserName", "RealName", "PhoneTel",
                                                      "Sex", "Address", "bPublic", "InNetTime"});
                // An unknown account gives the headers with no rows. Private fields are included
                // only when the profile is public, and the points fill the InNetTime column.
                if (auto p = store_.profile(q.account)) {
                    auto row = profileRow(*p, p->fields.isPublic);
                    row.push_back(std::to_string(p->points));
                    answer.rows.push_back(std::move(row));
                }
                return answer;
            },
            [&](const ReadOwnQuery& q) {
                // Only a caller at the address of the account's own logged-in session may read it.
                if (!fromOwnSession(q.account, remoteAddress))
                    return refuse(remoteAddress,
                                  "own profile of " + q.account + " asked outside its session");
                auto answer =
                    ServiceAnswer::dataSet({"UserTel", "UserName", "RealName", "PhoneTel", "Sex",
                                            "Address", "bPublic", "UserPWD", "InNetTime"});
                if (auto p = store_.profile(q.account)) {
                    auto row = profileRow(*p, true);
                    // The UserPWD column always carries kKeepPassword, never a stored password.
                    row.push_back(std::string(kKeepPassword));
                    row.push_back(std::to_string(p->points));
                    answer.rows.push_back(std::move(row));
                }
                return answer;
            },
            [&](const UpdateOwnQuery& q) {
                if (!fromOwnSession(q.account, remoteAddress))
                    return refuse(remoteAddress,
                                  "own profile of " + q.account + " changed outside its session");
                // When the client sends kKeepPassword back unchanged, the store gets nullptr and
                // the password is left as it is. The answer is "1" or "0".
                const bool keep = q.password == kKeepPassword;
                bool done = store_.updateProfile(q.account, q.fields, keep ? nullptr : &q.password);
                return ServiceAnswer::result(done ? "1" : "0");
            }},
        *query);
}

ServiceAnswer DirectoryService::registration(const std::string& record,
                                             const std::string& remoteAddress) {
    // The rate check comes before parsing, so an allowed attempt is counted even when its record
    // turns out malformed.
    if (!registrationAllowed(remoteAddress))
        return refuse(remoteAddress, "too many registrations from this address");
    auto r = parseRegistration(record);
    if (!r) return refuse(remoteAddress, "not a registration record");
    std::string number = store_.registerAccount(r->fields, r->password);
    // An empty number from the store means no account was created.
    if (number.empty()) return refuse(remoteAddress, "no free account number");
    auto answer = ServiceAnswer::dataSet({"UserTel", "UserName", "UserPWD"});
    answer.rows.push_back({number, r->fields.nickname, std::string(kKeepPassword)});
    return answer;
}

bool DirectoryService::registrationAllowed(const std::string& remoteAddress) {
    const auto now = clock_();
    const auto window = std::chrono::minutes(1);
    std::lock_guard lock(mutex_);
    // Forget addresses whose attempts are all older than the window.
    if (registrations_.size() > 4096)
        std::erase_if(registrations_,
                      [&](const auto& entry) { return now - entry.second.back() >= window; });
    // Sliding one-minute window. For example, with a limit of 3 and attempts at 0 s, 10 s and 20
    // s, an attempt at 30 s is refused. At 61 s the 0 s entry has left the window, two remain, and
    // the attempt is allowed and recorded.
    auto& times = registrations_[remoteAddress];
    while (!times.empty() && now - times.front() >= window) times.pop_front();
    if (static_cast<int>(times.size()) >= options_.registrationsPerMinute) return false;
    times.push_back(now);
    return true;
}

}  // namespace zeviserver
