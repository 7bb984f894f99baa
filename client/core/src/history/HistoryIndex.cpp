// The history index: schema, reading the logs in, logging and saving the
// waiting messages. Every value reaches SQL as a bound parameter.
#include <clientcore/history/HistoryIndex.h>

#include <clientcore/common/SafeNames.h>
#include <platform/Gbk.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <string>
#include <thread>

#include "HistorySql.h"

namespace clientcore {

using historysql::Stmt;

namespace {

constexpr int kSchemaVersion = 3;
constexpr int kTextSchemaVersion = 1;
constexpr std::size_t kBatch = 20000;
// Texts go to the bulk build's text thread this many rows at a time.
constexpr std::size_t kTextBatch = 5000;
// At most this many batches wait for the text thread (the rows thread
// waits beyond that, so a slow disk does not fill the memory).
constexpr std::size_t kTextQueue = 16;

constexpr int kAutomerge = 4;
// In a bulk build, rows are committed this many at a time (across files):
// fewer commits write each changed page fewer times.
constexpr std::size_t kBulkCommitRows = 200000;

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
INSERT OR IGNORE INTO meta(key, value) VALUES('pair', hex(randomblob(8)));
CREATE TABLE IF NOT EXISTS logfiles(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  contact TEXT NOT NULL, offset INTEGER NOT NULL, UNIQUE(account, contact));
CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, chat INTEGER NOT NULL,
  outgoing INTEGER NOT NULL, time INTEGER NOT NULL, kind INTEGER NOT NULL, name TEXT NOT NULL,
  body TEXT NOT NULL, offset INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_chat ON messages(chat, id);
CREATE INDEX IF NOT EXISTS messages_time ON messages(time, id);
CREATE TABLE IF NOT EXISTS waiting(id INTEGER PRIMARY KEY, account TEXT NOT NULL,
  chat_key TEXT NOT NULL, is_group INTEGER NOT NULL, chat_name TEXT NOT NULL,
  variant INTEGER NOT NULL, name TEXT NOT NULL, own INTEGER NOT NULL, time INTEGER NOT NULL,
  body BLOB NOT NULL);
)";

// The text file: the texts by message id (the message rows hold the
// texts themselves) and how far it holds them ('indexed_to': every row up
// to that id), tied to one message database by its 'pair' token.
const char* const kTextSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE VIRTUAL TABLE IF NOT EXISTS text_index USING fts5(body, content='', tokenize='trigram',
  columnsize=0);
)";

// The text index merges its pieces as it grows, as outside a bulk build.
void setOrdinaryMerging(const historysql::Connection& db) {
    db.exec(("INSERT INTO text_index(text_index, rank) VALUES('automerge', " +
             std::to_string(kAutomerge) + ")")
                .c_str());
    db.exec("INSERT INTO text_index(text_index, rank) VALUES('crisismerge', 16)");
}

QString metaValue(sqlite3* db, const char* key) {
    Stmt s(db, "SELECT value FROM meta WHERE key=?1");
    s.bindUtf8(1, QByteArray(key));
    return s.step() ? s.text(0) : QString();
}

}  // namespace

// (The statements, members of the derived struct, are finalized before the
// base class closes the connection.)
struct HistoryIndex::Db : historysql::Connection {
    std::unique_ptr<Stmt> insertMessage, setOffset, getOffset, addChat;
};

struct HistoryIndex::TextDb : historysql::Connection {
    std::unique_ptr<Stmt> insert, remove, setIndexedTo;
    qint64 indexedTo = 0;  // committed
    qint64 written = 0;    // in the open transaction
    std::size_t uncommitted = 0;
    bool inTransaction = false;
    bool failed = false;
    void begin() {
        if (!inTransaction) inTransaction = exec("BEGIN IMMEDIATE");
    }
    void commit() {
        if (!inTransaction) return;
        setIndexedTo->bind(1, QString::number(written)).run();
        if (exec("COMMIT")) indexedTo = written;
        inTransaction = false;
        uncommitted = 0;
    }
    void rollback() {
        if (inTransaction) exec("ROLLBACK");
        inTransaction = false;
        uncommitted = 0;
        written = indexedTo;
    }
};

