// The user directory of the store: searching it page by page, profiles and
// registration.
#include <string>

#include "Sqlite.h"
#include "zeviserver/PasswordHasher.h"
#include "zeviserver/Store.h"

namespace zeviserver {

namespace {

constexpr int kDenseMatches = 1000;

// The statement of one kind of page, assembled from the program's own
// fragments; every value is a bound parameter: ?1 prefix, ?2 the first text
// after all texts with that prefix, ?3 excluded account, ?4 ID bound, ?5 limit.
// `dense`: the prefix matches so many accounts that walking the accounts in
// ID order finds a page sooner than collecting and sorting every match.
std::string searchSql(const DirectorySearch& s, bool dense) {
    std::string sql =
        "SELECT UserTel, UserName, Sex, Address, LoginType, LoginTime, ID FROM UserBase";
    if (dense) sql += s.onlineOnly ? " INDEXED BY UserBaseOnline" : " NOT INDEXED";
    sql += " WHERE UserTel <> ?3";
    if (!s.prefix.empty())
        sql += " AND ((UserTel >= ?1 AND UserTel < ?2) OR (UserName >= ?1 AND UserName < ?2))";
    if (s.onlineOnly) sql += " AND LoginTime <> 'NULL'";
    if (s.bound == DirectorySearch::Bound::Above) sql += " AND ID > ?4";
    if (s.bound == DirectorySearch::Bound::Below) sql += " AND ID < ?4";
    return sql + " ORDER BY ID LIMIT ?5";
}

}  // namespace

std::vector<DirectoryRow> Store::searchDirectory(const DirectorySearch& search) {
    std::lock_guard lock(mutex_);
    // 0xFF never occurs in UTF-8, so it sorts after every text that begins
    // with the prefix: the prefix search is a range of the index.
    const std::string end = search.prefix + '\xff';
    bool dense = false;
    if (!search.prefix.empty()) {
        auto count = db_->prepare(
            "SELECT count(*) FROM (SELECT 1 FROM UserBase WHERE (UserTel >= ?1 AND UserTel < ?2) "
            "OR (UserName >= ?1 AND UserName < ?2) LIMIT ?3)");
        count.bind(1, search.prefix).bind(2, end).bind(3, kDenseMatches);
        dense = count.step() && count.integer(0) >= kDenseMatches;
    }
    auto st = db_->prepare(searchSql(search, dense).c_str());
    if (!search.prefix.empty()) st.bind(1, search.prefix).bind(2, end);
    st.bind(3, search.excluded);
    if (search.bound != DirectorySearch::Bound::None) st.bind(4, search.id);
    st.bind(5, search.limit);
    std::vector<DirectoryRow> out;
    while (st.step())
        out.push_back(DirectoryRow{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4),
                                   st.text(5), st.integer(6)});
    return out;
}

std::optional<ProfileRecord> Store::profile(const std::string& number) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT UserTel, UserName, RealName, PhoneTel, Sex, Address, bPublic, InNetTime "
        "FROM UserBase WHERE UserTel = ?1");
    st.bind(1, number);
    if (!st.step()) return std::nullopt;
    ProfileRecord r;
    r.number = st.text(0);
    r.fields = ProfileFields{st.text(1), st.text(2), st.text(3),
                             st.text(4), st.text(5), st.text(6) == "Y" || st.text(6) == "y"};
    r.points = static_cast<int>(st.integer(7));
    return r;
}

bool Store::updateProfile(const std::string& number, const ProfileFields& f,
                          const std::string* newPassword) {
    std::string hash;
    if (newPassword) {
        hash = PasswordHasher(fastHashing_).hash(*newPassword);
        if (hash.empty()) return false;
    }
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    db_->prepare(
           "UPDATE UserBase SET UserName = ?1, RealName = ?2, PhoneTel = ?3, Sex = ?4, "
           "Address = ?5, bPublic = ?6 WHERE UserTel = ?7")
        .bind(1, f.nickname)
        .bind(2, f.realName)
        .bind(3, f.phone)
        .bind(4, f.sex)
        .bind(5, f.address)
        .bind(6, std::string_view(f.isPublic ? "Y" : "N"))
        .bind(7, number)
        .run();
    if (db_->changes() != 1) return false;
    if (newPassword)
        db_->prepare("UPDATE UserBase SET UserPWD = ?1 WHERE UserTel = ?2")
            .bind(1, hash)
            .bind(2, number)
            .run();
    tx.commit();
    return true;
}

std::string Store::registerAccount(const ProfileFields& f, const std::string& password) {
    std::string hash = PasswordHasher(fastHashing_).hash(password);
    if (hash.empty()) return {};
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    std::string number = insertNextFree(hash, f.nickname);
    if (number.empty()) return {};
    db_->prepare(
           "UPDATE UserBase SET RealName = ?1, PhoneTel = ?2, Sex = ?3, Address = ?4, "
           "bPublic = ?5 WHERE UserTel = ?6")
        .bind(1, f.realName)
        .bind(2, f.phone)
        .bind(3, f.sex)
        .bind(4, f.address)
        .bind(5, std::string_view(f.isPublic ? "Y" : "N"))
        .bind(6, number)
        .run();
    tx.commit();
    return number;
}

}  // namespace zeviserver
