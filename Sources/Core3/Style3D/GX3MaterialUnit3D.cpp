/*
 * Keeps the state of a 3D material (texture, environment, normal and reflection maps, colours,
 * lights) and moves it to and from archives and template files. Setters announce a change by
 * signal and invalidate the cache the unit draws from; several also reset values that depend on
 * the one set, so deserialize restores entries in a fixed order. Colour shifts are kept relative
 * to a typical colour taken from the map's picture, which is computed when asked for and held
 * until the map changes. Map names from archives and template names are checked to stay inside the
 * resource folders before they are used. The lighting unit is shared by pointer and passes its own
 * invalidation on to the material.
 */
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Core3/Style3D/GX3Unit3DArchive.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAppropriateColor.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Archives older than this keep their normal maps by bare file name.
constexpr double lastBuildWithFlatNormalMaps = 640.0;
// Archives older than this keep colour shifts as shifted colours.
constexpr double firstBuildWithColorShifts = 700.0;

// The glossiness of an archive from before the shininess formula's offset
// moved: the value that gives the same shininess now.
float convertedOldGlossiness(float g)
{
    // Works out as g - 0.9 / 127, a drop of about 0.0071: an old 0.5 gives 1 - (64.5 - 0.1) / 127,
    // about 0.4929. An old 0 comes out slightly below zero, and nothing here clamps it.
    return 1.0f - (float((1.0f - g) * 127.0f + 1.0f) - 0.1f) / 127.0f;
}

// A wrong entry of a material archive is left out, and said so with its key.
void warnDroppedMaterial(const QString& key, const char* why)
{
    qCWarning(lcEngine3D).noquote() << QStringLiteral("material: \"%1\" left out: %2").arg(key, QLatin1String(why));
}

// Checked finite as the single-precision number it is kept in.
std::optional<float> floatOf(const QVariantMap& dict, const QString& key)
{
    // A missing key is normal and passes without a warning; only an entry that is present but
    // unusable is logged. Numbers written as text, such as "0.5", are accepted too.
    if (!dict.contains(key))
        return std::nullopt;
    const QVariant value = dict.value(key);
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && PropertyListValues::isFiniteAs<float>(number))
            return float(number);
    } else if (const std::optional<float> number = PropertyListValues::finiteNumberAs<float>(value)) {
        return number;
    }
    warnDroppedMaterial(key, "no finite number");
    return std::nullopt;
}

// Takes flags and numbers, but not text: "1" as a string is logged and left out. A missing key
// gives an invalid variant, which ends in the default branch and stays silent.
std::optional<bool> boolOf(const QVariantMap& dict, const QString& key)
{
    const QVariant value = dict.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toBool();
    default:
        if (value.isValid())
            warnDroppedMaterial(key, "no flag or number");
        return std::nullopt;
    }
}

std::optional<qint64> integerOf(const QVariantMap& dict, const QString& key)
{
    // Tests whether boolOf found a usable entry, not whether the flag is true: an archived 0 gives
    // an optional holding false, which passes here and is returned as the integer 0.
    if (!boolOf(dict, key))
        return std::nullopt;
    return ModelProperty::integerValue(dict.value(key));
}

// Gives nothing for a missing entry, one that is not text, or one with an infinite or NaN
// component. Callers hand that straight to the shift setters, where it means "no shift".
std::optional<CIVector> vectorOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const CIVector v = CIVector::vectorWithString(value.toString());
    if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z()))
        return std::nullopt;
    return CIVector(v.x(), v.y(), v.z());
}

// An invalid colour stands for every failure here, be it a refused path or an unreadable picture.
// The two origin colour getters each decide what to do with it.
QColor typicalColorOfFile(const Result<QString>& path)
{
    if (!path)
        return QColor();
    const Result<Image> image = Image::imageWithContentsOfFile(*path);
    if (!image)
        return QColor();
    return ImageAppropriateColor::appropriateColor(image.value());
}

// Adds the shift to hue, saturation and brightness one by one. The sums are not limited here: hue
// 0.9 with a shift of 0.2 goes on to colorFromHSB as 1.1.
QColor shifted(const QColor& origin, const std::optional<CIVector>& shift)
{
    if (!origin.isValid() || !shift)
        return origin;
    return ColorAdditions::colorFromHSB(ColorAdditions::hue(origin) + float(shift->x()),
                                        ColorAdditions::saturation(origin) + float(shift->y()),
                                        ColorAdditions::brightness(origin) + float(shift->z()));
}

