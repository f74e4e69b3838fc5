/*
 * Builds meshes from sets of outlines through GX3DataProvider3D and checks them by size,
 * closedness and vertices instead of stored reference meshes. The usual path is that providerFor
 * wraps the outlines in a source and a provider, setters change the parameters, and triangleBuffer
 * builds on demand. The mesh is cached, so what cacheValid answers depends on the order of the
 * edits and triangleBuffer calls before it. Expected sizes are in model units: at the default
 * source scale one outline unit is 0.2 model units.
 */
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Sources/Ogre/Transformers/GX3CenterTransformer.h"
#include "Tests/Sources/Ogre/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using Procedural::TriangleBuffer;

namespace {

GXBezierPathArray rectangles(std::initializer_list<QRectF> rects)
{
    GXBezierPathArray array;
    for (const QRectF& rect : rects)
        array.addObject(BezierPath::bezierPathWithRect(rect));
    return array;
}

// A content source whose refill can run a step of the test in the middle of
// a mesh build.
class HookedSource : public GX3DataSource
{
public:
    using GX3DataSource::GX3DataSource;
    // Empty by default. Calling an empty std::function throws, so updateCache tests it first.
    std::function<void()> onRefill;
    void updateCache() override
    {
        // The base class refills before the hook runs, so an edit made by the hook falls between
        // the refill and the end of the mesh build.
        GX3DataSource::updateCache();
        if (onRefill)
            onRefill();
    }
};

// The temporary shared_ptr is the only owner of the source, so the provider has to keep it alive;
// with a weak reference the outlines would be gone before the first triangleBuffer call.
std::shared_ptr<GX3DataProvider3D> providerFor(GXBezierPathArray outlines)
{
    auto provider = std::make_shared<GX3DataProvider3D>();
    provider->assignDataSource(std::make_shared<GX3DataSource>(std::move(outlines)));
    return provider;
}

// A missing mesh gives a null box, so a size expectation fails instead of the helper dereferencing
// null.
Ogre::AxisAlignedBox boundsOf(const std::shared_ptr<TriangleBuffer>& mesh)
{
    return mesh ? GX3Transformer::positionBounds(*mesh) : Ogre::AxisAlignedBox();
}

// Vertices must agree in order as well as in place. The sizes are compared first because the loop
// indexes b by the length of a. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void expectSameMesh(const TriangleBuffer& a, const TriangleBuffer& b)
{
    ASSERT_EQ(a.getVertices().size(), b.getVertices().size());
    ASSERT_EQ(a.getIndices(), b.getIndices());
    for (std::size_t v = 0; v < a.getVertices().size(); ++v)
        ASSERT_LT(a.getVertices()[v].position.distance(b.getVertices()[v].position), 1e-4f) << v;
}

} // namespace

TEST(GX3DataProvider3DTest, DefaultsGiveAMeshOneUnitDeep)
{
    auto provider = providerFor(rectangles({QRectF(0, 0, 10, 10)}));
    EXPECT_EQ(provider->chamfer(), 0.5);
    EXPECT_EQ(provider->chamferShape(), 0);
    EXPECT_FALSE(provider->cacheValid());
    const auto mesh = provider->triangleBuffer();
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(provider->cacheValid());
    EXPECT_TRUE(MeshTestSupport::closure(*mesh).closed);
    const Ogre::AxisAlignedBox box = boundsOf(mesh);
    // The bevel counts as part of the depth and is not added to it: walls of 0.9 and a bevel of
    // 0.5 × 0.2 = 0.1.
    EXPECT_NEAR(box.getSize().z, 1.0f, 1e-5f);
    // The walls reuse the last bevel ring, 0.0007 inside the outline.
    EXPECT_NEAR(box.getSize().x, 2.0f, 2e-3f);
    // The outline starts at (0, 0), so the builder must have centred the mesh on the origin.
    EXPECT_NEAR(box.getCenter().length(), 0.0f, 1e-5f);
    // The same mesh until something changes.
    EXPECT_EQ(provider->triangleBuffer(), mesh);
}

