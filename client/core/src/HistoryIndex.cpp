// The history index: schema, reading the logs in, logging and saving the
// waiting messages. Every value reaches SQL as a bound parameter.
#include <clientcore/HistoryIndex.h>

#include <clientcore/SafeNames.h>
#include <platform/Gbk.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>

#include "HistorySql.h"

namespace clientcore {

using historysql::Stmt;

namespace {

// Schema layout number stored in meta under 'version'. On open, a file holding any other nonzero
// number has all its tables dropped and rebuilt from the logs, while 0 (no row, as in a new file)
// is taken as current.
constexpr int kSchemaVersion = 2;
// Log entries inserted per lock hold in readFileLocked. The mutex is released between batches, so
// addLogged, addWaiting and tidy wait for one batch at most rather than a whole file.
constexpr std::size_t kBatch = 20000;

// Value of the fts5 'automerge' option outside a bulk build; setBulk(true) sets it to 0 and
// setOrdinaryMerging puts this value back.
constexpr int kAutomerge = 4;
// In a bulk build, rows are committed this many at a time (across files):
// fewer commits write each changed page fewer times.
constexpr std::size_t kBulkCommitRows = 200000;

// Every statement uses IF NOT EXISTS, so running the schema again only recreates what is missing,
// such as messages_time after a bulk build drops it. messages_text is an external-content fts5
// table over messages keyed by id: it stores no copy of the text, its rows are inserted by hand
// with the same rowid (insertLocked), and removing them takes the 'delete' command with the old
// body. The trigram tokenizer makes substring matches possible, and columnsize=0 stores no per-row
// token counts.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS logfiles(account TEXT NOT NULL, contact TEXT NOT NULL,
  offset INTEGER NOT NULL, PRIMARY KEY(account, contact));
CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  contact TEXT NOT NULL, outgoing INTEGER NOT NULL, time INTEGER NOT NULL,
  kind INTEGER NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL, offset INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_chat ON messages(account, contact, id);
CREATE INDEX IF NOT EXISTS messages_time ON messages(account, time, id);
CREATE VIRTUAL TABLE IF NOT EXISTS messages_text USING fts5(body, content='messages',
  content_rowid='id', tokenize='trigram', columnsize=0);
CREATE TABLE IF NOT EXISTS waiting(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  chat_key TEXT NOT NULL, is_group INTEGER NOT NULL, chat_name TEXT NOT NULL,
  variant INTEGER NOT NULL, name TEXT NOT NULL, own INTEGER NOT NULL, time INTEGER NOT NULL,
  body BLOB NOT NULL);
)";

// The text index merges its pieces as it grows, as outside a bulk build.
void setOrdinaryMerging(const historysql::Connection& db) {
    // The statement is built as text only from the compile-time constant; with kAutomerge = 4 it
    // reads VALUES('automerge', 4).
    db.exec(("INSERT INTO messages_text(messages_text, rank) VALUES('automerge', " +
             std::to_string(kAutomerge) + ")")
                .c_str());
    // A crisis merge starts once a level holds 16 segments; setBulk(true) raises this to 64.
    db.exec("INSERT INTO messages_text(messages_text, rank) VALUES('crisismerge', 16)");
}

const char* const kColumns =
    "m.id, m.account, m.contact, m.outgoing, m.time, m.kind, m.name, m.body";

}  // namespace

// The connection together with its four prepared statements, which are reused for every row. Only
// openFileLocked builds one, and it is published in db_ only when all four statements prepared.
struct HistoryIndex::Db : historysql::Connection {
    std::unique_ptr<Stmt> insertMessage, insertText, setOffset, getOffset;
    // Releases the prepared statements in a fixed order before the base Connection's destructor
    // runs.
    ~Db() {
        insertMessage.reset();
        insertText.reset();
        setOffset.reset();
        getOffset.reset();
    }
};

// Opens nothing: until open() succeeds db_ is null, and most methods return early with 0, false or
// the full message count.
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

