/*
 * Turns a data source's outlines or picture into silhouettes, bitmaps and engine images, bent by
 * an optional envelope and run through a list of post effects. Screen requests enter at
 * ciImageForRect, which samples stale content at once but answers a mere size change with the
 * scaled old image while a background job renders the new one from a snapshot. Validity rests on
 * two flags, for content and for post effects, and on two generation counters that tell whether a
 * finished image still matches the current state. An effect is split in two: its entry in
 * m_postEffects and its live parameters in m_parameters, joined by the identifier, which therefore
 * has to be unique. The undoable edits at the end of the list code wrap the plain ones and
 * register their own reverse.
 */
#include "Sources/Core3/GX3DataProvider2D.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspacePrivate.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// The caches compare sizes exactly: a size a hair away is another size.
bool sameSize(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

const QString kVisible = GXPropertyDict::key_visible;
const QString kPan = GXPropertyDict::key_pan;
const QString kDataRefSuffix = QStringLiteral("_dataRef");
const QString kComposition = QStringLiteral("composition");

// Bounds on what an archive may hold, far above anything the application
// writes.
constexpr qsizetype kMaximumIdentifierLength = 1024;
constexpr qsizetype kMaximumParameterCount = 4096;
constexpr qint64 kMaximumCompositionBytes = qint64(64) * 1024 * 1024;
// The largest side a content image may have in pixels: what the imaging
// engine renders at most.
constexpr double kMaximumPixelSide = 65536.0;

using PropertyListValues::isFiniteNumber;
using PropertyListValues::isNumber;
using PropertyListValues::isString;
using PropertyListValues::isMap;
using GXWorkspacePrivate::lastPathComponent;

// "Visible" and the other switches: a boolean or a number that is not 0.
bool isTrue(const QVariant& value)
{
    return isNumber(value) && value.toDouble() != 0.0;
}

// Narrows to single precision, the form in which convertOldParameters stores its results.
QVariant single(double value)
{
    return QVariant(float(value));
}

// The dot counts only inside the last path component and not as its first character. "a/b.c" gives
// "a/b", while "a.b/c" and ".name" come back unchanged.
QString withoutExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? name.left(dot) : name;
}

// Quartz Composer compositions are property lists; anything else stored as
// one is not a composition.
bool looksLikeComposition(const QByteArray& data)
{
    // A binary property list starts with its marker. The XML form may have a declaration and a
    // document type before the tag, so the first 1024 bytes are searched.
    return data.startsWith("bplist") || data.left(1024).contains("<plist");
}

// A missing dictionary passes, since parameters are optional. One that is present must be a map
// within the size bound and hold no infinite or NaN numbers; values of other kinds pass here and
// are sorted out when the effect is archived again.
Status checkParameters(const QVariantMap& entry, const QString& key, qsizetype index)
{
    if (!entry.contains(key))
        return success();
    const QVariant value = entry.value(key);
    if (!isMap(value))
        return Status::failure(QStringLiteral("effect %1: \"%2\" is not a dictionary").arg(index).arg(key));
    const QVariantMap parameters = value.toMap();
    if (parameters.size() > kMaximumParameterCount)
        return Status::failure(QStringLiteral("effect %1: %2 parameters").arg(index).arg(parameters.size()));
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (isNumber(it.value()) && !std::isfinite(it.value().toDouble()))
            return Status::failure(QStringLiteral("effect %1: \"%2\" is not a finite number").arg(index).arg(it.key()));
    }
    return success();
}

// The source's outlines for a size, warped by the envelope: placed at the
// origin unless the envelope is grid-driven or the content is a pen path
// (both keep the coordinates they were drawn in). The main thread warps with
// the layer's unit, a background render with its own copy.
GXBezierPathArray warpedOutlines(const std::shared_ptr<const GXBezierPathArray>& outlines, const QSizeF& size,
                                 GX3TransformUnit2D* unit, bool penSource)
{
    // Null stands for no outlines at this size and becomes an empty array, so callers handle one
    // kind of nothing.
    if (!outlines)
        return GXBezierPathArray();
    // The source hands out its cache read-only: work on a copy. The target
    // size sets how finely the unit subdivides before bending.
    GXBezierPathArray array = outlines->copy();
    array.setTargetSize(size);
    // An array that is empty, or whose first path is empty, goes back unbent and unmoved;
    // silhouetteOutline tests the same condition before it stretches.
    if (array.isEmpty() || array.objectAtIndex(0).isEmpty())
        return array;

    GXBezierPathArray warped;
    if (unit) {
        // An envelope that yields no result gives an empty array rather than the unbent outlines,
        // so a failed warp draws nothing.
        std::optional<GXBezierPathArray> result = unit->transformBezierPathArray(array);
        if (!result)
            return GXBezierPathArray();
        warped = std::move(*result);
    } else {
        warped = std::move(array);
    }
    const bool keepPosition = (unit && unit->isSplineTransform()) || penSource;
    if (!keepPosition)
        warped.translateToZero();
    return warped;
}

// The union of warped outlines, stretched over the size unless a grid gives
// it its shape.
std::optional<BezierPath> silhouetteOutline(const GXBezierPathArray& warped, const QSizeF& size, bool splineTransform)
{
    // unionPath may give no outline at all, which is passed on as nullopt. The stretch needs a
    // real first path, the same condition under which warpedOutlines bends.
    std::optional<BezierPath> outline = warped.unionPath();
    if (!splineTransform && !warped.isEmpty() && !warped.objectAtIndex(0).isEmpty() && outline)
        GXToolBox::stretchPath(&*outline, size);
    return outline;
}

// The content in white: a picture into the rectangle, an outline scaled so
// that its bounds fill the rectangle's size, from the coordinate origin.
void drawSilhouette(QPainter& painter, const QRectF& rect, const Image& picture,
                    const std::optional<BezierPath>& outline)
{
    // A picture takes precedence: the outline is looked at only when the picture is null.
    if (!picture.isNull()) {
        picture.drawInRect(painter, rect, QRectF(), QPainter::CompositionMode_SourceOver, 1.0, false);
        return;
    }
    // Written as negated comparisons so that NaN sides are turned away together with zero and
    // negative ones.
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0) || !outline || outline->isEmpty())
        return;
    // An outline without area in either direction (a lone line) covers
    // nothing; scaling it to fill would divide by zero.
    const QRectF bounds = outline->bounds();
    if (!(bounds.width() > 0.0) || !(bounds.height() > 0.0))
        return;
    // Works on a copy because the outline is handed in read-only. Bounds of 50 by 20 drawn into
    // 100 by 100 are scaled by 2 and 5. The scaling is about the origin, so an outline starting at
    // x = 10 then starts at x = 20.
    BezierPath filled = *outline;
    filled.transformUsingAffineTransform(
        QTransform::fromScale(rect.width() / bounds.width(), rect.height() / bounds.height()));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    filled.fill(painter);
    painter.restore();
}

// A pixel size: the size times the scale, each side rounded up. Nothing for
// sizes or scales that are not finite, negative, or too large to render.
std::optional<QSizeF> pixelSizeFor(const QSizeF& size, double scale)
{
    // 33.4 by 10 at scale 2 is 66.8 by 20 and becomes 67 by 20, so no partly covered pixel is cut
    // off. Zero sides pass and give an empty size.
    const double w = std::ceil(size.width() * scale);
    const double h = std::ceil(size.height() * scale);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.0 || h < 0.0 || w > kMaximumPixelSide
        || h > kMaximumPixelSide)
        return std::nullopt;
    return QSizeF(w, h);
}

// An infinite extent, such as that of a plain colour image, counts as no size, just like an empty
// image. ciImageForRect relies on this to return before it divides by the width and height.
QSizeF extentSize(const CIImage& image)
{
    if (image.isEmpty())
        return QSizeF(0.0, 0.0);
    const QRectF extent = image.extent();
    return CIImage::isInfinite(extent) ? QSizeF(0.0, 0.0) : extent.size();
}

} // namespace

// An archived entry as the archive and the pasteboard bring it: checked
// before any of it is used.
Status GX3DataProvider2D::checkArchivedEntry(const QVariant& value, qsizetype index)
{
    using S = Status;
    if (!isMap(value))
        return S::failure(QStringLiteral("effect %1 is not a dictionary").arg(index));
    const QVariantMap entry = value.toMap();
    // The identifier is the one field an entry must have, because parameters and live filters are
    // looked up by it. The fields checked below may be missing, but must have the right type when
    // present.
    const QVariant id = entry.value(key_postEffectId);
    if (!isString(id) || id.toString().isEmpty() || id.toString().size() > kMaximumIdentifierLength)
        return S::failure(QStringLiteral("effect %1 has no usable \"id\"").arg(index));
    for (const QString& key : {key_postEffectFilterId, key_postEffectName, key_postEffectTitle}) {
        if (entry.contains(key) && !isString(entry.value(key)))
            return S::failure(QStringLiteral("effect %1: \"%2\" is not text").arg(index).arg(key));
    }
    if (entry.contains(key_postEffectData) && entry.value(key_postEffectData).metaType().id() != QMetaType::QByteArray)
        return S::failure(QStringLiteral("effect %1: \"data\" is not data").arg(index));
    for (const QString& key : {key_compositionEffectsParam, key_compositionEffectsParamExt}) {
        if (Status checked = checkParameters(entry, key, index); !checked)
            return checked;
    }
    return success();
}

