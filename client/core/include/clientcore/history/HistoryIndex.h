#pragma once
// The history index beside the conversation logs: an SQLite database of
// every logged message and the messages still waiting to be shown, and a
// full-text index of the messages (trigram tokens, so any substring of three
// characters or more is found; shorter texts are looked up by a plain scan)
// in a second database file beside it. The logs stay the record: the index
// remembers per log file how far it has read it, reads on from there when
// the file grew, and is built again from the logs when it is missing. The
// text file remembers up to which message it holds the texts and is filled
// on from the message rows when it is behind or missing.
//
// Threads: every public method may be called from any thread. Writes
// share one connection and one mutex; building runs in batches so that a
// message logged meanwhile waits for one batch at most. The text file has a
// connection of its own: a bulk build fills it on a second thread while the
// rows go in. Reads (searches, recent and surrounding messages, the waiting
// messages) have a connection and a mutex of their own, so a build or a
// save never holds them up.

#include <clientcore/history/LogEntries.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;

namespace clientcore {

struct HistoryMessage {
    qint64 id = 0;
    QString account;  // own account
    QString contact;  // the contact's account; empty for groups
    bool outgoing = false;
    QDateTime time;
    LogKind kind = LogKind::Text;
    QString name;  // the name in the header
    QString body;  // as logged: face codes and "{picture path}" included
};

struct HistoryQuery {
    QString account;                 // own account (required)
    QString text;                    // substring; empty: every message
    std::optional<QString> contact;  // one conversation only
    QDateTime from, to;              // invalid: open
    int limit = 50;
    // The next page: only results older than the last one shown (newest
    // first, by time and then by row).
    QDateTime beforeTime;  // invalid: the first page
    qint64 beforeId = 0;
};

// A message that waits for its chat window, kept over a restart.
struct StoredWaiting {
    qint64 id = 0;
    QString account;  // own account
    QString chatKey;  // the contact's account, or the group's name
    bool isGroup = false;
    QString chatName;  // the contact's display name
    bool variant = false;
    QString name;  // the header name
    bool own = false;
    QDateTime time;      // arrival
    QByteArray logBody;  // GBK, as it will be logged
};

class HistoryIndex {
public:
    // dbPath: the database file; logFolder: the VEVodur folder.
    HistoryIndex(QString dbPath, QString logFolder);
    ~HistoryIndex();
    HistoryIndex(const HistoryIndex&) = delete;
    HistoryIndex& operator=(const HistoryIndex&) = delete;

    // Opens (or creates) the database. False when it cannot be opened; every
    // other method then does nothing and finds nothing.
    bool open();
    bool isOpen() const;
    // The database file was removed under the open index, or a write to it
    // failed as damaged: it is closed, created again and then filled from
    // the logs by the next catchUp. The same for the text file alone, which
    // the next catchUp fills from the message rows. True when either was
    // reopened.
    bool reopenIfRemoved();

    // Reads every log of the account beyond what the index holds: new
    // files from their start, grown files from where the index left them,
    // shrunk or replaced files again from the start. ownName marks the
    // own messages (by their header name). progress(done, total) counts
    // bytes; cancel stops between batches. Returns the messages added.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    qint64 catchUp(const QString& account, const QString& ownName, const Progress& progress = {},
                   const std::atomic_bool* cancel = nullptr);

    // After a bulk catch-up: merges the text index's pieces, in steps
    // (searches find everything before this; they get faster after it).
    // True when there was something to do.
    bool tidy(const std::atomic_bool* cancel = nullptr);

    // A message just appended to a log at [offset, end). When the index had
    // not read the file up to offset (it changed outside the program), the
    // file is read on from there instead, which includes this message.
    bool addLogged(const QString& account, const QString& contact, qint64 offset, qint64 end,
                   const HistoryMessage& message);
    // Several at once, in one transaction; returns how many were out of
    // step or could not be stored (both are read from the log later).
    struct LoggedMessage {
        QString contact;
        qint64 offset = 0, end = 0;
        HistoryMessage message;
    };
    int addLogged(const QString& account, const std::vector<LoggedMessage>& messages);

