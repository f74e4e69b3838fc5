#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QImage>

// GIF pictures (the image writer of the toolkit reads GIF but cannot write
// it). At most 255 colours a picture: one with more is mapped to a fixed
// colour cube; pixels less than half opaque become the transparent colour.
namespace GIFWriter {

// A still picture.
Result<QByteArray> encode(const QImage& image);

} // namespace GIFWriter