TEST(GX3DataProvider3DTest, ParametersReachTheGeneratorScaled)
{
    auto provider = providerFor(rectangles({QRectF(0, 0, 10, 10)}));
    provider->setThickness(0.2);
    // Side walls 0.9 and the quarter round's 0.1: 1.0 deep; 10 + 2 × 0.2
    // outline units wide at 0.2.
    Ogre::AxisAlignedBox box = boundsOf(provider->triangleBuffer());
    EXPECT_NEAR(box.getSize().z, 1.0f, 1e-5f);
    EXPECT_NEAR(box.getSize().x, 2.08f, 2e-3f);
    // The half round rises half the chamfer (0.05, less the arc's
    // sampling) above the walls.
    provider->setChamferShape(2);
    // A new shape has to drop the cached mesh, or the next call would hand back the quarter round
    // with its depth of 1.0.
    EXPECT_FALSE(provider->cacheValid());
    box = boundsOf(provider->triangleBuffer());
    EXPECT_NEAR(box.getSize().z, 0.95f, 1e-3f);
    // A profile from outside the known ones: walls only, their top at a
    // quarter of their depth; a huge value does not wrap round to a profile.
    for (qint64 shape : {7LL, 4294967296LL, -1LL}) {
        // 4294967296 is 2^32 and would become 0, a known profile, if it were cut to 32 bits. The
        // expected 0.675 is three quarters of the 0.9 wall.
        provider->setChamferShape(shape);
        box = boundsOf(provider->triangleBuffer());
        EXPECT_NEAR(box.getSize().z, 0.675f, 1e-5f) << shape;
    }

    // A chamfer beyond the depth leaves no side wall.
    auto wide = providerFor(rectangles({QRectF(0, 0, 100, 100)}));
    wide->setChamfer(8);
    const auto flat = wide->triangleBuffer();
    ASSERT_TRUE(flat);
    EXPECT_TRUE(MeshTestSupport::closure(*flat).closed);
    // The chamfer alone sets the depth here: 8 × 0.2 = 1.6, more than the 1.0 of the default
    // depth.
    EXPECT_NEAR(boundsOf(flat).getSize().z, 1.6f, 1e-5f);
}

TEST(GX3DataProvider3DTest, ScaleNearOneLeavesOutlinesUnscaled)
{
    auto provider = providerFor(rectangles({QRectF(0, 0, 10, 10)}));
    // Without a chamfer no bevel draws the walls in, so the width is that of the outline and a
    // tolerance of 1e-4 can tell 10.005 from 10.
    provider->setChamfer(0);
    const struct
    {
        double scale;
        float width;
    } cases[] = {{1.0005, 10.0f}, {0.9995, 10.0f}, {1.002, 10.02f}, {2.0, 20.0f}};
    for (const auto& item : cases) {
        provider->setSourceScale(item.scale);
        EXPECT_NEAR(boundsOf(provider->triangleBuffer()).getSize().x, item.width, 1e-4f) << item.scale;
    }
}

TEST(GX3DataProvider3DTest, NoSourceOrAPictureGivesNoMesh)
{
    GX3DataProvider3D provider;
    EXPECT_FALSE(provider.triangleBuffer());
    // A request that built nothing must not leave the cache marked valid.
    EXPECT_FALSE(provider.cacheValid());
    EXPECT_FALSE(provider.instantBezierPathArrayForSize(QSizeF(10, 10)));
    EXPECT_FALSE(provider.bezierPathForSize(QSizeF(10, 10)));

    provider.assignDataSource(std::make_shared<GX3ImageDataSource>());
    EXPECT_TRUE(provider.isImageProvider());
    EXPECT_FALSE(provider.triangleBuffer());
    EXPECT_FALSE(provider.textureBuffer());
    EXPECT_FALSE(provider.instantBezierPathArrayForSize(QSizeF(10, 10)));
}

TEST(GX3DataProvider3DTest, InstantOutlinesAreACopyForTheSize)
{
    auto provider = providerFor(rectangles({QRectF(0, 0, 10, 10)}));
    const auto outlines = provider->instantBezierPathArrayForSize(QSizeF(30, 40));
    ASSERT_TRUE(outlines);
    EXPECT_EQ(outlines->targetSize(), QSizeF(30, 40));
    EXPECT_EQ(outlines->count(), 1);
}

