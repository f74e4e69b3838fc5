#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNUtilities.h"
#include "Sources/Ogre/Procedural/ProceduralCubicHermiteSpline2.h"
#include "Sources/Ogre/Procedural/ProceduralTriangulator.h"

#include <polyclipping/clipper.hpp>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

using Procedural::MultiShape;
using Procedural::Shape;
using Procedural::TriangleBuffer;

namespace {

// The profile's angles use this value of π; the arcs end where it puts them.
constexpr double kPi = 3.14159;
constexpr double kHalfPi = 1.570795;

constexpr double kClipperScale = 1e7;
constexpr double kMiterLimit = 1000.0;
constexpr double kArcTolerance = 0.25;
constexpr ClipperLib::cInt kDivideStep = 10000000;
constexpr double kDivideAngleLimit = 2.0943951023931953;
// Offsets that differ by less share their ring.
constexpr double kSameOffset = 0.001;
// The profile points from which texture coordinates unfold the side wall.
constexpr std::size_t kSideWallStart = 13;

// Limits that keep the offsetting inside the range of its integer
// coordinates (about 4.6e11 model units, mitre spikes up to 1000 times an
// offset included) and a glyph's rings within a sane amount of memory.
constexpr double kMaxCoordinate = 1e9;
constexpr double kMaxLength = 1e5;
constexpr double kMaxMeshPoints = 1e6;

void appendSpline(Shape& contour, const Ogre::Vector2& from, const Ogre::Vector2& to, unsigned segments,
                  bool withLastPoint)
{
    Procedural::CubicHermiteSpline2 spline;
    spline.setAutoTangentMode(Procedural::AT_STRAIGHT).setNumSeg(segments);
    spline.addPoint(from).addPoint(to);
    const Shape realized = spline.realizeShape();
    const std::size_t count = withLastPoint ? realized.getPointCount() : realized.getPointCount() - 1;
    for (std::size_t i = 0; i < count; ++i)
        contour.addPoint(realized.getPoint(i));
}

void addProfilePoint(Shape& contour, double x, double y)
{
    contour.addPoint(Ogre::Real(x), Ogre::Real(y));
}

// How far the front edge of the round profiles stands back from the arc.
double frontEdgeInset(double radius)
{
    return double(float(-(radius - 1.0) * (radius - 1.0) / 5.0));
}

bool shapeIsOutward(const Shape& shape)
{
    return shape.getOutSide() == Procedural::SIDE_RIGHT;
}

// Which points of an outer contour sit in a run that turns right (into the
// glyph) before it next turns left. Point j is decided by walking forward
// from point j + 1 to the last point: a segment shorter than 0.01 ends the
// walk as it stands, a left turn ends it unflagged, a right turn flags the
// point and walks on. Both outcomes of a walk from each point (entered
// unflagged or flagged) are found in one backward pass, so long concave
// runs cost no more than short ones.
std::vector<bool> outerContourFlags(const Shape& shape)
{
    const std::vector<Ogre::Vector2>& points = shape.getPoints();
    const std::size_t count = points.size();
    std::vector<bool> flags(count, false);
    if (count < 2)
        return flags;
    // Outcome of the walk from point k onward, entered unflagged / flagged;
    // past the last point the walk ends as it stands.
    bool fromUnflagged = false;
    bool fromFlagged = true;
    for (std::size_t k = count - 1; k >= 1; --k) {
        const Ogre::Vector2 leaving = points[(k + 1) % count] - points[k];
        bool unflagged = fromUnflagged;
        bool flagged = fromFlagged;
        if (leaving.length() < 0.01f) {
            unflagged = false;
            flagged = true;
        } else {
            Ogre::Vector2 arriving = points[k] - points[k - 1];
            arriving.normalise();
            const Ogre::Real turn = arriving.crossProduct(leaving.normalisedCopy());
            if (turn > 0) {
                unflagged = false;
                flagged = false;
            } else if (turn < 0) {
                unflagged = fromFlagged;
                flagged = fromFlagged;
            }
        }
        fromUnflagged = unflagged;
        fromFlagged = flagged;
        // Point k − 1's walk starts here.
        flags[k - 1] = fromUnflagged;
    }
    return flags;
}

struct Bounds
{
    bool ok = true;
    double perimeter = 0.0;
};

Bounds checkInput(const MultiShape& input)
{
    Bounds bounds;
    for (const Shape& shape : input.getShapes()) {
        const std::vector<Ogre::Vector2>& points = shape.getPoints();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Ogre::Vector2& p = points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > kMaxCoordinate
                || std::abs(p.y) > kMaxCoordinate) {
                bounds.ok = false;
                return bounds;
            }
            bounds.perimeter += double(p.distance(points[(i + 1) % points.size()]));
        }
    }
    return bounds;
}

} // namespace