// Message texts by id, in id order, in one buffer.
struct HistoryIndex::TextBatch {
    std::vector<qint64> ids;
    std::vector<std::size_t> ends;
    std::string bodies;
    void add(qint64 id, std::string_view body) {
        ids.push_back(id);
        bodies.append(body);
        ends.push_back(bodies.size());
    }
    std::string_view body(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bodies).substr(from, ends[i] - from);
    }
    std::size_t size() const { return ids.size(); }
    void clear() {
        ids.clear();
        ends.clear();
        bodies.clear();
    }
};

// The bulk build's text thread: takes the batches of texts the rows
// thread hands over and writes them to the text file on its own
// connection, so that both files are written at once.
class HistoryIndex::TextFeed {
public:
    explicit TextFeed(HistoryIndex& index) : thread_([this, &index] { run(index); }) {}
    ~TextFeed() { finish(); }
    void push(TextBatch&& batch) {
        std::unique_lock lock(mutex_);
        roomy_.wait(lock, [this] { return queue_.size() < kTextQueue; });
        queue_.push_back(std::move(batch));
        filled_.notify_one();
    }
    // Writes what is queued, commits it and ends the thread.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            filled_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(HistoryIndex& index) {
        pthread_setname_np(pthread_self(), "history-text");
        for (;;) {
            TextBatch batch;
            {
                std::unique_lock lock(mutex_);
                filled_.wait(lock, [this] { return done_ || !queue_.empty(); });
                if (queue_.empty()) break;
                batch = std::move(queue_.front());
                queue_.pop_front();
                roomy_.notify_one();
            }
            std::lock_guard textLock(index.textMutex_);
            index.writeText(batch);
            if (index.text_ && index.text_->uncommitted >= kBulkCommitRows) index.text_->commit();
        }
        std::lock_guard textLock(index.textMutex_);
        if (index.text_) index.text_->commit();
    }

    std::mutex mutex_;
    std::condition_variable filled_, roomy_;
    std::deque<TextBatch> queue_;
    bool done_ = false;
    std::thread thread_;  // last: started once the rest is made
};

namespace {
QString textPathOf(const QString& dbPath) {
    return dbPath.endsWith(QLatin1String(".db")) ? dbPath.chopped(3) + QStringLiteral("-text.db")
                                                 : dbPath + QStringLiteral("-text");
}
}  // namespace

HistoryIndex::HistoryIndex(QString dbPath, QString logFolder)
    : dbPath_(std::move(dbPath)),
      textPath_(textPathOf(dbPath_)),
      logFolder_(std::move(logFolder)),
      textPending_(std::make_unique<TextBatch>()) {}

HistoryIndex::~HistoryIndex() {
    textFeed_.reset();
}

bool HistoryIndex::open() {
    std::lock_guard lock(mutex_);
    return openLocked();
}

bool HistoryIndex::isOpen() const {
    return db_ != nullptr;
}

bool HistoryIndex::openLocked() {
    {
        // Reads start again on the new file.
        std::lock_guard readLock(readMutex_);
        reader_.reset();
    }
    textFeed_.reset();
    textPending_->clear();
    writeFailed_ = false;
    bulk_ = inTransaction_ = false;
    pendingRows_ = 0;
    if (!openFileLocked()) {
        // The index is only a cache of the logs: a damaged file is started again.
        db_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath_ + suffix);
        if (!openFileLocked()) return false;
    }
    if (openTextLocked()) return true;
    db_.reset();
    return false;
}

