// The layer archive: the writer, the reader of the current format with the
// conversions of older builds, the reader of the oldest format, and the
// entry points that read archives from property-list data and layer files.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerArchive.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Foundation/BezierPathPropertyList.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

namespace {

using SourceResult = Result<std::shared_ptr<GX3DataSource>>;

using PropertyListValues::isFiniteNumber;
using PropertyListValues::isNumber;
using PropertyListValues::isString;

// Numbers the writer stores in single precision must fit one.
bool isFiniteFloat(const QVariant& value)
{
    return isNumber(value) && std::isfinite(value.toFloat());
}

bool isDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// The message for the first key whose value is there but of the wrong kind;
// empty when all are readable.
QString wrongKind(const QVariantMap& dict, const QStringList& keys, bool (*readable)(const QVariant&))
{
    for (const QString& key : keys) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !readable(value))
            return QStringLiteral("layer archive: unreadable \"%1\"").arg(key);
    }
    return {};
}

bool refuse(const QString& message)
{
    qCWarning(lcLayer).noquote() << message;
    return false;
}

using ModelProperty::integerValue;

// The archive's "layer version" as the single-precision number it is
// written as (0 when there is none); nothing when it is no number or does
// not fit one.
std::optional<double> archivedVersion(const QVariantMap& layerDict)
{
    const QVariant value = layerDict.value(GX3Layer::key_layerVersion);
    if (!value.isValid())
        return 0.0;
    if (!isNumber(value) || !std::isfinite(value.toFloat()))
        return std::nullopt;
    return double(value.toFloat());
}

// D["dataProvider 2D"]["transform unit"]["transform type"], or nothing.
std::optional<qint64> archivedTransformType(const QVariantMap& layerDict)
{
    const QVariant provider = layerDict.value(GX3Layer::key_dataProvider2D);
    if (!isDictionary(provider))
        return std::nullopt;
    const QVariant unit = provider.toMap().value(GX3DataProvider2D::key_transformUnit);
    if (!isDictionary(unit))
        return std::nullopt;
    const QVariant type = unit.toMap().value(GX3TransformUnit2D::key_transformType);
    if (!isNumber(type))
        return std::nullopt;
    return integerValue(type);
}

// The outline of an icon file of the content library's icon folder; an
// empty array when the file gives none (the parser says why).
GXBezierPathArray iconOutline(const QString& path)
{
    const Result<BezierPath> outline = GXPdfParser::parser()->bezierFromPDFPath(path);
    if (!outline) {
        qCWarning(lcLayer).noquote() << QStringLiteral("layer archive: no icon outline: %1").arg(outline.error());
        return GXBezierPathArray();
    }
    return GXBezierPathArray::bezierPathArrayWithPath(*outline);
}

// The content of a source element of an earlier current-format archive.
SourceResult sourceFromElement(const QVariantMap& saved)
{
    const Result<GXSourceElement> read = GXSourceElement::initWithDataDict(saved);
    if (!read)
        return SourceResult::failure(QStringLiteral("layer archive: ") + read.error());
    const GXSourceElement& element = *read;
    const QString header = element.header();
    const QVariant object = element.object();

    if (header == GXSourceElement::headerText)
        return std::shared_ptr<GX3DataSource>(std::make_shared<GX3TextDataSource>(object.value<AttributedString>()));
    if (header == GXSourceElement::headerBasicShapes)
        return std::shared_ptr<GX3DataSource>(
            std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithName(object.toString())));
    if (header == GXSourceElement::headerIcons) {
        // The name comes from the document: it may not leave the folder.
        const Result<QString> path = ApplicationFolders::resolveInside(GXWorkspace::iconArtPath(), object.toString());
        if (!path)
            return SourceResult::failure(QStringLiteral("layer archive: icon outside the icon folder: ") + path.error());
        return std::shared_ptr<GX3DataSource>(std::make_shared<GX3DataSource>(iconOutline(*path)));
    }
    if (header == GXSourceElement::headerCombineShape)
        return std::shared_ptr<GX3DataSource>(
            std::make_shared<GX3ShapeDataSource>(object.value<std::shared_ptr<GXShape>>()));
    qCWarning(lcLayer).noquote() << QStringLiteral("Source Element Header '%1' not supported").arg(header);
    return std::shared_ptr<GX3DataSource>();
}

