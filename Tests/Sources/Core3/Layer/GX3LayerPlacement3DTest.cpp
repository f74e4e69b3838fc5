/*
 * Checks how a layer's origin, angle, mirrors, 3D scale and object box become the world matrix,
 * the reference points and the pick matrix of its 3D object. The box is set by hand, which lets
 * the expected numbers be worked out on paper. Document points turn into view units by dividing x
 * by 384 times the aspect ratio and y by 384, and the matrix tests rest on that rule. Null and
 * infinite boxes, a missing 3D style and picks that must answer no are covered as well.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreMath.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A 3D layer whose object box is `box` (before the layer's 3D scale).
std::unique_ptr<GX3Layer> placementLayer3D(const Ogre::AxisAlignedBox& box, const QPointF& origin = {0, 0})
{
    // The box is stored in the layer's 3D style, so init3D() comes first. A default-made Ogre box
    // is null and stands for a layer without an object.
    auto layer = std::make_unique<GX3Layer>();
    layer->init3D();
    layer->styleUnit3D()->setObjectBounds2D(box);
    layer->setOriginPoint(origin);
    return layer;
}

Ogre::AxisAlignedBox finiteBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return Ogre::AxisAlignedBox(x0, y0, z0, x1, y1, z1);
}

// Ogre matrices act on column vectors, so the translation is in the last column, read as m[row][3]
// in the tests.
Ogre::Matrix4 translationMatrix(float x, float y, float z)
{
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m.setTrans(Ogre::Vector3(x, y, z));
    return m;
}

// Document points to view units for a view of that aspect ratio.
Ogre::Vector3 toView(const Ogre::Vector3& p, double aspect)
{
    // At aspect 2, x = 384 becomes 0.5 while y = 384 still gives 1; z is passed on in document
    // units.
    return Ogre::Vector3(float(p.x / (384.0 * aspect)), float(p.y / 384.0), p.z);
}

void expectMatrixNear(const Ogre::Matrix4& actual, const Ogre::Matrix4& expected, float tolerance = 1e-6f)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual[row][column], expected[row][column], tolerance) << "row " << row << " column " << column;
}

void expectVectorNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

bool isFiniteMatrix(const Ogre::Matrix4& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!std::isfinite(m[row][column]))
                return false;
    return true;
}

bool isFiniteVector(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// ---- World matrix ---------------------------------------------------------------------

TEST(GX3LayerPlacement3DTest, PlainLayerAtTheOriginIsTheIdentity)
{
    auto layer = placementLayer3D(Ogre::AxisAlignedBox());
    ASSERT_TRUE(layer->styleUnit3D()->objectBounds2D().isNull());
    expectMatrixNear(GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.0f), Ogre::Matrix4::IDENTITY, 0.0f);
}

TEST(GX3LayerPlacement3DTest, TranslationIsInViewUnits)
{
    struct Case
    {
        QPointF origin;
        double aspect;
        float x;
        float y;
    };
    const Case cases[] = {
        {{384, 0}, 1.0, 1.0f, 0.0f},
        {{384, 0}, 2.0, 0.5f, 0.0f},
        {{0, 384}, 1.0, 0.0f, 1.0f},
        {{0, 384}, 2.0, 0.0f, 1.0f},
        {{0, 384}, 0.25, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        auto layer = placementLayer3D(Ogre::AxisAlignedBox(), c.origin);
        const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, c.aspect, 1.0f);
        EXPECT_NEAR(m[0][3], c.x, 1e-7f);
        EXPECT_NEAR(m[1][3], c.y, 1e-7f);
        EXPECT_NEAR(m[2][3], 0.0f, 1e-7f);
    }
}

TEST(GX3LayerPlacement3DTest, TurnIsClockwiseAndStretchedByTheAspect)
{
    struct Case
    {
        double aspect;
        float row0[2];
        float row1[2];
    };
    // A clockwise quarter turn takes (x, y) to (y, -x) in document points. In view units x is
    // divided by the aspect, so at aspect 2 the share of y in x is halved to 0.5 and the share of
    // x in y doubled to -2. Without this the object would be distorted on a view that is not
    // square.
    const Case cases[] = {
        {1.0, {0, 1}, {-1, 0}},
        {2.0, {0, 0.5f}, {-2, 0}},
    };
    for (const Case& c : cases) {
        auto layer = placementLayer3D(Ogre::AxisAlignedBox());
        layer->setAngle(90);
        const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, c.aspect, 1.0f);
        EXPECT_NEAR(m[0][0], c.row0[0], 1e-6f);
        EXPECT_NEAR(m[0][1], c.row0[1], 1e-6f);
        EXPECT_NEAR(m[1][0], c.row1[0], 1e-6f);
        EXPECT_NEAR(m[1][1], c.row1[1], 1e-6f);
    }
}

TEST(GX3LayerPlacement3DTest, ScaleMultipliesTheThreeDScaleButNotDepth)
{
    auto layer = placementLayer3D(Ogre::AxisAlignedBox());
    layer->setSize3DScale(2.0);
    // The two scales multiply to 2.0 * 1.5 = 3 in x and y; depth keeps 1.
    const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.5f);
    EXPECT_FLOAT_EQ(m[0][0], 3.0f);
    EXPECT_FLOAT_EQ(m[1][1], 3.0f);
    EXPECT_FLOAT_EQ(m[2][2], 1.0f);

    // The origin enters scaled by the view's scale only.
    auto moved = placementLayer3D(Ogre::AxisAlignedBox(), {100, 0});
    moved->setSize3DScale(2.0);
    EXPECT_NEAR(GX3LayerPlacement3D::layerTransform(*moved, 1.0, 1.0f)[0][3], 100.0f / 384.0f, 1e-7f);
    EXPECT_NEAR(GX3LayerPlacement3D::layerTransform(*moved, 1.0, 0.5f)[0][3], 50.0f / 384.0f, 1e-7f);
}

TEST(GX3LayerPlacement3DTest, BoxMinimumLandsOnTheOriginAndTurnsAboutItsCentre)
{
    auto layer = placementLayer3D(finiteBox(1, 2, 3, 5, 8, 13));
    struct Case
    {
        double angle;
        Ogre::Vector3 translation;
    };
    // The box has its minimum at (1, 2, 3) and its centre at (3, 5, 8). Unturned, the matrix
    // shifts by minus the minimum. At 90 degrees the centre must still land on (2, 3), but the
    // turn takes (3, 5) to (5, -3), so the shift is (2 - 5, 3 + 3) = (-3, 6).
    const Case cases[] = {
        {90, {-3.0f / 384, 6.0f / 384, -3}},
        {0, {-1.0f / 384, -2.0f / 384, -3}},
    };
    for (const Case& c : cases) {
        layer->setAngle(c.angle);
        const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.0f);
        expectVectorNear(m.getTrans(), c.translation, 1e-6f);
    }
}

TEST(GX3LayerPlacement3DTest, ObjectPointsLandWhereTheLayerShowsThem)
{
    // Any turn, mirror, 3D scale, view scale and aspect: the box centre
    // lands on origin * scale + k * (centre - minimum), and a point to the
    // right of the centre goes where a clockwise turn and the mirrors take
    // it.
    const Ogre::AxisAlignedBox box = finiteBox(-10, 4, -2, 30, 24, 6);
    const Ogre::Vector3 centre = box.getCenter();
    const QPointF origin(150, -40);
    for (double angle : {0.0, 37.0, 90.0, 200.0}) {
        // The two low bits of flips stand for the mirrors in x and y, so the loop covers the four
        // combinations.
        for (int flips = 0; flips < 4; ++flips) {
            const double aspect = 1.6;
            const float scale = 0.75f;
            const double size3DScale = 1.5;
            const float k = float(size3DScale) * scale;
            auto layer = placementLayer3D(box, origin);
            layer->setSize3DScale(size3DScale);
            layer->setAngle(angle);
            layer->setFlipX(flips & 1);
            layer->setFlipY(flips & 2);
            const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, aspect, scale);

            // With k = 1.125, the centre (10, 14, 2) lands at x = 112.5 + 22.5 = 135 and y = -30 +
            // 11.25 = -18.75. In z the centre itself is not scaled, but the shift by the minimum
            // is: 2 + 2.25 = 4.25. Angle and mirrors do not enter, as both act about the centre.
            const Ogre::Vector3 landed(float(origin.x()) * scale + k * (centre.x - box.getMinimum().x),
                                       float(origin.y()) * scale + k * (centre.y - box.getMinimum().y),
                                       centre.z - k * box.getMinimum().z);
            expectVectorNear(m * toView(centre, aspect), toView(landed, aspect));

            // One unit to the right of the centre, mirrored, then turned
            // clockwise by the angle.
            const Ogre::Vector3 mirrored((flips & 1) ? -k : k, 0, 0);
            // A positive angle about z turns counter-clockwise in Ogre, hence the minus sign. The
            // mirror in y does not show in this point, which lies straight to the right of the
            // centre.
            const Ogre::Vector3 turned =
                Ogre::Quaternion(Ogre::Degree(Ogre::Real(-angle)), Ogre::Vector3::UNIT_Z) * mirrored;
            expectVectorNear(m * toView(centre + Ogre::Vector3::UNIT_X, aspect), toView(landed + turned, aspect));
        }
    }
}

TEST(GX3LayerPlacement3DTest, InfiniteBoxPlacesByTheCornersItKeeps)
{
    Ogre::AxisAlignedBox box = finiteBox(1, 2, 3, 5, 8, 13);
    // setInfinite() changes the kind of the box and leaves its corners, so the placement is the
    // same as for the finite box at angle 0.
    box.setInfinite();
    auto layer = placementLayer3D(box);
    const Ogre::Matrix4 m = GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.0f);
    expectVectorNear(m.getTrans(), Ogre::Vector3(-1.0f / 384, -2.0f / 384, -3), 1e-6f);
}

TEST(GX3LayerPlacement3DTest, DegenerateInputsGiveFiniteMatrices)
{
    struct Case
    {
        const char* what;
        double size3DScale;
        double aspect;
        float scale;
    };
    const Case cases[] = {
        {"zero 3D scale", 0.0, 1.0, 1.0f},
        {"zero view scale", 1.0, 1.0, 0.0f},
        {"zero aspect", 1.0, 0.0, 1.0f},
        {"aspect not a number", 1.0, std::nan(""), 1.0f},
        {"infinite aspect", 1.0, INFINITY, 1.0f},
        {"scale not a number", 1.0, 1.0, std::nanf("")},
        {"infinite 3D scale", INFINITY, 1.0, 1.0f},
    };
    // The origin, the box and the angle are not zero, so a bad scale or aspect can reach the terms
    // of the matrix. A zero aspect would otherwise mean a division by zero in x, and infinity or
    // not-a-number would spread through the products.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = placementLayer3D(finiteBox(1, 2, 3, 5, 8, 13), {10, 20});
        layer->setSize3DScale(c.size3DScale);
        layer->setAngle(30);
        EXPECT_TRUE(isFiniteMatrix(GX3LayerPlacement3D::layerTransform(*layer, c.aspect, c.scale)));
        EXPECT_TRUE(isFiniteVector(GX3LayerPlacement3D::center3D(*layer)));
        EXPECT_TRUE(isFiniteVector(GX3LayerPlacement3D::center2D(*layer)));
    }
    // A box whose corners are not numbers places the object by its origin.
    const float nan = std::nanf("");
    Ogre::AxisAlignedBox broken;
    // Setting a corner makes an Ogre box finite, so this one is not null and the bad corner has to
    // be noticed by its value. The origin at 384 then gives a plain shift of 1.
    broken.setMinimum(nan, 0, 0);
    broken.setMaximum(1, 1, 1);
    auto layer = placementLayer3D(broken, {384, 0});
    expectMatrixNear(GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.0f), translationMatrix(1, 0, 0));
}

TEST(GX3LayerPlacement3DTest, TakesTheEngineLockRecursively)
{
    auto layer = placementLayer3D(Ogre::AxisAlignedBox(), {384, 0});
    // The lock is already held on this thread when the transform is asked for, so a lock that
    // cannot be taken twice would hang here. The level must come back to what it was, which shows
    // that nothing taken inside stays held.
    ZNOgreLock::Locker held;
    const int level = ZNOgreLock::recursionLevel();
    EXPECT_GE(level, 1);
    EXPECT_NEAR(GX3LayerPlacement3D::layerTransform(*layer, 1.0, 1.0f)[0][3], 1.0f, 1e-7f);
    EXPECT_EQ(ZNOgreLock::recursionLevel(), level);
}

// ---- Object box and reference points ---------------------------------------------------

TEST(GX3LayerPlacement3DTest, TwoDLayerHasNoPlacement)
{
    GX3Layer layer;
    layer.init2D();
    layer.setOriginPoint({10, 20});
    EXPECT_EQ(GX3LayerPlacement3D::center3D(layer), Ogre::Vector3::ZERO);
    EXPECT_EQ(GX3LayerPlacement3D::center2D(layer), Ogre::Vector3::ZERO);
    // A null box still has corners, and Ogre's default ones are half a unit either side of zero,
    // so isNull() has to be asked before they are used.
    const Ogre::AxisAlignedBox box = GX3LayerPlacement3D::center3DBounds(layer);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(box.getMinimum(), Ogre::Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.getMaximum(), Ogre::Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(GX3LayerPlacement3D::pickLayer(layer, {10, 20}, QRectF(0, 0, 768, 768)));
}

TEST(GX3LayerPlacement3DTest, PlacedBoxAndReferencePoints)
{
    struct Case
    {
        const char* what;
        bool flipX;
        bool flipY;
        Ogre::Vector3 minimum;
        Ogre::Vector3 maximum;
    };
    // The box (1, 2, 3)-(5, 8, 13) at 3D scale 2.
    const Case cases[] = {
        {"plain", false, false, {2, 4, 3}, {10, 16, 13}},
        {"mirrored in x", true, false, {-10, 4, 3}, {-2, 16, 13}},
        {"mirrored in y", false, true, {2, -16, 3}, {10, -4, 13}},
    };
    // The 3D scale of 2 doubles x and y but not z, so the box becomes (2, 4, 3)-(10, 16, 13). The
    // mirrors act about the object's own zero here, not about the box centre: x from 2 to 10 turns
    // into -10 to -2, with the corners put back in order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = placementLayer3D(finiteBox(1, 2, 3, 5, 8, 13), {100, 50});
        layer->setSize3DScale(2.0);
        layer->setFlipX(c.flipX);
        layer->setFlipY(c.flipY);
        const Ogre::AxisAlignedBox b = GX3LayerPlacement3D::center3DBounds(*layer);
        ASSERT_TRUE(b.isFinite());
        expectVectorNear(b.getMinimum(), c.minimum);
        expectVectorNear(b.getMaximum(), c.maximum);
        // The origin less the placed minimum: 100 - 2 = 98 plain and 100 + 10 = 110 mirrored in x.
        // center2D() uses half the size instead, which a mirror does not change, so its answer is
        // the same for the three cases.
        expectVectorNear(GX3LayerPlacement3D::center3D(*layer), Ogre::Vector3(100 - c.minimum.x, 50 - c.minimum.y, -c.minimum.z));
        // Half the placed box: (4, 6, 5).
        expectVectorNear(GX3LayerPlacement3D::center2D(*layer), Ogre::Vector3(104, 56, 5));
    }
}

TEST(GX3LayerPlacement3DTest, ReferencePointsOfNullAndInfiniteBoxes)
{
    auto empty = placementLayer3D(Ogre::AxisAlignedBox(), {7, 8});
    EXPECT_TRUE(GX3LayerPlacement3D::center3DBounds(*empty).isNull());
    EXPECT_EQ(GX3LayerPlacement3D::center3D(*empty), Ogre::Vector3(7, 8, 0));
    EXPECT_EQ(GX3LayerPlacement3D::center2D(*empty), Ogre::Vector3(7, 8, 0));

    // center2D() adds half the size of the box and so becomes infinite, while center3D() goes by
    // the minimum corner, which stays an ordinary number.
    auto infinite = placementLayer3D(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE), {7, 8});
    EXPECT_TRUE(GX3LayerPlacement3D::center3DBounds(*infinite).isInfinite());
    const Ogre::Vector3 c2 = GX3LayerPlacement3D::center2D(*infinite);
    EXPECT_TRUE(std::isinf(c2.x) && c2.x > 0);
    EXPECT_TRUE(std::isinf(c2.y) && c2.y > 0);
    EXPECT_TRUE(std::isinf(c2.z) && c2.z > 0);
    EXPECT_TRUE(isFiniteVector(GX3LayerPlacement3D::center3D(*infinite)));

    // Without a 3D style: a null box, the origin.
    auto bare = placementLayer3D(Ogre::AxisAlignedBox(), {7, 8});
    bare->setStyleUnit3D(nullptr);
    EXPECT_TRUE(GX3LayerPlacement3D::center3DBounds(*bare).isNull());
    EXPECT_EQ(GX3LayerPlacement3D::center3D(*bare), Ogre::Vector3(7, 8, 0));
    expectMatrixNear(GX3LayerPlacement3D::layerTransform(*bare, 1.0, 1.0f), translationMatrix(7.0f / 384, 8.0f / 384, 0));
    EXPECT_FALSE(GX3LayerPlacement3D::pickLayer(*bare, {7, 8}, QRectF(0, 0, 768, 768)));
}

// ---- Picking -------------------------------------------------------------------------

TEST(GX3LayerPlacement3DTest, PickTransformMapsTheVisibleRectangleToDeviceCoordinates)
{
    // With an identity world matrix the pick matrix is the rectangle's own
    // mapping: its corners go to (-1, -1) and (1, 1).
    auto layer = placementLayer3D(Ogre::AxisAlignedBox());
    const QRectF rect(100, 50, 800, 400);
    // The aspect is that of the visible rectangle, here 2, and the points must be put into view
    // units with the same value for the corners to land on the corners of the device square.
    const double aspect = rect.width() / rect.height();
    const Ogre::Matrix4 p = GX3LayerPlacement3D::pickTransform(*layer, rect);
    expectVectorNear(p * toView({100, 50, 0}, aspect), Ogre::Vector3(-1, -1, 0));
    expectVectorNear(p * toView({900, 450, 0}, aspect), Ogre::Vector3(1, 1, 0));
    expectVectorNear(p * toView({500, 250, 0}, aspect), Ogre::Vector3(0, 0, 0));

    // A rectangle without width cannot be stretched to the device square; the zero matrix is the
    // answer for it.
    EXPECT_EQ(GX3LayerPlacement3D::pickTransform(*layer, QRectF(0, 0, 0, 100)), Ogre::Matrix4::ZERO);
}

// Hits on the object's mesh are tested with the renderer (the gl set).

TEST(GX3LayerPlacement3DTest, PickWithoutAnythingToHitIsNo)
{
    struct Case
    {
        const char* what;
        Ogre::AxisAlignedBox box;
        double size3DScale;
        QRectF rect;
    };
    // The point (10, 10) lies within the 100 by 50 face of the finite boxes, so the answer no
    // comes from the rectangle, the box or the scale. At 3D scale 0 the object has no extent in x
    // and y.
    const Case cases[] = {
        {"rectangle without height", finiteBox(0, 0, 0, 100, 50, 10), 1.0, QRectF(0, 0, 768, 0)},
        {"rectangle without width", finiteBox(0, 0, 0, 100, 50, 10), 1.0, QRectF(0, 0, 0, 768)},
        {"rectangle not finite", finiteBox(0, 0, 0, 100, 50, 10), 1.0, QRectF(0, 0, INFINITY, 768)},
        {"no object", Ogre::AxisAlignedBox(), 1.0, QRectF(0, 0, 768, 768)},
        {"infinite object", Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE), 1.0,
         QRectF(0, 0, 768, 768)},
        {"object scaled to nothing", finiteBox(0, 0, 0, 100, 50, 10), 0.0, QRectF(0, 0, 768, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = placementLayer3D(c.box, {0, 0});
        layer->setSize3DScale(c.size3DScale);
        EXPECT_FALSE(GX3LayerPlacement3D::pickLayer(*layer, {10, 10}, c.rect));
    }
}