Ogre::Vector2 interpolateNormal(const Ogre::Vector2& a, double tA, const Ogre::Vector2& b, double tB, double t)
{
    const double alphaA = std::atan2(double(a.y), double(a.x));
    const double alphaB = std::atan2(double(b.y), double(b.x));
    // Through two points the approximant is the straight line between them.
    const double alpha = tB == tA ? alphaA : alphaA + (alphaB - alphaA) * (t - tA) / (tB - tA);
    return Ogre::Vector2(Ogre::Real(std::cos(alpha)), Ogre::Real(std::sin(alpha)));
}

const Shape& GX3ChamferGenerator::chamferContour() const
{
    _generateChamferContour();
    return *mChamferContour;
}

void GX3ChamferGenerator::_generateChamferContour() const
{
    if (mChamferContour)
        return;
    const double c = mChamferSize;
    const double w = mChamferInset;
    const double d = mDepth;
    const double t = mThickness;

    Shape contour;
    // Side wall from the bottom up, without its top point: the bevel starts
    // there.
    appendSpline(contour, Ogre::Vector2(Ogre::Real(t), Ogre::Real(-d)), Ogre::Vector2(Ogre::Real(t), 0), 4, false);

    switch (mChamferType) {
    case QuarterRound: {
        const double r = c;
        for (int k = 0; k <= 13; ++k) {
            const double a = k * kHalfPi / 13;
            addProfilePoint(contour, t - c + c * std::cos(a), c * std::sin(a));
        }
        addProfilePoint(contour, t - c + frontEdgeInset(r), c * std::sin(kHalfPi));
        break;
    }
    case Straight:
        appendSpline(contour, Ogre::Vector2(Ogre::Real(t), 0), Ogre::Vector2(Ogre::Real(t - w), Ogre::Real(c)), 15,
                     true);
        break;
    case HalfRound: {
        const double r = c / 2;
        for (int k = 0; k <= 13; ++k) {
            const double a = k * kPi / 13;
            addProfilePoint(contour, t - r + r * std::cos(a), r * std::sin(a));
        }
        addProfilePoint(contour, t - r + frontEdgeInset(r), r * std::sin(kPi));
        break;
    }
    case RoundWithGroove: {
        const double r = c / 3;
        for (int k = 0; k <= 9; ++k) {
            const double a = k * kPi / 8;
            addProfilePoint(contour, t - r + r * std::cos(a), r * std::sin(a));
        }
        for (int k = 0; k <= 4; ++k) {
            const double a = k * kPi / 10;
            addProfilePoint(contour, t - c + r * std::cos(a), r * std::sin(a));
        }
        addProfilePoint(contour, t - c + frontEdgeInset(c) * std::cos(kHalfPi), r * std::sin(kHalfPi));
        break;
    }
    case Stepped: {
        const double r = c / 5;
        for (int k = 0; k <= 6; ++k) {
            const double a = k * kPi / 12;
            addProfilePoint(contour, t - r + r * std::cos(a), r * std::sin(a));
        }
        addProfilePoint(contour, t - 2 * r, r);
        addProfilePoint(contour, t - 2 * r, r);
        for (int k = 0; k <= 5; ++k) {
            const double a = k * kPi / 10;
            addProfilePoint(contour, t - 3 * r + r * std::cos(a), 2 * r + r * std::sin(a));
        }
        break;
    }
    default:
        // No bevel: the side wall alone.
        break;
    }

    std::reverse(contour.getPointsReference().begin(), contour.getPointsReference().end());
    contour.setOutSide(Procedural::SIDE_LEFT);
    mChamferContour = std::make_shared<Shape>(std::move(contour));
}