// The content source a "data source" dictionary of the current format
// describes. Null (no content) for source types this reader does not know
// and for sources their class does not read; an error for dictionaries that
// are no archive at all.
SourceResult sourceFromArchive(const QVariantMap& sourceDict, const QVariantMap& layerDict)
{
    if (sourceDict.contains(GX3Layer::key_sourceElement)) {
        const QVariant saved = sourceDict.value(GX3Layer::key_sourceElement);
        if (!isDictionary(saved))
            return SourceResult::failure(
                QStringLiteral("layer archive: unreadable \"%1\"").arg(GX3Layer::key_sourceElement));
        return sourceFromElement(saved.toMap());
    }

    const QVariant type = sourceDict.value(GX3DataSource::key_layerSourceType);
    if (type.isValid() && !isNumber(type))
        return SourceResult::failure(
            QStringLiteral("layer archive: unreadable \"%1\"").arg(GX3DataSource::key_layerSourceType));
    std::shared_ptr<GX3DataSource> source;
    switch (integerValue(type)) {
    case GX3SourceTypeText:
        source = GX3DataSource::fromDictionary<GX3TextDataSource>(sourceDict);
        break;
    case GX3SourceTypeImage:
        source = GX3DataSource::fromDictionary<GX3ImageDataSource>(sourceDict);
        break;
    case GX3SourceTypeShape:
    case GX3SourceTypePath: {
        const QVariant shape = sourceDict.value(GX3ShapeDataSource::key_shape);
        if (isNumber(shape) && integerValue(shape) != 0) {
            source = GX3DataSource::fromDictionary<GX3ShapeDataSource>(sourceDict);
            break;
        }
        const QVariant allow = sourceDict.value(GX3DataSource::key_allowTransformation);
        if (isNumber(allow) && allow.toBool()) {
            source = GX3DataSource::fromDictionary<GX3DataSource>(sourceDict);
            break;
        }
        source = GX3DataSource::fromDictionary<GX3PenDataSource>(sourceDict);
        if (source || !sourceDict.contains(GX3DataSource::key_path))
            break;
        // A pen path from before pen points were archived: only its outline
        // is there. Without an envelope it becomes pen points again; under
        // an envelope it stays a plain outline that the envelope bends.
        if (archivedTransformType(layerDict) == GX3TransformUnit2D::kNoTransform) {
            const QVariant data = sourceDict.value(GX3DataSource::key_path);
            if (data.typeId() != QMetaType::QByteArray)
                break;
            const Result<BezierPath> path = Core3ArchiveCoders::unarchiveBezierPath(data.toByteArray());
            if (path)
                source = std::make_shared<GX3PenDataSource>(GXBezierPathArray::bezierPathArrayWithPath(*path));
        } else {
            source = GX3DataSource::fromDictionary<GX3DataSource>(sourceDict);
            if (source)
                source->setAllowTranformation(true);
        }
        break;
    }
    default:
        break;
    }
    return source;
}

// The content of an element of the oldest format, and the picture path it
// named (for the picture conversion).
struct OldContent
{
    std::shared_ptr<GX3DataSource> source;
    QString picturePath;
};

