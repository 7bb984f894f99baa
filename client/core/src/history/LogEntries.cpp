#include <clientcore/history/LogEntries.h>

#include <QDir>
#include <QHash>

#include "common/GbkText.h"

namespace clientcore {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "  HH:MM:SS " at the end of a line (without its CRLF): the time of day, or -1.
int headerTime(const char* line, qsizetype length) {
    if (length < 11) return -1;
    const char* t = line + length - 11;
    if (t[0] != ' ' || t[1] != ' ' || t[4] != ':' || t[7] != ':' || t[10] != ' ') return -1;
    for (int i : {2, 3, 5, 6, 8, 9})
        if (!isDigit(t[i])) return -1;
    const int h = (t[2] - '0') * 10 + (t[3] - '0');
    const int m = (t[5] - '0') * 10 + (t[6] - '0');
    const int s = (t[8] - '0') * 10 + (t[9] - '0');
    if (h > 23 || m > 59 || s > 59) return -1;
    return h * 3600 + m * 60 + s;
}

QString decode(const char* bytes, qsizetype length) {
    return fromGbk(std::string(bytes, static_cast<std::size_t>(length)));
}

}  // namespace

std::vector<LogEntry> scanLogEntries(const QByteArray& gbk, qint64 base) {
    std::vector<LogEntry> entries;
    const char* data = gbk.constData();
    const qsizetype size = gbk.size();
    qsizetype bodyStart = -1;
    auto closeBody = [&](qsizetype until) {
        if (entries.empty() || bodyStart < 0) return;
        qsizetype length = until - bodyStart;
        // The entry's own final CRLF is not part of the body.
        if (length >= 2 && data[bodyStart + length - 2] == '\r' &&
            data[bodyStart + length - 1] == '\n')
            length -= 2;
        entries.back().bodyAt = bodyStart;
        entries.back().bodyLength = length;
        entries.back().end = base + until;
    };
    qsizetype pos = 0;
    while (pos < size) {
        const char* found = static_cast<const char*>(memchr(data + pos, '\n', size - pos));
        const qsizetype next = found ? (found - data) + 1 : size;
        qsizetype length = next - pos;
        if (found && length >= 2 && data[next - 2] == '\r') {
            const int second = headerTime(data + pos, length - 2);
            if (second >= 0) {
                closeBody(pos);
                LogEntry entry;
                entry.offset = base + pos;
                entry.secondOfDay = second;
                entry.nameAt = pos;
                entry.nameLength = length - 2 - 11;
                entries.push_back(std::move(entry));
                bodyStart = next;
            }
        }
        pos = next;
    }
    closeBody(size);
    return entries;
}

std::vector<LogEntry> parseLogEntries(const QByteArray& gbk, qint64 base) {
    std::vector<LogEntry> entries = scanLogEntries(gbk, base);
    for (LogEntry& e : entries) {
        e.name = decode(gbk.constData() + e.nameAt, e.nameLength);
        e.body = decode(gbk.constData() + e.bodyAt, e.bodyLength);
    }
    return entries;
}

namespace {

// The start of a local day in ms since the epoch. Each conversion asks the
// time zone (a file system look-up), and a build of many logs meets the
// same days again and again, so they are remembered per thread.
qint64 startOfDay(QDate day) {
    thread_local QHash<qint64, qint64> known;
    const auto it = known.constFind(day.toJulianDay());
    if (it != known.constEnd()) return *it;
    if (known.size() > 100000) known.clear();
    const qint64 start = day.startOfDay().toMSecsSinceEpoch();
    known.insert(day.toJulianDay(), start);
    return start;
}

}  // namespace

namespace {

// Walks back from the last of n entries: second(i) is entry i's time of
// day, set(i, msecs) takes its date and time.
template <class Second, class Set>
void walkDates(std::size_t n, const QDateTime& lastWrite, Second second, Set set) {
    QDate day = lastWrite.date();
    // One conversion per day: the rest is arithmetic.
    qint64 dayStart = startOfDay(day);
    int later = lastWrite.time().msecsSinceStartOfDay() / 1000;
    for (std::size_t i = n; i-- > 0;) {
        const int s = second(i);
        if (s > later) {
            day = day.addDays(-1);
            dayStart = startOfDay(day);
        }
        later = s;
        set(i, dayStart + qint64(s) * 1000);
    }
}

}  // namespace

void assignDates(std::vector<LogEntry>& entries, const QDateTime& lastWrite) {
    walkDates(
        entries.size(), lastWrite, [&](std::size_t i) { return entries[i].secondOfDay; },
        [&](std::size_t i, qint64 msecs) { entries[i].msecs = msecs; });
}

void assignDates(std::vector<qint64>& times, const QDateTime& lastWrite) {
    walkDates(
        times.size(), lastWrite, [&](std::size_t i) { return int(times[i]); },
        [&](std::size_t i, qint64 msecs) { times[i] = msecs; });
}

LogKind kindOfBody(const QString& body) {
    if (body == QStringLiteral("魔法表情")) return LogKind::Emoticon;
    const qsizetype open = body.indexOf(QLatin1Char('{'));
    if (open >= 0 && body.indexOf(QLatin1Char('}'), open) > open) return LogKind::Rich;
    return LogKind::Text;
}

LogKind kindOfUtf8Body(std::string_view body) {
    if (body == std::string_view("魔法表情")) return LogKind::Emoticon;
    const std::size_t open = body.find('{');
    if (open != std::string_view::npos && body.find('}', open) != std::string_view::npos)
        return LogKind::Rich;
    return LogKind::Text;
}

QList<MessagePart> partsOfLoggedBody(const QString& body,
                                     const std::function<QString(int)>& faceImage) {
    QList<MessagePart> parts;
    qsizetype pos = 0;
    while (pos <= body.size()) {
        qsizetype open = body.indexOf(QLatin1Char('{'), pos);
        qsizetype close = open < 0 ? -1 : body.indexOf(QLatin1Char('}'), open);
        // Only an absolute path in braces is a picture; other braces are text.
        while (open >= 0 && close > open &&
               !QDir::isAbsolutePath(body.mid(open + 1, close - open - 1))) {
            open = body.indexOf(QLatin1Char('{'), open + 1);
            close = open < 0 ? -1 : body.indexOf(QLatin1Char('}'), open);
        }
        if (open < 0 || close < 0) {
            parts += splitFaceCodes(body.mid(pos), faceImage);
            break;
        }
        if (open > pos) parts += splitFaceCodes(body.mid(pos, open - pos), faceImage);
        MessagePart picture;
        picture.kind = MessagePart::Kind::Picture;
        picture.path = body.mid(open + 1, close - open - 1);
        parts.append(picture);
        pos = close + 1;
    }
    return parts;
}

}  // namespace clientcore
