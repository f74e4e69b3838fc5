#pragma once

#include "Platform/Foundation/ArchiveCoder.h"

#include <QString>
#include <QVariant>

#include <memory>

// The process-wide table of archive coders behind KeyedArchiver and
// KeyedUnarchiver. The standard coders are in it from the first use.
namespace ArchiveCoderRegistry {

// A coder with `decode` becomes the reader of its class name and of its
// `alsoDecodes` names; a coder with `encode` becomes the first writer tried
// for its type (replacing an earlier one of the same type and class name).
void add(ArchiveCoder coder);

// The writer for a value: the latest registered for its type whose
// `accepts` (if any) answers true; null when there is none.
std::shared_ptr<const ArchiveCoder> writerFor(const QVariant& value);

// The reader of an archived class name; null when there is none.
std::shared_ptr<const ArchiveCoder> readerFor(const QString& className);

// Every class name some coder reads, sorted.
QStringList readableClassNames();
// $classes of a coder: its own list, or { className, "NSObject" }.
QStringList classChain(const ArchiveCoder& coder);

// True for the numbers and booleans that an archive stores inline in its
// object table rather than as coded objects; the archiver and the
// unarchiver share this one list.
bool isInlineNumber(const QVariant& value);

} // namespace ArchiveCoderRegistry
