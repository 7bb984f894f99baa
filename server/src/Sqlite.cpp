/*
 * Wraps the SQLite C API in RAII types: Database owns a connection, Statement owns a prepared
 * statement on it, and Transaction holds a write transaction that rolls back unless commit() was
 * called. Every failing call throws Error with SQLite's message. sqlite3_close_v2 keeps the
 * connection alive until any remaining statements are finalized.
 */
#include "Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace zeviserver::sql {

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
}  // namespace

Database::Database(const std::string& path) {
    // The file holds password hashes: a new one is readable by its owner only
    // (the journal files take the database's permissions).
    if (!path.empty()) {
        // O_EXCL creates the file only when it is absent, so an existing database keeps its
        // permissions. The descriptor is closed at once, and SQLite reopens the file by path.
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    const char* name = path.empty() ? ":memory:" : path.c_str();
    // NOMUTEX leaves it to the caller to serialise use of the connection.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name, &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("cannot open database " + path + ": " + message);
    }
    // Waits up to 5 seconds for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

void Database::exec(const char* fixedSql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, fixedSql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "error";
        sqlite3_free(message);
        throw Error(text);
    }
}

Statement Database::prepare(const char* fixedSql) {
    return Statement(db_, fixedSql);
}
int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}
int Database::changes() const {
    return sqlite3_changes(db_);
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// The moved-from statement keeps a null handle, which sqlite3_finalize accepts as a no-op.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail throws, so this line never returns.
    fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

// Clears the bindings too, so a reused statement must bind every parameter again; unbound ones
// read as NULL.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
    auto* p = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
             : std::string();
}

std::string Statement::blob(int column) const {
    auto* p = sqlite3_column_blob(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db) : db_(db) {
    // IMMEDIATE takes the write lock at BEGIN, so a competing writer waits out the busy timeout
    // here rather than failing later.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        // Errors are swallowed because the destructor may run while another exception is
        // unwinding.
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
    }
}

void Transaction::commit() {
    // done_ is set only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace zeviserver::sql