// The bundle's resources as the workspace sees them.
QString bundleFolder()
{
    return PathNames::deletingLastPathComponent(GXWorkspace::contentPath());
}

} // namespace

GX3MaterialUnit3D::GX3MaterialUnit3D(QObject* parent) : GX3Unit(parent)
{
    // Goes through the setter so that the first lights are connected like later ones. Having
    // lights from the start also matters to deserialize, which fills an existing lighting unit and
    // does not create one.
    setLightingUnit(std::make_shared<GX3LightingUnit3D>());
}

GX3MaterialUnit3D::~GX3MaterialUnit3D()
{
    // Other owners may keep the lights alive after this unit. Cutting the connection first keeps
    // their signal from reaching a partly destroyed object.
    QObject::disconnect(m_lightingConnection);
}

// ---- Parameters with side effects ------------------------------------------------

void GX3MaterialUnit3D::setTextureFileName(const QString& name)
{
    // Setting the same name again must not go further, since the steps below throw away the colour
    // shift, the normal map scale and the reflection setting.
    if (name == m_textureFileName)
        return;
    // The name is stored before anything else because resetNormalMap and resetTextureOriginColor
    // both read it from the field.
    m_textureFileName = name;
    emit textureFileNameChanged();
    // New normals are looked for only when the unit used a bump or normal map before; a plain
    // material stays plain when its texture changes.
    if (m_hasBumpMap || !m_normalMapFileName.isEmpty())
        resetNormalMap();
    setNormalMapScale(1.0f);
    resetTextureOriginColor();
    if (!name.isEmpty()) {
        // A texture may come with its own reflection mask beside it.
        const QString candidate = GXWorkspace::environmentMapNameForTexture(name);
        if (resourceFilePath(candidate))
            setReflectionMapFileName(candidate);
    }
    // A mask found beside the texture is only named above. The flag is cleared last, so that a new
    // texture starts with its reflection off even when it has a mask.
    setHasReflectionMap(false);
    setCacheInvalidate();
}

void GX3MaterialUnit3D::setTextureScale(float scale)
{
    // Scales below 1 are raised to 1: 0.25 becomes 1, while 3 stays 3.
    m_textureScale = std::max(scale, 1.0f);
    emit textureScaleChanged();
    setCacheInvalidate();
}

void GX3MaterialUnit3D::setGlassTransparency(float transparency)
{
    m_glassTransparency = std::clamp(transparency, 0.0f, 1.0f);
    emit glassTransparencyChanged();
    setCacheInvalidate();
}

void GX3MaterialUnit3D::setShowToonGradient(float show)
{
    // The flag is the number cut to an integer: 0.3 is off, 1.0 on.
    const bool on = std::isfinite(show) && int(show) != 0;
    // The finite test comes before the cast because converting NaN or infinity to int is
    // undefined. The signal is sent only on a real change, the invalidation in either case.
    if (on != m_showToonGradient) {
        m_showToonGradient = on;
        emit showToonGradientChanged();
    }
    setCacheInvalidate();
}

// Giving a power also switches the bump map on, even a power of 0. Code that wants the bump off
// must therefore call setHasBumpMap(false) after this, as deserialize does with the archived flag.
void GX3MaterialUnit3D::setBumpPower(float power)
{
    m_bumpPower = power;
    emit bumpPowerChanged();
    m_hasBumpMap = true;
    emit hasBumpMapChanged();
    setCacheInvalidate();
}

// Switches the bump map on as well, just like setBumpPower, so the same order of calls applies.
void GX3MaterialUnit3D::setNormalGlossyness(float blur)
{
    m_normalGlossyness = blur;
    emit normalGlossynessChanged();
    m_hasBumpMap = true;
    emit hasBumpMapChanged();
    setCacheInvalidate();
}

void GX3MaterialUnit3D::setHasBumpMap(bool hasBumpMap)
{
    m_hasBumpMap = hasBumpMap;
    emit hasBumpMapChanged();
    // A bump without strength draws nothing either way.
    if (m_bumpPower > 0)
        setCacheInvalidate();
}

// There is no test for an unchanged name: setting the same picture again still drops the
// environment's colour shift. The name is stored first, as the reset below computes the origin
// colour from it.
void GX3MaterialUnit3D::setTextureEnvFileName(const QString& name)
{
    m_textureEnvFileName = name;
    emit textureEnvFileNameChanged();
    resetEnvironmentOriginColor();
    setCacheInvalidate();
}

