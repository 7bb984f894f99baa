/*
 * Keeps the server's persistent state in one SQLite database: accounts, friendships, blocks,
 * queued offline messages and pending friend requests. Public methods take mutex_ around their
 * statements, so every thread shares one connection; password hashing is done before the lock is
 * taken, so other calls are not held up while it runs. Multi-step changes run inside a Transaction
 * that commits at the end and rolls back when left early by a return or an exception.
 * insertAccount and insertNextFree expect the caller to hold the lock already. The constructor
 * migrates the schema and makes sure the administrator account exists.
 */
#include "zeviserver/Store.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "Schema.h"
#include "Sqlite.h"
#include "zeviserver/PasswordHasher.h"

namespace zeviserver {

namespace {
// Written into LoginType and LoginTime for a user who is not logged in; this is a four-letter text
// bound as a string, not SQL NULL.
constexpr const char* kNull = "NULL";
// Lowest number that insertNextFree hands out, even when every existing number is smaller.
constexpr int kFirstFreeNumber = 10000;
// Online seconds that earn one point in markLoggedOut.
constexpr int64_t kSecondsPerPoint = 3600;
}  // namespace

Store::Store(const std::string& path, bool fastHashing, const std::string& adminPassword)
    : fastHashing_(fastHashing) {
    db_ = std::make_unique<sql::Database>(path);
    // WAL only for a file database; an empty path opens a private in-memory one.
    if (!path.empty()) db_->exec("PRAGMA journal_mode = WAL");
    db_->exec("PRAGMA foreign_keys = ON");
    migrateSchema(*db_);
    // findUser takes mutex_ itself, so the lock is only taken afterwards, around the insert.
    if (!findUser(kAdministrator)) {
        // An empty admin password leaves the stored hash empty instead of hashing an empty string.
        std::string hash = adminPassword.empty() ? std::string()
                                                 : PasswordHasher(fastHashing_).hash(adminPassword);
        std::lock_guard lock(mutex_);
        insertAccount(kAdministrator, hash, "管理员");
    }
}

Store::~Store() = default;

int Store::schemaVersion() {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

// Accepts 1 to 19 ASCII digits without a leading zero: "10000" passes, while "0", "0123", "12a"
// and "" fail.
bool Store::validNumber(const std::string& number) {
    return !number.empty() && number.size() <= 19 && number[0] != '0' &&
           std::all_of(number.begin(), number.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Caller must hold mutex_. INSERT OR IGNORE turns a duplicate number into no change, so this
// returns false instead of throwing.
bool Store::insertAccount(const std::string& number, const std::string& hash,
                          const std::string& nicknameUtf8) {
    auto st = db_->prepare(
        "INSERT OR IGNORE INTO UserBase (UserTel, UserName, UserPWD) VALUES (?1, ?2, ?3)");
    st.bind(1, number).bind(2, nicknameUtf8).bind(3, hash).run();
    return db_->changes() == 1;
}

// Computed at most once across threads by call_once: the hash of 16 fresh random bytes, so no
// password can be known to match it.
const std::string& Store::decoyHash() {
    std::call_once(decoyOnce_, [this] {
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        decoyHash_ = PasswordHasher(fastHashing_)
                         .hash(std::string(reinterpret_cast<const char*>(random), sizeof random));
    });
    return decoyHash_;
}

bool Store::createAccount(const std::string& number, const std::string& password,
                          const std::string& nicknameUtf8) {
    if (!validNumber(number)) return false;
    std::string hash = PasswordHasher(fastHashing_).hash(password);
    if (hash.empty()) return false;
    std::lock_guard lock(mutex_);
    return insertAccount(number, hash, nicknameUtf8);
}

std::string Store::createAccountNextFree(const std::string& password,
                                         const std::string& nicknameUtf8) {
    std::string hash = PasswordHasher(fastHashing_).hash(password);
    if (hash.empty()) return {};
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    std::string number = insertNextFree(hash, nicknameUtf8);
    // Without a commit the Transaction rolls back on leaving scope, so a failed allocation leaves
    // nothing behind.
    if (!number.empty()) tx.commit();
    return number;
}

// Runs inside the caller's lock and transaction.
std::string Store::insertNextFree(const std::string& hash, const std::string& nicknameUtf8) {
    // Numbers are digit texts; the longest, then greatest, is the highest.
    auto st = db_->prepare(
        "SELECT UserTel FROM UserBase WHERE UserTel NOT GLOB '*[^0-9]*' "
        "ORDER BY length(UserTel) DESC, UserTel DESC LIMIT 1");
    // Numbers containing any non-digit are skipped by the GLOB. An empty table gives 10000; a
    // highest of "42" still gives 10000, and a highest of "12345" gives 12346.
    unsigned long long next = kFirstFreeNumber;
    if (st.step()) {
        std::string highest = st.text(0);
        // Below 19 digits, highest + 1 has at most 19 digits, which stays within validNumber's
        // length. A 19-digit highest ends allocation with an empty result.
        if (highest.size() < 19)
            next = std::max<unsigned long long>(next, std::stoull(highest) + 1);
        else
            return {};
    }
    std::string number = std::to_string(next);
    // Fails with an empty result if the number was taken meanwhile; the caller's lock and
    // transaction make that unlikely.
    if (!insertAccount(number, hash, nicknameUtf8)) return {};
    return number;
}

bool Store::setPassword(const std::string& number, const std::string& password) {
    std::string hash = PasswordHasher(fastHashing_).hash(password);
    if (hash.empty()) return false;
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE UserBase SET UserPWD = ?1 WHERE UserTel = ?2")
        .bind(1, hash)
        .bind(2, number)
        .run();
    // False when no account has this number.
    return db_->changes() == 1;
}

bool Store::setPoints(const std::string& number, int points) {
    // Negative points are refused without touching the database.
    if (points < 0) return false;
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE UserBase SET InNetTime = ?1 WHERE UserTel = ?2")
        .bind(1, points)
        .bind(2, number)
        .run();
    return db_->changes() == 1;
}

std::optional<UserRecord> Store::findUser(const std::string& number) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT UserTel, UserName, UserPWD, InNetTime, LoginType, LoginTime, Banned FROM UserBase "
        "WHERE UserTel = ?1");
    st.bind(1, number);
    if (!st.step()) return std::nullopt;
    // Banned is any nonzero integer.
    return UserRecord{st.text(0), st.text(1), st.text(2),        static_cast<int>(st.integer(3)),
                      st.text(4), st.text(5), st.integer(6) != 0};
}

std::vector<UserRecord> Store::listAccounts() {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT UserTel, UserName, InNetTime, LoginType, LoginTime, Banned FROM UserBase ORDER BY "
        "ID");
    std::vector<UserRecord> out;
    while (st.step())
        out.push_back(UserRecord{st.text(0),
                                 st.text(1),
                                 {},
                                 static_cast<int>(st.integer(2)),
                                 st.text(3),
                                 st.text(4),
                                 st.integer(5) != 0});
    return out;
}

void Store::markLoggedIn(const std::string& number, const std::string& loginType,
                         const std::string& loginTime) {
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE UserBase SET LoginType = ?1, LoginTime = ?2 WHERE UserTel = ?3")
        .bind(1, loginType)
        .bind(2, loginTime)
        .bind(3, number)
        .run();
}

int Store::markLoggedOut(const std::string& number, int64_t onlineSeconds) {
    std::lock_guard lock(mutex_);
    // Negative durations count as zero. SQLite evaluates every SET expression with the row's old
    // values, so both uses of OnlineSeconds see the same stored remainder. Example: 3000 stored
    // plus 1000 new makes 4000, which adds 1 point and keeps 400.
    onlineSeconds = std::max<int64_t>(0, onlineSeconds);
    // Whole hours become points; the rest waits in OnlineSeconds.
    db_->prepare(
           "UPDATE UserBase SET LoginType = ?1, LoginTime = ?1, "
           "InNetTime = InNetTime + (OnlineSeconds + ?2) / ?3, "
           "OnlineSeconds = (OnlineSeconds + ?2) % ?3 WHERE UserTel = ?4")
        .bind(1, std::string_view(kNull))
        .bind(2, onlineSeconds)
        .bind(3, kSecondsPerPoint)
        .bind(4, number)
        .run();
    auto st = db_->prepare("SELECT InNetTime FROM UserBase WHERE UserTel = ?1");
    st.bind(1, number);
    // Returns the updated point total, or 0 when the number matches no account.
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

void Store::clearAllLogins() {
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE UserBase SET LoginType = ?1, LoginTime = ?1")
        .bind(1, std::string_view(kNull))
        .run();
}

bool Store::addFriend(const std::string& owner, const std::string& friendNumber,
                      const std::string& groupUtf8) {
    std::lock_guard lock(mutex_);
    auto exists = db_->prepare("SELECT COUNT(*) FROM UserBase WHERE UserTel IN (?1, ?2)");
    exists.bind(1, owner).bind(2, friendNumber);
    // Two matching rows means both numbers exist and differ; the equality test rejects
    // self-friendship first. An existing friendship only has its group replaced by the upsert.
    if (owner == friendNumber || !exists.step() || exists.integer(0) != 2) return false;
    db_->prepare(
           "INSERT INTO Friendship (Owner, Friend, GroupName) VALUES (?1, ?2, ?3) "
           "ON CONFLICT (Owner, Friend) DO UPDATE SET GroupName = excluded.GroupName")
        .bind(1, owner)
        .bind(2, friendNumber)
        .bind(3, groupUtf8)
        .run();
    return true;
}

bool Store::removeFriend(const std::string& owner, const std::string& friendNumber) {
    std::lock_guard lock(mutex_);
    db_->prepare("DELETE FROM Friendship WHERE Owner = ?1 AND Friend = ?2")
        .bind(1, owner)
        .bind(2, friendNumber)
        .run();
    // False when the friendship did not exist.
    return db_->changes() == 1;
}

bool Store::moveFriend(const std::string& owner, const std::string& friendNumber,
                       const std::string& groupUtf8) {
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE Friendship SET GroupName = ?3 WHERE Owner = ?1 AND Friend = ?2")
        .bind(1, owner)
        .bind(2, friendNumber)
        .bind(3, groupUtf8)
        .run();
    // False when there is no such friendship.
    return db_->changes() == 1;
}

std::vector<FriendEntry> Store::friendsOf(const std::string& owner) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT f.Friend, f.GroupName, u.UserName, u.InNetTime, u.LoginType FROM Friendship f "
        "JOIN UserBase u ON u.UserTel = f.Friend WHERE f.Owner = ?1 ORDER BY f.rowid");
    st.bind(1, owner);
    std::vector<FriendEntry> out;
    while (st.step())
        out.push_back(FriendEntry{st.text(0), st.text(1), st.text(2),
                                  static_cast<int>(st.integer(3)), st.text(4)});
    return out;
}

