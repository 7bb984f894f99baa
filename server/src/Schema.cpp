#include "Schema.h"

#include <string>

#include "Sqlite.h"

namespace zeviserver {

// Version 1: the user directory alone.
const char* const kSchemaVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS UserBase (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    UserTel   TEXT NOT NULL UNIQUE,
    UserName  TEXT NOT NULL DEFAULT '',
    RealName  TEXT NOT NULL DEFAULT '',
    PhoneTel  TEXT NOT NULL DEFAULT '',
    Sex       TEXT NOT NULL DEFAULT '男',
    Address   TEXT NOT NULL DEFAULT '',
    bPublic   TEXT NOT NULL DEFAULT 'N',
    UserPWD   TEXT NOT NULL DEFAULT '',
    InNetTime INTEGER NOT NULL DEFAULT 0,
    LoginType TEXT NOT NULL DEFAULT 'NULL',
    LoginTime TEXT NOT NULL DEFAULT 'NULL'
);
)sql";

// Version 2: messaging. Online seconds not yet worth a full point, friendships,
// blocks and messages kept for offline accounts.
const char* const kToVersion2 = R"sql(
ALTER TABLE UserBase ADD COLUMN OnlineSeconds INTEGER NOT NULL DEFAULT 0;
CREATE TABLE Friendship (
    Owner     TEXT NOT NULL,
    Friend    TEXT NOT NULL,
    GroupName TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (Owner, Friend)
);
CREATE INDEX FriendshipByFriend ON Friendship (Friend);
CREATE TABLE Block (
    Blocker TEXT NOT NULL,
    Blocked TEXT NOT NULL,
    PRIMARY KEY (Blocker, Blocked)
);
CREATE TABLE OfflineMessage (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    Recipient  TEXT NOT NULL,
    Event      TEXT NOT NULL,
    Sender     TEXT NOT NULL,
    SenderName TEXT NOT NULL,
    Flag1      INTEGER NOT NULL DEFAULT 0,
    GroupFlag  INTEGER NOT NULL DEFAULT 0,
    GroupName  TEXT NOT NULL DEFAULT '',
    Body       BLOB NOT NULL
);
CREATE INDEX OfflineMessageByRecipient ON OfflineMessage (Recipient, ID);
)sql";

// Version 3: friend requests not answered yet, kept across restarts. ID is
// the order of arrival; a repeated request keeps its place.
const char* const kToVersion3 = R"sql(
CREATE TABLE FriendRequest (
    ID            INTEGER PRIMARY KEY AUTOINCREMENT,
    Requester     TEXT NOT NULL,
    Target        TEXT NOT NULL,
    GroupName     TEXT NOT NULL DEFAULT '',
    RequesterName TEXT NOT NULL DEFAULT '',
    UNIQUE (Requester, Target)
);
CREATE INDEX FriendRequestByTarget ON FriendRequest (Target, ID);
)sql";

// Version 4: the directory is searched by nickname prefix and by who is
// online, page by page in ID order.
const char* const kToVersion4 = R"sql(
CREATE INDEX UserBaseByName ON UserBase (UserName);
CREATE INDEX UserBaseOnline ON UserBase (ID) WHERE LoginTime <> 'NULL';
)sql";

// Version 5: an operator can ban an account; a banned account cannot log in.
const char* const kToVersion5 = R"sql(
ALTER TABLE UserBase ADD COLUMN Banned INTEGER NOT NULL DEFAULT 0;
)sql";

namespace {

int userVersion(sql::Database& db) {
    auto st = db.prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

bool hasTable(sql::Database& db, const char* name) {
    auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, std::string_view(name));
    return st.step();
}

void step(sql::Database& db, const char* script, int version) {
    sql::Transaction tx(db);
    db.exec(script);
    // PRAGMA takes no bound parameters; the version is the program's own constant.
    db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
    tx.commit();
}

}  // namespace

int migrateSchema(sql::Database& db) {
    int version = userVersion(db);
    // A directory-only database written without a version number is version 1.
    if (version == 0 && hasTable(db, "UserBase")) version = 1;
    if (version > 5)
        throw sql::Error("the database was written by a newer build (schema " +
                         std::to_string(version) + ")");
    if (version < 1) {
        step(db, kSchemaVersion1, 1);
        version = 1;
    }
    if (version < 2) {
        step(db, kToVersion2, 2);
        version = 2;
    }
    if (version < 3) {
        step(db, kToVersion3, 3);
        version = 3;
    }
    if (version < 4) {
        step(db, kToVersion4, 4);
        version = 4;
    }
    if (version < 5) {
        step(db, kToVersion5, 5);
        version = 5;
    }
    return version;
}

}  // namespace zeviserver
