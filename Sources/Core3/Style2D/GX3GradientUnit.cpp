/*
 * Fills a shape with a solid colour or a gradient along two separate routes. ciImageForRect builds
 * an image recipe, running a kernel once for each pair of neighbouring stops with the previous
 * result as input, and cuts it by the layer's flat image. draw paints with QPainter instead and
 * takes the shape from the data provider, as an image or as outlines. Both routes read the same
 * type, colour, stops, angle and offset, which deserialize also brings over from older archive
 * forms, so a change to their meaning has to be made in both routes and in the archive code.
 */
#include "Sources/Core3/Style2D/GX3GradientUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/GradientAdditions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using F4 = CIFloat4;

// A working-space colour (linear, premultiplied) as the gradient stand-in
// interpolates it: unpremultiplied, sRGB-encoded.
F4 encodedGradient(F4 color)
{
    // The alpha has to be divided out before the sRGB curve, which is not linear; the alpha itself
    // is not encoded.
    const F4 c = ciUnpremultiply(color);
    return F4{ciLinearToSrgb(c[0]), ciLinearToSrgb(c[1]), ciLinearToSrgb(c[2]), c[3]};
}

F4 decoded(F4 color)
{
    // The exact reverse of encodedGradient: decode first, multiply by the alpha last.
    return ciPremultiply(F4{ciSrgbToLinear(color[0]), ciSrgbToLinear(color[1]), ciSrgbToLinear(color[2]), color[3]});
}

F4 mix(F4 a, F4 b, float t)
{
    return a + (b - a) * ciSplat(t);
}

// Arguments: image, pt0, pt1, color0, color1, first call. Before pt0 the
// first pass paints color0 and later passes keep what earlier ones painted;
// past pt1 color1; between them the mix along the axis.
CIColorKernel makeLinearKernel()
{
    return CIColorKernel(QStringLiteral("linearGradient"), [](const CIColorKernelSpan& s) {
        // The values follow the argument order without the image, which arrives as s.in[0]; so
        // values[0] is pt0.
        const F4 pt0 = s.values[0];
        const F4 pt1 = s.values[1];
        const F4 c0 = encodedGradient(s.values[2]);
        const F4 c1 = encodedGradient(s.values[3]);
        const bool firstCall = s.values[4][0] > 0.5f;
        const float dx = pt1[0] - pt0[0];
        const float dy = pt1[1] - pt0[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        // The half moves the sample to the pixel's centre.
        const float y = float(s.y) + 0.5f - pt0[1];
        const F4 start = decoded(c0);
        const F4 end = decoded(c1);
        // A pass without an axis paints nothing of its own (the unit gives
        // two stops at one location a tiny axis, so that they make a step).
        if (!(length > 0.0f)) {
            for (int i = 0; i < s.count; ++i)
                s.out[i] = firstCall ? start : s.in[0][i];
            return;
        }
        // Decoding is the costly part; along a row that runs across the
        // axis's normal (a vertical axis) the position repeats.
        float lastT = -1.0f;
        F4 last = start;
        for (int i = 0; i < s.count; ++i) {
            const float x = float(s.x + i) + 0.5f - pt0[0];
            // The distance in pixels along the axis from pt0. With pt0 at (0, 0) and pt1 at (100,
            // 0), the pixel at x = 24 gives t = 24.5 and a mix of 0.245.
            const float t = (x * dx + y * dy) / length;
            if (t < 0.0f) {
                s.out[i] = firstCall ? start : s.in[0][i];
            } else if (t >= length) {
                // This covers everything beyond pt1, and the next pass paints over its own part of
                // it. The passes therefore have to run from the lowest location to the highest.
                s.out[i] = end;
            } else {
                // Here t is never negative, so the starting value of −1 cannot match and the first
                // mixed pixel is always computed.
                if (t != lastT) {
                    last = decoded(mix(c0, c1, t / length));
                    lastT = t;
                }
                s.out[i] = last;
            }
        }
    });
}

// Arguments: image, color1, color2, centre, location 1, location 2,
// reference distance (per axis: an oval divides each axis by its own),
// first call.
CIColorKernel makeRadialKernel()
{
    return CIColorKernel(QStringLiteral("radialGradientKernel"), [](const CIColorKernelSpan& s) {
        const F4 c1 = encodedGradient(s.values[0]);
        const F4 c2 = encodedGradient(s.values[1]);
        const F4 cp = s.values[2];
        const float l1 = s.values[3][0];
        const float l2 = s.values[4][0];
        const F4 m = s.values[5];
        const bool firstCall = s.values[6][0] > 0.5f;
        // Each axis is divided by its own reference distance, so rho is 1 on the reference ellipse
        // and compares directly with the stop locations. The distances must not be zero;
        // setupCIGradientForRect returns early for an empty rectangle.
        const float dy = (float(s.y) + 0.5f - cp[1]) / m[1];
        const F4 inner = decoded(c1);
        const F4 outer = decoded(c2);
        for (int i = 0; i < s.count; ++i) {
            const float dx = (float(s.x + i) + 0.5f - cp[0]) / m[0];
            const float rho = std::sqrt(dx * dx + dy * dy);
            // Strictly between: two stops at one location never divide.
            if (rho > l1 && rho < l2)
                s.out[i] = decoded(mix(c1, c2, (rho - l1) / (l2 - l1)));
            else if (rho >= l2)
                s.out[i] = outer;
            else
                s.out[i] = firstCall ? inner : s.in[0][i];
        }
    });
}

// Made once per process, whichever thread asks first.
const CIColorKernel& linearKernel()
{
    static const CIColorKernel kernel = makeLinearKernel();
    return kernel;
}

const CIColorKernel& radialKernel()
{
    static const CIColorKernel kernel = makeRadialKernel();
    return kernel;
}

QVariant colorArgument(const QColor& color)
{
    return QVariant::fromValue(CIColor::colorWithQColor(color));
}

QVariant vectorArgument(const QPointF& point)
{
    return QVariant::fromValue(CIVector::vectorWithPoint(point));
}

bool isReversed(qint32 type)
{
    return type == GX3GradientUnit::RadialReversed || type == GX3GradientUnit::OvalReversed ||
           type == GX3GradientUnit::LinearReversed;
}

} // namespace

