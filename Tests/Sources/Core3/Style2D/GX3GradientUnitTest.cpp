/*
 * Checks the gradient unit's state, its archives and its pixels. Rendering is tested along two
 * paths, a Core Image raster and a QPainter drawing, which must agree over the same rectangle with
 * y pointing up. Tests that set no stops rely on the default gradient running from dark to light.
 * The archive tests pass a build number, because the same stored values are read differently
 * depending on the build that wrote them.
 */
#include "Sources/Core3/Style2D/GX3GradientUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GradientAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The unit's raster fill over (0, 0, width, height), as 8-bit sRGB rows
// top first.
QImage raster(const GX3GradientUnit& unit, int width, int height)
{
    // The rectangle is used twice: it sets the gradient's geometry and it selects the area to
    // render.
    const QRectF rect(0, 0, width, height);
    return CIContext().createImage(unit.setupCIGradientForRect(rect), rect);
}

// The unit's vector fill of the same rectangle in model coordinates.
QImage vectors(const GX3GradientUnit& unit, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so pixels the gradient does not cover would be
    // random without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Without the flip a vertical gradient would come out upside down against the raster.
    FlippedCoordinates::setUpPainter(painter, height);
    unit.drawGradientWithRect(painter, QRectF(0, 0, width, height));
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return image;
}

// Model y (up) to the QImage's row.
QRgb gradientPixelAt(const QImage& image, int x, int modelY)
{
    // In an image 32 high, model y 0 is row 31 and model y 16 is row 15.
    return image.pixel(x, image.height() - 1 - modelY);
}

Gradient stops(std::vector<Gradient::ColorStop> list)
{
    return Gradient(std::move(list));
}

} // namespace

TEST(GX3GradientUnitTest, NewUnitIsLightGreyWithTheDefaultGradient)
{
    GX3GradientUnit unit;
    EXPECT_EQ(unit.name(), QStringLiteral("gradientUnit"));
    EXPECT_EQ(unit.type(), 0);
    EXPECT_FALSE(unit.isGradient());
    // 0.6640625 is 170/256, which a float holds exactly.
    EXPECT_EQ(unit.color(), QColor::fromRgbF(0.6640625f, 0.6640625f, 0.6640625f, 1.0f));
    EXPECT_EQ(unit.angle(), -90.0);
    EXPECT_EQ(unit.compositeMode(), 5);
    EXPECT_TRUE(unit.gradient().isSharedWith(GradientAdditions::defaultGradient()));
}

TEST(GX3GradientUnitTest, SetTypeNotifiesButTheStylesSwapDoesNot)
{
    GX3GradientUnit unit;
    int notices = 0;
    QObject::connect(&unit, &GX3Unit::cacheValidChanged, &unit, [&] { ++notices; });
    // This call changes the type without a signal, so a listener that redraws on cacheValidChanged
    // hears nothing of it.
    unit.setTypeAndColor(1, QColor(Qt::red));
    EXPECT_EQ(unit.type(), 1);
    EXPECT_EQ(notices, 0);
    unit.setType(0);
    EXPECT_EQ(notices, 1);
    // From the flat type 0, turning the gradient on selects type 1, and this path does notify.
    unit.setIsGradient(true);
    EXPECT_EQ(unit.type(), 1);
    EXPECT_EQ(notices, 2);
}