// Keeps the name and the texture kind in step: an empty name means normals made from the picture,
// any other name means a normal map file. A caller that wants a different kind has to set it after
// the name.
void GX3MaterialUnit3D::setNormalMapFileName(const QString& name)
{
    if (name.isEmpty()) {
        m_normalMapFileName.clear();
        emit normalMapFileNameChanged();
        setNormalMapTextureKind(NormalMapKindFromPicture);
        setCacheInvalidate();
        return;
    }
    if (name != m_normalMapFileName) {
        m_normalMapFileName = name;
        emit normalMapFileNameChanged();
        setCacheInvalidate();
    }
    // Done even when the name is unchanged, since the kind may have been set apart from it in the
    // meantime.
    setNormalMapTextureKind(NormalMapKindFile);
}

// Derives the normal map's name from the texture's and adopts it only if such a file exists.
// "Textures/wood.png" leads to "normals_wood.png", as only the last path component counts. Without
// a texture the present normal map is left alone.
void GX3MaterialUnit3D::resetNormalMap()
{
    if (m_textureFileName.isEmpty())
        return;
    QString name = QStringLiteral("normals_") + PathNames::lastPathComponent(m_textureFileName);
    // "wood#2.png" is the second variant of the wood texture: its normals
    // are the wood's.
    if (const qsizetype hash = name.indexOf(QLatin1Char('#')); hash >= 0) {
        // Cutting at the hash also removes the extension, so it is taken from the texture name and
        // put back: "normals_wood#2.png" becomes "normals_wood", then "normals_wood.png".
        const QString extension = PathNames::pathExtension(m_textureFileName);
        name = name.left(hash);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
    }
    const QString normalsFolder = GXWorkspace::normalTexturesFolder();
    name = GXWorkspace::mapFilename(name, normalsFolder);
    bool found = false;
    // The application's normals are tried before those in the sandbox. A name that would lead out
    // of a folder counts as not found there.
    for (const QString& folder : {normalsFolder, GXWorkspace::getSandboxNormalsResourcesPath()}) {
        const Result<QString> path = ApplicationFolders::resolveInside(folder, name);
        if (path && QFileInfo::exists(*path)) {
            found = true;
            break;
        }
    }
    // The stored name carries the "Normals/" folder, the form deserialize also gives to bare names
    // from old archives. With no file found, the empty name switches the kind back to normals made
    // from the picture.
    if (found)
        setNormalMapFileName(QStringLiteral("Normals/") + name);
    else
        setNormalMapFileName(QString());
}

// ---- Colour shifts ---------------------------------------------------------------

void GX3MaterialUnit3D::setColorsShift(std::optional<CIVector> shift)
{
    // No value removes the shift. The cache is invalidated before the signal, so a slot that
    // redraws at once does not meet the old state.
    m_colorsShift = shift;
    setCacheInvalidate();
    emit textureOffsetColorChanged();
}

void GX3MaterialUnit3D::setEvironmentColorsShift(std::optional<CIVector> shift)
{
    m_evironmentColorsShift = shift;
    setCacheInvalidate();
    emit environmentOffsetColorChanged();
}

// Reads the picture on first demand and keeps the result until resetTextureOriginColor. Without a
// texture the colour is invalid; with a texture that cannot be read it is white, so that a shift
// can still be computed and shown.
QColor GX3MaterialUnit3D::textureOriginColor()
{
    if (m_textureFileName.isEmpty())
        return QColor();
    if (!m_textureOriginColor.isValid()) {
        const QStringList folders{GXWorkspace::getSandboxResourcesPath(), GXWorkspace::texturesFolder(),
                                  bundleFolder()};
        const QColor typical = typicalColorOfFile(resourceFilePath(m_textureFileName, folders));
        m_textureOriginColor = typical.isValid() ? typical : QColor::fromRgbF(1, 1, 1, 1);
    }
    return m_textureOriginColor;
}

// Unlike the texture's, an unreadable environment picture gives no white substitute: the colour
// stays invalid, the next call tries the file again, and setEnvironmentOffsetColor cannot store a
// shift. The bundle folder is not searched here either.
QColor GX3MaterialUnit3D::environmentOriginColor()
{
    if (!m_environmentOriginColor.isValid() && !m_textureEnvFileName.isEmpty()) {
        const QStringList folders{GXWorkspace::getSandboxResourcesPath(), GXWorkspace::texturesFolder()};
        m_environmentOriginColor = typicalColorOfFile(resourceFilePath(m_textureEnvFileName, folders));
    }
    return m_environmentOriginColor;
}

