/*
 * Tests the Store against real SQLite files and against stores opened with an empty path. The
 * helpers write files the way earlier schema versions did, using a raw sql::Database that never
 * runs Store's migration. The tests then open those files through Store and check that they reach
 * Store::kSchemaVersion with the old rows intact. Other tests cover account numbers, points from
 * online time, per-sender fairness in offline queues, friend requests, hashed passwords and file
 * permissions. Each TempFile is declared before the Store that uses it, so the Store closes before
 * the file and its side files are deleted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "Schema.h"
#include "Sqlite.h"
#include "zeviserver/PasswordHasher.h"
#include "zeviserver/Store.h"

using namespace zeviserver;
namespace fs = std::filesystem;

namespace {

// The random number in the name keeps runs and tests from sharing one file. The destructor also
// deletes the "-wal" and "-shm" files that SQLite creates beside a database in WAL mode.
struct TempFile {
    fs::path path = fs::temp_directory_path() /
                    ("zevi-store-" + std::to_string(std::random_device{}()) + ".db");
    ~TempFile() {
        std::error_code ec;
        // The error_code overload keeps fs::remove from throwing when a side file was never
        // created.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix, ec);
    }
};

// A database as the first version wrote it: the user table only.
void writeVersion1(const std::string& path, bool withVersionNumber) {
    sql::Database db(path);
    db.exec(kSchemaVersion1);
    if (withVersionNumber) db.exec("PRAGMA user_version = 1");
    db.prepare(
          "INSERT INTO UserBase (UserTel, UserName, UserPWD, InNetTime, LoginTime) VALUES (?1, ?2, "
          "?3, 5, ?4)")
        .bind(1, std::string_view("20001"))
        .bind(2, std::string_view("老用户"))
        .bind(3, PasswordHasher(true).hash("old secret"))
        .bind(4, std::string_view("2020-01-01 10:00:00"))
        .run();
}

// A database as the second version wrote it: messaging, no friend requests.
void writeVersion2(const std::string& path) {
    // Builds on a version 1 file and then adds a second user, a friendship and an offline message.
    // Later migration tests check that these rows survive.
    writeVersion1(path, true);
    sql::Database db(path);
    db.exec(kToVersion2);
    db.exec("PRAGMA user_version = 2");
    db.exec("INSERT INTO UserBase (UserTel, UserName) VALUES ('20002', 'b')");
    db.exec("INSERT INTO Friendship (Owner, Friend, GroupName) VALUES ('20001', '20002', '同事')");
    db.exec(
        "INSERT INTO OfflineMessage (Recipient, Event, Sender, SenderName, Body) "
        "VALUES ('20001', 'OnKUMsg', '20002', 'b', 'kept')");
}

}  // namespace

// Both variants must migrate to the current version and keep user 20001's nickname, points and
// password.
TEST(Store, OpensDatabasesOfThePreviousVersion) {
    for (bool versioned : {true, false}) {
        TempFile file;
        writeVersion1(file.path.string(), versioned);
        Store store(file.path.string(), true);
        EXPECT_EQ(store.schemaVersion(), Store::kSchemaVersion);
        auto old = store.findUser("20001");
        ASSERT_TRUE(old);
        EXPECT_EQ(old->nicknameUtf8, "老用户");
        EXPECT_EQ(old->points, 5);
        EXPECT_TRUE(PasswordHasher::verify(old->passwordHash, "old secret"));
        // the new tables work on the migrated file
        ASSERT_TRUE(store.createAccount("20002", "pw", "新"));
        EXPECT_TRUE(store.addFriend("20001", "20002", "同事"));
        ASSERT_EQ(store.friendsOf("20001").size(), 1u);
        // Opening a migrated file also provides the administrator account.
        EXPECT_TRUE(store.findUser(Store::kAdministrator));
    }
}

// The first Store sits in its own block so that it closes before the file is opened a second time
// from disk.
TEST(Store, OpensDatabasesOfTheVersionBeforeFriendRequestsWereKept) {
    TempFile file;
    writeVersion2(file.path.string());
    {
        Store store(file.path.string(), true);
        EXPECT_EQ(store.schemaVersion(), Store::kSchemaVersion);
        EXPECT_TRUE(PasswordHasher::verify(store.findUser("20001")->passwordHash, "old secret"));
        ASSERT_EQ(store.friendsOf("20001").size(), 1u);
        EXPECT_EQ(store.friendsOf("20001")[0].groupUtf8, "同事");
        EXPECT_TRUE(store.addRequest({"20002", "20001", "g", "b"}, 64));
    }
    // The friend request stored through the first Store must still be there, which shows the
    // second open did not recreate the request table.
    Store store(file.path.string(), true);  // opening the migrated file again changes nothing
    EXPECT_EQ(store.schemaVersion(), Store::kSchemaVersion);
    ASSERT_EQ(store.offlineFor("20001").size(), 1u);
    auto request = store.takeRequest("20002", "20001");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->groupUtf8, "g");
}

TEST(Store, OpensDatabasesOfTheVersionBeforeTheDirectoryIndexes) {
    TempFile file;
    writeVersion2(file.path.string());
    {
        sql::Database db(file.path.string());
        db.exec(kToVersion3);
        db.exec("PRAGMA user_version = 3");
        db.exec("UPDATE UserBase SET LoginTime = 'NULL' WHERE UserTel = '20001'");
    }
    Store store(file.path.string(), true);
    EXPECT_EQ(store.schemaVersion(), Store::kSchemaVersion);
    ASSERT_EQ(store.friendsOf("20001").size(), 1u);
    // "老" matches only the nickname 老用户 of 20001; user 20002's nickname "b" does not match.
    DirectorySearch byName{"老", "", false};
    auto rows = store.searchDirectory(byName);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, "20001");
    byName.onlineOnly = true;
    // With onlineOnly set, 20001 drops out, so a LoginTime of 'NULL' counts as offline.
    EXPECT_TRUE(store.searchDirectory(byName).empty());
}

// Version 4 had no bans: its accounts open unbanned, and a ban then sticks.
TEST(Store, OpensDatabasesOfTheVersionBeforeBans) {
    TempFile file;
    writeVersion2(file.path.string());
    {
        sql::Database db(file.path.string());
        db.exec(kToVersion3);
        db.exec(kToVersion4);
        db.exec("PRAGMA user_version = 4");
    }
    {
        Store store(file.path.string(), true);
        // The expected version is the literal 5 rather than kSchemaVersion, so this line must
        // change whenever the schema version changes.
        EXPECT_EQ(store.schemaVersion(), 5);
        auto user = store.findUser("20001");
        ASSERT_TRUE(user);
        EXPECT_FALSE(user->banned);
        EXPECT_EQ(user->nicknameUtf8, "老用户");
        EXPECT_TRUE(store.setBanned("20001", true));
        // setBanned returns false for a number that has no account.
        EXPECT_FALSE(store.setBanned("29999", true));
    }
    Store store(file.path.string(), true);
    // After reopening, the ban persists for 20001 only, and the version 2 offline message is still
    // present.
    EXPECT_TRUE(store.findUser("20001")->banned);
    EXPECT_FALSE(store.findUser("20002")->banned);
    EXPECT_EQ(store.offlineFor("20001").size(), 1u);
}

// A user_version of 99, above Store::kSchemaVersion, makes the constructor throw instead of
// opening the file.
TEST(Store, RefusesDatabaseOfANewerBuild) {
    TempFile file;
    {
        sql::Database db(file.path.string());
        db.exec("PRAGMA user_version = 99");
    }
    EXPECT_THROW(Store(file.path.string(), true), std::runtime_error);
}

TEST(Store, KeepsDataAcrossReopening) {
    TempFile file;
    {
        Store store(file.path.string(), true, "admin pw");
        ASSERT_TRUE(store.createAccount("30000", "pw", "甲"));
    }
    Store store(file.path.string(), true);
    EXPECT_TRUE(store.findUser("30000"));
    auto admin = store.findUser(Store::kAdministrator);
    ASSERT_TRUE(admin);
    EXPECT_TRUE(PasswordHasher::verify(admin->passwordHash, "admin pw"));
}

// The file holds password hashes; the umask of the server's user does not
// decide who else may read it.
TEST(Store, ANewDatabaseIsReadableByItsOwnerOnly) {
    TempFile file;
    // A umask of 022 would normally give new files mode 0644, so this checks that the Store sets
    // 0600 itself. The old umask is restored afterwards.
    const mode_t old = ::umask(022);
    {
        Store store(file.path.string(), true);
        // The write forces the "-wal" file to exist so its mode can be checked as well.
        ASSERT_TRUE(store.createAccount("10001", "pw", "a"));
        for (const char* suffix : {"", "-wal"}) {
            struct stat st {};
            ASSERT_EQ(::stat((file.path.string() + suffix).c_str(), &st), 0) << suffix;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
        }
    }
    ::umask(old);
}

TEST(Store, PasswordsAreStoredHashed) {
    // An empty path gives a store with no file behind it, which is enough for tests that never
    // reopen.
    Store store("", true);
    ASSERT_TRUE(store.createAccount("10001", "clear text", "a"));
    auto user = store.findUser("10001");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->passwordHash.find("clear text"), std::string::npos);
    EXPECT_TRUE(PasswordHasher::verify(user->passwordHash, "clear text"));
    EXPECT_FALSE(PasswordHasher::verify(user->passwordHash, "clear tex"));
    // An empty hash verifies against no password, not even an empty one.
    EXPECT_FALSE(PasswordHasher::verify("", ""));  // locked account
    EXPECT_FALSE(PasswordHasher::verify("garbage", "clear text"));
    // the administrator of a database created without a password cannot log in
    EXPECT_FALSE(PasswordHasher::verify(store.findUser("1000")->passwordHash, ""));
}

// Account numbers must be non-empty, all digits and without a leading zero. "1000" is already
// taken by the administrator.
TEST(Store, AccountNumbers) {
    Store store("", true);
    EXPECT_FALSE(store.createAccount("12a", "pw", "x"));
    EXPECT_FALSE(store.createAccount("", "pw", "x"));
    EXPECT_FALSE(store.createAccount("01234", "pw", "x"));
    EXPECT_FALSE(store.createAccount("1000", "pw", "x"));  // taken
    EXPECT_EQ(store.createAccountNextFree("pw", "a"), "10000");
    ASSERT_TRUE(store.createAccount("99999", "pw", "x"));
    // With 10000 and 99999 taken, the result is 100000 and not the free 10001, so the next number
    // follows the numerically largest one. Text order would have placed "99999" after "100000".
    EXPECT_EQ(store.createAccountNextFree("pw", "b"), "100000");  // numeric, not text order
    EXPECT_TRUE(store.setPoints("99999", 4));
    // setPoints returns false for a number without an account.
    EXPECT_FALSE(store.setPoints("55555", 4));
    EXPECT_EQ(store.findUser("99999")->points, 4);
}

// markLoggedOut adds the seconds to a running total and returns the full hours in that total.
// Worked through: 3000 s gives 0, 3000 + 700 = 3700 s gives 1, and 3700 + 7200 = 10900 s gives 3.
TEST(Store, OnlineTimeBecomesPointsPerFullHour) {
    Store store("", true);
    ASSERT_TRUE(store.createAccount("10001", "pw", "a"));
    store.markLoggedIn("10001", "PC", "2026-01-01 00:00:00");
    EXPECT_EQ(store.findUser("10001")->loginType, "PC");
    EXPECT_EQ(store.markLoggedOut("10001", 3000), 0);
    EXPECT_EQ(store.markLoggedOut("10001", 700), 1);  // 3700 s in total
    EXPECT_EQ(store.markLoggedOut("10001", 2 * 3600), 3);
    auto user = store.findUser("10001");
    // On logout, loginType and loginTime are both stored as the text "NULL".
    EXPECT_EQ(user->loginType, "NULL");
    EXPECT_EQ(user->loginTime, "NULL");
}

TEST(Store, OfflineMessagesAreBoundedAndKeptUntilRemoved) {
    Store store("", true);
    for (int k = 0; k < 5; ++k)
        store.storeOffline(
            "10001",
            StoredMessage{"OnKUMsg", "10002", "b", 0, 0, "", std::string("m") + char('0' + k)}, 3,
            3);
    auto kept = store.offlineFor("10001");
    ASSERT_EQ(kept.size(), 3u);
    // Five messages from one sender with room for three: the oldest two, m0 and m1, are dropped.
    EXPECT_EQ(kept[0].message.body, "m2");
    EXPECT_EQ(kept[2].message.body, "m4");
    EXPECT_EQ(store.offlineFor("10001").size(), 3u);  // reading removes nothing
    // removeOffline only deletes ids queued for the given recipient, so this call on behalf of
    // 10002 leaves 10001's messages alone.
    store.removeOffline("10002", {kept[0].id});       // only the recipient's own
    store.removeOffline("10001", {kept[0].id, kept[2].id});
    auto left = store.offlineFor("10001");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message.body, "m3");
}

// A full queue loses messages of whoever sent the most, so a stranger
// flooding it cannot push out what friends sent.
TEST(Store, OfflineQueueIsSharedFairlyBetweenSenders) {
    // Each character in these strings is a one-letter sender name.
    struct Case {
        const char* sent;  // senders in order, one message each
        const char* kept;  // senders of the messages kept, in order
    };
    // limit 4 per recipient, 3 per sender
    for (const Case& c : {Case{"aaaaa", "aaa"}, Case{"bxxxxxx", "bxxx"}, Case{"bcxxxxx", "bcxx"},
                          Case{"xxxbc", "xxbc"}, Case{"abab", "abab"}}) {
        // A fresh store for each case keeps the queues apart.
        Store store("", true);
        int k = 0;
        for (const char* p = c.sent; *p; ++p, ++k)
            store.storeOffline(
                "10001",
                StoredMessage{"OnKUMsg", std::string(1, *p), "", 0, 0, "", std::to_string(k)}, 4,
                3);
        std::string kept;
        // offlineFor returns messages in arrival order, and their senders are joined into one
        // string for comparison.
        for (const OfflineEntry& e : store.offlineFor("10001")) kept += e.message.sender;
        EXPECT_EQ(kept, c.kept) << c.sent;
    }
}

// Texts that look like SQL must be stored exactly as given, and a lookup built to match every row
// must find nothing.
TEST(Store, HostileTextsAreData) {
    Store store("", true);
    const std::string nasty = "x'); DROP TABLE UserBase; --";
    ASSERT_TRUE(store.createAccount("10001", nasty, nasty));
    ASSERT_TRUE(store.createAccount("10002", "pw", "b"));
    EXPECT_TRUE(store.addFriend("10001", "10002", nasty));
    EXPECT_EQ(store.findUser("10001")->nicknameUtf8, nasty);
    EXPECT_EQ(store.friendsOf("10001").at(0).groupUtf8, nasty);
    EXPECT_FALSE(store.findUser("10001' OR '1'='1"));
}

TEST(Store, FriendRequestsAreBoundedPerTargetAndRemovedOnce) {
    Store store("", true);
    // three waiting for 10001: the fourth is refused, other targets and a
    // repeated request still go in
    for (const char* from : {"10003", "10002", "10004"})
        ASSERT_TRUE(store.addRequest({from, "10001", std::string("g") + from, "n"}, 3));
    // With three requests already waiting for 10001 and a limit of 3, a new requester is refused.
    // Other targets have their own count.
    EXPECT_FALSE(store.addRequest({"10005", "10001", "", "n"}, 3));
    EXPECT_TRUE(store.addRequest({"10005", "10009", "", "n"}, 3));
    // A repeat from a requester who is already waiting is accepted at the limit. It updates that
    // entry rather than adding a new one.
    EXPECT_TRUE(store.addRequest({"10002", "10001", "again", "new name"}, 3));

    auto waiting = store.requestsTo("10001");
    ASSERT_EQ(waiting.size(), 3u);
    // arrival order; the repeated one kept its place and took the new group
    EXPECT_EQ(waiting[0].requester, "10003");
    EXPECT_EQ(waiting[1].requester, "10002");
    EXPECT_EQ(waiting[1].groupUtf8, "again");
    EXPECT_EQ(waiting[1].nicknameUtf8, "new name");
    EXPECT_EQ(waiting[2].requester, "10004");

    // taken once, in the asked direction only
    EXPECT_FALSE(store.takeRequest("10001", "10003"));
    auto taken = store.takeRequest("10003", "10001");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->groupUtf8, "g10003");
    // A request can be taken only once; a second attempt finds nothing.
    EXPECT_FALSE(store.takeRequest("10003", "10001"));
    // dropRequest removes a request without returning it.
    store.dropRequest("10004", "10001");
    ASSERT_EQ(store.requestsTo("10001").size(), 1u);
    // freed places take new requests again
    EXPECT_TRUE(store.addRequest({"10005", "10001", "", "n"}, 3));
    // A new request goes to the end of the queue.
    EXPECT_EQ(store.requestsTo("10001").back().requester, "10005");
    EXPECT_EQ(store.requestsTo("10009").size(), 1u);
}