TEST(GX3DataProvider3DTest, BendsApplyPerGlyphOrToTheWholeMesh)
{
    // Two glyphs 30 outline units apart (6 model units).
    const GXBezierPathArray two = rectangles({QRectF(0, 0, 10, 10), QRectF(30, 0, 10, 10)});

    // A quarter turn of each glyph about its own pivot: each is now 1.0
    // wide, and they stay 6 apart.
    auto turned = providerFor(two);
    turned->transformUnit()->setTransformType(102);
    turned->transformUnit()->setFactor1(0.5);
    // After the turn the depth of 1.0 lies along x, so the width is the 6.0 between the pivots
    // plus half a depth at either end.
    EXPECT_NEAR(boundsOf(turned->triangleBuffer()).getSize().x, 6.0f + 1.0f, 1e-4f);

    auto straight = providerFor(two);
    const auto flat = straight->triangleBuffer();
    for (qint32 type : {100, 101, 103}) {
        SCOPED_TRACE(type);
        auto provider = providerFor(two);
        provider->transformUnit()->setTransformType(type);
        provider->transformUnit()->setFactor1(0.5);
        provider->transformUnit()->setFactor2(0.5);
        const auto mesh = provider->triangleBuffer();
        ASSERT_TRUE(mesh);
        // A copy is bent, because flat is shared by all three types. Centring first puts the pivot
        // in the middle of the whole mesh, and centring again takes out any shift the bend leaves.
        TriangleBuffer expected = *flat;
        GX3CenterTransformer().transform(expected);
        provider->transformUnit()->transformTriangleBuffer(expected);
        GX3CenterTransformer().transform(expected);
        expectSameMesh(*mesh, expected);
    }

    // An envelope bends the outlines, not the mesh.
    auto warped = providerFor(two);
    warped->transformUnit()->setTransformType(5);
    warped->transformUnit()->setFactor1(0.5);
    const auto mesh = warped->triangleBuffer();
    // The same steps by hand: bend the outlines at their own size, stretch the result back to that
    // size, then build with an untouched transform unit.
    GXBezierPathArray outlines = two.copy();
    const QSizeF size = outlines.bounds().size();
    outlines.setTargetSize(size);
    GXBezierPathArray bent = warped->transformUnit()->transformBezierPathArray(outlines);
    GXToolBox::stretchPathArray(&bent, size);
    auto byHand = providerFor(bent);
    expectSameMesh(*mesh, *byHand->triangleBuffer());
}

TEST(GX3DataProvider3DTest, ChangesInvalidateAndOutdatedBuildsStayInvalid)
{
    auto source = std::make_shared<HookedSource>(rectangles({QRectF(0, 0, 10, 10)}));
    GX3DataProvider3D provider;
    provider.assignDataSource(source);
    provider.triangleBuffer();
    ASSERT_TRUE(provider.cacheValid());

    provider.transformUnit()->setFactor1(0.3);
    EXPECT_FALSE(provider.cacheValid());
    // Makes the cache valid again; otherwise the chamfer edit would find it already invalid and
    // prove nothing.
    provider.triangleBuffer();
    provider.setChamfer(0.4);
    EXPECT_FALSE(provider.cacheValid());

    // The content changes while the mesh is built from the old content.
    source->setCacheValid(false);
    // Both caches have to be dropped: that of the source so that updateCache and its hook run,
    // that of the provider so that triangleBuffer builds at all.
    provider.setCacheInvalidate();
    source->onRefill = [&provider] { provider.setDepth(6); };
    EXPECT_TRUE(provider.triangleBuffer());
    // The depth changed during the build, so marking the cache valid at its end would keep an
    // outdated mesh.
    EXPECT_FALSE(provider.cacheValid());
    source->onRefill = nullptr;
    provider.triangleBuffer();
    EXPECT_TRUE(provider.cacheValid());
}

