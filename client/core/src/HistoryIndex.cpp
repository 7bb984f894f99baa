// The history index: schema, reading the logs in, logging, searching and
// the waiting messages. Every value reaches SQL as a bound parameter.
#include <clientcore/HistoryIndex.h>

#include <clientcore/SafeNames.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "GbkText.h"

namespace clientcore {

namespace {

constexpr int kSchemaVersion = 1;
constexpr std::size_t kBatch = 20000;

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS logfiles(account TEXT NOT NULL, contact TEXT NOT NULL,
  offset INTEGER NOT NULL, PRIMARY KEY(account, contact));
CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  contact TEXT NOT NULL, outgoing INTEGER NOT NULL, time INTEGER NOT NULL,
  kind INTEGER NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, offset INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_chat ON messages(account, contact, id);
CREATE VIRTUAL TABLE IF NOT EXISTS messages_text USING fts5(body, content='messages',
  content_rowid='id', tokenize='trigram');
CREATE TABLE IF NOT EXISTS waiting(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  chat_key TEXT NOT NULL, is_group INTEGER NOT NULL, chat_name TEXT NOT NULL,
  variant INTEGER NOT NULL, name TEXT NOT NULL, own INTEGER NOT NULL, time INTEGER NOT NULL,
  body BLOB NOT NULL);
)";

const char* const kColumns =
    "m.id, m.account, m.contact, m.outgoing, m.time, m.kind, m.name, m.body";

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

private:
    sqlite3_stmt* stmt_ = nullptr;
};

HistoryMessage messageOf(const Stmt& s) {
    HistoryMessage m;
    m.id = s.integer(0);
    m.account = s.text(1);
    m.contact = s.text(2);
    m.outgoing = s.integer(3) != 0;
    m.time = QDateTime::fromMSecsSinceEpoch(s.integer(4));
    m.kind = static_cast<LogKind>(s.integer(5));
    m.name = s.text(6);
    m.body = s.text(7);
    return m;
}