bool HistoryIndex::openTextLocked() {
    {
        std::lock_guard readLock(readMutex_);
        reader_.reset();
    }
    std::lock_guard textLock(textMutex_);
    if (!openTextFileLocked()) {
        // Only a cache of the message rows: a damaged file is started again.
        removeTextFilesLocked();
        if (!openTextFileLocked()) return false;
    }
    Stmt last(db_->handle, "SELECT max(id) FROM messages");
    const qint64 lastId = last.step() ? last.integer(0) : 0;
    nextId_ = std::max(lastId, text_->indexedTo) + 1;
    textCaughtUp_ = text_->indexedTo >= lastId;
    return true;
}

void HistoryIndex::removeTextFilesLocked() {
    text_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(textPath_ + suffix);
}

bool HistoryIndex::openTextFileLocked() {
    text_.reset();
    auto db = std::make_unique<TextDb>();
    if (!db->openForWriting(QFile::encodeName(textPath_))) return false;
    // Texts of another message database (one removed and made again) or
    // of another layout are void: start again from no text.
    const QString pair = metaValue(db_->handle, "pair");
    if (pair.isEmpty()) return false;
    const QString version = metaValue(db->handle, "version");
    if (!version.isEmpty() &&
        (version != QString::number(kTextSchemaVersion) || metaValue(db->handle, "pair") != pair))
        db->exec("DROP TABLE IF EXISTS text_index; DROP TABLE IF EXISTS meta;");
    if (!db->exec(kTextSchema)) return false;
    // A bulk build cut short leaves its merge settings behind.
    setOrdinaryMerging(*db);
    Stmt set(db->handle, "INSERT OR IGNORE INTO meta(key, value) VALUES(?1, ?2)");
    set.bindUtf8(1, "version").bind(2, QString::number(kTextSchemaVersion)).run();
    set.bindUtf8(1, "pair").bind(2, pair).run();
    set.bindUtf8(1, "indexed_to").bind(2, QStringLiteral("0")).run();
    db->indexedTo = db->written = metaValue(db->handle, "indexed_to").toLongLong();
    db->insert =
        std::make_unique<Stmt>(db->handle, "INSERT INTO text_index(rowid, body) VALUES(?1, ?2)");
    db->remove = std::make_unique<Stmt>(
        db->handle, "INSERT INTO text_index(text_index, rowid, body) VALUES('delete', ?1, ?2)");
    db->setIndexedTo = std::make_unique<Stmt>(
        db->handle, "INSERT OR REPLACE INTO meta(key, value) VALUES('indexed_to', ?1)");
    if (!db->insert->ok() || !db->remove->ok() || !db->setIndexedTo->ok()) return false;
    text_ = std::move(db);
    return true;
}

bool HistoryIndex::openFileLocked() {
    db_.reset();
    auto db = std::make_unique<Db>();
    if (!db->openForWriting(QFile::encodeName(dbPath_))) return false;
    db->exec("PRAGMA temp_store=MEMORY");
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
    // (A bulk build cut short leaves its time index to be made again here.)
    if (!db->exec(kSchema)) return false;
    Stmt setVersion(db->handle, "INSERT OR REPLACE INTO meta(key, value) VALUES('version', ?1)");
    setVersion.bind(1, QString::number(kSchemaVersion)).run();
    db->insertMessage = std::make_unique<Stmt>(
        db->handle,
        "INSERT INTO messages(id, chat, outgoing, time, kind, name, body, offset) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    db->setOffset = std::make_unique<Stmt>(db->handle, "UPDATE logfiles SET offset=?2 WHERE id=?1");
    db->getOffset = std::make_unique<Stmt>(
        db->handle, "SELECT id, offset FROM logfiles WHERE account=?1 AND contact=?2");
    db->addChat = std::make_unique<Stmt>(
        db->handle, "INSERT INTO logfiles(account, contact, offset) VALUES(?1, ?2, 0)");
    if (!db->insertMessage->ok() || !db->setOffset->ok() || !db->getOffset->ok() ||
        !db->addChat->ok())
        return false;
    db_ = std::move(db);
    return true;
}

bool HistoryIndex::reopenIfRemoved() {
    std::lock_guard lock(mutex_);
    if (db_ && QFileInfo::exists(dbPath_) && !writeFailed_) {
        // The text file alone: made again, then filled from the rows.
        if (textFeed_) return false;
        {
            std::lock_guard textLock(textMutex_);
            if (text_ && QFileInfo::exists(textPath_) && !text_->failed) return false;
            removeTextFilesLocked();
        }
        if (openTextLocked()) return true;
        db_.reset();
        return true;
    }
    if (writeFailed_) {
        db_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath_ + suffix);
    }
    return openLocked();
}

