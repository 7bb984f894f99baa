#pragma once

#include <QImage>
#include <QString>

// What may enter the input box as a picture. GIF, JPEG and BMP files go in as
// they are; PNG and WebP files and images from the clipboard or another
// program are written as JPEG files in the temporary folder first, so a peer
// only ever receives the picture formats every client shows. Either way the
// file must stay within the picture size limit.
namespace PictureIntake {

// The file name marks a picture that is sent as it is.
bool isPictureName(const QString& path);
// The file name marks a picture that is converted to JPEG before it is sent.
bool isConvertibleName(const QString& path);

// The path to put into the input box for a file, or empty with the reason
// (for the user) in `error`.
QString prepareFile(const QString& path, QString* error);
// The same for an image without a file: written as a JPEG named by a fresh UUID.
QString prepareImage(const QImage& image, QString* error);

}  // namespace PictureIntake
