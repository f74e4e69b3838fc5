/*
 * Implements a canvas layer that can be shown flat or as a 3D object, with a data provider and a
 * style unit for each side. The is3D flag picks the side that size, cache state and bends refer
 * to, while both sides keep their members across a switch. A content source enters through
 * setDataSource(), which observes it and hands it to the providers that exist by then, so init2D()
 * or init3D() has to come first. Changes in the content then run from the source to the active
 * provider and on to its style. A flat layer stores its size; a 3D layer derives it from the
 * object's bounds times a scale.
 */
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontDescriptor.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"

#include <OgreAxisAlignedBox.h>
#include <OgreVector.h>

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// A font of the platform by name at a size, when the platform has it: a
// PostScript name of a face loaded by this process or installed, else a
// family name.
std::optional<QFont> platformFont(const QString& name, double size)
{
    // The exact face is tried before the family, so a name that fits both gives the face.
    if (ApplicationFonts::registeredFaceWithName(name) || FontDescriptor::installedFontWithName(name))
        return Core3ArchiveCoders::fontForPostScriptName(name, size);
    if (QFontDatabase::families().contains(name)) {
        QFont font(name);
        font.setPointSizeF(size);
        return font;
    }
    return std::nullopt;
}

// The extent of a 3D object's box in the canvas plane.
QSizeF boxExtent(const Ogre::AxisAlignedBox& box)
{
    // An infinite box is passed on as an infinite extent; setSize() and setDataSource() test for
    // finite values and leave the scale alone in that case.
    if (box.isInfinite())
        return QSizeF(HUGE_VAL, HUGE_VAL);
    if (box.isNull())
        return QSizeF(0.0, 0.0);
    // Only x and y count; the depth of the object has no part in the layer's size.
    const Ogre::Vector3& min = box.getMinimum();
    const Ogre::Vector3& max = box.getMaximum();
    return QSizeF(double(max.x) - double(min.x), double(max.y) - double(min.y));
}

} // namespace