TEST(GX3GradientUnitTest, ArchiveRoundTripsAndCopies)
{
    GX3GradientUnit unit;
    unit.setType(7);
    unit.setAngle(30.0);
    unit.setOffset(QPointF(20, -40));
    unit.setColor(QColor(Qt::blue));
    unit.setGradient(stops({{QColor(Qt::red), 0.0}, {QColor(Qt::green), 0.3}, {QColor(Qt::blue), 1.0}}));
    const QVariantMap archive = unit.serialize();
    EXPECT_EQ(archive.value(QStringLiteral("unit name")).toString(), QStringLiteral("gradientUnit"));
    // The offset is archived as text, not as a QPointF. A plain number under this key is therefore
    // of the wrong kind, as a later test expects.
    EXPECT_EQ(archive.value(QStringLiteral("gradient offset")).toString(),
              GeometryStrings::stringFromPoint(QPointF(20, -40)));

    // Copies read as the running build: the gate at 527 leaves the stops.
    const std::unique_ptr<GX3GradientUnit> copy = unit.copyAs<GX3GradientUnit>();
    ASSERT_NE(copy, nullptr);
    // Comparing whole archives covers each stored value at once, including the angle and the
    // colour.
    EXPECT_EQ(copy->serialize(), archive);
    EXPECT_EQ(copy->gradient(), unit.gradient());

    GX3GradientUnit restored;
    restored.setProperties(archive);
    EXPECT_EQ(restored.type(), 7);
    EXPECT_EQ(restored.offset(), QPointF(20, -40));
}

TEST(GX3GradientUnitTest, ArchiveGates)
{
    const Gradient redToBlue(QColor(Qt::red), QColor(Qt::blue));
    const QVariantMap current{{QStringLiteral("gradient control"), redToBlue.archivedData()},
                              {QStringLiteral("gradient angle"), 10.0}};
    struct Case
    {
        QVariantMap archive;
        double build;
        std::vector<double> locations;
        QColor first;
        double angle;
    };
    // The older form has two separate colours and an optional midpoint instead of one list of
    // stops.
    const QVariantMap twoColours{{QStringLiteral("gradient color 1"), ColorAdditions::archiveWithColor(Qt::red)},
                                 {QStringLiteral("gradient color 2"), ColorAdditions::archiveWithColor(Qt::blue)},
                                 {QStringLiteral("gradient angle"), 10.0}};
    QVariantMap midpoint0 = twoColours;
    // A midpoint of 0 puts the middle stop at 0.5; 0.6 puts it at 0.99, still short of the end
    // stop at 1.0.
    midpoint0.insert(QStringLiteral("gradient midpoint"), 0.0);
    QVariantMap midpoint06 = twoColours;
    midpoint06.insert(QStringLiteral("gradient midpoint"), 0.6);
    // The first two cases read one and the same archive, and only the build differs. Their
    // locations 0 and 1 look the same in either order, so the first colour is what reveals the
    // reversal. In the old form the stored angle 10 becomes 10 + 90 = 100, and the second colour,
    // blue, comes first.
    const Case cases[] = {
        // Stops were kept in reverse order before 527.
        {current, 526, {0.0, 1.0}, QColor(Qt::blue), 10.0},
        {current, 527, {0.0, 1.0}, QColor(Qt::red), 10.0},
        // Old archives: the angle from the vertical, the stops reversed.
        {midpoint0, 1094, {0.0, 0.5, 1.0}, QColor(Qt::blue), 100.0},
        {midpoint06, 1094, {0.0, 0.99, 1.0}, QColor(Qt::blue), 100.0},
    };
    for (const Case& c : cases) {
        GX3GradientUnit unit;
        ASSERT_TRUE(unit.deserialize(c.archive, c.build));
        const Gradient gradient = unit.gradient();
        // This has to stop the test on a mismatch, because the loop below indexes the stops by the
        // expected count.
        ASSERT_EQ(gradient.numberOfColorStops(), int(c.locations.size())) << c.build;
        for (size_t i = 0; i < c.locations.size(); ++i)
            EXPECT_NEAR(gradient.locationAt(int(i)), c.locations[i], 1e-9) << c.build << " stop " << i;
        EXPECT_NEAR(gradient.colorAt(0).redF(), c.first.redF(), 1e-3) << c.build;
        EXPECT_NEAR(gradient.colorAt(0).blueF(), c.first.blueF(), 1e-3) << c.build;
        EXPECT_EQ(unit.angle(), c.angle);
    }
    // Without an angle: 0.
    GX3GradientUnit unit;
    // An empty archive is accepted, and the missing angle replaces the new unit's -90 with 0
    // instead of leaving it alone.
    ASSERT_TRUE(unit.deserialize({}, 1094));
    EXPECT_EQ(unit.angle(), 0.0);
}