QColor GX3MaterialUnit3D::textureOffsetColor()
{
    return shifted(textureOriginColor(), m_colorsShift);
}

QColor GX3MaterialUnit3D::environmentOffsetColor()
{
    return shifted(environmentOriginColor(), m_evironmentColorsShift);
}

// The colour itself is not kept, only its difference from the origin, which textureOffsetColor
// adds back when read. An invalid colour, or a unit without a texture, clears the shift.
void GX3MaterialUnit3D::setTextureOffsetColor(const QColor& color)
{
    const QColor origin = textureOriginColor();
    if (color.isValid() && origin.isValid())
        m_colorsShift = ColorAdditions::colorDifference(origin, color);
    else
        m_colorsShift.reset();
    setCacheInvalidate();
    emit textureOffsetColorChanged();
}

void GX3MaterialUnit3D::setEnvironmentOffsetColor(const QColor& color)
{
    const QColor origin = environmentOriginColor();
    if (color.isValid() && origin.isValid())
        m_evironmentColorsShift = ColorAdditions::colorDifference(origin, color);
    else
        m_evironmentColorsShift.reset();
    setCacheInvalidate();
    emit environmentOffsetColorChanged();
}

// The kept colour has to go before the offset is cleared: setTextureOffsetColor asks for the
// origin colour, which is then computed at once from the new texture. Run the other way round, it
// would still see the old one.
void GX3MaterialUnit3D::resetTextureOriginColor()
{
    m_textureOriginColor = QColor();
    setTextureOffsetColor(QColor());
}

// Follows the same order as resetTextureOriginColor, for the environment picture.
void GX3MaterialUnit3D::resetEnvironmentOriginColor()
{
    m_environmentOriginColor = QColor();
    setEnvironmentOffsetColor(QColor());
}

// ---- Lighting ----------------------------------------------------------------------

void GX3MaterialUnit3D::setLightingUnit(std::shared_ptr<GX3LightingUnit3D> lightingUnit)
{
    // The former lights may live on with another owner, so they are disconnected before being let
    // go; otherwise their changes would keep invalidating this material. Null is allowed and
    // leaves the material without lights.
    QObject::disconnect(m_lightingConnection);
    m_lightingUnit = std::move(lightingUnit);
    if (m_lightingUnit)
        m_lightingConnection = connect(m_lightingUnit.get(), &GX3LightingUnit3D::cacheValidChanged, this,
                                       &GX3MaterialUnit3D::lightingCacheValidChanged);
    setCacheInvalidate();
}

// Only the loss of validity is passed on. Lights that have just become valid again say nothing
// about the material's own cache.
void GX3MaterialUnit3D::lightingCacheValidChanged(bool valid)
{
    if (!valid)
        setCacheInvalidate();
}

// Turns the environment with the lights, on top of the angle the archive gave: deserialize keeps
// that angle in m_deltaNodeAngle, so an archived 0.5 with the node at 0.2 gives 0.7.
void GX3MaterialUnit3D::lightingNodeAngleChanged()
{
    if (m_lightingUnit)
        setEvironmentAngle(float(m_lightingUnit->nodeAngle() + m_deltaNodeAngle));
}

// ---- Map names ---------------------------------------------------------------------

QStringList GX3MaterialUnit3D::resourceLocations()
{
    const QString bundle = bundleFolder();
    return {bundle, PathNames::appendingPathComponent(bundle, QStringLiteral("fx")), GXWorkspace::texturesFolder(),
            GXWorkspace::normalTexturesFolder(), GXWorkspace::getSandboxResourcesPath()};
}

// Accepts a name only if it stays inside each known location, whether or not a file exists there.
// Absolute names and names starting with "~" are refused first, and long names are cut to 256
// characters in the message.
Status GX3MaterialUnit3D::checkResourceName(const QString& name)
{
    if (name.isEmpty())
        return Status::failure(QStringLiteral("no picture is named"));
    if (QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('~')))
        return Status::failure(
            QStringLiteral("\"%1\" is not a name inside the application's resources").arg(name.left(256)));
    // The engine looks in every location: the name must stay inside each.
    for (const QString& folder : resourceLocations()) {
        // A location without a path cannot be checked against, so it is passed over and does not
        // refuse the name.
        if (folder.isEmpty())
            continue;
        if (const Result<QString> inside = ApplicationFolders::resolveInside(folder, name); !inside)
            return Status::failure(inside.error());
    }
    return success();
}