// The archived effects of a provider dictionary, checked before any of them
// is used.
struct GX3DataProvider2D::ArchivedEffects
{
    // Data that holds a composition (the old single-composition mode).
    std::optional<QByteArray> composition;
    // No value means the archive has no list and the current effects stay. An empty list is a
    // value too, and makes readEffects clear them.
    std::optional<std::vector<QVariantMap>> list;
};

// Reads without touching a provider and gives up at the first bad entry, so deserialize can refuse
// an archive before the effect list has changed. Composition data that is not a property list is
// merely skipped, but a value of the wrong type refuses the whole archive.
Result<GX3DataProvider2D::ArchivedEffects> GX3DataProvider2D::readArchivedEffects(const QVariantMap& dict)
{
    using R = Result<ArchivedEffects>;
    ArchivedEffects effects;

    if (dict.contains(GX3DataProvider2D::key_compositionInEffect)) {
        const QVariant value = dict.value(GX3DataProvider2D::key_compositionInEffect);
        if (value.metaType().id() != QMetaType::QByteArray)
            return R::failure(QStringLiteral("\"composition in effect\" is not data"));
        const QByteArray data = value.toByteArray();
        if (looksLikeComposition(data))
            effects.composition = data;
        else
            qCInfo(lcLayer) << "2D provider archive: \"composition in effect\" holds no composition; ignored";
    }

    if (dict.contains(GX3DataProvider2D::key_compositionEffectsList)) {
        const QVariant value = dict.value(GX3DataProvider2D::key_compositionEffectsList);
        if (value.metaType().id() != QMetaType::QVariantList)
            return R::failure(QStringLiteral("\"composition effects list\" is not a list"));
        const QVariantList list = value.toList();
        if (list.size() > maximumPostEffectCount)
            return R::failure(QStringLiteral("%1 post effects").arg(list.size()));
        std::vector<QVariantMap> entries;
        entries.reserve(size_t(list.size()));
        // A repeated identifier would make two entries share one parameter dictionary, so it
        // refuses the archive instead of dropping the later entry.
        QSet<QString> identifiers;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (Status checked = GX3DataProvider2D::checkArchivedEntry(list.at(i), i); !checked)
                return R::failure(checked.error());
            const QVariantMap entry = list.at(i).toMap();
            const QString id = entry.value(GX3DataProvider2D::key_postEffectId).toString();
            if (identifiers.contains(id))
                return R::failure(QStringLiteral("effect %1 repeats an \"id\"").arg(i));
            identifiers.insert(id);
            entries.push_back(entry);
        }
        effects.list = std::move(entries);
    }
    return effects;
}

GX3DataProvider2D::GX3DataProvider2D(QObject* parent)
    : QObject(parent), m_postEffect(std::make_unique<GXPropertyDict>())
{
}

GX3DataProvider2D::~GX3DataProvider2D()
{
    // These connections call straight into this object. The base class would cut them only after
    // the members are destroyed, and a signal in between would reach a half-destroyed provider.
    // The unit and the dictionaries are held by shared pointers, so they may also outlive it.
    QObject::disconnect(m_unitConnection);
    for (auto& [identifier, slot] : m_parameters)
        QObject::disconnect(slot.connection);
}

// ---- Cache validity -----------------------------------------------------------

bool GX3DataProvider2D::cacheValid() const
{
    // The post-effect flag counts only while an effect is visible. With none visible, a stale
    // post-effect image does not make the provider look invalid.
    if (!isPostEffect())
        return m_cacheValid.load();
    return m_cacheValid.load() && m_cachePostEffectsValid.load();
}

void GX3DataProvider2D::setCacheValid(bool valid)
{
    // Images made before an invalidation show the old content.
    if (!valid)
        ++m_contentGeneration;
    // Observers hear of every invalidation of the content, also when a stale
    // post-effect image already made the provider look invalid: an edit that
    // installs a visible effect must still be announced.
    const bool before = cacheValid();
    // The exchange tells whether the content itself was valid. With a visible effect whose image
    // is stale, cacheValid() is false before and after, yet a content flag going from true to
    // false is still announced. A second invalidation in a row finds it false already and emits
    // nothing, though the generation has moved on.
    const bool storedBefore = m_cacheValid.exchange(valid);
    const bool after = cacheValid();
    if (after != before || (storedBefore && !valid))
        emit cacheValidChanged(after);
}

// ---- Source and transform unit ------------------------------------------------

void GX3DataProvider2D::assignDataSource(GX3DataSource* source)
{
    if (source == m_dataSource.data())
        return;
    // A null argument does not detach the present source; it only marks the content stale.
    if (source) {
        {
            std::lock_guard guard(m_lock);
            m_dataSource = source;
            // The recorded size described the old source's content. The signals below are emitted
            // outside this guard's scope, so their slots do not run under a lock taken here.
            m_size = QSizeF(0.0, 0.0);
        }
        emit dataSourceChanged();
    }
    setCacheInvalidate();
}

void GX3DataProvider2D::setTransformUnit(std::shared_ptr<GX3TransformUnit2D> unit)
{
    // The old unit is disconnected first, so that its later edits cannot invalidate this provider.
    // The new connection is direct, which puts the flag down before the unit's own setter returns.
    // A null unit is allowed and leaves outlines unbent.
    QObject::disconnect(m_unitConnection);
    {
        std::lock_guard guard(m_lock);
        m_transformUnit = std::move(unit);
    }
    if (m_transformUnit)
        m_unitConnection = connect(m_transformUnit.get(), &GX3TransformUnit2D::cacheValidChanged, this,
                                   &GX3DataProvider2D::onTransformUnitCacheValidChanged,
                                   Qt::DirectConnection);
    emit transformUnitChanged();
    setCacheInvalidate();
}

void GX3DataProvider2D::onTransformUnitCacheValidChanged(bool valid)
{
    // The unit marks itself valid after every warp, silently; only a change
    // of envelope reaches here, and only that needs new outlines.
    if (!valid)
        setCacheInvalidate();
}

// ---- Simple questions ---------------------------------------------------------

void GX3DataProvider2D::assignSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    m_size = size;
}

QSizeF GX3DataProvider2D::extendSize() const
{
    std::lock_guard guard(m_lock);
    return m_size;
}

qint32 GX3DataProvider2D::sourceType() const
{
    // The source is read through a pointer that may be null, and -1 then stands for no source,
    // which isSourcePath counts as neither text nor shape.
    GX3DataSource* source = m_dataSource.data();
    return source ? source->sourceType() : -1;
}

bool GX3DataProvider2D::isSourcePath() const
{
    const qint32 type = sourceType();
    return type == GX3SourceTypeText || type == GX3SourceTypeShape;
}

// Outline content becomes an image provider as soon as one effect is visible, because filters work
// on pixels.
bool GX3DataProvider2D::isImageProvider() const
{
    GX3DataSource* source = m_dataSource.data();
    return (source && source->isImageSource()) || isPostEffect();
}

bool GX3DataProvider2D::isPenSource() const
{
    // By class name: pen paths and the shapes built on them keep their
    // position, whatever header declares them.
    GX3DataSource* source = m_dataSource.data();
    // QObject::inherits compares class names up the whole inheritance chain, so subclasses count
    // as well.
    return source && source->inherits("GX3PenDataSource");
}

// ---- Outlines -----------------------------------------------------------------

GXBezierPathArray GX3DataProvider2D::instantBezierPathArrayForSize(const QSizeF& size)
{
    // bezierPathForSize calls this with m_lock already held, so the mutex has to be recursive. The
    // result is computed anew on each call and not cached.
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return GXBezierPathArray();
    return warpedOutlines(source->bezierPathArrayForSize(size), size, m_transformUnit.get(), isPenSource());
}

// Answers from m_bezierPathCache when the content is valid and the size matches m_size, and
// otherwise rebuilds it from the source. The cache is returned as a copy, so callers may transform
// what they get.
std::optional<BezierPath> GX3DataProvider2D::bezierPathForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    // A picture has no outline.
    if (!source || source->isImageSource())
        return std::nullopt;

    GX3TransformUnit2D* unit = m_transformUnit.get();
    const bool splineTransform = unit && unit->isSplineTransform();

    if (!m_cacheValid.load() || !sameSize(size, m_size)) {
        // Emptied before the rebuild, so that a warp that throws leaves no old outline behind.
        m_bezierPathCache.reset();
        m_bezierPathCache = silhouetteOutline(instantBezierPathArrayForSize(size), size, splineTransform);
        // Refilled: valid again, without telling anyone.
        m_cacheValid.store(true);
    }

    // A grid gives the outline its shape and place; any other envelope's
    // outline fills the size asked for.
    if (!splineTransform && !sameSize(size, m_size) && m_bezierPathCache && !m_bezierPathCache->isEmpty()) {
        // The size is recorded once the outline has been fitted to it, which lets the next request
        // of that size come from the cache. A grid-shaped outline is neither stretched nor
        // recorded here.
        GXToolBox::stretchPath(&*m_bezierPathCache, size);
        m_size = size;
    }
    return m_bezierPathCache;
}

// ---- Post-effect list ---------------------------------------------------------

bool GX3DataProvider2D::isPostEffect() const
{
    // One visible effect is enough. An entry without installed parameters has no visibility switch
    // and counts as hidden.
    for (const QVariantMap& entry : m_postEffects) {
        const GXPropertyDict* parameters = parametersForPostEffect(entry.value(key_postEffectId).toString());
        if (parameters && isTrue(parameters->value(kVisible)))
            return true;
    }
    return false;
}

QVariantList GX3DataProvider2D::postEffects() const
{
    QVariantList list;
    list.reserve(qsizetype(m_postEffects.size()));
    for (const QVariantMap& entry : m_postEffects)
        list.append(entry);
    return list;
}

