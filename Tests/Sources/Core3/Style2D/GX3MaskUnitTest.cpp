/*
 * Checks the mask unit, which lays a picture from the textures folder over a rectangle and turns
 * it into a grey or alpha mask. One step places the picture by tiling or fitting; a second applies
 * inversion, brightness, contrast, opacity and blur and keeps the finished mask for reuse. Most
 * pixel tests use a tiny black and white checker, so expected levels can be worked out by hand.
 * Archive tests cover several builds, one of which needs a conversion that waits for the first
 * rendering.
 */
#include "Sources/Core3/Style2D/GX3MaskUnit.h"

#include "Platform/CoreImage/CIContext.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

class GX3MaskUnitTest : public GXWorkspaceFixture
{
protected:
    // A 2 x 2 checker whose bottom-left pixel (y up) is black.
    QString writeChecker(const QString& relative)
    {
        // The same relative path serves as the unit's data reference, which is looked up from the
        // textures folder.
        const QString file = GXWorkspace::texturesFolder() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage picture(2, 2, QImage::Format_RGB32);
        // QImage counts rows from the top, so (0, 1) is the bottom-left pixel in model
        // coordinates.
        picture.setPixelColor(0, 0, Qt::white);
        picture.setPixelColor(1, 0, Qt::black);
        picture.setPixelColor(0, 1, Qt::black);
        picture.setPixelColor(1, 1, Qt::white);
        // PNG is lossless, so the levels stay exactly 0 and 1. A fatal ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(picture.save(file, "PNG"));
        return file;
    }

    // A unit tiling the checker one picture pixel per output pixel.
    std::unique_ptr<GX3MaskUnit> checkerUnit()
    {
        // The file is written anew for each unit; a second unit in one test just replaces it with
        // the same picture.
        writeChecker(QStringLiteral("Masks/Checker.png"));
        auto unit = std::make_unique<GX3MaskUnit>();
        unit->setDataRef(QStringLiteral("Masks/Checker.png"));
        unit->setTextureScale(1.0);
        return unit;
    }

    // Linear grey levels of the image over its extent.
    static QImage linear(const CIImage& image)
    {
        // Floats keep levels above 1, such as the 1.25 of the brightness case, which 8 bits would
        // clip.
        return CIContext().createImage(image, image.extent(), QImage::Format_RGBA32FPx4);
    }
    static double grey(const QImage& image, int x, int y)
    {
        // The channels of a grey are equal, so red stands for the level; y counts from the bottom.
        return image.pixelColor(x, image.height() - 1 - y).redF();
    }
};

} // namespace

TEST_F(GX3MaskUnitTest, NewUnitIsOffAndTilesTheDefaultPictureAtHalfScale)
{
    GX3MaskUnit unit;
    EXPECT_EQ(unit.name(), QStringLiteral("maskUnit"));
    EXPECT_FALSE(unit.isMask());
    EXPECT_EQ(unit.dataRef(), QStringLiteral("Masks/Mask14.jpg"));
    EXPECT_EQ(unit.type(), GX3MaskUnit::TypeTile);
    EXPECT_DOUBLE_EQ(unit.textureScale(), 0.5);
    EXPECT_EQ(unit.archiveKeys(), (QStringList{QStringLiteral("opacity"), QStringLiteral("blur")}));
}

