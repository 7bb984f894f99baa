#pragma once
// Names and texts of file transfers: the file name shown for a sender's path,
// the plain name a received file is saved under, and the progress text.

#include <QString>

namespace clientcore::filenames {

// The part of a sender's path after its last "/" or "\", so that paths of
// any peer's system give their file name.
QString baseName(const QString& senderPath);

// The name a received file is proposed under: the base name reduced to a
// plain file name. No folder parts, no control characters, no leading dots
// (so neither ".." nor a hidden file), at most 200 bytes of UTF-8, and never
// empty ("接收的文件" when nothing is left).
QString safeName(const QString& senderPath);

// Where a file is written while it arrives: the target with ".part" added.
QString partPath(const QString& target);

// The once-a-second text of both sides: name, CRLF, then
// "速度:%.2fk/秒\r\n完成%.2f%%" (speed in KB/s since the first byte).
QString progressText(const QString& name, qint64 bytes, qint64 size, qint64 elapsedMs);

}  // namespace clientcore::filenames
