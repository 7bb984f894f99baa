#pragma once
// The server's log: one line per event on standard error, with its level.
// When standard error is not a terminal (a service under systemd) each line
// starts with the syslog level as "<N>", which journald reads and removes.
// Lines never carry a password or the text of a message.

#include <string>
#include <string_view>

namespace zeviserver::log {

enum class Level { Error = 3, Warning = 4, Notice = 5, Info = 6 };

void write(Level level, std::string_view text);
inline void error(std::string_view text) {
    write(Level::Error, text);
}
inline void warning(std::string_view text) {
    write(Level::Warning, text);
}
inline void info(std::string_view text) {
    write(Level::Info, text);
}

// The line as written: "<N>zevi-server: text" for a journal, else
// "zevi-server: [warning: ]text".
std::string formatLine(Level level, std::string_view text, bool forJournal);

}  // namespace zeviserver::log
