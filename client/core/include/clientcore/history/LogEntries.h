#pragma once
// Reading conversation logs back: the GBK text of a log file cut into its
// entries (a header line "name  HH:MM:SS " and the body lines up to the next
// header), and the dates the headers leave out.

#include <clientcore/chats/ChatLine.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

namespace clientcore {

struct LogEntry {
    qint64 offset = 0;    // byte offset of the header in the file
    qint64 end = 0;       // byte offset just past the entry
    QString name;         // the name in the header (parseLogEntries only)
    int secondOfDay = 0;  // the header's time of day
    QString body;         // the body, decoded, without its final CRLF (parseLogEntries only)
    qint64 msecs = 0;     // local date and time in ms since the epoch: see assignDates
    // Where the GBK name and body lie in the bytes given to the parser.
    qsizetype nameAt = 0, nameLength = 0, bodyAt = 0, bodyLength = 0;
};

// Cuts GBK log bytes that start at file offset base into entries. Bytes
// before the first header (a torn start) are skipped. A header is a line
// ending in two spaces, HH:MM:SS and one space.
std::vector<LogEntry> parseLogEntries(const QByteArray& gbk, qint64 base = 0);
// The same cut without decoding: name and body stay empty, their bytes are
// found through nameAt/bodyAt (for readers that decode on their own).
std::vector<LogEntry> scanLogEntries(const QByteArray& gbk, qint64 base = 0);

// The headers carry only a time of day. Dates are given walking back from
// the last entry, which is taken to lie on the day of lastWrite (the file's
// modification time): each time the clock goes forward while walking back,
// a day has passed.
void assignDates(std::vector<LogEntry>& entries, const QDateTime& lastWrite);
// The same for the times of day alone (in seconds; they become ms since
// the epoch), for a reader that does not keep the entries.
void assignDates(std::vector<qint64>& times, const QDateTime& lastWrite);

// What kind of entry a logged body is.
enum class LogKind { Text = 0, Rich = 1, Emoticon = 2 };
LogKind kindOfBody(const QString& body);
LogKind kindOfUtf8Body(std::string_view body);

// The parts of a logged body: face codes as faces, "{absolute path}" as a
// picture, the rest as text.
QList<MessagePart> partsOfLoggedBody(const QString& body,
                                     const std::function<QString(int)>& faceImage = {});

}  // namespace clientcore
