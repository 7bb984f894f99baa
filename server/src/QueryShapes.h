#pragma once
// The directory service's strict reader of query texts. The client sends a
// handful of fixed query shapes with values in single quotes; this reader
// accepts exactly those shapes, takes the values out, and refuses anything
// else (an extra clause, a comment, a second statement, another column).
// The values then go to prepared statements as bound parameters; the text
// itself never reaches the database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zeviserver/Store.h"

namespace zeviserver {

// Profile texts as the dialogs limit them, in characters.
struct ProfileLimits {
    static constexpr int kNickname = 20;
    static constexpr int kRealName = 20;
    static constexpr int kPhone = 11;
    static constexpr int kAddress = 50;
    static constexpr int kPassword = 20;
};

// The text the service puts where a password would be. It is made of
// characters the client's dialogs refuse, so no user can choose it; an
// update carrying it keeps the stored password.
inline constexpr std::string_view kKeepPassword = "\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f";

enum class Page { First, After, Before };

struct SearchQuery {
    std::string prefix;  // account number or nickname begins with it
    std::string own;     // the asking account, never listed
    bool onlineOnly = false;
    Page page = Page::First;
    int64_t id = 0;  // the page's bound for After and Before
};

struct ViewProfileQuery {
    std::string account;
};

struct ReadOwnQuery {
    std::string account;
};

struct UpdateOwnQuery {
    std::string account;
    ProfileFields fields;
    std::string password;  // kKeepPassword keeps the stored one
};

struct Registration {
    ProfileFields fields;
    std::string password;
};

using DirectoryQuery = std::variant<SearchQuery, ViewProfileQuery, ReadOwnQuery, UpdateOwnQuery>;

// The query shapes. Texts are UTF-8. `mark` is the operation mark of the
// parameter block and `method` the SOAP method; a shape sent with another
// mark or method is refused like an unknown text.
std::optional<DirectoryQuery> parseDirectoryQuery(char mark, std::string_view method,
                                                  std::string_view text);

// The registration record: nickname*name*password*telephone*address*Y*sex
// (or N for a profile that is not public). Every field must be present, not
// empty and within its limit.
std::optional<Registration> parseRegistration(std::string_view record);

// Whether a text may be stored as a profile field or password: no control
// characters and no single quotes, at most `maxChars` characters of valid
// UTF-8.
bool acceptableField(std::string_view text, int maxChars);

}  // namespace zeviserver