Result<QString> GX3MaterialUnit3D::resourceFilePath(const QString& name, const QStringList& folders)
{
    // Only relative names: a map never names a file elsewhere on the disk.
    if (const Status allowed = checkResourceName(name); !allowed)
        return Result<QString>::failure(allowed.error());
    return GX3UnitPictures::resolve(name, folders);
}

// Returns an empty name for a value that is not text, for an empty text and for a refused name;
// only the last is logged. In deserialize the empty name then clears the map, where a skipped
// entry would leave the previous map in place.
QString GX3MaterialUnit3D::acceptedMapName(const QVariant& value, const QString& key)
{
    if (value.typeId() != QMetaType::QString)
        return QString();
    const QString name = value.toString();
    if (name.isEmpty())
        return name;
    if (const Status allowed = checkResourceName(name); !allowed) {
        qCWarning(lcEngine3D).noquote()
            << QStringLiteral("material: \"%1\" refused, the map is missing: %2").arg(key, allowed.error());
        return QString();
    }
    return name;
}

// ---- Templates ---------------------------------------------------------------------

Result<QString> GX3MaterialUnit3D::templateFilePath(const QString& templateName)
{
    using R = Result<QString>;
    // The first slash divides category from name: "Wood/Oak" passes, while "Oak", "/Oak" and
    // "Wood/" are refused. The test for slash <= 0 covers both a missing slash (-1) and a leading
    // one.
    const qsizetype slash = templateName.indexOf(QLatin1Char('/'));
    if (templateName.isEmpty() || QDir::isAbsolutePath(templateName) || slash <= 0
        || slash == templateName.size() - 1)
        return R::failure(QStringLiteral("\"%1\" is not a material template name (category/name)")
                              .arg(templateName.left(256)));
    const QString category = templateName.left(slash);
    // Custom materials lie directly in the sandbox folder, so their category is cut off. For the
    // others the category is a real folder and stays in the path.
    const Result<QString> path =
        category == customMaterialsCategoryName()
            ? ApplicationFolders::resolveInside(GXWorkspace::getSandboxMaterials3DPath(), templateName.mid(slash + 1))
            : ApplicationFolders::resolveInside(GXWorkspace::materialsFolder3D(), templateName);
    if (!path)
        return R::failure(QStringLiteral("The material template \"%1\" is refused: %2")
                              .arg(templateName.left(256), path.error()));
    return path;
}

// Writes the archive of the unit as one entry of an outer dictionary, the shape loadFromFile
// insists on. Each failure is returned as a status, and a refused name or failed write is logged
// too.
Status GX3MaterialUnit3D::saveToFile(const QString& templateName, const GX3MaterialUnit3D* unit)
{
    if (!unit)
        return Status::failure(QStringLiteral("No material to save."));
    const Result<QString> path = templateFilePath(templateName);
    if (!path) {
        qCWarning(lcEngine3D).noquote() << path.error();
        return Status::failure(path.error());
    }
    const QVariantMap file{{key_templateMaterialUnit, unit->serialize()}};
    const Status written = PropertyList::writeFile(*path, file, PropertyList::Format::Xml);
    if (!written)
        qCWarning(lcEngine3D).noquote()
            << QStringLiteral("The material template \"%1\" was not saved: %2").arg(templateName, written.error());
    return written;
}

Status GX3MaterialUnit3D::loadFromFile(const QString& templateName)
{
    const Result<QString> path = templateFilePath(templateName);
    if (!path) {
        qCWarning(lcEngine3D).noquote() << path.error();
        return Status::failure(path.error());
    }
    const Result<QVariant> file = PropertyList::readFile(*path);
    // The file is judged completely before deserialize runs, so a template that is missing or has
    // the wrong shape leaves the unit as it was.
    Status problem = success();
    if (!file)
        problem = Status::failure(file.error());
    else if (file->typeId() != QMetaType::QVariantMap
             || file->toMap().value(key_templateMaterialUnit).typeId() != QMetaType::QVariantMap)
        problem = Status::failure(QStringLiteral("it holds no material"));
    if (!problem) {
        const QString message =
            QStringLiteral("The material template \"%1\" cannot be read: %2").arg(templateName, problem.error());
        qCWarning(lcEngine3D).noquote() << message;
        return Status::failure(message);
    }
    deserialize(file->toMap().value(key_templateMaterialUnit).toMap(), archiveBuildWithoutNumber);
    // Has to follow deserialize: the archive may carry a template name of its own, and the name it
    // was loaded by must win.
    setMaterialTemplateWithoutLoading(templateName);
    return success();
}