TEST_F(GX3MaskUnitTest, ArchiveGates)
{
    struct Case
    {
        const char* what;
        double build;
        QVariantMap archive;
        double scale;
        double factor;
        bool needsSetup;
        qint32 type;
        double contrast;
    };
    const QVariantMap base{{QStringLiteral("unit name"), QStringLiteral("maskUnit")},
                           {QStringLiteral("effect scale factor"), 2.0},
                           {QStringLiteral("mask scale"), 0.5f},
                           {QStringLiteral("mask contrast"), 1.0f},
                           {QStringLiteral("texture type"), 3}};
    // An invalid value removes the key, any other replaces it. Working on a copy leaves the base
    // as it is for the next case.
    auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap archive = base;
        if (value.isValid())
            archive.insert(key, value);
        else
            archive.remove(key);
        return archive;
    };
    // Folding multiplies the scale by the factor, 0.5 * 2 = 1.0, and leaves a factor of 1. Build
    // 689 keeps both numbers but raises a flag for a later conversion. Absent keys are not treated
    // alike: the type stays at 4, while contrast and scale drop to 0.
    const Case cases[] = {
        {"689 converts later", 689, base, 0.5, 2.0, true, 3, 1.0},
        {"690 folds the factor", 690, base, 1.0, 1.0, false, 3, 1.0},
        {"691 folds the factor", 691, base, 1.0, 1.0, false, 3, 1.0},
        {"692 keeps both", 692, base, 0.5, 2.0, false, 3, 1.0},
        {"no type keeps 4", 1094, with(QStringLiteral("texture type"), {}), 0.5, 2.0, false, 4, 1.0},
        {"no contrast reads 0", 1094, with(QStringLiteral("mask contrast"), {}), 0.5, 2.0, false, 3, 0.0},
        {"no scale reads 0", 1094, with(QStringLiteral("mask scale"), {}), 0.0, 2.0, false, 3, 1.0},
    };
    for (const Case& c : cases) {
        GX3MaskUnit unit;
        ASSERT_TRUE(unit.deserialize(c.archive, c.build)) << c.what;
        EXPECT_DOUBLE_EQ(unit.textureScale(), c.scale) << c.what;
        EXPECT_DOUBLE_EQ(unit.scaleFactor(), c.factor) << c.what;
        EXPECT_EQ(unit.scaleFactorNeedsSetup(), c.needsSetup) << c.what;
        EXPECT_EQ(unit.type(), c.type) << c.what;
        EXPECT_DOUBLE_EQ(unit.contrast(), c.contrast) << c.what;
    }
    // No archive at all: nothing is made; a wrong kind changes nothing.
    EXPECT_EQ(GX3Unit::withDictionary<GX3MaskUnit>(QVariant()), nullptr);
    GX3MaskUnit unit;
    // A value other than the default, so that a refusal which reset the unit would be noticed.
    unit.setIsMask(true);
    EXPECT_FALSE(unit.deserialize({{QStringLiteral("mask scale"), QStringLiteral("big")}}, 1094));
    EXPECT_TRUE(unit.isMask());
    EXPECT_DOUBLE_EQ(unit.textureScale(), 0.5);
}

TEST_F(GX3MaskUnitTest, ArchiveRoundTripKeepsEveryParameter)
{
    GX3MaskUnit unit;
    unit.setIsMask(true);
    unit.setDataRef(QStringLiteral("Masks/Other.jpg"));
    unit.setIsInverse(true);
    unit.setTextureScale(0.75);
    unit.setTextureAngle(30.0);
    unit.setPhase(QPointF(12.0, -4.0));
    unit.setType(GX3MaskUnit::TypeFit);
    unit.setBrightness(0.25);
    unit.setContrast(1.5);
    unit.setOpacity(0.5);
    unit.setBlur(3.0);
    auto copy = unit.copyAs<GX3MaskUnit>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->serialize(), unit.serialize());
    // Equal archives cannot show a parameter that serialize() leaves out, so two values are read
    // back directly.
    EXPECT_EQ(copy->phase(), QPointF(12.0, -4.0));
    EXPECT_DOUBLE_EQ(copy->opacity(), 0.5);
}