GX3GradientUnit::GX3GradientUnit(QObject* parent) : GX3Unit2D(parent) {}

GX3GradientUnit::~GX3GradientUnit() = default;

QColor GX3GradientUnit::defaultColor()
{
    return QColor::fromRgbF(0.6640625f, 0.6640625f, 0.6640625f, 1.0f);
}

Gradient GX3GradientUnit::defaultGradient()
{
    return GradientAdditions::defaultGradient();
}

void GX3GradientUnit::setTypeAndColor(qint32 type, const QColor& color)
{
    // Both fields are written directly, without going through a setter, so this method itself
    // announces nothing.
    m_type = type;
    m_color = color;
}

Gradient GX3GradientUnit::drawnGradient() const
{
    // Only the painter route uses this; setupCIGradientForRect reads the stored stops and does its
    // own reversing.
    return isReversed(m_type) ? GradientAdditions::inverseGradient(m_gradient) : m_gradient;
}

CIImage GX3GradientUnit::ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap,
                                        bool) const
{
    // The size is rounded up and the origin down to whole pixels: x = 10.3 and width 15.2 at scale
    // 2 give origin 20 and width 31.
    const QSizeF pixels(std::ceil(rect.width() * scale), std::ceil(rect.height() * scale));
    const QPointF origin(std::floor(rect.x() * scale), std::floor(rect.y() * scale));
    // The provider is asked with the size in pixels, so the gap is in pixels too. It widens the
    // fill on both sides of each axis; without a provider there is no gap.
    const QSizeF gap = dataProvider() ? dataProvider()->gapSizeForSize(pixels) : QSizeF();
    const QRectF fill = QRectF(origin, pixels).adjusted(-gap.width(), -gap.height(), gap.width(), gap.height());

    CIImage color;
    // A depth map needs only coverage, so opaque white replaces the fill whatever the type, and
    // the flat image alone shapes the result.
    if (depthMap)
        color = CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(fill);
    else if (m_type != Solid)
        color = setupCIGradientForRect(fill);
    else
        color = CIImage::imageWithColor(CIColor::colorWithQColor(m_color)).imageByCroppingToRect(fill);
    // A type outside the known ones has produced no colour image by this point and ends here.
    if (color.isEmpty() || flatImage.isEmpty())
        return CIImage();

    // A filter of its own per call: exports compose other layers on other
    // threads, and the style's lock guards only its own style.
    const std::shared_ptr<CIFilter> sourceIn = CIFilter::filterWithName(QStringLiteral("CISourceInCompositing"));
    if (!sourceIn)
        return CIImage();
    // Source-in keeps the input image multiplied by the background's alpha, so the fill is the
    // input and the flat image the background; swapped, the layer's own colours would show.
    sourceIn->setValue(QVariant::fromValue(color), kCIInputImageKey);
    sourceIn->setValue(QVariant::fromValue(flatImage), kCIInputBackgroundImageKey);
    return sourceIn->outputImage();
}

