/*
 * Keeps colour stops in a shared block that stays unchanged once built, paints them through Qt's
 * gradient brushes and moves them in and out of keyed archives. The stop-list constructor is where
 * stops are put in order: filtered, converted, clamped and sorted. Lookup and drawing rely on that
 * order without checking it again. Each draw method works out an area and a Qt gradient, passes
 * the stops through qtStops and ends in fillWithBrush, which gives the painter back as it was.
 * Decoding runs through the same constructor, so archived stops come out under the same rules.
 */
#include "Platform/Graphics/Gradient.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Graphics/GraphicsLogging.h"

#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <mutex>

// Reached through a pointer to const once a constructor has finished, so copies can share it
// without one changing another.
struct Gradient::Data
{
    std::vector<ColorStop> stops;
    QColor::Spec colorSpace = QColor::Rgb;
};

namespace {

double clampedLocation(double location)
{
    // std::clamp lets NaN through, because comparisons with it are false, and a NaN location would
    // break the ordering the sort depends on.
    if (std::isnan(location))
        return 0.0;
    return std::clamp(location, 0.0, 1.0);
}

// Qt keeps one colour per position: a hard edge (two stops at one location)
// needs its second stop a hair later. A hair below the resolution of Qt's
// colour table changes nothing else.
constexpr double kHardEdge = 1e-7;

QGradientStops qtStops(const std::vector<Gradient::ColorStop>& stops)
{
    QGradientStops result;
    for (const Gradient::ColorStop& stop : stops) {
        double position = stop.location;
        // Less-or-equal rather than equal: after one nudge the next stop at the same location lies
        // below the nudged one. Three stops at 0.5 end up at 0.5, 0.5000001 and 0.5000002.
        if (!result.isEmpty() && position <= result.last().first) {
            position = result.last().first + kHardEdge;
            if (position > 1.0) {
                // No room after the end: the earlier stop moves a hair back.
                const double floor = result.size() > 1 ? result.at(result.size() - 2).first : 0.0;
                // Two stops at 1 come out as 0.9999999 and 1. The floor keeps the moved stop from
                // slipping below the one before it.
                result.last().first = std::max(floor, 1.0 - kHardEdge);
                position = 1.0;
            }
        }
        result.append({position, stop.color});
    }
    return result;
}

// The painter's whole device in its user coordinates: "everywhere" for fills
// that have no edge of their own.
QRectF deviceRectInUserSpace(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return {};
    bool invertible = false;
    // The combined transform includes window and viewport settings as well as the world transform,
    // so its inverse leads from device pixels back to the caller's coordinates.
    const QTransform inverse = painter.combinedTransform().inverted(&invertible);
    // A transform such as a scale by 0 has no inverse. Callers take the empty rectangle to mean
    // there is nothing to draw.
    if (!invertible)
        return {};
    // Under a rotation this is the bounding box of the turned device: larger than the visible
    // part, but covering it.
    return inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
}

void fillWithBrush(QPainter& painter, const QPainterPath& area, const QBrush& brush)
{
    painter.save();
    // With the caller's pen left in place, drawPath would also stroke the outline of the area.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(area);
    painter.restore();
}

// The union of every circle between the two: the convex hull of the discs.
QPainterPath hullOfCircles(const QPointF& c1, double r1, const QPointF& c2, double r2)
{
    QPainterPath first;
    first.addEllipse(c1, r1, r1);
    QPainterPath second;
    second.addEllipse(c2, r2, r2);
    const QPointF delta = c2 - c1;
    const double distance = std::hypot(delta.x(), delta.y());
    // Also catches equal centres, where the division by distance below would fail. Radii 10 and 4
    // with centres 6 apart touch from inside (6 <= 6), so the larger disc is the whole answer.
    if (distance <= std::abs(r2 - r1))
        return r1 >= r2 ? first : second; // one disc holds the other
    const QPointF axis = delta / distance;
    // The outer tangents touch both circles along a common normal, whose angle to the axis has
    // this cosine. Radii 5 and 2 with centres 5 apart give cosine 0.6 and sine 0.8; on a
    // horizontal axis the normals are (0.6, 0.8) and (0.6, -0.8).
    const double cosine = (r1 - r2) / distance;
    // Rounding can push the squared cosine a hair above 1; the lower bound keeps the root from
    // turning into NaN.
    const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
    const QPointF normalA(axis.x() * cosine - axis.y() * sine, axis.x() * sine + axis.y() * cosine);
    const QPointF normalB(axis.x() * cosine + axis.y() * sine, -axis.x() * sine + axis.y() * cosine);
    QPainterPath hull;
    // Out along one tangent and back along the other. The polygon covers the space between the
    // circles, and uniting it with the discs adds the round ends.
    hull.addPolygon(QPolygonF({c1 + normalA * r1, c2 + normalA * r2, c2 + normalB * r2, c1 + normalB * r1}));
    hull.closeSubpath();
    return hull.united(first).united(second);
}

} // namespace

