/*
 * Turns a chosen, dropped or captured picture into a path for the input box. Files whose names the
 * session takes as pictures are only checked against the session's size rule. PNG and WebP files
 * are decoded and written again as JPEG in the temporary folder, and images without a file take
 * the same JPEG path. Any non-empty path returned has passed ClientSession::acceptablePicture.
 */
#include "PictureIntake.h"

#include <clientcore/session/ClientSession.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QUuid>

namespace PictureIntake {

namespace {
// Each call writes a new file named by a fresh UUID; the image is converted to RGB32 before
// saving, because JPEG stores no alpha, at quality 90.
QString writeJpeg(const QImage& image) {
    const QString path =
        QDir::temp().filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg"));
    if (image.isNull() || !image.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 90)) {
        return {};
    }
    return path;
}

// The size rule of the session, applied to the file that will be sent.
QString checked(const QString& path, QString* error) {
    if (clientcore::ClientSession::acceptablePicture(path, error)) return path;
    return {};
}
}  // namespace

// A true result, or a false one that comes with a reason, makes a picture name; a refusal with an
// empty error means the name is not a picture name.
bool isPictureName(const QString& path) {
    QString error;
    // The session refuses a picture name only for its size and says why.
    return clientcore::ClientSession::acceptablePicture(path, &error) || !error.isEmpty();
}

// The name is lowercased first, so "A.PNG" matches as well as "a.png".
bool isConvertibleName(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".webp"));
}

QString prepareFile(const QString& path, QString* error) {
    error->clear();
    if (!QFile::exists(path)) {
        *error = QStringLiteral("找不到图片文件：%1").arg(path);
        return {};
    }
    // Picture names go to the size check at once, without being decoded.
    if (isPictureName(path)) return checked(path, error);
    // Any other name gives an empty path and leaves error empty.
    if (!isConvertibleName(path)) return {};
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("无法读取图片：%1").arg(reader.errorString());
        return {};
    }
    return prepareImage(image, error);
}

QString prepareImage(const QImage& image, QString* error) {
    error->clear();
    const QString path = writeJpeg(image);
    if (path.isEmpty()) {
        *error = QStringLiteral("无法保存图片");
        return {};
    }
    const QString ok = checked(path, error);
    // A JPEG that fails the size check is deleted, so a refused conversion leaves no file in the
    // temporary folder.
    if (ok.isEmpty()) QFile::remove(path);
    return ok;
}

}  // namespace PictureIntake
