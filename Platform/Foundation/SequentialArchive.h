#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QColor>

// Colours in the platform's old sequential archive format (a "typed
// stream"), the form in which settings bound to colour wells keep a colour.
//
// Only what a colour archive holds is read: the stream header (either byte
// order), one object of class "NSColor" (superclass "NSObject") and its
// typed values: the colour-space code ("c"), then the components as floats:
// 1 calibrated and 2 device RGB ("ffff": red, green, blue, alpha), 3
// calibrated and 4 device white ("ff": white, alpha), 5 device CMYK
// ("fffff": cyan, magenta, yellow, black, alpha). Anything else is an
// error, never a crash; components are clamped to 0..1.
namespace SequentialArchive {

Result<QColor> colorFromArchivedData(const QByteArray& data);

// The colour as device RGB in a little-endian stream; empty for an
// invalid colour.
QByteArray archivedDataWithColor(const QColor& color);

} // namespace SequentialArchive