// Unusable entries are skipped with a warning instead of refusing the list, and of two entries
// with one identifier the first stays. Parameters inside an entry are stripped and not installed:
// they live in m_parameters and arrive through assignParameters.
void GX3DataProvider2D::setPostEffects(const QVariantList& list)
{
    std::vector<QVariantMap> entries;
    QSet<QString> identifiers;
    for (const QVariant& value : list) {
        const QVariantMap entry = value.toMap();
        const QString id = entry.value(key_postEffectId).toString();
        if (!isMap(value) || id.isEmpty() || identifiers.contains(id)) {
            qCWarning(lcLayer) << "Post effect without a usable identifier dropped";
            continue;
        }
        identifiers.insert(id);
        QVariantMap kept = entry;
        kept.remove(kComposition);
        kept.remove(key_compositionEffectsParam);
        entries.push_back(std::move(kept));
    }
    // The new entries make their live filters afresh.
    m_pipeline.forgetFilters();
    m_postEffects = std::move(entries);
    emit postEffectsChanged();
}

// An index out of range gives an empty map and a warning, so callers can tell it by the missing
// identifier.
QVariantMap GX3DataProvider2D::postEffectAtIndex(qsizetype index) const
{
    if (index < 0 || index >= postEffectCount()) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Invalid post effect index %1").arg(index);
        return QVariantMap();
    }
    return m_postEffects[size_t(index)];
}

qint64 GX3DataProvider2D::indexOfPostEffectWithIdentifier(const QString& identifier) const
{
    for (size_t i = 0; i < m_postEffects.size(); ++i) {
        if (m_postEffects[i].value(key_postEffectId).toString() == identifier)
            return qint64(i);
    }
    return notFound;
}

// The live filter is asked for by the entry's identifier, not just by its filter name, so that two
// effects using the same filter can be told apart. Null is returned for a bad index, an entry
// without a filter name, and the whole single-composition mode.
std::shared_ptr<CIFilter> GX3DataProvider2D::compositionAtIndex(qsizetype index)
{
    if (isSingleCompositionMode() || index < 0 || index >= postEffectCount())
        return nullptr;
    const QVariantMap& entry = m_postEffects[size_t(index)];
    const QString filterName = entry.value(key_postEffectFilterId).toString();
    if (filterName.isEmpty())
        return nullptr; // a composition: nothing runs it here
    return m_pipeline.liveFilter(entry.value(key_postEffectId).toString(), filterName);
}

bool GX3DataProvider2D::isPostEffectAvailableAtIndex(qsizetype index) const
{
    if (index < 0 || index >= postEffectCount())
        return false;
    const QString filterName = m_postEffects[size_t(index)].value(key_postEffectFilterId).toString();
    if (filterName.isEmpty())
        return false;
    // The answer comes from the filter registry, so the catalog has to be registered before it is
    // asked.
    GXFilterCatalog::registerAll();
    return CIFilter::isRegistered(filterName);
}

// The filter name wins over the display name: "GXBlurFilter" gives "{GXBlurFilter}" followed by
// the UUID, a composition "glow.qtz" gives "{glow}" and the UUID, and with neither it is the bare
// UUID.
QString GX3DataProvider2D::makePostEffectIdentifier(const QString& filterName, const QString& name)
{
    const QString uuid = GXToolBox::stringWithUUID();
    if (!filterName.isEmpty())
        return QStringLiteral("{%1}%2").arg(filterName, uuid);
    if (!name.isEmpty())
        return QStringLiteral("{%1}%2").arg(withoutExtension(name), uuid);
    return uuid;
}

namespace {

// A filter effect keeps the name as its title. A composition keeps the full name and derives the
// title from it: "Effects/glow.qtz" is stored as it is, with the title "glow". The presence of the
// filter key is what later tells the two kinds apart.
QVariantMap makeEntry(const QString& filterName, const QString& name, const QString& identifier)
{
    QVariantMap entry;
    if (!filterName.isEmpty()) {
        entry.insert(GX3DataProvider2D::key_postEffectFilterId, filterName);
        if (!name.isEmpty())
            entry.insert(GX3DataProvider2D::key_postEffectTitle, name);
    } else if (!name.isEmpty()) {
        entry.insert(GX3DataProvider2D::key_postEffectName, name);
        entry.insert(GX3DataProvider2D::key_postEffectTitle, withoutExtension(lastPathComponent(name)));
    }
    entry.insert(GX3DataProvider2D::key_postEffectId, identifier);
    return entry;
}

} // namespace

QString GX3DataProvider2D::insertPostEffectWithFilterID(const QString& filterName, const QString& name,
                                                        qsizetype index)
{
    const QString identifier = makePostEffectIdentifier(filterName, name);
    // The entry goes in without parameters, so isPostEffect does not count it as visible until
    // assignParameters has supplied some.
    insertPostEffectWithDictionary(makeEntry(filterName, name, identifier), index);
    return identifier;
}

void GX3DataProvider2D::insertEntry(QVariantMap entry, qsizetype index)
{
    // An index past the end appends and a negative one inserts at the front. Undo can therefore
    // hand in an old position although the list has changed length since.
    index = std::clamp<qsizetype>(index, 0, postEffectCount());
    m_postEffects.insert(m_postEffects.begin() + index, std::move(entry));
    emit postEffectsChanged();
}

QVariantMap GX3DataProvider2D::takeEntry(qsizetype index)
{
    // The caller must have checked the index. The parameters stay in m_parameters, which is what
    // movePostEffect needs to put the same effect back elsewhere.
    QVariantMap entry = std::move(m_postEffects[size_t(index)]);
    m_postEffects.erase(m_postEffects.begin() + index);
    // The live filter belongs to the entry.
    m_pipeline.forgetFilter(entry.value(key_postEffectId).toString());
    emit postEffectsChanged();
    return entry;
}

bool GX3DataProvider2D::insertPostEffectWithDictionary(const QVariantMap& dictionary, qsizetype index)
{
    // Pasted effects come from outside like archived ones.
    if (Status checked = checkArchivedEntry(dictionary, index); !checked) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Post effect not inserted: %1").arg(checked.error());
        return false;
    }
    const QString identifier = dictionary.value(key_postEffectId).toString();
    // Parameters and live filters are keyed by the identifier, so a second entry with the same one
    // would take over those of the first.
    if (indexOfPostEffectWithIdentifier(identifier) != notFound) {
        qCWarning(lcLayer) << "Post effect with an identifier the list has not inserted";
        return false;
    }

    // Without a parameter dictionary this stays empty and whatever is installed under the
    // identifier is kept; movePostEffect depends on that. The extension dictionary is merged in on
    // top and wins where both have a key, but counts for nothing on its own.
    std::optional<QVariantMap> parameters;
    if (isMap(dictionary.value(key_compositionEffectsParam))) {
        parameters = dictionary.value(key_compositionEffectsParam).toMap();
        const QVariantMap ext = dictionary.value(key_compositionEffectsParamExt).toMap();
        for (auto it = ext.constBegin(); it != ext.constEnd(); ++it)
            parameters->insert(it.key(), it.value());
    }

    QVariantMap entry = dictionary;
    entry.remove(kComposition);
    entry.remove(key_compositionEffectsParam);
    insertEntry(std::move(entry), index);

    if (parameters) {
        auto dict = std::make_shared<GXPropertyDict>();
        // The values go in before assignParameters connects the change signal, so filling the
        // dictionary does not count as a user's edit.
        dict->setValuesWithoutBindingsForKeysWithDictionary(*parameters);
        assignParameters(std::move(dict), identifier);
    }
    dropImageCache();
    setCacheInvalidate();
    return true;
}

void GX3DataProvider2D::removePostEffectAtIndexes(const IndexSet& indexes)
{
    // Indexes outside the list are ignored, and if none is left nothing is emitted or invalidated.
    std::vector<qsizetype> valid;
    for (qsizetype index : indexes) {
        if (index >= 0 && index < postEffectCount())
            valid.push_back(index);
    }
    if (valid.empty())
        return;
    // Parameters and live filters are released while the entries are still in place, because the
    // identifiers are read from them.
    for (qsizetype index : valid)
        dropParameters(m_postEffects[size_t(index)].value(key_postEffectId).toString());
    for (qsizetype index : valid)
        m_pipeline.forgetFilter(m_postEffects[size_t(index)].value(key_postEffectId).toString());
    // From the back, so that the indexes still hold.
    for (auto it = valid.rbegin(); it != valid.rend(); ++it)
        m_postEffects.erase(m_postEffects.begin() + *it);
    emit postEffectsChanged();
    setCacheInvalidate();
}

void GX3DataProvider2D::dropParameters(const QString& identifier)
{
    auto it = m_parameters.find(identifier);
    if (it == m_parameters.end())
        return;
    // The order matters: m_postEffect holds a bare object pointer to the dictionary, while the
    // slot shares its ownership. The container has to let go before the slot is erased, or it
    // could be left with a dangling pointer.
    QObject::disconnect(it->second.connection);
    m_postEffect->removeObjectForKey(identifier);
    m_parameters.erase(it);
}