std::vector<Watcher> Store::watchersOf(const std::string& number) {
    std::lock_guard lock(mutex_);
    // The reverse of friendsOf: every owner who lists this number as a friend, with the group they
    // put it in.
    auto st = db_->prepare("SELECT Owner, GroupName FROM Friendship WHERE Friend = ?1");
    st.bind(1, number);
    std::vector<Watcher> out;
    while (st.step()) out.push_back(Watcher{st.text(0), st.text(1)});
    return out;
}

void Store::block(const std::string& blocker, const std::string& blocked) {
    std::lock_guard lock(mutex_);
    // Blocking twice is ignored, and blocks are one-directional.
    db_->prepare("INSERT OR IGNORE INTO Block (Blocker, Blocked) VALUES (?1, ?2)")
        .bind(1, blocker)
        .bind(2, blocked)
        .run();
}

bool Store::isBlocked(const std::string& blocker, const std::string& blocked) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare("SELECT 1 FROM Block WHERE Blocker = ?1 AND Blocked = ?2");
    st.bind(1, blocker).bind(2, blocked);
    return st.step();
}

std::set<std::string> Store::blockedBy(const std::string& blocker) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare("SELECT Blocked FROM Block WHERE Blocker = ?1");
    st.bind(1, blocker);
    std::set<std::string> out;
    while (st.step()) out.insert(st.text(0));
    return out;
}

