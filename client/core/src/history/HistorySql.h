#pragma once
// The history index's own SQL helpers: a prepared statement with typed
// binding and reading, and one open database connection.
#include <clientcore/history/HistoryIndex.h>

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace clientcore::historysql {

// One prepared statement; reset after each use by its owner.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Stmt& bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindUtf8(int i, const QByteArray& utf8) {
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound without a copy: the text must stay until the statement ran.
    Stmt& bindView(int i, std::string_view utf8) {
        sqlite3_bind_text(stmt_, i, utf8.data(), int(utf8.size()), SQLITE_STATIC);
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& bytes) {
        sqlite3_bind_blob(stmt_, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    Stmt& bindNull(int i) {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool run() {
        if (!stmt_) return false;
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    void reset() {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    QString text(int c) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                                 sqlite3_column_bytes(stmt_, c));
    }
    QByteArray blob(int c) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, c)),
                          sqlite3_column_bytes(stmt_, c));
    }
    qint64 integer(int c) const { return sqlite3_column_int64(stmt_, c); }
    // The column's UTF-8 text, valid until the next step.
    std::string_view view(int c) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(stmt_, c)));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

struct Connection {
    sqlite3* handle = nullptr;
    ~Connection() { sqlite3_close(handle); }
    bool exec(const char* sql) const {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Opens (or creates) a file to write, in WAL mode so that reading goes
    // on meanwhile.
    bool openForWriting(const QByteArray& path) {
        if (sqlite3_open_v2(path.constData(), &handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(handle, 2000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        return true;
    }
};

}  // namespace clientcore::historysql

namespace clientcore {
// The index's read-only connection.
struct HistoryIndex::Reader : historysql::Connection {};
}  // namespace clientcore
