/*
 * Checks the shadow and glow units: their defaults, their setters, the area they need around a
 * shape, and their archives. Both keep their lengths without the scale factor and multiply it in
 * when read, so the tests compare the getters with serialize() to see both values. Changes that
 * make the cached drawing invalid are counted through the cacheValid notice. Reading an archive
 * depends on the build number passed to deserialize, because older builds stored lengths
 * differently; the gate tests step through the builds on either side of each change.
 */
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"

#include "Sources/Foundation/ColorAdditions.h"

#include <gtest/gtest.h>

#include <cmath>

// Counts cacheValid notices of a unit.
static int countNotices(GX3Unit& unit, const std::function<void()>& change)
{
    // Counts only while change runs. The connection has to be cut before returning, because the
    // lambda refers to this local counter.
    int notices = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&unit, &GX3Unit::cacheValidChanged, &unit, [&] { ++notices; });
    change();
    QObject::disconnect(connection);
    return notices;
}

TEST(GX3ShadowUnitTest, NewUnitsHoldTheirDefaults)
{
    GX3ShadowUnit shadow;
    EXPECT_EQ(shadow.name(), QStringLiteral("shadowUnit"));
    EXPECT_FALSE(shadow.isShadow());
    EXPECT_EQ(shadow.color(), QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f));
    EXPECT_EQ(shadow.blur(), 5.0);
    EXPECT_EQ(shadow.offset(), 0.0);
    EXPECT_EQ(shadow.azimuth(), 0.0);

    GX3GlowUnit glow;
    EXPECT_EQ(glow.name(), QStringLiteral("glowUnit"));
    EXPECT_FALSE(glow.isGlow());
    EXPECT_EQ(glow.color(), QColor::fromRgbF(1.0f, 0.78f, 0.0f, 1.0f));
    EXPECT_EQ(glow.blur(), 5.0);
    EXPECT_EQ(glow.width(), 7.0);
    EXPECT_FALSE(glow.isTint());
    EXPECT_EQ(glow.tintColor(), QColor(Qt::red));
    EXPECT_EQ(glow.compositeOperationIndex(), 0);
}

TEST(GX3ShadowUnitTest, ScaledLengthsPositionAndDirection)
{
    GX3ShadowUnit shadow;
    shadow.setScaleFactor(2.0);
    shadow.setBlur(10.0);
    EXPECT_EQ(shadow.blur(), 10.0);
    // The archive holds the length without the factor: 10 set at factor 2 is stored as 5, and
    // blur() multiplies it back to 10.
    EXPECT_EQ(shadow.serialize().value(QStringLiteral("shadow blur")).toDouble(), 5.0);

    shadow.setScaleFactor(1.0);
    shadow.setPosition(QPointF(3, 4));
    EXPECT_NEAR(shadow.offset(), 5.0, 1e-12);
    // The azimuth is measured from the positive y axis towards positive x, in turns and not
    // radians. For (3, 4) that is atan2(3, 4) = 0.6435, divided by 2 pi = 0.1024, and the offset
    // is the length 5.
    EXPECT_NEAR(shadow.azimuth(), std::atan2(3.0, 4.0) / (2.0 * M_PI), 1e-12);
    EXPECT_NEAR(shadow.azimuth(), 0.1024, 1e-4);
    EXPECT_NEAR(shadow.position().x(), 3.0, 1e-9);
    EXPECT_NEAR(shadow.position().y(), 4.0, 1e-9);
    shadow.setPosition(QPointF(-1, 0));
    // atan2(-1, 0) is minus a quarter turn, which is wrapped to 0.75.
    EXPECT_NEAR(shadow.azimuth(), 0.75, 1e-12);
    shadow.setAzimuth(0.5);
    EXPECT_NEAR(shadow.azimuthInRadiansAsControls(), 1.5 * M_PI, 1e-12);

    GX3GlowUnit glow;
    glow.setScaleFactor(2.0);
    glow.setBlur(10.0);
    EXPECT_EQ(glow.blur(), 10.0);
    EXPECT_EQ(glow.serialize().value(QStringLiteral("glow blur")).toDouble(), 5.0);
}

