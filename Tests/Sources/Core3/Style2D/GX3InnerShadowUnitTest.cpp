/*
 * Checks the inner shadow unit from its setters through its archive to the filter it feeds.
 * Lengths are stored divided by a scale factor and read back multiplied by it, so setting a length
 * before or after the factor gives different results. The offset is kept as a distance and an
 * azimuth in turns, clockwise from +y, and a position is converted to and from that pair.
 */
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

TEST(GX3InnerShadowUnitTest, NewUnitIsOffBlackAtEightyPercent)
{
    GX3InnerShadowUnit unit;
    EXPECT_EQ(unit.name(), QStringLiteral("innerShadowUnit"));
    EXPECT_FALSE(unit.isShadow());
    EXPECT_FALSE(unit.isInnerShadow());
    EXPECT_NEAR(unit.color().alphaF(), 0.8, 1e-6);
    EXPECT_EQ(unit.color().red(), 0);
    EXPECT_EQ(unit.blur(), 5.0);
    EXPECT_EQ(unit.offset(), 0.0);
    EXPECT_EQ(unit.azimuth(), 0.0);
    EXPECT_EQ(unit.width(), 0.0);
    EXPECT_EQ(unit.compositeOperationIndex(), 0);
}

TEST(GX3InnerShadowUnitTest, LengthsAreStoredDividedByTheFactor)
{
    GX3InnerShadowUnit unit;
    // The factor comes first, so the blur of 10 is stored as 10 / 2 = 5 and still reads as 10.
    unit.setScaleFactor(2.0);
    unit.setBlur(10.0);
    EXPECT_EQ(unit.blur(), 10.0);
    EXPECT_EQ(unit.serialize().value(QStringLiteral("shadow blur")).toDouble(), 5.0);
}

TEST(GX3InnerShadowUnitTest, PositionAndDirection)
{
    GX3InnerShadowUnit unit;
    int positionNotices = 0;
    QObject::connect(&unit, &GX3InnerShadowUnit::positionChanged, &unit, [&] { ++positionNotices; });
    unit.setPosition(QPointF(3, 4));
    EXPECT_NEAR(unit.offset(), 5.0, 1e-12);
    // atan2(3, 4) is 0.6435 radians; divided by 2π that is 0.1024 of a turn.
    EXPECT_NEAR(unit.azimuth(), 0.1024, 1e-4);
    EXPECT_NEAR(unit.position().x(), 3.0, 1e-9);
    EXPECT_NEAR(unit.position().y(), 4.0, 1e-9);
    // The position sets both the distance and the azimuth. The test asks for at least two notices
    // and leaves room for more.
    EXPECT_GE(positionNotices, 2);
    unit.setPosition(QPointF(-1, 0));
    // Straight left is a quarter turn anticlockwise, which is held as 0.75 and not as -0.25.
    EXPECT_NEAR(unit.azimuth(), 0.75, 1e-12);
    unit.setAzimuth(0.5);
    // Half a turn points straight down, which is 270 degrees anticlockwise from +x.
    EXPECT_NEAR(unit.azimuthInRadiansAsControls(), 1.5 * M_PI, 1e-12);
}

TEST(GX3InnerShadowUnitTest, PlainSettersLeaveTheFlag)
{
    GX3InnerShadowUnit unit;
    int notices = 0;
    QObject::connect(&unit, &GX3Unit::cacheValidChanged, &unit, [&] { ++notices; });
    unit.setIsInnerShadow(true);
    unit.setWidth(3.0);
    unit.setCompositeOperationIndex(2);
    // These three setters emit no signal, so a caller that needs a redraw has to ask for it
    // itself. The colour and the factor below do notify.
    EXPECT_EQ(notices, 0);
    unit.setColor(QColor(Qt::blue));
    EXPECT_EQ(notices, 1);
    unit.setScaleFactor(3.0);
    EXPECT_EQ(notices, 2);
}

