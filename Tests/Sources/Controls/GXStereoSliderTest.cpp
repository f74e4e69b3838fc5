/*
 * Checks a two-dimensional pad whose value is an offset with y up, kept as an angle and a radius.
 * Pointer positions arrive in widget points with y down, are taken from the centre and scaled to
 * units, and the modifier held at the press decides which part of the value may change. Other
 * cases cover recentring, arrow keys, the accessible text and where the ball is drawn when the
 * value lies beyond the maximum.
 */
#include "Sources/Controls/GXStereoSlider.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ControlTest;

namespace {

constexpr double kStereoPi = std::numbers::pi;
const QColor kPad(0, 0, 200);
const QColor kStereoBall(200, 0, 0);

std::vector<Swatch> padSwatches()
{
    std::vector<Swatch> swatches;
    // Both names of a picture get the same colour, so the expected pixels do not depend on which
    // one is looked up.
    for (const char* suffix : {"", "_light"}) {
        swatches.push_back({QStringLiteral("GX_CircularSlider") + suffix, 40, 40, kPad});
        swatches.push_back({QStringLiteral("BackSliderSq") + suffix, 40, 40, kPad});
        swatches.push_back({QStringLiteral("GX_CircularSlider_BigBall") + suffix, 6, 6, kStereoBall});
    }
    return swatches;
}

} // namespace

TEST(GXStereoSlider, KeepsOffsetsAsAnAngleAndARadius)
{
    struct Case { QPointF offset; double angle; double radius; };
    // The angle runs clockwise from straight up: right is π/2 and left is 3π/2, not -π/2. The zero
    // offset has no direction and reads as angle 0.
    const Case cases[] = {
        {{0, 5}, 0, 5}, {{5, 0}, kStereoPi / 2, 5}, {{0, -5}, kStereoPi, 5}, {{-5, 0}, 3 * kStereoPi / 2, 5}, {{0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        GXStereoSlider pad;
        pad.setOffset(c.offset);
        EXPECT_NEAR(pad.angle(), c.angle, 1e-12) << c.offset.x() << "," << c.offset.y();
        EXPECT_NEAR(pad.radius(), c.radius, 1e-12);
    }
    GXStereoSlider pad;
    // A negative angle is raised by a full turn, -π/2 to 3π/2, but 7.0 is kept although it exceeds
    // 2π.
    pad.setAngleAndRadius(-kStereoPi / 2, 1);
    EXPECT_DOUBLE_EQ(pad.angle(), 3 * kStereoPi / 2);
    pad.setAngleAndRadius(7.0, 1);
    EXPECT_DOUBLE_EQ(pad.angle(), 7.0);
    pad.setAngleAndRadius(kStereoPi / 2, 2);
    // The offset is (radius · sin, radius · cos), here (2 · 1, 2 · 0).
    EXPECT_NEAR(pad.offset().x(), 2, 1e-12);
    EXPECT_NEAR(pad.offset().y(), 0, 1e-12);
    EXPECT_EQ(pad.property("value").toPointF(), pad.offset());
    // A negative maximum is not taken over; 100 stays in force.
    pad.setMaxRadius(-1);
    EXPECT_EQ(pad.maxRadius(), 100);
}

TEST(GXStereoSlider, DragsFollowTheModifiersOfThePress)
{
    // 42 wide, ball radius 3: h = 18, so 18 points are maxRadius (90) units.
    const auto makePad = [] {
        auto pad = std::make_unique<GXStereoSlider>();
        pad->resize(42, 42);
        pad->setMaxRadius(90);
        return pad;
    };
    {   // No modifier: a drag ending in the dead zone snaps to the centre.
        auto pad = makePad();
        // The centre is (21, 21), so this is 10 points to the right: 10 · 90 / 18 = 50 units.
        press(*pad, QPointF(31, 21));
        EXPECT_NEAR(pad->radius(), 50, 1e-9);
        EXPECT_NEAR(pad->angle(), kStereoPi / 2, 1e-9);
        drag(*pad, QPointF(22, 21)); // 1 point out
        release(*pad, QPointF(22, 21));
        EXPECT_EQ(pad->radius(), 0);
        EXPECT_EQ(pad->angle(), 0);
    }
    {   // Shift: eight directions.
        auto pad = makePad();
        // 73° is rounded to the nearest multiple of 45°, which is 90°. The radius is not rounded:
        // it stays the pointer's distance at 5 units per point.
        press(*pad, QPointF(31, 18), Qt::ShiftModifier); // (10, 3) y up: 73°
        EXPECT_NEAR(pad->angle(), kStereoPi / 2, 1e-9);
        EXPECT_NEAR(pad->radius(), 5 * std::hypot(10, 3), 1e-9);
        drag(*pad, QPointF(21, 22)); // within the dead zone: radius 0
        EXPECT_EQ(pad->radius(), 0);
        release(*pad, QPointF(21, 22));
    }
    {   // Alt: only the direction.
        auto pad = makePad();
        // The value starts straight up at 50; the press to the right turns it to π/2 and leaves
        // the radius.
        pad->setOffset(QPointF(0, 50));
        press(*pad, QPointF(31, 21), Qt::AltModifier);
        release(*pad, QPointF(31, 21));
        EXPECT_NEAR(pad->angle(), kStereoPi / 2, 1e-9);
        EXPECT_NEAR(pad->radius(), 50, 1e-9);
    }
    {   // Ctrl: only the distance; the start has no dead zone, a drag has.
        auto pad = makePad();
        pad->setOffset(QPointF(0, 50));
        press(*pad, QPointF(31, 21), Qt::ControlModifier);
        // The pointer is to the right, yet the angle stays at 0 because Ctrl locks the direction.
        EXPECT_NEAR(pad->angle(), 0, 1e-9);
        EXPECT_NEAR(pad->radius(), 50, 1e-9);
        // One point above the centre would be 5 units, but a drag this close counts as the centre.
        drag(*pad, QPointF(21, 20));
        EXPECT_EQ(pad->radius(), 0);
        release(*pad, QPointF(21, 20));
    }
}

TEST(GXStereoSlider, ADoubleClickOrHomeRecentresAndActsOnce)
{
    GXStereoSlider pad;
    pad.resize(42, 42);
    pad.setOffset(QPointF(30, 40));
    QSignalSpy actions(&pad, &GXStereoSlider::action);
    QTest::mouseDClick(&pad, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    // The release that ends the double click must not send a second action.
    release(pad, QPointF(30, 10));
    EXPECT_EQ(pad.offset(), QPointF(0, 0));
    EXPECT_EQ(actions.count(), 1);
    // Setting the offset from code sends no action, so the count rises by Home alone.
    pad.setOffset(QPointF(30, 40));
    key(pad, Qt::Key_Home);
    EXPECT_EQ(pad.offset(), QPointF(0, 0));
    EXPECT_EQ(actions.count(), 2);
}

TEST(GXStereoSlider, ArrowsMoveByAHundredthOfTheRadiusOrATenthWithShift)
{
    struct Case { int key; Qt::KeyboardModifiers modifiers; QPointF expected; };
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, {1, 0}},  {Qt::Key_Left, Qt::NoModifier, {-1, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, 1}},     {Qt::Key_Down, Qt::NoModifier, {0, -1}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, 10}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new pad at the centre: one step is 100 / 100 = 1 unit, with
        // Shift 100 / 10 = 10.
        GXStereoSlider pad; // maxRadius 100
        key(pad, c.key, c.modifiers);
        EXPECT_NEAR(pad.offset().x(), c.expected.x(), 1e-9) << c.key;
        EXPECT_NEAR(pad.offset().y(), c.expected.y(), 1e-9) << c.key;
    }
    GXStereoSlider pad;
    pad.setAccessibleName("Offset");
    // This offset is 90° at radius 2, the two numbers the spoken value has to contain.
    pad.setOffset(QPointF(2, 0));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pad);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->text(QAccessible::Value).contains(QStringLiteral("90")));
    EXPECT_TRUE(accessible->text(QAccessible::Value).contains(QStringLiteral("2")));
}

