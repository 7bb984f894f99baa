#include "Log.h"

#include <unistd.h>

#include <mutex>

namespace zeviserver::log {

std::string formatLine(Level level, std::string_view text, bool forJournal) {
    std::string line;
    if (forJournal) {
        line = "<" + std::to_string(static_cast<int>(level)) + ">";
    }
    // Lines handed in with the program's name keep it once.
    constexpr std::string_view kName = "zevi-server: ";
    if (text.substr(0, kName.size()) == kName) text.remove_prefix(kName.size());
    line += kName;
    if (!forJournal && level == Level::Error) line += "error: ";
    if (!forJournal && level == Level::Warning) line += "warning: ";
    // One event, one line: a line break inside would start a forged entry.
    for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    return line;
}

void write(Level level, std::string_view text) {
    static const bool journal = isatty(STDERR_FILENO) == 0;
    static std::mutex mutex;  // lines of several threads stay whole
    const std::string line = formatLine(level, text, journal);
    std::lock_guard lock(mutex);
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace zeviserver::log
