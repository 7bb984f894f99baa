// The operator's actions on the store: bans, deleting an account, and copies
// of the database taken while the server runs.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "Sqlite.h"
#include "zeviserver/Store.h"

namespace zeviserver {

namespace {
// Pages copied per step of a backup; the store's lock is released between
// steps so logins and messages go on while a large file is copied.
constexpr int kBackupPagesPerStep = 256;
}  // namespace

bool Store::setBanned(const std::string& number, bool banned) {
    std::lock_guard lock(mutex_);
    db_->prepare("UPDATE UserBase SET Banned = ?1 WHERE UserTel = ?2")
        .bind(1, banned ? 1 : 0)
        .bind(2, number)
        .run();
    return db_->changes() == 1;
}

bool Store::deleteAccount(const std::string& number) {
    std::lock_guard lock(mutex_);
    sql::Transaction tx(*db_);
    db_->prepare("DELETE FROM UserBase WHERE UserTel = ?1").bind(1, number).run();
    if (db_->changes() != 1) return false;
    db_->prepare("DELETE FROM Friendship WHERE Owner = ?1 OR Friend = ?1").bind(1, number).run();
    db_->prepare("DELETE FROM Block WHERE Blocker = ?1 OR Blocked = ?1").bind(1, number).run();
    db_->prepare("DELETE FROM FriendRequest WHERE Requester = ?1 OR Target = ?1")
        .bind(1, number)
        .run();
    db_->prepare("DELETE FROM OfflineMessage WHERE Recipient = ?1").bind(1, number).run();
    tx.commit();
    return true;
}

int64_t Store::offlineMessageCount() {
    std::lock_guard lock(mutex_);
    auto st = db_->prepare("SELECT COUNT(*) FROM OfflineMessage");
    return st.step() ? st.integer(0) : 0;
}

void Store::backupTo(const std::string& path) {
    const std::string partial = path + ".partial";
    std::remove(partial.c_str());
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        std::string error = target ? sqlite3_errmsg(target) : "out of memory";
        sqlite3_close(target);
        throw sql::Error("cannot create " + partial + ": " + error);
    }
    sqlite3_backup* backup = nullptr;
    {
        std::lock_guard lock(mutex_);
        backup = sqlite3_backup_init(target, "main", db_->handle(), "main");
    }
    int rc = backup ? SQLITE_OK : sqlite3_errcode(target);
    while (backup && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) {
        if (rc != SQLITE_OK) sqlite3_sleep(5);  // another process holds the file
        // Writes through this store's own connection reach the copy as they
        // happen; the lock only keeps a step and a write apart.
        std::lock_guard lock(mutex_);
        rc = sqlite3_backup_step(backup, kBackupPagesPerStep);
    }
    if (backup) sqlite3_backup_finish(backup);
    std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errstr(rc);
    sqlite3_close(target);
    if (!error.empty()) {
        std::remove(partial.c_str());
        throw sql::Error("backup to " + path + " failed: " + error);
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::remove(partial.c_str());
        throw sql::Error("cannot write " + path + ": " + ec.message());
    }
}

}  // namespace zeviserver