Result<OldContent> sourceFromOldElement(const GXSourceElement& element)
{
    const QString header = element.header();
    const QVariant object = element.object();
    OldContent content;

    if (header == GXSourceElement::headerText) {
        content.source = std::make_shared<GX3TextDataSource>(object.value<AttributedString>());
    } else if (header == GXSourceElement::headerIcons) {
        // A missing icon (or a name that would leave the folder) is shown
        // as the library's stand-in icon.
        const QString folder = iconartPath();
        Result<QString> path = ApplicationFolders::resolveInside(folder, object.toString());
        if (!path || !QFileInfo(*path).isFile())
            path = QDir(folder).filePath(QStringLiteral("g_Flora/icon2019.pdf"));
        const std::optional<BezierPath> outline = GXToolBox::bezierPathFromPDF(*path);
        content.source = std::make_shared<GX3DataSource>(outline ? GXBezierPathArray::bezierPathArrayWithPath(*outline)
                                                                 : GXBezierPathArray());
    } else if (header == GXSourceElement::headerBasicShapes) {
        content.source = std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithName(object.toString()));
    } else if (header == GXSourceElement::headerCombineShape) {
        if (const auto shape = object.value<std::shared_ptr<GXShape>>()) {
            const auto outlines = shape->bezierPathArrayWithRect(QRectF(QPointF(0, 0), shape->size()));
            content.source = std::make_shared<GX3DataSource>(outlines ? *outlines : GXBezierPathArray());
        }
    } else if (header == GXSourceElement::headerFinder) {
        QString path = object.toString();
        // A picture named by an absolute path is brought into the resources
        // folder, but only from the places a picture source may read and
        // only a picture file: an archive must not pull any file of the disk
        // into the container, where the document's resources would carry it
        // on. The package is not known while its layers load.
        if (!path.isEmpty() && QDir::isAbsolutePath(path)) {
            if (const Status allowed = GX3ImageDataSource::checkAbsolutePath(path, QString()); !allowed) {
                qCWarning(lcLayer).noquote()
                    << QStringLiteral("layer archive: refused picture: %1; the layer has no picture").arg(allowed.error());
                path.clear();
            } else if (StringAdditions::isImageFile(path)) {
                path = GXWorkspace::sandboxFile(path);
            } else {
                qCWarning(lcLayer).noquote()
                    << QStringLiteral("layer archive: \"%1\" is no picture file; the layer has no picture").arg(path);
                path.clear();
            }
        }
        const auto picture = path.isEmpty() ? std::make_shared<GX3ImageDataSource>()
                                            : std::make_shared<GX3ImageDataSource>(path);
        content.source = picture;
        // Only a path the picture source accepted may go on to a texture.
        content.picturePath = picture->imagePath();
    } else if (header == GXSourceElement::headerCustomIcons) {
        BezierPath path;
        const QVariant list = element.representedObject();
        if (list.isValid()) {
            const Status loaded = BezierPathPropertyList::loadPropertyListRepresentation(path, list);
            if (!loaded)
                return Result<OldContent>::failure(QStringLiteral("layer archive: unreadable custom icon: ")
                                                   + loaded.error());
        }
        content.source = std::make_shared<GX3DataSource>(GXBezierPathArray::bezierPathArrayWithPath(path));
    } else {
        qCWarning(lcLayer).noquote() << QStringLiteral("Source Element Header '%1' not supported").arg(header);
    }
    return content;
}

// Tiled texture fills of builds before 1007 kept their phase in layer
// points per 1000 of the tile; it is now a fraction of the tile.
void convertTexturePhase(GX3StyleUnit2D* style, const QSizeF& size)
{
    GX3TextureUnit* texture = style->textureUnit();
    if (!style->isTextureFill() || texture->type() != GX3TextureUnit::TypeTile)
        return;
    // A tile of no size has no phase to convert.
    const double tile = texture->textureScale() * texture->scaleFactor();
    if (tile == 0.0 || !std::isfinite(tile))
        return;
    const QPointF phase = texture->phase();
    texture->setPhase(QPointF(phase.x() * size.width() / 1000.0 / tile, phase.y() * size.height() / 1000.0 / tile));
}