// ---- Construction -----------------------------------------------------------------

Gradient::Gradient() : m_data(std::make_shared<const Data>()) {}

// Names no colour space, so the ending colour's decides if that colour is valid. An invalid colour
// is dropped, which leaves a single stop.
Gradient::Gradient(const QColor& startingColor, const QColor& endingColor)
    : Gradient(std::vector<ColorStop>{{startingColor, 0.0}, {endingColor, 1.0}})
{
}

Gradient::Gradient(std::vector<ColorStop> stops, QColor::Spec colorSpace)
{
    auto data = std::make_shared<Data>();
    // Has to run first: the choice of colour space below reads the last stop and needs a valid
    // colour there.
    std::erase_if(stops, [](const ColorStop& stop) { return !stop.color.isValid(); });
    // The last stop as given, not the one with the highest location, because sorting comes later.
    // An RGB stop at 1 followed by a CMYK stop at 0 gives CMYK.
    data->colorSpace = colorSpace != QColor::Invalid ? colorSpace
                       : stops.empty()              ? QColor::Rgb
                                                    : stops.back().color.spec();
    for (ColorStop& stop : stops) {
        stop.location = clampedLocation(stop.location);
        stop.color = stop.color.convertTo(data->colorSpace);
    }
    // Stable, because at a hard edge the given order says which colour lies on which side.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.location < b.location; });
    data->stops = std::move(stops);
    m_data = std::move(data);
}

