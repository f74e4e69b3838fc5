#pragma once

#include <OgreMatrix4.h>

#include <QRect>

#include <utility>

#include <vector>

// How an export render of w × h pixels is cut into tiles that fit one render
// texture of at most tileSize × tileSize. Tiles go in rows from the top and,
// within a row, from the left. Every tile but the first of a row or column
// starts `kOverlap` pixels before the previous tile's end and discards its
// first `kOverlap / 2` pixels in that direction, so that the seam lies where
// both renders see the same neighbourhood (blurs reach over it).
struct GX3TileRenderPlan
{
    static constexpr int kDefaultTileSize = 2048;
    static constexpr int kOverlap = 200;

    struct Tile
    {
        // Where the tile's render starts in the image (first row on top) and
        // its size in pixels.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // The tile's leading pixels that the previous tile already gave.
        int offsetX = 0;
        int offsetY = 0;
        // Scale and translation, in normalised device coordinates, that make
        // the whole image's projection show only this tile (T).
        double scaleX = 1;
        double translateX = 0;
        double scaleY = 1;
        double translateY = 0;

        // The image pixels this tile contributes.
        QRect taken() const { return QRect(x + offsetX, y + offsetY, width - offsetX, height - offsetY); }
        // The tile's part of the render texture, as the viewport's relative
        // size.
        double viewportWidth(int textureWidth) const { return double(width) / double(textureWidth); }
        double viewportHeight(int textureHeight) const { return double(height) / double(textureHeight); }
        // T: rows (sx, 0, 0, tx), (0, sy, 0, ty), (0, 0, 1, 0), (0, 0, 0, 1);
        // the tile's projection is T × the image's projection.
        Ogre::Matrix4 projectionAdjustment() const;
        // The mask origin of the tile for the layer projection P.
        std::pair<double, double> maskOrigin(const Ogre::Matrix4& projection) const;
    };

    // The render texture's size: min(w, tileSize) × min(h, tileSize).
    int textureWidth = 0;
    int textureHeight = 0;
    std::vector<Tile> tiles;

    // An empty plan (nothing to render) for an image of no pixels, and for a
    // tile size that cannot pass the overlap (kOverlap or less: the next
    // tile would start where the last one did).
    static GX3TileRenderPlan plan(int width, int height, int tileSize = kDefaultTileSize);
    // The tiles of only the `part` of the image (first row on top; cut to
    // the image): they render what the whole image's tiles give there, and
    // their places stay the image's (taken() less the part's corner is the
    // place in a buffer of the part). Empty for an empty part.
    static GX3TileRenderPlan planPart(int width, int height, const QRect& part, int tileSize = kDefaultTileSize);
};
