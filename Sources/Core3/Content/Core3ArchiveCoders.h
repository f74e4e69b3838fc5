#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Text/AttributedString.h"

#include <QByteArray>
#include <QStringList>

// Registers the keyed-archive coders of what the layer content sources
// archive: "NSBezierPath" (the stored outline under "path"),
// "NSAttributedString" with the attribute values a text carries ("NSFont",
// "NSParagraphStyle"; colours use the standard coder) and "GXShape".
// The application calls it once at start-up, before any document, layer or
// pasteboard archive is read; calling it again is harmless. The helpers
// below call it themselves.
void registerCore3ArchiveCoders();

namespace Core3ArchiveCoders {

// Allow-lists for KeyedUnarchiver: what a stored outline and a stored text
// may contain.
QStringList bezierPathClasses();
QStringList attributedStringClasses();

// One path as keyed-archive data, and back. Reading is strict: anything but
// a well-formed path archive is an error.
Result<QByteArray> archivedBezierPath(const BezierPath& path);
Result<BezierPath> unarchiveBezierPath(const QByteArray& data);

// A styled text as keyed-archive data, and back (strict as above).
Result<QByteArray> archivedAttributedString(const AttributedString& text);
Result<AttributedString> unarchiveAttributedString(const QByteArray& data);

// The font a stored PostScript name stands for at a size: a font this
// process loaded from a file, else an installed one, else a font asking for
// a family of that name (the text system substitutes one it has, and the
// name survives the next save).
QFont fontForPostScriptName(const QString& postScriptName, double pointSize);

} // namespace Core3ArchiveCoders
