// Log files are read back from disk, where anything may have written them:
// arbitrary bytes are cut into entries, dated and split into parts, and the
// entries must tile what was read, in order, inside its bounds, with their
// kinds read alike from the text and from its UTF-8 bytes.
#include <clientcore/history/LogEntries.h>

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto entries = clientcore::parseLogEntries(bytes, 7);
    clientcore::assignDates(entries, QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    qint64 last = 7;
    for (const clientcore::LogEntry& e : entries) {
        if (e.offset < last || e.end < e.offset || e.end > 7 + bytes.size()) std::abort();
        if (e.secondOfDay < 0 || e.secondOfDay >= 86400) std::abort();
        last = e.end;
        if (e.nameAt < 0 || e.bodyAt < 0 || e.nameAt + e.nameLength > bytes.size() ||
            e.bodyAt + e.bodyLength > bytes.size())
            std::abort();
        (void)clientcore::partsOfLoggedBody(e.body);
        // The index reads bodies as UTF-8 bytes: both readings agree.
        const QByteArray utf8 = e.body.toUtf8();
        if (clientcore::kindOfBody(e.body) != clientcore::kindOfUtf8Body(std::string_view(
                                                  utf8.constData(), std::size_t(utf8.size()))))
            std::abort();
    }
    return 0;
}