// Caller holds mutex_. Tries the file as it is, and if that fails deletes the database and its WAL
// and shared-memory files, then tries once more on an empty file. The result of that second
// attempt is returned.
bool HistoryIndex::openLocked() {
    {
        // Reads start again on the new file.
        std::lock_guard readLock(readMutex_);
        reader_.reset();
    }
    // These flags describe the connection being replaced; a transaction or bulk mode open on it
    // does not carry over to the new one.
    writeFailed_ = false;
    bulk_ = inTransaction_ = false;
    pendingRows_ = 0;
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
    // NOMUTEX leaves the connection without SQLite's own serialization, so every use of db_ here
    // happens under mutex_. On failure the method returns before db_ is set, leaving the index
    // closed.
    if (sqlite3_open_v2(path.constData(), &db->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    // Waits up to 2000 ms for a lock held by another connection to the same file, instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db->handle, 2000);
    // WAL lets readers keep reading while rows are written, and with synchronous=NORMAL a commit
    // does not wait for the disk on every transaction.
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA temp_store=MEMORY");
    // A database of another layout is only a cache of the logs: start again.
    int version = 0;
    {
        // When meta has no version row, as in a newly created file, version stays 0.
        Stmt s(db->handle, "SELECT value FROM meta WHERE key='version'");
        if (s.step()) version = s.text(0).toInt();
    }
    // Example: a file marked version 1 loses all five tables here, and the schema below recreates
    // them empty; catchUp then reads every log from offset 0.
    if (version != 0 && version != kSchemaVersion) {
        db->exec(
            "DROP TABLE IF EXISTS messages_text; DROP TABLE IF EXISTS messages;"
            "DROP TABLE IF EXISTS logfiles; DROP TABLE IF EXISTS waiting;"
            "DROP TABLE IF EXISTS meta;");
    }
    if (!db->exec(kSchema)) return false;
    // A bulk build cut short leaves its merge settings behind (its row
    // indexes were made again by the schema above).
    setOrdinaryMerging(*db);
    // Written on every open, so a freshly created file is marked with the current layout.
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
    // Any statement that failed to prepare makes the open fail, and openLocked then deletes the
    // file and starts again.
    if (!db->insertMessage->ok() || !db->insertText->ok() || !db->setOffset->ok() ||
        !db->getOffset->ok())
        return false;
    db_ = std::move(db);
    return true;
}

// Returns false without doing anything while the index is open, its file still exists and no write
// has failed. After a write failure the damaged files are deleted first, so the reopened index is
// rebuilt from the logs. A file removed from outside is simply created again. Otherwise the result
// of openLocked is returned.
bool HistoryIndex::reopenIfRemoved() {
    std::lock_guard lock(mutex_);
    if (db_ && QFileInfo::exists(dbPath_) && !writeFailed_) return false;
    if (writeFailed_) {
        db_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath_ + suffix);
    }
    return openLocked();
}

// Byte position in the contact's log up to which entries are indexed; 0 when the pair has no row.
// The statement is reset so that it can be bound again on the next call.
qint64 HistoryIndex::storedOffsetLocked(const QString& account, const QString& contact) {
    Stmt& s = *db_->getOffset;
    s.bind(1, account).bind(2, contact);
    const qint64 offset = s.step() ? s.integer(0) : 0;
    s.reset();
    return offset;
}

// Inserts the row, then its text index entry under the same rowid, which the external-content
// table needs to find the row. Returns false if either insert fails.
bool HistoryIndex::insertLocked(const Row& r) {
    Stmt& insert = *db_->insertMessage;
    insert.bindView(1, r.account).bindView(2, r.contact).bind(3, qint64(r.outgoing));
    insert.bind(4, r.msecs).bind(5, qint64(r.kind));
    insert.bindView(6, r.name).bindView(7, r.body).bind(8, r.offset);
    bool ok = insert.run();
    // The rowid is the one the messages insert just produced, since nothing else runs on this
    // connection between the two calls while mutex_ is held.
    ok = ok && db_->insertText->bind(1, qint64(sqlite3_last_insert_rowid(db_->handle)))
                   .bindView(2, r.body)
                   .run();
    if (!ok) {
        // Masking drops the extended part of the code; for example, SQLITE_IOERR_WRITE (778) &
        // 0xff gives 10, SQLITE_IOERR. Only these four codes mark the file as failed. Others, such
        // as a constraint error or a busy timeout, just return false, and reopenIfRemoved deletes
        // and rebuilds only after one of the four.
        const int code = sqlite3_errcode(db_->handle) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR ||
            code == SQLITE_READONLY)
            writeFailed_ = true;
    }
    return ok;
}

