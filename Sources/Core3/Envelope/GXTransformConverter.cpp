/*
 * Warps outlines by moving their points one at a time through a function picked by envelope kind,
 * and measures how far a factor shrinks the layer. processArrayPath() walks the bounding path and
 * then each outline, sending the points through fProc(), which guards against empty bounds,
 * selects the kind's function and rejects results that are not finite. Five of the factor kinds
 * are cubic patches that go through thirdsPatch() to newPoint(); the others compute their shift or
 * polar position directly. convertFactor() probes the same functions on a 100 × 100 square, so a
 * change to a warp formula also changes envelopeGrowth(). Nothing is kept between calls; the
 * jitter generator lives for one processArrayPath() run.
 */
#include "Sources/Core3/Envelope/GXTransformConverter.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GXSplines.h"

#include <QLoggingCategory>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

// Per-point messages stay quiet unless asked for: a warp visits thousands.

namespace {

constexpr double kConverterPi = std::numbers::pi;
// The octagon's and bounding path's thirds are taken with the doubles
// nearest 1/3 and 2/3, so that a point placed at x0 + w · (1.0 / 3) counts
// as lying on the border, not beside it.
constexpr double kOneThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

// A point's place within the warp bounds, using the same letters as the formulas in the kind
// functions, together with the bounds themselves.
struct Local
{
    double dx, dy, u, v, x0, y0, w, h;
};

Local local(const QPointF& point, const QRectF& bounds)
{
    Local l;
    l.x0 = bounds.x();
    l.y0 = bounds.y();
    l.w = bounds.width();
    l.h = bounds.height();
    l.dx = point.x() - l.x0;
    l.dy = point.y() - l.y0;
    // Both divisions need bounds with a width and a height. fProc() turns zero extents away first;
    // a direct caller of a kind function has to do the same.
    l.u = l.dx / l.w;
    l.v = l.dy / l.h;
    return l;
}

// The cubic patch with control points placed at the thirds of the width;
// only the y of each control point differs between the factor kinds.
QPointF thirdsPatch(const QPointF& point, const QRectF& bounds, const std::array<double, 4>& upY,
                    const std::array<double, 4>& downY)
{
    // Control points at exact thirds make the cubic linear in x, so a point keeps its x and moves
    // vertically only. With w = 90 and x0 = 0 they stand at 0, 30, 60 and 90, and u = 0.5 gives x
    // = 45 again.
    const double x0 = bounds.x();
    const double w = bounds.width();
    const std::array<double, 4> xs{x0, x0 + w / 3.0, x0 + 2.0 * w / 3.0, x0 + w};
    std::array<QPointF, 4> up;
    std::array<QPointF, 4> down;
    for (int i = 0; i < 4; ++i) {
        up[i] = QPointF(xs[i], upY[i]);
        down[i] = QPointF(xs[i], downY[i]);
    }
    return GXTransformConverter::newPoint(point, bounds, up, down);
}

bool isFiniteValue(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A ratio whose denominator can reach 0 for extreme factors answers 0
// there (no shrink known) instead of an infinity the layer would scale by.
double ratio(double numerator, double denominator)
{
    if (denominator == 0.0)
        return 0.0;
    // Overflowed operands can make the quotient infinite or not a number even when the denominator
    // is not 0, hence the second test.
    const double r = numerator / denominator;
    return std::isfinite(r) ? r : 0.0;
}

} // namespace

// ---- Driver --------------------------------------------------------------

std::optional<GXBezierPathArray> GXTransformConverter::processArrayPath(const GXBezierPathArray* array,
                                                                        qint32 kind, GXSplines* splines,
                                                                        double factor1, double factor2,
                                                                        quint64 randomSeed)
{
    if (!array || array->isEmpty())
        return std::nullopt;

    // A factor that is not a number would send every point to nowhere; the
    // envelope then bends as with factor 0.
    if (!std::isfinite(factor1))
        factor1 = 0.0;
    if (!std::isfinite(factor2))
        factor2 = 0.0;

    // Kinds other than the along-line one warp all paths within these shared bounds, so the
    // outlines bend together as one shape rather than one by one.
    const QRectF fullBounds = array->bounds();
    // One generator serves the whole call, and the bounding path draws from it first. The jitter
    // of an outline therefore depends on the seed and on how many points were warped before it;
    // changing the visiting order changes the picture.
    Random random(randomSeed);

    // The source's stored bounding path, or the rectangle of its bounds when
    // none is stored (without storing it: the source stays untouched).
    const BezierPath sourceBoundPath = array->hasBoundPath()
                                           ? const_cast<GXBezierPathArray*>(array)->boundPath()
                                           : BezierPath::bezierPathWithRect(fullBounds);

    GXBezierPathArray result(array->count());
    GXSplines* gridInUse = splines;
    std::shared_ptr<GXSplines> perPathGrid;

    // Index −1 stands for the bounding path, which takes the same route as the outlines. The index
    // has to stay signed for this to work.
    for (qsizetype l = -1; l < array->count(); ++l) {
        const BezierPath& source = l < 0 ? sourceBoundPath : array->objectAtIndex(l);
        QRectF bounds = fullBounds;
        if (kind == KindAlongLine && l >= 0) {
            bounds = source.bounds();
            // Along a line, each outline gets a frame grid of its own and is warped within its own
            // bounds. The bounding path at index −1 still uses the caller's grid. perPathGrid owns
            // the grid that gridInUse points to and is declared outside the loop because gridInUse
            // is read again after it.
            perPathGrid = splinesForAlongLine(*array, fullBounds, l, splines);
            gridInUse = perPathGrid.get();
        }

        auto warp = [&](const QPointF& p) {
            return fProc(kind, gridInUse, p, factor1, factor2, bounds, &random);
        };

        // The warped path has the source's elements with moved points: start
        // from a copy (one allocation of the right size) and move the points
        // in place. A close keeps its place; the move-to that follows it
        // lands on the warped start of its sub-path like any other point.
        BezierPath warped = source;
        // The elements are read from the source, not from the copy being changed, so each warp
        // starts from an unmoved point.
        const std::vector<BezierPath::Element>& elements = source.elements();
        for (size_t i = 0; i < elements.size(); ++i) {
            const BezierPath::Element& element = elements[i];
            switch (element.type) {
            case BezierPathElement::MoveTo:
            case BezierPathElement::LineTo: {
                const QPointF point = warp(element.points[0]);
                warped.setAssociatedPoints(qsizetype(i), &point);
                break;
            }
            case BezierPathElement::CurveTo: {
                // A braced list is evaluated from left to right, which fixes the order of the
                // jitter draws for the three points. Passing the three calls as function arguments
                // would leave that order open.
                const QPointF points[3] = {warp(element.points[0]), warp(element.points[1]),
                                           warp(element.points[2])};
                warped.setAssociatedPoints(qsizetype(i), points);
                break;
            }
            case BezierPathElement::ClosePath:
                break;
            }
        }

        if (l < 0)
            result.setBoundPath(warped);
        else
            result.addObject(std::move(warped));
    }

    // Kinds without grid points are placed at the origin; grid kinds keep
    // the layer coordinates their grid points are given in.
    if (!gridInUse || gridInUse->countPoints() == 0) {
        // The test above looks at the grid and not at the kind, so a factor kind called with a
        // filled grid also keeps its coordinates. The shift is taken from the warped bounding path
        // rather than from the outlines: an envelope starting at (12, −5) moves everything by
        // (−12, 5), and the outlines keep their place inside it.
        const QRectF envelope = result.boundPath().bounds();
        if (envelope.x() != 0.0 || envelope.y() != 0.0)
            result.transformUsingAffineTransform(
                QTransform::fromTranslate(-envelope.x(), -envelope.y()));
    }
    return result;
}

QPointF GXTransformConverter::fProc(qint32 kind, GXSplines* splines, const QPointF& point, double f1,
                                    double f2, const QRectF& bounds, Random* random)
{
    // Nothing can be bent within bounds that have no extent; every point
    // collapses onto the origin rather than dividing by zero.
    if (bounds.width() == 0.0 || bounds.height() == 0.0 || !std::isfinite(bounds.width())
        || !std::isfinite(bounds.height()))
        return QPointF(0.0, 0.0);

    // The factor kinds get the bounds and both factors, even where they ignore the second. The
    // grid kinds get the grid pointer exactly as the caller passed it, which may be null.
    QPointF result;
    switch (kind) {
    case KindDiagSzhat: result = diagSzhat(point, f1, f2, bounds); break;
    case KindRightLeft: result = rightLeft(point, f1, f2, bounds); break;
    case KindStarWars: result = starWars(point, f1, f2, bounds); break;
    case KindSzhatie: result = szhatie(point, f1, f2, bounds); break;
    case KindVipukl: result = vipukl(point, f1, f2, bounds); break;
    case KindProvis: result = provis(point, f1, f2, bounds); break;
    case KindArka: result = arka(point, f1, f2, bounds); break;
    case KindIzgib: result = izgib(point, f1, f2, bounds); break;
    case KindAntiZabor: result = antiZabor(point, f1, f2, bounds); break;
    case KindZabor: result = zabor(point, f1, f2, bounds); break;
    case KindDomik: result = domik(point, f1, f2, bounds); break;
    case KindAntiDomik: result = antiDomik(point, f1, f2, bounds); break;
    case KindUgolok: result = ugolok(point, f1, f2, bounds); break;
    case KindFade: result = fade(point, f1, f2, bounds); break;
    case KindCircle: result = circle(point, f1, f2, bounds); break;
    case KindSemiCircle: result = semiCircle(point, f1, f2, bounds); break;
    case KindSinus: result = sinus(point, f1, f2, bounds); break;
    case KindStopSignum: result = stopSignum(point, f1, f2, bounds); break;
    case KindFrame: result = frame(splines, point, bounds); break;
    case KindHVCurve: result = hvCurve(splines, point, bounds); break;
    case KindOneLine: result = oneLine(splines, point, bounds); break;
    case KindAlongLine: result = alongLine(splines, point, bounds); break;
    case KindFreePoints:
        if (!random)
            return point;
        result = freePoints(*random, point, f1, f2, bounds);
        break;
    case KindCircleFlipped: result = circleFlipped(point, f1, f2, bounds); break;
    case KindSemiCircleFlipped: result = semiCircleFlipped(point, f1, f2, bounds); break;
    default: return point;
    }
    // Extreme factors can overflow; such a point stays where it was, which
    // keeps the outline drawable.
    return isFiniteValue(result) ? result : point;
}

// ---- Factor-driven kinds -------------------------------------------------

QPointF GXTransformConverter::empty(const QPointF& point, double, double, const QRectF&)
{
    return point;
}

// Every column shrinks to (1 − |f1|) · h, and the columns climb to one side. With f1 = 0.4 and h =
// 100 the left edge spans 0 to 60 and the right edge 40 to 100; f1 = −0.4 swaps the two sides.
QPointF GXTransformConverter::diagSzhat(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    if (f1 >= 0.0)
        return QPointF(point.x(), point.y() - f1 * l.dy + f1 * l.h * l.u);
    return QPointF(point.x(), point.y() + f1 * l.dy - f1 * l.h + f1 * l.h * l.u);
}

// Each row shrinks to (1 − |g|) · w and is shifted in proportion to its height, so the overall
// width stays w. With f1 = −1 and w = 100 the lower edge covers 0 to 50 and the upper edge 50 to
// 100. A positive factor leans the other way and also moves the whole shape left, an offset that
// processArrayPath() removes when no grid is in use.
QPointF GXTransformConverter::rightLeft(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double g = f1 / 2.0;
    if (g >= 0.0)
        return QPointF(point.x() - g * l.dx - g * l.w - g * l.w * l.v, point.y());
    return QPointF(point.x() + g * l.dx - g * l.w * l.v, point.y());
}

// A positive factor narrows the upper edge, a negative one the lower edge. The resulting x is
// measured from the centre line and drops x0, even with factor 0. With f1 = 0.5 and w = 100 the
// upper edge covers −25 to 25 while the lower keeps −50 to 50.
QPointF GXTransformConverter::starWars(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double s = f1 >= 0.0 ? 1.0 - f1 * l.v : 1.0 + f1 * (1.0 - l.v);
    return QPointF((l.dx - l.w / 2.0) * s, point.y());
}

// The neutral factor is −1, where k is 0; factor 0 already pinches. With f1 = 0 and h = 100, k is
// 75 and a is 18.75: the corners move out by 18.75 while the middle of each edge moves in by 5k /
// 16, about 23.4.
QPointF GXTransformConverter::szhatie(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const double y0 = bounds.y();
    const double h = bounds.height();
    const double k = 0.75 * (f1 + 1.0) * h;
    const double a = k / 4.0;
    return thirdsPatch(point, bounds, {y0 + h + a, y0 + h - k / 2.0, y0 + h - k / 2.0, y0 + h + a},
                       {y0 - a, y0 + k / 2.0, y0 + k / 2.0, y0 - a});
}

// The two edges bow apart by the same amount, and again −1 is the neutral factor. A cubic reaches
// three quarters of its inner control points' offset, so f1 = 0 with h = 100 moves the middle of
// each edge out by 0.75 · 75 = 56.25. Below −1, k turns negative and the edges bow inwards.
QPointF GXTransformConverter::vipukl(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const double y0 = bounds.y();
    const double h = bounds.height();
    const double k = 0.75 * (f1 + 1.0) * h;
    return thirdsPatch(point, bounds, {y0 + h, y0 + h + k, y0 + h + k, y0 + h}, {y0, y0 - k, y0 - k, y0});
}

// The upper edge stays straight and the middle of the lower edge moves down by 0.75 · f1 · h: 30
// units for f1 = 0.4 and h = 100. A negative factor bends it up into the shape.
QPointF GXTransformConverter::provis(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const double y0 = bounds.y();
    const double h = bounds.height();
    return thirdsPatch(point, bounds, {y0 + h, y0 + h, y0 + h, y0 + h},
                       {y0, y0 - f1 * h, y0 - f1 * h, y0});
}

QPointF GXTransformConverter::arka(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const double y0 = bounds.y();
    const double h = bounds.height();
    return thirdsPatch(point, bounds, {y0 + h, y0 + h + f1 * h, y0 + h + f1 * h, y0 + h},
                       {y0, y0, y0, y0});
}

// Both edges get the same offset, so columns keep their height and only slide. The middle moves by
// 0.75 · 2 · f1 · h, which is 30 units for f1 = 0.2 and h = 100.
QPointF GXTransformConverter::izgib(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const double y0 = bounds.y();
    const double h = bounds.height();
    const double k = 2.0 * f1 * h;
    return thirdsPatch(point, bounds, {y0 + h, y0 + h + k, y0 + h + k, y0 + h}, {y0, y0 + k, y0 + k, y0});
}

// The upper edge stays, since h − dy is 0 there. Either sign raises the lower edge by up to |f1| ·
// h; the sign picks the end, right for positive and left for negative.
QPointF GXTransformConverter::antiZabor(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    if (f1 >= 0.0)
        return QPointF(point.x(), point.y() + f1 * (l.h - l.dy) * l.u);
    return QPointF(point.x(), point.y() - f1 * (l.h - l.dy) * (1.0 - l.u));
}

// The lower edge stays, since dy is 0 there. The upper edge comes down by up to |f1| · h, at the
// right end for a positive factor and at the left end for a negative one.
QPointF GXTransformConverter::zabor(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    if (f1 > 0.0)
        return QPointF(point.x(), point.y() - f1 * l.dy * l.u);
    return QPointF(point.x(), point.y() + f1 * l.dy * (1.0 - l.u));
}

// The lower edge stays. A positive factor lowers the middle too, by half as much as the ends: with
// f1 = 0.4 and h = 100 the upper edge runs 60, 80, 60. A negative factor leaves the ends and
// lowers the middle, giving 100, 60, 100 for −0.4. The formulas of both halves agree at u = 0.5,
// so the outline does not tear there.
QPointF GXTransformConverter::domik(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const bool right = point.x() >= l.x0 + l.w / 2.0;
    double y = point.y();
    if (f1 >= 0.0)
        y -= right ? f1 * l.dy * l.u : f1 * l.dy * (1.0 - l.u);
    else
        y += right ? 2.0 * f1 * l.dy * (1.0 - l.u) : 2.0 * f1 * l.dy * l.u;
    return QPointF(point.x(), y);
}

// The upper edge stays and the lower edge rises by up to |f1| · h: at both ends for a positive
// factor, in the middle for a negative one. Unlike in domik(), a positive factor leaves the middle
// where it was.
QPointF GXTransformConverter::antiDomik(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const bool right = point.x() >= l.x0 + l.w / 2.0;
    double y = point.y();
    if (f1 >= 0.0)
        y += 2.0 * f1 * (l.h - l.dy) * std::abs(l.u - 0.5);
    else
        y -= right ? 2.0 * f1 * (l.h - l.dy) * (1.0 - l.u) : 2.0 * f1 * (l.h - l.dy) * l.u;
    return QPointF(point.x(), y);
}

// The shift depends on the width and not on the height, and whole columns move, so column heights
// are kept. With f1 = 0.4 and w = 100 the middle goes down by 20 and the ends stay.
QPointF GXTransformConverter::ugolok(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const bool left = point.x() < l.x0 + l.w / 2.0;
    return QPointF(point.x(), left ? point.y() - f1 * l.dx : point.y() - f1 * (l.w - l.dx));
}

// Points are drawn towards the line at half height, c being the signed distance from it. A
// positive factor shrinks the right end to (1 − f1) of its height, a negative one the left end to
// (1 + f1); at 1 or −1 that end becomes a single point.
QPointF GXTransformConverter::fade(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double c = l.dy - l.h / 2.0;
    if (f1 >= 0.0)
        return QPointF(point.x(), point.y() - f1 * l.u * c);
    return QPointF(point.x(), point.y() + f1 * (1.0 - l.u) * c);
}

// The arc covers an angle of 2π · a and is centred on the top of a circle around (0, 0): f1 = 0
// gives half a turn, f1 = 1 a full one. The clamp at −0.99 leaves about 1.8 degrees, so the text
// never folds into one ray. The lower edge lies at radius (1 + f2) · w, and the minus before the
// cosine keeps left on the left.
QPointF GXTransformConverter::circle(const QPointF& point, double f1, double f2, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double a = (std::max(f1, -0.99) + 1.0) / 2.0;
    const double r = l.dy + (1.0 + f2) * l.w;
    const double theta = 2.0 * kConverterPi * a * l.u - kConverterPi * a + kConverterPi / 2.0;
    return QPointF(-r * std::cos(theta), r * std::sin(theta));
}

// The angle is fixed at half a turn, from (−r, 0) at the left end to (r, 0) at the right, and the
// factor sets the radius only. At f1 = 0 the lower edge lies at radius 100.
QPointF GXTransformConverter::semiCircle(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    // The inner radius is in layer units whatever the outline's size.
    const double r = l.dy + 100.0 * (f1 + 1.0);
    const double theta = kConverterPi * l.u;
    return QPointF(-r * std::cos(theta), r * std::sin(theta));
}

// Columns slide up and down without changing height. The amplitude is f1 · w / 4, and the sine
// runs through 5 · (f2 + 1) radians across the width: about four fifths of a wave at f2 = 0, and
// no wave at f2 = −1.
QPointF GXTransformConverter::sinus(const QPointF& point, double f1, double f2, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    return QPointF(point.x(), point.y() + (f1 * l.w / 4.0) * std::sin(5.0 * (f2 + 1.0) * l.u));
}

QPointF GXTransformConverter::stopSignum(const QPointF& point, double f1, double, const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double a = l.x0 + l.w * kOneThird;
    const double b = l.x0 + l.w * kTwoThirds;
    const double third = l.w / 3.0;
    const double c = l.dy - l.h / 2.0;
    if (point.x() < a)
        return QPointF(point.x(), point.y() - f1 * c * (third - l.dx) / third);
    if (point.x() > b)
        return QPointF(point.x(), point.y() - f1 * c * (point.x() - b) / third);
    return point;
}

// The arc of circle() turned below the centre. The radius grows with h − dy, which puts the upper
// edge nearest the centre and keeps letters upright; with dy in its place they would stand on
// their heads.
QPointF GXTransformConverter::circleFlipped(const QPointF& point, double f1, double f2,
                                            const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double a = (std::max(f1, -0.99) + 1.0) / 2.0;
    const double r = (l.h - l.dy) + (1.0 + f2) * l.w;
    const double theta = 2.0 * kConverterPi * a * l.u - kConverterPi * a + kConverterPi / 2.0;
    return QPointF(-r * std::cos(theta), -r * std::sin(theta));
}

// The lower counterpart of semiCircle(): here the upper edge has the radius 100 · (f1 + 1), and
// the shape hangs below the centre.
QPointF GXTransformConverter::semiCircleFlipped(const QPointF& point, double f1, double,
                                                const QRectF& bounds)
{
    const Local l = local(point, bounds);
    const double r = (l.h - l.dy) + 100.0 * (f1 + 1.0);
    const double theta = kConverterPi * l.u;
    return QPointF(-r * std::cos(theta), -r * std::sin(theta));
}

QPointF GXTransformConverter::newPoint(const QPointF& point, const QRectF& bounds,
                                       const std::array<QPointF, 4>& upSpline,
                                       const std::array<QPointF, 4>& downSpline)
{
    // Debug level: this runs once per point, and bounds under one unit are
    // worked with as they are.
    if (int(bounds.width()) == 0 || int(bounds.height()) == 0)
        qCDebug(lcEnvelope) << "divide na null";

    // The division is unguarded, so callers need bounds with a non-zero width and height. Points
    // beyond the bounds give u or v outside 0 to 1, and the patch is then extended rather than
    // clamped.
    const double u = (point.x() - bounds.x()) / bounds.width();
    const double v = (point.y() - bounds.y()) / bounds.height();
    std::array<QPointF, 4> p;
    for (int i = 0; i < 4; ++i)
        p[i] = v * upSpline[i] + (1.0 - v) * downSpline[i];
    const double iu = 1.0 - u;
    return iu * iu * iu * p[0] + 3.0 * u * iu * iu * p[1] + 3.0 * u * u * iu * p[2] + u * u * u * p[3];
}

// ---- Bounding path --------------------------------------------------------

BezierPath GXTransformConverter::createBoundPath(const QRectF& rect, qint32 kind)
{
    const double x0 = rect.x();
    const double y0 = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    BezierPath path;

    switch (kind) {
    case KindDomik:
    case KindAntiDomik:
    case KindUgolok:
        // The roof and chevron kinds kink at the middle of the upper and
        // lower edges: a corner there keeps the kink sharp.
        path.moveTo({x0, y0});
        path.lineTo({x0, y0 + h});
        path.lineTo({x0 + w / 2.0, y0 + h});
        path.lineTo({x0 + w, y0 + h});
        path.lineTo({x0 + w, y0});
        path.lineTo({x0 + w / 2.0, y0});
        path.lineTo({x0, y0});
        path.closePath();
        return path;
    case KindSzhatie:
    case KindVipukl:
    case KindProvis:
    case KindArka:
    case KindIzgib:
    case KindCircle:
    case KindSemiCircle:
    case KindSinus:
    case KindCircleFlipped:
    case KindSemiCircleFlipped:
        // Curving kinds: 50 pieces on the upper and lower edges so the
        // warped envelope reads as a curve.
        path.moveTo({x0, y0});
        // The left and right sides need no cutting: at a fixed u these kinds map a column to a
        // straight line, whether by blending, sliding or laying it along a radius.
        path.lineTo({x0, y0 + h});
        for (int i = 1; i <= 49; ++i)
            path.lineTo({x0 + i * w / 50.0, y0 + h});
        path.lineTo({x0 + w, y0 + h});
        path.lineTo({x0 + w, y0});
        for (int i = 1; i <= 49; ++i)
            path.lineTo({x0 + w - i * w / 50.0, y0});
        path.lineTo({x0, y0});
        return path;
    case KindStopSignum:
        path.moveTo({x0, y0});
        path.lineTo({x0, y0 + h});
        // These corners use the same expressions as the borders in stopSignum(), so over the same
        // rectangle they fall on its unchanged side and the kinks stay sharp.
        path.lineTo({x0 + w * kOneThird, y0 + h});
        path.lineTo({x0 + w * kTwoThirds, y0 + h});
        path.lineTo({x0 + w, y0 + h});
        path.lineTo({x0 + w, y0});
        path.lineTo({x0 + w * kTwoThirds, y0});
        path.lineTo({x0 + w * kOneThird, y0});
        path.lineTo({x0, y0});
        path.closePath();
        return path;
    default:
        // The factor kinds that arrive here (0, 1, 2, 8, 9 and 13) turn the rectangle's straight
        // edges into straight edges, so the four corners are enough.
        return BezierPath::bezierPathWithRect(rect);
    }
}

// ---- Factor questions -----------------------------------------------------

double GXTransformConverter::convertFactor(double f, qint32 kind)
{
    if (!std::isfinite(f))
        return 0.0;
    // Probe points of the kind's function within a 100 × 100 square.
    const QRectF square(0.0, 0.0, 100.0, 100.0);
    // The probe passes no grid, no generator and a second factor of 0. It may therefore be used
    // for factor kinds alone; the grid kinds leave through the default case without calling it.
    auto F = [&](double x, double y) {
        return fProc(kind, nullptr, QPointF(x, y), f, 0.0, square).y();
    };

    switch (kind) {
    case KindDiagSzhat:
        // The probe is the lower corner that rises, so the answer is |f| for either sign: f = 0.4
        // lifts (100, 0) to 40 and gives 0.4.
        return F(f > 0.0 ? 100.0 : 0.0, 0.0) / 100.0;
    case KindRightLeft:
    case KindSinus:
        // For the slant this is the share of the width each row loses. For the wave it is the full
        // swing, twice f · w / 4, as a share of the width.
        return f / 2.0;
    case KindVipukl: {
        // With f = 0, y is −56.25 and the answer is −112.5 / 212.5, about −0.53. envelopeGrowth()
        // turns that into 2.125, exactly the stretched height of 212.5 over 100. Near f = −1.89
        // both edges meet at y = 50 and the denominator reaches 0, a case ratio() absorbs.
        const double y = F(50.0, 0.0);
        return ratio(2.0 * y, 100.0 - 2.0 * y);
    }
    case KindProvis: {
        // With a factor of 0 or less the edge bends into the square, so the overall extent does
        // not grow.
        if (f <= 0.0)
            return 0.0;
        const double y = F(50.0, 0.0);
        return ratio(y, 100.0 - y);
    }
    case KindArka: {
        if (f <= 0.0)
            return 0.0;
        const double y = F(50.0, 100.0);
        return ratio(y - 100.0, y);
    }
    case KindIzgib: {
        if (f > 0.0) {
            const double y = F(50.0, 100.0);
            return ratio(y - 100.0, y);
        }
        const double y = F(50.0, 0.0);
        return ratio(y, 100.0 - y);
    }
    case KindDomik: {
        if (f <= 0.0)
            return 0.0;
        const double y = F(50.0, 100.0);
        // The height of the roof above its eaves, relative to the ridge: f = 0.4 puts them at 60
        // and 80, giving 20 / 80 = 0.25.
        return ratio(y - F(0.0, 100.0), y);
    }
    case KindAntiDomik:
        return f > 0.0 ? F(0.0, 0.0) / 100.0 : 0.0;
    case KindUgolok: {
        // The sign decides which edge leaves the square, and that edge is probed: f = 0.4 takes
        // the lower middle to −20, and −20 / 120 gives a growth of 1.2.
        if (f > 0.0) {
            const double y = F(50.0, 0.0);
            return ratio(y, 100.0 - y);
        }
        const double y = F(50.0, 100.0);
        return ratio(y - 100.0, y);
    }
    default:
        return f;
    }
}

double GXTransformConverter::envelopeGrowth(qint32 transformType, double factor)
{
    // Kinds that push the lower edge out answer with a negative share, hence the magnitude.
    double shrink = std::fabs(convertFactor(factor, transformType));
    if (!std::isfinite(shrink))
        shrink = 0.0;
    // The inverse of the share that remains: 0.4 gives 1 / 0.6, about 1.67. The cap keeps the
    // denominator positive for shares of 1 and more.
    return 1.0 / (1.0 - std::min(shrink, 0.999));
}

int GXTransformConverter::alignmentForTransformType(qint32 kind, double f)
{
    // The kinds named here are the same ten that convertFactor() treats separately; a kind added
    // to one belongs in the other as well. For the arch, sag and bend the edge that holds is the
    // one opposite the bulge.
    switch (kind) {
    case KindDiagSzhat:
    case KindArka:
    case KindIzgib:
    case KindDomik:
        return f > 0.0 ? 8 : 4;
    case KindProvis:
    case KindAntiDomik:
    case KindUgolok:
        return f > 0.0 ? 4 : 8;
    case KindVipukl:
        // Up to −1 the edges bow inwards and nothing is re-fitted. Above it they move apart
        // evenly, so the vertical centre is what holds.
        return f < -1.0 ? 0 : 32;
    case KindSinus:
        return 32;
    case KindRightLeft:
        return 16;
    default:
        return 0;
    }
}
