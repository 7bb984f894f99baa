/*
 * Declares the client's logging categories and two process-wide switches. The verbose switch also
 * rewrites Qt's filter rules for every zevi category. The other switch decides whether message
 * text may appear in logs.
 */
#include <clientcore/common/Diagnostics.h>

#include <atomic>

namespace clientcore {

// Only warnings and worse unless the verbose switch is on.
Q_LOGGING_CATEGORY(lcSession, "zevi.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "zevi.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChats, "zevi.chats", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMedia, "zevi.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "zevi.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "zevi.ui", QtWarningMsg)

namespace diagnostics {

namespace {
std::atomic<bool> verbose_{false};
std::atomic<bool> messageText_{false};
}  // namespace

void setVerbose(bool on) {
    verbose_ = on;
    // These rules override each category's QtWarningMsg default and turn debug and info output on
    // or off together.
    QLoggingCategory::setFilterRules(on ? QStringLiteral("zevi.*.debug=true\nzevi.*.info=true")
                                        : QStringLiteral("zevi.*.debug=false\nzevi.*.info=false"));
}

bool verbose() {
    return verbose_.load();
}

void setMessageTextLogged(bool on) {
    messageText_ = on;
}

QString messageText(const QString& text) {
    if (messageText_.load()) return QLatin1Char('"') + text + QLatin1Char('"');
    // With text logging off, only the length is logged: "hello" appears as (5 characters).
    return QStringLiteral("(%1 characters)").arg(text.size());
}

}  // namespace diagnostics

}  // namespace clientcore
