/*
 * Manages a login autostart entry, which is a desktop entry file in the config home's autostart
 * folder. enabled() reports only whether that file exists. setEnabled(true) writes the entry text,
 * with the program escaped as one Exec argument, and setEnabled(false) deletes the file.
 */
#include <clientcore/common/Autostart.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace clientcore {

namespace {

// One argument of an Exec line: quoted when it holds anything but plain
// characters, with ", `, $ and \ escaped inside the quotes; % doubled.
QString execArgument(const QString& text) {
    QString escaped;
    // An empty argument is still quoted, as "", so it stays one argument instead of vanishing.
    bool quote = text.isEmpty();
    for (const QChar c : text) {
        if (c == QLatin1Char('%')) {
            escaped += QStringLiteral("%%");
            continue;
        }
        if (QStringLiteral("\"`$\\").contains(c)) {
            escaped += QLatin1Char('\\');
            quote = true;
        } else if (QStringLiteral(" \t\n'><~|&;*?#()").contains(c)) {
            quote = true;
        }
        escaped += c;
    }
    // Inside a desktop entry's string value a backslash is itself escaped.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quote ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

}  // namespace

Autostart::Autostart(const QString& configHome) {
    const QString home =
        configHome.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            : configHome;
    entry_ = QDir(home).filePath(QStringLiteral("autostart/zevi.desktop"));
}

bool Autostart::enabled() const {
    return QFileInfo::exists(entry_);
}

QString Autostart::entryText(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=ZEVI\n"
               "Comment=Start ZEVI when you log in\n"
               "Exec=%1\n"
               "Icon=zevi\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program));
}

bool Autostart::setEnabled(bool on, const QString& program) const {
    // Disabling counts as success when the file is already absent or when it is removed.
    if (!on) return !QFileInfo::exists(entry_) || QFile::remove(entry_);
    if (!QDir().mkpath(QFileInfo(entry_).absolutePath())) return false;
    // QSaveFile writes a temporary file and replaces the entry only on commit(), so a failed write
    // leaves any earlier entry in place.
    QSaveFile file(entry_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    file.write(entryText(program).toUtf8());
    return file.commit();
}

}  // namespace clientcore