void GX3DataProvider2D::installParameters(const QString& identifier, std::shared_ptr<GXPropertyDict> dictionary,
                                          bool observe)
{
    // Creates an empty slot for a new identifier or reuses the existing one. The old connection is
    // cut first, so edits to the replaced dictionary no longer reach this provider.
    ParameterSlot& slot = m_parameters[identifier];
    QObject::disconnect(slot.connection);
    slot.connection = {};
    // The replaced dictionary lives until the container lets go of it below.
    std::shared_ptr<GXPropertyDict> replaced = std::move(slot.dictionary);
    slot.dictionary = std::move(dictionary);
    // The direct connection makes an edit of a parameter mark the post-effect image stale before
    // the edit returns, so a draw that follows at once cannot use the old image.
    if (observe)
        slot.connection = connect(slot.dictionary.get(), &GXPropertyDict::updateTriggerChanged, this,
                                  [this] { togglePostEffectChangeTrigger(); }, Qt::DirectConnection);
    // The container stores just the object pointer; ownership stays with the slot, so the two have
    // to be changed together, as here and in dropParameters.
    m_postEffect->setValue(identifier, QVariant::fromValue(static_cast<QObject*>(slot.dictionary.get())));
}

// The usual way to attach parameters: the dictionary is observed from now on, and the content is
// marked stale because a visible effect may have appeared or gone.
bool GX3DataProvider2D::assignParameters(std::shared_ptr<GXPropertyDict> parameters, const QString& identifier)
{
    if (!parameters) {
        qCWarning(lcLayer) << "assignParameters with nil property";
        return false;
    }
    installParameters(identifier, std::move(parameters), true);
    setCacheInvalidate();
    return true;
}

GXPropertyDict* GX3DataProvider2D::parametersForPostEffect(const QString& identifier) const
{
    auto it = m_parameters.find(identifier);
    return it == m_parameters.end() ? nullptr : it->second.dictionary.get();
}

// Gives the parameter values alone. The entry with its parameters folded in comes from
// dictionaryForPostEffectWithIdentifier.
std::optional<QVariantMap> GX3DataProvider2D::postEffectWithIdentifier(const QString& identifier) const
{
    const GXPropertyDict* parameters = parametersForPostEffect(identifier);
    if (!parameters)
        return std::nullopt;
    return parameters->dictionary();
}

// Builds the form that insertPostEffectWithDictionary accepts, so that an effect can be removed
// and put back with its current settings. An unknown identifier gives an empty map.
QVariantMap GX3DataProvider2D::dictionaryForPostEffectWithIdentifier(const QString& identifier) const
{
    const qint64 index = indexOfPostEffectWithIdentifier(identifier);
    if (index == notFound)
        return QVariantMap();
    QVariantMap dictionary = m_postEffects[size_t(index)];
    dictionary.remove(kComposition);
    if (const GXPropertyDict* parameters = parametersForPostEffect(identifier)) {
        dictionary.insert(key_compositionEffectsParam, parameters->dictionary());
        // The parameters hold the placement as it is now; the one the entry
        // was read with would override it when the form is inserted again.
        dictionary.remove(key_compositionEffectsParamExt);
    }
    return dictionary;
}

void GX3DataProvider2D::setPostEffect(const GXPropertyDict& container)
{
    // Copies first: the container given may be our own.
    QVariantMap content;
    std::map<QString, ParameterSlot> copies;
    const QVariantMap& source = container.dictionary();
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        const auto* parameters = qobject_cast<const GXPropertyDict*>(KeyValue::objectFromValue(it.value()));
        if (!parameters) {
            content.insert(it.key(), it.value());
            continue;
        }
        // Nested dictionaries are copied one by one, so later edits on either side do not show on
        // the other. Values that are not dictionaries are carried over as they are.
        std::shared_ptr<GXPropertyDict> copy(parameters->copy().release());
        content.insert(it.key(), QVariant::fromValue(static_cast<QObject*>(copy.get())));
        copies[it.key()].dictionary = std::move(copy);
    }
    for (auto& [identifier, slot] : m_parameters)
        QObject::disconnect(slot.connection);
    // The container is switched to the new object pointers while the old slots still keep the old
    // dictionaries alive; replacing m_parameters first could leave it pointing at destroyed
    // objects.
    m_postEffect->setDictionary(content);
    m_parameters = std::move(copies);
}

// Null both for an empty list and for a first entry that has no parameters installed.
GXPropertyDict* GX3DataProvider2D::firstPostEffect() const
{
    if (m_postEffects.empty())
        return nullptr;
    return parametersForPostEffect(m_postEffects.front().value(key_postEffectId).toString());
}

void GX3DataProvider2D::setPostEffectChangeTrigger(bool trigger)
{
    if (trigger == m_postEffectChangeTrigger)
        return;
    m_postEffectChangeTrigger = trigger;
    emit postEffectChangeTriggerChanged(trigger);
}

void GX3DataProvider2D::togglePostEffectChangeTrigger()
{
    // The generation lets finishBackgroundRender see that parameters changed while it ran, and the
    // flag makes the next request apply the effects again. Only the post-effect image is stale;
    // the content image below it can be reused.
    ++m_postEffectGeneration;
    m_cachePostEffectsValid.store(false);
    // The value of the trigger means nothing in itself. Flipping it makes sure it differs from the
    // last one, so setPostEffectChangeTrigger does not swallow the signal.
    setPostEffectChangeTrigger(!m_postEffectChangeTrigger);
}

void GX3DataProvider2D::setPostEffectPath(const QVariant& path)
{
    const int type = path.metaType().id();
    // An invalid variant is accepted and clears the path, which ends the single-composition mode.
    if (path.isValid() && type != QMetaType::QString && type != QMetaType::QByteArray) {
        qCWarning(lcLayer) << "Post-effect path is neither a path nor composition data; ignored";
        return;
    }
    m_postEffectPath = path;
    emit postEffectPathChanged();
    dropImageCache();
    setCacheInvalidate();
}

// An empty string or empty data counts as no composition, just like a value of another type.
bool GX3DataProvider2D::isSingleCompositionMode() const
{
    const int type = m_postEffectPath.metaType().id();
    if (type == QMetaType::QString)
        return !m_postEffectPath.toString().isEmpty();
    if (type == QMetaType::QByteArray)
        return !m_postEffectPath.toByteArray().isEmpty();
    return false;
}

QString GX3DataProvider2D::packageFolder() const
{
    return m_pipeline.packageFolder();
}

void GX3DataProvider2D::setPackageFolder(const QString& folder)
{
    if (!m_pipeline.setPackageFolder(folder))
        return;
    // Effects name their textures relative to this folder, so an image made with the old one may
    // show another picture or lack it.
    m_cachePostEffectsValid.store(false);
    dropImageCache();
    setCacheInvalidate();
}

void GX3DataProvider2D::dropImageCache()
{
    m_imageCache = Image();
    // The largest value stands for no image: the content generation counts up one by one and does
    // not reach it, so imageForSize cannot take the emptied bitmap for a current one. The engine
    // images are left alone.
    m_imageCacheGeneration = std::numeric_limits<quint64>::max();
}

// ---- Undoable list edits ------------------------------------------------------

QVariantMap GX3DataProvider2D::defaultParametersForFilter(const QString& filterName)
{
    GXFilterCatalog::registerAll();
    // An unknown filter gives an empty map, which addPostEffect takes as a refusal. A known one
    // gives at least the visibility switch, so the two cases cannot be confused.
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(filterName);
    if (!filter)
        return QVariantMap();

    // The textures the effects menu starts each effect with.
    static const QMap<QString, QString> defaultTextures{
        {QStringLiteral("GXDistortionFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXSideDistortionFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXRoundnessFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXBrushFilter"), QStringLiteral("Masks/clouds.jpg")},
        {QStringLiteral("GXOuterDefectsFilter"), QStringLiteral("Masks/Mask13.jpg")},
        {QStringLiteral("GXErosionFilter"), QStringLiteral("Masks/Mask27.jpg")},
        {QStringLiteral("GXMaskFilter"), QStringLiteral("Masks/Mask13.jpg")},
        {QStringLiteral("GXBlurFilter"), QStringLiteral("Masks/clouds.jpg")},
    };

    // The pipeline's own inputs are set on every application, never stored.
    static const QStringList pipelineKeys{kCIInputImageKey, GXFilter::inputHeightKey, GXFilter::inputDrawScaleKey,
                                          GXFilter::inputEffectsScaleFactorKey};
    QVariantMap parameters{{kVisible, true}};
    const QVariantMap attributes = CIFilter::attributesForFilterName(filterName);
    const QStringList keys = filter->inputKeys();
    for (const QString& key : keys) {
        if (pipelineKeys.contains(key))
            continue;
        const QVariantMap input = attributes.value(key).toMap();
        // Only numeric inputs get a starting value here. Images and other kinds are passed over,
        // and a texture is added below by its reference.
        if (input.value(kCIAttributeClass).toString() != QLatin1String("NSNumber"))
            continue;
        const QVariant defaultValue = input.value(kCIAttributeDefault);
        // An input that declares no numeric default starts at 0, so the key exists from the
        // beginning.
        parameters.insert(key, isNumber(defaultValue) ? defaultValue : QVariant(0.0));
    }
    // The texture is stored as a path under the input's key with the "_dataRef" suffix, not as an
    // image; text can be archived. Filters missing from the table start with the clouds picture.
    if (keys.contains(GXFilter::inputTextureKey))
        parameters.insert(GXFilter::inputTextureKey + kDataRefSuffix,
                          defaultTextures.value(filterName, QStringLiteral("Masks/clouds.jpg")));
    // Both axes are kept together as one point, so the filter must have both inputs.
    if (keys.contains(GXFilter::inputXPanKey) && keys.contains(GXFilter::inputYPanKey))
        parameters.insert(kPan, QPointF(0.0, 0.0));
    return parameters;
}

