/*
 * Covers a layer's content with sprayed pictures, optionally steered by a distribution map, tinted
 * by a colouriser map, lit and shadowed. Control runs from draw to ciImageForRect, which computes
 * a Geometry, takes the content from a given flat image or the data provider, hands content, maps,
 * picture strips and settings to one GXImageSprayFilter owned by the unit, and moves the output
 * back to the rectangle. Loaded maps and built strips are kept between renders, so a setter that
 * takes a new picture name must drop the matching one and then invalidate the cache. Names pass
 * checkReference before they are stored, and reading an archive checks its names, lists and points
 * before it changes the unit.
 */
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXImageSprayFilter.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/UnitsAndAngles.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <QDir>
#include <QHashFunctions>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using ImageAdditions::bestRepresentationSize;
using ImageAdditions::ciImage;
using ValueAdditions::effectiveScreenScale;

namespace {

// Half a turn as the spray's angle input has always been given it.
constexpr double kRoughPi = 3.14;

// Takes the double through toFloat and stores it as a double again, so the numbers set this way
// reach the filter with float precision but with one variant type.
QVariant number(double value)
{
    return QVariant(double(GXFilterArguments::toFloat(value)));
}

// An empty picture becomes a null variant, so the filter sees an input that is not set rather than
// an image without extent.
QVariant image(const CIImage& picture)
{
    return picture.isEmpty() ? QVariant() : QVariant::fromValue(picture);
}

// The filter takes its colours as CIColor values, so a QColor is converted before it is wrapped.
QVariant color(const QColor& value)
{
    return QVariant::fromValue(ColorAdditions::ciColor(value));
}

// A clear picture of the work size with `picture` over it.
CIImage onClear(const CIImage& picture, const QSizeF& size)
{
    // The clear colour has no bounds, so the crop alone decides the extent: the result is exactly
    // `size` from the origin, however small or shifted `picture` is. Inputs made this way line up
    // with each other pixel for pixel.
    return GXFilter::crop(GXFilter::over(picture, CIImage::imageWithColor(CIColor(0, 0, 0, 0))),
                          QRectF(QPointF(0, 0), size));
}

} // namespace

// The settings of one map, so that mapForRect can serve both the distribution and the colouriser
// map. The two callers fill it by position, so a change in the order of the fields must be
// repeated there.
struct GX3PictureSprayUnit::MapFields
{
    // A file name as checkReference accepts it, absolute or relative to one of the two folders
    // loadMapPicture searches.
    QString reference;
    // placementTile repeats the picture, placementCover fills the area and keeps its proportions,
    // and any other value stretches it.
    qint64 placement;
    // Tiled, the size factor of one tile; covering, a zoom of twice its value but 1 below 0.5;
    // stretched, it has no effect.
    double scale;
    // In degrees, turned about the centre of the rectangle.
    double angle;
    // Tiled, a shift that grows with the tile size; covering, a pan in thousandths of half the
    // overflow; stretched, it has no effect.
    QPointF phase;
};

GX3PictureSprayUnit::GX3PictureSprayUnit(QObject* parent) : GX3Unit2D(parent) {}

// Makes the filter let go of the content image and the input image before the members are
// destroyed. A unit that never rendered has no filter and nothing to release.
GX3PictureSprayUnit::~GX3PictureSprayUnit()
{
    if (m_sprayFilter) {
        m_sprayFilter->setValue(QVariant(), GXImageSprayFilter::inputCacheKey);
        m_sprayFilter->setValue(QVariant(), kCIInputImageKey);
    }
}

// Made at the first render and then kept, because the filter holds the intermediate picture that
// ciImageForRect wants to reuse. Creation takes no lock, so a unit must be rendered by one thread
// at a time.
GXImageSprayFilter& GX3PictureSprayUnit::sprayFilter()
{
    if (!m_sprayFilter)
        m_sprayFilter = std::make_unique<GXImageSprayFilter>();
    return *m_sprayFilter;
}

// ---- Special setters ---------------------------------------------------------------

