#include "AssetPaths.h"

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
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    overrideFolder() = f;
}

QString faceFile(int number) {
    return programFolder() + QStringLiteral("Faces/%1.gif").arg(number, 2, 10, QLatin1Char('0'));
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