TEST_F(GX3MaskUnitTest, OldTileScaleConvertsOnTheFirstBuildOnly)
{
    auto unit = checkerUnit();
    // This archive replaces the scale set by checkerUnit(). The conversion depends on the
    // picture's size, so the file has to exist.
    ASSERT_TRUE(unit->deserialize({{QStringLiteral("mask data ref"), QStringLiteral("Masks/Checker.png")},
                                   {QStringLiteral("mask scale"), 1.0f},
                                   {QStringLiteral("effect scale factor"), 2.0}},
                                  689));
    // Content 6 x 8 (diagonal 10) against the 2 x 2 picture.
    ASSERT_FALSE(unit->plainMaskImageForRect(QRectF(1, 1, 8, 10), 1.0f).isEmpty());
    // Old scale divided by the factor, times the content's diagonal over the picture's: 0.5 * 10 /
    // 2.828, about 1.768.
    const double converted = 1.0 / 2.0 * 10.0 / std::hypot(2.0, 2.0);
    EXPECT_NEAR(unit->textureScale(), converted, 1e-6);
    EXPECT_FALSE(unit->scaleFactorNeedsSetup());
    // A larger rectangle would give another scale if the conversion ran again.
    unit->plainMaskImageForRect(QRectF(1, 1, 30, 40), 1.0f);
    EXPECT_NEAR(unit->textureScale(), converted, 1e-6);
}

TEST_F(GX3MaskUnitTest, FitZoomAndPan)
{
    // The scale runs from 0.01915 to 2.41. The zoom stays at 1 up to the middle of that range,
    // about 1.215, and then is twice the fraction: 0.6 gives 1.2 and the end gives 2.
    EXPECT_DOUBLE_EQ(GX3MaskUnit::fitZoom(0.5), 1.0);
    EXPECT_DOUBLE_EQ(GX3MaskUnit::fitZoom(0.01915 + 0.5 * (2.41 - 0.01915) - 1e-9), 1.0);
    EXPECT_NEAR(GX3MaskUnit::fitZoom(0.01915 + 0.6 * (2.41 - 0.01915)), 1.2, 1e-12);
    EXPECT_DOUBLE_EQ(GX3MaskUnit::fitZoom(2.41), 2.0);

    // A 10 x 10 picture over content 40 x 20 in an output of 60 x 40, zoom 2:
    // 80 x 80, overflowing by 40 and 60.
    const QSizeF picture(10, 10);
    struct Case
    {
        QPointF phase;
        double left;
        double bottom;
    };
    // With no phase the picture is centred, at -10 and -20. A phase of 1000 shifts it by half the
    // overflow: 20 across, from -10 to 10, and 30 up or down, so -1000 gives -20 - 30 = -50.
    // Larger values stop there, which keeps the content covered.
    const Case cases[] = {
        {{0, 0}, (60 - 80) / 2.0, (40 - 80) / 2.0},
        {{1000, 0}, 10 - 0.0, -20},     // left edge on the content's left edge (margin 10)
        {{5000, -1000}, 10, 40 - 10 - 80}, // clamped; top edge on the content's top edge
        {{-1000, 0}, 50 - 80.0, -20},   // right edge on the content's right edge
    };
    for (const Case& c : cases) {
        const QTransform t = GX3MaskUnit::fitTransform(picture, QSizeF(40, 20), QSizeF(60, 40), 2.41, c.phase);
        const QRectF placed = t.mapRect(QRectF(QPointF(0, 0), picture));
        EXPECT_NEAR(placed.width(), 80.0, 1e-9);
        EXPECT_NEAR(placed.left(), c.left, 1e-9) << c.phase.x();
        // top() is the smaller y of the rectangle, which is the lower edge when y points up.
        EXPECT_NEAR(placed.top(), c.bottom, 1e-9) << c.phase.y();
    }
}