void HistoryIndex::beginLocked() {
    // IMMEDIATE takes the write lock at the start. If BEGIN fails, inTransaction_ stays false and
    // each following statement commits on its own.
    if (!inTransaction_) inTransaction_ = db_->exec("BEGIN IMMEDIATE");
}

// Clears pendingRows_ even when no transaction was open, so the bulk commit counter starts again
// from zero.
void HistoryIndex::commitLocked() {
    if (inTransaction_) db_->exec("COMMIT");
    inTransaction_ = false;
    pendingRows_ = 0;
}

void HistoryIndex::rollbackLocked() {
    if (inTransaction_) db_->exec("ROLLBACK");
    inTransaction_ = false;
    pendingRows_ = 0;
}

// Turning bulk on trades safety for speed until it is turned off: no syncing, a cache of 64 MiB (a
// negative cache_size counts KiB: 65536 KiB) and deferred text index merging. Turning it off
// commits the remaining rows, recreates the dropped time index through the schema, restores the
// ordinary settings, and leaves the merge work for the next tidy() call.
void HistoryIndex::setBulk(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (!db_) return;
        bulk_ = on;
        if (on) {
            db_->exec("PRAGMA synchronous=OFF");
            db_->exec("PRAGMA cache_size=-65536");
            // No merging as the text index grows, and only at 64 segments of
            // a level rather than 16 when they pile up; the rest is merged
            // once at the end.
            db_->exec("INSERT INTO messages_text(messages_text, rank) VALUES('automerge', 0)");
            db_->exec("INSERT INTO messages_text(messages_text, rank) VALUES('crisismerge', 64)");
            // The time index is made again at the end in one sorted pass
            // (the rows come file by file, so their times come in no order;
            // the conversation index only grows at its end).
            db_->exec("DROP INDEX IF EXISTS messages_time");
            return;
        }
        // Commits the rows still pending from the bulk build before the time index is rebuilt over
        // them.
        commitLocked();
        tidyPending_ = true;
        db_->exec(kSchema);
        db_->exec("PRAGMA synchronous=NORMAL");
        // -2000 means 2000 KiB, SQLite's default cache size.
        db_->exec("PRAGMA cache_size=-2000");
        setOrdinaryMerging(*db_);
    }
}

// Returns false when the index is closed or no bulk build has ended since the last call, and true
// otherwise, including when cancelled. tidyPending_ is cleared before merging starts, so a
// cancelled merge is not resumed by a later call.
bool HistoryIndex::tidy(const std::atomic_bool* cancel) {
    {
        std::lock_guard lock(mutex_);
        if (!db_ || !tidyPending_) return false;
        tidyPending_ = false;
    }
    // The segments a bulk build left are merged in steps, so that a message
    // logged meanwhile waits for one step only.
    for (int step = 0; step < 100000; ++step) {
        // Cancel is checked before taking the mutex, so stopping never waits behind a writer.
        if (cancel && cancel->load()) return true;
        std::lock_guard lock(mutex_);
        if (!db_) return true;
        // A 'merge' step that changes no rows means no merge work was left, which ends the loop;
        // at most 100000 steps run in any case.
        const int before = sqlite3_total_changes(db_->handle);
        db_->exec("INSERT INTO messages_text(messages_text, rank) VALUES('merge', 2000)");
        if (sqlite3_total_changes(db_->handle) == before) break;
    }
    return true;
}