// Builds a complete entry with its default parameters and passes it to insertPostEffect. An empty
// string reports that nothing was added, for an unknown filter, for missing names or for an entry
// that was refused.
QString GX3DataProvider2D::addPostEffect(UndoManager* undo, const QString& filterName, const QString& name,
                                         qsizetype index)
{
    QVariantMap parameters;
    if (!filterName.isEmpty()) {
        parameters = defaultParametersForFilter(filterName);
        if (parameters.isEmpty()) {
            qCWarning(lcLayer).noquote()
                << QStringLiteral("No post effect named \"%1\"; nothing added").arg(filterName.left(256));
            return QString();
        }
    } else if (!name.isEmpty()) {
        parameters.insert(kVisible, true);
    } else {
        return QString();
    }
    const QString identifier = makePostEffectIdentifier(filterName, name);
    QVariantMap dictionary = makeEntry(filterName, name, identifier);
    // The parameters travel inside the entry, so that entry and settings go in together in one
    // undoable step.
    dictionary.insert(key_compositionEffectsParam, parameters);
    return insertPostEffect(undo, dictionary, index) ? identifier : QString();
}

bool GX3DataProvider2D::insertPostEffect(UndoManager* undo, const QVariantMap& dictionary, qsizetype index)
{
    const QString identifier = dictionary.value(key_postEffectId).toString();
    if (!isString(dictionary.value(key_postEffectId)) || identifier.isEmpty()
        || indexOfPostEffectWithIdentifier(identifier) != notFound) {
        qCWarning(lcLayer) << "Post effect without a new identifier not inserted";
        return false;
    }
    if (undo) {
        // The manager is held weakly because the step may run much later; if it is gone, the
        // removal simply registers no step of its own. Passing the same manager on is what makes
        // redo work, since the removal registers its reverse in turn.
        QPointer<UndoManager> manager(undo);
        undo->prepareWithInvocationTarget(this, [this, manager, identifier] {
            removePostEffect(manager.data(), identifier);
        });
    }
    return insertPostEffectWithDictionary(dictionary, index);
}

bool GX3DataProvider2D::removePostEffect(UndoManager* undo, const QString& identifier)
{
    const qint64 index = indexOfPostEffectWithIdentifier(identifier);
    if (index == notFound)
        return false;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        // Taken before the removal, because the parameters are dropped along with the entry and
        // could not be read afterwards.
        const QVariantMap dictionary = dictionaryForPostEffectWithIdentifier(identifier);
        undo->prepareWithInvocationTarget(this, [this, manager, dictionary, index] {
            insertPostEffect(manager.data(), dictionary, qsizetype(index));
        });
    }
    removePostEffectAtIndexes({qsizetype(index)});
    return true;
}

// The target is a gap between entries, counted in the list before the move, so it runs from 0 up
// to and including the count.
bool GX3DataProvider2D::movePostEffect(UndoManager* undo, qsizetype from, qsizetype to)
{
    const qsizetype count = postEffectCount();
    if (from < 0 || from >= count || to < 0 || to > count)
        return false;
    // Taking the entry out shifts the later ones down by one. Moving 1 to gap 3 ends at index 2,
    // while moving 3 to gap 1 ends at index 1. Gaps from and from + 1 both mean no move.
    const qsizetype final = from < to ? to - 1 : to;
    if (final == from)
        return true;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        // The gap that leads back, counted in the list after the move. For 1 to gap 3 the entry
        // sits at 2 and returns through gap 1. For 3 to gap 1 it sits at 1 and returns through gap
        // 4, which after the shift is index 3.
        const qsizetype back = from >= to ? from + 1 : from;
        undo->prepareWithInvocationTarget(this, [this, manager, final, back] {
            movePostEffect(manager.data(), final, back);
        });
    }
    // The parameters stay in the container; the entry goes in again as a copy.
    QVariantMap entry = takeEntry(from);
    insertPostEffectWithDictionary(entry, final);
    return true;
}

bool GX3DataProvider2D::setPostEffectVisible(UndoManager* undo, const QString& identifier, bool visible)
{
    GXPropertyDict* parameters = parametersForPostEffect(identifier);
    if (!parameters)
        return false;
    const bool old = isTrue(parameters->value(kVisible));
    // Nothing changes, so no undo step is registered that would seem to do nothing when used.
    if (old == visible)
        return true;
    if (undo) {
        QPointer<UndoManager> manager(undo);
        undo->prepareWithInvocationTarget(this, [this, manager, identifier, old] {
            setPostEffectVisible(manager.data(), identifier, old);
        });
    }
    // No invalidation is made here: it comes through the dictionary's updateTriggerChanged signal,
    // which installParameters connects.
    parameters->setValue(kVisible, visible);
    return true;
}

// ---- Applying the list --------------------------------------------------------

GX3DataProvider2D::PostEffectList GX3DataProvider2D::postEffectList() const
{
    // Collects plain values instead of live dictionaries, so that a background render can hold the
    // list while the user goes on editing. Hidden effects are included and carry their visibility
    // among the parameters; an effect without parameters gets an empty map.
    PostEffectList list;
    list.singleComposition = isSingleCompositionMode();
    list.authoringMode = GXEnvironment::useTrevikEdition();
    list.packageFolder = packageFolder();
    list.effects.reserve(m_postEffects.size());
    for (const QVariantMap& entry : m_postEffects) {
        PostEffectList::Effect effect;
        effect.identifier = entry.value(key_postEffectId).toString();
        effect.filterName = entry.value(key_postEffectFilterId).toString();
        if (const GXPropertyDict* parameters = parametersForPostEffect(effect.identifier))
            effect.parameters = parameters->dictionary();
        list.effects.push_back(std::move(effect));
    }
    return list;
}

QSizeF GX3DataProvider2D::gapSize() const
{
    return m_pipeline.gapSize();
}

CIImage GX3DataProvider2D::imageByApplyingPostEffects(const PostEffectList& list, const CIImage& image,
                                                      double inputHeight, const QSizeF& size, double scale,
                                                      double effectsScaleFactor)
{
    return m_pipeline.apply(list, image, inputHeight, size, scale, effectsScaleFactor);
}

// Applies the list to an image the caller supplies and stores nothing in this provider's image
// caches. No value means that there is no source or height, or that a filter threw.
std::optional<CIImage> GX3DataProvider2D::imageWithPostEffects(const CIImage& contentImage, const QSizeF& pixelSize,
                                                               double scale, double effectsScaleFactor)
{
    const float inputHeight = inputHeightForPixelHeight(pixelSize.height());
    if (!(inputHeight > 0.0f))
        return std::nullopt;
    try {
        return imageByApplyingPostEffects(postEffectList(), contentImage, inputHeight, pixelSize, scale,
                                          effectsScaleFactor);
    } catch (const std::exception& error) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Post effects not applied: %1").arg(error.what());
        return std::nullopt;
    }
}

// Gives the margin the effects add around content of this size, in the same units. It is kept as a
// ratio so that one measurement serves other sizes: a ratio of 0.1 by 0.2 at 200 by 100 gives 20
// by 20.
QSizeF GX3DataProvider2D::gapSizeForSize(const QSizeF& size)
{
    if (!isPostEffect())
        return QSizeF(0.0, 0.0);
    QSizeF ratio = gapSize();
    // A valid cached post-effect image recorded its ratio when it was made;
    // until there is one the margin is measured.
    if (!cacheValid() || m_ciImageCachePostEffects.isEmpty()) {
        // The effects run once on a transparent picture, because only the extent of the result
        // matters. A plain colour image is infinite, so it is cropped to the size to give the
        // filters a real edge.
        const CIImage clear =
            CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(QPointF(0, 0), size));
        GX3DataSource* source = m_dataSource.data();
        const double inputHeight = source ? double(source->oneStringHeightAspect()) * size.height() : 0.0;
        const CIImage result = imageByApplyingPostEffects(postEffectList(), clear, inputHeight, size, 1.0, 1.0);
        ratio = GX3PostEffectPipeline::marginRatio(result, size);
    }
    return QSizeF(size.width() * ratio.width(), size.height() * ratio.height());
}

// ---- Content image ------------------------------------------------------------

// What drawing the content at one pixel size needs, owned by the render that
// draws it: a background render reads it while the main thread goes on
// editing the originals.
struct GX3DataProvider2D::ContentSnapshot
{
    // A picture source's picture (pixel representations only); null for
    // outline content.
    Image picture;
    // The source's outlines for the pixel size: shared read-only, a source
    // never changes an array it has handed out.
    std::shared_ptr<const GXBezierPathArray> outlines;
    bool penSource = false;
    // The envelope's settings, when the provider has a transform unit.
    bool hasEnvelope = false;
    qint32 transformType = GX3TransformUnit2D::kNoTransform;
    double factor1 = 0.0;
    double factor2 = 0.0;
    // Carried along so that the copy of the envelope works from the same seed as the provider's
    // own unit, and the random jitter does not change with the thread that draws.
    quint64 randomSeed = 0;
    std::optional<QVariantMap> grid;
};

struct GX3DataProvider2D::ContentRenderJob
{
    ContentSnapshot content;
    QSizeF pixelSize;
    // The reference height for the filters, computed on the calling thread because it asks the
    // source.
    float inputHeight = 0.0f;
    double scale = 1.0;
    double effectsScaleFactor = 1.0;
    // The list, when a post effect was visible when the render started.
    std::optional<PostEffectList> postEffects;
    // The textures the list names, loaded on the main thread.
    std::map<QString, CIImage> textures;
    // The counters as they stood at the start. If they differ from the provider's when the job
    // comes back, its images show an earlier state.
    quint64 contentGeneration = 0;
    quint64 postEffectGeneration = 0;
};