// An acceptable name is kept even when its file cannot be read; the result then is false, but
// materialTemplate already shows the new name. A refused name changes nothing.
bool GX3MaterialUnit3D::setMaterialTemplate(const QString& templateName)
{
    // A name that leads out of the template folders is not kept either:
    // it would be written back into the document as it came.
    if (const Result<QString> path = templateFilePath(templateName); !path) {
        qCWarning(lcEngine3D).noquote() << path.error();
        return false;
    }
    setMaterialTemplateWithoutLoading(templateName);
    return loadFromFile(templateName).isOk();
}

void GX3MaterialUnit3D::setMaterialTemplateWithoutLoading(const QString& templateName)
{
    if (templateName == m_materialTemplate)
        return;
    m_materialTemplate = templateName;
    emit materialTemplateChanged();
}

// ---- Preview -----------------------------------------------------------------------

QImage GX3MaterialUnit3D::previewImage()
{
    // The preview is held as PNG data and rendered only when there is none. If rendering leaves no
    // data, the result is a null image and the next call tries again.
    if (m_previewImageData.isEmpty())
        makePreviewImage();
    if (m_previewImageData.isEmpty())
        return QImage();
    return QImage::fromData(m_previewImageData, "PNG");
}

// ---- Archive -----------------------------------------------------------------------

QVariantMap GX3MaterialUnit3D::serialize() const
{
    // Optional entries are left out rather than written empty, as deserialize gives a missing key
    // its own meaning: no normal map name clears the map, and no colour shift clears the shift.
    QVariantMap dict;
    dict.insert(key_unitName, unitName);
    // Its presence alone makes deserialize treat the archive as serialisation 2, so no separate
    // serialisation number is written.
    dict.insert(key_buildVersion, QVariant(float(GXEnvironment::buildVersion())));
    if (!m_materialTemplate.isEmpty())
        dict.insert(key_materialTemplate, m_materialTemplate);
    dict.insert(key_ambientColorData, ColorAdditions::archiveWithColor(m_ambientColor));
    dict.insert(key_diffuseColorData, ColorAdditions::archiveWithColor(m_diffuseColor));
    dict.insert(key_specularColorData, ColorAdditions::archiveWithColor(m_specularColor));
    if (m_lightingUnit)
        dict.insert(key_lightingUnit, m_lightingUnit->serialize());
    if (!m_textureFileName.isEmpty())
        dict.insert(key_textureFileName, m_textureFileName);
    dict.insert(key_texturePan, GeometryStrings::stringFromPoint(m_texturePan));
    dict.insert(key_textureScale, QVariant(m_textureScale));
    dict.insert(key_textureAngle, QVariant(m_textureAngle));
    if (m_colorsShift)
        dict.insert(key_textureColorShift, m_colorsShift->stringRepresentation());
    // The flag is written in both cases, the picture's name only while the environment is on: a
    // material saved with it off loses the name.
    dict.insert(key_hasEnvironment, m_hasEnvironment);
    if (m_hasEnvironment && !m_textureEnvFileName.isEmpty())
        dict.insert(key_environmentFileName, m_textureEnvFileName);
    dict.insert(key_environmentPower, QVariant(m_evironmentPower));
    dict.insert(key_environmentAngle, QVariant(m_evironmentAngle));
    if (m_evironmentColorsShift)
        dict.insert(key_environmentColorShift, m_evironmentColorsShift->stringRepresentation());
    dict.insert(key_environmentBlendMode, m_blendMode);
    // Same rule for normals: with the bump off, neither the map's name nor its kind is saved.
    if (!m_normalMapFileName.isEmpty() && m_hasBumpMap) {
        dict.insert(key_normalMapFileName, m_normalMapFileName);
        dict.insert(key_normalMapTextureKind, QVariant(quint64(m_normalMapTextureKind)));
    }
    dict.insert(key_bumpPower, QVariant(m_bumpPower));
    dict.insert(key_normalMapScale, QVariant(m_normalMapScale));
    dict.insert(key_showToonGradient, m_showToonGradient);
    dict.insert(key_toonGradient, QVariant(m_toonGradient));
    dict.insert(key_modelGlossiness, QVariant(m_modelGlossiness));
    dict.insert(key_glassTransparency, QVariant(m_glassTransparency));
    dict.insert(key_environmentGlossiness, QVariant(m_environmentGlossyness));
    // Needed even beside the bump power, because reading the power back switches the bump on; this
    // flag then restores the true state.
    dict.insert(key_hasBumpMap, m_hasBumpMap);
    dict.insert(key_normalGlossiness, QVariant(m_normalGlossyness));
    if (!m_displayName.isEmpty())
        dict.insert(key_displayName, m_displayName);
    if (!m_reflectionMapFileName.isEmpty() && m_hasReflectionMap)
        dict.insert(key_reflectionMapFileName, m_reflectionMapFileName);
    dict.insert(key_hasReflectionMap, m_hasReflectionMap);
    if (!m_previewImageData.isEmpty())
        dict.insert(key_previewImageData, m_previewImageData);
    return dict;
}