// The old mask unit that convertOldMask() reads, checked before anything is
// read: empty when it is absent or readable, else the message.
QString oldMaskProblem(const QVariantMap& layerDict)
{
    const QVariant styleDict = layerDict.value(GX3Layer::key_styleUnit);
    if (!isDictionary(styleDict) || !styleDict.toMap().contains(GX3Layer::key_maskUnit))
        return {};
    const QVariant maskUnit = styleDict.toMap().value(GX3Layer::key_maskUnit);
    if (!isDictionary(maskUnit))
        return QStringLiteral("layer archive: unreadable \"%1\"").arg(GX3Layer::key_maskUnit);
    const QVariantMap mask = maskUnit.toMap();
    for (const QString& problem :
         {wrongKind(mask, {GX3Layer::key_styleIsMask, GX3Layer::key_styleMaskAngle, GX3Layer::key_styleMaskScale},
                    isFiniteNumber),
          wrongKind(mask, {GX3Layer::key_styleMaskOffset, GX3Layer::key_styleMaskDataRef}, isString)}) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

// Before build 776 a shading fill was masked by the style's mask unit; that
// mask is now the Mask post effect, first in the list. The unit's values
// were checked by oldMaskProblem().
void convertOldMask(const QVariantMap& layerDict, GX3StyleUnit2D* style, GX3DataProvider2D* provider)
{
    const QVariant styleDict = layerDict.value(GX3Layer::key_styleUnit);
    if (!isDictionary(styleDict))
        return;
    const QVariant maskUnit = styleDict.toMap().value(GX3Layer::key_maskUnit);
    if (!isDictionary(maskUnit))
        return;
    const QVariantMap mask = maskUnit.toMap();
    const QVariant isMask = mask.value(GX3Layer::key_styleIsMask);
    if (!isMask.toBool() || style->fillType() != GX3StyleUnit2D::FillShading)
        return;

    const QPointF offset = GeometryStrings::pointFromString(mask.value(GX3Layer::key_styleMaskOffset).toString());
    QVariantMap parameters{
        {GXPropertyDict::key_inputTextureDataRef, mask.value(GX3Layer::key_styleMaskDataRef).toString()},
        {QStringLiteral("inputRotation"), -mask.value(GX3Layer::key_styleMaskAngle).toFloat()},
        {QStringLiteral("inputScale"), 2.0f * mask.value(GX3Layer::key_styleMaskScale).toFloat()},
        {QStringLiteral("inputBlur"), 0.0f},
        {QStringLiteral("inputLevel"), 0.38f},
        {QStringLiteral("inputContrast"), 0.499f},
        {QStringLiteral("inputInvert"), false},
        {GXPropertyDict::key_inputXPan, float(offset.x())},
        {GXPropertyDict::key_inputYPan, float(offset.y())},
        {GXPropertyDict::key_visible, isMask},
    };

    const QString identifier =
        provider->insertPostEffectWithFilterID(QStringLiteral("GXMaskFilter"), QStringLiteral("Mask"), 0);
    if (identifier.isEmpty())
        return;
    auto dictionary = std::make_shared<GXPropertyDict>();
    if (const GXPropertyDict* existing = provider->parametersForPostEffect(identifier))
        dictionary->setDictionary(existing->dictionary());
    dictionary->setValuesWithoutBindingsForKeysWithDictionary(parameters);
    provider->assignParameters(dictionary, identifier);
}

// Fields of the oldest format are read straight into the layer; observers
// hear of them once reading is done.
void announceOldFields(GX3Layer* layer)
{
    emit layer->tagChanged();
    emit layer->titleChanged();
    emit layer->angleChanged();
    emit layer->flipXChanged();
    emit layer->flipYChanged();
    emit layer->visibleChanged();
    emit layer->opacityChanged();
    emit layer->compositeOperationChanged();
    emit layer->lockedChanged();
    emit layer->identifierChanged();
}


const QStringList& oldNumberKeys()
{
    static const QStringList keys{
        GX3Layer::key_layerAngle,   GX3Layer::key_layerFlipX,   GX3Layer::key_layerFlipY,
        GX3Layer::key_layerVisible, GX3Layer::key_layerLocked,  GX3Layer::key_layerOpacity,
        GX3Layer::key_layerTag,     GX3Layer::key_layerCompositeOperation,
    };
    return keys;
}

} // namespace

// ---- Writer -------------------------------------------------------------------------

QVariantMap GX3Layer::serialize() const
{
    return serializeWithBundleVersion(GXEnvironment::buildVersion());
}

QVariantMap GX3Layer::serializeWithBundleVersion(double version) const
{
    // The plain properties as stored, also where the background rule shows
    // the style's colour.
    QVariantMap dict = modelProperties().archive(this);
    dict.insert(key_layerVersion, float(version));
    dict.insert(key_layerOrigin, GeometryStrings::stringFromPoint(d->originPoint));
    dict.insert(key_layerSize, GeometryStrings::stringFromSize(size()));
    dict.insert(key_size3DScale, d->size3DScale);
    dict.insert(key_is3D, d->is3D);
    if (d->dataSource)
        dict.insert(key_dataSource, d->dataSource->serialize());
    dict.insert(key_layerIdentifier, identifier());
    // Only the live side is archived.
    if (d->is3D) {
        if (d->styleUnit3D)
            dict.insert(key_styleUnit3D, d->styleUnit3D->serialize());
        if (d->dataProvider3D)
            dict.insert(key_dataProvider3D, d->dataProvider3D->serialize());
    } else {
        if (d->styleUnit2D)
            dict.insert(key_styleUnit, d->styleUnit2D->serialize());
        if (d->dataProvider2D)
            dict.insert(key_dataProvider2D, d->dataProvider2D->serialize());
    }
    // A reference size beyond single precision (a frame of absurd size) is
    // written as unset, so that the archive reads back.
    const float heightMeter = float(d->dHeightMeter);
    dict.insert(key_layerHeightMeter, std::isfinite(heightMeter) ? heightMeter : -1.0f);
    return dict;
}

