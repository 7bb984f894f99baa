// Feeds peer-controlled sender paths (GBK bytes) to the naming of received
// files and checks what a saved name must never be.
#include <clientcore/files/FileNames.h>
#include <platform/Gbk.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string gbk(reinterpret_cast<const char*>(data), size);
    const QString path = QString::fromStdString(platform::gbk::toUtf8(gbk));
    const QString name = clientcore::filenames::safeName(path);
    const bool bad =
        name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > 200 ||
        std::any_of(name.begin(), name.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        });
    if (bad) std::abort();
    clientcore::filenames::progressText(name, static_cast<qint64>(size), 1000, 1500);
    return 0;
}