// A LIKE pattern that matches the text anywhere, with its own wildcards escaped.
QString likePattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The text as one full-text phrase: inside double quotes nothing is syntax.
QString phrase(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

struct HistoryIndex::Db {
    sqlite3* handle = nullptr;
    std::unique_ptr<Stmt> insertMessage, insertText, setOffset, getOffset;
    ~Db() {
        insertMessage.reset();
        insertText.reset();
        setOffset.reset();
        getOffset.reset();
        sqlite3_close(handle);
    }
    bool exec(const char* sql) {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
};

HistoryIndex::HistoryIndex(QString dbPath, QString logFolder)
    : dbPath_(std::move(dbPath)), logFolder_(std::move(logFolder)) {}

HistoryIndex::~HistoryIndex() = default;

bool HistoryIndex::open() {
    std::lock_guard lock(mutex_);
    return openLocked();
}

bool HistoryIndex::isOpen() const {
    return db_ != nullptr;
}

bool HistoryIndex::openLocked() {
    if (openFileLocked()) return true;
    // The index is only a cache of the logs: a damaged file is started again.
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath_ + suffix);
    return openFileLocked();
}

bool HistoryIndex::openFileLocked() {
    db_.reset();
    auto db = std::make_unique<Db>();
    const QByteArray path = QFile::encodeName(dbPath_);
    if (sqlite3_open_v2(path.constData(), &db->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db->handle, 2000);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    // A database of another layout is only a cache of the logs: start again.
    int version = 0;
    {
        Stmt s(db->handle, "SELECT value FROM meta WHERE key='version'");
        if (s.step()) version = s.text(0).toInt();
    }
    if (version != 0 && version != kSchemaVersion) {
        db->exec(
            "DROP TABLE IF EXISTS messages_text; DROP TABLE IF EXISTS messages;"
            "DROP TABLE IF EXISTS logfiles; DROP TABLE IF EXISTS waiting;"
            "DROP TABLE IF EXISTS meta;");
    }
    if (!db->exec(kSchema)) return false;
    Stmt setVersion(db->handle, "INSERT OR REPLACE INTO meta(key, value) VALUES('version', ?1)");
    setVersion.bind(1, QString::number(kSchemaVersion)).run();
    db->insertMessage = std::make_unique<Stmt>(
        db->handle,
        "INSERT INTO messages(account, contact, outgoing, time, kind, name, body, offset) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    db->insertText =
        std::make_unique<Stmt>(db->handle, "INSERT INTO messages_text(rowid, body) VALUES(?1, ?2)");
    db->setOffset = std::make_unique<Stmt>(
        db->handle, "INSERT OR REPLACE INTO logfiles(account, contact, offset) VALUES(?1, ?2, ?3)");
    db->getOffset = std::make_unique<Stmt>(
        db->handle, "SELECT offset FROM logfiles WHERE account=?1 AND contact=?2");
    if (!db->insertMessage->ok() || !db->insertText->ok() || !db->setOffset->ok() ||
        !db->getOffset->ok())
        return false;
    db_ = std::move(db);
    return true;
}

bool HistoryIndex::reopenIfRemoved() {
    std::lock_guard lock(mutex_);
    if (db_ && QFileInfo::exists(dbPath_)) return false;
    return openLocked();
}

qint64 HistoryIndex::storedOffsetLocked(const QString& account, const QString& contact) {
    Stmt& s = *db_->getOffset;
    s.bind(1, account).bind(2, contact);
    const qint64 offset = s.step() ? s.integer(0) : 0;
    s.reset();
    return offset;
}

void HistoryIndex::insertLocked(const Row& r) {
    Stmt& insert = *db_->insertMessage;
    const QByteArray body = r.body.toUtf8();
    insert.bindUtf8(1, r.account).bindUtf8(2, r.contact).bind(3, qint64(r.outgoing));
    insert.bind(4, r.msecs).bind(5, qint64(r.kind));
    insert.bind(6, r.name).bindUtf8(7, body).bind(8, r.offset);
    insert.run();
    db_->insertText->bind(1, qint64(sqlite3_last_insert_rowid(db_->handle)))
        .bindUtf8(2, body)
        .run();
}

qint64 HistoryIndex::catchUp(const QString& account, const QString& ownName,
                             const Progress& progress, const std::atomic_bool* cancel) {
    if (!isPlainAccountNumber(account)) return 0;
    const QDir folder(QDir(logFolder_).filePath(account));
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    struct Work {
        QString contact, path;
        qint64 from, size;
    };
    std::vector<Work> work;
    qint64 total = 0;
    {
        std::lock_guard lock(mutex_);
        if (!db_) return 0;
        for (const QFileInfo& file : files) {
            const QString contact = file.fileName().chopped(4);
            if (!contact.isEmpty() && !isPlainAccountNumber(contact)) continue;
            qint64 from = storedOffsetLocked(account, contact);
            if (from > file.size()) {
                // Shrunk or replaced: what the index holds of it is void.
                Stmt drop(db_->handle,
                          "INSERT INTO messages_text(messages_text, rowid, body) "
                          "SELECT 'delete', id, body FROM messages WHERE account=?1 AND "
                          "contact=?2");
                drop.bind(1, account).bind(2, contact).run();
                Stmt del(db_->handle, "DELETE FROM messages WHERE account=?1 AND contact=?2");
                del.bind(1, account).bind(2, contact).run();
                db_->setOffset->bind(1, account).bind(2, contact).bind(3, qint64(0)).run();
                from = 0;
            }
            if (from == file.size()) continue;
            work.push_back({contact, file.filePath(), from, file.size()});
            total += file.size() - from;
        }
    }
    qint64 added = 0, done = 0;
    for (const Work& w : work) {
        if (cancel && cancel->load()) break;
        added += readFileLocked(account, w.contact, ownName, w.from, progress, done, total, cancel);
        done += w.size - w.from;
        if (progress) progress(done, total);
    }
    return added;
}

qint64 HistoryIndex::readFileLocked(const QString& account, const QString& contact,
                                    const QString& ownName, qint64 from, const Progress& progress,
                                    qint64 doneBefore, qint64 total,
                                    const std::atomic_bool* cancel) {
    QFile file(
        QDir(logFolder_).filePath(account + QLatin1Char('/') + contact + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return 0;
    const QByteArray bytes = file.readAll();
    const QDateTime lastWrite = QFileInfo(file).lastModified();
    std::vector<LogEntry> entries = parseLogEntries(bytes, from);
    assignDates(entries, lastWrite);
    // Bytes before the first header are not an entry: they are passed over.
    const QByteArray account8 = account.toUtf8(), contact8 = contact.toUtf8();
    qint64 expected = from;
    qint64 added = 0;
    for (std::size_t first = 0; first < entries.size(); first += kBatch) {
        if (cancel && cancel->load()) break;
        const std::size_t last = std::min(entries.size(), first + kBatch);
        std::lock_guard lock(mutex_);
        if (!db_ || storedOffsetLocked(account, contact) != expected) break;
        db_->exec("BEGIN IMMEDIATE");
        for (std::size_t i = first; i < last; ++i) {
            const LogEntry& e = entries[i];
            insertLocked({account8, contact8, !ownName.isEmpty() && e.name == ownName, e.msecs,
                          kindOfBody(e.body), e.name, e.body, e.offset});
        }
        expected = last == entries.size() ? from + bytes.size() : entries[last].offset;
        db_->setOffset->bind(1, account).bind(2, contact).bind(3, expected).run();
        db_->exec("COMMIT");
        added += qint64(last - first);
        if (progress) progress(doneBefore + (expected - from), total);
    }
    if (entries.empty() && !bytes.isEmpty()) {
        std::lock_guard lock(mutex_);
        if (db_ && storedOffsetLocked(account, contact) == from)
            db_->setOffset->bind(1, account).bind(2, contact).bind(3, from + bytes.size()).run();
    }
    return added;
}

bool HistoryIndex::addLogged(const QString& account, const QString& contact, qint64 offset,
                             qint64 end, const HistoryMessage& message) {
    return addLogged(account, {LoggedMessage{contact, offset, end, message}}) == 0;
}

int HistoryIndex::addLogged(const QString& account, const std::vector<LoggedMessage>& messages) {
    std::lock_guard lock(mutex_);
    if (!db_) return int(messages.size());
    const QByteArray account8 = account.toUtf8();
    int outOfStep = 0;
    db_->exec("BEGIN IMMEDIATE");
    for (const LoggedMessage& l : messages) {
        if (storedOffsetLocked(account, l.contact) != l.offset) {
            ++outOfStep;
            continue;
        }
        const HistoryMessage& m = l.message;
        insertLocked({account8, l.contact.toUtf8(), m.outgoing, m.time.toMSecsSinceEpoch(), m.kind,
                      m.name, m.body, l.offset});
        db_->setOffset->bind(1, account).bind(2, l.contact).bind(3, l.end).run();
    }
    db_->exec("COMMIT");
    return outOfStep;
}

std::vector<HistoryMessage> HistoryIndex::search(const HistoryQuery& q) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(mutex_);
    if (!db_) return found;
    // Three characters and more go through the trigram index, in the order
    // of the index's row ids from the newest. Within one conversation its
    // own rows are scanned from the newest instead: the scan ends after
    // the first page, and is bounded by the conversation's length.
    const bool fullText = q.text.size() >= 3 && !q.contact;
    QByteArray sql = QByteArray("SELECT ") + kColumns;
    if (fullText)
        sql +=
            " FROM messages_text JOIN messages m ON m.id = messages_text.rowid"
            " WHERE messages_text MATCH ?1 AND +m.account = ?2 AND";
    else if (q.contact)
        sql +=
            " FROM messages m INDEXED BY messages_chat WHERE m.account = ?2 AND m.contact = ?3"
            " AND (?1 IS NULL OR m.body LIKE ?1 ESCAPE '\\') AND";
    else
        sql +=
            " FROM messages m WHERE +m.account = ?2 AND"
            " (?1 IS NULL OR m.body LIKE ?1 ESCAPE '\\') AND";
    sql += " (?3 IS NULL OR m.contact = ?3) AND m.time >= ?4 AND m.time <= ?5 AND m.id < ?6";
    sql +=
        fullText ? " ORDER BY messages_text.rowid DESC LIMIT ?7" : " ORDER BY m.id DESC LIMIT ?7";
    Stmt s(db_->handle, sql.constData());
    if (fullText)
        s.bind(1, phrase(q.text));
    else if (q.text.isEmpty())
        s.bindNull(1);
    else
        s.bind(1, likePattern(q.text));
    s.bind(2, q.account);
    if (q.contact)
        s.bind(3, *q.contact);
    else
        s.bindNull(3);
    s.bind(4, q.from.isValid() ? q.from.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    s.bind(5, q.to.isValid() ? q.to.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max());
    s.bind(6, q.beforeId > 0 ? q.beforeId : std::numeric_limits<qint64>::max());
    s.bind(7, qint64(q.limit));
    while (s.step()) found.push_back(messageOf(s));
    return found;
}

std::vector<HistoryMessage> HistoryIndex::recent(const QString& account, const QString& contact,
                                                 int count) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(mutex_);
    if (!db_) return found;
    Stmt s(db_->handle, (QByteArray("SELECT ") + kColumns +
                         " FROM messages m WHERE m.account=?1 AND m.contact=?2"
                         " ORDER BY m.id DESC LIMIT ?3")
                            .constData());
    s.bind(1, account).bind(2, contact).bind(3, qint64(count));
    while (s.step()) found.push_back(messageOf(s));
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<HistoryMessage> HistoryIndex::around(qint64 id, int before, int after) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(mutex_);
    if (!db_) return found;
    const QByteArray base = QByteArray("SELECT ") + kColumns +
                            " FROM messages m JOIN messages c ON c.id=?1"
                            " WHERE m.account=c.account AND m.contact=c.contact";
    Stmt older(db_->handle, (base + " AND m.id < c.id ORDER BY m.id DESC LIMIT ?2").constData());
    older.bind(1, id).bind(2, qint64(before));
    while (older.step()) found.push_back(messageOf(older));
    std::reverse(found.begin(), found.end());
    Stmt newer(db_->handle, (base + " AND m.id >= c.id ORDER BY m.id LIMIT ?2").constData());
    newer.bind(1, id).bind(2, qint64(after) + 1);
    while (newer.step()) found.push_back(messageOf(newer));
    return found;
}

qint64 HistoryIndex::messageCount() {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    Stmt s(db_->handle, "SELECT count(*) FROM messages");
    return s.step() ? s.integer(0) : 0;
}

qint64 HistoryIndex::addWaiting(const StoredWaiting& w) {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    Stmt s(db_->handle,
           "INSERT INTO waiting(account, chat_key, is_group, chat_name, variant, name, own, "
           "time, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind(1, w.account).bind(2, w.chatKey).bind(3, qint64(w.isGroup)).bind(4, w.chatName);
    s.bind(5, qint64(w.variant)).bind(6, w.name).bind(7, qint64(w.own));
    s.bind(8, w.time.toMSecsSinceEpoch()).bindBlob(9, w.logBody);
    return s.run() ? sqlite3_last_insert_rowid(db_->handle) : 0;
}

void HistoryIndex::removeWaiting(qint64 id) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    Stmt s(db_->handle, "DELETE FROM waiting WHERE id=?1");
    s.bind(1, id).run();
}

std::vector<StoredWaiting> HistoryIndex::waiting(const QString& account) {
    std::vector<StoredWaiting> found;
    std::lock_guard lock(mutex_);
    if (!db_) return found;
    Stmt s(db_->handle,
           "SELECT id, account, chat_key, is_group, chat_name, variant, name, own, time, body "
           "FROM waiting WHERE account=?1 ORDER BY id");
    s.bind(1, account);
    while (s.step()) {
        StoredWaiting w;
        w.id = s.integer(0);
        w.account = s.text(1);
        w.chatKey = s.text(2);
        w.isGroup = s.integer(3) != 0;
        w.chatName = s.text(4);
        w.variant = s.integer(5) != 0;
        w.name = s.text(6);
        w.own = s.integer(7) != 0;
        w.time = QDateTime::fromMSecsSinceEpoch(s.integer(8));
        w.logBody = s.blob(9);
        found.push_back(std::move(w));
    }
    return found;
}

}  // namespace clientcore
