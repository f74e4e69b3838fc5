#pragma once

#include "Platform/Graphics/Image.h"

#include <QColor>
#include <QImage>

// The dominant colour of an image, from which textures and environment maps
// are recoloured towards a colour the user picks.
namespace ImageAppropriateColor {

// The most frequent colour of the image, opaque, in sRGB. The image is
// stretched to 256 × 256 pixels; colours are counted premultiplied, at 64
// levels per component, transparent pixels skipped. A colour covering half
// the square ends the count at once with that pixel's exact colour; otherwise
// the first (in red, green, blue level order) of the most frequent levels
// wins, and it must have been seen at least twice. An image that draws
// nothing or is wholly transparent gives black. Never fails.
//
// Any thread; calls are serialised, because the working bitmap and counters
// are made once and shared.
QColor appropriateColor(const Image& image);
// The same for bare pixels.
QColor appropriateColor(const QImage& image);

} // namespace ImageAppropriateColor