Gradient::Gradient(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

int Gradient::numberOfColorStops() const
{
    return int(m_data->stops.size());
}

// The reference lasts as long as some gradient holds this block, so don't keep it from a temporary
// that has no other copy.
const std::vector<Gradient::ColorStop>& Gradient::colorStops() const
{
    return m_data->stops;
}

QColor Gradient::colorAt(int index) const
{
    if (index < 0 || index >= numberOfColorStops())
        return {};
    return m_data->stops[size_t(index)].color;
}

double Gradient::locationAt(int index) const
{
    if (index < 0 || index >= numberOfColorStops())
        return 0.0;
    return m_data->stops[size_t(index)].location;
}

QColor::Spec Gradient::colorSpace() const
{
    return m_data->colorSpace;
}

QColor Gradient::interpolatedColorAtLocation(double location) const
{
    const std::vector<ColorStop>& stops = m_data->stops;
    if (stops.empty())
        return {};
    const double t = clampedLocation(location);
    // Less-or-equal also settles the start: with two stops at 0, location 0 has the first one's
    // colour.
    if (t <= stops.front().location)
        return stops.front().color;
    // A gradient of one stop never gets past this line, so at least two stops remain below.
    if (t >= stops.back().location)
        return stops.back().color;
    // The last stop at or before t and the first after it.
    size_t after = 1;
    // Here t is below the last location, so the loop ends at a stop that exists and lies beyond t,
    // and the division below has a positive divisor. With two stops at 0.5, t = 0.5 passes both
    // and starts from the later colour.
    while (after < stops.size() && stops[after].location <= t)
        ++after;
    const ColorStop& a = stops[after - 1];
    const ColorStop& b = stops[after];
    // Between stops at 0.2 and 0.6, t = 0.3 gives 0.25, a quarter of the way from a to b.
    const double f = (t - a.location) / (b.location - a.location);
    // Mixing runs in RGB whatever space the stops are kept in, and the result is converted back at
    // the end. Mixing hues directly would run through colours in between on the wheel.
    const QColor ca = a.color.toRgb();
    const QColor cb = b.color.toRgb();
    auto mix = [f](float x, float y) { return float(x + (y - x) * f); };
    const QColor mixed = QColor::fromRgbF(mix(ca.redF(), cb.redF()), mix(ca.greenF(), cb.greenF()),
                                          mix(ca.blueF(), cb.blueF()), mix(ca.alphaF(), cb.alphaF()));
    return mixed.convertTo(m_data->colorSpace);
}

// ---- Drawing --------------------------------------------------------------------------

void Gradient::drawFromPoint(QPainter& painter, const QPointF& start, const QPointF& end,
                             DrawingOptions options) const
{
    if (isEmpty() || !painter.isActive())
        return;
    const QPointF axis = end - start;
    const double length = std::hypot(axis.x(), axis.y());
    // Written as a negation so that a NaN length is refused too; the division by length below
    // needs a positive value.
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    const QRectF everywhere = deviceRectInUserSpace(painter);
    if (everywhere.isEmpty())
        return;

    // The band of locations 0..1 between the perpendiculars through start
    // and end, widened to the device on the sides the options extend.
    const QPointF centre = everywhere.center();
    // No device point is farther from start than the distance to the device's centre plus its
    // diagonal. A 300 by 400 device with start at its centre and a length of 100 gives 0 + 500 +
    // 100 = 600.
    const double reach = std::hypot(centre.x() - start.x(), centre.y() - start.y())
                         + std::hypot(everywhere.width(), everywhere.height()) + length;
    const QPointF u = axis / length;
    const QPointF n(-u.y(), u.x());
    // Measured along the axis from start, so 0 is the start and length the end. The band has to
    // stop there, because Qt's brush carries the outer colours on beyond both ends.
    const double from = options.testFlag(DrawsBeforeStartingLocation) ? -reach : 0.0;
    const double to = options.testFlag(DrawsAfterEndingLocation) ? length + reach : length;
    QPainterPath band;
    band.addPolygon(QPolygonF({start + u * from - n * reach, start + u * to - n * reach, start + u * to + n * reach,
                               start + u * from + n * reach}));
    band.closeSubpath();

    QLinearGradient linear(start, end);
    // Mixes colour and alpha separately, as interpolatedColorAtLocation does. Qt's other mode
    // mixes premultiplied colours, and a fade to transparent would look different.
    linear.setInterpolationMode(QGradient::ComponentInterpolation);
    linear.setStops(qtStops(m_data->stops));
    fillWithBrush(painter, band, QBrush(linear));
}

void Gradient::drawInRect(QPainter& painter, const QRectF& rect, double angleDegrees) const
{
    if (isEmpty() || !painter.isActive() || rect.isEmpty() || !std::isfinite(angleDegrees))
        return;
    const double radians = angleDegrees * M_PI / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    const QPointF centre = rect.center();
    // The corners' projections onto the direction give the ends of the axis. A 200 by 100
    // rectangle runs from -100 to 100 at 0 degrees, -50 to 50 at 90, and about -106 to 106 at 45.
    double low = 0.0;
    double high = 0.0;
    for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const QPointF offset = corner - centre;
        const double along = offset.x() * direction.x() + offset.y() * direction.y();
        low = std::min(low, along);
        high = std::max(high, along);
    }
    QLinearGradient linear(centre + direction * low, centre + direction * high);
    linear.setInterpolationMode(QGradient::ComponentInterpolation);
    linear.setStops(qtStops(m_data->stops));
    QPainterPath area;
    area.addRect(rect);
    fillWithBrush(painter, area, QBrush(linear));
}

