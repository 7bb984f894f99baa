#pragma once
// Re-colouring a picture: the hue of every pixel multiplied by percent / 100
// (wrapping round the colour circle), saturation, lightness and alpha kept.
// Grey pixels have no hue and stay as they are; 100 returns the picture
// unchanged, bit for bit.

#include <QImage>

namespace veneer {

QImage modifyHue(const QImage& image, int percent);

}  // namespace veneer