TEST(GX3GradientUnitTest, ArchiveOfTheWrongKindIsRefusedUnchanged)
{
    // Text where a number belongs, a number that is not finite, and a number where the text of a
    // point belongs.
    const QVariantMap bad[] = {
        {{QStringLiteral("gradient type"), QStringLiteral("linear")}},
        {{QStringLiteral("gradient angle"), std::numeric_limits<double>::infinity()}},
        {{QStringLiteral("gradient offset"), 3}},
    };
    for (const QVariantMap& archive : bad) {
        GX3GradientUnit unit;
        EXPECT_FALSE(unit.deserialize(archive, 1094));
        // The angle must still be -90. A 0 here would mean that the refused archive had been read
        // as one without an angle.
        EXPECT_EQ(unit.angle(), -90.0);
        EXPECT_EQ(unit.type(), 0);
    }
}

TEST(GX3GradientUnitTest, UnitsFromOutsideByName)
{
    GX3GradientUnit unit;
    unit.setType(3);
    // The factory picks the class from the archive's "unit name", so the caller need not know
    // which unit it holds.
    Result<std::unique_ptr<GX3Unit>> made = GX3UnitFactory::unitWithArchive(unit.serialize());
    ASSERT_TRUE(made.isOk()) << made.error().toStdString();
    // The result keeps ownership; this pointer is valid only as long as "made" lives.
    auto* gradient = qobject_cast<GX3GradientUnit*>(made.value().get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->type(), 3);

    // No value, a value that is not a map, a name that is unknown, and a map without a name.
    const QVariant bad[] = {
        QVariant(),
        QVariant(QStringLiteral("gradientUnit")),
        QVariant(QVariantMap{{QStringLiteral("unit name"), QStringLiteral("sparkleUnit")}}),
        QVariant(QVariantMap{{QStringLiteral("gradient angle"), 3.0}}),
    };
    for (const QVariant& archive : bad) {
        const Result<std::unique_ptr<GX3Unit>> refused = GX3UnitFactory::unitWithArchive(archive);
        EXPECT_FALSE(refused.isOk());
        EXPECT_FALSE(refused.error().isEmpty());
    }
    // The message has to carry the unknown name, so that a reader can tell which unit was refused.
    EXPECT_TRUE(GX3UnitFactory::unitWithArchive(QVariantMap{{QStringLiteral("unit name"), QStringLiteral("sparkleUnit")}})
                    .error()
                    .contains(QStringLiteral("sparkleUnit")));
}

TEST(GX3GradientUnitTest, LinearAtAngleZeroRunsLeftToRightInSrgb)
{
    GX3GradientUnit unit;
    unit.setType(GX3GradientUnit::Linear);
    unit.setAngle(0.0);
    const QImage image = raster(unit, 64, 4);
    ASSERT_EQ(image.size(), QSize(64, 4));
    // Pixels are sampled at their centres: column 0 lies at 0.5 / 64, about 2 of 255, and column
    // 63 at 63.5 / 64, about 253. The limits 4 and 251 leave room for rounding.
    EXPECT_LE(qRed(gradientPixelAt(image, 0, 1)), 4);
    EXPECT_GE(qRed(gradientPixelAt(image, 63, 1)), 251);
    // The middle is half-way in the encoded values, not in light.
    const int middle = (qRed(gradientPixelAt(image, 31, 1)) + qRed(gradientPixelAt(image, 32, 1))) / 2;
    // Columns 31 and 32 straddle the centre. Blending in linear light would give about 188 here
    // instead of 128.
    EXPECT_NEAR(middle, 128, 3);

    unit.setType(GX3GradientUnit::LinearReversed);
    const QImage reversed = raster(unit, 64, 4);
    EXPECT_GE(qRed(gradientPixelAt(reversed, 0, 1)), 251);
    EXPECT_LE(qRed(gradientPixelAt(reversed, 63, 1)), 4);
}