GX3Layer::GX3Layer(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

GX3Layer::~GX3Layer()
{
    // The styles may outlive the layer (undo keeps them): they must not reach
    // back into it.
    if (d->styleUnit2D)
        d->styleUnit2D->assignLayer(nullptr);
    if (d->styleUnit3D)
        d->styleUnit3D->assignLayer(nullptr);
    m_title.clear();
    // Both callbacks hold a plain pointer to this layer, and the source is shared and may outlive
    // it, so they are ended here.
    d->sourceCacheObservation.stop();
    d->sourceChangedObserver.remove();
    NotificationCenter::defaultCenter().removeObservers(this);
}

// ---- Fields ------------------------------------------------------------------------

bool GX3Layer::is3D() const
{
    return d->is3D;
}

GX3DataSource* GX3Layer::dataSource() const
{
    return d->dataSource.get();
}

std::shared_ptr<GX3DataSource> GX3Layer::sharedDataSource() const
{
    return d->dataSource;
}

GX3DataProvider2D* GX3Layer::dataProvider2D() const
{
    return d->dataProvider2D.get();
}

GX3DataProvider3D* GX3Layer::dataProvider3D() const
{
    return d->dataProvider3D.get();
}

GX3StyleUnit2D* GX3Layer::styleUnit2D() const
{
    return d->styleUnit2D.get();
}

GX3StyleUnit3D* GX3Layer::styleUnit3D() const
{
    return d->styleUnit3D.get();
}

std::shared_ptr<GX3DataProvider2D> GX3Layer::sharedDataProvider2D() const
{
    return d->dataProvider2D;
}

std::shared_ptr<GX3DataProvider3D> GX3Layer::sharedDataProvider3D() const
{
    return d->dataProvider3D;
}

std::shared_ptr<GX3StyleUnit2D> GX3Layer::sharedStyleUnit2D() const
{
    return d->styleUnit2D;
}

std::shared_ptr<GX3StyleUnit3D> GX3Layer::sharedStyleUnit3D() const
{
    return d->styleUnit3D;
}

QList<GXDot> GX3Layer::rectTransformDots() const
{
    return d->rectTransformDots;
}

quint64 GX3Layer::iEnumerator() const
{
    return d->iEnumerator;
}

quint64 GX3Layer::jEnumerator() const
{
    return d->jEnumerator;
}

void GX3Layer::setEnumerators(quint64 i, quint64 j)
{
    d->iEnumerator = i;
    d->jEnumerator = j;
}

QPointF GX3Layer::originPoint() const
{
    return d->originPoint;
}

double GX3Layer::originPointX() const
{
    return d->originPoint.x();
}

double GX3Layer::originPointY() const
{
    return d->originPoint.y();
}

QSizeF GX3Layer::plainSize() const
{
    return d->size;
}

// Only a 3D layer is bound to its proportions: setSizeWidth() and setSizeHeight() then work out
// the other side.
bool GX3Layer::mantainAspectRatio() const
{
    return d->is3D;
}

double GX3Layer::size3DScale() const
{
    return d->size3DScale;
}

double GX3Layer::heightMeter() const
{
    return d->dHeightMeter;
}

// Overwrites the value directly, past the rule of setHeightMeter() that the first measure stays.
void GX3Layer::setStoredHeightMeter(double heightMeter)
{
    d->dHeightMeter = heightMeter;
}

float GX3Layer::depthMapMin() const
{
    return d->depthMapMin;
}

float GX3Layer::depthMapMax() const
{
    return d->depthMapMax;
}

// ---- Creation, copying, switching -----------------------------------------------

void GX3Layer::setRectTransformDots(std::initializer_list<qint64> orientations)
{
    QList<GXDot> dots;
    dots.reserve(qsizetype(orientations.size()));
    for (qint64 orientation : orientations)
        dots.append(GXDot(orientation));
    d->rectTransformDots = std::move(dots);
    emit rectTransformDotsChanged();
}

void GX3Layer::create2DMembers()
{
    setRectTransformDots({20, 24, 33, 34, 5, 9, 6, 10});
    // An existing provider is kept, and with it the content it was given; only its transform unit
    // is replaced below.
    if (!d->dataProvider2D)
        d->dataProvider2D = std::make_shared<GX3DataProvider2D>();
    // Every switch to 2D starts the envelope afresh.
    auto unit = std::make_shared<GX3TransformUnit2D>();
    // The unit learns its layer before the provider receives it.
    unit->setLayer(this);
    d->dataProvider2D->setTransformUnit(std::move(unit));
    if (!d->styleUnit2D)
        d->styleUnit2D = std::make_shared<GX3StyleUnit2D>();
    // Assigned on each call, also to a style that was kept, so that style, layer and provider
    // belong together again after a switch.
    d->styleUnit2D->assignLayer(this);
    d->styleUnit2D->assignDataProvider(d->dataProvider2D);
    emit membersChanged();
}

void GX3Layer::create3DMembers()
{
    setRectTransformDots({5, 9, 6, 10});
    // Unlike the flat side, a kept 3D provider also keeps its transform unit, so the 3D bend
    // survives a switch to 2D and back.
    if (!d->dataProvider3D)
        d->dataProvider3D = std::make_shared<GX3DataProvider3D>();
    if (!d->styleUnit3D)
        d->styleUnit3D = std::make_shared<GX3StyleUnit3D>();
    d->styleUnit3D->assignLayer(this);
    d->styleUnit3D->assignDataProvider(d->dataProvider3D);
    emit membersChanged();
}

void GX3Layer::init2D()
{
    create2DMembers();
    // Read before the flag is written, so the signals go out only on a real switch; calling this
    // on a layer that is already flat renews the envelope without announcing a new size.
    const bool changed = d->is3D;
    d->is3D = false;
    if (changed) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

void GX3Layer::init3D()
{
    create3DMembers();
    const bool changed = !d->is3D;
    d->is3D = true;
    if (changed) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

void GX3Layer::set3D(bool is3D)
{
    // The flag goes first: the members are made for the side it names.
    const bool was3D = d->is3D;
    // Because the flag is already the new one, init2D() and init3D() see no change and stay
    // silent. The comparison below announces the switch instead, so each signal is sent once.
    d->is3D = is3D;
    if (is3D)
        init3D();
    else
        init2D();
    if (was3D != d->is3D) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

std::unique_ptr<GX3Layer> GX3Layer::copy() const
{
    // The copy goes through the archive form, so it gets its own objects and carries what
    // serialize() writes. If reading back fails, the half-filled layer is dropped and the caller
    // gets null.
    auto layer = std::make_unique<GX3Layer>();
    if (!layer->deserialize(serialize(), GXEnvironment::buildVersion())) {
        qCWarning(lcLayer) << "Can't copy layer";
        return nullptr;
    }
    return layer;
}

std::unique_ptr<GX3Layer> GX3Layer::defaultLayer3D(bool is3D, const QSizeF& docSize)
{
    // The two sides start with different font sizes: 30 for 3D, by way of the default attributes,
    // and 22 for the flat layer.
    const AttributedString text = is3D ? defaultAttributedString() : defaultAttributedString(QStringLiteral("Text"), 22.0);
    return defaultLayer3D(is3D, docSize, std::make_shared<GX3TextDataSource>(text));
}

std::unique_ptr<GX3Layer> GX3Layer::defaultLayer3D(bool is3D, const QSizeF& docSize,
                                                   std::shared_ptr<GX3DataSource> source)
{
    auto layer = std::make_unique<GX3Layer>();
    // The members come before the content, because setDataSource() hands the source only to
    // providers that exist.
    if (is3D)
        layer->init3D();
    else
        layer->init2D();
    layer->setTag(kTagDefaultTextLayer);
    layer->setDataSource(source);

    // A content without outlines (no font at all) is laid out as a square.
    double rate = 1.0;
    // Width by height of the outlines: bounds of 300 by 100 give a rate of 3. Empty bounds keep
    // the rate at 1, which also avoids a division by zero.
    if (source) {
        if (const auto outlines = source->bezierPathArray()) {
            const QRectF bounds = outlines->bounds();
            if (bounds.width() > 0 && bounds.height() > 0)
                rate = bounds.width() / bounds.height();
        }
    }
    const QSizeF unified = GXToolBox::unifiedSizeForRate(rate);
    // Measured from the normalized size before the real bounds are set. The first positive measure
    // stays, so the setSize() call inside setBoundsWithoutBinding() no longer replaces it. Without
    // a source nothing is stored here.
    layer->setHeightMeter(unified.height(), unified.width());

    const double dw = docSize.width();
    const double dh = docSize.height();
    // The area to match is half the document in each direction, and the result is centred. For a
    // document of 800 by 600 that is 400 by 300; a returned rectangle of 600 by 200 would be
    // placed at (100, 200).
    const QRectF area = GXToolBox::rectWithEqualAreasTo(QRectF(0, 0, dw / 2, dh / 2), rate);
    layer->setBoundsWithoutBinding(
        QRectF((dw - area.width()) / 2, (dh - area.height()) / 2, area.width(), area.height()));
    return layer;
}

std::unique_ptr<GX3Layer> GX3Layer::defaultLayer3DByDocSize(const QSizeF& docSize)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init3D();
    auto source = std::make_shared<GX3TextDataSource>(defaultAttributedString());
    layer->setDataSource(source);
    layer->setOriginPoint(QPointF(0, 0));
    // Nine tenths of the document's width, with the height following the outlines: at width 800
    // and bounds of 200 by 50, the request is 720 by 50 × 720 / 200 = 180. Without usable outlines
    // the height stays 0.
    const double width = 0.9 * docSize.width();
    double height = 0.0;
    if (const auto outlines = source->bezierPathArray()) {
        const QRectF bounds = outlines->bounds();
        if (bounds.width() > 0)
            height = bounds.height() * width / bounds.width();
    }
    // On this 3D layer only the diagonal of the request counts; the proportions come from the
    // object itself.
    layer->setSize(QSizeF(width, height));
    return layer;
}

AttributedString GX3Layer::defaultAttributedString()
{
    return AttributedString(QStringLiteral("Text"), defaultStringAttributes());
}

AttributedString GX3Layer::defaultAttributedString(const QString& string, double fontSize)
{
    return AttributedString(string, defaultStringAttributesWithFontSize(fontSize));
}

QVariantMap GX3Layer::defaultStringAttributes()
{
    return defaultStringAttributesWithFontSize(30.0);
}

QVariantMap GX3Layer::defaultStringAttributesWithFontSize(double fontSize)
{
    QFont font;
    // Tried in this order, each only if the platform has it; the environment's default font is the
    // last resort, so a font is set in each case.
    if (auto bold = platformFont(QStringLiteral("Helvetica-Bold"), fontSize))
        font = *bold;
    else if (auto marker = platformFont(QStringLiteral("Marker Felt"), fontSize))
        font = *marker;
    else
        font = GXEnvironment::defaultFontWithSize(fontSize);
    return {
        {GXEnvironment::fontAttributeName, QVariant::fromValue(font)},
        {GXEnvironment::paragraphStyleAttributeName, QVariant::fromValue(Qt::Alignment(Qt::AlignLeft))},
        {GXEnvironment::foregroundColorAttributeName, QVariant::fromValue(ColorAdditions::sharpTextColor())},
    };
}

// ---- Identity and content -------------------------------------------------------

QString GX3Layer::identifier() const
{
    // Made on the first request and then kept. No signal is sent, as nobody can have seen an
    // earlier value.
    if (d->identifier.isEmpty())
        d->identifier = GXToolBox::stringWithUUID();
    return d->identifier;
}

void GX3Layer::generateIdentifier()
{
    d->identifier = GXToolBox::stringWithUUID();
    emit identifierChanged();
}

void GX3Layer::setIdentifier(const QString& identifier)
{
    if (identifier == d->identifier)
        return;
    d->identifier = identifier;
    emit identifierChanged();
}

void GX3Layer::setDataSource(std::shared_ptr<GX3DataSource> source)
{
    if (source != d->dataSource) {
        if (d->dataSource) {
            // The observers are removed while the old source is still held, since they were
            // registered on its plain pointer and the next line but one may destroy it.
            d->sourceChangedObserver.remove();
            d->sourceCacheObservation.stop();
            d->dataSource.reset();
        }
        if (source) {
            d->dataSource = source;
            // The callback captures a plain pointer, not a shared one, so the observation does not
            // keep the source alive. The layer's own reference does that for as long as the
            // observation runs.
            GX3DataSource* observed = source.get();
            d->sourceChangedObserver = NotificationCenter::defaultCenter().addObserver(
                GX3DataSourceChangedNotificationName, observed, this,
                [this](const Notification& notification) { dataSourceChanged(notification); });
            d->sourceCacheObservation = KeyValue::observe(observed, QStringLiteral("cacheValid"),
                                                         [this, observed](const QVariant&) {
                                                             contentCacheValidChanged(observed);
                                                         });
            invalidatePreviewImage();
        }
        // Sent before the providers below receive the source: a listener reading them at this
        // moment still finds the previous content there.
        emit dataSourceReplaced();
    }

    // Handed on also when it did not change: a provider made since then
    // gets it too.
    if (d->dataProvider2D)
        d->dataProvider2D->assignDataSource(source.get());

    if (d->dataProvider3D) {
        // Measured before the provider takes the new source, because the size of a 3D layer
        // follows the object and the old width could not be read afterwards.
        const QSizeF before = size();
        // The first content has no earlier size to keep, so it skips the scaling below.
        const bool hadSource = d->dataProvider3D->dataSource() != nullptr;
        // The 3D side cannot extrude a picture.
        if (!(source && source->isImageSource()))
            d->dataProvider3D->assignDataSource(source);
        if (hadSource) {
            // A 3D layer keeps its displayed size when its content changes:
            // the new object is scaled back to the old width. Without a width
            // on either side there is no ratio to keep.
            const double after = size().width();
            if (before.width() > 0 && after > 0 && std::isfinite(before.width()) && std::isfinite(after)) {
                // If the width goes from 200 to 400, the ratio is 2 and a source scale of 0.2
                // becomes 0.1. Depth and chamfer are multiplied by the same scale when the mesh is
                // built, so the object shrinks as a whole.
                const float ratio = float(after / before.width());
                d->dataProvider3D->setSourceScale(d->dataProvider3D->sourceScale() / double(ratio));
            }
            // The scaling matched the width only. This call then fits the diagonal to the old one,
            // as the new content may have other proportions.
            setSize(before);
        }
    }
}

GX3DataSource* GX3Layer::textDataSource() const
{
    // Null both without a source and for content of another type, so callers need only one test.
    return d->dataSource && d->dataSource->sourceType() == GX3SourceTypeText ? d->dataSource.get() : nullptr;
}

void GX3Layer::dataSourceChanged(const Notification&)
{
    invalidatePreviewImage();
}

void GX3Layer::contentCacheValidChanged(QObject* sender)
{
    // Registered without the new value, so every announcement counts as an
    // invalidation, the way the source only ever announces them.
    if (qobject_cast<GX3DataSource*>(sender)) {
        // Only the active side is told about the change. The provider comes first, then the
        // lights, and the style at the end through setCacheInvalidate().
        if (d->is3D) {
            if (d->dataProvider3D)
                d->dataProvider3D->setCacheInvalidate();
            // The lights follow the object.
            if (d->styleUnit3D)
                d->styleUnit3D->materialUnit()->lightingUnit()->setCacheInvalidate();
        } else if (d->dataProvider2D) {
            d->dataProvider2D->setCacheInvalidate();
        }
    }
    // Also reached when the sender is no data source: the style is then invalidated, but the
    // providers keep their data.
    setCacheInvalidate();
}

// ---- Members ----------------------------------------------------------------------

QObject* GX3Layer::dataProviderObject() const
{
    // The casts give both branches one common type, which the conditional operator needs for two
    // unrelated classes.
    return d->is3D ? static_cast<QObject*>(d->dataProvider3D.get()) : static_cast<QObject*>(d->dataProvider2D.get());
}

QObject* GX3Layer::styleUnitObject() const
{
    return d->is3D ? static_cast<QObject*>(d->styleUnit3D.get()) : static_cast<QObject*>(d->styleUnit2D.get());
}

QObject* GX3Layer::transformUnitObject() const
{
    return d->is3D ? static_cast<QObject*>(transformUnit3D()) : static_cast<QObject*>(transformUnit2D());
}

void GX3Layer::setStyleUnit3D(std::shared_ptr<GX3StyleUnit3D> style)
{
    d->styleUnit3D = std::move(style);
    // A replaced style has to read from this layer's provider, not from the one it was used with
    // before.
    if (d->styleUnit3D)
        d->styleUnit3D->assignDataProvider(d->dataProvider3D);
    emit membersChanged();
}

GX3TransformUnit2D* GX3Layer::transformUnit2D() const
{
    return d->dataProvider2D ? d->dataProvider2D->transformUnit() : nullptr;
}

GX3TransformUnit3D* GX3Layer::transformUnit3D() const
{
    return d->dataProvider3D ? d->dataProvider3D->transformUnit() : nullptr;
}

void GX3Layer::setTransformUnit2D(std::shared_ptr<GX3TransformUnit2D> unit)
{
    if (!d->dataProvider2D)
        return;
    // Null is allowed and leaves the provider without an envelope; a given unit is tied to this
    // layer before it is handed over.
    if (unit)
        unit->setLayer(this);
    d->dataProvider2D->setTransformUnit(std::move(unit));
    emit membersChanged();
}

void GX3Layer::setTransformUnit3D(std::shared_ptr<GX3TransformUnit3D> unit)
{
    if (!d->dataProvider3D)
        return;
    // The provider follows the new unit and invalidates its mesh by itself, so nothing more is
    // needed here than the layer's own signal.
    d->dataProvider3D->setTransformUnit(std::move(unit));
    emit membersChanged();
}

// ---- Frame ------------------------------------------------------------------------

void GX3Layer::emitOriginChanged()
{
    emit originPointChanged();
    emit originPointXChanged();
    emit originPointYChanged();
}

void GX3Layer::emitSizeChanged()
{
    emit sizeChanged();
    emit sizeWidthChanged();
    emit sizeHeightChanged();
}

// A position or size that is not a finite number (an arc sine out of range
// while resizing a turned layer, say) would spread NaN through every
// transform, handle and outline of the layer: it is refused.
static bool isFinitePoint(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

void GX3Layer::setOriginPoint(const QPointF& point)
{
    if (!isFinitePoint(point)) {
        qCWarning(lcLayer) << "ignored an origin that is not a finite point";
        return;
    }
    // Stored and announced even when the point is the same as before.
    d->originPoint = point;
    emitOriginChanged();
}

void GX3Layer::setOriginPointX(double x)
{
    // Goes through setOriginPoint(), so that the finite check and all three signals apply to a
    // single coordinate as well.
    setOriginPoint(QPointF(x, d->originPoint.y()));
}

void GX3Layer::setOriginPointY(double y)
{
    setOriginPoint(QPointF(d->originPoint.x(), y));
}

void GX3Layer::setAngle(double angle)
{
    // An infinite or undefined angle has no remainder: it would turn every
    // transform, handle and snap position of the layer into NaN.
    if (!std::isfinite(angle)) {
        qCWarning(lcLayer) << "ignored an angle that is not a finite number";
        return;
    }
    // Brought into the open range from −360 to 360, with the sign kept: 450 becomes 90 and −450
    // becomes −90.
    m_angle = std::fmod(angle, 360.0);
    emit angleChanged();
    // Only the 3D style is invalidated by a turn; a flat layer just announces the angle.
    if (d->is3D && d->styleUnit3D)
        d->styleUnit3D->setCacheInvalidate();
}

QSizeF GX3Layer::size() const
{
    if (!d->is3D)
        return d->size;
    // Asks the style for the object's bounds on each call, so the result follows the object and
    // can differ from the stored size. Without a style the size is zero.
    const QSizeF extent = d->styleUnit3D ? boxExtent(d->styleUnit3D->objectBounds2D()) : QSizeF(0.0, 0.0);
    return QSizeF(extent.width() * d->size3DScale, extent.height() * d->size3DScale);
}

void GX3Layer::setSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) {
        qCWarning(lcLayer) << "ignored a size that is not finite";
        return;
    }
    if (!d->is3D) {
        // Has an effect only while no positive measure is stored, so later resizing leaves the
        // reference for the effects alone.
        setHeightMeter(size.height(), size.width());
        d->size = size;
    } else {
        const QSizeF current = this->size();
        const double scale = d->size3DScale;
        // The current size contains the scale and has to be divided by it, which a scale of 0
        // would not allow; then the size is only stored.
        if (scale > 0) {
            // The object keeps its proportions; only the diagonal follows.
            const double base = std::hypot(current.width(), current.height()) / scale;
            if (std::isfinite(base)) {
                // An object without extent offers nothing to measure against, so its scale goes
                // back to 1 instead of dividing by zero.
                const double k = base == 0 ? 1.0 : std::hypot(size.width(), size.height()) / base;
                d->size3DScale = k;
                // The stored size is the displayed one, the unscaled object
                // times the new scale (as the archive writes it); the current
                // size already carries the old scale.
                d->size = QSizeF(current.width() / scale * k, current.height() / scale * k);
            }
        } else {
            d->size = size;
        }
    }
    // Announced on every call: the effects scale factor may have changed
    // with the height meter even when the size did not.
    emitSizeChanged();
}

void GX3Layer::setSizeWidth(double width)
{
    // Rounded to single precision before it is used.
    const double w = float(width);
    double h = d->size.height();
    // A layer without a stored width has no ratio to follow.
    if (mantainAspectRatio() && d->size.width() != 0)
        h = d->size.height() / d->size.width() * w;
    setSize(QSizeF(w, h));
}

void GX3Layer::setSizeHeight(double height)
{
    const double h = float(height);
    double w = d->size.width();
    if (mantainAspectRatio() && d->size.height() != 0)
        w = d->size.width() / d->size.height() * h;
    setSize(QSizeF(w, h));
}

void GX3Layer::setBoundsWithoutBinding(const QRectF& bounds)
{
    // Written directly, so only the size signals follow from this call, not those of the origin.
    d->originPoint = QPointF(bounds.x(), bounds.y());
    // A side of zero or less is raised to 0.1, which keeps the frame from collapsing and leaves a
    // ratio to compute with.
    setSize(QSizeF(std::max(bounds.width(), 0.1), std::max(bounds.height(), 0.1)));
}

QSizeF GX3Layer::rotatedSize() const
{
    const double a = m_angle * M_PI / 180.0;
    const QSizeF s = size();
    return QSizeF(s.width() * std::cos(a) + s.height() * std::sin(a),
                  s.height() * std::cos(a) + s.width() * std::sin(a));
}

void GX3Layer::setSize3DScale(double scale)
{
    // The stored size is left alone; size() uses the new scale from the next call on, which is why
    // the size is announced.
    d->size3DScale = scale;
    emitSizeChanged();
}

void GX3Layer::setHeightMeter(double height, double width)
{
    // Taken once, at the first size given to a layer with content.
    if (!d->dataSource || d->dHeightMeter > 0)
        return;
    // Text is measured by its height and other content by its diagonal, so 30 by 40 gives 50.
    // effectsScaleFactor() compares with the same kind of measure, so the two have to change
    // together.
    d->dHeightMeter = d->dataSource->isTextSource() ? height : std::hypot(height, width);
}

QSizeF GX3Layer::unbentSize() const
{
    const QSizeF size = d->size;
    // A 3D layer has no envelope in the plane, so its stored size is returned as it is.
    const GX3TransformUnit2D* unit = d->is3D ? nullptr : transformUnit2D();
    if (!unit)
        return size;
    // The frame grows with the envelope's factor along the side the kind
    // bends (the anchored factor edit); the same growth taken out again.
    const qint32 type = unit->transformType();
    const double factor = float(unit->factor1());
    const int anchor = GXTransformConverter::alignmentForTransformType(type, factor);
    // No anchor means that the frame did not grow for this kind and factor, so there is nothing to
    // take out.
    if (anchor == 0)
        return size;
    const double growth = GXTransformConverter::envelopeGrowth(type, factor);
    // Only one side is divided, the width for anchor 16 and the height for the others. With a
    // growth of 1.25, a width of 250 goes back to 200 while the height stays.
    return anchor == 16 ? QSizeF(size.width() / growth, size.height()) : QSizeF(size.width(), size.height() / growth);
}

double GX3Layer::effectsScaleFactor() const
{
    // Until a first size has been measured there is no reference, so the effects stay unscaled.
    if (d->dHeightMeter <= 0)
        return 1.0;
    // An envelope bends the outline; it does not resize the style, so the
    // effects follow the frame without the envelope's growth.
    const QSizeF size = unbentSize();
    if (d->dataSource && d->dataSource->isTextSource()) {
        // Text effects follow the height of one line, not of the block.
        const float aspect = d->dataSource->oneStringHeightAspect();
        if (aspect <= 0)
            return 1.0;
        // With one line taking 0.5 of the block, a height of 200 and a measure of 50, the factor
        // is 0.5 × 200 / 50 = 2.
        return double(aspect) * size.height() / d->dHeightMeter;
    }
    // Diagonal against diagonal: a frame of 60 by 80 with a measure of 50 gives 100 / 50 = 2.
    return std::hypot(size.width(), size.height()) / d->dHeightMeter;
}

// ---- Display ----------------------------------------------------------------------

void GX3Layer::setOpacity(double opacity)
{
    // Limited before the comparison, so setting 1.5 on an opaque layer counts as no change and
    // sends no signal.
    const double stored = std::min(opacity, 1.0);
    if (stored == m_opacity)
        return;
    m_opacity = stored;
    emit opacityChanged();
}

void GX3Layer::setDepthMapMin(float value)
{
    d->depthMapMin = value;
    emit depthMapRangeChanged();
}

void GX3Layer::setDepthMapMax(float value)
{
    d->depthMapMax = value;
    emit depthMapRangeChanged();
}

bool GX3Layer::showsColorizeColor() const
{
    // When this holds, the hue, saturation and brightness accessors below read and write the
    // style's colorize color instead of the layer's own fields. The test includes the style's
    // existence, so they use it without a further check.
    return m_tag == kTagBackgroundLayer && !d->is3D && d->styleUnit2D && d->styleUnit2D->colorizeWithSolidColor();
}

void GX3Layer::emitColorAdjustmentChanged(void (GX3Layer::*signal)())
{
    // The signal is passed as a member pointer, so each setter sends its own one followed by the
    // common one.
    emit(this->*signal)();
    emit colorAdjustmentChanged();
}

double GX3Layer::hueAngle() const
{
    if (showsColorizeColor())
        return ColorAdditions::hue(d->styleUnit2D->colorizeColor());
    return m_hueAngle;
}

void GX3Layer::setHueAngle(double hue)
{
    // The layer's own hue is not touched in this case and shows again once the solid color is
    // switched off.
    if (showsColorizeColor())
        d->styleUnit2D->setColorizeColor(ColorAdditions::changeToHue(d->styleUnit2D->colorizeColor(), float(hue)));
    else
        m_hueAngle = hue;
    emitColorAdjustmentChanged(&GX3Layer::hueAngleChanged);
}

double GX3Layer::colorSaturation() const
{
    if (showsColorizeColor())
        return 2.0 * double(ColorAdditions::saturation(d->styleUnit2D->colorizeColor()));
    return m_colorSaturation;
}

void GX3Layer::setColorSaturation(double saturation)
{
    if (showsColorizeColor())
        d->styleUnit2D->setColorizeColor(
            ColorAdditions::changeToSaturation(d->styleUnit2D->colorizeColor(), float(saturation * 0.5)));
    else
        m_colorSaturation = saturation;
    emitColorAdjustmentChanged(&GX3Layer::colorSaturationChanged);
}

double GX3Layer::colorBrightness() const
{
    // Maps the color's 0 to 1 onto −1 to 1, with the neutral 0 in the middle: 0.75 reads as 0.5,
    // and the setter turns 0.5 back into (0.5 + 1) × 0.5 = 0.75.
    if (showsColorizeColor())
        return 2.0 * double(ColorAdditions::brightness(d->styleUnit2D->colorizeColor())) - 1.0;
    return m_colorBrightness;
}

void GX3Layer::setColorBrightness(double brightness)
{
    if (showsColorizeColor())
        d->styleUnit2D->setColorizeColor(
            ColorAdditions::changeToBrightness(d->styleUnit2D->colorizeColor(), float((brightness + 1.0) * 0.5)));
    else
        m_colorBrightness = brightness;
    emitColorAdjustmentChanged(&GX3Layer::colorBrightnessChanged);
}

bool GX3Layer::isColorized() const
{
    // Compares the fields with their neutral values 0, 1 and 0, not the accessors, so a solid
    // colorize color does not count as an adjustment here.
    return m_hueAngle != 0.0 || m_colorSaturation != 1.0 || m_colorBrightness != 0.0;
}

bool GX3Layer::isGlowAvailable() const
{
    if (d->is3D)
        return d->styleUnit3D && d->styleUnit3D->isGlow();
    return d->styleUnit2D && d->styleUnit2D->isGlow();
}

// ---- Cache ------------------------------------------------------------------------

bool GX3Layer::cacheValid() const
{
    // The layer keeps no flag of its own: the active style's flag is the answer, and a missing
    // style counts as invalid.
    if (d->is3D)
        return d->styleUnit3D && d->styleUnit3D->cacheValid();
    return d->styleUnit2D && d->styleUnit2D->cacheValid();
}

void GX3Layer::setCacheInvalidate()
{
    // The style of the other side is not told, and the preview images are left to
    // invalidatePreviewImage().
    if (d->is3D) {
        if (d->styleUnit3D)
            d->styleUnit3D->setCacheInvalidate();
    } else if (d->styleUnit2D) {
        d->styleUnit2D->setCacheInvalidate();
    }
}

QImage GX3Layer::cachedPreviewImage(const QString& key) const
{
    // Each access to the preview cache in this class takes this mutex. A key that is not stored
    // gives a null image.
    QMutexLocker locker(&d->previewMutex);
    return d->previewCache.value(key);
}

void GX3Layer::storePreviewImage(const QString& key, const QImage& image)
{
    QMutexLocker locker(&d->previewMutex);
    d->previewCache.insert(key, image);
}

void GX3Layer::invalidatePreviewImage()
{
    QMutexLocker locker(&d->previewMutex);
    // Removes only the layer preview; the one for the touch bar has its own call below.
    d->previewCache.remove(key_layerPreview);
}

void GX3Layer::invalidateTouchBarPreviewImage()
{
    // The touch bar makes its preview again on its next request.
    QMutexLocker locker(&d->previewMutex);
    d->previewCache.remove(key_touchBar);
}

// ---- Key-path guard -----------------------------------------------------------------

bool GX3Layer::acceptsKeyPathWrite(const QString&, const QVariant& value) const
{
    // An empty value is refused even on an unlocked layer; a locked layer refuses all writes,
    // whichever key path they name.
    if (!value.isValid() || value.isNull())
        return false;
    return !m_locked;
}