CIImage GX3GradientUnit::setupCIGradientForRect(const QRectF& rect) const
{
    const bool linear = m_type == Linear || m_type == LinearReversed;
    const bool radial = m_type == Radial || m_type == RadialReversed;
    const bool oval = m_type == Oval || m_type == OvalReversed;
    if (!linear && !radial && !oval)
        return CIImage();

    // The clear image fixes the extent that the passes reuse. With fewer than two stops no pass
    // runs and the result stays clear.
    CIImage image = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(rect);
    // An empty rectangle has no axis and no reference distance.
    if (rect.isEmpty())
        return image;
    const std::vector<Gradient::ColorStop>& stops = m_gradient.colorStops();
    const int count = int(stops.size());

    if (linear) {
        // The corners are turned by −theta about the centre, their bounds are taken, and the
        // middles of the two sides are turned back. The axis is thus just long enough for the
        // corners to reach locations 0 and 1. For angle 0 and a rectangle 200 × 100 at the origin,
        // the start is (0, 50) and the end (200, 50).
        const double theta = m_angle + 180.0;
        const QPointF centre = rect.center();
        double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
        for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
            const QPointF turned = GXToolBox::rotatePoint(corner, -theta, centre);
            xMin = std::min(xMin, turned.x());
            xMax = std::max(xMax, turned.x());
            yMin = std::min(yMin, turned.y());
            yMax = std::max(yMax, turned.y());
        }
        const double yMid = (yMin + yMax) / 2.0;
        QPointF start = GXToolBox::rotatePoint(QPointF(xMax, yMid), theta, centre);
        QPointF end = GXToolBox::rotatePoint(QPointF(xMin, yMid), theta, centre);
        // Exchanging the ends reverses the gradient while the stops keep their ascending order,
        // which the passes need.
        if (m_type == LinearReversed)
            std::swap(start, end);
        const double axisLength = std::hypot(end.x() - start.x(), end.y() - start.y());
        for (int i = 1; i < count; ++i) {
            const Gradient::ColorStop& from = stops[size_t(i - 1)];
            const Gradient::ColorStop& to = stops[size_t(i)];
            // Locations are fractions of the axis: on an axis 200 long, a stop at 0.25 lies 50
            // pixels from the start.
            const QPointF pt0 = start + from.location * (end - start);
            QPointF pt1 = start + to.location * (end - start);
            // Two stops at one location make a step: an axis of a hundredth
            // of a pixel gives the pass its direction without dividing by
            // zero.
            if (to.location <= from.location)
                pt1 = pt0 + (end - start) * (0.01 / axisLength);
            // Only the pass with i == 1 paints before its pt0; later ones leave that side as the
            // earlier passes made it.
            image = linearKernel().applyWithExtent(
                image.extent(), {QVariant::fromValue(image), vectorArgument(pt0), vectorArgument(pt1),
                                 colorArgument(from.color), colorArgument(to.color), i == 1 ? 1.0 : 0.0});
        }
        return image;
    }

    const double width = rect.width();
    const double height = rect.height();
    // An offset of 100 moves the centre by half the side, onto the edge: 100 / 200 × 300 = 150 for
    // a width of 300.
    const QPointF shift(m_offset.x() / 200.0 * width, m_offset.y() / 200.0 * height);
    const QPointF centre = rect.center() + shift;
    const double shiftLength = std::hypot(shift.x(), shift.y());
    // Half the diagonal plus the length of the shift is never less than the distance to the
    // farthest corner, so the last stop is not passed inside the rectangle. A 300 × 400 rectangle
    // without offset gives 250.
    const double diagonal = std::hypot(width, height) / 2.0 + shiftLength;
    // The oval's factor is close to √2, which puts the corners of an unshifted rectangle on the
    // ellipse where rho is about 1.
    const QPointF reference = radial ? QPointF(diagonal, diagonal)
                                     : QPointF(width / 2.0 * 1.414 + shiftLength, height / 2.0 * 1.414 + shiftLength);
    const bool reversed = isReversed(m_type);
    for (int i = 0; i + 1 < count; ++i) {
        // A reversed type walks the stops from the last to the first and mirrors each location, so
        // the passes still run outwards. Stops at 0, 0.3 and 1 give the passes 0 to 0.7 and 0.7 to
        // 1.
        const Gradient::ColorStop& from = reversed ? stops[size_t(count - 1 - i)] : stops[size_t(i)];
        const Gradient::ColorStop& to = reversed ? stops[size_t(count - 2 - i)] : stops[size_t(i + 1)];
        const double l1 = reversed ? 1.0 - from.location : from.location;
        const double l2 = reversed ? 1.0 - to.location : to.location;
        image = radialKernel().applyWithExtent(image.extent(),
                                               {QVariant::fromValue(image), colorArgument(from.color),
                                                colorArgument(to.color), vectorArgument(centre), l1, l2,
                                                vectorArgument(reference), i == 0 ? 1.0 : 0.0});
    }
    return image;
}