struct GX3DataProvider2D::ContentRenderResult
{
    // Stays false when the render threw, which keeps an empty result from replacing the cached
    // images.
    bool rendered = false;
    CIImage content;
    CIImage postEffects;
    std::optional<QSizeF> marginRatio;
};

namespace {

// The content drawn into a new transparent bitmap of the pixel size, as an
// engine image at the origin; empty without pixels.
CIImage silhouetteImage(const QSizeF& pixelSize, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    Image image(pixelSize);
    if (ImageFocus focus = ImageAdditions::correctedLockFocus(image)) {
        draw(*focus.painter(), QRectF(QPointF(0.0, 0.0), pixelSize));
        // The painter is closed before the picture is read below, so that the drawing is complete
        // in its pixels.
        focus.unlock();
    }
    return ImageAdditions::ciImage(image);
}

void logPostEffectFailure(const std::exception& error)
{
    qCWarning(lcLayer).noquote() << QString::fromLocal8Bit(error.what());
}

} // namespace

void GX3DataProvider2D::drawInRect(QPainter& painter, const QRectF& rect)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return;
    if (source->isImageSource()) {
        drawSilhouette(painter, rect, source->image(), std::nullopt);
        return;
    }
    // Tested before the outline is requested, so that a rectangle without area does not make
    // bezierPathForSize rebuild its cache for a useless size.
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return;
    drawSilhouette(painter, rect, Image(), bezierPathForSize(rect.size()));
}

CIImage GX3DataProvider2D::sampleImageForSize(const QSizeF& pixelSize)
{
    // Held over the whole drawing, so that source, unit and outline cache belong to one state.
    // drawInRect and bezierPathForSize lock again inside it.
    std::lock_guard guard(m_lock);
    return silhouetteImage(pixelSize, [this](QPainter& painter, const QRectF& rect) { drawInRect(painter, rect); });
}

// An aspect of 0.5 at a pixel height of 300 gives 150. Zero means there is no source, and callers
// take a height that is not positive as a reason not to run effects.
float GX3DataProvider2D::inputHeightForPixelHeight(double pixelHeight)
{
    GX3DataSource* source = m_dataSource.data();
    return source ? float(double(source->oneStringHeightAspect()) * pixelHeight) : 0.0f;
}

// First settles which content image to use, then applies the effects if one is visible, and
// finally places the result at the scaled origin. The image returned may still have the old
// resolution while a background render runs. An export always samples and leaves the stored screen
// images alone.
CIImage GX3DataProvider2D::ciImageForRect(const QRectF& rect, double scale, double effectsScaleFactor, bool isExport)
{
    const QPointF origin(rect.x() * scale, rect.y() * scale);
    const std::optional<QSizeF> pixels = pixelSizeFor(rect.size(), scale);
    if (!pixels || !std::isfinite(origin.x()) || !std::isfinite(origin.y()) || !std::isfinite(effectsScaleFactor)) {
        qCWarning(lcLayer) << "Content image not made: the rectangle or scale cannot be rendered";
        return CIImage();
    }
    const QSizeF size = *pixels;

    // A content image made before the last invalidation shows old content,
    // even when the outline readers have made the provider valid since.
    bool sampleNow = isExport || !cacheValid() || !isContentImageCurrent();

    // Zoom: the cached image, scaled, stands in while the new size renders
    // once in the background.
    if (!sampleNow && !m_cacheInProcess && !sameSize(extentSize(m_ciImageCache), size)) {
        const float inputHeight = inputHeightForPixelHeight(size.height());
        if (!(inputHeight > 0.0f))
            return CIImage();
        // False means the job could not be handed to the background, so the content is drawn here
        // and now.
        if (!startBackgroundRender(size, inputHeight, scale, effectsScaleFactor))
            sampleNow = true;
    }

    // While a background render is running this is still the image of the old size; the scale
    // factors below make it fill the new one.
    CIImage content = m_ciImageCache;
    if (sampleNow) {
        content = sampleImageForSize(size);
        if (isExport) {
            // The outline cache now holds the export's size: the next screen
            // request samples again. The screen images stay as they were.
            m_cacheValid.store(false);
        } else {
            m_ciImageCache = content;
            // Ties the image to the content it was drawn from. The validity flag would not be
            // enough, because bezierPathForSize can set it without making a new image.
            m_ciImageGeneration = m_contentGeneration;
            {
                std::lock_guard guard(m_lock);
                m_size = size;
            }
            // The stored post-effect image was made from the previous content image and has to be
            // made again from this one.
            m_cachePostEffectsValid.store(false);
        }
    }

    // A content image without pixels has nothing to place (and no extent to
    // scale from).
    const QSizeF have = extentSize(content);
    if (!(have.width() > 0.0) || !(have.height() > 0.0))
        return content;
    // A cached image 200 wide standing in for 400 gets a factor of 2; an image just sampled at the
    // requested size gets 1.
    const double sx = size.width() / have.width();
    const double sy = size.height() / have.height();

    if (isPostEffect()) {
        CIImage effects = m_ciImageCachePostEffects;
        if (!m_cachePostEffectsValid.load() || isExport) {
            const float inputHeight = inputHeightForPixelHeight(size.height());
            if (!(inputHeight > 0.0f))
                return CIImage();
            try {
                effects = imageByApplyingPostEffects(postEffectList(), content, inputHeight, size, scale,
                                                     effectsScaleFactor);
                // An export's result is returned but not kept, so the next screen request does not
                // pick up an image made for another size or scale.
                if (!isExport) {
                    m_ciImageCachePostEffects = effects;
                    m_cachePostEffectsValid.store(true);
                }
            } catch (const std::exception& error) {
                // The previous post-effect image stands in; the next request
                // tries again.
                logPostEffectFailure(error);
            }
        }
        // The effects reach beyond the content by this margin, so the image starts that much
        // further left and lower. With an origin of 100, 50 and a gap of 20 by 10 it is placed at
        // 80, 40, which leaves the content itself at 100, 50.
        const QSizeF gap = gapSizeForSize(size);
        return effects.imageByApplyingTransform(
            QTransform(sx, 0.0, 0.0, sy, origin.x() - gap.width(), origin.y() - gap.height()));
    }
    return content.imageByApplyingTransform(QTransform(sx, 0.0, 0.0, sy, origin.x(), origin.y()));
}

GX3DataProvider2D::ContentSnapshot GX3DataProvider2D::contentSnapshot(const QSizeF& pixelSize)
{
    // Everything is read under one lock so that outlines and envelope settings fit together.
    // Without a source the snapshot stays empty and renders as a transparent image.
    std::lock_guard guard(m_lock);
    ContentSnapshot snapshot;
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return snapshot;
    if (source->isImageSource()) {
        // Pixel representations are implicitly shared: the copy may be read
        // on another thread while the source keeps its own.
        const Image picture = source->image();
        if (!picture.isNull())
            snapshot.picture = picture.copy();
        return snapshot;
    }
    snapshot.outlines = source->bezierPathArrayForSize(pixelSize);
    snapshot.penSource = isPenSource();
    if (GX3TransformUnit2D* unit = m_transformUnit.get()) {
        // Separate from the type, so that the render can tell a provider without a unit from one
        // whose unit bends nothing.
        snapshot.hasEnvelope = true;
        snapshot.transformType = unit->transformType();
        snapshot.factor1 = unit->factor1();
        snapshot.factor2 = unit->factor2();
        snapshot.randomSeed = unit->randomSeed();
        // The archive form of the grid holds every point exactly.
        if (unit->isSplineTransform()) {
            if (const std::shared_ptr<GXSplines> grid = unit->sharedSplines())
                snapshot.grid = grid->saveData();
        }
    }
    return snapshot;
}

// Gathers what a render needs on the calling thread and queues it. A false return leaves nothing
// started and no mark set, and the caller has to draw the content itself.
bool GX3DataProvider2D::startBackgroundRender(const QSizeF& pixelSize, float inputHeight, double scale,
                                              double effectsScaleFactor)
{
    // The result comes back through the application's event loop.
    if (!QCoreApplication::instance())
        return false;
    GX3DataSource* source = m_dataSource.data();
    // Vector pictures render through documents that only one thread may
    // use at a time: they are drawn now.
    if (source && source->isImageSource() && ImageAdditions::hasVectorRep(source->image()))
        return false;

    auto job = std::make_shared<ContentRenderJob>();
    job->content = contentSnapshot(pixelSize);
    job->pixelSize = pixelSize;
    job->inputHeight = inputHeight;
    job->scale = scale;
    job->effectsScaleFactor = effectsScaleFactor;
    if (isPostEffect()) {
        job->postEffects = postEffectList();
        // The textures the effects will take, from the cache the main
        // thread fills (and reports missing ones through).
        job->textures = m_pipeline.texturesFor(*job->postEffects);
    }
    job->contentGeneration = m_contentGeneration;
    job->postEffectGeneration = m_postEffectGeneration;
    // Keeps further zoom requests from queuing more renders; they show the scaled cached image
    // until finishBackgroundRender clears the mark.
    m_cacheInProcess = true;

    // The worker merely carries this weak pointer and does not follow it; it is looked at on the
    // main thread, where the provider may have been deleted meanwhile. For the same reason the
    // result is posted to the application object and not to the provider.
    QPointer<GX3DataProvider2D> provider(this);
    GXEnvironment::sharedQueue()->start([job, provider]() {
        ContentRenderResult result;
        try {
            // An exception must not leave the worker's function. It is logged, and the result goes
            // back with rendered still false.
            result = renderContent(*job);
        } catch (const std::exception& error) {
            logPostEffectFailure(error);
        }
        // Handed to the main thread whatever happened: it clears the mark.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [job, provider, result]() {
                    if (GX3DataProvider2D* target = provider.data())
                        target->finishBackgroundRender(*job, result);
                },
                Qt::QueuedConnection);
    });
    return true;
}