bool Store::storeOffline(const std::string& recipient, const StoredMessage& m, int limit,
                         int perSenderLimit) {
    // Nonpositive limits store nothing and return false.
    if (limit <= 0 || perSenderLimit <= 0) return false;
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    db_->prepare(
           "INSERT INTO OfflineMessage (Recipient, Event, Sender, SenderName, Flag1, GroupFlag, "
           "GroupName, Body) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, recipient)
        .bind(2, m.event)
        .bind(3, m.sender)
        .bind(4, m.senderNameUtf8)
        .bind(5, m.flag1)
        .bind(6, m.groupFlag)
        .bind(7, m.groupUtf8)
        .bindBlob(8, m.body)
        .run();
    // Keeps only the newest perSenderLimit messages from this sender to this recipient, the one
    // just inserted included.
    db_->prepare(
           "DELETE FROM OfflineMessage WHERE Recipient = ?1 AND Sender = ?2 AND ID NOT IN "
           "(SELECT ID FROM OfflineMessage WHERE Recipient = ?1 AND Sender = ?2 "
           "ORDER BY ID DESC LIMIT ?3)")
        .bind(1, recipient)
        .bind(2, m.sender)
        .bind(3, perSenderLimit)
        .run();
    auto count = db_->prepare("SELECT COUNT(*) FROM OfflineMessage WHERE Recipient = ?1");
    count.bind(1, recipient);
    // Excess is counted once and then removed one row per loop. Example: limit 3 with 4 waiting, A
    // holding ids 1 and 3 and B holding ids 2 and 4; the tie goes to A, whose MIN(ID) is older, so
    // id 1 is deleted.
    int64_t excess = count.step() ? count.integer(0) - limit : 0;
    for (; excess > 0; --excess) {
        // The oldest message of the sender with the most waiting (the oldest
        // such sender on a tie).
        db_->prepare(
               "DELETE FROM OfflineMessage WHERE ID = (SELECT MIN(ID) FROM OfflineMessage "
               "WHERE Recipient = ?1 AND Sender = (SELECT Sender FROM OfflineMessage "
               "WHERE Recipient = ?1 GROUP BY Sender ORDER BY COUNT(*) DESC, MIN(ID) LIMIT 1))")
            .bind(1, recipient)
            .run();
    }
    tx.commit();
    return true;
}

std::vector<OfflineEntry> Store::offlineFor(const std::string& recipient) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT ID, Event, Sender, SenderName, Flag1, GroupFlag, GroupName, Body "
        "FROM OfflineMessage WHERE Recipient = ?1 ORDER BY ID");
    st.bind(1, recipient);
    std::vector<OfflineEntry> out;
    while (st.step())
        out.push_back(OfflineEntry{
            st.integer(0),
            StoredMessage{st.text(1), st.text(2), st.text(3), static_cast<int>(st.integer(4)),
                          static_cast<int>(st.integer(5)), st.text(6), st.blob(7)}});
    return out;
}