void Gradient::drawFromCenter(QPainter& painter, const QPointF& startCenter, double startRadius,
                              const QPointF& endCenter, double endRadius, DrawingOptions options) const
{
    if (isEmpty() || !painter.isActive())
        return;
    // Negative or non-finite radii count as 0, a point; two points have no area to fill.
    const double r0 = std::isfinite(startRadius) ? std::max(0.0, startRadius) : 0.0;
    const double r1 = std::isfinite(endRadius) ? std::max(0.0, endRadius) : 0.0;
    if (r0 == 0.0 && r1 == 0.0)
        return;

    const QRectF everywhere = deviceRectInUserSpace(painter);
    if (everywhere.isEmpty())
        return;
    QPainterPath area;
    // The last colour goes on beyond the end circle, so the fill has no edge of its own and takes
    // in the whole device.
    if (options.testFlag(DrawsAfterEndingLocation))
        area.addRect(everywhere.united(QRectF(endCenter, QSizeF()).adjusted(-r1, -r1, r1, r1)));
    else
        area = hullOfCircles(startCenter, r0, endCenter, r1);
    const QPointF delta = endCenter - startCenter;
    // The start disc is cut out when it lies wholly within the end circle: radii 2 and 10 with
    // centres 3 apart give 5 <= 10. Otherwise the area stays as it is.
    const bool startInsideEnd = std::hypot(delta.x(), delta.y()) + r0 <= r1;
    if (!options.testFlag(DrawsBeforeStartingLocation) && r0 > 0.0 && startInsideEnd) {
        QPainterPath startDisc;
        startDisc.addEllipse(startCenter, r0, r0);
        area = area.subtracted(startDisc);
    }

    // Qt takes the outer circle first and the focal circle, where position 0 lies, second; hence
    // end before start.
    QRadialGradient radial(endCenter, r1, startCenter, r0);
    radial.setInterpolationMode(QGradient::ComponentInterpolation);
    radial.setStops(qtStops(m_data->stops));
    fillWithBrush(painter, area, QBrush(radial));
}

void Gradient::drawInRect(QPainter& painter, const QRectF& rect, const QPointF& relativeCenterPosition) const
{
    if (isEmpty() || !painter.isActive() || rect.isEmpty())
        return;
    // A coordinate that is not finite falls back to the middle. Values outside -1..1 are accepted
    // and put the end centre outside the rectangle.
    const double rx = std::isfinite(relativeCenterPosition.x()) ? relativeCenterPosition.x() : 0.0;
    const double ry = std::isfinite(relativeCenterPosition.y()) ? relativeCenterPosition.y() : 0.0;
    const QPointF centre = rect.center();
    const QPointF endCenter(centre.x() + rx * rect.width() / 2.0, centre.y() + ry * rect.height() / 2.0);
    // The farthest corner sets the radius. A 60 by 80 rectangle has radius 50 at relative position
    // (0, 0), and about 72 at (1, 0), measured from the middle of the right edge.
    double radius = 0.0;
    for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
        radius = std::max(radius, std::hypot(corner.x() - endCenter.x(), corner.y() - endCenter.y()));

    // The rectangle's centre is the mean of its corners, so it lies within this circle wherever
    // the end centre is, and is usable as the focal point.
    QRadialGradient radial(endCenter, radius, centre, 0.0);
    radial.setInterpolationMode(QGradient::ComponentInterpolation);
    radial.setStops(qtStops(m_data->stops));
    QPainterPath area;
    area.addRect(rect);
    fillWithBrush(painter, area, QBrush(radial));
}

// ---- Identity and archives -----------------------------------------------------------

bool operator==(const Gradient& a, const Gradient& b)
{
    // One shared block means equal stops, so comparing them can be skipped. Gradients built
    // separately from the same stops are equal without being shared.
    if (a.isSharedWith(b))
        return true;
    return a.m_data->colorSpace == b.m_data->colorSpace && a.m_data->stops == b.m_data->stops;
}