// Works from the job alone and touches no provider. It goes through the same warpedOutlines,
// silhouetteOutline and drawSilhouette as the main thread, so an image made in the background
// matches one sampled directly.
GX3DataProvider2D::ContentRenderResult GX3DataProvider2D::renderContent(const ContentRenderJob& job)
{
    const ContentSnapshot& content = job.content;
    std::optional<BezierPath> outline;
    if (content.picture.isNull()) {
        // The envelope rebuilt from its settings, for this render alone.
        std::unique_ptr<GX3TransformUnit2D> unit;
        if (content.hasEnvelope) {
            unit = std::make_unique<GX3TransformUnit2D>();
            unit->setTransformType(content.transformType);
            unit->setFactor1(content.factor1);
            unit->setFactor2(content.factor2);
            unit->setRandomSeed(content.randomSeed);
            if (content.grid) {
                auto grid = std::make_shared<GXSplines>();
                // Settings that cannot be read back are not given to the unit, so a half-loaded
                // grid does not shape the outline.
                if (grid->loadData(*content.grid))
                    unit->setSplines(std::move(grid));
            }
        }
        const GXBezierPathArray warped =
            warpedOutlines(content.outlines, job.pixelSize, unit.get(), content.penSource);
        // The grid question is put to the rebuilt unit, since that is the one the outlines were
        // warped with.
        outline = silhouetteOutline(warped, job.pixelSize, unit && unit->isSplineTransform());
    }

    ContentRenderResult result;
    result.content = silhouetteImage(job.pixelSize, [&](QPainter& painter, const QRectF& rect) {
        drawSilhouette(painter, rect, content.picture, outline);
    });
    if (job.postEffects) {
        // Filter objects of this render's own: the provider's live ones stay
        // with the main thread.
        result.postEffects = GX3PostEffectPipeline::applyWithOwnFilters(
            *job.postEffects, job.textures, result.content, job.inputHeight, job.pixelSize, job.scale,
            job.effectsScaleFactor, result.marginRatio);
    }
    result.rendered = true;
    return result;
}

void GX3DataProvider2D::finishBackgroundRender(const ContentRenderJob& job, const ContentRenderResult& result)
{
    // Cleared before the early return below; a failed or outdated render would otherwise block
    // background rendering for good.
    m_cacheInProcess = false;
    // Content that changed while the render ran makes its images stale; the
    // change has been announced already and the next request samples it.
    if (!result.rendered || job.contentGeneration != m_contentGeneration)
        return;
    // Parameters that changed meanwhile leave the post-effect image to be
    // made again from the new content image.
    const bool postEffectsCurrent = job.postEffectGeneration == m_postEffectGeneration;

    m_ciImageCache = result.content;
    // The effects may have been hidden while the render ran, so visibility is asked again. The
    // stored image is replaced only when the job had effects and their parameters are unchanged.
    if (job.postEffects && postEffectsCurrent && isPostEffect()) {
        m_ciImageCachePostEffects = result.postEffects;
        // gapSizeForSize reads the ratio from the pipeline once the cache is valid, so it has to
        // change together with the image it was measured on.
        if (result.marginRatio)
            m_pipeline.setGapSize(*result.marginRatio);
    }
    // Asked before the invalidation below, which raises the content generation although the
    // content is the same. A bitmap that was current would otherwise look outdated.
    const bool bitmapCurrent = m_imageCacheGeneration == m_contentGeneration;
    // Observers hear of the new images, then find them valid.
    setCacheInvalidate();
    // Set after the generation was raised, so that the new image counts as current. If it were set
    // earlier, the next request would sample the content all over again.
    m_ciImageGeneration = m_contentGeneration;
    if (bitmapCurrent)
        m_imageCacheGeneration = m_contentGeneration;
    m_cacheValid.store(true);
    m_cachePostEffectsValid.store(postEffectsCurrent);
}

Image GX3DataProvider2D::imageForSize(const QSizeF& size)
{
    return imageForSize(size, 1.0, 1.0);
}

Image GX3DataProvider2D::imageForSize(const QSizeF& size, double scale, double effectsScaleFactor)
{
    GX3DataSource* source = m_dataSource.data();
    const bool pictureSource = source && source->isImageSource();
    // Outline content with an empty effect list has no bitmap and gives a null image. An effect in
    // the list is enough to get one, even if it is hidden.
    if (!pictureSource && !isSingleCompositionMode() && m_postEffects.empty())
        return Image();
    const std::optional<QSizeF> pixels = pixelSizeFor(size, scale);
    if (!pixels || !std::isfinite(effectsScaleFactor)) {
        qCWarning(lcLayer) << "Content bitmap not made: the size or scale cannot be rendered";
        return Image();
    }
    const QSizeF pixelSize = *pixels;
    // The recorded size alone does not prove the bitmap current, since outline requests change it
    // too. Both generations have to match as well: one catches new content, the other an edited
    // parameter.
    if (cacheValid() && sameSize(extendSize(), pixelSize) && !m_imageCache.isNull()
        && m_imageCacheGeneration == m_contentGeneration
        && m_imageCachePostEffectGeneration == m_postEffectGeneration)
        return m_imageCache;

    m_pipeline.setGapSize(QSizeF(0.0, 0.0));
    const Image picture = pictureSource ? source->image() : Image();
    if (picture.isNull() || picture.representations().empty() || picture.representations().front()->isVector()) {
        // Drawn into a new picture every time: one handed out earlier stays
        // as it was.
        Image drawn(pixelSize);
        if (ImageFocus focus = ImageAdditions::correctedLockFocus(drawn)) {
            drawInRect(*focus.painter(), QRectF(QPointF(0.0, 0.0), pixelSize));
            focus.unlock();
        }
        m_imageCache = drawn;
    } else {
        // A bitmap picture is used with its own pixels and is not resampled to the requested size.
        m_imageCache = picture;
    }

    if (isPostEffect()) {
        const float inputHeight = inputHeightForPixelHeight(pixelSize.height());
        if (!(inputHeight > 0.0f))
            return Image();
        try {
            // The filters work on engine images, so the bitmap is converted for them and the
            // result turned back into a bitmap. If one of them throws, the assignment does not
            // happen and m_imageCache keeps the plain content.
            const CIImage input = ciImageFromQImage(m_imageCache.toQImage());
            m_imageCache = toBitmapNSImage(
                imageByApplyingPostEffects(postEffectList(), input, inputHeight, pixelSize, scale, effectsScaleFactor));
        } catch (const std::exception& error) {
            // The content without post effects stands in.
            logPostEffectFailure(error);
        }
    }

    {
        std::lock_guard guard(m_lock);
        m_size = pixelSize;
    }
    // The post-effect flag is left as it is: it speaks for m_ciImageCachePostEffects, which is not
    // made here.
    m_cacheValid.store(true);
    m_imageCacheGeneration = m_contentGeneration;
    m_imageCachePostEffectGeneration = m_postEffectGeneration;
    return m_imageCache;
}

// ---- Archive ------------------------------------------------------------------

QVariantMap GX3DataProvider2D::serialize() const
{
    QVariantMap dict;
    if (m_transformUnit) {
        dict.insert(key_transformUnit, m_transformUnit->serialize());
    } else {
        // The key is always written; a provider without a unit bends nothing.
        GX3TransformUnit2D none;
        dict.insert(key_transformUnit, none.serialize());
    }

    if (isSingleCompositionMode()) {
        // Composition data held in memory is written out as it is, while a path has its file's
        // content embedded, so the archive does not depend on the file.
        if (m_postEffectPath.metaType().id() == QMetaType::QByteArray) {
            dict.insert(key_compositionInEffect, m_postEffectPath.toByteArray());
        } else {
            // Only compositions of the library, the container or the document.
            const QString path = m_postEffectPath.toString();
            const QString package = packageFolder();
            bool allowed = false;
            // An empty folder is left out of the test, because it names no place the composition
            // could lie in.
            for (const QString& folder : {GXWorkspace::contentPath(), GXWorkspace::getSandboxResourcesPath(), package})
                allowed = allowed || (!folder.isEmpty() && ApplicationFolders::isInside(folder, path));
            // Creating the QFile opens nothing. Its size is asked only for a permitted path, and
            // before opening, so a file over the 64 MiB bound is not read into memory.
            QFile file(path);
            if (!allowed) {
                qCWarning(lcLayer) << "Composition outside the library and the document not archived";
            } else if (file.size() > kMaximumCompositionBytes || !file.open(QIODevice::ReadOnly)) {
                qCWarning(lcLayer) << "Composition file not readable; not archived";
            } else {
                dict.insert(key_compositionInEffect, file.readAll());
            }
        }
    }

    if (!m_postEffects.empty()) {
        QVariantList list;
        for (qsizetype i = 0; i < postEffectCount(); ++i) {
            // An entry is written with its parameters as they are now, because m_postEffects
            // itself holds no live values.
            const QVariantMap entry = serializeFilterAtIndex(i);
            if (!entry.isEmpty())
                list.append(entry);
        }
        dict.insert(key_compositionEffectsList, list);
    }
    return dict;
}