TEST(GX3InnerShadowUnitTest, ArchiveRoundTripsAndFoldsTheFactorAt690And691)
{
    GX3InnerShadowUnit unit;
    unit.setIsInnerShadow(true);
    unit.setWidth(4.0);
    unit.setCompositeOperationIndex(3);
    unit.setPosition(QPointF(0, 6));
    unit.setScaleFactor(2.0);
    const std::unique_ptr<GX3InnerShadowUnit> copy = unit.copyAs<GX3InnerShadowUnit>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->serialize(), unit.serialize());
    // The position was set at factor 1 and stored as 6, so the later factor 2 makes it read 12.
    EXPECT_EQ(copy->offset(), 12.0);

    struct Case
    {
        double build;
        double storedBlur;
        double factor;
    };
    // Blur 5 archived at factor 2.
    const Case cases[] = {{689, 5.0, 2.0}, {690, 10.0, 1.0}, {691, 10.0, 1.0}, {692, 5.0, 2.0}};
    for (const Case& c : cases) {
        GX3InnerShadowUnit read;
        ASSERT_TRUE(read.deserialize(
            {{QStringLiteral("effect scale factor"), 2.0}, {QStringLiteral("shadow blur"), 5.0}}, c.build));
        EXPECT_EQ(read.serialize().value(QStringLiteral("shadow blur")).toDouble(), c.storedBlur) << c.build;
        EXPECT_EQ(read.blur(), 10.0) << c.build;
        EXPECT_EQ(read.scaleFactor(), c.factor) << c.build;
    }
    GX3InnerShadowUnit refused;
    EXPECT_FALSE(refused.deserialize({{QStringLiteral("width"), QStringLiteral("wide")}}, 1094));
    EXPECT_EQ(refused.blur(), 5.0);

    const Result<std::unique_ptr<GX3Unit>> made = GX3UnitFactory::unitWithArchive(unit.serialize());
    ASSERT_TRUE(made.isOk());
    EXPECT_NE(qobject_cast<GX3InnerShadowUnit*>(made.value().get()), nullptr);
}

TEST(GX3InnerShadowUnitTest, ExtentGrowsByTheBlurAndTheDistance)
{
    GX3InnerShadowUnit unit;
    unit.setBlur(0.0);
    const QRectF rect(0, 0, 100, 50);
    EXPECT_EQ(unit.extentBound(rect), rect);
    // Distance 4 plus half of width 6 gives 7. The bound grows by that on each side, whatever the
    // azimuth.
    unit.setOffset(4.0);
    unit.setWidth(6.0);
    // Without blur the band adds half its width on each side.
    EXPECT_EQ(unit.extentBound(rect), rect.adjusted(-7, -7, 7, 7));
    unit.setBlur(3.0);
    const QRectF blurred = unit.extentBound(rect);
    // With blur the test only requires more than 7, so the exact margin may change.
    EXPECT_LT(blurred.left(), -7.0);
    EXPECT_GT(blurred.width(), rect.width() + 14.0);
}

TEST(GX3InnerShadowUnitTest, FeedsTheInnerShadowFilter)
{
    GX3InnerShadowUnit unit;
    unit.setScaleFactor(2.0);
    unit.setWidth(3.0);
    unit.setBlur(4.0);
    unit.setPosition(QPointF(5, 0));
    unit.setColor(QColor(Qt::blue));
    const std::shared_ptr<CIFilter> filter = unit.makeInnerShadowFilter();
    ASSERT_NE(filter, nullptr);
    // The filter gets the lengths multiplied by the factor, 3 and not the stored 1.5.
    EXPECT_EQ(filter->value(QStringLiteral("inputWidth")).toDouble(), 3.0);
    EXPECT_EQ(filter->value(QStringLiteral("inputBlur")).toDouble(), 4.0);
    EXPECT_NEAR(filter->value(QStringLiteral("inputOffset")).toDouble(), 5.0, 1e-12);
    // Azimuth 0.25 (along +x) is -π for the filter.
    EXPECT_NEAR(filter->value(QStringLiteral("inputAzimuth")).toDouble(), -M_PI, 1e-12);
    EXPECT_EQ(filter->value(QStringLiteral("inputColor")).value<CIColor>().toQColor().blue(), 255);

    // Over a content square the shadow falls inside it only.
    QImage content(16, 16, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    // Covers pixels 2 to 13, so the corner checked below lies outside the content.
    QPainter(&content).fillRect(2, 2, 12, 12, Qt::black);
    filter->setValue(QVariant::fromValue(CIImage::imageWithQImage(content)), QStringLiteral("inputImage"));
    const QImage shadow = CIContext().createImage(filter->outputImage(), QRectF(0, 0, 16, 16));
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
}
