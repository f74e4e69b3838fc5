#pragma once

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Tests/Support/TestPaths.h"

#include <polyclipping/clipper.hpp>

#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// Glyph outlines of the shipped fonts and the checks a closed mesh must
// pass, shared by the mesh tests.
namespace MeshTestSupport {

inline QString dejaVuSansBold()
{
    return TestPaths::testData(QStringLiteral("Fonts/DejaVuSans-Bold.ttf"));
}

// One multi-shape per glyph with ink of the text, laid out on one line at
// `pixelSize`, y up, cleaned into outer contours and holes.
inline std::vector<Procedural::MultiShape> glyphShapes(const QString& text, double pixelSize)
{
    std::vector<Procedural::MultiShape> result;
    const QRawFont font(dejaVuSansBold(), pixelSize);
    if (!font.isValid())
        return result;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    double x = 0;
    for (qsizetype g = 0; g < glyphs.size(); ++g) {
        ClipperLib::Paths raw;
        for (const QPolygonF& contour : font.pathForGlyph(glyphs[g]).toSubpathPolygons()) {
            ClipperLib::Path path;
            for (const QPointF& point : contour)
                path.push_back({ClipperLib::cInt((point.x() + x) * 1e7), ClipperLib::cInt(-point.y() * 1e7)});
            raw.push_back(path);
        }
        x += advances.value(g).x();
        ClipperLib::Clipper clipper;
        clipper.AddPaths(raw, ClipperLib::ptSubject, true);
        ClipperLib::Paths cleaned;
        clipper.Execute(ClipperLib::ctUnion, cleaned, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        GX3CoreUtils::removeDuplicatePoints(&cleaned);
        if (cleaned.empty())
            continue;
        Procedural::MultiShape shapes;
        GX3CoreUtils::addPolygonsToMultiShape(&cleaned, &shapes, CONTOUR_BY_ORIENTATION);
        result.push_back(shapes);
    }
    return result;
}

inline Procedural::MultiShape polygonShapes(const std::vector<std::vector<std::array<double, 2>>>& polygons)
{
    ClipperLib::Paths paths;
    for (const auto& polygon : polygons) {
        ClipperLib::Path path;
        for (const auto& point : polygon)
            path.push_back({ClipperLib::cInt(point[0] * 1e7), ClipperLib::cInt(point[1] * 1e7)});
        paths.push_back(path);
    }
    Procedural::MultiShape shapes;
    GX3CoreUtils::addPolygonsToMultiShape(&paths, &shapes, CONTOUR_BY_ORIENTATION);
    return shapes;
}

struct Closure
{
    // Every edge is walked as often one way as the other: the surface has
    // no border and is consistently oriented.
    bool closed = true;
    std::size_t badEdges = 0;
    // Edges used by other than exactly one triangle each way. The
    // tessellator may leave fans of zero-area triangles along straight runs
    // of an outline; where two flat parts lie in one plane on the same
    // outline, their fans share edges.
    std::size_t nonManifoldEdges = 0;
    double volume = 0;
    std::size_t triangles = 0;
};

// Welds vertices of equal position, drops triangles that collapse, and
// checks the remaining edges; the enclosed volume is positive for outward
// facing triangles.
inline Closure closure(const Procedural::TriangleBuffer& buffer, std::size_t firstIndex = 0)
{
    using Key = std::array<float, 3>;
    std::map<Key, std::uint32_t> welded;
    std::vector<std::uint32_t> id(buffer.getVertices().size());
    for (std::size_t v = 0; v < id.size(); ++v) {
        const Ogre::Vector3& p = buffer.getVertices()[v].position;
        id[v] = welded.emplace(Key{p.x, p.y, p.z}, std::uint32_t(welded.size())).first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    Closure result;
    const auto& indices = buffer.getIndices();
    for (std::size_t i = firstIndex; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = id[indices[i]], b = id[indices[i + 1]], c = id[indices[i + 2]];
        const Ogre::Vector3& pa = buffer.getVertices()[indices[i]].position;
        const Ogre::Vector3& pb = buffer.getVertices()[indices[i + 1]].position;
        const Ogre::Vector3& pc = buffer.getVertices()[indices[i + 2]].position;
        result.volume += double(pa.dotProduct(pb.crossProduct(pc))) / 6.0;
        if (a == b || b == c || a == c)
            continue;
        ++result.triangles;
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
    }
    for (const auto& [edge, count] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        const int back = reverse == edges.end() ? 0 : reverse->second;
        if (count != back)
            ++result.badEdges;
        if (count != 1 || back != 1)
            ++result.nonManifoldEdges;
    }
    result.closed = result.badEdges == 0 && result.triangles > 0;
    return result;
}

} // namespace MeshTestSupport