HistoryIndex::ChatPos HistoryIndex::chatLocked(const QString& account, const QString& contact) {
    Stmt& s = *db_->getOffset;
    s.bind(1, account).bind(2, contact);
    ChatPos pos;
    if (s.step()) pos = {s.integer(0), s.integer(1)};
    s.reset();
    if (pos.chat == 0 && db_->addChat->bind(1, account).bind(2, contact).run())
        pos.chat = sqlite3_last_insert_rowid(db_->handle);
    return pos;
}

void HistoryIndex::setOffsetLocked(qint64 chat, qint64 offset) {
    db_->setOffset->bind(1, chat).bind(2, offset).run();
}

bool HistoryIndex::insertLocked(const Row& r) {
    Stmt& insert = *db_->insertMessage;
    const qint64 id = nextId_++;
    insert.bind(1, id).bind(2, r.chat).bind(3, qint64(r.outgoing));
    insert.bind(4, r.msecs).bind(5, qint64(r.kind));
    insert.bindView(6, r.name).bindView(7, r.body).bind(8, r.offset);
    const bool ok = insert.run();
    if (!ok) {
        const int code = sqlite3_errcode(db_->handle) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR ||
            code == SQLITE_READONLY)
            writeFailed_ = true;
        return false;
    }
    // (A bulk build without its text thread leaves the texts to be read
    // from the rows at its end.)
    if (!bulk_ || textFeed_) textPending_->add(id, r.body);
    if (bulk_ && textFeed_ && textPending_->size() >= kTextBatch) {
        textFeed_->push(std::move(*textPending_));
        textPending_->clear();
    }
    return true;
}

void HistoryIndex::writeText(const TextBatch& batch) {
    if (!text_ || text_->failed || batch.size() == 0) return;
    text_->begin();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (!text_->insert->bind(1, batch.ids[i]).bindView(2, batch.body(i)).run()) {
            // Left to be indexed again from the rows once the file is made again.
            text_->rollback();
            text_->failed = true;
            return;
        }
    }
    text_->written = std::max(text_->written, batch.ids.back());
    text_->uncommitted += batch.size();
}

void HistoryIndex::flushTextLocked() {
    if (textPending_->size() == 0) return;
    if (textFeed_) {
        textFeed_->push(std::move(*textPending_));
    } else if (textCaughtUp_) {
        std::lock_guard textLock(textMutex_);
        writeText(*textPending_);
        if (text_) text_->commit();
    } else {
        catchUpTextLocked();
    }
    textPending_->clear();
}

void HistoryIndex::catchUpTextLocked() {
    std::lock_guard textLock(textMutex_);
    if (!db_ || !text_ || text_->failed) return;
    Stmt rows(db_->handle, "SELECT id, body FROM messages WHERE id > ?1 ORDER BY id");
    rows.bind(1, text_->indexedTo);
    TextBatch batch;
    bool more = true;
    while (more) {
        batch.clear();
        while (batch.size() < kBatch && (more = rows.step())) {
            batch.add(rows.integer(0), rows.view(1));
        }
        writeText(batch);
        text_->commit();
        if (text_->failed) return;
    }
    textCaughtUp_ = true;
}