TEST_F(GX3MaskUnitTest, TiledCheckerStartsAtTheRectangleOrigin)
{
    auto unit = checkerUnit();
    const CIImage mask = unit->plainMaskImageForRect(QRectF(3, 2, 20, 10), 1.0f);
    ASSERT_FALSE(mask.isEmpty());
    // The mask starts at (0, 0) and has the rectangle's size; the rectangle's origin only shifts
    // the pattern.
    EXPECT_EQ(mask.extent(), QRectF(0, 0, 20, 10));
    EXPECT_TRUE(unit->cacheValid());
    const QImage pixels = linear(mask);
    // Pixel (3, 2) gets the picture's black bottom-left pixel. Its right and upper neighbours are
    // white, and two pixels along the pattern repeats.
    EXPECT_NEAR(grey(pixels, 3, 2), 0.0, 1e-3);
    EXPECT_NEAR(grey(pixels, 4, 2), 1.0, 1e-3);
    EXPECT_NEAR(grey(pixels, 3, 3), 1.0, 1e-3);
    EXPECT_NEAR(grey(pixels, 5, 2), 0.0, 1e-3);
}

TEST_F(GX3MaskUnitTest, FinishingFollowsItsFormulas)
{
    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, so they convert to a plain function pointer.
        void (*set)(GX3MaskUnit&);
        double black; // at a black pixel of the checker
        double white;
    };
    // For a level v, inversion gives 1 - v, brightness adds 0.25, and contrast scales around the
    // middle: (0 - 0.5) * 0.5 + 0.5 = 0.25. An opacity of 0.5 multiplies by its linear value,
    // about 0.214, so black stays black.
    const Case cases[] = {
        {"plain", [](GX3MaskUnit&) {}, 0.0, 1.0},
        {"inverse", [](GX3MaskUnit& u) { u.setIsInverse(true); }, 1.0, 0.0},
        {"brightness", [](GX3MaskUnit& u) { u.setBrightness(0.25); }, 0.25, 1.25},
        {"contrast", [](GX3MaskUnit& u) { u.setContrast(0.5); }, 0.25, 0.75},
        // The dimming colour is an sRGB grey, multiplied in linear light.
        {"opacity", [](GX3MaskUnit& u) { u.setOpacity(0.5); }, 0.0, std::pow((0.5 + 0.055) / 1.055, 2.4)},
    };
    for (const Case& c : cases) {
        auto unit = checkerUnit();
        c.set(*unit);
        const CIImage mask = unit->maskImageForRect(QRectF(0, 0, 8, 8), 1.0f, false);
        ASSERT_FALSE(mask.isEmpty()) << c.what;
        EXPECT_EQ(mask.extent(), QRectF(0, 0, 8, 8)) << c.what;
        const QImage pixels = linear(mask);
        EXPECT_NEAR(grey(pixels, 0, 0), c.black, 2e-3) << c.what;
        EXPECT_NEAR(grey(pixels, 1, 0), c.white, 2e-3) << c.what;
    }
    // Grey becomes alpha.
    auto unit = checkerUnit();
    // With the last argument true the level moves into alpha. Row 7 of the 8 is the bottom one,
    // where black is at x 0.
    const QImage alpha = linear(unit->maskImageForRect(QRectF(0, 0, 8, 8), 1.0f, true));
    EXPECT_NEAR(alpha.pixelColor(0, 7).alphaF(), 0.0, 1e-3);
    EXPECT_NEAR(alpha.pixelColor(1, 7).alphaF(), 1.0, 1e-3);
}

TEST_F(GX3MaskUnitTest, FinishedMaskIsKeptWithinOnePixelAndBlurKeepsTheExtent)
{
    auto unit = checkerUnit();
    const CIImage first = unit->maskImageForRect(QRectF(0, 0, 20, 10), 1.0f, true);
    EXPECT_TRUE(unit->maskImageForRect(QRectF(0, 0, 20, 10), 1.0f, true).isSameImage(first));
    EXPECT_TRUE(unit->maskImageForRect(QRectF(0, 0, 21, 10), 1.0f, true).isSameImage(first));
    // The request for 21 reused the mask that is 20 wide and did not replace it, so 22 is two
    // pixels off and forces a new build.
    EXPECT_FALSE(unit->maskImageForRect(QRectF(0, 0, 22, 10), 1.0f, true).isSameImage(first));
    const CIImage kept = unit->maskImageForRect(QRectF(0, 0, 22, 10), 1.0f, true);
    unit->setBlur(2.0);
    // A blur spreads beyond its input, yet the result must keep the requested extent.
    const CIImage blurred = unit->maskImageForRect(QRectF(0, 0, 22, 10), 1.0f, true);
    EXPECT_FALSE(blurred.isSameImage(kept));
    EXPECT_EQ(blurred.extent(), QRectF(0, 0, 22, 10));
}

