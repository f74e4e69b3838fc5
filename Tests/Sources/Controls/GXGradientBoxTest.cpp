/*
 * Looks colours up in a gradient ramp by coordinate and by index, and edits its stops between
 * lookups. A fresh ramp already has its two end stops, and added stops are sorted in between. A
 * lookup leaves behind the segment it used, so the order of lookups on one ramp matters.
 */
#include "Sources/Controls/GXGradientBox.h"

#include <gtest/gtest.h>

namespace {
void expectGrey(const QColor& color, double grey, const char* where)
{
    EXPECT_NEAR(color.redF(), grey, 1e-4) << where;
    EXPECT_NEAR(color.greenF(), grey, 1e-4) << where;
    EXPECT_NEAR(color.blueF(), grey, 1e-4) << where;
    EXPECT_NEAR(color.alphaF(), 1.0, 1e-4) << where;
}
} // namespace

TEST(GXGradientBox, FreshRampRunsFromBlackToWhite)
{
    GXGradientBox ramp;
    struct Case
    {
        double coord;
        double grey;
    };
    // Coordinates below 0 and above 1 take the end colours. 0.98 is still interpolated but 0.99
    // already answers pure white, a step the 1e-4 tolerance can tell apart.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.25, 0.25}, Case{0.5, 0.5}, Case{0.98, 0.98},
                          Case{0.99, 1}, Case{1, 1}, Case{2, 1}})
        expectGrey(ramp.colorForCoord(c.coord), c.grey, QByteArray::number(c.coord).constData());
}

TEST(GXGradientBox, RisingLookupsStepOneSegmentAndALowerOneSearches)
{
    GXGradientBox ramp;
    ramp.addColor(QColor::fromRgbF(1, 0, 0), 0.25);
    ramp.addColor(QColor::fromRgbF(0, 1, 0), 0.5);
    ramp.addColor(QColor::fromRgbF(0, 0, 1), 0.75);
    ASSERT_EQ(ramp.count(), 5);
    struct Step
    {
        double coord;
        qsizetype segment;
    };
    // Stops at 0, 0.25, 0.5, 0.75 and 1 bound segments 0 to 3. The first four lookups rise one
    // segment at a time, 0.2 falls back to segment 0, and 0.7 then skips segment 1.
    for (const Step& step : {Step{0.1, 0}, Step{0.3, 1}, Step{0.6, 2}, Step{0.8, 3}, Step{0.2, 0}, Step{0.7, 2}}) {
        ramp.colorForCoord(step.coord);
        EXPECT_EQ(ramp.lastRequestIndex(), step.segment) << step.coord;
    }
    // Midway between red at 0.25 and green at 0.5: (0.375 - 0.25) / 0.25 = 0.5 of each.
    const QColor between = ramp.colorForCoord(0.375);
    EXPECT_NEAR(between.redF(), 0.5, 1e-4);
    EXPECT_NEAR(between.greenF(), 0.5, 1e-4);
}

TEST(GXGradientBox, EditsKeepStopsInOrderAndRefuseBadIndexes)
{
    GXGradientBox ramp;
    ramp.addColor(Qt::red, 0.5);
    // A stop added at an occupied coordinate replaces the one there, so the count is 3 and not 4.
    ramp.addColor(Qt::green, 0.5);
    EXPECT_EQ(ramp.count(), 3);
    EXPECT_EQ(ramp.colorForIndex(1), QColor(Qt::green));
    EXPECT_FALSE(ramp.setColor(Qt::blue, ramp.count()));
    EXPECT_FALSE(ramp.changeCoord(ramp.count(), 0.5));
    EXPECT_FALSE(ramp.changeCoord(0, 1.5));
    EXPECT_TRUE(ramp.setColor(Qt::blue, 1));
    EXPECT_TRUE(ramp.changeCoord(1, 0.9));
    EXPECT_EQ(ramp.coordForIndex(1), 0.9);
    // The end stop moved inward: outside the stops' span, the nearest stop.
    EXPECT_TRUE(ramp.changeCoord(0, 0.2));
    EXPECT_EQ(ramp.coordForIndex(0), 0.2);
    EXPECT_EQ(ramp.colorForCoord(0.1), ramp.colorForIndex(0));
    ramp.removeAll();
    EXPECT_EQ(ramp.count(), 2);
}