void GX3PictureSprayUnit::setDistrMapPhaseX(double x)
{
    // Stored without comparing, so even an equal value signals and invalidates. Both the single
    // coordinate and the combined point are announced, since either may be what a listener is
    // bound to.
    m_distrMapPhaseX = x;
    emit distrMapPhaseXChanged();
    emit distrMapPhaseChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setDistrMapPhaseY(double y)
{
    m_distrMapPhaseY = y;
    emit distrMapPhaseYChanged();
    emit distrMapPhaseChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setDistrMapPhase(const QPointF& phase)
{
    // Goes through both setters, so the combined signal fires twice; at the first one the point
    // still has its old y.
    setDistrMapPhaseX(phase.x());
    setDistrMapPhaseY(phase.y());
}

void GX3PictureSprayUnit::setColorizeTexturePhaseX(double x)
{
    m_colorizeTexturePhaseX = x;
    emit colorizeTexturePhaseXChanged();
    emit colorizeTexturePhaseChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setColorizeTexturePhaseY(double y)
{
    m_colorizeTexturePhaseY = y;
    emit colorizeTexturePhaseYChanged();
    emit colorizeTexturePhaseChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setColorizeTexturePhase(const QPointF& phase)
{
    // As with the distribution map, a listener sees the new x with the old y for the first of the
    // two combined signals.
    setColorizeTexturePhaseX(phase.x());
    setColorizeTexturePhaseY(phase.y());
}

// The mode works in steps in ciImageForRect: from 1 on the height map position is sent as angle
// and offset, from 2 on the map picture is loaded as well. The height map and texture signals are
// sent too, so that properties derived from the mode follow it.
void GX3PictureSprayUnit::setUseCustomDistrMap(qint32 mode)
{
    if (m_useCustomDistrMap == mode)
        return;
    m_useCustomDistrMap = mode;
    emit useCustomDistrMapChanged();
    emit useHeightMapDistrMapChanged();
    emit useTextureDistrMapChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setLightAngle(double angle)
{
    // The angle is in radians and is stored as given; lightPhase is derived from it, hence the
    // second signal.
    m_lightAngle = angle;
    emit lightAngleChanged();
    emit lightPhaseChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setLightOffset(double offset)
{
    m_lightOffset = offset;
    emit lightOffsetChanged();
    emit lightPhaseChanged();
    setCacheInvalidate();
}

// The light's angle and offset as a point. The angle starts at +y and grows toward +x, which is
// why sine gives x: an angle of π/2 with offset 2 gives (2, 0), and an angle of 0 gives (0, 2).
QPointF GX3PictureSprayUnit::lightPhase() const
{
    return {std::sin(m_lightAngle) * m_lightOffset, std::cos(m_lightAngle) * m_lightOffset};
}

namespace {

// Direction from +y toward +x, made non-negative, and distance; both 0 at
// the origin.
void angleAndRadius(const QPointF& point, double* angle, double* radius)
{
    *angle = 0.0;
    *radius = 0.0;
    // The origin has no direction, so it keeps the zeros set above.
    if (point.isNull())
        return;
    *angle = std::atan2(point.x(), point.y());
    *radius = std::hypot(point.x(), point.y());
    validateAngle(angle, radius);
}

} // namespace

// The way back from lightPhase: splits the point into angle and offset and sets each through its
// own setter.
void GX3PictureSprayUnit::setLightPhase(const QPointF& phase)
{
    double angle = 0.0;
    double radius = 0.0;
    angleAndRadius(phase, &angle, &radius);
    // These setters signal even for equal values, so the comparison here is what keeps a point
    // that changes nothing from invalidating the cache.
    if (angle == m_lightAngle && radius == m_lightOffset)
        return;
    setLightAngle(angle);
    setLightOffset(radius);
}

void GX3PictureSprayUnit::setShadowOffset(double offset)
{
    m_shadowOffset = offset;
    emit shadowOffsetChanged();
    emit shadowPositionChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setShadowAzimuth(double azimuth)
{
    m_shadowAzimuth = azimuth;
    emit shadowAzimuthChanged();
    emit shadowPositionChanged();
    setCacheInvalidate();
}

// Unlike the light's angle, the azimuth is kept in turns: 0.25 is a quarter turn from +y and
// points to +x.
QPointF GX3PictureSprayUnit::shadowPosition() const
{
    return {std::sin(2.0 * M_PI * m_shadowAzimuth) * m_shadowOffset,
            std::cos(2.0 * M_PI * m_shadowAzimuth) * m_shadowOffset};
}

void GX3PictureSprayUnit::setShadowPosition(const QPointF& position)
{
    double angle = 0.0;
    double radius = 0.0;
    angleAndRadius(position, &angle, &radius);
    // Radians to turns: the point (1, 0) has the angle π/2 and so the azimuth 0.25.
    const double azimuth = angle / (2.0 * M_PI);
    const double offset = unscaled(radius);
    if (azimuth == m_shadowAzimuth && offset == m_shadowOffset)
        return;
    setShadowAzimuth(azimuth);
    setShadowOffset(offset);
}

// ---- References ------------------------------------------------------------------------

Status GX3PictureSprayUnit::checkReference(const QString& reference)
{
    // An empty name means no picture and passes; the loaders deal with it on their own.
    if (reference.isEmpty())
        return success();
    if (QDir::isAbsolutePath(reference))
        return GX3UnitPictures::checkAbsolute(reference);
    // A relative name must stay inside whatever folder it is looked up in.
    Result<QString> inside = ApplicationFolders::resolveInside(GXWorkspace::getSandboxResourcesPath(), reference);
    // Only the name is judged here, against the resources folder; whether a file exists is left to
    // the loading.
    if (!inside)
        return Status::failure(inside.error());
    return success();
}

// The name is derived from the colour picture's, so it has not been through checkReference;
// textureAtIndex checks it before loading.
QString GX3PictureSprayUnit::normalMapReference(const QString& reference)
{
    return GXWorkspace::normalMapNameForTexture(reference);
}

// A refused name is logged and the unit keeps the picture it had, without any signal.
void GX3PictureSprayUnit::setDistrMapDataRef(const QString& reference)
{
    // The name held was checked when it came (or is the default one):
    // reading a design that keeps it checks nothing again.
    if (reference == m_distrMapDataRef)
        return;
    if (Status checked = checkReference(reference); !checked) {
        qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: distribution map refused: %2").arg(name(), checked.error());
        return;
    }
    m_distrMapDataRef = reference;
    // mapForRect loads only while this is empty, so without the reset the old picture would go on
    // being used under the new name.
    m_distributionMapCache = CIImage();
    emit distrMapDataRefChanged();
    setCacheInvalidate();
}

void GX3PictureSprayUnit::setColorizeTextureDataRef(const QString& reference)
{
    // The name held was checked when it came (or is the default one):
    // reading a design that keeps it checks nothing again.
    if (reference == m_colorizeTextureDataRef)
        return;
    if (Status checked = checkReference(reference); !checked) {
        qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: colouriser picture refused: %2").arg(name(), checked.error());
        return;
    }
    m_colorizeTextureDataRef = reference;
    // Emptied for the same reason as the distribution map: an image that is still there is never
    // loaded again.
    m_colorizerMapCache = CIImage();
    emit colorizeTextureDataRefChanged();
    setCacheInvalidate();
}

// All or nothing: the count and each name are checked before the first member changes, so after a
// failure the unit still holds its former pictures.
Status GX3PictureSprayUnit::assignDataRefArray(const QStringList& references)
{
    if (references.size() > maximumPictureCount)
        return Status::failure(QStringLiteral("%1 pictures to spray; at most %2 are read")
                                   .arg(references.size())
                                   .arg(maximumPictureCount));
    // The shortcut below is for a list that already has entries. A unit with an empty list goes
    // through the whole assignment, even when it is given another empty one.
    const bool hadList = !m_dataRefArray.isEmpty();
    // The names held were checked when they came (or are the defaults).
    if (hadList && references == m_dataRefArray)
        return success();
    for (const QString& reference : references)
        if (Status checked = checkReference(reference); !checked)
            return checked;
    m_dataRefArray = references;
    // Images and flags go together. The flags alone decide whether a strip is built again, and
    // both strips depend on this list.
    m_sprayImage = CIImage();
    m_sprayImageNormals = CIImage();
    m_sprayImageMade = false;
    m_sprayImageNormalsMade = false;
    emit dataRefArrayChanged();
    setCacheInvalidate();
    return success();
}

// For callers that cannot take a Status, such as a property write: a refusal is only logged and
// the old list stays.
void GX3PictureSprayUnit::setDataRefArray(const QStringList& references)
{
    if (Status assigned = assignDataRefArray(references); !assigned)
        qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: pictures refused: %2").arg(name(), assigned.error());
}

// ---- Pictures and strips -------------------------------------------------------------------

Image GX3PictureSprayUnit::textureAtIndex(qsizetype index, bool normals)
{
    // Outside the list there is no picture, so callers get a null image instead of an error.
    if (index < 0 || index >= m_dataRefArray.size())
        return Image();
    const QString reference = normals ? normalMapReference(m_dataRefArray[index]) : m_dataRefArray[index];
    if (!checkReference(reference))
        return Image();
    return GXWorkspace::loadImageByName(reference);
}

// Gives each picture a square cell in one row and centres it there with its proportions kept. The
// cell's side is the longer side of the picture with the smallest area, so larger pictures are
// scaled down to it. With 400 x 200 and 100 x 50 the cell is 100, and the first picture is placed
// at (0, 25) with size 100 x 50.
GX3PictureSprayUnit::StripLayout GX3PictureSprayUnit::stripLayout(const std::vector<QSize>& sizes)
{
    StripLayout layout;
    // Without a usable first picture there is no cell, which buildStrip takes as a reason to make
    // no strip.
    if (sizes.empty() || sizes.front().width() <= 0 || sizes.front().height() <= 0)
        return layout;
    QSize chosen = sizes.front();
    // The areas are compared in 64 bits, as the product of two large sides does not fit an int.
    for (const QSize& size : sizes)
        if (qint64(size.width()) * size.height() < qint64(chosen.width()) * chosen.height())
            chosen = size;
    int cell = std::max(chosen.width(), chosen.height());
    // The strip stays within the engine's largest render: many pictures
    // share the width in smaller cells.
    const qsizetype count = qsizetype(sizes.size());
    // The list is not empty here, so the division is sound. The lower limit of 1 keeps the cell
    // from vanishing when many pictures share the width.
    cell = int(std::max<qint64>(1, std::min<qint64>(cell, maximumStripWidth / count)));
    layout.cell = cell;
    for (qsizetype i = 0; i < count; ++i) {
        const QSizeF size = sizes[size_t(i)];
        QRectF placement;
        // A picture without a size still gets its full cell, because placements are looked up by
        // the picture's index and must not shift.
        if (size.width() <= 0 || size.height() <= 0) {
            layout.placements.push_back(QRectF(i * double(cell), 0, cell, cell));
            continue;
        }
        if (size.width() >= size.height()) {
            const double height = cell * size.height() / size.width();
            placement = QRectF(i * double(cell), (cell - height) / 2.0, cell, height);
        } else {
            const double width = cell * size.width() / size.height();
            placement = QRectF(i * double(cell) + (cell - width) / 2.0, 0, width, cell);
        }
        layout.placements.push_back(placement);
    }
    return layout;
}

// Paints the pictures, or their normal maps, side by side into one image. The layout is computed
// from the colour pictures in both cases, so a normal map lands on the same pixels as the picture
// it belongs to, whatever its own size.
CIImage GX3PictureSprayUnit::buildStrip(bool normals)
{
    const qsizetype count = m_dataRefArray.size();
    if (count == 0)
        return CIImage();
    // The first picture decides: if it has no normal map there is no normals strip at all, even if
    // later pictures have one.
    if (normals && textureAtIndex(0, true).isNull())
        return CIImage();
    std::vector<Image> pictures;
    std::vector<QSize> sizes;
    for (qsizetype i = 0; i < count; ++i) {
        Image picture = textureAtIndex(i, false);
        pictures.push_back(picture);
        sizes.push_back(picture.isNull() ? QSize() : bestRepresentationSize(picture));
    }
    const StripLayout layout = stripLayout(sizes);
    if (layout.cell <= 0)
        return CIImage();
    const int cell = layout.cell;
    QImage strip(int(count) * cell, cell, QImage::Format_ARGB32_Premultiplied);
    // An image that is too large or cannot be allocated comes back null, and painting on it would
    // fail.
    if (strip.isNull())
        return CIImage();
    strip.fill(Qt::transparent);
    {
        // Lives in its own block so that painting has ended before the strip is handed on below.
        QPainter painter(&strip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype i = 0; i < count; ++i) {
            const QRectF placed = layout.placements[size_t(i)];
            // The strip's rows run top-down; placements are y-up.
            const QRectF target(placed.x(), cell - placed.bottom(), placed.width(), placed.height());
            // The colour pictures were loaded for their sizes and are used again; normal maps are
            // loaded only now.
            Image picture = normals ? textureAtIndex(i, true) : pictures[size_t(i)];
            if (picture.isNull()) {
                // A colour picture that cannot be had ends the painting, and its cell and those
                // after it stay transparent. A normal map that cannot be had only gets a flat
                // cell.
                if (!normals)
                    break;
                // A flat normal: the picture lies facing the viewer.
                painter.fillRect(target, QColor::fromRgbF(0.5f, 0.5f, 1.0f, 1.0f));
                continue;
            }
            const QImage pixels = picture.toQImage();
            if (!pixels.isNull())
                painter.drawImage(target, pixels);
        }
    }
    return CIImage::imageWithQImage(strip);
}

// Builds each strip at its first use and returns the same one until assignDataRefArray clears the
// flags.
CIImage GX3PictureSprayUnit::sprayMaterialOrNormals(bool normals)
{
    CIImage& kept = normals ? m_sprayImageNormals : m_sprayImage;
    // An empty strip is a valid result, for example when there are no normal maps. The flag
    // records that the attempt was made, so the files are not looked up again at every render.
    bool& made = normals ? m_sprayImageNormalsMade : m_sprayImageMade;
    if (!made) {
        kept = buildStrip(normals);
        made = true;
    }
    return kept;
}

// ---- Maps ---------------------------------------------------------------------------------

CIImage GX3PictureSprayUnit::loadMapPicture(const QString& reference) const
{
    if (reference.isEmpty() || !checkReference(reference))
        return CIImage();
    QString path;
    if (QDir::isAbsolutePath(reference)) {
        path = reference;
    } else {
        for (const QString& folder : {GXWorkspace::texturesFolder(), GXWorkspace::getSandboxResourcesPath()}) {
            Result<QString> inside = ApplicationFolders::resolveInside(folder, reference);
            if (inside && QFileInfo(*inside).isFile()) {
                path = *inside;
                break;
            }
        }
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return CIImage();
    Result<CIImage> loaded = GX3UnitPictures::loadImage(path);
    return loaded ? *loaded : CIImage();
}

// Lays one map picture over the rectangle at `k` pixels per point, turned about its centre. The
// result starts near the origin, not at the rectangle's corner; the corner only shifts the tiling.
// It is empty when the picture cannot be had or has no finite extent.
CIImage GX3PictureSprayUnit::mapForRect(const MapFields& fields, CIImage& kept, const QRectF& rect, double k)
{
    // `kept` is the caller's member, so the file is read once and stays until the name changes.
    // After a failed load it is still empty and the next call tries again.
    if (kept.isEmpty())
        kept = loadMapPicture(fields.reference);
    if (kept.isEmpty())
        return CIImage();
    const QRectF pictureExtent = kept.extent();
    if (pictureExtent.isEmpty() || CIImage::isInfinite(pictureExtent))
        return CIImage();
    const QSizeF S(rect.width() * k, rect.height() * k);
    QTransform turn;
    // Qt applies the call written last first: centre to the origin, turn, and back. With y
    // pointing up, the minus sign makes a positive angle turn clockwise.
    turn.translate(S.width() / 2.0, S.height() / 2.0);
    turn.rotate(-fields.angle);
    turn.translate(-S.width() / 2.0, -S.height() / 2.0);

    if (fields.placement == placementTile) {
        const float L = float(fields.scale * scaleFactor());
        // A tile of size zero or without a finite size would give a transform that cannot be
        // inverted, so there is no map then.
        if (L == 0.0f || !std::isfinite(L))
            return CIImage();
        QTransform place;
        // The phase is multiplied by the tile factor, so the pattern keeps its relative shift when
        // the scale changes. The rectangle's own origin is added without that factor.
        place.translate(fields.phase.x() * k * L + rect.x() * k, fields.phase.y() * k * L + rect.y() * k);
        place.scale(L * k, L * k);
        // The picture is scaled and shifted first, then turned.
        const QTransform T = place * turn;
        const CIImage tiled = kept.imageByApplyingFilter(
            QStringLiteral("CIAffineTile"), {{QStringLiteral("inputTransform"), QVariant::fromValue(T)}});
        const double f = effectiveScreenScale();
        // Tiling has no bounds, so it must be cropped before it is used as an input.
        return GXFilter::crop(tiled, QRectF(0, 0, rect.width() * k * f, rect.height() * k * f));
    }

    // The box around the turned rectangle is the area to fill. A rectangle turned by an angle or
    // by its opposite has the same box, so once the filled box is turned as well it still covers
    // the whole rectangle.
    const QRectF bounds = turn.mapRect(QRectF(QPointF(0, 0), S));
    const QPointF Bo = bounds.topLeft();
    const QSizeF Bs = bounds.size();
    QRectF target = bounds;
    if (fields.placement == placementCover) {
        // Covering is the minimum: a scale below 0.5 does not shrink the picture further, and from
        // 0.5 the zoom grows without a jump, so 0.75 gives 1.5.
        const double m = fields.scale < 0.5 ? 1.0 : 2.0 * fields.scale;
        const double factor = m * std::max(Bs.width() / pictureExtent.width(), Bs.height() / pictureExtent.height());
        const QSizeF N = pictureExtent.size() * factor;
        const double px = std::clamp(fields.phase.x() / 1000.0, -1.0, 1.0);
        const double py = std::clamp(fields.phase.y() / 1000.0, -1.0, 1.0);
        // Centred, then panned by up to half the overflow, so the edges never come inside the box.
        // A 100 x 100 picture over 200 x 100 with zoom 1.5 becomes 300 x 300; its left edge lies
        // at -50 for phase 0, at 0 for phase 1000 and at -100 for -1000.
        target = QRectF(QPointF(Bo.x() + Bs.width() / 2.0 - N.width() / 2.0 - (Bs.width() - N.width()) * px / 2.0,
                                Bo.y() + Bs.height() / 2.0 - N.height() / 2.0 - (Bs.height() - N.height()) * py / 2.0),
                        N);
    }
    QTransform fit;
    fit.translate(target.x(), target.y());
    fit.scale(target.width() / pictureExtent.width(), target.height() / pictureExtent.height());
    // Applied first: brings a picture whose extent does not start at 0 to the origin before it is
    // scaled.
    fit.translate(-pictureExtent.x(), -pictureExtent.y());
    return GXFilter::transformed(kept, fit * turn);
}

// Has its own kept image, so the two maps may use different pictures without pushing each other
// out.
CIImage GX3PictureSprayUnit::distributionMapForRect(const QRectF& rect, double scale)
{
    return mapForRect({m_distrMapDataRef, m_distrMapPlacement, m_distrMapScale, m_distrMapAngle, distrMapPhase()},
                      m_distributionMapCache, rect, scale);
}

CIImage GX3PictureSprayUnit::colorizerMapForRect(const QRectF& rect, double scale)
{
    return mapForRect({m_colorizeTextureDataRef, m_colorizeTexturePlacement, m_colorizeTextureScale,
                       m_colorizeTextureAngle, colorizeTexturePhase()},
                      m_colorizerMapCache, rect, scale);
}

// ---- Rendering ----------------------------------------------------------------------------

GX3PictureSprayUnit::Geometry GX3PictureSprayUnit::geometryFor(const QRectF& rect, float aspect,
                                                               const QSizeF& gap) const
{
    Geometry g;
    g.aspect = aspect;
    // The cell is a share of the rectangle's height, times the aspect. The lower limit of 3
    // applies before the aspect, so a very flat rectangle still gets a usable cell.
    g.cell = float(double(aspect) * std::max(m_cellSize * rect.height(), 3.0));
    g.margin0 = std::ceil(0.8f * g.cell);
    g.margin = g.margin0;
    if (gap.width() > 0.0 || gap.height() > 0.0) {
        g.gap = gap;
        // Widens the margin so that gap and margin together are whole cells plus margin0; the
        // content then keeps its place relative to a cell. With a cell of 12, margin0 is 10; a gap
        // width of 5 gives ceil(15 / 12) = 2 cells, so the margin is 24 + 10 - 5 = 29 and the sum
        // is 34.
        if (g.cell > 0.0f)
            g.margin = float(std::ceil(std::ceil((gap.width() + g.margin) / g.cell) * g.cell + g.margin - gap.width()));
    } else {
        g.gap = QSizeF(0, 0);
    }
    // Rounded to whole points, so that the work area has a whole size as well.
    g.contentSize = QSizeF(std::floor(rect.width() + 0.5), std::floor(rect.height() + 0.5));
    g.marginVector = QSizeF(std::ceil(g.gap.width() + g.margin), std::ceil(g.gap.height() + g.margin));
    g.workSize = QSizeF(2.0 * g.marginVector.width() + g.contentSize.width(),
                        2.0 * g.marginVector.height() + g.contentSize.height());
    return g;
}

// Without a provider the aspect is 1 and there is no gap; without a data source only the aspect
// falls back.
GX3PictureSprayUnit::Geometry GX3PictureSprayUnit::geometryFor(const QRectF& rect)
{
    float aspect = 1.0f;
    QSizeF gap(0, 0);
    if (GX3DataProvider2D* provider = dataProvider()) {
        if (GX3DataSource* source = provider->dataSource())
            aspect = source->oneStringHeightAspect();
        gap = provider->gapSizeForSize(rect.size());
    }
    return geometryFor(rect, aspect, gap);
}

// The rectangle grown by 0.8 of a cell on each side, from the same cell formula as geometryFor but
// without rendering anything. A height of 100 with a cell size of 0.12 and aspect 1 grows by 9.6.
QRectF GX3PictureSprayUnit::extentBound(const QRectF& rect) const
{
    float aspect = 1.0f;
    if (GX3DataProvider2D* provider = dataProvider())
        if (GX3DataSource* source = provider->dataSource())
            aspect = source->oneStringHeightAspect();
    const float grow = 0.8f * aspect * float(std::max(rect.height() * m_cellSize, 3.0));
    // An infinite or undefined growth would spoil the bounds of whatever is joined with them, so
    // the plain rectangle is returned.
    if (!std::isfinite(grow))
        return rect;
    return rect.adjusted(-grow, -grow, grow, grow);
}

// Composes the spray in pixels at `s` per point, placed where the rectangle lies. A non-empty
// `flatImage` takes the place of the provider's content. Content, maps and work area are in
// points; only the filter's output and the final shift are in pixels. An empty image is returned
// when the rectangle, the scale or the content gives nothing to spray.
CIImage GX3PictureSprayUnit::ciImageForRect(const QRectF& rect, double s, const CIImage& flatImage, bool depthMap,
                                            bool isExport)
{
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!(s > 0.0) || !std::isfinite(s) || rect.isEmpty())
        return CIImage();
    const Geometry g = geometryFor(rect);
    const double e = scaleFactor();

    // The content in points, its origin at 0.
    CIImage content;
    // Lets the filter recognise content it has already prepared. The provider's two counters, the
    // content size and the effect scale go into it. The scale `s` counts only for a flat image,
    // because the provider is always asked at scale 1.
    quint64 generation = 0;
    GX3DataProvider2D* provider = dataProvider();
    if (provider)
        generation = qHashMulti(0, provider->contentGeneration(), provider->postEffectGeneration(),
                                g.contentSize.width(), g.contentSize.height(), e, flatImage.isEmpty() ? 0.0 : s);
    if (!flatImage.isEmpty()) {
        QTransform toPoints;
        // The flat image is in pixels at the rectangle's place. With s = 2 and the rectangle at x
        // = 10, its pixel 20 goes to 20 / 2 - 10 = 0.
        toPoints.translate(-rect.x(), -rect.y());
        toPoints.scale(1.0 / s, 1.0 / s);
        content = GXFilter::transformed(flatImage, toPoints);
    } else if (provider) {
        content = provider->ciImageForRect(QRectF(QPointF(0, 0), g.contentSize), 1.0, e, isExport);
    }
    if (content.isEmpty())
        return CIImage();

    // The same filter serves every render of this unit, so it is reset before the content goes in.
    GXImageSprayFilter& filter = sprayFilter();
    filter.setDefaults();
    filter.setValue(QVariant::fromValue(content), GXImageSprayFilter::inputCacheKey);
    // With a provider its content generation tells a changed content;
    // without one only the same content image is the same content.
    filter.setContentGeneration(provider ? std::optional<quint64>(generation) : std::nullopt);
    // An eighth of the row height, rounded: a height of 100 with aspect 1 gives 13.
    const double radius = std::floor(rect.height() * g.aspect * 0.125 + 0.5);
    const CIImage intermediate = filter.intermediateCacheForRadius(radius);
    QTransform toMargin;
    toMargin.translate(g.marginVector.width(), g.marginVector.height());
    // The content is moved in by the full border and padded to the work size, so the filter has
    // clear space on every side to spray into.
    const CIImage input = onClear(GXFilter::transformed(intermediate, toMargin), g.workSize);

    // The first reset served the preparation of the content. This one starts the input set for the
    // spray, so it must stay above every setValue that follows.
    filter.setDefaults();
    // The area for the maps: the work area without the margin, so a content gap is covered as
    // well. Its corner shifts a tiled map, and `byMargin` then moves the finished map to its place
    // in the work area.
    const QRectF inner(QPointF(g.marginVector.width(), g.marginVector.height()),
                       QSizeF(g.workSize.width() - 2.0 * g.margin, g.workSize.height() - 2.0 * g.margin));
    QTransform byMargin;
    byMargin.translate(g.margin, g.margin);
    if (m_useCustomDistrMap >= 2) {
        const CIImage map = distributionMapForRect(inner, 1.0);
        // A map that cannot be loaded is left out and the spray goes on without it.
        if (!map.isEmpty())
            filter.setValue(image(onClear(GXFilter::transformed(map, byMargin), g.workSize)),
                            GXImageSprayFilter::inputCustomDistributionMapKey);
    }
    if (m_useCustomDistrMap >= 1) {
        double turns = 0.0;
        double offset = 0.0;
        positionToAngleOffset(m_distrHeightMapPosition, &turns, &offset);
        // The position yields turns, which become radians with the sense reversed; the offset is a
        // length and so grows with the pixel scale.
        filter.setValue(number(-2.0 * M_PI * turns), GXImageSprayFilter::inputCustomDistributionAngleKey);
        filter.setValue(number(offset * s), GXImageSprayFilter::inputCustomDistributionAngleOffsetKey);
    }
    if (m_useColorizeTexture) {
        const CIImage map = colorizerMapForRect(inner, 1.0);
        // The three colour settings only go in together with a map; without one they stay as the
        // reset left them.
        if (!map.isEmpty()) {
            filter.setValue(image(onClear(GXFilter::transformed(map, byMargin), g.workSize)),
                            GXImageSprayFilter::inputColorizeMapKey);
            filter.setValue(number(m_colorizeTextureAmount), GXImageSprayFilter::inputColorizeAmountKey);
            filter.setValue(number(m_colorizeTextureContrast), GXImageSprayFilter::inputColorizeContrastKey);
            filter.setValue(number(m_colorizeTexturePosterize), GXImageSprayFilter::inputColorizePosterizeKey);
        }
    } else {
        filter.setValue(QVariant(), GXImageSprayFilter::inputColorizeMapKey);
    }

    filter.setValue(QVariant(m_useCustomDistrMap), GXImageSprayFilter::inputUseMaterialCustomDistributionKey);
    filter.setValue(image(input), kCIInputImageKey);
    const CIImage strip = sprayMaterialOrNormals(false);
    // Normals are not asked for when there is no colour strip, which also saves building them.
    const CIImage normals = strip.isEmpty() ? CIImage() : sprayMaterialOrNormals(true);
    double k = 1.0;
    // Scales the strip down to a height of two cells in pixels but never up. A cell of 12 at s = 2
    // needs 48 pixels, so a strip 192 high is scaled by 0.25, while one 30 high stays as it is.
    // The normals use the same factor, or they would no longer match the colours.
    if (!strip.isEmpty() && strip.extent().height() > 0.0)
        k = std::min(std::ceil(2.0 * g.cell * s) / strip.extent().height(), 1.0);
    const QTransform stripScale = QTransform::fromScale(k, k);
    filter.setValue(image(strip.isEmpty() ? CIImage() : GXFilter::transformed(strip, stripScale)),
                    GXImageSprayFilter::inputSprayMaterialKey);
    filter.setValue(image(normals.isEmpty() ? CIImage() : GXFilter::transformed(normals, stripScale)),
                    GXImageSprayFilter::inputSprayMaterialNormalsKey);
    filter.setValue(number(g.cell), GXImageSprayFilter::inputCellSizeKey);
    filter.setValue(number(m_angle / 180.0 * kRoughPi), GXImageSprayFilter::inputAngleKey);
    filter.setValue(number(m_angleFluctuation), GXImageSprayFilter::inputAngleTremKey);
    filter.setValue(number(m_disposition), GXImageSprayFilter::inputPosTremKey);
    filter.setValue(number(m_sizeFluctuation), GXImageSprayFilter::inputSizeTremKey);
    filter.setValue(number(m_numberOfPasses), GXImageSprayFilter::inputPassNumberKey);
    filter.setValue(QVariant(m_brushToNormals), GXImageSprayFilter::inputUseNormalsKey);
    filter.setValue(QVariant(m_useLights), GXImageSprayFilter::inputUseLightingKey);
    // The unit counts the angle from +y toward +x, the filter is given it from +x toward +y: 0
    // becomes π/2, which is +y in both.
    filter.setValue(number(M_PI / 2.0 - m_lightAngle), GXImageSprayFilter::inputLightAngleKey);
    filter.setValue(number(m_lightAmount), GXImageSprayFilter::inputLightAmountKey);
    filter.setValue(number(m_lightGlosiness * 10.0), GXImageSprayFilter::inputLightGlosinessKey);
    filter.setValue(color(m_lightAmbientColor), GXImageSprayFilter::inputLightAmbientColorKey);
    filter.setValue(color(m_lightDiffuseColor), GXImageSprayFilter::inputLightDiffuseColorKey);
    filter.setValue(color(m_lightSpecularColor), GXImageSprayFilter::inputLightSpecularColorKey);
    // The offset serves as an angle here, held at a quarter turn at most, although the property
    // may be larger.
    filter.setValue(number(std::min(m_lightOffset, M_PI / 2.0)), GXImageSprayFilter::inputLightOffsetKey);
    filter.setValue(QVariant(m_useShadow), GXImageSprayFilter::inputUseShadowKey);
    filter.setValue(color(m_shadowColor), GXImageSprayFilter::inputShadowColorKey);
    // Blur and offset are lengths and so follow both the pixel scale and the effect scale. In an
    // export only the blur is halved.
    filter.setValue(number(m_shadowBlur * s * e * (isExport ? 0.5 : 1.0)), GXImageSprayFilter::inputShadowBlurKey);
    filter.setValue(number(m_shadowOffset * s * e), GXImageSprayFilter::inputShadowOffsetKey);
    // From turns, as the unit keeps the azimuth, to radians.
    filter.setValue(number(m_shadowAzimuth * 2.0 * M_PI), GXImageSprayFilter::inputShadowAzimuthKey);
    filter.setValue(number(m_heightMapScale * e), GXImageSprayFilter::inputHeightMapScaleKey);
    filter.setValue(number(s), GXImageSprayFilter::inputScaleKey);
    filter.setValue(QVariant(m_useScreenMode), GXImageSprayFilter::inputScreenModeKey);
    filter.setValue(QVariant(depthMap), GXImageSprayFilter::inputDrawDepthModeKey);
    filter.setValue(QVariant(isExport), GXImageSprayFilter::inputDrawForExportKey);
    filter.setValue(QVariant(false), GXImageSprayFilter::inputOneStepRenderModeKey);

    const CIImage output = filter.outputImage();
    if (output.isEmpty())
        return CIImage();
    QTransform place;
    // The output starts at the corner of the work area, so it is moved out by margin and gap. With
    // the rectangle at x = 10, margin 29, gap 5 and s = 2 that is (10 - 34) * 2 = -48 pixels.
    place.translate((rect.x() - g.margin - g.gap.width()) * s, (rect.y() - g.margin - g.gap.height()) * s);
    return GXFilter::transformed(output, place);
}

// Renders the spray and paints it tile by tile in the painter's coordinates, leaving the painter's
// state as it was. On a widget only the part near the clip rectangle is rendered; what was cut is
// remembered for clipRectUsed.
void GX3PictureSprayUnit::draw(QPainter& painter, double s, const QRectF& rect, const QRectF& clipRect, bool depthMap,
                               bool isExport)
{
    if (!painter.isActive())
        return;
    const bool onScreen = painter.device() && painter.device()->devType() == QInternal::Widget;
    // Any target that is not a widget, such as an image or a printer, counts as an export even if
    // the caller did not say so.
    const bool exporting = isExport || !onScreen;
    const CIImage sprayed = ciImageForRect(rect, s, {}, depthMap, exporting);
    painter.save();
    if (!sprayed.isEmpty() && !CIImage::isInfinite(sprayed.extent())) {
        // Drawn where the composed image lies. Placing it at the margin
        // before its enlargement by the content gap would shift the spray
        // away from the content whenever post effects add a gap.
        const QRectF pixels = sprayed.extent();
        const QPointF origin = pixels.topLeft();
        // The image's extent is in pixels; divided by `s` it gives the place in points where the
        // whole spray belongs.
        QRectF placed(origin / s, pixels.size() / s);
        QRectF drawn = placed;
        // Each side is cut only when more than 10 points lie outside the clip, and 10 points are
        // left standing. With the spray starting at 0, a clip starting at 100 begins the drawing
        // at 90, and one starting at 8 cuts nothing.
        if (onScreen && !clipRect.isEmpty()) {
            bool cut = false;
            if (clipRect.left() - placed.left() > 10.0) {
                drawn.setLeft(clipRect.left() - 10.0);
                cut = true;
            }
            if (placed.right() - clipRect.right() > 10.0) {
                drawn.setRight(clipRect.right() + 10.0);
                cut = true;
            }
            if (clipRect.top() - placed.top() > 10.0) {
                drawn.setTop(clipRect.top() - 10.0);
                cut = true;
            }
            if (placed.bottom() - clipRect.bottom() > 10.0) {
                drawn.setBottom(clipRect.bottom() + 10.0);
                cut = true;
            }
            // Recorded even when nothing was cut, so that an earlier cut no longer counts. The
            // clip itself is needed only when there was one.
            m_clipRectUsedTmp = cut;
            if (cut)
                m_cacheClipRectTmp = clipRect;
        }
        // A widget gets everything in one piece; other targets may be far larger and are rendered
        // in limited tiles.
        const int tile = onScreen ? std::numeric_limits<int>::max() : maximumDrawingTile;
        // The drawn part in the image's pixels.
        const QRectF source((drawn.x() - placed.x()) * s + origin.x(), (drawn.y() - placed.y()) * s + origin.y(),
                            drawn.width() * s, drawn.height() * s);
        // Grown outward to whole pixels, so no edge pixel is lost.
        const QRect whole = source.toAlignedRect();
        CIContext context;
        for (const QRect& tileRect : drawingTiles(whole, tile)) {
            const QImage rendered = context.createImage(sprayed, QRectF(tileRect));
            // A tile that cannot be rendered leaves a hole, and the others are still drawn.
            if (rendered.isNull())
                continue;
            // Computed from the tile's whole pixels and not from `drawn`, so that each pixel
            // covers exactly 1 / s points and neighbouring tiles meet without a seam.
            const QRectF target(placed.x() + (tileRect.x() - origin.x()) / s,
                                placed.y() + (tileRect.y() - origin.y()) / s, tileRect.width() / s,
                                tileRect.height() / s);
            Image::imageWithQImage(rendered).drawInRect(painter, target, QRectF(),
                                                        QPainter::CompositionMode_SourceOver, 1.0, false);
        }
    }
    painter.restore();
    setCacheValid(true);
}

// Splits the rectangle row by row; the last tile of a row or column takes what is left. A width of
// 25 with tiles of 10 gives widths 10, 10 and 5.
std::vector<QRect> GX3PictureSprayUnit::drawingTiles(const QRect& whole, int tile)
{
    std::vector<QRect> tiles;
    // A tile size of 0 or less would never advance the loops below.
    if (whole.isEmpty() || tile <= 0)
        return tiles;
    // In 64 bits: one tile of the largest size must not overflow the step.
    for (qint64 y = whole.y(); y <= whole.bottom(); y += tile)
        for (qint64 x = whole.x(); x <= whole.right(); x += tile)
            tiles.emplace_back(int(x), int(y), int(std::min<qint64>(tile, whole.right() + 1 - x)),
                               int(std::min<qint64>(tile, whole.bottom() + 1 - y)));
    return tiles;
}

// Tells whether the last cut drawing is too small for this clip. The limit equals the 10 points
// draw leaves standing around its clip: an edge that moved by no more than that still lies inside
// what was drawn.
bool GX3PictureSprayUnit::clipRectUsed(const QRectF& clip) const
{
    if (!m_clipRectUsedTmp)
        return false;
    const QRectF& kept = m_cacheClipRectTmp;
    return std::abs(kept.left() - clip.left()) > 10.0 || std::abs(kept.right() - clip.right()) > 10.0
        || std::abs(kept.top() - clip.top()) > 10.0 || std::abs(kept.bottom() - clip.bottom()) > 10.0;
}

// ---- Archive ------------------------------------------------------------------------------

QStringList GX3PictureSprayUnit::archiveKeys() const
{
    // Built once and shared by all units. The four colours, the distribution map's phase and the
    // height map position are not listed, since serialize and deserialize handle them under keys
    // of their own.
    static const QStringList keys = {
        QStringLiteral("cellSize"),
        QStringLiteral("angle"),
        QStringLiteral("disposition"),
        QStringLiteral("numberOfPasses"),
        QStringLiteral("angleFluctuation"),
        QStringLiteral("sizeFluctuation"),
        QStringLiteral("brushToNormals"),
        QStringLiteral("useLights"),
        QStringLiteral("lightAmount"),
        QStringLiteral("lightGlosiness"),
        QStringLiteral("lightAngle"),
        QStringLiteral("dataRefArray"),
        QStringLiteral("useCustomDistrMap"),
        QStringLiteral("distrMapScale"),
        QStringLiteral("distrMapPlacement"),
        QStringLiteral("distrMapDataRef"),
        QStringLiteral("heightMapScale"),
        QStringLiteral("useShadow"),
        QStringLiteral("shadowBlur"),
        QStringLiteral("shadowOffset"),
        QStringLiteral("shadowAzimuth"),
        QStringLiteral("lightOffset"),
        QStringLiteral("distrMapAngle"),
        QStringLiteral("useColorizeTexture"),
        QStringLiteral("colorizeTextureDataRef"),
        QStringLiteral("colorizeTextureScale"),
        QStringLiteral("colorizeTexturePlacement"),
        QStringLiteral("colorizeTextureAngle"),
        QStringLiteral("colorizeTexturePhaseX"),
        QStringLiteral("colorizeTexturePhaseY"),
        QStringLiteral("colorizeTextureAmount"),
        QStringLiteral("colorizeTextureContrast"),
        QStringLiteral("colorizeTexturePosterize"),
    };
    return keys;
}

QVariantMap GX3PictureSprayUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    // A base dictionary without this entry is passed on as it is, with none of the entries below.
    if (!dict.contains(key_effectScaleFactor))
        return dict;
    // An empty list is not written, and deserialize leaves the pictures alone when the key is
    // absent.
    if (!m_dataRefArray.isEmpty()) {
        QVariantList references;
        for (const QString& reference : m_dataRefArray)
            references.append(reference);
        dict.insert(key_dataRefArray, references);
    }
    const std::pair<const QString*, const QColor*> colors[] = {
        {&key_ambientColorData, &m_lightAmbientColor},
        {&key_diffuseColorData, &m_lightDiffuseColor},
        {&key_specularColorData, &m_lightSpecularColor},
        {&key_shadowColorData, &m_shadowColor},
    };
    // An invalid colour has no archive form and is left out; when read back, the unit then keeps
    // the colour it has.
    for (const auto& [key, value] : colors)
        if (value->isValid())
            dict.insert(*key, ColorAdditions::archiveWithColor(*value));
    dict.insert(key_distribMapPhase, GeometryStrings::stringFromPoint(distrMapPhase()));
    dict.insert(key_distribMapPosition, GeometryStrings::stringFromPoint(m_distrHeightMapPosition));
    return dict;
}

bool GX3PictureSprayUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Everything is checked before anything changes.
    if (hasUnreadableString(dict, {key_distribMapPhase, key_distribMapPosition}))
        return false;
    QStringList references;
    if (dict.contains(key_dataRefArray)) {
        const QVariant value = dict.value(key_dataRefArray);
        // Either list type is accepted, as a string list may arrive in its own type; the entries
        // are checked one by one below.
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
            return refuseArchive(key_dataRefArray);
        const QVariantList list = value.toList();
        if (list.size() > maximumPictureCount) {
            qCWarning(lcStyle2D).noquote()
                << QStringLiteral("%1: %2 pictures to spray; at most %3 are read")
                       .arg(name())
                       .arg(list.size())
                       .arg(maximumPictureCount);
            return false;
        }
        for (const QVariant& entry : list) {
            if (entry.typeId() != QMetaType::QString)
                return refuseArchive(key_dataRefArray);
            references.append(entry.toString());
        }
    }
    // A name the unit holds was checked when it came (or is a default one):
    // only new names are looked up, so a design of thousands of layers
    // with the same pictures reads without a lookup per layer.
    const auto held = [this](const QString& reference) {
        return reference == m_distrMapDataRef || reference == m_colorizeTextureDataRef
               || m_dataRefArray.contains(reference);
    };
    // A missing key reads as an empty name, which checkReference accepts, so archives without
    // these maps pass.
    for (const QString& reference : references + QStringList{dict.value(QStringLiteral("distrMapDataRef")).toString(),
                                                             dict.value(QStringLiteral("colorizeTextureDataRef")).toString()})
        if (Status checked = held(reference) ? success() : checkReference(reference); !checked) {
            qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: picture refused: %2").arg(name(), checked.error());
            return false;
        }
    bool finite = true;
    QPointF phase;
    QPointF position;
    if (dict.contains(key_distribMapPhase)) {
        // Parsed here and stored further down, so a point that cannot be used still leaves the
        // unit untouched.
        phase = GeometryStrings::pointFromString(dict.value(key_distribMapPhase).toString(), &finite);
        if (!finite)
            return refuseArchive(key_distribMapPhase);
    }
    if (dict.contains(key_distribMapPosition)) {
        position = GeometryStrings::pointFromString(dict.value(key_distribMapPosition).toString(), &finite);
        if (!finite)
            return refuseArchive(key_distribMapPosition);
    }
    // The turning point: the checks above have passed, and once the base has read its part nothing
    // below makes the call fail.
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // The names were checked above against the same rules, and the setter also drops the strips
    // made from the old list.
    if (dict.contains(key_dataRefArray))
        setDataRefArray(references);

    // Setters and not fields, so that each colour read is handled like any other change of that
    // property.
    const std::pair<const QString*, void (GX3PictureSprayUnit::*)(const QColor&)> colors[] = {
        {&key_ambientColorData, &GX3PictureSprayUnit::setLightAmbientColor},
        {&key_diffuseColorData, &GX3PictureSprayUnit::setLightDiffuseColor},
        {&key_specularColorData, &GX3PictureSprayUnit::setLightSpecularColor},
        {&key_shadowColorData, &GX3PictureSprayUnit::setShadowColor},
    };
    for (const auto& [key, setter] : colors)
        if (dict.contains(*key))
            (this->*setter)(ColorAdditions::colorWithArchive(dict.value(*key)));

    if (dict.contains(key_distribMapPhase)) {
        m_distrMapPhaseX = phase.x();
        m_distrMapPhaseY = phase.y();
        emit distrMapPhaseChanged();
    }
    if (dict.contains(key_distribMapPosition)) {
        m_distrHeightMapPosition = position;
        emit distrHeightMapPositionChanged();
    }
    // Converts designs from earlier builds whose colouriser map covers the area. A scale of 0.4 is
    // below 0.5 and so means plain covering without zoom, and a phase of 0 centres the picture;
    // both maps are reset this way. It must stay last, because it tests and overwrites values that
    // were read above.
    if (buildVersion < colorizerConversionBuild && m_colorizeTexturePlacement == placementCover) {
        setColorizeTextureScale(0.4);
        setDistrMapScale(0.4);
        setColorizeTexturePhaseX(0.0);
        setColorizeTexturePhaseY(0.0);
        m_distrMapPhaseX = 0.0;
        m_distrMapPhaseY = 0.0;
        emit distrMapPhaseChanged();
    }
    return true;
}
