/*
 * Turns the client's query texts into typed directory requests. Each text is matched against four
 * fixed heads, and the rest is walked with a Cursor that takes literals, quoted values and numbers
 * in a set order. A failed Cursor step leaves the cursor failed, so each parser runs its whole
 * sequence and checks ok() or finished() once at the end. The values it extracts are then checked
 * by the field rules (acceptableField, validAccount, validSex). parseRegistration applies the same
 * field rules to the star-separated registration record.
 */
#include "QueryShapes.h"

#include <array>

namespace zeviserver {

namespace {

// Each head is matched byte for byte; the values follow it, and the parsers below spell out the
// rest of each shape.
constexpr std::string_view kSearchHead =
    "SELECT TOP 10 UserTel,UserName,Sex,Address,LoginType,LoginTime,ID FROM UserBase WHERE "
    "(UserTel LIKE '";
constexpr std::string_view kViewHead =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,InNetTime FROM UserBase WHERE "
    "UserTel='";
constexpr std::string_view kOwnHead =
    "SELECT UserTel,UserName,RealName,PhoneTel,Sex,Address,bPublic,UserPWD,InNetTime FROM "
    "UserBase WHERE UserTel='";
constexpr std::string_view kUpdateHead = "UPDATE UserBase SET UserName='";

// Walks a text from the front; every step either consumes what it expects
// or leaves the cursor failed.
class Cursor {
public:
    explicit Cursor(std::string_view text) : rest_(text) {}

