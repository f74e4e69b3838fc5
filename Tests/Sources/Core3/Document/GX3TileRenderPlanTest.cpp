// The tiles of an export render: where each starts, what it contributes and
// how its projection is narrowed to it.
#include "Sources/Core3/Document/GX3TileRenderPlan.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Column
{
    int start, width, takenFirst, takenLast;
};

// The columns of the plan's first row, with the pixels each takes.
std::vector<Column> columns(const GX3TileRenderPlan& plan)
{
    std::vector<Column> result;
    for (const GX3TileRenderPlan::Tile& tile : plan.tiles) {
        if (tile.y != 0)
            break;
        result.push_back(Column{tile.x, tile.width, tile.taken().left(), tile.taken().right()});
    }
    return result;
}

bool operator==(const Column& a, const Column& b)
{
    return a.start == b.start && a.width == b.width && a.takenFirst == b.takenFirst && a.takenLast == b.takenLast;
}

void PrintTo(const Column& c, std::ostream* out)
{
    *out << "(" << c.start << ", " << c.width << ") takes " << c.takenFirst << "–" << c.takenLast;
}

} // namespace

TEST(GX3TileRenderPlan, ColumnsAndTakenPixelsByWidth)
{
    const std::vector<std::pair<int, std::vector<Column>>> cases = {
        {100, {{0, 100, 0, 99}}},
        {2047, {{0, 2047, 0, 2046}}},
        {2048, {{0, 2048, 0, 2047}}},
        {2049, {{0, 2048, 0, 2047}, {1848, 201, 1948, 2048}}},
        {4100, {{0, 2048, 0, 2047}, {1848, 2048, 1948, 3895}, {3696, 404, 3796, 4099}}},
    };
    for (const auto& [width, expected] : cases) {
        const GX3TileRenderPlan plan = GX3TileRenderPlan::plan(width, 10);
        EXPECT_EQ(plan.textureWidth, std::min(width, 2048));
        EXPECT_EQ(plan.textureHeight, 10);
        EXPECT_EQ(columns(plan), expected) << "width " << width;
    }
}