// ---- Reader of the current format ---------------------------------------------------------

bool GX3Layer::deserialize(const QVariantMap& dict)
{
    const std::optional<double> version = archivedVersion(dict);
    if (!version)
        return refuse(QStringLiteral("layer archive: unreadable \"%1\"").arg(key_layerVersion));
    return deserialize(dict, dict.contains(key_layerVersion) ? *version : documentVersion_3_0);
}

bool GX3Layer::deserialize(const QVariantMap& dict, double buildVersion)
{
    const std::optional<double> archived = archivedVersion(dict);
    if (!archived)
        return refuse(QStringLiteral("layer archive: unreadable \"%1\"").arg(key_layerVersion));
    const double version = dict.contains(key_layerVersion) ? *archived : buildVersion;
    if (version < documentVersion_3_0)
        return GX3LayerArchive::loadDataVersion2(*this, dict);

    // Everything of the layer's own is checked, and the content source made,
    // before anything changes: a refused archive leaves the layer as it was
    // unless a member refuses its own archive.
    if (const QString key = modelProperties().unreadableKey(dict); !key.isEmpty())
        return refuse(QStringLiteral("layer archive: unreadable \"%1\"").arg(key));
    for (const QString& problem :
         {wrongKind(dict, {key_size3DScale, key_is3D}, isFiniteNumber),
          wrongKind(dict, {key_layerHeightMeter}, isFiniteFloat),
          wrongKind(dict, {key_layerOrigin, key_layerSize, key_layerIdentifier}, isString),
          wrongKind(dict, {key_dataSource, key_styleUnit, key_styleUnit3D, key_dataProvider2D, key_dataProvider3D},
                    isDictionary)}) {
        if (!problem.isEmpty())
            return refuse(problem);
    }
    if (version < kMaskConversionLimit) {
        if (const QString problem = oldMaskProblem(dict); !problem.isEmpty())
            return refuse(problem);
    }
    std::shared_ptr<GX3DataSource> source;
    if (dict.contains(key_dataSource)) {
        SourceResult made = sourceFromArchive(dict.value(key_dataSource).toMap(), dict);
        if (!made)
            return refuse(made.error());
        source = *made;
    }

    if (dict.contains(key_layerOrigin))
        setOriginPoint(GeometryStrings::pointFromString(dict.value(key_layerOrigin).toString()));
    if (dict.contains(key_size3DScale))
        d->size3DScale = dict.value(key_size3DScale).toDouble();
    // A 3D layer derives its size from its object; only a 2D one reads it.
    if (!d->is3D && dict.contains(key_layerSize)) {
        const QSizeF size = GeometryStrings::sizeFromString(dict.value(key_layerSize).toString());
        setSize(QSizeF(std::abs(size.width()), std::abs(size.height())));
    }
    // Stored as archived, without the setters' clamping: the archive holds
    // what the layer had.
    modelProperties().unarchive(this, dict);

    // Makes the members of the live side.
    set3D(dict.contains(key_is3D) ? dict.value(key_is3D).toBool() : d->is3D);

    // The members report what they refuse themselves.
    if (d->is3D) {
        if (d->styleUnit3D && dict.contains(key_styleUnit3D)
            && !d->styleUnit3D->deserialize(dict.value(key_styleUnit3D).toMap(), version))
            return false;
    } else if (d->styleUnit2D && dict.contains(key_styleUnit)) {
        if (!d->styleUnit2D->deserialize(dict.value(key_styleUnit).toMap(), version))
            return false;
        if (version < kTexturePhaseLimit)
            convertTexturePhase(d->styleUnit2D.get(), d->size);
    }

    if (source)
        setDataSource(source);

    if (d->is3D) {
        if (d->dataProvider3D && dict.contains(key_dataProvider3D)) {
            if (!d->dataProvider3D->deserialize(dict.value(key_dataProvider3D).toMap(), version))
                return false;
            d->dataProvider3D->assignDataSource(d->dataSource);
            if (d->styleUnit3D)
                d->styleUnit3D->assignDataProvider(d->dataProvider3D);
        }
    } else {
        if (d->dataProvider2D && dict.contains(key_dataProvider2D)) {
            // The provider reads its archive at the size of one line of the
            // content as the effects were set for it (older post effects
            // are converted by that height).
            const double aspect =
                d->dataSource && d->dataSource->isTextSource() ? double(d->dataSource->oneStringHeightAspect()) : 1.0;
            const QSizeF current = size();
            const double factor = effectsScaleFactor();
            d->dataProvider2D->assignSize(
                QSizeF(current.width(), factor > 0 ? aspect * current.height() / factor : current.height()));
            const bool read = d->dataProvider2D->deserialize(dict.value(key_dataProvider2D).toMap(), version);
            d->dataProvider2D->assignSize(QSizeF(0, 0));
            if (!read)
                return false;
            d->dataProvider2D->assignDataSource(d->dataSource.get());
            if (d->styleUnit2D)
                d->styleUnit2D->assignDataProvider(d->dataProvider2D);
        }
        if (version < kMaskConversionLimit && d->styleUnit2D && d->dataProvider2D)
            convertOldMask(dict, d->styleUnit2D.get(), d->dataProvider2D.get());
    }

    if (dict.contains(key_layerHeightMeter))
        d->dHeightMeter = dict.value(key_layerHeightMeter).toDouble();
    else
        setHeightMeter(d->size.height(), d->size.width());

    // These builds measured a line of text differently; the height meter
    // follows the current measure so that effects keep their size.
    if (version >= kHeightMeterWindowFirst && version <= kHeightMeterWindowLast && d->dataSource
        && d->dataSource->isTextSource()) {
        const float old = d->dataSource->oneStringHeightAspectOldVersion();
        if (old > 0)
            d->dHeightMeter *= double(d->dataSource->oneStringHeightAspect() / old);
    }

    if (!d->is3D && d->styleUnit2D)
        d->styleUnit2D->updateScaleFactor();

    d->identifier = dict.value(key_layerIdentifier).toString();
    modelProperties().announceArchived(this);
    emit identifierChanged();
    emit colorAdjustmentChanged();
    return true;
}