TEST(GX3ShadowUnitTest, InvalidatingAndPlainSetters)
{
    GX3ShadowUnit shadow;
    // One change and the number of cacheValid notices it must cause. The rows share a shadow and a
    // glow and run in order, so the second "shadow on" finds the value already set and expects no
    // notice.
    struct Case
    {
        const char* what;
        GX3Unit* unit;
        std::function<void()> change;
        int notices;
    };
    GX3GlowUnit glow;
    const Case cases[] = {
        {"shadow on", &shadow, [&] { shadow.setIsShadow(true); }, 1},
        {"shadow on again", &shadow, [&] { shadow.setIsShadow(true); }, 0},
        {"shadow colour", &shadow, [&] { shadow.setColor(Qt::blue); }, 1},
        {"shadow blur", &shadow, [&] { shadow.setBlur(3.0); }, 1},
        {"shadow factor", &shadow, [&] { shadow.setScaleFactor(3.0); }, 1},
        {"glow on", &glow, [&] { glow.setIsGlow(true); }, 0},
        {"glow blur", &glow, [&] { glow.setBlur(2.0); }, 0},
        {"glow width", &glow, [&] { glow.setWidth(2.0); }, 0},
        {"glow mode", &glow, [&] { glow.setCompositeOperationIndex(2); }, 0},
        {"glow factor", &glow, [&] { glow.setScaleFactor(2.0); }, 0},
        {"glow colour", &glow, [&] { glow.setColor(Qt::blue); }, 1},
        {"glow tint", &glow, [&] { glow.setIsTint(true); }, 1},
        {"glow tint colour", &glow, [&] { glow.setTintColor(Qt::green); }, 1},
    };
    // Each of the shadow's changes invalidates. Of the glow's, only the colour, the tint and the
    // tint colour do; its switch, blur, width, mode and scale factor do not.
    for (const Case& c : cases)
        EXPECT_EQ(countNotices(*c.unit, c.change), c.notices) << c.what;

    // The canvas layer hears every write of the glow's blur and width.
    int writes = 0;
    QObject::connect(&glow, &GX3GlowUnit::widthChanged, &glow, [&] { ++writes; });
    // Writes the value the glow already has, and the signal must still come once.
    glow.setWidth(glow.width());
    EXPECT_EQ(writes, 1);
}

TEST(GX3ShadowUnitTest, Extents)
{
    GX3ShadowUnit shadow;
    shadow.setBlur(2.5);
    shadow.setOffset(4.0);
    // The shadow grows the rectangle on every side by twice the blur plus the offset, whatever its
    // direction: 2 * 2.5 + 4 = 9, so 100 becomes 118.
    EXPECT_EQ(shadow.extentBound(QRectF(0, 0, 100, 100)), QRectF(-9, -9, 118, 118));

    // The glow grows by the engine's blur of its scaled radius, whatever
    // its width.
    GX3GlowUnit glow;
    glow.setBlur(3.0);
    const QRectF grown = glow.extentBound(QRectF(0, 0, 50, 20));
    glow.setWidth(40.0);
    EXPECT_EQ(glow.extentBound(QRectF(0, 0, 50, 20)), grown);
    EXPECT_LT(grown.left(), 0.0);
    // The centre stays at 25, so the glow grows by the same amount to the left and to the right.
    EXPECT_NEAR(grown.center().x(), 25.0, 1e-9);
    glow.setScaleFactor(2.0);
    EXPECT_LT(glow.extentBound(QRectF(0, 0, 50, 20)).left(), grown.left());
    // Without blur the glow adds nothing, although its width is still 40.
    glow.setBlur(0.0);
    EXPECT_EQ(glow.extentBound(QRectF(0, 0, 50, 20)), QRectF(0, 0, 50, 20));
}