void GX3GradientUnit::draw(QPainter& painter, const QRectF& rect, float scale, const QRectF&) const
{
    GX3DataProvider2D* provider = dataProvider();
    if (!provider)
        return;
    painter.save();
    if (provider->isImageProvider()) {
        // The fill goes down first and the content is then drawn over it with DestinationIn, so
        // the content's colours never show; a null image draws nothing.
        const Image content = provider->imageForSize(rect.size(), scale, scaleFactor());
        if (!content.isNull()) {
            const QSizeF gap = provider->gapSizeForSize(rect.size());
            const QRectF outer = rect.adjusted(-gap.width(), -gap.height(), gap.width(), gap.height());
            // One device pixel in the painter's units, 0.5 at scale 2; the fill stops that far
            // inside the area the content covers.
            const double inset = scale > 0.0f ? 1.0 / scale : 0.0;
            drawGradientWithRect(painter, outer.adjusted(inset, inset, -inset, -inset));
            // The content's alpha cuts the fill.
            content.drawInRect(painter, outer, QRectF(), QPainter::CompositionMode_DestinationIn, 1.0);
        }
    } else if (const std::optional<BezierPath> outlines = provider->bezierPathForSize(rect.size())) {
        // Empty outlines set no clip, so the whole rectangle is filled; a provider that returns no
        // outlines at all gets no fill.
        if (!outlines->isEmpty()) {
            // The outlines are made for a size, not a place, so the origin moves to the
            // rectangle's corner for the clip and back again for the fill, which uses rect's own
            // coordinates.
            painter.translate(rect.topLeft());
            outlines->addClip(painter);
            painter.translate(-rect.topLeft());
        }
        drawGradientWithRect(painter, rect);
    }
    painter.restore();
}

void GX3GradientUnit::drawGradientWithRect(QPainter& painter, const QRectF& rect) const
{
    // An offset of 50 becomes 0.5 here, whereas setupCIGradientForRect turns it into a quarter of
    // the side; the two scales must change together.
    const QPointF relativeCentre(m_offset.x() / 100.0, m_offset.y() / 100.0);
    switch (m_type) {
    case Solid:
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(rect, m_color);
        painter.restore();
        break;
    case Linear:
    case LinearReversed:
        // drawnGradient has already reversed the stops for LinearReversed, so both types share one
        // angle.
        drawnGradient().drawInRect(painter, rect, -m_angle);
        break;
    case Radial:
    case RadialReversed:
        drawnGradient().drawInRect(painter, rect, relativeCentre);
        break;
    case Oval:
    case OvalReversed:
        GradientAdditions::drawOvalInRect(drawnGradient(), painter, rect, relativeCentre);
        break;
    // An unknown type paints nothing, in line with the empty image of the other route.
    default:
        break;
    }
}