// ---- Reader of the oldest format -----------------------------------------------------------

bool GX3LayerArchive::loadDataVersion2(GX3Layer& layer, const QVariantMap& dict)
{
    for (const QString& problem :
         {wrongKind(dict, oldNumberKeys(), isFiniteNumber),
          wrongKind(dict, {GX3Layer::key_layerOrigin, GX3Layer::key_layerSize, GX3Layer::key_layerTitle}, isString),
          wrongKind(dict, {GX3Layer::key_dataSource, GX3Layer::key_styleUnit, GX3Layer::key_transformUnit}, isDictionary)}) {
        if (!problem.isEmpty())
            return refuse(problem);
    }
    // Without "data source" the layer has no content.
    Result<OldContent> content = OldContent();
    if (dict.contains(GX3Layer::key_dataSource)) {
        const Result<GXSourceElement> element = GXSourceElement::initWithBigDataDict(dict.value(GX3Layer::key_dataSource).toMap());
        if (!element)
            return refuse(QStringLiteral("layer archive: ") + element.error());
        content = sourceFromOldElement(*element);
        if (!content)
            return refuse(content.error());
    }

    // Layers of &layer format are always 2D.
    layer.init2D();

    if (dict.contains(GX3Layer::key_layerOrigin))
        layer.d->originPoint = GeometryStrings::pointFromString(dict.value(GX3Layer::key_layerOrigin).toString());
    layer.setSize(GeometryStrings::sizeFromString(dict.value(GX3Layer::key_layerSize).toString()));

    // Missing values read as 0 and NO.
    layer.m_angle = dict.value(GX3Layer::key_layerAngle).toDouble();
    layer.m_flipX = dict.value(GX3Layer::key_layerFlipX).toBool();
    layer.m_flipY = dict.value(GX3Layer::key_layerFlipY).toBool();
    layer.m_visible = dict.value(GX3Layer::key_layerVisible).toBool();
    layer.m_locked = dict.value(GX3Layer::key_layerLocked).toBool();
    layer.m_opacity = dict.value(GX3Layer::key_layerOpacity).toDouble();
    layer.m_tag = integerValue(dict.value(GX3Layer::key_layerTag));
    if (dict.contains(GX3Layer::key_layerTitle))
        layer.m_title = dict.value(GX3Layer::key_layerTitle).toString();
    // An old composite-operation code; negative codes name no operation.
    const qint64 code = integerValue(dict.value(GX3Layer::key_layerCompositeOperation));
    layer.m_compositeOperation = qint64(GXWorkspace::compositeOperationToCompositeBlendMode(quint64(std::max<qint64>(code, 0))));
    announceOldFields(&layer);

    layer.setDataSource(content->source);
    // Records the height meter now that the layer has content.
    layer.setSize(layer.size());

    if (dict.contains(GX3Layer::key_styleUnit)) {
        if (!layer.d->styleUnit2D->loadDataVersion2(dict.value(GX3Layer::key_styleUnit).toMap()))
            return false;
    }
    if (dict.contains(GX3Layer::key_transformUnit) && layer.d->dataProvider2D->transformUnit()
        && !layer.d->dataProvider2D->transformUnit()->deserialize(dict.value(GX3Layer::key_transformUnit).toMap(), GX3Layer::documentVersion_2_0))
        return false;
    layer.d->styleUnit2D->assignDataProvider(layer.d->dataProvider2D);

    // A picture whose fill was fully transparent showed the picture itself:
    // it becomes a rectangle filled with the picture.
    GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
    if (style->fillType() == GX3StyleUnit2D::FillColor && layer.d->dataSource && layer.d->dataSource->isImageSource()
        && !style->gradientUnit()->isGradient() && style->gradientUnit()->color().alphaF() < 0.01
        && !content->picturePath.isEmpty()) {
        layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        style->textureUnit()->setType(GX3TextureUnit::TypeStretch);
        style->textureUnit()->setDataRef(content->picturePath);
        style->setFillType(GX3StyleUnit2D::FillTexture);
        layer.setTag(GX3Layer::kTagConvertedPictureLayer);
    }
    return true;
}