    // Newest first. A text with more matches than the dense threshold is
    // looked for along the time order instead of gathering every match.
    std::vector<HistoryMessage> search(const HistoryQuery& query);
    void setDenseThreshold(int matches) { denseThreshold_ = matches; }
    // Reading at least this many bytes in one catch-up (a first build) is
    // done in bulk: no sync to disk per batch, rows committed many files at
    // a time, the row indexes made once at the end and the text index
    // merged once at the end. The index is a cache of the logs, so a power
    // cut in a bulk build costs at most a rebuild.
    void setBulkBytes(qint64 bytes) { bulkBytes_ = bytes; }
    // A log is read this many bytes at a time (a chunk ends at an entry's
    // start; one entry longer than this is read whole).
    void setChunkBytes(qint64 bytes) { chunkBytes_ = std::max<qint64>(bytes, 1); }
    // The last count messages of a conversation, oldest first.
    std::vector<HistoryMessage> recent(const QString& account, const QString& contact, int count);
    // Messages of the conversation of message id around it, oldest first.
    std::vector<HistoryMessage> around(qint64 id, int before, int after);
    qint64 messageCount();

    qint64 addWaiting(const StoredWaiting& waiting);
    void removeWaiting(qint64 id);
    std::vector<StoredWaiting> waiting(const QString& account);

    QString path() const { return dbPath_; }
    // The full-text index's file: "name-text.db" beside "name.db".
    QString textPath() const { return textPath_; }

private:
    struct Db;
    struct Reader;
    struct TextDb;
    struct TextBatch;
    class TextFeed;
    bool openLocked();
    bool openFileLocked();
    bool openTextLocked();
    bool openTextFileLocked();
    void removeTextFilesLocked();
    // Writes the texts of the rows just committed (or hands them to the
    // bulk build's text thread).
    void flushTextLocked();
    // Indexes the texts of every row the text file does not hold yet.
    void catchUpTextLocked();
    void writeText(const TextBatch& batch);
    // Removes the texts of a conversation's rows (before the rows go).
    void dropTextsLocked(qint64 chat);
    Reader* readerLocked();
    void setBulk(bool on);
    void beginLocked();
    void commitLocked();
    void rollbackLocked();
    qint64 readFileLocked(const QString& account, const QString& contact, const QByteArray& ownName,
                          qint64 from, const Progress& progress, qint64 doneBefore, qint64 total,
                          const std::atomic_bool* cancel);
    // A log file's row (made when first needed; 0 when it cannot be) and
    // how far the index has read the file.
    struct ChatPos {
        qint64 chat = 0;
        qint64 offset = 0;
    };
    ChatPos chatLocked(const QString& account, const QString& contact);
    void setOffsetLocked(qint64 chat, qint64 offset);
    struct Row {
        qint64 chat;
        bool outgoing;
        qint64 msecs;
        LogKind kind;
        std::string_view name, body;
        qint64 offset;
    };
    bool insertLocked(const Row& row);

    QString dbPath_, textPath_, logFolder_;
    std::mutex mutex_;  // the writing connection
    std::unique_ptr<Db> db_;
    qint64 nextId_ = 1;  // ids are never used twice, so the text file never mistakes a row
    std::unique_ptr<TextBatch> textPending_;  // rows written, their texts not yet
    std::unique_ptr<TextFeed> textFeed_;      // the bulk build's text thread
    std::mutex textMutex_;                    // the text file's connection; after mutex_
    std::unique_ptr<TextDb> text_;
    bool textCaughtUp_ = false;  // every row up to the pending ones is in the text file
    bool writeFailed_ = false;
    bool bulk_ = false;
    bool tidyPending_ = false;
    bool inTransaction_ = false;
    std::size_t pendingRows_ = 0;
    std::mutex readMutex_;  // the reading connection; taken after mutex_ when both are
    std::unique_ptr<Reader> reader_;
    int denseThreshold_ = 5000;
    qint64 bulkBytes_ = 4 << 20;
    qint64 chunkBytes_ = 8 << 20;
};

}  // namespace clientcore
