/*
 * TestQuestions answers the FileTransfers dialogs at once, using replaceable functions, and
 * records the titles, proposed paths and confirmation texts. TransferWatch spies on one
 * FileTransfers' progress, status, received and notice signals and reads them back by side.
 * patternBytes, writeFile and readFile make and compare repeatable file contents.
 */
#pragma once
// Stand-ins for the file transfer's dialogs and what the tests read of it.
#include <clientcore/files/FileTransfers.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

// Answers the dialogs with functions and counts the questions asked.
struct TestQuestions : clientcore::FileQuestions {
    // By default no file is chosen (an empty path) and every confirmation is answered yes.
    std::function<QString(const QString& peer)> file = [](const QString&) { return QString(); };
    std::function<bool(const QString& question)> confirm = [](const QString&) { return true; };
    // Default: accept the proposed path.
    std::function<QString(const QString& title, const QString& proposed)> save =
        [](const QString&, const QString& proposed) { return proposed; };
    int saveAsked = 0;
    QStringList titles, proposals, confirms;

    // Each question is answered at once, through its callback.
    void chooseFileToSend(const QString& peer, const QString& title, PathAnswer answer) override {
        titles << title;
        // The answer runs before this method returns, so a test can check the outcome right after
        // the call that asked.
        answer(file(peer));
    }
    void confirmSend(const QString&, const QString& question,
                     std::function<void(bool)> answer) override {
        confirms << question;
        answer(confirm(question));
    }
    void chooseSavePath(const QString&, const QString& title, const QString& proposed,
                        PathAnswer answer) override {
        // saveAsked counts only save dialogs. titles also collects the send dialog's title, so it
        // mixes both.
        ++saveAsked;
        titles << title;
        proposals << proposed;
        answer(save(title, proposed));
    }
};

// The signals of one FileTransfers, recorded.
struct TransferWatch {
    explicit TransferWatch(clientcore::FileTransfers* t)
        : progress(t, &clientcore::FileTransfers::progress),
          status(t, &clientcore::FileTransfers::status),
          received(t, &clientcore::FileTransfers::received),
          notice(t, &clientcore::FileTransfers::notice) {}

    // The status texts of one side, in order.
    QStringList statuses(clientcore::FileSide side) const {
        QStringList out;
        for (const auto& s : status)
            if (s[0].value<clientcore::FileSide>() == side) out << s[2].toString();
        return out;
    }
    bool waitStatus(clientcore::FileSide side, const QString& ending, int ms = 10000) {
        return QTest::qWaitFor(
            [&] {
                // A status matches when it contains ending anywhere, so an ending also matches a
                // text that carries further lines. Gives up after ms milliseconds (10 s by
                // default).
                const QStringList all = statuses(side);
                return std::any_of(all.begin(), all.end(),
                                   [&](const QString& t) { return t.contains(ending); });
            },
            ms);
    }
    // The highest progress value reported for a side, and its maximum.
    std::pair<qint64, qint64> peak(clientcore::FileSide side) const {
        // Stays (-1, -1) if the side reported no progress, so a first value greater than 0 shows
        // data has arrived. For equal values the earliest report is kept.
        std::pair<qint64, qint64> best{-1, -1};
        for (const auto& p : progress)
            if (p[0].value<clientcore::FileSide>() == side && p[2].toLongLong() > best.first)
                best = {p[2].toLongLong(), p[3].toLongLong()};
        return best;
    }
    QStringList notices() const {
        QStringList out;
        for (const auto& n : notice) out << n[0].toString();
        return out;
    }

    QSignalSpy progress, status, received, notice;
};

inline QByteArray patternBytes(qint64 n, int seed = 7) {
    // The size is narrowed to int, which holds the sizes used here.
    QByteArray b(static_cast<int>(n), '\0');
    // The seed is mixed once. Each step is a linear congruential update whose top 8 bits become
    // the byte. The same seed gives the same bytes, and patternBytes(n).left(k) equals
    // patternBytes(k).
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b[static_cast<int>(i)] = static_cast<char>(x >> 24);
    }
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // WriteOnly truncates an existing file. Returns true only if every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
