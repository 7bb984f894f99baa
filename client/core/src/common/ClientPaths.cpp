/*
 * Resolves the client's folders once from the settings, with a fallback for each folder whose
 * setting is empty. The fallbacks are the asset folder found from the executable's folder, a zevi
 * folder under the generic data location, the system temp folder and the download folder. The
 * other paths built here are derived under the program folder or the data folder.
 */
#include <clientcore/common/ClientPaths.h>
#include <clientcore/common/InstallLayout.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace clientcore {

namespace {

// Both the configured path and the fallback go through cleanPath, so trailing separators and dot
// segments are removed.
QString orDefault(const QString& configured, const QString& fallback) {
    return QDir::cleanPath(configured.isEmpty() ? fallback : configured);
}

}  // namespace

ClientPaths::ClientPaths(const ClientSettings& settings)
    : program_(
          orDefault(settings.programFolder(), assetFolder(QCoreApplication::applicationDirPath()))),
      data_(orDefault(settings.dataFolder(),
                      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("zevi")))),
      temp_(orDefault(settings.tempFolder(), QDir::tempPath())),
      received_(orDefault(settings.receivedFolder(),
                          QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))) {}

bool ClientPaths::ensureDataFolders() const {
    QDir dir;
    // The && stops at the first folder that cannot be made, so the picture folder is not attempted
    // after the log folder fails.
    return dir.mkpath(logFolder()) && dir.mkpath(pictureFolder());
}

QString ClientPaths::logFolder() const {
    return QDir(data_).filePath(QStringLiteral("VEVodur"));
}
QString ClientPaths::pictureFolder() const {
    return QDir(data_).filePath(QStringLiteral("RecvPic"));
}
QString ClientPaths::accountListFile() const {
    return QDir(data_).filePath(QStringLiteral("LRecord.zk"));
}

QString ClientPaths::soundFile(Sound sound) const {
    // This initial value matters only for a Sound value outside the listed cases.
    const char* name = "msg.wav";
    switch (sound) {
        case Sound::Message:
            name = "msg.wav";
            break;
        case Sound::System:
            name = "system.wav";
            break;
        case Sound::FriendOnline:
            name = "global.wav";
            break;
        case Sound::FriendOffline:
            name = "down.wav";
            break;
    }
    return QDir(program_).filePath(QStringLiteral("sound/") + QLatin1String(name));
}

QString ClientPaths::faceImage(int code) const {
    // Codes are zero-padded to two digits: 7 gives Faces/07.gif and 123 gives Faces/123.gif.
    return QDir(program_).filePath(
        QStringLiteral("Faces/%1.gif").arg(code, 2, 10, QLatin1Char('0')));
}

}  // namespace clientcore
