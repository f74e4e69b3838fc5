/*
 * Turns image dimensions into a flat list of overlapping tiles, each with the scale and shift that
 * fit it to the whole device square. plan() is planPart() over the full image; planPart() cuts
 * each axis on its own with spans(), then crosses rows with columns. projectionAdjustment() and
 * maskOrigin() both work from those stored factors, so they describe the same T.
 */
#include "Sources/Core3/Document/GX3TileRenderPlan.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Span
{
    int start;  // where the render starts
    int length; // pixels rendered
    int offset; // leading pixels discarded
};

// The tiles along one direction of `size` pixels, `tile` at most each.
std::vector<Span> spans(int size, int tile)
{
    std::vector<Span> result;
    constexpr int overlap = GX3TileRenderPlan::kOverlap;
    // The first tile starts at 0; later ones at least at tile > overlap.
    for (std::int64_t nominal = 0; nominal < size;) {
        const bool first = nominal <= overlap;
        const int start = int(first ? nominal : nominal - overlap);
        const int offset = first ? 0 : overlap / 2;
        result.push_back(Span{start, std::min(size - start, tile), offset});
        // Size 1000 with tile 500 gives starts 0, 300 and 600 and lengths 500, 500 and 400. The
        // sum is 64-bit because start plus tile can pass the int range.
        nominal = std::int64_t(start) + tile;
    }
    return result;
}

} // namespace

Ogre::Matrix4 GX3TileRenderPlan::Tile::projectionAdjustment() const
{
    return Ogre::Matrix4(Ogre::Real(scaleX), 0, 0, Ogre::Real(translateX),
                         0, Ogre::Real(scaleY), 0, Ogre::Real(translateY),
                         0, 0, 1, 0,
                         0, 0, 0, 1);
}

std::pair<double, double> GX3TileRenderPlan::Tile::maskOrigin(const Ogre::Matrix4& projection) const
{
    // Minus half the x translation of T × P and plus half its y translation, worked out in double
    // without building the matrix.
    return {-0.5 * (scaleX * projection[0][3] + translateX * projection[3][3]),
            0.5 * (scaleY * projection[1][3] + translateY * projection[3][3])};
}

GX3TileRenderPlan GX3TileRenderPlan::plan(int width, int height, int tileSize)
{
    return planPart(width, height, QRect(0, 0, width, height), tileSize);
}

GX3TileRenderPlan GX3TileRenderPlan::planPart(int width, int height, const QRect& wanted, int tileSize)
{
    GX3TileRenderPlan result;
    if (width <= 0 || height <= 0 || tileSize <= kOverlap)
        return result;
    const QRect part = wanted.intersected(QRect(0, 0, width, height));
    if (part.isEmpty())
        return result;
    result.textureWidth = std::min(part.width(), tileSize);
    result.textureHeight = std::min(part.height(), tileSize);
    std::vector<Span> columns = spans(part.width(), result.textureWidth);
    std::vector<Span> rows = spans(part.height(), result.textureHeight);
    // The spans count from the part's corner, but the scale and shift below need places in the
    // whole image.
    for (Span& column : columns)
        column.start += part.x();
    for (Span& row : rows)
        row.start += part.y();
    result.tiles.reserve(columns.size() * rows.size());
    const double w = width, h = height;
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            Tile tile;
            tile.x = column.start;
            tile.y = row.start;
            tile.width = column.length;
            tile.height = row.length;
            tile.offsetX = column.offset;
            tile.offsetY = row.offset;
            // The image's y runs down while device y runs up: the first row
            // of tiles is the top of the device square.
            tile.scaleX = w / tile.width;
            // For w 1000, x 300 and width 500 the scale is 2 and the shift -0.2, so the tile's
            // edges at device x -0.4 and 0.6 land on -1 and 1.
            tile.translateX = (w - tile.width - 2.0 * tile.x) / tile.width;
            tile.scaleY = h / tile.height;
            tile.translateY = (2.0 * tile.y + tile.height - h) / tile.height;
            result.tiles.push_back(tile);
        }
    }
    return result;
}