TEST_F(GX3MaskUnitTest, MissingZeroScaledOrRefusedPicturesGiveNoMask)
{
    auto unit = checkerUnit();
    // At scale 0 a tile would have no size, so there is nothing to repeat.
    unit->setTextureScale(0.0);
    EXPECT_TRUE(unit->maskImageForRect(QRectF(0, 0, 8, 8), 1.0f, true).isEmpty());
    // A missing file, a path that climbs out with "..", and an absolute path: each must end in an
    // empty mask and a logged message.
    for (const QString& ref : {QStringLiteral("Masks/None.png"), QStringLiteral("../../outside.png"),
                               QStringLiteral("/etc/passwd")}) {
        auto other = checkerUnit();
        other->setDataRef(ref);
        // A new capture for each reference, so a message from an earlier one cannot satisfy the
        // check.
        core3test::LogCapture log;
        EXPECT_TRUE(other->maskImageForRect(QRectF(0, 0, 8, 8), 1.0f, true).isEmpty()) << ref.toStdString();
        EXPECT_FALSE(log.messages().isEmpty());
    }
}

TEST_F(GX3MaskUnitTest, AbsentAbsolutePathIsLookedUpInTheResourcesFolder)
{
    auto unit = checkerUnit();
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    const QString absent = resources + QStringLiteral("/gone/m.png");
    // The whole absolute path is appended to the resources folder, so that folder's path occurs
    // twice in the name.
    const QString copy = resources + absent;
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // QFile::copy() does not create folders, hence the mkpath() before it.
    ASSERT_TRUE(QFile::copy(GXWorkspace::texturesFolder() + QStringLiteral("/Masks/Checker.png"), copy));
    unit->setDataRef(absent);
    ASSERT_TRUE(unit->picturePath());
    // canonicalFilePath() resolves symbolic links and is empty for a file that does not exist, so
    // the copy has to be made first.
    EXPECT_EQ(*unit->picturePath(), QFileInfo(copy).canonicalFilePath());
    EXPECT_FALSE(unit->maskImageForRect(QRectF(0, 0, 8, 8), 1.0f, true).isEmpty());
}

TEST_F(GX3MaskUnitTest, MasksOfDifferentUnitsBuildOnTwoThreadsAtOnce)
{
    // The filters are made per call: concurrent builds give what serial
    // builds give.
    auto first = checkerUnit();
    auto second = checkerUnit();
    // The two units differ in their settings, so state shared between builds would show up as a
    // wrong picture.
    second->setIsInverse(true);
    second->setBlur(1.0);
    const QRectF rect(0, 0, 64, 32);
    const QImage one = linear(first->maskImageForRect(rect, 1.0f, false));
    const QImage two = linear(second->maskImageForRect(rect, 1.0f, false));
    for (int round = 0; round < 10; ++round) {
        // Without this the kept masks would be returned and nothing would be built in the threads.
        first->setCacheInvalidate();
        second->setCacheInvalidate();
        QImage a, b;
        std::thread other([&] { b = linear(second->maskImageForRect(rect, 1.0f, false)); });
        a = linear(first->maskImageForRect(rect, 1.0f, false));
        // The join must come before the checks: b is written by the other thread, and a failing
        // ASSERT returns at once, which would destroy a thread still joinable and end the program.
        other.join();
        ASSERT_EQ(a, one) << round;
        ASSERT_EQ(b, two) << round;
    }
}
