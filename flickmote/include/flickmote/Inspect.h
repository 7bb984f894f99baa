// What a movie holds, as text for people who make emoticons, and the copy of a
// movie that reports its last frame to the fallback player.
#pragma once

#include <QByteArray>
#include <QString>

#include "flickmote/Movie.h"

namespace flickmote {

// The header, the tags found and which player the movie needs.
QString describe(const Movie& movie);

// An uncompressed copy of a movie file with a frame action tracing
// `message` placed just before the main timeline's last frame is shown.
// Throws SwfError when the file cannot be read that far.
QByteArray withEndTrace(const QByteArray& file, const QString& message);

}  // namespace flickmote