void GX3ChamferGenerator::addToTriangleBuffer(TriangleBuffer& buffer) const
{
    MultiShape shapeInput;
    const MultiShape* input = mMultiShape;
    if (mShape) {
        shapeInput.addShape(*mShape);
        input = &shapeInput;
    }
    if (!input || input->isEmpty())
        return;

    for (double length : {mChamferSize, mChamferInset, mDepth, mThickness}) {
        if (!std::isfinite(length) || std::abs(length) > kMaxLength) {
            qCWarning(lcOgre) << "Chamfer: a length is out of range:" << length;
            return;
        }
    }
    const Bounds bounds = checkInput(*input);
    if (!bounds.ok) {
        qCWarning(lcOgre) << "Chamfer: the outline lies outside the range of the offsetting";
        return;
    }
    const Shape& contour = chamferContour();
    const std::size_t contourCount = contour.getPointCount();
    if (contourCount == 0)
        return;
    // The subdivision puts a point on every unit of each ring's length, and
    // an outward offset lengthens a ring by up to 2π times the offset per
    // contour.
    const double growth = 8.0 * (std::abs(mThickness) + std::abs(mChamferSize) + std::abs(mChamferInset))
        * double(input->getShapeCount());
    if (double(contourCount) * (bounds.perimeter + growth + double(input->getPointCount())) > kMaxMeshPoints) {
        qCWarning(lcOgre) << "Chamfer: the outline needs too many points:" << bounds.perimeter;
        return;
    }

    ClipperLib::Paths base;
    GX3CoreUtils::addMultiShapeToPolygons(input, &base);
    double area = 0.0;
    for (const ClipperLib::Path& polygon : base)
        area += std::abs(ClipperLib::Area(polygon));
    if (area <= 0.0) {
        qCWarning(lcOgre) << "Chamfer: the outline has no area";
        return;
    }

    // Indices are pushed as vertex numbers of this call; a failure leaves
    // the buffer's vertices and indices as they were.
    const std::size_t firstVertex = buffer.getVertices().size();
    const std::size_t firstIndex = buffer.getIndices().size();
    try {
        buffer.rebaseOffset();
        // Every ring holds the outline's points and those the subdivision
        // adds, one per unit of length.
        const std::size_t pointCount = input->getPointCount() + std::size_t(bounds.perimeter + growth);
        buffer.estimateVertexCount(pointCount * (contourCount + 2));
        buffer.estimateIndexCount(6 * pointCount * (contourCount + 1));

        ClipperLib::ClipperOffset offsetter(kMiterLimit, kArcTolerance);
        auto offsetTo = [&](double x) {
            ClipperLib::Paths result;
            offsetter.Clear();
            offsetter.AddPaths(base, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            offsetter.Execute(result, x * kClipperScale);
            GX3CoreUtils::divide(&result, kDivideStep, kDivideAngleLimit);
            return result;
        };
        // Absolute vertex numbers, pushed through the buffer's global offset.
        auto pushIndex = [&buffer](std::size_t vertex) {
            buffer.index(std::uint32_t(vertex - buffer.getGlobalOffset()));
        };

        Procedural::Triangulator triangulator;
        std::vector<std::uint32_t> triangles;
        std::vector<Ogre::Vector2> points;

        // Front face.
        const Ogre::Vector2 first = contour.getPoint(0);
        MultiShape working;
        {
            const ClipperLib::Paths front = offsetTo(first.x);
            GX3CoreUtils::addPolygonsToMultiShape(&front, &working, CONTOUR_BY_ORIENTATION);
        }
        triangulator.setMultiShapeToTriangulate(&working);
        triangulator.triangulate(triangles, points);
        for (const Ogre::Vector2& p : points)
            MeshGenerator::addPoint(buffer, Ogre::Vector3(p.x, p.y, first.y), Ogre::Vector3::UNIT_Z, p);
        for (std::uint32_t index : triangles)
            buffer.index(index);
        buffer.section();
        buffer.rebaseOffset();

        // Bevel and side walls, one ring per profile point.
        std::vector<Ogre::Real> along(contourCount, 0);
        for (std::size_t i = 1; i < contourCount; ++i)
            along[i] = along[i - 1] + contour.getPoint(i - 1).distance(contour.getPoint(i));
        const Ogre::Real profileLength = along.back();

        double previousOffset = first.x;
        std::size_t previousRing = buffer.getVertices().size();
        Ogre::Real wallTravel = 0;
        for (std::size_t i = 0; i < contourCount; ++i) {
            const Ogre::Vector2 point = contour.getPoint(i);
            const bool offsetStep = std::abs(double(point.x) - previousOffset) >= kSameOffset;
            const bool shrinks = offsetStep && previousOffset > double(point.x);
            std::size_t newShapes = 0;
            if (offsetStep) {
                const ClipperLib::Paths ring = offsetTo(point.x);
                newShapes = working.getShapeCount();
                if (shrinks) {
                    GX3CoreUtils::addPolygonsToMultiShape(&ring, &working, CONTOUR_INVERTED);
                } else {
                    working.switchSide();
                    GX3CoreUtils::addPolygonsToMultiShape(&ring, &working, CONTOUR_BY_ORIENTATION);
                }
            }

            Ogre::Vector2 profileNormal;
            if (i <= 1)
                profileNormal = mChamferType == QuarterRound ? Ogre::Vector2::UNIT_Y : contour.getNormalAfter(0);
            else if (i == contourCount - 1)
                profileNormal = contour.getNormalBefore(i);
            else if (mChamferType == Stepped && i == 6)
                profileNormal = Ogre::Vector2::UNIT_X;
            else if (mChamferType == Stepped && i == 7)
                profileNormal = Ogre::Vector2::UNIT_Y;
            else
                profileNormal = contour.getAvgNormal(i);
            const Ogre::Real beta = std::atan2(profileNormal.y, profileNormal.x);
            const Ogre::Real cosBeta = std::cos(beta);
            const Ogre::Real sinBeta = std::sin(beta);

            const Ogre::Real rise = i == 0 ? 0 : std::abs(point.y - contour.getPoint(i - 1).y);
            const Ogre::Real wallStartRise = contourCount > kSideWallStart + 1
                ? std::abs(contour.getPoint(kSideWallStart + 1).y - contour.getPoint(kSideWallStart).y)
                : 0;
            const float along01 = profileLength > 0 ? 1.0f - along[i] / profileLength : 1.0f;

            const std::size_t ring = buffer.getVertices().size();
            for (std::size_t s = newShapes; s < working.getShapeCount(); ++s) {
                // A shrinking ring's shapes carry the inverted side for the
                // band's sake; normals, texture coordinates and flags are
                // taken on the outline as it faces outward.
                const Shape* source = &working.getShape(s);
                Shape facingOut;
                if (shrinks) {
                    facingOut = *source;
                    facingOut.switchSide();
                    source = &facingOut;
                }
                const Shape& outline = *source;
                const bool outward = shapeIsOutward(outline);
                const std::size_t count = outline.getPointCount();
                std::vector<bool> runFlags;
                if (i > kSideWallStart && outward)
                    runFlags = outerContourFlags(outline);
                for (std::size_t j = 0; j < count; ++j) {
                    const Ogre::Vector2 p = outline.getPoint(j);
                    const Ogre::Vector2 n = outline.getAvgNormal(j);
                    bool flagged = false;
                    if (i > kSideWallStart)
                        flagged = !outward || (j + 1 < count && runFlags[j]);
                    Ogre::Vector2 uv = p;
                    if (i > kSideWallStart)
                        uv = p + (wallStartRise + (flagged ? -wallTravel : wallTravel)) * n;
                    else if (i > 0)
                        uv = p + rise * n;
                    MeshGenerator::addPoint(buffer, Ogre::Vector3(p.x, p.y, point.y),
                                            Ogre::Vector3(n.x * cosBeta, n.y * cosBeta, sinBeta), uv);
                    buffer.extra(flagged ? 0.5f : 1.0f, along01, 1.0f, 1.0f);
                }
            }

            if (!offsetStep && i > 0) {
                std::size_t shapeStart = 0;
                for (const Shape& shape : working.getShapes()) {
                    const std::size_t count = shape.getPointCount();
                    for (std::size_t k = 0; k < count; ++k) {
                        const std::size_t next = (k + 1) % count;
                        const std::size_t p0 = previousRing + shapeStart + k;
                        const std::size_t p1 = previousRing + shapeStart + next;
                        const std::size_t c0 = ring + shapeStart + k;
                        const std::size_t c1 = ring + shapeStart + next;
                        if (shapeIsOutward(shape)) {
                            pushIndex(p0), pushIndex(c0), pushIndex(p1);
                            pushIndex(p1), pushIndex(c0), pushIndex(c1);
                        } else {
                            pushIndex(p0), pushIndex(p1), pushIndex(c0);
                            pushIndex(p1), pushIndex(c1), pushIndex(c0);
                        }
                    }
                    shapeStart += count;
                }
            } else if (offsetStep) {
                triangulator.triangulate(triangles, points);
                // The band faces up where the ring grows and down where it
                // shrinks: a shrinking band's triangles are turned over so
                // that the surface stays closed and consistently oriented.
                if (shrinks) {
                    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3)
                        std::swap(triangles[k], triangles[k + 1]);
                }
                for (std::uint32_t index : triangles)
                    pushIndex(previousRing + index);
                auto& shapes = working.getShapesReference();
                shapes.erase(shapes.begin(), shapes.begin() + std::ptrdiff_t(newShapes));
                if (shrinks)
                    working.switchSide();
            }

            if (i >= kSideWallStart && i + 1 < contourCount)
                wallTravel += std::abs(contour.getPoint(i + 1).y - point.y);
            previousRing = ring;
            previousOffset = point.x;
        }

        buffer.section();
        buffer.rebaseOffset();

        // Back face: the last ring's outline, facing down.
        const Ogre::Real bottom = contour.getPoint(contourCount - 1).y;
        triangulator.triangulate(triangles, points);
        for (const Ogre::Vector2& p : points)
            MeshGenerator::addPoint(buffer, Ogre::Vector3(p.x, p.y, bottom), Ogre::Vector3::NEGATIVE_UNIT_Z, p);
        for (auto it = triangles.rbegin(); it != triangles.rend(); ++it)
            buffer.index(*it);
        if (buffer.getVertices().size() == firstVertex)
            qCWarning(lcOgre) << "Chamfer: the glyph vanishes under its offsets";
    } catch (const ClipperLib::clipperException& error) {
        qCWarning(lcOgre) << "Chamfer: offsetting failed:" << error.what();
        buffer.getVertices().resize(firstVertex);
        buffer.getIndices().resize(firstIndex);
        buffer.setGlobalOffset(firstVertex);
    } catch (const std::bad_alloc&) {
        qCWarning(lcOgre) << "Chamfer: out of memory";
        buffer.getVertices().resize(firstVertex);
        buffer.getIndices().resize(firstIndex);
        buffer.setGlobalOffset(firstVertex);
    }
}