TEST(GX3GradientUnitTest, RadialOffsetHundredIsCentredOnTheRightEdge)
{
    GX3GradientUnit unit;
    unit.setType(GX3GradientUnit::Radial);
    // An offset of 100 moves the centre from the middle to the edge, so it stands for half the
    // width, here 32 pixels.
    unit.setOffset(QPointF(100, 0));
    const QImage image = raster(unit, 64, 32);
    // Darkest (location 0) at the right edge's middle, lighter away from it.
    EXPECT_LE(qRed(gradientPixelAt(image, 63, 16)), 8);
    EXPECT_LT(qRed(gradientPixelAt(image, 63, 16)), qRed(gradientPixelAt(image, 40, 16)));
    EXPECT_LT(qRed(gradientPixelAt(image, 40, 16)), qRed(gradientPixelAt(image, 0, 16)));
    // Rows 10 and 21 have their centres at 10.5 and 21.5, both 5.5 from the middle at 16, so they
    // must match.
    EXPECT_NEAR(qRed(gradientPixelAt(image, 50, 10)), qRed(gradientPixelAt(image, 50, 21)), 1);

    // Reversed: white at the centre.
    unit.setType(GX3GradientUnit::RadialReversed);
    EXPECT_GE(qRed(gradientPixelAt(raster(unit, 64, 32), 63, 16)), 247);
}

TEST(GX3GradientUnitTest, RasterAndVectorsAgree)
{
    GX3GradientUnit unit;
    unit.setType(GX3GradientUnit::Linear);
    // The middle stop sits off centre and has three different channels, so swapped ends, a shifted
    // stop or mixed channels would show.
    unit.setGradient(stops({{QColor(Qt::black), 0.0}, {QColor(200, 40, 10), 0.4}, {QColor(Qt::white), 1.0}}));
    // Horizontal, vertical and diagonal; on a rectangle that is not square, the diagonal also
    // tests how the length of the ramp is worked out.
    for (const double angle : {0.0, -90.0, 45.0}) {
        unit.setAngle(angle);
        const QImage a = raster(unit, 48, 32);
        const QImage b = vectors(unit, 48, 32);
        int worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                // Keeps the largest difference found in one channel of one pixel, so a single bad
                // pixel cannot be averaged away.
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            }
        EXPECT_LE(worst, 2) << "angle " << angle;
    }
}

TEST(GX3GradientUnitTest, OneTransparentStop)
{
    GX3GradientUnit unit;
    unit.setType(GX3GradientUnit::Linear);
    unit.setAngle(0.0);
    // Both stops are red and differ only in alpha.
    unit.setGradient(stops({{QColor::fromRgbF(1, 0, 0, 0), 0.0}, {QColor::fromRgbF(1, 0, 0, 1), 1.0}}));
    const QImage image = raster(unit, 64, 2);
    EXPECT_LE(qAlpha(gradientPixelAt(image, 0, 0)), 3);
    EXPECT_NEAR((qAlpha(gradientPixelAt(image, 31, 0)) + qAlpha(gradientPixelAt(image, 32, 0))) / 2, 128, 3);
    // Opaque red at the end: the transparent stop does not tint the colour.
    EXPECT_NEAR(qRed(gradientPixelAt(image, 63, 0)), qAlpha(gradientPixelAt(image, 63, 0)), 3);
    EXPECT_EQ(qGreen(gradientPixelAt(image, 32, 0)), 0);
}