// Restores the entries in an order that matters, since many setters undo others. A missing or
// wrong number, flag or colour mostly leaves the present value, while a wrong map name clears the
// map.
bool GX3MaterialUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    GX3Unit::deserialize(dict, buildVersion);

    // 1. The versions: an archive that names its build is of the current
    //    serialisation.
    double build = buildVersion;
    // Without a serialisation number and without a build the archive counts as 0, the oldest:
    // glossiness is converted and colour shifts are not read at all.
    qint64 serialization = integerOf(dict, key_serializationVersion).value_or(0);
    if (const std::optional<float> named = floatOf(dict, key_buildVersion)) {
        // The archive's own build outweighs the caller's. One naming build 650 has serialisation 2
        // and normal maps with folders, since 650 is above 640, but still stores shifted colours,
        // since 650 is below 700.
        build = *named;
        serialization = 2;
    }
    // 2.
    if (dict.value(key_materialTemplate).typeId() == QMetaType::QString)
        setMaterialTemplateWithoutLoading(dict.value(key_materialTemplate).toString());
    // 3.
    if (const auto v = floatOf(dict, key_textureScale))
        setTextureScale(*v);
    // 4. The old shininess formula added one more.
    if (auto v = floatOf(dict, key_modelGlossiness)) {
        if (serialization <= 1)
            *v = convertedOldGlossiness(*v);
        setModelGlossiness(*v);
    }
    // 5.
    if (dict.contains(key_textureFileName)) {
        // With the bump off and no normal map named, setTextureFileName skips its search for
        // normals. The texture must come before the normal map scale, the reflection entries and
        // the colour shift, all of which it resets.
        setHasBumpMap(false);
        setTextureFileName(acceptedMapName(dict.value(key_textureFileName), key_textureFileName));
    }
    // 6.
    if (const auto v = floatOf(dict, key_glassTransparency))
        setGlassTransparency(*v);
    if (const auto v = floatOf(dict, key_toonGradient))
        setToonGradient(*v);
    if (dict.value(key_texturePan).typeId() == QMetaType::QString) {
        bool finite = false;
        const QPointF pan = GeometryStrings::pointFromString(dict.value(key_texturePan).toString(), &finite);
        if (finite)
            setTexturePan(pan);
    }
    if (const auto v = floatOf(dict, key_textureAngle))
        setTextureAngle(*v);
    if (const auto v = floatOf(dict, key_environmentAngle))
        setEvironmentAngle(*v);
    if (const auto v = boolOf(dict, key_hasEnvironment))
        setHasEnvironment(*v);
    // Setting the environment picture drops its colour shift, so this has to precede step 11.
    if (dict.contains(key_environmentFileName))
        setTextureEnvFileName(acceptedMapName(dict.value(key_environmentFileName), key_environmentFileName));
    if (const auto v = floatOf(dict, key_environmentPower))
        setEvironmentPower(*v);
    // Limited before the cast so that a huge number does not wrap round: 5000000000 becomes
    // 2147483647.
    if (const auto v = integerOf(dict, key_environmentBlendMode))
        setBlendMode(qint32(std::clamp<qint64>(*v, INT32_MIN, INT32_MAX)));
    // This and the normal glossiness below turn the bump on; step 9 puts the archived flag back.
    if (const auto v = floatOf(dict, key_bumpPower))
        setBumpPower(*v);
    if (const auto v = floatOf(dict, key_normalMapScale))
        setNormalMapScale(*v);
    if (const auto v = floatOf(dict, key_environmentGlossiness))
        setEnvironmentGlossyness(*v);
    if (const auto v = floatOf(dict, key_normalGlossiness))
        setNormalGlossyness(*v);
    // 7.
    if (const auto v = boolOf(dict, key_showToonGradient)) {
        if (*v != m_showToonGradient) {
            // Written straight to the field, as the setter expects a float; step 16 makes up for
            // the invalidation this skips.
            m_showToonGradient = *v;
            emit showToonGradientChanged();
        }
    }
    // 8. Old archives name normal maps by their bare file name.
    if (dict.contains(key_normalMapFileName)) {
        QString name = acceptedMapName(dict.value(key_normalMapFileName), key_normalMapFileName);
        // Build 640 itself still counts as old. If mapFilename gives the file name back unchanged,
        // the archived name is kept whole, with any folder it had.
        if (!name.isEmpty() && build <= lastBuildWithFlatNormalMaps) {
            const QString fileName = PathNames::lastPathComponent(name);
            const QString mapped = GXWorkspace::mapFilename(fileName, GXWorkspace::normalTexturesFolder());
            if (mapped != fileName)
                name = QStringLiteral("Normals/") + mapped;
        }
        setNormalMapFileName(name);
    } else if (!m_normalMapFileName.isEmpty()) {
        // Without an entry the unit has no normal map, so one found in step 5 or left from earlier
        // is removed. The kind is not touched here.
        m_normalMapFileName.clear();
        emit normalMapFileNameChanged();
    }
    // 9.
    if (const auto v = integerOf(dict, key_normalMapTextureKind))
        setNormalMapTextureKind(quint32(std::clamp<qint64>(*v, 0, UINT32_MAX)));
    // Comes after steps 5 and 6, which both change the flag as a side effect.
    if (const auto v = boolOf(dict, key_hasBumpMap))
        setHasBumpMap(*v);
    // Step 5 has switched the reflection off, so the archived flag is applied only now. An archive
    // without a mask name keeps the mask found beside the texture.
    if (const auto v = boolOf(dict, key_hasReflectionMap))
        setHasReflectionMap(*v);
    if (dict.contains(key_reflectionMapFileName))
        setReflectionMapFileName(acceptedMapName(dict.value(key_reflectionMapFileName), key_reflectionMapFileName));
    // 10.
    if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_ambientColorData)))
        setAmbientColor(*c);
    if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_diffuseColorData)))
        setDiffuseColor(*c);
    if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_specularColorData)))
        setSpecularColor(*c);
    // 11. Colour shifts; the oldest archives kept the shifted colour itself.
    if (serialization > 0) {
        if (build < firstBuildWithColorShifts) {
            // The shift is worked out against the origin colour, so the texture's name must
            // already be set; this may read the picture from disk.
            if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_textureOffsetColorData)))
                setTextureOffsetColor(*c);
        } else {
            // A missing or malformed shift clears the present one here.
            setColorsShift(vectorOf(dict.value(key_textureColorShift)));
        }
        // Depends on the flag restored in step 6. With the environment off, its shift entry is
        // ignored.
        if (m_hasEnvironment) {
            if (build < firstBuildWithColorShifts) {
                if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_environmentOffsetColorData)))
                    setEnvironmentOffsetColor(*c);
            } else {
                setEvironmentColorsShift(vectorOf(dict.value(key_environmentColorShift)));
            }
        }
    }
    // 12. Only an archive that holds lights sets them: read from nothing,
    //     the lights would go black (brightness 0).
    if (m_lightingUnit && dict.value(key_lightingUnit).typeId() == QMetaType::QVariantMap)
        m_lightingUnit->deserialize(dict.value(key_lightingUnit).toMap(), build);
    // 13.
    m_deltaNodeAngle = m_evironmentAngle;
    // 14.
    if (dict.value(key_displayName).typeId() == QMetaType::QString)
        setDisplayName(dict.value(key_displayName).toString());
    // 15.
    if (dict.value(key_previewImageData).typeId() == QMetaType::QByteArray)
        m_previewImageData = dict.value(key_previewImageData).toByteArray();
    else
        makePreviewImage();
    // 16.
    setCacheInvalidate();
    // Wrong entries were left out one by one and do not make the reading fail, so the result is
    // true for whatever dictionary was given.
    return true;
}
