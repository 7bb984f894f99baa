#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace snapframe {

// The pixel line of the info panel for the colour under the pointer.
QString pixelLine(const QColor& color);
// The help text of the info panel for a state; empty while a drag has not
// made a selection yet.
QString helpText(bool selecting, bool hasSelection);
// Where the measurement box goes for a pointer: right of and above it, mirrored
// to the left near the right edge and moved below it near the top edge.
// `boxWidth` is the width of one line, `lineHeight` the height of one of its six lines.
QRect measureBoxRect(QPoint pointer, int boxWidth, int lineHeight, QSize screen);
// The six lines of the measurement box.
QStringList measureLines(const QRect& frame, QPoint pointer);

}  // namespace snapframe