QVariantMap GX3DataProvider2D::serializeFilterAtIndex(qsizetype index) const
{
    // An index out of range gives an empty map, which serialize leaves out of the list.
    if (index < 0 || index >= postEffectCount())
        return QVariantMap();
    QVariantMap entry = m_postEffects[size_t(index)];
    entry.remove(kComposition);
    const GXPropertyDict* parameters = parametersForPostEffect(entry.value(key_postEffectId).toString());
    // Without live parameters there is nothing newer, so the entry keeps the placement it was read
    // with.
    if (!parameters)
        return entry;
    // Written afresh from the parameters below: the placement the entry was
    // read with may have been changed since.
    entry.remove(key_compositionEffectsParamExt);

    QVariantMap plain;
    QVariantMap ext;
    const QVariantMap& values = parameters->dictionary();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant& value = it.value();
        // Numbers a property list cannot carry are left out like other kinds.
        const bool archivable = isString(value) || isFiniteNumber(value);
        // A point is not a property list type and is written as text. A pan that is already text
        // is kept, and any other kind is left out.
        if (it.key() == kPan) {
            const int type = value.metaType().id();
            if (type == QMetaType::QPointF || type == QMetaType::QPoint)
                plain.insert(kPan, GeometryStrings::stringFromPoint(value.toPointF()));
            else if (isString(value))
                plain.insert(kPan, value);
        } else if (it.key() == key_inputPlacement) {
            if (archivable)
                ext.insert(key_inputPlacement, value);
        } else if (archivable) {
            plain.insert(it.key(), value);
        }
    }
    entry.insert(key_compositionEffectsParam, plain);
    // The placement is written apart from the other values. Its dictionary is omitted when empty,
    // and readEffects takes a missing one as the sign of older panned textures.
    if (!ext.isEmpty())
        entry.insert(key_compositionEffectsParamExt, ext);
    return entry;
}

// Brings the parameters of older builds to today's ranges, in place. Only keys that are present
// with a finite number are converted, so missing inputs are not made up. The steps follow one
// another: an archive older than 776 goes through both blocks, and the second works on the scale
// the first has written.
void GX3DataProvider2D::convertOldParameters(QVariantMap& parameters, double buildVersion) const
{
    auto number = [&parameters](const QString& key) -> std::optional<double> {
        const QVariant value = parameters.value(key);
        if (!isFiniteNumber(value))
            return std::nullopt;
        return value.toDouble();
    };
    const QString scaleKey = GXFilter::inputScaleKey;

    if (buildVersion < 776.0) {
        // Texture scales were relative to the texture's height, angles turned
        // the other way, and contrast and level had other ranges.
        if (const std::optional<double> s = number(scaleKey)) {
            QString name = parameters.value(GXPropertyDict::key_inputTextureDataRef).toString();
            if (name.isEmpty())
                name = parameters.value(GXPropertyDict::key_inputMaskDataRef).toString();
            // Stays 1 when the texture cannot be found or its size is unknown, which avoids
            // dividing by zero.
            double textureHeight = 1.0;
            const QString path = GX3PostEffectPipeline::texturePath(name, packageFolder());
            if (!path.isEmpty()) {
                // Asks the reader for the size alone, which for common formats comes from the
                // header without decoding the picture.
                const QSize pictureSize = QImageReader(path).size();
                if (pictureSize.height() > 0)
                    textureHeight = pictureSize.height();
            }
            const double height = extendSize().height();
            // With a height of 200, a texture 400 high and an old scale of 2 the result is 200 /
            // 400 * 2 * 2 = 2.
            parameters.insert(scaleKey, single(height / textureHeight * *s * *s));
        }
        if (const std::optional<double> r = number(GXFilter::inputRotationKey))
            parameters.insert(GXFilter::inputRotationKey, single(-*r));
        // Turns the range round: an old contrast of 1 becomes 0, 0 becomes 0.5 and -1 becomes 1.
        if (const std::optional<double> c = number(QStringLiteral("inputContrast")))
            parameters.insert(QStringLiteral("inputContrast"), single(0.5 - 0.5 * *c));
        // An old level of 0.2 becomes -1 and 0.8 becomes about 1, with 0.5 close to 0.
        if (const std::optional<double> l = number(QStringLiteral("inputLevel")))
            parameters.insert(QStringLiteral("inputLevel"), single((*l - 0.2) * 3.33 - 1.0));
    }

    if (buildVersion < 1010.0) {
        // Fitted textures took their scale from 0.01 to 5 before.
        const std::optional<double> s = number(scaleKey);
        // readEffects has to merge the placement in before the conversion, because this step
        // applies to fitted textures alone.
        const std::optional<double> placement = number(key_inputPlacement);
        // Maps 0.01 to 0 and 5 to 1; a scale of 2.505 lies in the middle and becomes 0.5.
        if (s && placement && int(*placement) == GXFilter::PlacementFit)
            parameters.insert(scaleKey, single((*s - 0.01) / 4.99));
    }
}

// Expects effects that readArchivedEffects has already checked, so list entries go in without
// another look at types or repeated identifiers.
void GX3DataProvider2D::readEffects(const ArchivedEffects& archived, double buildVersion)
{
    // A stored single composition becomes the first effect of the list.
    if (archived.composition) {
        const QString identifier = GXToolBox::stringWithUUID();
        insertEntry({{key_postEffectId, identifier},
                     {key_postEffectData, *archived.composition},
                     {key_postEffectTitle, StringAdditions::localizedString(QStringLiteral("Custom Effect"))}},
                    0);
        // An entry without parameters counts as hidden, so the composition is given the visibility
        // switch explicitly.
        auto parameters = std::make_shared<GXPropertyDict>();
        parameters->setValuesWithoutBindingsForKeysWithDictionary({{kVisible, true}});
        assignParameters(std::move(parameters), identifier);
    }

    if (archived.list) {
        // Replaced in place. The replaced effects' dictionaries go with them:
        // nothing reaches them any more, and one left behind would come back
        // to life under a reused identifier.
        for (const QVariantMap& entry : m_postEffects)
            dropParameters(entry.value(key_postEffectId).toString());
        m_pipeline.forgetFilters();
        m_postEffects.clear();

        for (const QVariantMap& archivedEntry : *archived.list) {
            QVariantMap entry = archivedEntry;
            entry.remove(kComposition);
            // The parameters are taken from the archived entry below and live in their own
            // dictionary; a copy left in the entry would grow stale with the first edit.
            entry.remove(key_compositionEffectsParam);
            const QString identifier = entry.value(key_postEffectId).toString();
            m_postEffects.push_back(entry);

            std::optional<QVariantMap> parameters;
            if (archivedEntry.contains(key_compositionEffectsParam))
                parameters = archivedEntry.value(key_compositionEffectsParam).toMap();
            if (archivedEntry.contains(key_compositionEffectsParamExt)) {
                // Placement settings without a parameter dictionary have nothing to be merged into
                // and are passed over.
                if (parameters) {
                    const QVariantMap ext = archivedEntry.value(key_compositionEffectsParamExt).toMap();
                    for (auto it = ext.constBegin(); it != ext.constEnd(); ++it)
                        parameters->insert(it.key(), it.value());
                }
            } else if (parameters
                       && (parameters->contains(GXFilter::inputXPanKey) || parameters->contains(GXFilter::inputYPanKey))) {
                // Panned textures of that time were tiled.
                parameters->insert(key_inputPlacement, QVariant(uint(GXFilter::PlacementTile)));
            }
            if (parameters) {
                convertOldParameters(*parameters, buildVersion);
                auto dictionary = std::make_shared<GXPropertyDict>();
                // Filled after the conversion and before it is observed, so neither the archive's
                // values nor their correction is reported as an edit.
                dictionary->setValuesWithoutBindingsForKeysWithDictionary(*parameters);
                assignParameters(std::move(dictionary), identifier);
            }
        }
        // One signal for the whole list: observers do not see it half filled through this signal.
        emit postEffectsChanged();
    }
}

bool GX3DataProvider2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // The effects are checked whole first: a refused archive changes nothing
    // of them.
    const Result<ArchivedEffects> effects = readArchivedEffects(dict);
    if (!effects) {
        qCWarning(lcLayer).noquote() << QStringLiteral("2D provider archive refused: %1")
                                                     .arg(effects.error());
        // Observers are told to ask again even though the archive was refused.
        setCacheInvalidate();
        return false;
    }
    bool ok = true;
    if (dict.contains(key_transformUnit)) {
        const QVariant value = dict.value(key_transformUnit);
        if (value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcLayer) << "2D provider archive: \"transform unit\" is not a dictionary";
            // A bad envelope does not stop the effects below from being read; the return value
            // reports it.
            ok = false;
        } else {
            // A unit is created only when the archive has settings for one. An existing unit is
            // kept and reads the new settings itself, so pointers to it held elsewhere stay valid.
            if (!m_transformUnit)
                setTransformUnit(std::make_shared<GX3TransformUnit2D>());
            ok = m_transformUnit->deserialize(value.toMap(), buildVersion);
        }
    }
    readEffects(*effects, buildVersion);
    dropImageCache();
    setCacheInvalidate();
    return ok;
}

void GX3DataProvider2D::setProperties(const QVariantMap& dict)
{
    // The dictionary is read as if written by the running build, so whether old values are
    // converted depends on that build's own number.
    deserialize(dict, GXEnvironment::buildVersion());
}
