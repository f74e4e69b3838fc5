/*
 * Turns an archive of unknown class into a 2D style unit. Both public functions rest on one table
 * that pairs unit names with Qt meta-objects: unitWithArchive() searches it for the archive's name
 * and lets GX3Unit::withDictionary() build and read the unit, and knownUnitNames() lists it. Each
 * way of failing gives its own message.
 */
#include "Sources/Core3/Style2D/GX3UnitFactory.h"

#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"

#include <QMetaObject>

#include <iterator>
#include <utility>

namespace GX3UnitFactory {

namespace {

// The 2D style's units, by unit name. The 3D style's units are not made
// here: the 3D style reads its own archive.
const std::pair<QString, const QMetaObject*>* unitClasses(size_t& count)
{
    // Built at the first call and kept for the whole run, so the returned pointer stays valid. A
    // new unit class needs a row here to be readable; the row order is the order knownUnitNames()
    // reports.
    static const std::pair<QString, const QMetaObject*> classes[] = {
        {GX3GradientUnit::unitName, &GX3GradientUnit::staticMetaObject},
        {GX3StrokeUnit::unitName, &GX3StrokeUnit::staticMetaObject},
        {GX3ShadowUnit::unitName, &GX3ShadowUnit::staticMetaObject},
        {GX3InnerShadowUnit::unitName, &GX3InnerShadowUnit::staticMetaObject},
        {GX3GlowUnit::unitName, &GX3GlowUnit::staticMetaObject},
        {GX3PictureSprayUnit::unitName, &GX3PictureSprayUnit::staticMetaObject},
        {GX3MaskUnit::unitName, &GX3MaskUnit::staticMetaObject},
        {GX3TextureUnit::unitName, &GX3TextureUnit::staticMetaObject},
        {GX3ShaderUnit::unitName, &GX3ShaderUnit::staticMetaObject},
    };
    count = std::size(classes);
    return classes;
}

} // namespace

Result<std::unique_ptr<GX3Unit>> unitWithArchive(const QVariant& archive)
{
    using Answer = Result<std::unique_ptr<GX3Unit>>;
    // Checked by exact type: a JSON text or a list fails here.
    if (archive.typeId() != QMetaType::QVariantMap)
        return Answer::failure(QStringLiteral("The unit archive is not a dictionary."));
    const QVariant name = archive.toMap().value(GX3Unit::key_unitName);
    // A number as the name is refused too, although QVariant could turn it into a string.
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
        return Answer::failure(QStringLiteral("The unit archive names no unit."));
    size_t count = 0;
    const auto* classes = unitClasses(count);
    for (size_t i = 0; i < count; ++i) {
        // The match is exact, including upper and lower case.
        if (classes[i].first != name.toString())
            continue;
        // A null unit means the name was known but the contents were refused, which is reported
        // apart from an unknown name.
        std::unique_ptr<GX3Unit> unit = GX3Unit::withDictionary(*classes[i].second, archive);
        if (!unit)
            return Answer::failure(QStringLiteral("The \"%1\" archive cannot be read.").arg(name.toString()));
        return Answer(std::move(unit));
    }
    return Answer::failure(QStringLiteral("Unknown unit \"%1\": this version cannot read it.").arg(name.toString()));
}

QStringList knownUnitNames()
{
    size_t count = 0;
    const auto* classes = unitClasses(count);
    QStringList names;
    for (size_t i = 0; i < count; ++i)
        names.append(classes[i].first);
    return names;
}

} // namespace GX3UnitFactory
