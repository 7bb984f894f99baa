// Reads a movie file into a Movie. Broken files throw SwfError with the reason;
// readable files with parts the native renderer does not draw come back with
// Movie::unsupported naming them.
#pragma once

#include <QByteArray>
#include <QString>

#include "flickmote/Movie.h"

namespace flickmote {

Movie readMovie(const QByteArray& file);
Movie readMovieFile(const QString& path);

// The uncompressed file ("FWS") of an "FWS", "CWS" (zlib) or "ZWS" (LZMA) file.
QByteArray uncompressedFile(const QByteArray& file);

// The name of a tag code, or "Tag<code>" for codes it does not know.
QString tagName(int code);

}  // namespace flickmote