// Collects, under one lock, the logs of the account with unread bytes, then reads them one by one
// without holding the lock (readFileLocked takes it per batch). Bulk mode is used when the unread
// total reaches bulkBytes_. Returns the number of rows added, or 0 when the account fails
// isPlainAccountNumber or the index is closed.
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
            // chopped(4) removes ".txt". An empty contact is kept; any other name must be a plain
            // account number, or the file is skipped.
            const QString contact = file.fileName().chopped(4);
            if (!contact.isEmpty() && !isPlainAccountNumber(contact)) continue;
            qint64 from = storedOffsetLocked(account, contact);
            // Example: the index holds a log up to offset 5000, but the file now has 3000 bytes,
            // so its rows are removed, the offset goes back to 0 and the whole file is read again.
            // The 'delete' command must run before the DELETE, because it reads the bodies that
            // are still in messages.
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
            // Offset equal to the size: nothing new in this log.
            if (from == file.size()) continue;
            work.push_back({contact, file.filePath(), from, file.size()});
            total += file.size() - from;
        }
    }
    const bool bulk = total >= bulkBytes_;
    if (bulk) setBulk(true);
    const QByteArray ownName8 = ownName.toUtf8();
    qint64 added = 0, done = 0;
    for (const Work& w : work) {
        // Cancelling stops between files; bulk mode is still turned off below, so the pending rows
        // are committed and the time index is rebuilt.
        if (cancel && cancel->load()) break;
        added +=
            readFileLocked(account, w.contact, ownName8, w.from, progress, done, total, cancel);
        done += w.size - w.from;
        if (progress) progress(done, total);
    }
    if (bulk) setBulk(false);
    return added;
}