TEST(GX3ShadowUnitTest, ShadowArchiveGates)
{
    struct Case
    {
        double build;
        // The length as serialize() writes it, without the scale factor; blur() gives it with the
        // factor.
        double storedBlur;
        double storedDistance;
        double factor;
    };
    // Blur 5 and distance 2 archived at factor 2: builds 690 and 691 fold
    // the factor into the lengths.
    const Case cases[] = {{689, 5.0, 2.0, 2.0}, {690, 10.0, 4.0, 1.0}, {691, 10.0, 4.0, 1.0}, {692, 5.0, 2.0, 2.0}};
    for (const Case& c : cases) {
        GX3ShadowUnit read;
        ASSERT_TRUE(read.deserialize({{QStringLiteral("effect scale factor"), 2.0},
                                      {QStringLiteral("shadow blur"), 5.0},
                                      {QStringLiteral("shadow distance"), 2.0}},
                                     c.build));
        const QVariantMap archive = read.serialize();
        EXPECT_EQ(archive.value(QStringLiteral("shadow blur")).toDouble(), c.storedBlur) << c.build;
        EXPECT_EQ(archive.value(QStringLiteral("shadow distance")).toDouble(), c.storedDistance) << c.build;
        // The visible blur is the same for all four builds: 5 * 2 where the factor is kept, 10 * 1
        // where it was folded in and reset to 1.
        EXPECT_EQ(read.blur(), 10.0) << c.build;
        EXPECT_EQ(read.scaleFactor(), c.factor) << c.build;
        // Missing: off, white.
        EXPECT_FALSE(read.isShadow());
        EXPECT_EQ(read.color(), QColor(Qt::white));
    }
    GX3ShadowUnit refused;
    // Text in place of a number and a NaN angle both make deserialize return false, and the blur
    // keeps its default of 5.
    EXPECT_FALSE(refused.deserialize({{QStringLiteral("shadow blur"), QStringLiteral("soft")}}, 1094));
    EXPECT_FALSE(refused.deserialize({{QStringLiteral("shadow angle"), std::nan("")}}, 1094));
    EXPECT_EQ(refused.blur(), 5.0);
}

TEST(GX3ShadowUnitTest, GlowArchiveGates)
{
    struct Case
    {
        double build;
        double blur;
        double width;
        double factor;
        // Compared with the archived blur and so without the factor: build 692 keeps blur 2 and
        // factor 3, while build 690 stores 2 * 3 = 6 and resets the factor to 1. The width is not
        // scaled in either.
        double expectedBlur;
        double expectedWidth;
        double expectedFactor;
    };
    const Case cases[] = {
        // The old meaning of blur and width, before 620.
        {600, 2, 10, 1, 5.25, 31.25, 1},
        {600, 0, 10, 1, 0.625, 100, 1},
        // Before 527 the width was halved as well.
        {500, 2, 10, 1, 6.5, 62.5, 1},
        {620, 2, 10, 1, 2, 10, 1},
        // Builds 690 and 691 fold the factor into the blur.
        {690, 2, 10, 3, 6, 10, 1},
        {691, 2, 10, 3, 6, 10, 1},
        {692, 2, 10, 3, 2, 10, 3},
    };
    for (const Case& c : cases) {
        GX3GlowUnit glow;
        ASSERT_TRUE(glow.deserialize({{QStringLiteral("glow blur"), c.blur},
                                      {QStringLiteral("glow width"), c.width},
                                      {QStringLiteral("effect scale factor"), c.factor}},
                                     c.build));
        const QVariantMap archive = glow.serialize();
        EXPECT_DOUBLE_EQ(archive.value(QStringLiteral("glow blur")).toDouble(), c.expectedBlur) << c.build;
        EXPECT_DOUBLE_EQ(glow.width(), c.expectedWidth) << c.build;
        EXPECT_EQ(glow.scaleFactor(), c.expectedFactor) << c.build;
    }
}

TEST(GX3ShadowUnitTest, ArchivesRoundTrip)
{
    GX3GlowUnit glow;
    glow.setIsGlow(true);
    glow.setColor(Qt::blue);
    glow.setTintColor(Qt::green);
    glow.setIsTint(true);
    glow.setCompositeOperationIndex(2);
    glow.setBlur(3.0);
    glow.setWidth(12.0);
    // Comparing whole archives covers each stored value at once, including those without a check
    // of their own below.
    const QVariantMap archive = glow.serialize();
    EXPECT_EQ(ColorAdditions::colorWithArchive(archive.value(QStringLiteral("glow tint color"))), QColor(Qt::green));
    GX3GlowUnit read;
    // Build 1094 lies above all the gates tested here, so the lengths are read as they were
    // stored.
    ASSERT_TRUE(read.deserialize(archive, 1094));
    EXPECT_EQ(read.serialize(), archive);
    EXPECT_EQ(read.tintColor(), QColor(Qt::green));

    GX3ShadowUnit shadow;
    shadow.setIsShadow(true);
    shadow.setColor(Qt::red);
    // Straight along the y axis, so the azimuth is 0 and the offset is 6, the value checked after
    // reading.
    shadow.setPosition(QPointF(0, 6));
    GX3ShadowUnit shadowRead;
    ASSERT_TRUE(shadowRead.deserialize(shadow.serialize(), 1094));
    EXPECT_EQ(shadowRead.serialize(), shadow.serialize());
    EXPECT_TRUE(shadowRead.isShadow());
    EXPECT_EQ(shadowRead.offset(), 6.0);
}
