#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>

class GXSplines;

// The envelope warps of a 2D layer: moves every point of a set of outlines
// through the function of one envelope kind, builds the bounding path that
// shows the envelope, and answers the two questions the layer asks when a
// factor changes (how much the envelope shrinks it, and which edge stays).
//
// Stateless; every function may run on any thread. Notation inside the kind
// functions, for a point (X, Y) warped within bounds (x0, y0, w, h):
// dx = X − x0, dy = Y − y0, u = dx / w, v = dy / h; y grows upwards.
//
// Kinds:  0 diagonal squeeze   1 slant            2 perspective taper
//         3 pinch              4 bulge            5 sag
//         6 arch               7 bend             8 lower edge slopes
//         9 upper edge slopes 10 roof            11 roof on the lower edge
//        12 chevron           13 horizontal perspective
//        14 arc on a circle   15 upper half circle 16 sine wave
//        17 octagon           18 frame           19 horizontal-vertical curve
//        20 one line          21 along a line    22 random jitter
//        23 arc below a circle 24 lower half circle
// 301 (no envelope) and any other value move nothing.
class GXTransformConverter
{
public:
    GXTransformConverter() = delete;

    enum : qint32 {
        KindDiagSzhat = 0,
        KindRightLeft = 1,
        KindStarWars = 2,
        KindSzhatie = 3,
        KindVipukl = 4,
        KindProvis = 5,
        KindArka = 6,
        KindIzgib = 7,
        KindAntiZabor = 8,
        KindZabor = 9,
        KindDomik = 10,
        KindAntiDomik = 11,
        KindUgolok = 12,
        KindFade = 13,
        KindCircle = 14,
        KindSemiCircle = 15,
        KindSinus = 16,
        KindStopSignum = 17,
        KindFrame = 18,
        KindHVCurve = 19,
        KindOneLine = 20,
        KindAlongLine = 21,
        KindFreePoints = 22,
        KindCircleFlipped = 23,
        KindSemiCircleFlipped = 24,
        KindNone = 301,
    };

    // The jitter source of the random kind. A warp owns one, seeded from the
    // layer's identifier, so that a layer bends the same way on every render
    // (screen, zoom re-render on a background queue, export) and concurrent
    // renders of different layers never share a generator.
    class Random
    {
    public:
        explicit Random(quint64 seed) : m_state(seed) {}
        // The next 64 random bits (split-mix sequence: fast, and the same
        // numbers on every platform, unlike the standard distributions).
        quint64 next()
        {
            quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }
        // −1, 0 or 1 with equal chances.
        int nextJitter() { return int(next() % 3) - 1; }

    private:
        quint64 m_state;
    };

    // --- Driver and per-point dispatch

    // A new array with every path of `array` (and its bounding path) warped
    // by the kind within the array's bounds; the input is not changed.
    // Nothing for a missing or empty array. Unless the grid in use has
    // points, the result is moved so that its bounding path starts at (0, 0).
    // `randomSeed` seeds the jitter of the random kind for this call.
    static std::optional<GXBezierPathArray> processArrayPath(const GXBezierPathArray* array, qint32 kind,
                                                             GXSplines* splines, double factor1,
                                                             double factor2, quint64 randomSeed = 0);

    // One point through the kind's function. Bounds without width or height
    // give (0, 0); a kind outside 0…24 returns the point. Without a generator
    // the random kind leaves the point where it is.
    static QPointF fProc(qint32 kind, GXSplines* splines, const QPointF& point, double factor1,
                         double factor2, const QRectF& bounds, Random* random = nullptr);

    // --- Factor-driven kinds: (point, f1, f2, bounds) → point

    static QPointF empty(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF diagSzhat(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF rightLeft(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF starWars(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF szhatie(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF vipukl(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF provis(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF arka(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF izgib(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF antiZabor(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF zabor(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF domik(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF antiDomik(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF ugolok(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF fade(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF circle(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF semiCircle(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF sinus(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF stopSignum(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF circleFlipped(const QPointF& point, double f1, double f2, const QRectF& bounds);
    static QPointF semiCircleFlipped(const QPointF& point, double f1, double f2, const QRectF& bounds);

    // Cubic patch: the four upper and four lower control points are blended
    // by v and the cubic of the blend is taken at u. A point on the lower
    // edge follows the lower curve, one on the upper edge the upper curve.
    static QPointF newPoint(const QPointF& point, const QRectF& bounds,
                            const std::array<QPointF, 4>& upSpline,
                            const std::array<QPointF, 4>& downSpline);

    // spline-driven kinds
    // Kinds 18 to 22 and the layout along a line; grid points are in the
    // layer's coordinates and used as they are.
    static QPointF frame(const GXSplines* splines, const QPointF& point, const QRectF& bounds);
    static QPointF hvCurve(const GXSplines* splines, const QPointF& point, const QRectF& bounds);
    static QPointF oneLine(const GXSplines* splines, const QPointF& point, const QRectF& bounds);
    // `splines` is the per-path frame grid from splinesForAlongLine().
    static QPointF alongLine(const GXSplines* splines, const QPointF& point, const QRectF& bounds);
    // Jitter of up to (f1 + 1) / 10 in each coordinate, drawn from `random`.
    static QPointF freePoints(Random& random, const QPointF& point, double f1, double f2,
                              const QRectF& bounds);
    // Bilinear patch of two upper and two lower corners.
    static QPointF newFramePoint(const QPointF& point, const QRectF& bounds,
                                 const std::array<QPointF, 2>& upSpline,
                                 const std::array<QPointF, 2>& downSpline);
    // The frame grid that stands path `numLetter` of `array` on its chord of
    // the base curve held by `splines`.
    static std::shared_ptr<GXSplines> splinesForAlongLine(const GXBezierPathArray& array,
                                                          const QRectF& fullBounds,
                                                          qsizetype numLetter,
                                                          const GXSplines* splines);
    // end of spline-driven kinds

    // --- Bounding path and the factor questions

    // The outline of the envelope over the rectangle: edges cut into as many
    // straight pieces as the kind needs to show its shape once warped.
    static BezierPath createBoundPath(const QRectF& rect, qint32 kind);

    // The fraction by which the kind with this factor shrinks the affected
    // extent; its caller uses the magnitude only.
    static double convertFactor(double factor, qint32 transformType);

    // How much the kind with this factor grows the extent it squeezes:
    // bounded at about 1000 so that a factor at the envelope's limit never
    // makes an infinite frame.
    static double envelopeGrowth(qint32 transformType, double factor);

    // Which part of the layer stays in place when the factor changes the
    // extent: 4 the upper edge, 8 the lower edge, 16 the horizontal centre,
    // 32 the vertical centre, 0 no re-fit.
    static int alignmentForTransformType(qint32 transformType, double factor);
};