// Reads the log from byte offset from to its end and indexes its entries in batches of kBatch,
// each under its own hold of mutex_. The stored offset advances with each batch, so a stop at any
// point resumes at the next unread entry. Returns the rows added.
qint64 HistoryIndex::readFileLocked(const QString& account, const QString& contact,
                                    const QByteArray& ownName, qint64 from,
                                    const Progress& progress, qint64 doneBefore, qint64 total,
                                    const std::atomic_bool* cancel) {
    QFile file(
        QDir(logFolder_).filePath(account + QLatin1Char('/') + contact + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return 0;
    const QByteArray bytes = file.readAll();
    const QDateTime lastWrite = QFileInfo(file).lastModified();
    std::vector<LogEntry> entries = scanLogEntries(bytes, from);
    assignDates(entries, lastWrite);
    // Straight from GBK into reused UTF-8 buffers; a header name repeats
    // from entry to entry, so it is decoded when it changes only.
    platform::gbk::Decoder decoder;
    // Buffers reused across entries; lastName points into bytes, which outlives the loop, so
    // comparing against it stays valid.
    std::string name, body;
    std::string_view lastName;
    bool haveName = false;
    const std::string_view own(ownName.constData(), std::size_t(ownName.size()));
    const QByteArray account8 = account.toUtf8(), contact8 = contact.toUtf8();
    const std::string_view accountView(account8.constData(), std::size_t(account8.size()));
    const std::string_view contactView(contact8.constData(), std::size_t(contact8.size()));
    // Bytes before the first header are not an entry: they are passed over.
    qint64 expected = from;
    qint64 added = 0;
    for (std::size_t first = 0; first < entries.size(); first += kBatch) {
        if (cancel && cancel->load()) break;
        const std::size_t last = std::min(entries.size(), first + kBatch);
        std::lock_guard lock(mutex_);
        // The batch goes ahead only if no one has moved this log's offset meanwhile. Example:
        // reading began at 1000, and addLogged then stored a new message and set the offset to
        // 1200; the check fails and reading stops rather than inserting that message twice.
        if (!db_ || storedOffsetLocked(account, contact) != expected) break;
        beginLocked();
        bool ok = true;
        for (std::size_t i = first; i < last && ok; ++i) {
            const LogEntry& e = entries[i];
            const std::string_view nameGbk(bytes.constData() + e.nameAt, std::size_t(e.nameLength));
            if (!haveName || nameGbk != lastName) {
                decoder.toUtf8(nameGbk, name);
                lastName = nameGbk;
                haveName = true;
            }
            decoder.toUtf8(
                std::string_view(bytes.constData() + e.bodyAt, std::size_t(e.bodyLength)), body);
            // A row counts as outgoing when its decoded header name equals the own name; with an
            // empty own name, no row does.
            ok = insertLocked({accountView, contactView, !own.empty() && name == own, e.msecs,
                               kindOfUtf8Body(body), name, body, e.offset});
        }
        // The rollback undoes the whole open transaction. In bulk mode that includes uncommitted
        // batches of earlier files along with their stored offsets, so the next catch-up reads
        // them again.
        if (!ok) {
            rollbackLocked();
            break;
        }
        // Offset of the first entry not yet stored, or the end of the bytes read after the last
        // batch. Example: with kBatch 20000, the first batch stores entries[20000].offset.
        expected = last == entries.size() ? from + bytes.size() : entries[last].offset;
        db_->setOffset->bind(1, account).bind(2, contact).bind(3, expected).run();
        pendingRows_ += last - first;
        // Outside bulk mode each batch is committed at once; in bulk mode only once
        // kBulkCommitRows rows are pending, across files.
        if (!bulk_ || pendingRows_ >= kBulkCommitRows) commitLocked();
        added += qint64(last - first);
        if (progress) progress(doneBefore + (expected - from), total);
    }
    // Bytes without any entry header still move the offset past them, so they are not scanned
    // again; this happens only if nobody moved the offset meanwhile.
    if (entries.empty() && !bytes.isEmpty()) {
        std::lock_guard lock(mutex_);
        if (db_ && storedOffsetLocked(account, contact) == from)
            db_->setOffset->bind(1, account).bind(2, contact).bind(3, from + bytes.size()).run();
    }
    return added;
}

bool HistoryIndex::addLogged(const QString& account, const QString& contact, qint64 offset,
                             qint64 end, const HistoryMessage& message) {
    // True only when the message was stored: the batch form returns 0 only then.
    return addLogged(account, {LoggedMessage{contact, offset, end, message}}) == 0;
}

// Stores messages just written to the logs, without reading the logs again. Returns how many were
// not stored: those out of step with the stored offset, or every message when the index is closed
// or an insert fails (then the transaction is rolled back).
int HistoryIndex::addLogged(const QString& account, const std::vector<LoggedMessage>& messages) {
    std::lock_guard lock(mutex_);
    if (!db_) return int(messages.size());
    const QByteArray account8 = account.toUtf8();
    const auto view = [](const QByteArray& b) {
        return std::string_view(b.constData(), std::size_t(b.size()));
    };
    int outOfStep = 0;
    // In a bulk build these join its open transaction.
    const bool own = !inTransaction_;
    if (own) beginLocked();
    for (const LoggedMessage& l : messages) {
        // Stored only when the index ends exactly where this message begins in its log. Example:
        // offset 4000 and a message at 4000..4120 is inserted and moves the offset to 4120; a
        // message at 4300 is counted and left for the next catch-up.
        if (storedOffsetLocked(account, l.contact) != l.offset) {
            ++outOfStep;
            continue;
        }
        const HistoryMessage& m = l.message;
        const QByteArray contact8 = l.contact.toUtf8(), name8 = m.name.toUtf8(),
                         body8 = m.body.toUtf8();
        // Not stored: nothing of the batch is kept and the logs' positions
        // stay, so the next catch-up reads these messages from the logs.
        if (!insertLocked({view(account8), view(contact8), m.outgoing, m.time.toMSecsSinceEpoch(),
                           m.kind, view(name8), view(body8), l.offset})) {
            rollbackLocked();
            return int(messages.size());
        }
        // Advancing the offset at once lets a later message of the same contact in this batch pass
        // the check above.
        db_->setOffset->bind(1, account).bind(2, l.contact).bind(3, l.end).run();
    }
    if (own) commitLocked();
    return outOfStep;
}

// Returns the new row's id, or 0 when the index is closed or the insert fails.
qint64 HistoryIndex::addWaiting(const StoredWaiting& w) {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    Stmt s(db_->handle,
           "INSERT INTO waiting(account, chat_key, is_group, chat_name, variant, name, own, "
           "time, body) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    s.bind(1, w.account).bind(2, w.chatKey).bind(3, qint64(w.isGroup)).bind(4, w.chatName);
    s.bind(5, qint64(w.variant)).bind(6, w.name).bind(7, qint64(w.own));
    s.bind(8, w.time.toMSecsSinceEpoch()).bindBlob(9, w.logBody);
    const qint64 id = s.run() ? sqlite3_last_insert_rowid(db_->handle) : 0;
    // Kept at once, also in the middle of a bulk build.
    commitLocked();
    return id;
}

void HistoryIndex::removeWaiting(qint64 id) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    Stmt s(db_->handle, "DELETE FROM waiting WHERE id=?1");
    s.bind(1, id).run();
    // As in addWaiting, this also commits any transaction left open.
    commitLocked();
}

}  // namespace clientcore
