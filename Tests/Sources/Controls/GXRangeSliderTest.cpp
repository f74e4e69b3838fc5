#include "Sources/Controls/GXRangeSlider.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

QVariantMap range(double from, double to)
{
    return {{"fromValue", from}, {"toValue", to}};
}

QVariantMap dot(double at)
{
    return {{"fromValue", at}, {"isDot", true}};
}

double from(const GXRangeSlider& s, int i)
{
    return s.segmentAt(i).value("fromValue").toDouble();
}

double to(const GXRangeSlider& s, int i)
{
    return s.segmentAt(i).value("toValue").toDouble();
}

} // namespace

TEST(GXRangeSlider, SegmentRectanglesAndPicking)
{
    GXRangeSlider slider;
    slider.resize(216, 24);
    slider.setSegments({range(0.25, 0.5), dot(0.75)});
    EXPECT_EQ(slider.rectForSegmentAtIndex(0), QRectF(50, 4, 66, 16));
    EXPECT_EQ(slider.rectForSegmentAtIndex(1), QRectF(150, 4, 16, 16));
    EXPECT_EQ(slider.numberOfDotsForSegmentAtIndex(1), 1);
    EXPECT_EQ(slider.numberOfDotsForSegmentAtIndex(0), 2);
    const struct
    {
        QPointF at;
        int segment;
        int handle;
    } picks[] = {
        {{58, 12}, 0, 0},   // the left disc
        {{108, 12}, 0, 1},  // the right disc
        {{83, 12}, 0, -1},  // the middle: the whole range
        {{158, -10}, 1, -1}, // the strip above the dot
        {{20, 12}, -1, -1},
    };
    for (const auto& p : picks) {
        press(slider, p.at);
        EXPECT_EQ(slider.pickedSegmentIndex(), p.segment) << p.at.x();
        EXPECT_EQ(slider.pickedHandle(), p.handle) << p.at.x();
        release(slider, p.at);
    }
}

// Every step starts from the values at the press: bounds with the gap of
// 16 / W, lengths kept, and back at the press point the values return exactly.
TEST(GXRangeSlider, DragsKeepBoundsAndGaps)
{
    GXRangeSlider slider;
    slider.resize(216, 24);
    const double gap = 16.0 / 216.0;
    slider.setSegments({range(0.25, 0.5), dot(0.75)});
    int steps = 0;
    QObject::connect(&slider, &GXRangeSlider::segmentChanged, [&steps] { ++steps; });

    press(slider, QPointF(58, 12)); // left handle
    drag(slider, QPointF(-500, 12));
    EXPECT_FLOAT_EQ(from(slider, 0), 0.0f);
    drag(slider, QPointF(500, 12));
    EXPECT_FLOAT_EQ(from(slider, 0), float(0.5 - gap));
    drag(slider, QPointF(58, 12));
    EXPECT_FLOAT_EQ(from(slider, 0), 0.25f);
    release(slider, QPointF(58, 12));

    press(slider, QPointF(108, 12)); // right handle against the dot
    drag(slider, QPointF(500, 12));
    EXPECT_FLOAT_EQ(to(slider, 0), float(0.75 - gap));
    release(slider, QPointF(500, 12));

    press(slider, QPointF(158, 12)); // the dot to the far right
    drag(slider, QPointF(900, 12));
    EXPECT_FLOAT_EQ(from(slider, 1), 1.0f);
    release(slider, QPointF(900, 12));

    slider.setSegments({range(0.25, 0.5)});
    press(slider, QPointF(83, 12)); // the whole range keeps its length
    drag(slider, QPointF(900, 12));
    EXPECT_FLOAT_EQ(to(slider, 0), 1.0f);
    EXPECT_FLOAT_EQ(from(slider, 0), 0.75f);
    drag(slider, QPointF(83, 12));
    EXPECT_FLOAT_EQ(from(slider, 0), 0.25f);
    EXPECT_FLOAT_EQ(to(slider, 0), 0.5f);
    release(slider, QPointF(83, 12));
    EXPECT_EQ(steps, 7);
}

TEST(GXRangeSlider, KeysMoveThePickedSegmentByOnePoint)
{
    GXRangeSlider slider;
    slider.resize(216, 24);
    slider.setSegments({range(0.25, 0.5)});
    key(slider, Qt::Key_Right); // nothing picked yet
    EXPECT_FLOAT_EQ(from(slider, 0), 0.25f);
    press(slider, QPointF(83, 12));
    release(slider, QPointF(83, 12));
    key(slider, Qt::Key_Right);
    key(slider, Qt::Key_Right);
    EXPECT_FLOAT_EQ(from(slider, 0), float(0.25 + 2.0 / 200.0));
    key(slider, Qt::Key_Left);
    EXPECT_FLOAT_EQ(to(slider, 0), float(0.5 + 1.0 / 200.0));
}

// A slider 16 points wide or less has no track to drag along.
TEST(GXRangeSlider, NarrowSliderIgnoresDrags)
{
    GXRangeSlider slider;
    slider.resize(16, 24);
    slider.setSegments({dot(0.5)});
    int steps = 0;
    QObject::connect(&slider, &GXRangeSlider::segmentChanged, [&steps] { ++steps; });
    press(slider, QPointF(8, 12));
    EXPECT_EQ(slider.pickedSegmentIndex(), 0);
    drag(slider, QPointF(30, 12));
    release(slider, QPointF(30, 12));
    EXPECT_EQ(steps, 0);
    EXPECT_DOUBLE_EQ(from(slider, 0), 0.5);
}
