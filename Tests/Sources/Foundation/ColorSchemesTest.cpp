/*
 * Checks the scheme, split and plain colour functions of ColorSchemes against tables of expected
 * hue, saturation and brightness, reading colours back through QColor's HSV accessors.
 */
#include "Sources/Foundation/ColorSchemes.h"

#include <gtest/gtest.h>

TEST(ColorSchemesTest, SchemeColoursOfTheEdgeCases)
{
    // For scheme 1 both rows lie at hue 0.8667, but the wrapped one is cut to 0.86, not rounded to
    // 0.87. Scheme 9 takes the value itself as hue and ignores the base.
    const struct
    {
        int scheme;
        double value;
        double baseHue;
        double hue;
        double saturation;
        double brightness;
    } cases[] = {
        {0, 0.1, 0.2, 0.2, 1.0, 1.0},
        {0, 0.3, 0.2, 0.2, 0.5, 0.5},
        {0, 0.5, 0.2, 0.7, 0.5, 0.5},
        {0, 0.9, 0.2, 0.7, 1.0, 1.0},
        {0, 0.1, 0.5, 0.0, 0.5, 0.5},
        {0, 0.3, 0.5, 0.5, 1.0, 0.5},
        // The wrapped branch keeps two decimals.
        {1, 0.1, 0.2, 0.86, 1.0, 0.5},
        {1, 0.9, 0.2, 0.2 + 2.0 / 3.0, 0.5, 0.5},
        {2, 0.1, 0.2, 0.95, 1.0, 0.5},
        {3, 0.3, 0.4, 0.4, 0.5, 1.0},
        {3, 0.6, 0.4, 0.4, 1.0, 0.5},
        {4, 0.25, 0.4, 0.4, 1.0, 0.25},
        {5, 0.25, 0.4, 0.4, 0.25, 1.0},
        {6, 0.5, 0.1, 0.1, 0.9, 0.9},
        {9, 0.3, 0.8, 0.3, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        const QColor color = computeSchemeColor(c.value, c.baseHue, c.scheme);
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " value " << c.value << " hue " << c.baseHue);
        // QColor reports -1 for a colour without hue, which counts as 0 here.
        EXPECT_NEAR(color.hsvHueF() < 0 ? 0.0 : color.hsvHueF(), c.hue, 1e-3);
        EXPECT_NEAR(color.hsvSaturationF(), c.saturation, 1e-3);
        EXPECT_NEAR(color.valueF(), c.brightness, 1e-3);
        EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
    }
}

TEST(ColorSchemesTest, SplitsAndPlainColours)
{
    // The range from 0 to 1 is split into quarters: 0.3 lies in the second and gives 0.5 and 1.0.
    // The ends tried, 0.0 and 1.5, match no quarter.
    const struct
    {
        double position;
        double saturation;
        double brightness;
    } quads[] = {{0.1, 0.5, 0.5}, {0.3, 0.5, 1.0}, {0.6, 1.0, 0.5}, {0.9, 1.0, 1.0}, {0.0, 7.0, 7.0}, {1.5, 7.0, 7.0}};
    for (const auto& q : quads) {
        // 7.0 is no possible result, so finding it again proves the outputs were not written.
        double s = 7.0;
        double b = 7.0;
        computeColorQuadSplit(0.0, 1.0, q.position, s, b);
        EXPECT_DOUBLE_EQ(s, q.saturation) << q.position;
        EXPECT_DOUBLE_EQ(b, q.brightness) << q.position;
    }
    double s = 7.0;
    double b = 7.0;
    computeColorSBSplit(s, b, 0.1); // k = 1
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(b, 1.0);
    s = b = 7.0;
    computeColorSBSplit(s, b, -0.1); // k < 0
    EXPECT_DOUBLE_EQ(s, 7.0);

    // Halfway between hues 0.2 and 0.6 is 0.4.
    EXPECT_NEAR(computeColor(0.5, 0.2, 0.6).hsvHueF(), 0.4, 1e-3);
    // An HSV red at half alpha must come back as RGB red with its alpha kept.
    const QColor converted = CGColorCreateFromNSColor(QColorSpace(QColorSpace::SRgb), QColor::fromHsvF(0, 1, 1, 0.5));
    EXPECT_FLOAT_EQ(converted.redF(), 1.0f);
    EXPECT_FLOAT_EQ(converted.greenF(), 0.0f);
    EXPECT_NEAR(converted.alphaF(), 0.5, 1e-4);
}