TEST(GX3GradientUnitTest, TwoStopsAtOneLocationMakeAStep)
{
    GX3GradientUnit unit;
    unit.setAngle(0.0);
    // The two middle stops leave an interval of zero width at 0.5, where nothing may be blended.
    unit.setGradient(stops({{QColor(Qt::black), 0.0}, {QColor(Qt::black), 0.5}, {QColor(Qt::white), 0.5},
                            {QColor(Qt::white), 1.0}}));
    for (const qint32 type : {GX3GradientUnit::Linear, GX3GradientUnit::Radial, GX3GradientUnit::OvalReversed}) {
        unit.setType(type);
        const QImage image = raster(unit, 64, 64);
        // Steps of 7 sample columns 0 to 63, both edges included. A grey value would mean that the
        // step had been smeared.
        for (int x = 0; x < 64; x += 7) {
            const int red = qRed(gradientPixelAt(image, x, 32));
            EXPECT_TRUE(red == 0 || red == 255) << type << " at " << x << ": " << red;
        }
    }
    unit.setType(GX3GradientUnit::Linear);
    const QImage image = raster(unit, 64, 2);
    // The step falls at x = 32, exactly between the centres of columns 31 and 32, at 31.5 and
    // 32.5.
    EXPECT_EQ(qRed(gradientPixelAt(image, 31, 0)), 0);
    EXPECT_EQ(qRed(gradientPixelAt(image, 32, 0)), 255);
}

TEST(GX3GradientUnitTest, FillIsShapedByTheContent)
{
    // A content image: an opaque square in the middle of a clear field.
    QImage content(16, 16, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // wrapped as a CIImage. The square covers pixels 4 to 11, which holds (8, 8) but not (1, 1).
    QPainter(&content).fillRect(4, 4, 8, 8, Qt::black);
    const CIImage flat = CIImage::imageWithQImage(content);

    GX3GradientUnit unit;
    unit.setColor(QColor(Qt::red));
    const QRectF rect(0, 0, 16, 16);
    // Without a content image there is no shape to fill, and the result is empty even though a
    // colour is set.
    EXPECT_TRUE(unit.ciImageForRect(rect, 1.0, CIImage(), false, false).isEmpty());
    for (const bool depthMap : {false, true}) {
        const QImage image = CIContext().createImage(unit.ciImageForRect(rect, 1.0, flat, depthMap, false), rect);
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        // For a depth map the content's shape comes out white, whatever the unit's colour.
        EXPECT_EQ(image.pixel(8, 8), depthMap ? qRgba(255, 255, 255, 255) : qRgba(255, 0, 0, 255));
    }
    unit.setType(5);
    // Type 5 gives no image here, although the same content was filled for the flat type.
    EXPECT_TRUE(unit.ciImageForRect(rect, 1.0, flat, false, false).isEmpty());
}

TEST(GX3GradientUnitTest, OneStopIsTransparent)
{
    GX3GradientUnit unit;
    // A single stop spans no interval. The result is clear, not solid red.
    unit.setGradient(stops({{QColor(Qt::red), 0.3}}));
    for (const qint32 type : {GX3GradientUnit::Linear, GX3GradientUnit::Oval}) {
        unit.setType(type);
        const QImage image = raster(unit, 8, 8);
        EXPECT_EQ(qAlpha(image.pixel(4, 4)), 0) << type;
    }
}

TEST(GX3GradientUnitTest, VectorDrawingIsCutByTheOutlines)
{
    const std::unique_ptr<GX3Layer> layer =
        core3test::plainLayer(QRectF(0, 0, 40, 20), core3test::lowerLeftTriangle(40, 20));
    GX3GradientUnit unit;
    unit.setColor(QColor(Qt::blue));
    // The outlines reach the unit through the layer's data provider; draw() itself is handed just
    // a rectangle.
    unit.assignDataProvider(layer->sharedDataProvider2D());
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FlippedCoordinates::setUpPainter(painter, 20);
    unit.draw(painter, QRectF(0, 0, 40, 20), 1.0f, QRectF());
    painter.end();
    // Both sampled pixels lie inside the drawn rectangle, so only the outline can keep the second
    // one clear.
    EXPECT_EQ(::gradientPixelAt(image, 4, 2), QColor(Qt::blue).rgba());
    EXPECT_EQ(qAlpha(::gradientPixelAt(image, 36, 17)), 0);
}
