/*
 * Decodes keyed-archive bytes against a fixed class list and size limits; the colour reader builds
 * on that and turns a failed decode or a value of another type into nullopt.
 */
#include "Sources/Core3/Style3D/GX3Unit3DArchive.h"

#include "Platform/Foundation/KeyedUnarchiver.h"

namespace GX3Unit3DArchive {

Result<QVariant> unarchive(const QByteArray& data)
{
    QStringList classes = KeyedUnarchiver::propertyListClasses();
    classes << QStringLiteral("NSColor") << QStringLiteral("GXPosition") << QStringLiteral("NSGradient");
    KeyedUnarchiver::Limits limits;
    limits.maxDepth = 16;
    limits.maxObjects = 4096;
    limits.maxBytes = 1024 * 1024;
    return KeyedUnarchiver::unarchive(data, classes, limits);
}

std::optional<QColor> colorOf(const QVariant& archive)
{
    // toByteArray() would also convert a plain string, so the stored type is tested first.
    if (archive.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const Result<QVariant> decoded = unarchive(archive.toByteArray());
    if (!decoded || decoded->typeId() != QMetaType::QColor)
        return std::nullopt;
    const QColor color = decoded->value<QColor>();
    // An invalid QColor still carries the QColor type, so the type test above does not catch it.
    return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
}

} // namespace GX3Unit3DArchive