bool GX3LayerArchive::loadDataVersion1(GX3Layer& layer, const QVariantMap&)
{
    return false;
}

// ---- Archives from data and files ---------------------------------------------------------

std::unique_ptr<GX3Layer> GX3LayerArchive::initWithData(const QByteArray& data)
{
    auto layer = std::make_unique<GX3Layer>();
    const Result<QVariant> list = PropertyList::read(data);
    if (!list) {
        qCWarning(lcLayer).noquote() << QStringLiteral("error parsing layer data: %1").arg(list.error());
        return layer;
    }
    if (!isDictionary(*list)) {
        qCWarning(lcLayer).noquote() << QStringLiteral("error parsing layer data: unknown error");
        return layer;
    }
    if (!layer->deserialize(list->toMap()))
        qCWarning(lcLayer).noquote() << QStringLiteral("error while loading layer data");
    return layer;
}

std::shared_ptr<GX3DataSource> GX3Layer::dataSourceFromArchive(const QVariantMap& sourceDictionary)
{
    SourceResult made = sourceFromArchive(sourceDictionary, {});
    if (!made) {
        qCWarning(lcLayer).noquote() << made.error();
        return nullptr;
    }
    return *made;
}

bool GX3LayerArchive::loadFromFile(const QString& path, GX3Layer* layer)
{
    if (!layer)
        return false;
    const Result<FileWrapper> package = FileWrapper::fromPath(path);
    if (!package || !package->isDirectory())
        return refuse(QStringLiteral("layer file: %1 is no layer file").arg(path));
    // The member is a plain file of the folder (links are left out), read
    // only when it is not larger than any archive could be.
    const FileWrapper* member = package->fileWrapperNamed(GX3Layer::layerFileMemberName);
    if (!member || !member->isRegularFile())
        return refuse(QStringLiteral("layer file: %1 has no \"%2\"").arg(path, GX3Layer::layerFileMemberName));
    const Result<QVariant> list = PropertyList::readFile(member->sourcePath());
    if (!list || !isDictionary(*list))
        return refuse(QStringLiteral("layer file: \"%1\" of %2 is no layer archive").arg(GX3Layer::layerFileMemberName, path));
    return layer->deserialize(list->toMap());
}
