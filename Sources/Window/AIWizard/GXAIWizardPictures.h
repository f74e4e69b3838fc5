#pragma once

#include <QByteArray>
#include <QImage>

// What the AI wizard does to its result pictures, free of widgets: the data
// kept in the history and written out, the opaque copy shown beside a
// picture with transparency, and the strip's thumbnails.
namespace GXAIWizardPictures {

// The history strip's thumbnails are this many points high.
inline constexpr double kThumbnailHeight = 54.0;

// The picture in the given format ("PNG", "JPEG"; quality -1 for the
// format's default), or empty data for a null picture or a failed write.
QByteArray encoded(const QImage& picture, const char* format, int quality = -1);

// Every pixel made opaque (RGB32): the colours under the transparent areas
// show.
QImage unmasked(const QImage& picture);

// kThumbnailHeight high, the width keeping the picture's proportions (at
// least 1); a null picture for a null or empty one.
QImage thumbnail(const QImage& picture);

} // namespace GXAIWizardPictures
