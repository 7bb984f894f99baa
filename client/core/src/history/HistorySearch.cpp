// Reading the history index: searches, the messages around one, the
// last ones of a conversation and the waiting messages, all on a read-only
// connection of their own (the database is in WAL mode, so reading goes on
// while a build or a save writes).
#include <clientcore/history/HistoryIndex.h>

#include <QFile>

#include <algorithm>
#include <limits>
#include <memory>

#include "HistorySql.h"

namespace clientcore {

using historysql::Stmt;

namespace {

// The message rows with their conversations (the message row outside,
// walked as the query's index gives it).
const char* const kColumns =
    "m.id, c.account, c.contact, m.outgoing, m.time, m.kind, m.name, m.body";
const char* const kChat = " CROSS JOIN logfiles c ON c.id = m.chat";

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

HistoryIndex::Reader* HistoryIndex::readerLocked() {
    if (reader_) return reader_.get();
    // Opened once the writing side has made the file; read-only, so it
    // never creates or changes it.
    auto reader = std::make_unique<Reader>();
    const QByteArray path = QFile::encodeName(dbPath_);
    if (sqlite3_open_v2(path.constData(), &reader->handle,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_busy_timeout(reader->handle, 2000);
    // The text file beside it, read-only as well, as "txt".
    {
        Stmt attach(reader->handle, "ATTACH DATABASE ?1 AS txt");
        if (!attach.bindUtf8(1, QFile::encodeName(textPath_)).run()) return nullptr;
    }
    {
        Stmt probe(reader->handle, "SELECT 1 FROM messages, txt.meta LIMIT 1");
        if (!probe.ok()) return nullptr;
    }
    reader_ = std::move(reader);
    return reader_.get();
}

std::vector<HistoryMessage> HistoryIndex::search(const HistoryQuery& q) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(readMutex_);
    Reader* db = readerLocked();
    if (!db) return found;
    // Three characters and more go through the trigram index: when it has
    // few matches they are gathered and sorted by time. A text found in
    // very many messages is looked for along the time order instead (by
    // the plain text), where the first page is reached after a short walk.
    // Shorter texts and one conversation's messages are walked in time
    // order too, bounded by the page.
    bool fullText = q.text.size() >= 3 && !q.contact;
    if (fullText) {
        Stmt count(db->handle,
                   "SELECT count(*) FROM (SELECT rowid FROM txt.text_index WHERE text_index "
                   "MATCH ?1 LIMIT ?2)");
        count.bind(1, phrase(q.text)).bind(2, qint64(denseThreshold_));
        fullText = count.step() && count.integer(0) < denseThreshold_;
    }
    QByteArray sql = QByteArray("SELECT ") + kColumns;
    if (fullText)
        sql += QByteArray(" FROM messages m") + kChat +
               " WHERE m.id IN (SELECT rowid FROM txt.text_index WHERE text_index MATCH ?1) AND";
    else if (q.contact)
        sql += QByteArray(" FROM messages m INDEXED BY messages_chat") + kChat +
               " WHERE m.chat = (SELECT id FROM logfiles WHERE account = ?2 AND contact = ?3)"
               " AND (?1 IS NULL OR m.body LIKE ?1 ESCAPE '\\') AND";
    else
        sql += QByteArray(" FROM messages m INDEXED BY messages_time") + kChat +
               " WHERE (?1 IS NULL OR m.body LIKE ?1 ESCAPE '\\') AND";
    sql +=
        " c.account = ?2 AND (?3 IS NULL OR c.contact = ?3) AND m.time >= ?4 AND m.time <= ?5"
        " AND (m.time < ?6 OR (m.time = ?6 AND m.id < ?7))";
    // A conversation is logged in time order, so its rows are in time order.
    sql += q.contact && !fullText ? " ORDER BY m.id DESC LIMIT ?8"
                                  : " ORDER BY m.time DESC, m.id DESC LIMIT ?8";
    // A bulk build drops the row indexes until its end: then without them.
    std::unique_ptr<Stmt> prepared = std::make_unique<Stmt>(db->handle, sql.constData());
    if (!prepared->ok()) {
        sql.replace(" INDEXED BY messages_chat", "").replace(" INDEXED BY messages_time", "");
        prepared = std::make_unique<Stmt>(db->handle, sql.constData());
    }
    Stmt& s = *prepared;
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
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    s.bind(4, q.from.isValid() ? q.from.toMSecsSinceEpoch() : kMin);
    s.bind(5, q.to.isValid() ? q.to.toMSecsSinceEpoch() : kMax);
    const bool paged = q.beforeTime.isValid();
    s.bind(6, paged ? q.beforeTime.toMSecsSinceEpoch() : kMax);
    s.bind(7, paged ? q.beforeId : kMax);
    s.bind(8, qint64(q.limit));
    while (s.step()) found.push_back(messageOf(s));
    return found;
}

std::vector<HistoryMessage> HistoryIndex::recent(const QString& account, const QString& contact,
                                                 int count) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(readMutex_);
    Reader* db = readerLocked();
    if (!db) return found;
    Stmt s(db->handle, (QByteArray("SELECT ") + kColumns + " FROM messages m" + kChat +
                        " WHERE m.chat = (SELECT id FROM logfiles WHERE account=?1 AND contact=?2)"
                        " ORDER BY m.id DESC LIMIT ?3")
                           .constData());
    s.bind(1, account).bind(2, contact).bind(3, qint64(count));
    while (s.step()) found.push_back(messageOf(s));
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<HistoryMessage> HistoryIndex::around(qint64 id, int before, int after) {
    std::vector<HistoryMessage> found;
    std::lock_guard lock(readMutex_);
    Reader* db = readerLocked();
    if (!db) return found;
    const QByteArray base = QByteArray("SELECT ") + kColumns + " FROM messages m" + kChat +
                            " WHERE m.chat = (SELECT chat FROM messages WHERE id=?1)";
    Stmt older(db->handle, (base + " AND m.id < ?1 ORDER BY m.id DESC LIMIT ?2").constData());
    older.bind(1, id).bind(2, qint64(before));
    while (older.step()) found.push_back(messageOf(older));
    std::reverse(found.begin(), found.end());
    Stmt newer(db->handle, (base + " AND m.id >= ?1 ORDER BY m.id LIMIT ?2").constData());
    newer.bind(1, id).bind(2, qint64(after) + 1);
    while (newer.step()) found.push_back(messageOf(newer));
    return found;
}

qint64 HistoryIndex::messageCount() {
    std::lock_guard lock(readMutex_);
    Reader* db = readerLocked();
    if (!db) return 0;
    Stmt s(db->handle, "SELECT count(*) FROM messages");
    return s.step() ? s.integer(0) : 0;
}

std::vector<StoredWaiting> HistoryIndex::waiting(const QString& account) {
    std::vector<StoredWaiting> found;
    std::lock_guard lock(readMutex_);
    Reader* db = readerLocked();
    if (!db) return found;
    Stmt s(db->handle,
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
