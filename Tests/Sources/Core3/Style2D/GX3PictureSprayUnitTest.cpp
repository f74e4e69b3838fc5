/*
 * Checks a picture-spray fill from plain arithmetic up to rendered pixels. Test pictures are
 * written into the workspace's resources folder, their relative names are given to a unit, and the
 * unit joins them into a strip that its spray filter scatters over a content image. The earlier
 * tests cover conversions, signals, strip layout, refused references and archives. The later ones
 * read back the filter inputs a render leaves behind, or rasterise the result and compare pixels.
 * A picture must therefore be on disk before the unit is asked to build an image from it.
 */
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Filters/GXImageSprayFilter.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

namespace {

using core3test::LogCapture;

// Counts the emissions of one signal while it lives.
class SignalCount
{
public:
    // The lambda captures this, so m_context serves as the receiver: when the counter is destroyed
    // the connection goes with it, and a later emission can't reach a dead object.
    template <class Object, class Signal>
    SignalCount(Object* object, Signal signal)
    {
        QObject::connect(object, signal, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// Adds two helpers to the workspace fixture: one puts pictures where the units look for them, the
// other reads what a unit passed to its filter.
class GX3PictureSprayUnitTest : public GXWorkspaceFixture
{
protected:
    // A picture of that size in the container's resources, opaque red.
    QString writePicture(const QString& name, QSize size, QColor color = Qt::red)
    {
        const QString file = GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + name;
        // Names carry a subfolder, as in "Spray/wide.png", and QImage::save does not create
        // missing folders.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(color);
        EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
        // Returns the relative name rather than the full path, so that a call can stand directly
        // inside setDataRefArray; the units refuse absolute paths.
        return name;
    }

    // Meaningful only after ciImageForRect has run, since that call fills the inputs. A key that
    // was not set comes back as an invalid QVariant.
    static QVariant input(GX3PictureSprayUnit& unit, const QString& key) { return unit.sprayFilter().value(key); }
};

// The content of a w x h layer at scale s, as the style hands it over.
CIImage flatContent(double w, double h, double s)
{
    // A colour image has no bounds of its own, so the crop gives it an extent. The extent is in
    // pixels: 200 x 100 at scale 2 becomes 400 x 200.
    return CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(QRectF(0, 0, w * s, h * s));
}

} // namespace

// The angle starts at the positive y axis, grows towards positive x and stays non-negative: (1, 0)
// gives a quarter turn and (-2, 0) gives 1.5 pi rather than minus half pi. The offset is the
// distance from the origin, 2 in that last case.
TEST_F(GX3PictureSprayUnitTest, LightPhaseTurnsAPointIntoAngleAndOffset)
{
    const struct
    {
        QPointF point;
        double angle;
        double offset;
    } cases[] = {
        {{0, 1}, 0.0, 1.0},
        {{1, 0}, M_PI / 2.0, 1.0},
        {{0, -1}, M_PI, 1.0},
        {{-2, 0}, 1.5 * M_PI, 2.0},
    };
    for (const auto& c : cases) {
        GX3PictureSprayUnit unit;
        unit.setLightPhase(c.point);
        EXPECT_NEAR(unit.lightAngle(), c.angle, 1e-12) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR(unit.lightOffset(), c.offset, 1e-12);
        EXPECT_NEAR(unit.lightPhase().x(), c.point.x(), 1e-12);
        EXPECT_NEAR(unit.lightPhase().y(), c.point.y(), 1e-12);

        // The counters are created after the first assignment, so they see just the repeated one.
        // Setting the point the unit already has must neither announce a change nor invalidate the
        // cache, even though the point is held as an angle and an offset.
        SignalCount phase(&unit, &GX3PictureSprayUnit::lightPhaseChanged);
        SignalCount cache(&unit, &GX3Unit::cacheValidChanged);
        unit.setLightPhase(c.point);
        EXPECT_EQ(phase.count(), 0);
        EXPECT_EQ(cache.count(), 0);
    }
}

// The division happens on writing and is not undone on reading: with a factor of 2 a distance of
// 10 is stored as 5, and the getter returns (0, 5). Reading the position and writing it back is
// therefore not neutral unless the factor is 1.
TEST_F(GX3PictureSprayUnitTest, ShadowPositionDividesTheDistanceByTheFactor)
{
    GX3PictureSprayUnit unit;
    unit.setScaleFactor(2.0);
    SignalCount position(&unit, &GX3PictureSprayUnit::shadowPositionChanged);
    unit.setShadowPosition(QPointF(0, 10));
    EXPECT_DOUBLE_EQ(unit.shadowAzimuth(), 0.0);
    EXPECT_DOUBLE_EQ(unit.shadowOffset(), 5.0);
    EXPECT_NEAR(unit.shadowPosition().x(), 0.0, 1e-12);
    EXPECT_NEAR(unit.shadowPosition().y(), 5.0, 1e-12);
    EXPECT_GT(position.count(), 0);
}

TEST_F(GX3PictureSprayUnitTest, DistributionViewsAndDerivedKeysAnnounceTheirChanges)
{
    GX3PictureSprayUnit unit;
    // Both flags are views of the one number useCustomDistrMap, and both signals fire whenever
    // that number changes. Here it goes to 1 and then to 0, so each counter reaches 2 although the
    // texture flag reads false after both steps.
    SignalCount height(&unit, &GX3PictureSprayUnit::useHeightMapDistrMapChanged);
    SignalCount texture(&unit, &GX3PictureSprayUnit::useTextureDistrMapChanged);
    unit.setUseHeightMapDistrMap(true);
    EXPECT_EQ(unit.useCustomDistrMap(), 1);
    EXPECT_TRUE(unit.property("useHeightMapDistrMap").toBool());
    // Clearing the texture flag switches the distribution off altogether, even though the mode in
    // force was the height map.
    unit.setUseTextureDistrMap(false);
    EXPECT_EQ(unit.useCustomDistrMap(), 0);
    EXPECT_EQ(height.count(), 2);
    EXPECT_EQ(texture.count(), 2);

    SignalCount distr(&unit, &GX3PictureSprayUnit::distrMapPhaseChanged);
    SignalCount colorize(&unit, &GX3PictureSprayUnit::colorizeTexturePhaseChanged);
    // Writing the whole point changes x and y, and each change is announced, hence two signals.
    // Setting y alone below gives one.
    unit.setProperty("distrMapPhase", QPointF(3, 4));
    unit.setColorizeTexturePhaseY(7);
    EXPECT_EQ(unit.distrMapPhase(), QPointF(3, 4));
    EXPECT_EQ(unit.colorizeTexturePhase(), QPointF(0, 7));
    EXPECT_EQ(distr.count(), 2);
    EXPECT_EQ(colorize.count(), 1);

    // The screen mode alone redraws nothing.
    SignalCount cache(&unit, &GX3Unit::cacheValidChanged);
    unit.setUseScreenMode(true);
    EXPECT_EQ(cache.count(), 0);
    // The cell size does affect the picture, and the single emission also proves that the counter
    // used for the zero above was connected.
    unit.setCellSize(0.2);
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(GX3PictureSprayUnitTest, StripCellIsTheLargerSideOfTheSmallestPicture)
{
    // The larger sides are 100 and 60, and the lesser of them, 60, becomes the cell. The first
    // picture shrinks by 60 / 100 to 60 x 30 and is centred at y = 15. The second keeps 40 x 60
    // and is centred in the cell starting at 60, so its x is 60 + 10 = 70.
    const auto layout = GX3PictureSprayUnit::stripLayout({QSize(100, 50), QSize(40, 60)});
    EXPECT_EQ(layout.cell, 60);
    ASSERT_EQ(layout.placements.size(), 2u);
    EXPECT_EQ(layout.placements[0], QRectF(0, 15, 60, 30));
    EXPECT_EQ(layout.placements[1], QRectF(70, 0, 40, 60));
    // One picture without area makes the cell 0 for the whole list, valid pictures included.
    EXPECT_EQ(GX3PictureSprayUnit::stripLayout({QSize(0, 10), QSize(4, 4)}).cell, 0);
    // Many pictures share the engine's largest width.
    const auto wide = GX3PictureSprayUnit::stripLayout(std::vector<QSize>(256, QSize(1000, 1000)));
    // The limit applies to the strip as a whole, cell times count, so a long list can force a cell
    // smaller than its pictures would call for.
    EXPECT_LE(wide.cell * 256, GX3PictureSprayUnit::maximumStripWidth);
}

TEST_F(GX3PictureSprayUnitTest, StripsOfPicturesAndNormalMaps)
{
    GX3PictureSprayUnit unit;
    const QString first = writePicture(QStringLiteral("Spray/wide.png"), QSize(100, 50));
    const QString second = writePicture(QStringLiteral("Spray/tall.png"), QSize(40, 60));
    unit.setDataRefArray({first, second});
    EXPECT_EQ(unit.materialsCount(), 2);
    const CIImage strip = unit.sprayMaterialOrNormals(false);
    ASSERT_FALSE(strip.isEmpty());
    // Two cells of 60 pixels side by side.
    EXPECT_EQ(strip.extent(), QRectF(0, 0, 120, 60));
    // The first picture has no normal map: no normal strip.
    EXPECT_FALSE(unit.hasNormals());

    // With one for the first only, the second cell is a flat normal.
    writePicture(QStringLiteral("Spray/normals_wide.png"), QSize(100, 50), Qt::green);
    // The unit already holds {first, second}. Passing through a shorter list makes the next
    // assignment a real change instead of a repetition of the current value.
    unit.setDataRefArray({first});
    unit.setDataRefArray({first, second});
    const CIImage normals = unit.sprayMaterialOrNormals(true);
    ASSERT_FALSE(normals.isEmpty());
    const QImage pixels = CIContext().createImage(normals, QRectF(0, 0, 120, 60), QImage::Format_ARGB32);
    // The second cell spans x from 60 to 120 and the tall picture fills 70 to 110 of it. So x = 90
    // samples the flat normal, whose colour is about (0.5, 0.5, 1), x = 30 samples the green map
    // of the first cell, and x = 62 falls in the empty padding.
    const QColor flat = pixels.pixelColor(90, 30);
    EXPECT_NEAR(flat.redF(), 0.5, 0.02);
    EXPECT_NEAR(flat.blueF(), 1.0, 0.02);
    EXPECT_EQ(pixels.pixelColor(30, 30).green(), 255);
    // Outside the tall picture's cell part, nothing.
    EXPECT_EQ(pixels.pixelColor(62, 30).alpha(), 0);
}

TEST_F(GX3PictureSprayUnitTest, ReferencesLeavingTheKnownFoldersAreRefused)
{
    GX3PictureSprayUnit unit;
    LogCapture log;
    // Three reasons for refusal: climbing out with "..", an absolute path, and one entry more than
    // the permitted count. The names in the last list are harmless by themselves.
    const QStringList refused[] = {
        {QStringLiteral("../../secret.png")},
        {QStringLiteral("/etc/passwd")},
        QStringList(GX3PictureSprayUnit::maximumPictureCount + 1, QStringLiteral("leaf.png")),
    };
    for (const QStringList& list : refused) {
        // The list is taken whole or not at all, so nothing of a refused one remains in the unit.
        EXPECT_FALSE(unit.assignDataRefArray(list).isOk());
        EXPECT_TRUE(unit.dataRefArray().isEmpty());
    }
    // This setter's outcome shows in the value: the reference keeps its default.
    unit.setDistrMapDataRef(QStringLiteral("../x.jpg"));
    EXPECT_EQ(unit.distrMapDataRef(), QStringLiteral("Masks/clouds.jpg"));
    EXPECT_FALSE(log.messages().isEmpty());

    // An archive naming them is refused whole.
    GX3PictureSprayUnit reader;
    // The cell size in this archive is acceptable, yet it must stay at the default 0.1, because a
    // refused reference stops the other keys from being applied too.
    EXPECT_FALSE(reader.deserialize({{QStringLiteral("dataRefArray"), QVariantList{QStringLiteral("/etc/passwd")}},
                                     {QStringLiteral("cellSize"), 0.5}},
                                    1094));
    EXPECT_DOUBLE_EQ(reader.cellSize(), 0.1);
    EXPECT_FALSE(reader.deserialize({{QStringLiteral("colorizeTextureDataRef"), QStringLiteral("../../x.jpg")}}, 1094));
    // A single string is refused where a list is expected, even though the name itself would be
    // acceptable.
    EXPECT_FALSE(reader.deserialize({{QStringLiteral("dataRefArray"), QStringLiteral("leaf.png")}}, 1094));
}

TEST_F(GX3PictureSprayUnitTest, ArchiveRoundTripAndColouriserGate)
{
    GX3PictureSprayUnit unit;
    // A key added to or removed from the archive changes this figure, which makes a change of the
    // stored format show up here.
    EXPECT_EQ(unit.archiveKeys().size(), 33);
    unit.setDataRefArray({QStringLiteral("Spray/leaf.png")});
    unit.setCellSize(0.3);
    unit.setUseCustomDistrMap(2);
    unit.setDistrMapPhase(QPointF(1, 2));
    unit.setDistrHeightMapPosition(QPointF(-3, 4));
    unit.setShadowColor(QColor(10, 20, 30));
    unit.setLightOffset(0.5);
    unit.setColorizeTextureScale(0.9);
    unit.setColorizeTexturePhase(QPointF(5, 6));
    unit.setUseScreenMode(true);
    // Tiled: presets are read as an old build, which converts a cover
    // colouriser (below).
    unit.setColorizeTexturePlacement(4);
    const QVariantMap archive = unit.serialize();
    for (const QString& key : unit.archiveKeys())
        EXPECT_TRUE(archive.contains(key)) << key.toStdString();
    EXPECT_EQ(archive.value(QStringLiteral("unit name")).toString(), QStringLiteral("pictureSprayUnit"));
    EXPECT_TRUE(archive.contains(QStringLiteral("ShadowColorData")));
    // Points are stored as strings, not as QPointF values.
    EXPECT_EQ(archive.value(QStringLiteral("Distrib Map Phase")).toString(),
              GeometryStrings::stringFromPoint(QPointF(1, 2)));
    // The screen mode belongs to the running session. It was switched on above, so the copy
    // reading false later shows that it did not travel with the archive.
    EXPECT_FALSE(archive.contains(QStringLiteral("useScreenMode")));

    // A preset goes through the factory's strict reader.
    auto read = GX3UnitFactory::unitWithArchive(archive);
    ASSERT_TRUE(read.isOk());
    // The pointer is borrowed from read, which has to outlive its use.
    auto* copy = qobject_cast<GX3PictureSprayUnit*>(read->get());
    ASSERT_NE(copy, nullptr);
    // Serialising again compares the archived values in one step, including those without a check
    // of their own.
    EXPECT_EQ(copy->serialize(), archive);
    EXPECT_FALSE(copy->useScreenMode());
    EXPECT_EQ(copy->distrHeightMapPosition(), QPointF(-3, 4));

    // Before build 1009 a cover colouriser has fixed scales and no phases.
    const struct
    {
        double build;
        double scale;
        QPointF phase;
    } cases[] = {{1008, 0.4, {0, 0}}, {1009, 0.9, {5, 6}}};
    // Placement 1 is cover. The two builds sit on either side of the limit: 1008 replaces the
    // stored values, 1009 keeps them. Although the colouriser's placement triggers the conversion,
    // it also resets the distribution map's scale to 0.4 and its phase to zero. The 1.0 expected
    // at 1009 is simply the distribution scale this unit was saved with.
    QVariantMap cover = archive;
    cover.insert(QStringLiteral("colorizeTexturePlacement"), 1);
    for (const auto& c : cases) {
        GX3PictureSprayUnit gated;
        ASSERT_TRUE(gated.deserialize(cover, c.build));
        EXPECT_DOUBLE_EQ(gated.colorizeTextureScale(), c.scale) << c.build;
        EXPECT_DOUBLE_EQ(gated.distrMapScale(), c.build < 1009 ? 0.4 : 1.0);
        EXPECT_EQ(gated.colorizeTexturePhase(), c.phase);
        EXPECT_EQ(gated.distrMapPhase(), c.build < 1009 ? QPointF(0, 0) : QPointF(1, 2));
    }
}

TEST_F(GX3PictureSprayUnitTest, TiledMapsFollowTheirScale)
{
    // An 8 x 8 map: left half red, right half blue.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    const QString file = GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/Maps/halves.png");
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(picture.save(file));

    GX3PictureSprayUnit unit;
    unit.setDistrMapDataRef(QStringLiteral("Maps/halves.png"));
    unit.setDistrMapScale(0.5);
    // This first part relies on the placement a new unit starts with, which tiles. At scale 0.5
    // the 8-pixel map repeats every 4 pixels: two red, then two blue. The checks ask for more than
    // 200 rather than 255 to leave room for resampling.
    const CIImage map = unit.distributionMapForRect(QRectF(0, 0, 16, 4), 1.0);
    ASSERT_FALSE(map.isEmpty());
    const QImage pixels = CIContext().createImage(map, QRectF(0, 0, 16, 4), QImage::Format_ARGB32);
    // Half size: a period of 4 pixels.
    for (int x : {0, 1, 4, 5, 8, 9})
        EXPECT_GT(pixels.pixelColor(x, 2).red(), 200) << x;
    for (int x : {2, 3, 6, 7, 10, 11})
        EXPECT_GT(pixels.pixelColor(x, 2).blue(), 200) << x;

    // Cover fills the area keeping the proportions, centred; other
    // placements stretch over it.
    const struct
    {
        qint64 placement;
        QRectF extent;
    } placed[] = {{1, QRectF(0, -6, 16, 16)}, {3, QRectF(0, 0, 16, 4)}};
    for (const auto& p : placed) {
        // The scale of 0.5 set above has no part in these placements. Cover enlarges the 8 x 8 map
        // by 16 / 8 = 2 to fill the width, giving 16 x 16, and centring puts its y at (4 - 16) / 2
        // = -6.
        unit.setDistrMapPlacement(p.placement);
        const QRectF extent = unit.distributionMapForRect(QRectF(0, 0, 16, 4), 1.0).extent();
        EXPECT_NEAR(extent.x(), p.extent.x(), 1e-3) << p.placement;
        EXPECT_NEAR(extent.y(), p.extent.y(), 1e-3) << p.placement;
        EXPECT_NEAR(extent.width(), p.extent.width(), 1e-3) << p.placement;
        EXPECT_NEAR(extent.height(), p.extent.height(), 1e-3) << p.placement;
    }
    // Back to tiling, where the scale counts. A scale of zero must give an empty image and not an
    // endless number of tiles.
    unit.setDistrMapPlacement(4);
    unit.setDistrMapScale(0.0);
    EXPECT_TRUE(unit.distributionMapForRect(QRectF(0, 0, 16, 4), 1.0).isEmpty());
    unit.setDistrMapDataRef(QStringLiteral("Maps/missing.png"));
    // A usable scale is restored first, so that the missing file is the one remaining cause of an
    // empty result.
    unit.setDistrMapScale(1.0);
    EXPECT_TRUE(unit.distributionMapForRect(QRectF(0, 0, 16, 4), 1.0).isEmpty());
}

TEST_F(GX3PictureSprayUnitTest, CellMarginAndExtentFigures)
{
    GX3PictureSprayUnit unit;
    const struct
    {
        double cellSize;
        QSizeF gap;
        float cell;
        float margin;
    } cases[] = {
        {0.1, {0, 0}, 10, 8},
        {0.01, {0, 0}, 3, 3},
        {0.1, {5, 5}, 10, 23},
    };
    for (const auto& c : cases) {
        unit.setCellSize(c.cellSize);
        // The cell is a fraction of the 100-unit side: 0.1 gives 10. By that rule 0.01 would give
        // 1, but it is raised to a minimum of 3. The gap between pictures leaves the cell alone
        // and widens the margin.
        const auto g = unit.geometryFor(QRectF(0, 0, 200, 100), 1.0f, c.gap);
        EXPECT_FLOAT_EQ(g.cell, c.cell) << c.cellSize;
        EXPECT_FLOAT_EQ(g.margin, c.margin) << c.cellSize;
    }
    unit.setCellSize(0.1);
    // Without a gap the margin is 8, as in the first case, and it is added on all four sides: the
    // origin moves to -8 and the size grows by 16 each way.
    EXPECT_EQ(unit.extentBound(QRectF(0, 0, 200, 100)), QRectF(-8, -8, 216, 116));
}

TEST_F(GX3PictureSprayUnitTest, FilterInputsFollowTheParameters)
{
    GX3PictureSprayUnit unit;
    // A strip 60 pixels high.
    unit.setDataRefArray({writePicture(QStringLiteral("Spray/square.png"), QSize(60, 60))});
    unit.setAngle(90);
    unit.setLightGlosiness(0.4);
    unit.setLightOffset(3.0);
    unit.setLightAngle(0.5);
    unit.setShadowBlur(4);
    unit.setCellSize(0.1);

    // Several inputs are not plain copies. The angle is converted with 3.14, and the difference
    // from pi exceeds the tolerance, so changing the constant fails here. The light offset of 3 is
    // limited to half pi. The light angle is turned from "clockwise from up" into
    // "counter-clockwise from the x axis". The cell stays 10 at scale 2, while the blur is
    // multiplied by the scale on screen but not for export.
    const struct
    {
        const char* name;
        double scale;
        bool isExport;
        QString key;
        double expected;
    } cases[] = {
        {"angle", 2, false, GXImageSprayFilter::inputAngleKey, 90.0 / 180.0 * 3.14},
        {"glossiness", 2, false, GXImageSprayFilter::inputLightGlosinessKey, 4.0},
        {"light offset", 2, false, GXImageSprayFilter::inputLightOffsetKey, M_PI / 2.0},
        {"light angle", 2, false, GXImageSprayFilter::inputLightAngleKey, M_PI / 2.0 - 0.5},
        {"cell", 2, false, GXImageSprayFilter::inputCellSizeKey, 10.0},
        {"screen blur", 2, false, GXImageSprayFilter::inputShadowBlurKey, 8.0},
        {"export blur", 2, true, GXImageSprayFilter::inputShadowBlurKey, 4.0},
        {"scale", 2, false, GXImageSprayFilter::inputScaleKey, 2.0},
    };
    for (const auto& c : cases) {
        // The returned image is ignored; the call is made for the filter inputs it sets. The
        // expected value is narrowed to float to match the precision of the inputs.
        unit.ciImageForRect(QRectF(0, 0, 200, 100), c.scale, flatContent(200, 100, c.scale), false, c.isExport);
        EXPECT_NEAR(input(unit, c.key).toDouble(), float(c.expected), 1e-5) << c.name;
    }
    // At scale 2 with cells of 10, a 60-pixel strip is used at 40 / 60.
    unit.ciImageForRect(QRectF(0, 0, 200, 100), 2.0, flatContent(200, 100, 2.0), false, false);
    EXPECT_NEAR(input(unit, GXImageSprayFilter::inputSprayMaterialKey).value<CIImage>().extent().height(), 40.0, 1e-4);
    // A strip of 20 pixels is not enlarged.
    GX3PictureSprayUnit small;
    // The target of 40 pixels would mean doubling this strip, so the factor stops at 1.
    small.setDataRefArray({writePicture(QStringLiteral("Spray/small.png"), QSize(20, 20))});
    small.ciImageForRect(QRectF(0, 0, 200, 100), 2.0, flatContent(200, 100, 2.0), false, false);
    EXPECT_NEAR(input(small, GXImageSprayFilter::inputSprayMaterialKey).value<CIImage>().extent().height(), 20.0, 1e-4);
    // Without pictures the material inputs are empty.
    GX3PictureSprayUnit bare;
    bare.ciImageForRect(QRectF(0, 0, 200, 100), 1.0, flatContent(200, 100, 1.0), false, false);
    // The inputs are left unset, which differs from being set to an empty image.
    EXPECT_FALSE(input(bare, GXImageSprayFilter::inputSprayMaterialKey).isValid());
    EXPECT_FALSE(input(bare, GXImageSprayFilter::inputSprayMaterialNormalsKey).isValid());
}

TEST_F(GX3PictureSprayUnitTest, DistributionModesLoadTheMapOnlyWhenAsked)
{
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    const QString file = GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/Maps/grey.png");
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(picture.save(file));
    // Mode 1 is the height map and mode 2 the texture. The map file is named in both, but mode 1
    // must not read it. The angle offset that comes from the height position is passed on in both
    // modes.
    for (qint32 mode : {1, 2}) {
        GX3PictureSprayUnit unit;
        unit.setDistrMapDataRef(QStringLiteral("Maps/grey.png"));
        unit.setUseCustomDistrMap(mode);
        unit.setDistrHeightMapPosition(QPointF(0, 200));
        unit.ciImageForRect(QRectF(0, 0, 50, 20), 1.0, flatContent(50, 20, 1.0), false, false);
        EXPECT_EQ(input(unit, GXImageSprayFilter::inputCustomDistributionMapKey).isValid(), mode == 2) << mode;
        EXPECT_EQ(unit.hasLoadedDistributionMap(), mode == 2) << mode;
        EXPECT_NEAR(input(unit, GXImageSprayFilter::inputCustomDistributionAngleOffsetKey).toDouble(), 1.0, 1e-6);
    }
}

TEST_F(GX3PictureSprayUnitTest, IntermediateImageIsKeptPerRadiusUntilTheContentChanges)
{
    GXImageSprayFilter filter;
    filter.setValue(QVariant::fromValue(flatContent(40, 20, 1.0)), GXImageSprayFilter::inputCacheKey);
    filter.setContentGeneration(1);
    const CIImage first = filter.intermediateCacheForRadius(3);
    ASSERT_FALSE(first.isEmpty());
    // Resetting the inputs must not discard the stored intermediates. The content set next is a
    // newly made image, but it carries the same generation number, and it is that number, not the
    // image, that decides whether a stored result still holds.
    filter.setDefaults();
    filter.setValue(QVariant::fromValue(flatContent(40, 20, 1.0)), GXImageSprayFilter::inputCacheKey);
    filter.setContentGeneration(1);
    EXPECT_TRUE(filter.intermediateCacheForRadius(3).isSameImage(first));
    // Another radius adds an entry beside the first instead of replacing it.
    EXPECT_FALSE(filter.intermediateCacheForRadius(4).isSameImage(first));
    EXPECT_EQ(filter.intermediateCacheCount(), 2u);
    // A new generation drops the results for all radii at once, before any of them is asked for
    // again.
    filter.setContentGeneration(2);
    EXPECT_EQ(filter.intermediateCacheCount(), 0u);
    EXPECT_FALSE(filter.intermediateCacheForRadius(3).isSameImage(first));
}

TEST_F(GX3PictureSprayUnitTest, OpaqueSquareCoversTheContentCellsAndStaysInsideTheBound)
{
    GX3PictureSprayUnit unit;
    unit.setDataRefArray({writePicture(QStringLiteral("Spray/square.png"), QSize(16, 16))});
    // With the fluctuations and the disposition at zero, the pictures form a regular grid, so full
    // coverage can be demanded of the result.
    unit.setAngleFluctuation(0);
    unit.setSizeFluctuation(0);
    unit.setDisposition(0);
    unit.setCellSize(0.5);
    const QRectF content(10, 10, 40, 20);
    // The flat content starts at the origin and has to be moved to (10, 10) to lie under the
    // content rectangle.
    const CIImage sprayed = unit.ciImageForRect(content, 1.0, flatContent(40, 20, 1.0).imageByApplyingTransform(
                                                                  QTransform::fromTranslate(10, 10)),
                                                false, false);
    ASSERT_FALSE(sprayed.isEmpty());
    const QRectF bound = unit.extentBound(content);
    // Rasterising 20 units beyond the bound supplies pixels on which a spill past it would show.
    const QRectF around = bound.adjusted(-20, -20, 20, 20);
    const QImage pixels = CIContext().createImage(sprayed, around, QImage::Format_ARGB32);
    ASSERT_FALSE(pixels.isNull());
    int inside = 0;
    int covered = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            // Pixel centre in the y-up space.
            const QPointF p(around.x() + x + 0.5, around.bottom() - y - 0.5);
            const int alpha = pixels.pixelColor(x, y).alpha();
            if (!bound.contains(p)) {
                EXPECT_EQ(alpha, 0) << p.x() << "," << p.y();
            }
            // A rim of 2 is left out, so the coverage check does not depend on how the edges are
            // drawn.
            if (content.adjusted(2, 2, -2, -2).contains(p)) {
                ++inside;
                covered += alpha > 0 ? 1 : 0;
            }
        }
    EXPECT_EQ(covered, inside);
}

TEST_F(GX3PictureSprayUnitTest, OffScreenDrawingShowsTheComposedImageInTiles)
{
    // The tiles run row by row. The width splits into 4096 + 4096 + 1808 and the height into 4096
    // + 904, which makes 3 x 2 tiles. The third starts at -10 + 8192 = 8182.
    const auto tiles = GX3PictureSprayUnit::drawingTiles(QRect(-10, 0, 10000, 5000), 4096);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[0], QRect(-10, 0, 4096, 4096));
    EXPECT_EQ(tiles[2], QRect(8182, 0, 1808, 4096));
    EXPECT_EQ(tiles[5], QRect(8182, 4096, 1808, 904));
    // With the largest int as tile size, adding it to a coordinate could overflow; the small
    // rectangle must still come out as one tile.
    EXPECT_EQ(GX3PictureSprayUnit::drawingTiles(QRect(0, 0, 5, 5), std::numeric_limits<int>::max()).size(), 1u);

    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(std::make_shared<GX3DataSource>(core3test::rectangleOutline(60, 40)));
    layer.setSize(QSizeF(60, 40));
    GX3StyleUnit2D* style = layer.styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    // The unit is obtained from the layer's style, unlike the free-standing ones above, so it can
    // be rendered below with an empty content image.
    GX3PictureSprayUnit* spray = style->pictureSprayUnit();
    spray->setDataRefArray({writePicture(QStringLiteral("Spray/dot.png"), QSize(8, 8), Qt::blue)});
    spray->setCellSize(0.25);

    const QRectF content(20, 20, 60, 40);
    const CIImage composed = spray->ciImageForRect(content, 1.0, {}, false, true);
    ASSERT_FALSE(composed.isEmpty());
    const QImage expected = CIContext().createImage(composed, QRectF(0, 0, 120, 100), QImage::Format_ARGB32);

    // QPainter works on premultiplied pixels. The canvas is converted to straight alpha before the
    // comparison, to match the format of the expected image.
    QImage canvas(120, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // Model coordinates: y up.
        painter.translate(0, 100);
        // Flips the y axis after moving the origin to the bottom edge, so the model's y = 20 lands
        // on row 80. The canvas then has the same orientation as the expected image and the two
        // compare row by row.
        painter.scale(1, -1);
        spray->draw(painter, 1.0, content, QRectF(), false, false);
    }
    EXPECT_TRUE(spray->cacheValid());
    const QImage drawn = canvas.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    int painted = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            painted += b.alpha() > 0 ? 1 : 0;
            // A difference of up to 3 absorbs rounding from blending and from the alpha
            // conversion. Blue is compared because the sprayed picture is blue.
            if (std::abs(a.alpha() - b.alpha()) > 3 || std::abs(a.blue() - b.blue()) > 3)
                ++differing;
        }
    // Two blank images would also agree, so the expected one must contain something.
    EXPECT_GT(painted, 0);
    EXPECT_EQ(differing, 0);
}