void HistoryIndex::beginLocked() {
    if (!inTransaction_) inTransaction_ = db_->exec("BEGIN IMMEDIATE");
}

void HistoryIndex::commitLocked() {
    if (inTransaction_) db_->exec("COMMIT");
    inTransaction_ = false;
    pendingRows_ = 0;
    // In a bulk build the texts go to the text thread a batch at a time.
    if (!bulk_) flushTextLocked();
}

void HistoryIndex::rollbackLocked() {
    if (inTransaction_) db_->exec("ROLLBACK");
    inTransaction_ = false;
    pendingRows_ = 0;
    // (Texts already handed to the text thread stay there unseen: a search
    // finds a text only through its row, and ids are not used again.)
    textPending_->clear();
}

void HistoryIndex::setBulk(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (!db_) return;
        if (on) {
            // The texts start from a text file that holds every row.
            commitLocked();
            if (!textCaughtUp_) catchUpTextLocked();
            bulk_ = true;
            db_->exec("PRAGMA synchronous=OFF");
            db_->exec("PRAGMA cache_size=-65536");
            // The time index is made again at the end in one sorted pass
            // (the rows come file by file, so their times come in no order;
            // the conversation index only grows at its end).
            db_->exec("DROP INDEX IF EXISTS messages_time");
            std::lock_guard textLock(textMutex_);
            if (text_ && textCaughtUp_) {
                text_->exec("PRAGMA synchronous=OFF");
                text_->exec("PRAGMA cache_size=-65536");
                // No merging as the text index grows, and only at 64
                // segments of a level rather than 16 when they pile up; the
                // rest is merged once at the end. (A bigger in-memory piece
                // than the 1 MB default before each is written costs more
                // processor time: 64 MB took 5.9-6.2 s of it instead of 4.2.)
                text_->exec("INSERT INTO text_index(text_index, rank) VALUES('automerge', 0)");
                text_->exec("INSERT INTO text_index(text_index, rank) VALUES('crisismerge', 64)");
                textFeed_ = std::make_unique<TextFeed>(*this);
            }
            return;
        }
        commitLocked();
        bulk_ = false;
        flushTextLocked();
        textFeed_.reset();  // writes what is queued and commits
        tidyPending_ = true;
        db_->exec(kSchema);
        db_->exec("PRAGMA synchronous=NORMAL");
        db_->exec("PRAGMA cache_size=-2000");
        std::lock_guard textLock(textMutex_);
        if (text_) {
            text_->exec("PRAGMA synchronous=NORMAL");
            text_->exec("PRAGMA cache_size=-2000");
            setOrdinaryMerging(*text_);
        }
    }
}

bool HistoryIndex::tidy(const std::atomic_bool* cancel) {
    {
        std::lock_guard lock(mutex_);
        if (!db_ || !tidyPending_) return false;
        tidyPending_ = false;
    }
    // The segments a bulk build left are merged in steps, so that a message
    // logged meanwhile waits for one step only.
    for (int step = 0; step < 100000; ++step) {
        if (cancel && cancel->load()) return true;
        std::lock_guard lock(textMutex_);
        if (!text_) return true;
        const int before = sqlite3_total_changes(text_->handle);
        text_->exec("INSERT INTO text_index(text_index, rank) VALUES('merge', 2000)");
        if (sqlite3_total_changes(text_->handle) == before) break;
    }
    return true;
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
        // Rows whose texts a build cut short or a lost text file left out.
        if (!textCaughtUp_) catchUpTextLocked();
        for (const QFileInfo& file : files) {
            const QString contact = file.fileName().chopped(4);
            if (!contact.isEmpty() && !isPlainAccountNumber(contact)) continue;
            const ChatPos pos = chatLocked(account, contact);
            if (pos.chat == 0) continue;
            qint64 from = pos.offset;
            if (from > file.size()) {
                // Shrunk or replaced: what the index holds of it is void.
                // The texts go first: rows without texts are only not
                // found until they go too, texts without rows never show.
                dropTextsLocked(pos.chat);
                beginLocked();
                Stmt del(db_->handle, "DELETE FROM messages WHERE chat=?1");
                del.bind(1, pos.chat).run();
                setOffsetLocked(pos.chat, 0);
                commitLocked();
                from = 0;
            }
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
        if (cancel && cancel->load()) break;
        added +=
            readFileLocked(account, w.contact, ownName8, w.from, progress, done, total, cancel);
        done += w.size - w.from;
        if (progress) progress(done, total);
    }
    if (bulk) setBulk(false);
    return added;
}