QVariantMap GX3GradientUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    dict.insert(key_fillColor, ColorAdditions::archiveWithColor(m_color));
    // The cast through quint32 writes a negative type as its unsigned 32-bit value: −1 becomes
    // 4294967295.
    dict.insert(key_gradientType, qulonglong(quint32(m_type)));
    // The stops are stored as set, not as drawn; the reversal stays in the type alone.
    dict.insert(key_gradientControl, m_gradient.archivedData());
    dict.insert(key_gradientOffset, GeometryStrings::stringFromPoint(m_offset));
    dict.insert(key_gradientAngle, m_angle);
    return dict;
}

bool GX3GradientUnit::isOldVersion(const QVariantMap& dict)
{
    // One of these keys is enough to mark the old form, whatever its value.
    for (const QString& key : {key_oldColor1, key_oldColor2, key_oldColor12, key_oldIsColor12, key_oldMidpoint})
        if (dict.contains(key))
            return true;
    return false;
}

// The result still has the old stop order; deserialize reverses it.
Gradient GX3GradientUnit::gradientFromOldSerialization(const QVariantMap& dict)
{
    const QColor c1 = ColorAdditions::colorWithArchive(dict.value(key_oldColor1));
    const QColor c2 = ColorAdditions::colorWithArchive(dict.value(key_oldColor2));
    const QColor c12 = ColorAdditions::colorWithArchive(dict.value(key_oldColor12));
    const bool three = dict.value(key_oldIsColor12).toBool();
    const double midpoint = dict.value(key_oldMidpoint).toDouble();
    // The old control kept the middle as an offset from the centre,
    // measured from the other end.
    const double x = std::clamp(1.0 - (midpoint + 0.5), 0.01, 0.99);
    if (three) {
        const Gradient gradient(std::vector<Gradient::ColorStop>{{c1, 0.0}, {c12, x}, {c2, 1.0}});
        // Further stops go halfway into each part: with x = 0.4, at 0.2 and 0.7.
        return GradientAdditions::gradientWithAddLocation(
            GradientAdditions::gradientWithAddLocation(gradient, 0.5 * x), (x + 1.0) * 0.5);
    }
    // The added stop lies between the two ends, so it has index 1 and is the one moved to x.
    const Gradient added = GradientAdditions::gradientWithAddLocation(Gradient(c1, c2), 0.5);
    return GradientAdditions::gradientWithMoveIndex(added, 1, x);
}

bool GX3GradientUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_gradientType, key_gradientAngle, key_oldMidpoint}) ||
        hasUnreadableString(dict, {key_gradientOffset}))
        return false;
    // A missing type, offset or fill colour leaves the current value, but a missing angle reads as
    // 0.
    if (dict.contains(key_gradientType))
        m_type = qint32(ModelProperty::integerValue(dict.value(key_gradientType)));
    const double angle = dict.value(key_gradientAngle).toDouble();
    // The old form gets its one reversal in this branch, so the build 527 check must stay in the
    // other; both together would cancel out.
    if (isOldVersion(dict)) {
        // Old archives ran their stops the other way and measured the angle
        // from the vertical.
        m_gradient = GradientAdditions::inverseGradient(gradientFromOldSerialization(dict));
        m_angle = angle + 90.0;
    } else {
        m_gradient = GradientAdditions::gradientWithArchivedData(dict.value(key_gradientControl).toByteArray());
        // Before build 527 the stops were kept in reverse order.
        if (buildVersion < 527.0)
            m_gradient = GradientAdditions::inverseGradient(m_gradient);
        m_angle = angle;
    }
    if (dict.contains(key_gradientOffset))
        m_offset = GeometryStrings::pointFromString(dict.value(key_gradientOffset).toString());
    if (dict.contains(key_fillColor))
        m_color = ColorAdditions::colorWithArchive(dict.value(key_fillColor));
    // Stored directly, so the archive runs no cascade of cache notices;
    // inspectors still hear of the new values.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    return true;
}
