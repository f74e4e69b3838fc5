/*
 * Runs the triangulator on shapes from a plain square to a font glyph and a bevel band, and judges
 * the result by its properties instead of a fixed list of triangles. Integer polygons are written
 * by hand or read from a font, turned into a MultiShape and triangulated. The points must be the
 * shapes' own in order, the triangles must not run clockwise and must lie in the filled region,
 * and their areas must add up to the filled area. Signed areas and winding numbers, computed here
 * from the outlines, supply the expected values.
 */
#include "Sources/Ogre/Procedural/ProceduralTriangulator.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Procedural::MultiShape;
using Procedural::Shape;

namespace {

// Integer steps per unit. A gap of 1e-6 is still about ten steps wide, so the nearly touching
// cases survive the conversion.
constexpr double clipperScale = 1e7;
const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

ClipperLib::Path polygon(std::initializer_list<std::pair<double, double>> points)
{
    ClipperLib::Path path;
    for (const auto& [x, y] : points)
        path.push_back({ClipperLib::cInt(x * clipperScale), ClipperLib::cInt(y * clipperScale)});
    return path;
}

// The corners run counter-clockwise with y up, which makes an outer contour; the tests pass the
// reversed walk for holes.
ClipperLib::Path triangulatorSquare(double x, double y, double size)
{
    return polygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

ClipperLib::Path reversed(ClipperLib::Path path)
{
    ClipperLib::ReversePath(path);
    return path;
}

// The walking direction of each polygon decides whether it becomes an outer contour or a hole.
MultiShape shapesOf(const ClipperLib::Paths& polygons)
{
    MultiShape multiShape;
    GX3CoreUtils::addPolygonsToMultiShape(&polygons, &multiShape, CONTOUR_BY_ORIENTATION);
    return multiShape;
}

// The outline of one glyph of DejaVu Sans at 100 units to the em, y up,
// cleaned into outer contours and holes.
ClipperLib::Paths glyphPolygons(QChar character)
{
    const QRawFont font(QString::fromUtf8(dejaVuSans), 100);
    // An empty result stands for a font that could not be loaded; the test turns it into a failure
    // with a message.
    if (!font.isValid())
        return {};
    // value(0) gives 0 for an empty list, where indexing would run out of range.
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(character));
    ClipperLib::Paths raw;
    // The curves of the glyph are flattened into straight segments here. Qt's y axis points down,
    // so y is negated below.
    for (const QPolygonF& contour : font.pathForGlyph(glyphs.value(0)).toSubpathPolygons()) {
        ClipperLib::Path path;
        for (const QPointF& point : contour)
            path.push_back({ClipperLib::cInt(point.x() * clipperScale), ClipperLib::cInt(-point.y() * clipperScale)});
        raw.push_back(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(raw, ClipperLib::ptSubject, true);
    ClipperLib::Paths cleaned;
    // The union merges overlapping contours and returns outer contours and holes with opposite
    // orientations, which shapesOf depends on.
    clipper.Execute(ClipperLib::ctUnion, cleaned, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return cleaned;
}

// The band a bevel triangulates: the outline, and inside it the outline
// moved inward with its sides inverted.
MultiShape bandOf(const ClipperLib::Paths& outline, double inset)
{
    // The high miter limit keeps sharp corners pointed instead of cutting them off.
    ClipperLib::ClipperOffset offset(1000, 0.25);
    offset.AddPaths(outline, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths inner;
    // A negative distance shrinks the outline: an inset of 0.5 turns a square of side 10 into one
    // of side 9.
    offset.Execute(inner, -inset * clipperScale);
    GX3CoreUtils::divide(&inner, ClipperLib::cInt(clipperScale), 2.0943951023931953);
    MultiShape band = shapesOf(outline);
    GX3CoreUtils::addPolygonsToMultiShape(&inner, &band, CONTOUR_INVERTED);
    return band;
}

// Twice the signed area of a shape walked with its inside on the left.
double twiceFilledArea(const Shape& shape)
{
    // The shoelace sum is positive for a counter-clockwise walk. A hole counts negative, so a
    // square of side 10 with a hole of side 4 gives 200 - 32 = 168.
    double area = 0;
    const std::vector<Ogre::Vector2>& p = shape.getPoints();
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Ogre::Vector2& a = p[i];
        const Ogre::Vector2& b = p[(i + 1) % p.size()];
        area += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    // A shape whose outside is on the left is walked the other way round, so its sign flips.
    return shape.getOutSide() == Procedural::SIDE_RIGHT ? area : -area;
}

// How often the shapes, walked with their inside on the left, wind around a
// point.
int winding(const MultiShape& multiShape, double x, double y)
{
    int total = 0;
    for (const Shape& shape : multiShape.getShapes()) {
        const std::vector<Ogre::Vector2>& p = shape.getPoints();
        int count = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double ax = p[i].x, ay = p[i].y;
            const double bx = p[(i + 1) % p.size()].x, by = p[(i + 1) % p.size()].y;
            // Positive when the point lies to the left of the edge from a to b.
            const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
            // One end of the height test is inclusive and the other is not, so a corner at exactly
            // this height counts for one edge instead of two, and level edges never count.
            if (ay <= y && by > y && side > 0)
                ++count;
            else if (ay > y && by <= y && side < 0)
                --count;
        }
        total += shape.getOutSide() == Procedural::SIDE_RIGHT ? count : -count;
    }
    // 1 means filled. Inside a hole the outer contour's 1 and the hole's -1 cancel to 0.
    return total;
}

} // namespace

TEST(ProceduralTriangulatorTest, FillsMultiShapesWithTheirOwnPoints)
{
    const ClipperLib::Paths glyph = glyphPolygons(QLatin1Char('g'));
    ASSERT_FALSE(glyph.empty()) << "DejaVu Sans is missing";
    const struct
    {
        const char* name;
        MultiShape multiShape;
    } cases[] = {
        {"square", shapesOf({triangulatorSquare(0, 0, 10)})},
        {"o", shapesOf({triangulatorSquare(0, 0, 10), reversed(triangulatorSquare(3, 3, 4))})},
        {"squares touching at a corner", shapesOf({triangulatorSquare(0, 0, 1), triangulatorSquare(1, 1, 1)})},
        {"hole touching the outline at a point",
         shapesOf({triangulatorSquare(0, 0, 10), reversed(polygon({{0, 5}, {5, 2}, {5, 8}}))})},
        {"hole nearly touching the outline",
         shapesOf({triangulatorSquare(0, 0, 10), reversed(polygon({{1e-6, 5}, {5, 2}, {5, 8}}))})},
        {"nearly coincident points", shapesOf({polygon({{0, 0}, {10, 0}, {10, 1e-6}, {10, 10}, {0, 10}})})},
        {"band between a square and its inward offset", bandOf({triangulatorSquare(0, 0, 10)}, 0.5)},
        {"band between a glyph and its inward offset", bandOf(glyph, 0.8)},
        {"DejaVu Sans g", shapesOf(glyph)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both vectors start with stale content to show that triangulate replaces what it is
        // given.
        std::vector<std::uint32_t> indices{99};
        std::vector<Ogre::Vector2> points{Ogre::Vector2(5, 5)};
        Procedural::Triangulator triangulator;
        triangulator.setMultiShapeToTriangulate(&c.multiShape);
        triangulator.triangulate(indices, points);

        std::vector<Ogre::Vector2> expected;
        // Shape after shape, with nothing added, merged or reordered, so an index leads straight
        // back to an outline point.
        for (const Shape& shape : c.multiShape.getShapes())
            expected.insert(expected.end(), shape.getPoints().begin(), shape.getPoints().end());
        EXPECT_EQ(points, expected);
        ASSERT_FALSE(indices.empty());
        ASSERT_EQ(indices.size() % 3, 0u);

        double twiceFilled = 0;
        for (const Shape& shape : c.multiShape.getShapes())
            twiceFilled += twiceFilledArea(shape);
        double twiceTriangles = 0;
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            ASSERT_LT(indices[i], points.size());
            ASSERT_LT(indices[i + 1], points.size());
            ASSERT_LT(indices[i + 2], points.size());
            const Ogre::Vector2 a = points[indices[i]], b = points[indices[i + 1]], p = points[indices[i + 2]];
            const double twiceArea = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y);
            // Zero is allowed, since nearly coincident or collinear points can leave triangles
            // without area.
            EXPECT_GE(twiceArea, 0.0) << "triangle " << i / 3 << " is clockwise";
            twiceTriangles += twiceArea;
            // The centre of such a sliver lies practically on an outline, where rounding would
            // decide the winding number.
            if (twiceArea > 1e-9) {
                const double cx = (double(a.x) + b.x + p.x) / 3, cy = (double(a.y) + b.y + p.y) / 3;
                EXPECT_EQ(winding(c.multiShape, cx, cy), 1) << "triangle " << i / 3 << " lies outside";
            }
        }
        // Together with the centre check, equal areas rule out gaps and overlaps. The tolerance
        // grows with the shape but never drops below 1e-6.
        EXPECT_NEAR(twiceTriangles / 2, twiceFilled / 2, 1e-6 * std::max(1.0, std::abs(twiceFilled)));
    }
}

TEST(ProceduralTriangulatorTest, NothingToFill)
{
    std::vector<std::uint32_t> indices{1, 2, 3};
    std::vector<Ogre::Vector2> points{Ogre::Vector2(1, 1)};
    // Without a shape to fill, the old contents of both vectors are cleared.
    Procedural::Triangulator().triangulate(indices, points);
    EXPECT_TRUE(indices.empty());
    EXPECT_TRUE(points.empty());
    // Two points enclose no area: they are still returned as points, but no triangle refers to
    // them.
    const MultiShape line = shapesOf({polygon({{0, 0}, {1, 0}})});
    Procedural::Triangulator().setMultiShapeToTriangulate(&line).triangulate(indices, points);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(points.size(), 2u);
}
