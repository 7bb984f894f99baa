/*
 * Builds the paths of the files shipped with the program from one program folder. That folder is
 * either an override kept in a function-local static or the directory of the running executable,
 * and it always ends in '/'. faceName parses names.txt once for each program folder and answers
 * later calls from the cached map.
 */
#include "AssetPaths.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
}  // namespace

namespace AssetPaths {

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

void setProgramFolder(const QString& folder) {
    QString f = folder;
    // A trailing slash is added so that plain concatenation works: "/opt/zevi" becomes
    // "/opt/zevi/". An empty folder clears the override, and programFolder falls back to the
    // executable's directory.
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    overrideFolder() = f;
}

QString faceFile(int number) {
    // The width is a minimum: 7 gives "Faces/07.gif" and 100 gives "Faces/100.gif".
    return programFolder() + QStringLiteral("Faces/%1.gif").arg(number, 2, 10, QLatin1Char('0'));
}

QString faceName(int number) {
    // Read once per program folder: the picker asks for all hundred names.
    static QString loadedFrom;
    static QHash<int, QString> names;
    // The cache is keyed on the folder, so changing the override reloads the names. A file that
    // cannot be opened leaves the map empty, and every name is then empty.
    if (loadedFrom != programFolder()) {
        loadedFrom = programFolder();
        names.clear();
        QFile file(programFolder() + QStringLiteral("Faces/names.txt"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const QStringList cols = line.split(QLatin1Char('\t'));
                bool ok = false;
                const int code = cols.value(0).toInt(&ok);
                // Each line is "code<TAB>name". A line with another column count or a code that is
                // not a number is skipped. A later line with the same code replaces the earlier
                // one.
                if (ok && cols.size() == 2) names.insert(code, cols[1].trimmed());
            }
        }
    }
    return names.value(number);
}

QString faceFileForCode(const QString& code) {
    return programFolder() + QStringLiteral("Faces/") + code + QStringLiteral(".gif");
}

QString pictureMarkFile() {
    return programFolder() + QStringLiteral("Faces/100.gif");
}

QString soundFile(const QString& name) {
    return programFolder() + QStringLiteral("sound/") + name;
}

QString iconFile(const QString& name) {
    return programFolder() + QStringLiteral("icons/") + name;
}

QString treeIconFile(int index) {
    return iconFile(QStringLiteral("tree%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

}  // namespace AssetPaths