// The Recipient condition means ids belonging to another recipient are left alone; all deletions
// commit together.
void Store::removeOffline(const std::string& recipient, const std::vector<int64_t>& ids) {
    if (ids.empty()) return;
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    for (int64_t id : ids)
        db_->prepare("DELETE FROM OfflineMessage WHERE ID = ?1 AND Recipient = ?2")
            .bind(1, id)
            .bind(2, recipient)
            .run();
    tx.commit();
}

bool Store::addRequest(const FriendRequest& r, int limit) {
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    auto again = db_->prepare("SELECT 1 FROM FriendRequest WHERE Requester = ?1 AND Target = ?2");
    again.bind(1, r.requester).bind(2, r.target);
    // A repeat request from the same requester skips the limit and only refreshes the group and
    // nickname; a new request is refused once the target has limit requests waiting.
    if (!again.step()) {
        auto waiting = db_->prepare("SELECT COUNT(*) FROM FriendRequest WHERE Target = ?1");
        waiting.bind(1, r.target);
        // Returning here rolls the transaction back, and nothing has been written yet.
        if (!waiting.step() || waiting.integer(0) >= limit) return false;
    }
    db_->prepare(
           "INSERT INTO FriendRequest (Requester, Target, GroupName, RequesterName) "
           "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (Requester, Target) DO UPDATE SET "
           "GroupName = excluded.GroupName, RequesterName = excluded.RequesterName")
        .bind(1, r.requester)
        .bind(2, r.target)
        .bind(3, r.groupUtf8)
        .bind(4, r.nicknameUtf8)
        .run();
    tx.commit();
    return true;
}

std::optional<FriendRequest> Store::takeRequest(const std::string& requester,
                                                const std::string& target) {
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    auto st = db_->prepare(
        "SELECT GroupName, RequesterName FROM FriendRequest WHERE Requester = ?1 AND Target = ?2");
    st.bind(1, requester).bind(2, target);
    // Reading and deleting happen in one transaction, so the request is handed out only once.
    if (!st.step()) return std::nullopt;
    FriendRequest r{requester, target, st.text(0), st.text(1)};
    db_->prepare("DELETE FROM FriendRequest WHERE Requester = ?1 AND Target = ?2")
        .bind(1, requester)
        .bind(2, target)
        .run();
    tx.commit();
    return r;
}

void Store::dropRequest(const std::string& requester, const std::string& target) {
    std::lock_guard lock(mutex_);
    db_->prepare("DELETE FROM FriendRequest WHERE Requester = ?1 AND Target = ?2")
        .bind(1, requester)
        .bind(2, target)
        .run();
}

std::vector<FriendRequest> Store::requestsTo(const std::string& target) {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare(
        "SELECT Requester, GroupName, RequesterName FROM FriendRequest WHERE Target = ?1 "
        "ORDER BY ID");
    st.bind(1, target);
    std::vector<FriendRequest> out;
    while (st.step()) out.push_back(FriendRequest{st.text(0), target, st.text(1), st.text(2)});
    return out;
}

}  // namespace zeviserver
