#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSet>

#include <vector>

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

// One object of a stream as the general reader sees it: its class, the
// byte arrays ("[<n>c]") among its own values, and the objects written
// inside it (indexes into the reader's list, in stream order).
struct SequentialObject
{
    QByteArray className;
    QList<QByteArray> byteArrays;
    std::vector<int> children;
};

struct SequentialLimits
{
    qsizetype maxBytes = 32 * 1024 * 1024;
    int maxDepth = 16;
    qsizetype maxObjects = 4096;
    qint64 maxValues = 1 << 20;
};

// Every object of a stream whose root is an object, the root first. Each
// value is read by its type (numbers, strings, classes, arrays,
// structures, objects); every class of every object, its superclasses
// included, must be in `allowedClasses`; depth, object and value counts
// and the stream's size are bounded. Anything else is an error.
Result<std::vector<SequentialObject>> objectsFromArchivedData(const QByteArray& data, const QSet<QByteArray>& allowedClasses,
                                                              const SequentialLimits& limits = {});

// The colour as device RGB in a little-endian stream; empty for an
// invalid colour.
QByteArray archivedDataWithColor(const QColor& color);

} // namespace SequentialArchive