void HistoryIndex::dropTextsLocked(qint64 chat) {
    std::lock_guard textLock(textMutex_);
    if (!text_ || text_->failed) return;
    Stmt rows(db_->handle, "SELECT id, body FROM messages WHERE chat=?1 AND id <= ?2");
    rows.bind(1, chat).bind(2, text_->indexedTo);
    text_->begin();
    while (rows.step()) {
        text_->remove->bind(1, rows.integer(0)).bindView(2, rows.view(1)).run();
    }
    text_->commit();
}

namespace {

// Reads [from, end) of a log a chunk at a time, each chunk but the last
// ending where an entry's header starts (an entry longer than a chunk makes
// the chunk grow), and hands each chunk's bytes, entries and end on until
// that returns false. Bytes before the first header are passed over.
template <class Chunk>
void forEachChunk(QFile& file, qint64 from, qint64 end, qint64 chunkBytes, Chunk chunk) {
    qint64 at = from;
    while (at < end) {
        if (!file.seek(at)) return;
        const QByteArray bytes = file.read(std::min(chunkBytes, end - at));
        if (bytes.isEmpty()) return;
        std::vector<LogEntry> entries = scanLogEntries(bytes, at);
        qint64 chunkEnd = at + bytes.size();
        if (chunkEnd < end) {
            // The last entry may go on in the next chunk: it is read again
            // from its header there.
            if (entries.size() < 2) {
                chunkBytes *= 2;
                continue;
            }
            chunkEnd = entries.back().offset;
            entries.pop_back();
        }
        if (!chunk(bytes, entries, chunkEnd)) return;
        at = chunkEnd;
    }
}

}  // namespace

