#pragma once

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

// Bounds on what the unarchiver accepts.
struct KeyedUnarchiverLimits
{
    int maxDepth = 128;
    // Objects of the decoded tree, counting each use of a shared object,
    // so that a small archive cannot expand into a huge tree.
    qint64 maxObjects = 2'000'000;
    // The archive's size, and the text and data of the decoded tree,
    // counting each use of a shared string or data object.
    qint64 maxBytes = qint64(256) * 1024 * 1024;
};

// Reads a keyed archive (binary or XML property list) back into a value.
//
// Decoding is strict: every object's class must be in the caller's
// allow-list ("NSString", "NSNumber" and "NSData" name the inline values),
// and must have a registered coder. Wrong types, references out of range,
// reference cycles, nesting deeper than the limit and archives that expand
// to too many objects are errors, never crashes.
//
//   Result<QVariant> colour = KeyedUnarchiver::unarchive(data, {"NSColor"});
class KeyedUnarchiver
{
public:
    using Limits = KeyedUnarchiverLimits;

    static Result<QVariant> unarchive(const QByteArray& data, const QStringList& allowedClasses,
                                      const Limits& limits = {});

    // For archives already read as a property list.
    static Result<QVariant> unarchivePropertyList(const QVariant& archive, const QStringList& allowedClasses,
                                                  const Limits& limits = {});

    // The classes of plain property-list values: strings, numbers, data,
    // dates, arrays and dictionaries (plain and mutable).
    static QStringList propertyListClasses();
};
