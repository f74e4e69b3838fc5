/*
 * Models one canvas layer that can switch between a 2D and a 3D side, each with its own data
 * provider and style unit. The content source is common to both: setDataSource() subscribes to it
 * and hands it to the providers that exist, and its announcements come back to discard the preview
 * and invalidate the side in view. The 3D flag decides which side the size, the member getters and
 * the cache calls go to. The factory functions therefore pick the side first, then set the source,
 * then the size, because each step relies on the one before.
 */
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3LayerPrivate.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontDescriptor.h"
#include "Sources/Core3/Core3ArchiveCoders.h"
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3DataProvider3D.h"
#include "Sources/Core3/GX3DataSource.h"
#include "Sources/Core3/GX3ImageDataSource.h"
#include "Sources/Core3/GX3PenDataSource.h"
#include "Sources/Core3/GX3ShapeDataSource.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GX3StyleUnit3D.h"
#include "Sources/Core3/GX3TextDataSource.h"
#include "Sources/Core3/GX3TransformUnit2D.h"
#include "Sources/Core3/GX3TransformUnit3D.h"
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

Q_LOGGING_CATEGORY(lcLayer, "glyphex.layer")

namespace {

// A font of the platform by name at a size, when the platform has it: a
// PostScript name of a face loaded by this process or installed, else a
// family name.
std::optional<QFont> platformFont(const QString& name, double size)
{
    // An exact face is tried before a family, so a PostScript name such as Helvetica-Bold selects
    // that face and not merely a member of its family.
    if (ApplicationFonts::registeredFaceWithName(name) || FontDescriptor::installedFontWithName(name))
        return Core3ArchiveCoders::fontForPostScriptName(name, size);
    // QFont accepts an unknown family and silently substitutes another font, so the family list is
    // asked first. That lets the caller move on to its next choice.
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
    // The infinite extent is passed on as such; setSize() and setDataSource() test for it before
    // they derive a scale from the size.
    if (box.isInfinite())
        return QSizeF(HUGE_VAL, HUGE_VAL);
    // A null box has no meaningful corners, so it is answered before they are read.
    if (box.isNull())
        return QSizeF(0.0, 0.0);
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
    if (m_styleUnit2D)
        m_styleUnit2D->assignLayer(nullptr);
    if (m_styleUnit3D)
        m_styleUnit3D->assignLayer(nullptr);
    m_title.clear();
    // Both callbacks capture this layer, and the shared source may live on after it, so the
    // subscriptions end here.
    d->sourceCacheObservation.stop();
    d->sourceChangedObserver.remove();
    NotificationCenter::defaultCenter().removeObservers(this);
}

// ---- Creation, copying, switching -----------------------------------------------

void GX3Layer::setRectTransformDots(std::initializer_list<qint64> orientations)
{
    QList<GXDot> dots;
    dots.reserve(qsizetype(orientations.size()));
    for (qint64 orientation : orientations)
        dots.append(GXDot(orientation));
    m_rectTransformDots = std::move(dots);
    emit rectTransformDotsChanged();
}

// Makes what the 2D side lacks and keeps an existing provider and style, so their settings survive
// a switch to 3D and back; the transform unit is the exception. The provider has to exist before
// the style, which is handed it at the end.
void GX3Layer::create2DMembers()
{
    setRectTransformDots({20, 24, 33, 34, 5, 9, 6, 10});
    if (!m_dataProvider2D)
        m_dataProvider2D = std::make_shared<GX3DataProvider2D>();
    // Every switch to 2D starts the envelope afresh.
    auto unit = std::make_shared<GX3TransformUnit2D>();
    unit->setLayer(this);
    m_dataProvider2D->setTransformUnit(std::move(unit));
    if (!m_styleUnit2D)
        m_styleUnit2D = std::make_shared<GX3StyleUnit2D>();
    m_styleUnit2D->assignLayer(this);
    m_styleUnit2D->assignDataProvider(m_dataProvider2D);
    emit membersChanged();
}

// Unlike the 2D counterpart, this leaves the transform unit of an existing provider alone, so the
// 3D transform survives a switch away and back.
void GX3Layer::create3DMembers()
{
    setRectTransformDots({5, 9, 6, 10});
    if (!m_dataProvider3D)
        m_dataProvider3D = std::make_shared<GX3DataProvider3D>();
    if (!m_styleUnit3D)
        m_styleUnit3D = std::make_shared<GX3StyleUnit3D>();
    m_styleUnit3D->assignLayer(this);
    m_styleUnit3D->assignDataProvider(m_dataProvider3D);
    emit membersChanged();
}

// The members are made before the flag changes, so a listener to is3DChanged finds the 2D side
// complete. The size is announced too because size() takes it from a different place on each side.
// When the layer is already 2D, the members are still refreshed but neither the flag nor the size
// is announced.
void GX3Layer::init2D()
{
    create2DMembers();
    const bool changed = m_is3D;
    m_is3D = false;
    if (changed) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

void GX3Layer::init3D()
{
    create3DMembers();
    const bool changed = !m_is3D;
    m_is3D = true;
    if (changed) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

void GX3Layer::set3D(bool is3D)
{
    // The flag goes first: the members are made for the side it names.
    const bool was3D = m_is3D;
    m_is3D = is3D;
    if (is3D)
        init3D();
    else
        init2D();
    // The init call above found the flag already at its new value and stayed silent, so the change
    // is announced once, here.
    if (was3D != m_is3D) {
        emit is3DChanged();
        emitSizeChanged();
    }
}

// Copies by writing the archive and reading it into a new layer, so the copy has what serialize()
// and deserialize() carry. A field added to the layer has to go into both to be copied. Returns
// null when the archive cannot be read back.
std::unique_ptr<GX3Layer> GX3Layer::copy() const
{
    auto layer = std::make_unique<GX3Layer>();
    if (!layer->deserialize(serialize(), GXEnvironment::buildVersion())) {
        qCWarning(lcLayer) << "Can't copy layer";
        return nullptr;
    }
    return layer;
}

std::unique_ptr<GX3Layer> GX3Layer::defaultLayer3D(bool is3D, const QSizeF& docSize)
{
    // The 3D text takes the default size of 30, the 2D text a size of 22.
    const AttributedString text = is3D ? defaultAttributedString() : defaultAttributedString(QStringLiteral("Text"), 22.0);
    return defaultLayer3D(is3D, docSize, std::make_shared<GX3TextDataSource>(text));
}

std::unique_ptr<GX3Layer> GX3Layer::defaultLayer3D(bool is3D, const QSizeF& docSize,
                                                   std::shared_ptr<GX3DataSource> source)
{
    auto layer = std::make_unique<GX3Layer>();
    // The side is made before the source is set, because setDataSource() passes the source to
    // providers that already exist.
    if (is3D)
        layer->init3D();
    else
        layer->init2D();
    layer->setTag(kTagDefaultTextLayer);
    layer->setDataSource(source);

    // A content without outlines (no font at all) is laid out as a square.
    double rate = 1.0;
    if (source) {
        if (const auto outlines = source->bezierPathArray()) {
            const QRectF bounds = outlines->bounds();
            if (bounds.width() > 0 && bounds.height() > 0)
                rate = bounds.width() / bounds.height();
        }
    }
    const QSizeF unified = GXToolBox::unifiedSizeForRate(rate);
    // This fixes the reference height before the layer gets its real bounds. setHeightMeter()
    // ignores later calls once it holds a positive value, so the effects scale factor compares the
    // displayed size with this unified size. Swapping the two steps would make a 2D layer its own
    // reference. The height is the first argument.
    layer->setHeightMeter(unified.height(), unified.width());

    const double dw = docSize.width();
    const double dh = docSize.height();
    const QRectF area = GXToolBox::rectWithEqualAreasTo(QRectF(0, 0, dw / 2, dh / 2), rate);
    // Centres the area in the document: an area of 400 by 300 in an 800 by 600 document lands at
    // (200, 150).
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
    // The height follows the outlines' proportions: in a document 1000 wide, outlines of 200 by 50
    // give 900 by 225. Without outlines, or with outlines of no width, the height stays 0.
    const double width = 0.9 * docSize.width();
    double height = 0.0;
    if (const auto outlines = source->bezierPathArray()) {
        const QRectF bounds = outlines->bounds();
        if (bounds.width() > 0)
            height = bounds.height() * width / bounds.width();
    }
    // The layer is 3D, so setSize() uses the diagonal of this size to scale the object and does
    // not stretch it to the two sides.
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
    // Made on first use and without a signal, so layers that are never asked for an identifier
    // have none. An identifier set to the empty string is likewise replaced at the next read.
    if (m_identifier.isEmpty())
        m_identifier = GXToolBox::stringWithUUID();
    return m_identifier;
}

void GX3Layer::generateIdentifier()
{
    m_identifier = GXToolBox::stringWithUUID();
    emit identifierChanged();
}

void GX3Layer::setIdentifier(const QString& identifier)
{
    if (identifier == m_identifier)
        return;
    m_identifier = identifier;
    emit identifierChanged();
}

void GX3Layer::setDataSource(std::shared_ptr<GX3DataSource> source)
{
    if (source != m_dataSource) {
        if (m_dataSource) {
            // Both subscriptions end before the reference to the old source is dropped, since the
            // callback for its cache holds a raw pointer to it.
            d->sourceChangedObserver.remove();
            d->sourceCacheObservation.stop();
            m_dataSource.reset();
        }
        if (source) {
            m_dataSource = source;
            // The raw pointer stays valid for the callback below because m_dataSource holds the
            // source for as long as the subscription runs.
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
        emit dataSourceReplaced();
    }

    // Handed on also when it did not change: a provider made since then
    // gets it too.
    if (m_dataProvider2D)
        m_dataProvider2D->assignDataSource(source.get());

    if (m_dataProvider3D) {
        // Read before the new source is assigned, because on the 3D side size() is measured from
        // the object and changes with the content.
        const QSizeF before = size();
        const bool hadSource = m_dataProvider3D->dataSource() != nullptr;
        // The 3D side cannot extrude a picture.
        if (!(source && source->isImageSource()))
            m_dataProvider3D->assignDataSource(source);
        if (hadSource) {
            // A 3D layer keeps its displayed size when its content changes:
            // the new object is scaled back to the old width. Without a width
            // on either side there is no ratio to keep.
            const double after = size().width();
            if (before.width() > 0 && after > 0 && std::isfinite(before.width()) && std::isfinite(after)) {
                // If the old object was 200 wide and the new one measures 400, the ratio is 2 and
                // a source scale of 1 becomes 0.5. While the layer is 2D, both readings are the
                // stored size, so the ratio is 1 and the scale stays as it was.
                const float ratio = float(after / before.width());
                m_dataProvider3D->setSourceScale(m_dataProvider3D->sourceScale() / double(ratio));
            }
            // Matching the widths can leave another diagonal when the new content has other
            // proportions; setSize() then adjusts the 3D scale to the old diagonal.
            setSize(before);
        }
    }
}

GX3DataSource* GX3Layer::textDataSource() const
{
    return m_dataSource && m_dataSource->sourceType() == GX3SourceTypeText ? m_dataSource.get() : nullptr;
}

// A changed source makes the stored preview stale. Rendering is invalidated separately, through
// the source's cacheValid announcements in contentCacheValidChanged().
void GX3Layer::dataSourceChanged(const Notification&)
{
    invalidatePreviewImage();
}

void GX3Layer::contentCacheValidChanged(QObject* sender)
{
    // Registered without the new value, so every announcement counts as an
    // invalidation, the way the source only ever announces them.
    if (qobject_cast<GX3DataSource*>(sender)) {
        // The provider of the side in view is invalidated here and its style by
        // setCacheInvalidate() below. The other side is left alone.
        if (m_is3D) {
            if (m_dataProvider3D)
                m_dataProvider3D->setCacheInvalidate();
            // The lights follow the object.
            if (m_styleUnit3D)
                m_styleUnit3D->materialUnit()->lightingUnit()->setCacheInvalidate();
        } else if (m_dataProvider2D) {
            m_dataProvider2D->setCacheInvalidate();
        }
    }
    setCacheInvalidate();
}

// ---- Members ----------------------------------------------------------------------

QObject* GX3Layer::dataProviderObject() const
{
    return m_is3D ? static_cast<QObject*>(m_dataProvider3D.get()) : static_cast<QObject*>(m_dataProvider2D.get());
}

QObject* GX3Layer::styleUnitObject() const
{
    return m_is3D ? static_cast<QObject*>(m_styleUnit3D.get()) : static_cast<QObject*>(m_styleUnit2D.get());
}

QObject* GX3Layer::transformUnitObject() const
{
    return m_is3D ? static_cast<QObject*>(transformUnit3D()) : static_cast<QObject*>(transformUnit2D());
}

void GX3Layer::setStyleUnit3D(std::shared_ptr<GX3StyleUnit3D> style)
{
    m_styleUnit3D = std::move(style);
    if (m_styleUnit3D)
        m_styleUnit3D->assignDataProvider(m_dataProvider3D);
    emit membersChanged();
}

// The provider holds the transform unit, so there is none to return before the 2D side has been
// made.
GX3TransformUnit2D* GX3Layer::transformUnit2D() const
{
    return m_dataProvider2D ? m_dataProvider2D->transformUnit() : nullptr;
}

GX3TransformUnit3D* GX3Layer::transformUnit3D() const
{
    return m_dataProvider3D ? m_dataProvider3D->transformUnit() : nullptr;
}

void GX3Layer::setTransformUnit2D(std::shared_ptr<GX3TransformUnit2D> unit)
{
    if (!m_dataProvider2D)
        return;
    // The layer is set while the pointer is still held; the move below leaves it empty. A null
    // unit is passed on as it is.
    if (unit)
        unit->setLayer(this);
    m_dataProvider2D->setTransformUnit(std::move(unit));
    emit membersChanged();
}

void GX3Layer::setTransformUnit3D(std::shared_ptr<GX3TransformUnit3D> unit)
{
    if (!m_dataProvider3D)
        return;
    m_dataProvider3D->setTransformUnit(std::move(unit));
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
    m_originPoint = point;
    emitOriginChanged();
}

void GX3Layer::setOriginPointX(double x)
{
    // The other coordinate is kept, and going through setOriginPoint() applies the same finite
    // check and announces the point along with both coordinates.
    setOriginPoint(QPointF(x, m_originPoint.y()));
}

void GX3Layer::setOriginPointY(double y)
{
    setOriginPoint(QPointF(m_originPoint.x(), y));
}

void GX3Layer::setAngle(double angle)
{
    // An infinite or undefined angle has no remainder: it would turn every
    // transform, handle and snap position of the layer into NaN.
    if (!std::isfinite(angle)) {
        qCWarning(lcLayer) << "ignored an angle that is not a finite number";
        return;
    }
    // fmod keeps the sign, so the stored angle lies strictly between −360 and 360: 450 becomes 90
    // and −450 becomes −90. Code that needs a positive angle has to normalise it.
    m_angle = std::fmod(angle, 360.0);
    emit angleChanged();
    if (m_is3D && m_styleUnit3D)
        m_styleUnit3D->setCacheInvalidate();
}

// The 2D size is the stored one. The 3D size is measured at each call from the style's object
// bounds times the 3D scale, so it can change without setSize() being called; m_size then holds
// what was last stored.
QSizeF GX3Layer::size() const
{
    if (!m_is3D)
        return m_size;
    const QSizeF extent = m_styleUnit3D ? boxExtent(m_styleUnit3D->objectBounds2D()) : QSizeF(0.0, 0.0);
    return QSizeF(extent.width() * m_size3DScale, extent.height() * m_size3DScale);
}

void GX3Layer::setSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) {
        qCWarning(lcLayer) << "ignored a size that is not finite";
        return;
    }
    if (!m_is3D) {
        setHeightMeter(size.height(), size.width());
        m_size = size;
    } else {
        const QSizeF current = this->size();
        const double scale = m_size3DScale;
        if (scale > 0) {
            // The object keeps its proportions; only the diagonal follows.
            const double base = std::hypot(current.width(), current.height()) / scale;
            if (std::isfinite(base)) {
                const double k = base == 0 ? 1.0 : std::hypot(size.width(), size.height()) / base;
                m_size3DScale = k;
                // The stored size is the displayed one, the unscaled object
                // times the new scale (as the archive writes it); the current
                // size already carries the old scale.
                m_size = QSizeF(current.width() / scale * k, current.height() / scale * k);
            }
        } else {
            // The base cannot be worked out from a scale of 0 or less, so the request is just
            // stored.
            m_size = size;
        }
    }
    // Announced on every call: the effects scale factor may have changed
    // with the height meter even when the size did not.
    emitSizeChanged();
}

void GX3Layer::setSizeWidth(double width)
{
    // The value is rounded to float precision first. The ratio comes from the stored size: with
    // 200 by 100 stored and the aspect ratio kept, a width of 300 gives a height of 150.
    const double w = float(width);
    double h = m_size.height();
    // A layer without a stored width has no ratio to follow.
    if (mantainAspectRatio() && m_size.width() != 0)
        h = m_size.height() / m_size.width() * w;
    setSize(QSizeF(w, h));
}

void GX3Layer::setSizeHeight(double height)
{
    const double h = float(height);
    double w = m_size.width();
    if (mantainAspectRatio() && m_size.height() != 0)
        w = m_size.width() / m_size.height() * h;
    setSize(QSizeF(w, h));
}

void GX3Layer::setBoundsWithoutBinding(const QRectF& bounds)
{
    // The origin is stored without its signals, while setSize() still announces the size. The
    // lower limit of 0.1 keeps both sides positive, so an empty or negative rectangle cannot lose
    // the ratio the width and height setters divide by.
    m_originPoint = QPointF(bounds.x(), bounds.y());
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
    m_size3DScale = scale;
    emitSizeChanged();
}

void GX3Layer::setHeightMeter(double height, double width)
{
    // Taken once, at the first size given to a layer with content.
    if (!m_dataSource || m_dHeightMeter > 0)
        return;
    // Text is measured by its height alone, other content by its diagonal: 30 by 40 gives 50. A
    // result of 0 does not count as taken, so the next call tries again.
    m_dHeightMeter = m_dataSource->isTextSource() ? height : std::hypot(height, width);
}

// Tells how much larger the layer is than its first recorded size, and answers 1 while there is
// nothing to compare with. For a picture or shape recorded at 50, a stored size of 60 by 80 has a
// diagonal of 100 and gives 2. It reads the stored size, not size(), so a 3D layer depends on
// setSize() keeping m_size up to date.
double GX3Layer::effectsScaleFactor() const
{
    if (m_dHeightMeter <= 0)
        return 1.0;
    if (m_dataSource && m_dataSource->isTextSource()) {
        // Text effects follow the height of one line, not of the block.
        const float aspect = m_dataSource->oneStringHeightAspect();
        if (aspect <= 0)
            return 1.0;
        // With a line aspect of 0.5, a block 40 high and a recorded height of 10, the factor is
        // 0.5 × 40 / 10 = 2.
        return double(aspect) * m_size.height() / m_dHeightMeter;
    }
    return std::hypot(m_size.width(), m_size.height()) / m_dHeightMeter;
}

// ---- Display ----------------------------------------------------------------------

void GX3Layer::setOpacity(double opacity)
{
    // The limit is applied before the comparison, so setting 1.5 on a layer already at 1 announces
    // nothing.
    const double stored = std::min(opacity, 1.0);
    if (stored == m_opacity)
        return;
    m_opacity = stored;
    emit opacityChanged();
}

void GX3Layer::setDepthMapMin(float value)
{
    m_depthMapMin = value;
    emit depthMapRangeChanged();
}

void GX3Layer::setDepthMapMax(float value)
{
    m_depthMapMax = value;
    emit depthMapRangeChanged();
}

// Decides whether the hue, saturation and brightness accessors work on the style's colorize colour
// or on the layer's own numbers. A true result implies a 2D style unit, which is why they use it
// without a check of their own.
bool GX3Layer::showsColorizeColor() const
{
    return m_tag == kTagBackgroundLayer && !m_is3D && m_styleUnit2D && m_styleUnit2D->colorizeWithSolidColor();
}

// Sends the signal of the one property and then the common one, so a listener can follow the three
// adjustments through a single signal.
void GX3Layer::emitColorAdjustmentChanged(void (GX3Layer::*signal)())
{
    emit(this->*signal)();
    emit colorAdjustmentChanged();
}

double GX3Layer::hueAngle() const
{
    if (showsColorizeColor())
        return ColorAdditions::hue(m_styleUnit2D->colorizeColor());
    return m_hueAngle;
}

void GX3Layer::setHueAngle(double hue)
{
    if (showsColorizeColor())
        m_styleUnit2D->setColorizeColor(ColorAdditions::changeToHue(m_styleUnit2D->colorizeColor(), float(hue)));
    else
        m_hueAngle = hue;
    emitColorAdjustmentChanged(&GX3Layer::hueAngleChanged);
}

// The colour's saturation is doubled to fit the layer's scale, where 1 is neutral: 0.5 in the
// colour reads as 1. The setter halves it again.
double GX3Layer::colorSaturation() const
{
    if (showsColorizeColor())
        return 2.0 * double(ColorAdditions::saturation(m_styleUnit2D->colorizeColor()));
    return m_colorSaturation;
}

void GX3Layer::setColorSaturation(double saturation)
{
    if (showsColorizeColor())
        m_styleUnit2D->setColorizeColor(
            ColorAdditions::changeToSaturation(m_styleUnit2D->colorizeColor(), float(saturation * 0.5)));
    else
        m_colorSaturation = saturation;
    emitColorAdjustmentChanged(&GX3Layer::colorSaturationChanged);
}

// Maps the colour's 0 to 1 onto −1 to 1, with 0 as the neutral middle: 0.75 reads as 0.5, and the
// setter turns 0.5 back into (0.5 + 1) × 0.5 = 0.75.
double GX3Layer::colorBrightness() const
{
    if (showsColorizeColor())
        return 2.0 * double(ColorAdditions::brightness(m_styleUnit2D->colorizeColor())) - 1.0;
    return m_colorBrightness;
}

void GX3Layer::setColorBrightness(double brightness)
{
    if (showsColorizeColor())
        m_styleUnit2D->setColorizeColor(
            ColorAdditions::changeToBrightness(m_styleUnit2D->colorizeColor(), float((brightness + 1.0) * 0.5)));
    else
        m_colorBrightness = brightness;
    emitColorAdjustmentChanged(&GX3Layer::colorBrightnessChanged);
}

bool GX3Layer::isColorized() const
{
    // Compares the stored numbers with their neutral values and bypasses the getters, so a
    // colorize colour in the style does not count.
    return m_hueAngle != 0.0 || m_colorSaturation != 1.0 || m_colorBrightness != 0.0;
}

bool GX3Layer::isGlowAvailable() const
{
    if (m_is3D)
        return m_styleUnit3D && m_styleUnit3D->isGlow();
    return m_styleUnit2D && m_styleUnit2D->isGlow();
}

// ---- Cache ------------------------------------------------------------------------

bool GX3Layer::cacheValid() const
{
    // The answer is the style's own; a side without a style counts as not valid.
    if (m_is3D)
        return m_styleUnit3D && m_styleUnit3D->cacheValid();
    return m_styleUnit2D && m_styleUnit2D->cacheValid();
}

void GX3Layer::setCacheInvalidate()
{
    if (m_is3D) {
        if (m_styleUnit3D)
            m_styleUnit3D->setCacheInvalidate();
    } else if (m_styleUnit2D) {
        m_styleUnit2D->setCacheInvalidate();
    }
}

QImage GX3Layer::cachedPreviewImage(const QString& key) const
{
    // The lock covers the lookup and the copy of the image handle. A key that is not stored gives
    // a null image.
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
    // Removes one entry and leaves the rest, so the touch bar's preview needs its own call.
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
    // An unset or null value is refused even on an unlocked layer. The key path plays no part, so
    // a locked layer refuses writes to any property that come through this check.
    if (!value.isValid() || value.isNull())
        return false;
    return !m_locked;
}