qint64 HistoryIndex::readFileLocked(const QString& account, const QString& contact,
                                    const QByteArray& ownName, qint64 from,
                                    const Progress& progress, qint64 doneBefore, qint64 total,
                                    const std::atomic_bool* cancel) {
    QFile file(
        QDir(logFolder_).filePath(account + QLatin1Char('/') + contact + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Read up to the size seen now; what is appended meanwhile is read next time.
    const qint64 end = file.size();
    const QDateTime lastWrite = QFileInfo(file).lastModified();
    // Dates are given walking back from the last entry: for more than one
    // chunk the headers' times are gathered in a first pass.
    std::vector<qint64> times;
    const bool chunked = end - from > chunkBytes_;
    if (chunked) {
        forEachChunk(file, from, end, chunkBytes_,
                     [&](const QByteArray&, const std::vector<LogEntry>& entries, qint64) {
                         for (const LogEntry& e : entries) times.push_back(e.secondOfDay);
                         return true;
                     });
        assignDates(times, lastWrite);
    }
    // Straight from GBK into reused UTF-8 buffers; a header name repeats
    // from entry to entry, so it is decoded when it changes only.
    platform::gbk::Decoder decoder;
    std::string name, body, lastName;
    bool haveName = false;
    const std::string_view own(ownName.constData(), std::size_t(ownName.size()));
    qint64 expected = from;
    qint64 added = 0;
    std::size_t entryIndex = 0;
    forEachChunk(file, from, end, chunkBytes_,
                 [&](const QByteArray& bytes, std::vector<LogEntry>& entries, qint64 chunkEnd) {
                     if (!chunked)
                         assignDates(entries, lastWrite);
                     else
                         for (LogEntry& e : entries)
                             e.msecs = entryIndex < times.size() ? times[entryIndex++] : 0;
                     if (entries.empty()) {
                         // Only bytes that are no entry: passed over.
                         std::lock_guard lock(mutex_);
                         if (!db_) return false;
                         const ChatPos pos = chatLocked(account, contact);
                         if (pos.chat == 0 || pos.offset != expected) return false;
                         setOffsetLocked(pos.chat, expected = chunkEnd);
                         return true;
                     }
                     for (std::size_t first = 0; first < entries.size(); first += kBatch) {
                         if (cancel && cancel->load()) return false;
                         const std::size_t last = std::min(entries.size(), first + kBatch);
                         std::lock_guard lock(mutex_);
                         if (!db_) return false;
                         const ChatPos pos = chatLocked(account, contact);
                         if (pos.chat == 0 || pos.offset != expected) return false;
                         beginLocked();
                         bool ok = true;
                         for (std::size_t i = first; i < last && ok; ++i) {
                             const LogEntry& e = entries[i];
                             const std::string_view nameGbk(bytes.constData() + e.nameAt,
                                                            std::size_t(e.nameLength));
                             if (!haveName || nameGbk != lastName) {
                                 decoder.toUtf8(nameGbk, name);
                                 lastName.assign(nameGbk);
                                 haveName = true;
                             }
                             decoder.toUtf8(std::string_view(bytes.constData() + e.bodyAt,
                                                             std::size_t(e.bodyLength)),
                                            body);
                             ok = insertLocked({pos.chat, !own.empty() && name == own, e.msecs,
                                                kindOfUtf8Body(body), name, body, e.offset});
                         }
                         if (!ok) {
                             rollbackLocked();
                             return false;
                         }
                         expected = last == entries.size() ? chunkEnd : entries[last].offset;
                         setOffsetLocked(pos.chat, expected);
                         pendingRows_ += last - first;
                         if (!bulk_ || pendingRows_ >= kBulkCommitRows) commitLocked();
                         added += qint64(last - first);
                         if (progress) progress(doneBefore + (expected - from), total);
                     }
                     return true;
                 });
    return added;
}

bool HistoryIndex::addLogged(const QString& account, const QString& contact, qint64 offset,
                             qint64 end, const HistoryMessage& message) {
    return addLogged(account, {LoggedMessage{contact, offset, end, message}}) == 0;
}

int HistoryIndex::addLogged(const QString& account, const std::vector<LoggedMessage>& messages) {
    std::lock_guard lock(mutex_);
    if (!db_) return int(messages.size());
    const auto view = [](const QByteArray& b) {
        return std::string_view(b.constData(), std::size_t(b.size()));
    };
    int outOfStep = 0;
    // In a bulk build these join its open transaction.
    const bool own = !inTransaction_;
    if (own) beginLocked();
    for (const LoggedMessage& l : messages) {
        const ChatPos pos = chatLocked(account, l.contact);
        if (pos.chat == 0 || pos.offset != l.offset) {
            ++outOfStep;
            continue;
        }
        const HistoryMessage& m = l.message;
        const QByteArray name8 = m.name.toUtf8(), body8 = m.body.toUtf8();
        // Not stored: nothing of the batch is kept and the logs' positions
        // stay, so the next catch-up reads these messages from the logs.
        if (!insertLocked({pos.chat, m.outgoing, m.time.toMSecsSinceEpoch(), m.kind, view(name8),
                           view(body8), l.offset})) {
            rollbackLocked();
            return int(messages.size());
        }
        setOffsetLocked(pos.chat, l.end);
    }
    if (own) commitLocked();
    return outOfStep;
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
    commitLocked();
}

}  // namespace clientcore