QByteArray Gradient::archivedData() const
{
    // Covers a call from another file's static initialiser, which may run before the registration
    // at load below.
    registerArchiveCoder();
    Result<QByteArray> data = KeyedArchiver::archivedData(QVariant::fromValue(*this));
    if (!data) {
        qCWarning(lcGraphics).noquote() << "Gradient not archived:" << data.error();
        return {};
    }
    return *data;
}

Result<Gradient> Gradient::fromArchivedData(const QByteArray& data)
{
    registerArchiveCoder();
    if (data.isEmpty())
        return Result<Gradient>::failure(QStringLiteral("No gradient data"));
    Result<QVariant> root = KeyedUnarchiver::unarchive(data, {QStringLiteral("NSGradient")});
    if (!root)
        return Result<Gradient>::failure(root.error());
    // Without this check value() would turn any other type into a default gradient, and a wrong
    // archive would pass for an empty one.
    if (root->metaType() != QMetaType::fromType<Gradient>())
        return Result<Gradient>::failure(QStringLiteral("The archive holds no gradient"));
    return root->value<Gradient>();
}

void Gradient::registerArchiveCoder()
{
    // Calls from several threads register the coder once; the others wait until that is done.
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveCoder coder;
        coder.className = QStringLiteral("NSGradient");
        coder.type = QMetaType::fromType<Gradient>();
        coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const Gradient gradient = value.value<Gradient>();
            // Decoding refuses an empty list, so such an archive could not be read back.
            if (gradient.isEmpty())
                return encoder.fail(QStringLiteral("NSGradient: a gradient without colour stops"));
            QVariantList colors;
            QVariantList locations;
            for (const ColorStop& stop : gradient.colorStops()) {
                colors.append(QVariant(stop.color));
                locations.append(QVariant(stop.location));
            }
            // The two lists are matched by index. The colour space is not written; decoding takes
            // it from the last colour.
            encoder.encodeObjectList(QStringLiteral("NSColors"), colors);
            encoder.encodeObjectList(QStringLiteral("NSLocations"), locations);
        };
        coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<QVariantList> colors = decoder.decodeObjectList(QStringLiteral("NSColors"), {QStringLiteral("NSColor")});
            if (!colors)
                return Result<QVariant>::failure(colors.error());
            Result<QVariantList> locations =
                decoder.decodeObjectList(QStringLiteral("NSLocations"), {QStringLiteral("NSNumber")});
            if (!locations)
                return Result<QVariant>::failure(locations.error());
            // The loop below reads both lists with one index, so a shorter location list would be
            // read past its end.
            if (colors->isEmpty() || colors->size() != locations->size())
                return Result<QVariant>::failure(
                    QStringLiteral("NSGradient: %1 colours for %2 locations").arg(colors->size()).arg(locations->size()));
            std::vector<ColorStop> stops;
            stops.reserve(size_t(colors->size()));
            for (qsizetype i = 0; i < colors->size(); ++i) {
                const QVariant& color = colors->at(i);
                const QVariant& location = locations->at(i);
                if (color.metaType() != QMetaType::fromType<QColor>() || !color.value<QColor>().isValid())
                    return Result<QVariant>::failure(QStringLiteral("NSGradient: colour %1 is not a colour").arg(i));
                bool isNumber = false;
                const double at = location.toDouble(&isNumber);
                if (!isNumber || location.metaType() == QMetaType::fromType<QString>() || !std::isfinite(at))
                    return Result<QVariant>::failure(QStringLiteral("NSGradient: location %1 is not a number").arg(i));
                stops.push_back({color.value<QColor>(), at});
            }
            // A finite location outside the range is no error: the constructor clamps 1.5 to 1 and
            // sorts stops that were stored out of order.
            return QVariant::fromValue(Gradient(std::move(stops)));
        };
        KeyedArchiver::registerCoder(std::move(coder));
    });
}

namespace {
// Archives inside documents may be read before any gradient is made.
const bool registeredAtLoad = (Gradient::registerArchiveCoder(), true);
} // namespace
