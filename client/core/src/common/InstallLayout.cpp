#include <clientcore/common/InstallLayout.h>

#include <QDir>

namespace clientcore {

QString assetFolder(const QString& programDir) {
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../share/zevi")));
    // Faces/ marks a complete asset folder; a stray empty share/zevi is not one.
    if (QDir(installed).exists(QStringLiteral("Faces"))) return installed;
    return QDir::cleanPath(programDir);
}

}  // namespace clientcore
