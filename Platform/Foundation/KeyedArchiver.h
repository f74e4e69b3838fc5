#pragma once

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QVariant>

// Writes a value as a keyed archive: a binary property list with "$version"
// 100000, "$archiver" "NSKeyedArchiver", "$top" {"root": reference} and
// "$objects", whose first entry is "$null" and which holds every object once
// with references as UIDs.
//
// Strings, numbers (bool, integers, reals) and data are stored inline as
// property-list values; everything else goes through the coder registered for
// its QVariant type. Built in: QString, numbers, QByteArray, QVariantList and
// QStringList (NSArray), QVariantMap (NSDictionary), QDateTime (NSDate),
// QColor (NSColor), QPointF/QSizeF/QRectF (NSValue) and QUrl (NSURL).
//
// A later class registers itself in one call:
//   KeyedArchiver::registerCoder({.className = "GXPosition", .type = QMetaType::fromType<GXPosition>(),
//                                 .encode = ..., .decode = ...});
class KeyedArchiver
{
public:
    // Thread-safe. A coder with `decode` becomes the reader of its class
    // name; one with `encode` becomes the first writer tried for its type,
    // replacing an earlier writer of the same type and class name.
    static void registerCoder(ArchiveCoder coder);

    // Fails when a value (at any depth) has no coder or a coder fails.
    static Result<QByteArray> archivedData(const QVariant& root,
                                           PropertyList::Format format = PropertyList::Format::Binary);

    // The archive as a property-list tree, before serialisation.
    static Result<QVariant> archivedPropertyList(const QVariant& root);
};