TEST(GX3TileRenderPlan, RowsFollowTheSameRuleAndNoPixelIsLeftOut)
{
    // A test-sized tile of 256 makes several rows and columns of a small
    // image; the rows go from the top, left to right within a row.
    for (const auto& [width, height, tile] : {std::tuple{3000, 1000, 2048}, std::tuple{700, 530, 256},
                                              std::tuple{4100, 2049, 2048}, std::tuple{257, 256, 256}}) {
        const GX3TileRenderPlan plan = GX3TileRenderPlan::plan(width, height, tile);
        std::vector<int> taken(std::size_t(width) * std::size_t(height), 0);
        int previousY = -1, previousX = -1;
        for (const GX3TileRenderPlan::Tile& t : plan.tiles) {
            EXPECT_TRUE(t.y > previousY || (t.y == previousY && t.x > previousX));
            previousX = t.x;
            previousY = t.y;
            EXPECT_LE(t.width, plan.textureWidth);
            EXPECT_LE(t.height, plan.textureHeight);
            EXPECT_EQ(t.offsetX, t.x == 0 ? 0 : 100);
            EXPECT_EQ(t.offsetY, t.y == 0 ? 0 : 100);
            const QRect r = t.taken();
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++taken[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        }
        // The 100 pixels before a tile's taken part were the previous tile's
        // last ones: written twice, the later tile's pixels stay.
        EXPECT_EQ(std::count(taken.begin(), taken.end(), 0), 0) << width << " × " << height << " in tiles of " << tile;
    }
}

TEST(GX3TileRenderPlan, OneTileBelowTheTileSizeLeavesTheProjectionAlone)
{
    const GX3TileRenderPlan plan = GX3TileRenderPlan::plan(1500, 700);
    ASSERT_EQ(plan.tiles.size(), 1u);
    const GX3TileRenderPlan::Tile& tile = plan.tiles.front();
    EXPECT_EQ(tile.taken(), QRect(0, 0, 1500, 700));
    EXPECT_EQ(tile.projectionAdjustment(), Ogre::Matrix4::IDENTITY);
    EXPECT_DOUBLE_EQ(tile.viewportWidth(plan.textureWidth), 1.0);
    EXPECT_DOUBLE_EQ(tile.viewportHeight(plan.textureHeight), 1.0);
}

TEST(GX3TileRenderPlan, EachTileSeesItsOwnPartOfTheImage)
{
    // T carries the tile's edges (image pixels, y down) to the device
    // square's edges (y up).
    const int width = 4100, height = 2500;
    const GX3TileRenderPlan plan = GX3TileRenderPlan::plan(width, height);
    ASSERT_EQ(plan.tiles.size(), 6u);
    for (const GX3TileRenderPlan::Tile& tile : plan.tiles) {
        const Ogre::Matrix4 t = tile.projectionAdjustment();
        const auto device = [&](double x, double y) {
            return t * Ogre::Vector3(Ogre::Real(2 * x / width - 1), Ogre::Real(1 - 2 * y / height), 0);
        };
        const Ogre::Vector3 topLeft = device(tile.x, tile.y);
        const Ogre::Vector3 bottomRight = device(tile.x + tile.width, tile.y + tile.height);
        EXPECT_NEAR(topLeft.x, -1, 1e-4);
        EXPECT_NEAR(topLeft.y, 1, 1e-4);
        EXPECT_NEAR(bottomRight.x, 1, 1e-4);
        EXPECT_NEAR(bottomRight.y, -1, 1e-4);
        EXPECT_DOUBLE_EQ(tile.viewportWidth(plan.textureWidth), double(tile.width) / 2048);
    }
    // The mask origin follows the tile: with P's translation (0.4, -0.2)
    // the first tile gives the untiled origin scaled by T.
    Ogre::Matrix4 projection = Ogre::Matrix4::IDENTITY;
    projection.setTrans(Ogre::Vector3(0.4f, -0.2f, 0));
    const GX3TileRenderPlan::Tile& first = plan.tiles.front();
    const auto [mx, my] = first.maskOrigin(projection);
    EXPECT_NEAR(mx, -0.5 * (first.scaleX * 0.4 + first.translateX), 1e-6);
    EXPECT_NEAR(my, 0.5 * (first.scaleY * -0.2 + first.translateY), 1e-6);
    const auto [ux, uy] = GX3TileRenderPlan::plan(100, 100).tiles.front().maskOrigin(projection);
    EXPECT_NEAR(ux, -0.2, 1e-6);
    EXPECT_NEAR(uy, -0.1, 1e-6);
}

TEST(GX3TileRenderPlan, NothingToRender)
{
    // No pixels, or a tile too small to pass the overlap (the next tile
    // would start where the last one did).
    for (const auto& [width, height, tile] :
         {std::tuple{0, 100, 2048}, std::tuple{100, 0, 2048}, std::tuple{-5, 100, 2048}, std::tuple{1000, 1000, 200}}) {
        const GX3TileRenderPlan plan = GX3TileRenderPlan::plan(width, height, tile);
        EXPECT_TRUE(plan.tiles.empty()) << width << " × " << height << " in tiles of " << tile;
    }
    // Past the overlap every tile moves on by its size less the overlap.
    EXPECT_EQ(GX3TileRenderPlan::plan(1000, 1000, 300).tiles.size(), 64u);
}

TEST(GX3TileRenderPlan, PartsTakeTheirPixelsAndShowThemAsTheWholeImageDoes)
{
    const int width = 3000, height = 1600;
    const struct
    {
        QRect part;
        int tile;
        std::size_t tiles;
    } rows[] = {
        {QRect(100, 200, 640, 300), 2048, 1u},
        {QRect(0, 0, 3000, 1600), 2048, 2u},
        {QRect(500, 100, 2500, 1500), 1024, 6u},
        {QRect(2900, 1500, 400, 400), 2048, 1u}, // cut to the image
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tiles);
        const GX3TileRenderPlan plan = GX3TileRenderPlan::planPart(width, height, row.part, row.tile);
        const QRect part = row.part.intersected(QRect(0, 0, width, height));
        ASSERT_EQ(plan.tiles.size(), row.tiles);
        EXPECT_EQ(plan.textureWidth, std::min(part.width(), row.tile));
        EXPECT_EQ(plan.textureHeight, std::min(part.height(), row.tile));
        QRegion taken;
        for (const GX3TileRenderPlan::Tile& tile : plan.tiles) {
            taken += tile.taken();
            // The tile's corners are where the whole image's projection puts them.
            const Ogre::Matrix4 t = tile.projectionAdjustment();
            const auto device = [&](double x, double y) {
                return t * Ogre::Vector3(Ogre::Real(2 * x / width - 1), Ogre::Real(1 - 2 * y / height), 0);
            };
            EXPECT_NEAR(device(tile.x, tile.y).x, -1, 1e-4);
            EXPECT_NEAR(device(tile.x, tile.y).y, 1, 1e-4);
            EXPECT_NEAR(device(tile.x + tile.width, tile.y + tile.height).x, 1, 1e-4);
            EXPECT_NEAR(device(tile.x + tile.width, tile.y + tile.height).y, -1, 1e-4);
        }
        // Every pixel of the part, none outside it.
        EXPECT_EQ(taken, QRegion(part));
    }
    EXPECT_TRUE(GX3TileRenderPlan::planPart(width, height, QRect(3100, 0, 50, 50)).tiles.empty());
    EXPECT_TRUE(GX3TileRenderPlan::planPart(width, height, QRect()).tiles.empty());
}