TEST(GXStereoSlider, KeepsTheBallOnTheRimAlongTheDragAndFadesWhenDisabled)
{
    SkinBundle bundle(padSwatches(), false);
    for (qreal ratio : {1.0, 2.0}) {
        GXStereoSlider round;
        round.resize(42, 42);
        round.setStereoSliderStyle(GXStereoSlider::RoundPicture);
        round.setMaxRadius(10);
        round.setOffset(QPointF(100, 0)); // far out: on the rim, 21 - 3 - 4 = 14 from the centre
        EXPECT_EQ(at(render(round, ratio), 35, 21), kStereoBall) << ratio;
        // Only the drawn ball is held at the rim; the stored radius stays beyond the maximum of
        // 10.
        EXPECT_EQ(round.radius(), 100);

        GXStereoSlider square;
        square.resize(42, 42);
        square.setStereoSliderStyle(GXStereoSlider::SquarePicture);
        square.setMaxRadius(10);
        // The slope is 50 / 100, so from the centre at 21 the ray goes 18 right and 9 up, to (39,
        // 30).
        square.setOffset(QPointF(100, 50)); // the ray meets the border x = 39 at y-up 30
        EXPECT_NEAR(square.ballPoint().x(), 39, 1e-9);
        EXPECT_NEAR(square.ballPoint().y(), 30, 1e-9);
        const QImage image = render(square, ratio);
        EXPECT_EQ(at(image, 39, 42 - 30), kStereoBall) << ratio; // above the centre, y down
        // The same height without the flip must show the bare pad, which catches a ball drawn
        // upside down.
        EXPECT_EQ(at(image, 39, 30), kPad) << ratio;

        round.setEnabled(false);
        // The ball sits at the right rim, so this point shows the pad alone; 166 of 255 is an
        // opacity of about 0.65.
        EXPECT_NEAR(at(render(round, ratio), 21, 30).alpha(), 166, 2) << ratio;
    }
}
