/*
 * Checks a round dial that turns a pointer offset from its centre into an angle in radians and
 * draws a ball at that angle. Mapping tests call setOffset directly, with y pointing up; tracking
 * tests send events in widget coordinates, with y pointing down, and expect the dial to flip them.
 * Tests that depend on the dial's measurements or painting first install a SkinBundle of plain
 * colour swatches, since ball size and colours come from there. Keys, degrees and accessibility
 * are checked against the same stored angle.
 */
#include "Sources/Controls/GXCircularSlider.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ControlTest;

namespace {

constexpr double kPi = std::numbers::pi;
const QColor kBackground(0, 0, 200);
const QColor kBall(200, 0, 0);

// Both appearances' names: the dial picks one by the appearance.
std::vector<Swatch> dialSwatches()
{
    // The background fills the 40 point dial and the ball is 6 points across; the geometry
    // expected further down rests on these sizes.
    return {{"GX_CircularSlider", 40, 40, kBackground},       {"GX_CircularSlider_light", 40, 40, kBackground},
            {"GX_CircularSlider_BigBall", 6, 6, kBall}, {"GX_CircularSlider_BigBall_light", 6, 6, kBall}};
}

} // namespace

TEST(GXCircularSlider, MapsOffsetsToAnglesByOrientationAndSense)
{
    struct Case { int orientation; bool clockwise; QPointF offset; bool shift; double expected; };
    // Zero lies up for orientation 0, right for 1 and down for 2. With Shift the angle is floored
    // to a multiple of 45°: the last row is 44°, which gives 0, where rounding to the nearest step
    // would give 45°.
    const Case cases[] = {
        {0, true, {0, 1}, false, 0},
        {0, true, {1, 0}, false, kPi / 2},
        {0, false, {1, 0}, false, 3 * kPi / 2},
        {1, true, {1, 0}, false, 0},
        {2, true, {0, -1}, false, 0},
        // 10° left of up: wrapped below 2π, or floored to −45° first and
        // then wrapped with Shift.
        {0, true, {-std::sin(kPi / 18), std::cos(kPi / 18)}, false, 2 * kPi - kPi / 18},
        {0, true, {-std::sin(kPi / 18), std::cos(kPi / 18)}, true, 7 * kPi / 4},
        // 50° snaps down to 45°, not to the nearest step.
        {0, true, {std::sin(5 * kPi / 18), std::cos(5 * kPi / 18)}, true, kPi / 4},
        {0, true, {std::sin(4.4 * kPi / 18), std::cos(4.4 * kPi / 18)}, true, 0},
    };
    for (const Case& c : cases) {
        GXCircularSlider dial;
        // Orientation and sense are set first because setOffset converts with the values in force
        // when it is called.
        dial.setOriginOrientation(c.orientation);
        dial.setClockwise(c.clockwise);
        dial.setOffset(c.offset, c.shift);
        // The tolerance allows for single precision, whose rounding error just below 2π is about
        // 2.4e-7.
        EXPECT_NEAR(dial.angle(), c.expected, 1e-6) << c.orientation << c.clockwise << c.offset.x() << c.shift;
        // Taken from the pointer: stored in single precision.
        EXPECT_EQ(dial.angle(), double(float(dial.angle())));
    }
}

TEST(GXCircularSlider, DegreesAndRadiansAgree)
{
    GXCircularSlider dial;
    dial.setAngleDegree(90);
    EXPECT_DOUBLE_EQ(dial.angle(), kPi / 2);
    EXPECT_DOUBLE_EQ(dial.doubleValue(), kPi / 2);
    dial.setDoubleValue(1.0);
    EXPECT_NEAR(dial.angleDegree(), 57.2958, 1e-4);
    // 7 is more than 2π, about 6.283, and comes back unwrapped; the arrow keys, in contrast, wrap.
    dial.setDoubleValue(7.0); // code may store any angle
    EXPECT_DOUBLE_EQ(dial.angle(), 7.0);
}