    // A mismatch, or a cursor that has already failed, marks the cursor failed for good; use this
    // for parts every shape must have.
    bool literal(std::string_view expected) {
        if (!ok_ || rest_.substr(0, expected.size()) != expected) return ok_ = false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    // Same match, but a mismatch leaves the cursor as it was, for optional clauses and for
    // choosing between shapes.
    bool tryLiteral(std::string_view expected) {
        if (!ok_ || rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    // The text up to the next single quote, which is left in place.
    std::string quoted() {
        if (!ok_) return {};
        auto end = rest_.find('\'');
        if (end == std::string_view::npos) {
            ok_ = false;
            return {};
        }
        // The quote stays in place for the following literal to consume; a missing quote fails the
        // cursor.
        std::string value(rest_.substr(0, end));
        rest_.remove_prefix(end);
        return value;
    }
    // A decimal number of 1 to 18 digits.
    int64_t number() {
        // Digits are counted before the failed check, but nothing is consumed on failure. At most
        // 18 digits keeps the value below the int64_t maximum; "42 ORDER" gives 42 and leaves "
        // ORDER".
        std::size_t n = 0;
        while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') ++n;
        if (!ok_ || n == 0 || n > 18) {
            ok_ = false;
            return 0;
        }
        int64_t value = 0;
        for (std::size_t k = 0; k < n; ++k) value = value * 10 + (rest_[k] - '0');
        rest_.remove_prefix(n);
        return value;
    }
    // Requires both that no step failed and that nothing is left over, which refuses trailing
    // clauses.
    bool finished() const { return ok_ && rest_.empty(); }
    bool ok() const { return ok_; }

private:
    std::string_view rest_;
    bool ok_ = true;
};

// Accounts are 1 to 19 ASCII digits without a leading zero; "10086" passes, "0123" and "" do not.
bool validAccount(std::string_view s) {
    if (s.empty() || s.size() > 19 || s[0] == '0') return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Code points of valid UTF-8, or -1.
int utf8Length(std::string_view s) {
    int count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xC3 starts a 2-byte sequence, so C3 A9 counts
        // as one code point. Any other lead byte, a truncated sequence, or a following byte not of
        // the form 10xxxxxx returns -1.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return -1;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
        i += len;
    }
    return count;
}

// Refuses bytes below 0x20 and DEL; bytes 0x80 and above pass, so multi-byte text is left to
// utf8Length.
bool noControls(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Only the two exact texts are accepted, with no other spelling or spacing.
bool validSex(std::string_view s) {
    return s == "男" || s == "女";
}

// Empty texts are refused here because acceptableField itself lets them through.
bool validFields(const ProfileFields& f) {
    return !f.nickname.empty() && !f.realName.empty() && !f.phone.empty() && !f.address.empty() &&
           acceptableField(f.nickname, ProfileLimits::kNickname) &&
           acceptableField(f.realName, ProfileLimits::kRealName) &&
           acceptableField(f.phone, ProfileLimits::kPhone) &&
           acceptableField(f.address, ProfileLimits::kAddress) && validSex(f.sex);
}

// Each step runs even after an earlier one failed; the accumulated state is checked once below.
std::optional<DirectoryQuery> parseSearch(Cursor& c) {
    SearchQuery q;
    q.prefix = c.quoted();
    c.literal("' OR UserName LIKE '");
    std::string second = c.quoted();
    c.literal("') AND UserTel<>'");
    q.own = c.quoted();
    c.literal("'");
    // Both columns are searched for the same text, which the shape ends with "%".
    if (!c.ok() || q.prefix != second || q.prefix.empty() || q.prefix.back() != '%')
        return std::nullopt;
    // For "ab%' OR UserName LIKE 'ab%') AND UserTel<>'123'" the prefix becomes "ab" once the
    // trailing % is removed; a bare "%" leaves an empty prefix.
    q.prefix.pop_back();
    if (!noControls(q.prefix) || utf8Length(q.prefix) < 0 || !validAccount(q.own))
        return std::nullopt;
    // Optional clauses must come in this order: the online filter, then at most one ID bound, then
    // ORDER BY ID.
    q.onlineOnly = c.tryLiteral(" AND LoginTime IS NOT NULL");
    if (c.tryLiteral(" AND ID>")) {
        q.page = Page::After;
        // A bad or missing number fails the cursor, which finished() reports below.
        q.id = c.number();
    } else if (c.tryLiteral(" AND ID<")) {
        q.page = Page::Before;
        q.id = c.number();
    }
    c.literal(" ORDER BY ID");
    if (!c.finished()) return std::nullopt;
    return q;
}

// The account must be the last value, closed by a quote with nothing after it.
std::optional<std::string> parseAccountTail(Cursor& c) {
    std::string account = c.quoted();
    c.literal("'");
    if (!c.finished() || !validAccount(account)) return std::nullopt;
    return account;
}

// The field order is fixed as in the SET clause; the password comes last, before WHERE.
std::optional<DirectoryQuery> parseUpdate(Cursor& c) {
    UpdateOwnQuery q;
    ProfileFields& f = q.fields;
    f.nickname = c.quoted();
    c.literal("',RealName='");
    f.realName = c.quoted();
    c.literal("',PhoneTel='");
    f.phone = c.quoted();
    c.literal("',Sex='");
    f.sex = c.quoted();
    c.literal("',Address='");
    f.address = c.quoted();
    c.literal("',bPublic='");
    std::string flag = c.quoted();
    c.literal("',UserPWD='");
    q.password = c.quoted();
    c.literal("' WHERE UserTel='");
    auto account = parseAccountTail(c);
    // The visibility flag must be exactly Y or N.
    if (!account || (flag != "Y" && flag != "N") || !validFields(f)) return std::nullopt;
    // kKeepPassword is tested first and skips the other password checks; any other password must
    // be non-empty and pass acceptableField.
    if (q.password != kKeepPassword &&
        (q.password.empty() || !acceptableField(q.password, ProfileLimits::kPassword)))
        return std::nullopt;
    q.account = *account;
    f.isPublic = flag == "Y";
    return q;
}

}  // namespace

// Length is counted in code points, not bytes: 20 two-byte characters pass a limit of 20. A single
// quote would end the value early in the quoted shapes.
bool acceptableField(std::string_view text, int maxChars) {
    int length = utf8Length(text);
    return length >= 0 && length <= maxChars && noControls(text) &&
           text.find('\'') == std::string_view::npos;
}

std::optional<DirectoryQuery> parseDirectoryQuery(char mark, std::string_view method,
                                                  std::string_view text) {
    // No head is a prefix of another, so the first match decides the shape; a wrong mark or method
    // then refuses the text without trying the other shapes.
    Cursor c(text);
    if (c.tryLiteral(kSearchHead)) {
        if (mark != '}' || method != "GetSQL") return std::nullopt;
        return parseSearch(c);
    }
    if (c.tryLiteral(kViewHead)) {
        if (mark != '}' || method != "GetSQL") return std::nullopt;
        auto account = parseAccountTail(c);
        if (!account) return std::nullopt;
        return ViewProfileQuery{*account};
    }
    if (c.tryLiteral(kOwnHead)) {
        if (mark != '{' || method != "GetSQL") return std::nullopt;
        auto account = parseAccountTail(c);
        if (!account) return std::nullopt;
        return ReadOwnQuery{*account};
    }
    if (c.tryLiteral(kUpdateHead)) {
        if (mark != '{' || method != "PutSQL") return std::nullopt;
        return parseUpdate(c);
    }
    return std::nullopt;
}

// Splits at up to seven stars. A record with fewer than six stars, or with seven or more, ends
// with a count other than 6 and is refused.
std::optional<Registration> parseRegistration(std::string_view record) {
    std::array<std::string_view, 7> parts;
    std::size_t n = 0;
    while (n < parts.size()) {
        auto star = record.find('*');
        if (star == std::string_view::npos) break;
        parts[n++] = record.substr(0, star);
        record.remove_prefix(star + 1);
    }
    // Six stars, the sex after the last one.
    if (n != 6 || record.find('*') != std::string_view::npos) return std::nullopt;
    parts[6] = record;
    Registration r;
    // The record's order is nickname, real name, password, telephone, address, visibility flag,
    // then sex.
    r.fields.nickname = parts[0];
    r.fields.realName = parts[1];
    r.password = parts[2];
    r.fields.phone = parts[3];
    r.fields.address = parts[4];
    r.fields.sex = parts[6];
    if (parts[5] != "Y" && parts[5] != "N") return std::nullopt;
    r.fields.isPublic = parts[5] == "Y";
    if (!validFields(r.fields) || r.password.empty() ||
        !acceptableField(r.password, ProfileLimits::kPassword))
        return std::nullopt;
    return r;
}

}  // namespace zeviserver