TEST(GX3DataProvider3DTest, ArchiveRoundTripsInSinglePrecision)
{
    GX3DataProvider3D provider;
    provider.setDepth(3.3);
    provider.setChamfer(0.7);
    provider.setSourceScale(0.15);
    provider.setChamferShape(3);
    provider.setThickness(0.1);
    provider.transformUnit()->setTransformType(101);
    provider.transformUnit()->setFactor1(0.9);
    const QVariantMap archive = provider.properties();
    EXPECT_TRUE(archive.contains("chamfer"));
    EXPECT_TRUE(archive.contains("chamferShape"));

    GX3DataProvider3D copy;
    copy.triangleBuffer();
    EXPECT_TRUE(copy.setProperties(archive));
    EXPECT_FALSE(copy.cacheValid());
    // 3.3 has no exact float value, so after the archive it equals double(3.3f) and not 3.3. The
    // 0.25 used further down is exact and can be compared directly.
    EXPECT_EQ(copy.depth(), double(3.3f));
    EXPECT_EQ(copy.chamfer(), double(0.7f));
    EXPECT_EQ(copy.sourceScale(), double(0.15f));
    EXPECT_EQ(copy.chamferShape(), 3);
    EXPECT_EQ(copy.thickness(), double(0.1f));
    EXPECT_EQ(copy.transformUnit()->transformType(), 101);
    EXPECT_EQ(copy.transformUnit()->factor1(), double(0.9f));
    EXPECT_EQ(copy.serialize(), archive);

    // Missing keys keep their values; a value of the wrong kind is refused.
    EXPECT_TRUE(copy.deserialize({{"chamfer", 0.25f}}, 1094));
    EXPECT_EQ(copy.depth(), double(3.3f));
    EXPECT_EQ(copy.chamfer(), 0.25);
    EXPECT_FALSE(copy.deserialize({{"chamferShape", QStringLiteral("round")}}, 1094));
    EXPECT_EQ(copy.chamferShape(), 3);
}

TEST(GX3DataProvider3DTest, BadOutlinesGiveAnEmptyMesh)
{
    // A closed path that runs out and back along one line encloses no area.
    GXBezierPathArray line;
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(10, 0));
    path.closePath();
    line.addObject(path);
    const GXBezierPathArray cases[] = {
        line,
        rectangles({QRectF(0, 0, 1e15, 1e15)}),
        rectangles({QRectF(0, 0, std::numeric_limits<double>::infinity(), 10)}),
    };
    for (const GXBezierPathArray& outlines : cases) {
        auto provider = providerFor(outlines);
        const auto mesh = provider->triangleBuffer();
        // No mesh and a mesh without triangles are both accepted for such input.
        if (mesh) {
            EXPECT_TRUE(mesh->getIndices().empty());
        }
    }
    // A thickness that shrinks every glyph to nothing.
    auto shrunk = providerFor(rectangles({QRectF(0, 0, 10, 10)}));
    // An inset of 6 on each side takes 12 from a width of 10, so nothing remains. The empty result
    // still counts as built, unlike the case without a source.
    shrunk->setThickness(-6);
    ASSERT_TRUE(shrunk->triangleBuffer());
    EXPECT_TRUE(shrunk->triangleBuffer()->getIndices().empty());
    EXPECT_TRUE(shrunk->cacheValid());
}

TEST(GX3DataProvider3DTest, GlyphexIsClosedForEveryProfile)
{
    // "Glyphex" in DejaVu Sans Bold at 30 units to the em, one path per
    // glyph, y up.
    const QRawFont font(MeshTestSupport::dejaVuSansBold(), 30);
    ASSERT_TRUE(font.isValid());
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("Glyphex"));
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    GXBezierPathArray outlines;
    double x = 0;
    for (qsizetype g = 0; g < glyphs.size(); ++g) {
        // QRawFont outlines have y pointing down, so y is negated, and each glyph is shifted by
        // the sum of the advances before it.
        const QTransform placement(1, 0, 0, -1, x, 0);
        outlines.addObject(BezierPath::fromQPainterPath(placement.map(font.pathForGlyph(glyphs[g]))));
        x += advances[g].x();
    }
    auto provider = providerFor(outlines);
    for (qint64 shape : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(shape);
        provider->setChamferShape(shape);
        const auto mesh = provider->triangleBuffer();
        ASSERT_TRUE(mesh);
        // Seven glyphs with two sections each.
        EXPECT_EQ(mesh->getSections().size(), 14u);
        const MeshTestSupport::Closure closure = MeshTestSupport::closure(*mesh);
        EXPECT_TRUE(closure.closed) << closure.badEdges;
        EXPECT_GT(closure.volume, 0.0);
    }
}