TEST(GXCircularSlider, TracksBeforeItsFirstPaintAndKeepsTheAngleOnTheCentre)
{
    // Declared before the dial, so the swatches are still there when the dial is destroyed.
    SkinBundle bundle(dialSwatches(), false);
    GXCircularSlider dial;
    dial.resize(40, 40);
    // Nothing has been rendered yet, so these measurements can't depend on a first paint. The
    // ball's centre runs on a circle of radius (20 − 6) · 0.8 = 11.2.
    EXPECT_DOUBLE_EQ(dial.ballRadius(), 3);
    EXPECT_DOUBLE_EQ(dial.maxRadius(), (20 - 6) * 0.8);
    QSignalSpy started(&dial, &GXCircularSlider::gestureStarted);
    QSignalSpy ended(&dial, &GXCircularSlider::gestureEnded);
    press(dial, QPointF(35, 20)); // right of the centre, y down
    EXPECT_NEAR(dial.angle(), kPi / 2, 1e-6);
    drag(dial, QPointF(20, 35)); // below: π
    EXPECT_NEAR(dial.angle(), kPi, 1e-6);
    drag(dial, QPointF(20, 20)); // the centre: no direction, the angle stays
    EXPECT_NEAR(dial.angle(), kPi, 1e-6);
    EXPECT_FALSE(std::isnan(dial.angle()));
    release(dial, QPointF(20, 20));
    // Counted before the second press: one press, two moves and one release make a single gesture.
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    press(dial, QPointF(5, 20), Qt::ShiftModifier); // left: 3π/2, a multiple of 45°
    release(dial, QPointF(5, 20));
    EXPECT_NEAR(dial.angle(), 3 * kPi / 2, 1e-6);
}

TEST(GXCircularSlider, ArrowsTurnByADegreeOrFortyFiveWithShiftAndWrap)
{
    struct Case { double start; int key; Qt::KeyboardModifiers modifiers; double expected; };
    // Shift adds 45° and doesn't snap to a multiple: 10 becomes 55. Results wrap into one turn, so
    // 0 − 1 gives 359 and 350 + 45 gives 35.
    const Case cases[] = {
        {10, Qt::Key_Right, Qt::NoModifier, 11}, {10, Qt::Key_Up, Qt::NoModifier, 11},
        {10, Qt::Key_Left, Qt::NoModifier, 9},   {10, Qt::Key_Right, Qt::ShiftModifier, 55},
        {0, Qt::Key_Left, Qt::NoModifier, 359},  {350, Qt::Key_Right, Qt::ShiftModifier, 35},
    };
    for (const Case& c : cases) {
        GXCircularSlider dial;
        dial.setAngleDegree(c.start);
        QSignalSpy actions(&dial, &GXCircularSlider::action);
        key(dial, c.key, c.modifiers);
        EXPECT_NEAR(dial.angleDegree(), c.expected, 1e-9) << c.start << " " << c.key;
        EXPECT_EQ(actions.count(), 1);
    }
}

TEST(GXCircularSlider, SpeaksInDegrees)
{
    GXCircularSlider dial;
    dial.setAccessibleName("Angle");
    dial.setAngleDegree(90);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&dial);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Dial);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    // The dial stores π/2, but the accessible value is in degrees.
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->currentValue().toDouble(), 90);
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->maximumValue().toDouble(), 360);
}

TEST(GXCircularSlider, DrawsTheBallOnItsCircleAndFadesWhenDisabled)
{
    SkinBundle bundle(dialSwatches(), false);
    for (qreal ratio : {1.0, 2.0}) {
        GXCircularSlider dial;
        dial.resize(40, 40);
        dial.setAngleDegree(90); // right of the centre: (20 + 11.2, 20)
        QImage image = render(dial, ratio);
        // The second sample, 11 points below the centre, lies on the ball's circle but a quarter
        // turn from the ball, so only the background may show.
        EXPECT_EQ(at(image, 31, 20), kBall) << ratio;
        EXPECT_EQ(at(image, 20, 31), kBackground) << ratio;
        dial.setEnabled(false);
        image = render(dial, ratio);
        EXPECT_NEAR(at(image, 20, 31).alpha(), 166, 2) << ratio; // 65 %
        // Background and ball are faded separately: the ball adds 65 % of what the background left
        // uncovered, 166 + 89 · 166 / 255 = 223. Fading the finished picture as a whole would give
        // 166 here too.
        EXPECT_NEAR(at(image, 31, 20).alpha(), 166 + (255 - 166) * 166 / 255, 3) << ratio;
    }
}
