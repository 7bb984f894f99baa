#pragma once
// Persistent data of the messaging server in one SQLite database: the user
// table `UserBase`, one-directional friendships with their group names,
// blocks, messages kept for accounts that were offline and friend requests
// not answered yet. Texts are stored
// in UTF-8. Thread-safe: every method takes the store's lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeviserver {

namespace sql {
class Database;
}

struct UserRecord {
    std::string number;
    std::string nicknameUtf8;
    std::string passwordHash;
    int points = 0;         // `InNetTime`: one point per full hour online
    std::string loginType;  // "NULL" when logged out
    std::string loginTime;  // "NULL" when logged out
    bool banned = false;    // set by the operator: the account cannot log in
};

struct FriendEntry {
    std::string number;
    std::string groupUtf8;  // "" is the default group
    std::string nicknameUtf8;
    int points = 0;
    std::string loginType;
};

struct Watcher {  // an account that holds someone in its list
    std::string number;
    std::string groupUtf8;
};

struct StoredMessage {
    std::string event;  // "OnKUMsg", "OnKUMsgEx" or "OnKUMF"
    std::string sender;
    std::string senderNameUtf8;
    int flag1 = 0;
    int groupFlag = 0;
    std::string groupUtf8;
    std::string body;  // bytes, unchanged
};

struct OfflineEntry {
    int64_t id = 0;  // the message's place in the store
    StoredMessage message;
};

struct FriendRequest {  // waiting for the target's answer
    std::string requester;
    std::string target;
    std::string groupUtf8;     // the group the requester chose
    std::string nicknameUtf8;  // the requester's, when it asked
};

// The profile texts of a directory entry (UTF-8).
struct ProfileFields {
    std::string nickname;  // `UserName`
    std::string realName;
    std::string phone;
    std::string sex;  // "男" or "女"
    std::string address;
    bool isPublic = false;  // `bPublic` "Y"
};

struct ProfileRecord {
    std::string number;
    ProfileFields fields;
    int points = 0;
};

// One page of the user directory, in ascending `ID` order.
struct DirectorySearch {
    std::string prefix;    // number or nickname begins with it; "" = everybody
    std::string excluded;  // the asking account
    bool onlineOnly = false;
    enum class Bound { None, Above, Below } bound = Bound::None;
    int64_t id = 0;  // IDs above or below this one
    int limit = 10;
};

struct DirectoryRow {
    std::string number;
    std::string nicknameUtf8;
    std::string sex;
    std::string address;
    std::string loginType;
    std::string loginTime;
    int64_t id = 0;
};

class Store {
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr const char* kAdministrator = "1000";

    // Opens or creates the database ("" = in-memory) and brings its schema up
    // to date. Throws std::runtime_error when the file cannot be used.
    Store(const std::string& path, bool fastHashing, const std::string& adminPassword = {});
    ~Store();

    int schemaVersion();

    // Accounts. Numbers are decimal texts of 1 to 19 digits.
    static bool validNumber(const std::string& number);
    bool createAccount(const std::string& number, const std::string& password,
                       const std::string& nicknameUtf8);
    std::string createAccountNextFree(const std::string& password, const std::string& nicknameUtf8);
    bool setPassword(const std::string& number, const std::string& password);
    bool setPoints(const std::string& number, int points);
    std::optional<UserRecord> findUser(const std::string& number);
    // A hash of a random password made like those of the accounts: checking a
    // login of an unknown account against it costs what a real check costs.
    const std::string& decoyHash();
    std::vector<UserRecord> listAccounts();
    void markLoggedIn(const std::string& number, const std::string& loginType,
                      const std::string& loginTime);
    // Clears the login fields and adds the session's online time; returns
    // the account's points afterwards.
    int markLoggedOut(const std::string& number, int64_t onlineSeconds);
    void clearAllLogins();  // after a restart nobody is logged in

    // Operator actions (StoreAdmin.cpp). False when there is no such account.
    bool setBanned(const std::string& number, bool banned);
    // Removes the account with its friendships (both ways), blocks, friend
    // requests and kept messages.
    bool deleteAccount(const std::string& number);
    // Copies the database to `path` with SQLite's online backup, a few pages
    // at a time so other calls go on in between; the copy is consistent as of
    // its end. Written to a temporary file beside `path` and renamed, so
    // `path` is either the old file or a complete copy. Throws sql::Error.
    void backupTo(const std::string& path);
    int64_t offlineMessageCount();

    // Friendships (owner holds friend in group).
    bool addFriend(const std::string& owner, const std::string& friendNumber,
                   const std::string& groupUtf8);
    bool removeFriend(const std::string& owner, const std::string& friendNumber);
    bool moveFriend(const std::string& owner, const std::string& friendNumber,
                    const std::string& groupUtf8);
    std::vector<FriendEntry> friendsOf(const std::string& owner);
    std::vector<Watcher> watchersOf(const std::string& number);

    // Blocks: blocker takes nothing more from blocked.
    void block(const std::string& blocker, const std::string& blocked);
    bool isBlocked(const std::string& blocker, const std::string& blocked);
    std::set<std::string> blockedBy(const std::string& blocker);

    // Messages for offline accounts, at most `limit` per recipient and
    // `perSenderLimit` from one sender to one recipient. A sender over its
    // share loses its own oldest message; a full queue loses the oldest
    // message of the sender holding the most, so one sender cannot push out
    // the messages of the others.
    bool storeOffline(const std::string& recipient, const StoredMessage& message, int limit,
                      int perSenderLimit);
    // The recipient's messages in arrival order. They stay until removed, so
    // a delivery that does not reach the client loses none.
    std::vector<OfflineEntry> offlineFor(const std::string& recipient);
    void removeOffline(const std::string& recipient, const std::vector<int64_t>& ids);

    // Friend requests not answered yet, one per (requester, target). Asking
    // again updates the group and nickname and keeps the place in line. A
    // target with `limit` requests from others waiting takes no new one
    // (returns false).
    bool addRequest(const FriendRequest& request, int limit);
    // Removes and returns the request, if there is one.
    std::optional<FriendRequest> takeRequest(const std::string& requester,
                                             const std::string& target);
    void dropRequest(const std::string& requester, const std::string& target);
    std::vector<FriendRequest> requestsTo(const std::string& target);  // in order of arrival

    // The user directory.
    std::vector<DirectoryRow> searchDirectory(const DirectorySearch& search);
    std::optional<ProfileRecord> profile(const std::string& number);
    // Sets the profile texts and, when newPassword is given, the password.
    bool updateProfile(const std::string& number, const ProfileFields& fields,
                       const std::string* newPassword);
    // A new account with the next free number; returns it, empty on failure.
    std::string registerAccount(const ProfileFields& fields, const std::string& password);

private:
    void migrate();
    std::string insertNextFree(const std::string& hash, const std::string& nicknameUtf8);
    bool insertAccount(const std::string& number, const std::string& hash,
                       const std::string& nicknameUtf8);

    std::mutex mutex_;
    std::unique_ptr<sql::Database> db_;
    std::once_flag decoyOnce_;
    std::string decoyHash_;
    bool fastHashing_;
};

}  // namespace zeviserver
