/*
 * Checks how a texture unit finds its picture, reads archives of different builds and fills an
 * area with the picture. A reference is looked up in the textures folder or, when a data provider
 * names a package, in that package's resources; what cannot be used ends in the default texture.
 * The tests mostly tell by the size of the loaded picture which file was taken, so the sample
 * pictures differ in size. Rendering tests hand the unit a flat content image, render the result
 * and look at single pixels inside and outside the content. Decoded package pictures are shared
 * between units, so tests that depend on this clear them first.
 */
#include "Sources/Core3/Style2D/GX3TextureUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3UnitPictures.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class GX3TextureUnitTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        // This picture serves as the default texture. At 4 x 2 it cannot be mistaken for the 10 x
        // 10 oak, so a size of 4 x 2 in the tests below means that the unit fell back.
        writePicture(QStringLiteral("Vector_tile/abstract_10.png"), QSize(4, 2), Qt::red);
        writePicture(QStringLiteral("Wood/oak.png"), QSize(10, 10), Qt::green);
    }

    // Paths are relative to the textures folder, and missing folders are made on the way. The
    // format has no alpha, so every picture is opaque and transparent pixels in a rendering cannot
    // come from the texture.
    static void writePicture(const QString& relative, const QSize& size, const QColor& color)
    {
        const QString file = GXWorkspace::texturesFolder() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        EXPECT_TRUE(picture.save(file, "PNG"));
    }
};

} // namespace

TEST_F(GX3TextureUnitTest, NewUnitTilesTheDefaultTextureAndArchivesNoReference)
{
    GX3TextureUnit unit;
    EXPECT_EQ(unit.name(), QStringLiteral("textureUnit"));
    EXPECT_EQ(unit.type(), GX3TextureUnit::TypeTile);
    EXPECT_DOUBLE_EQ(unit.textureScale(), 1.0);
    EXPECT_TRUE(unit.applyPostEffect());
    // "abstract_10.pdf" is drawn as its ".png".
    EXPECT_EQ(unit.textureSize(), QSizeF(4, 2));
    // The default picture is shown without being named: the reference stays empty and the archive
    // leaves the key out.
    EXPECT_TRUE(unit.dataRef().isEmpty());
    EXPECT_FALSE(unit.serialize().contains(QStringLiteral("texture dataRef")));
    EXPECT_TRUE(unit.isTransformAvailable());
    // Whether the transform is available follows the type: a tile has it, a stretched texture does
    // not.
    unit.setType(GX3TextureUnit::TypeStretch);
    EXPECT_FALSE(unit.isTransformAvailable());
}

TEST_F(GX3TextureUnitTest, ArchiveGates)
{
    // One archive and what the unit must hold after reading it. The rows sit on both sides of each
    // build at which the reading changes.
    struct Case
    {
        const char* what;
        // The build the entries are read as.
        double build;
        QVariantMap entries;
        QString dataRef;
        qint32 type;
        double scale;
        double factor;
        // True when the old scale factor is left as it was read and still has to be converted at
        // first use.
        bool needsSetup;
    };
    const QString absolute = QStringLiteral("/Users/me/Textures/oak.png");
    // With tile scale 2.0 and effect factor 2.0, build 689 keeps both and asks for the later
    // conversion, 690 and 691 store 2.0 x 2.0 = 4.0 with a factor of 1.0, and 692 keeps both as
    // they are. At build 650 types 0 and 2 turn into type 1 and their scale of 2.0 gives way to
    // 0.5, while 691 keeps the 2.0 of a type 1.
    const Case cases[] = {
        {"601 cuts an absolute path", 601, {{"texture dataRef", absolute}, {"texture type", 3}}, "oak.png", 3, 0.5, 1.0, false},
        {"602 keeps it", 602, {{"texture dataRef", absolute}, {"texture type", 3}}, absolute, 3, 0.5, 1.0, false},
        {"650 type 0 covers at 0.5", 650, {{"texture type", 0}, {"texture scale", 2.0}}, "", 1, 0.5, 1.0, false},
        {"650 type 2 covers at 0.5", 650, {{"texture type", 2}, {"texture scale", 2.0}}, "", 1, 0.5, 1.0, false},
        {"691 keeps a cover scale", 691, {{"texture type", 1}, {"texture scale", 2.0}}, "", 1, 2.0, 1.0, false},
        {"no type covers", 1094, {}, "", 1, 0.5, 1.0, false},
        {"689 tile converts on use", 689, {{"texture type", 4}, {"texture scale", 2.0}, {"effect scale factor", 2.0}}, "", 4, 2.0, 2.0, true},
        {"690 tile folds the factor", 690, {{"texture type", 4}, {"texture scale", 2.0}, {"effect scale factor", 2.0}}, "", 4, 4.0, 1.0, false},
        {"691 tile folds the factor", 691, {{"texture type", 4}, {"texture scale", 2.0}, {"effect scale factor", 2.0}}, "", 4, 4.0, 1.0, false},
        {"692 tile keeps both", 692, {{"texture type", 4}, {"texture scale", 2.0}, {"effect scale factor", 2.0}}, "", 4, 2.0, 2.0, false},
    };
    for (const Case& c : cases) {
        GX3TextureUnit unit;
        // The entries of the case are added to the unit's name, so a row lists only what it is
        // about.
        QVariantMap dict{{QStringLiteral("unit name"), QStringLiteral("textureUnit")}};
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            dict.insert(it.key(), it.value());
        // Stops at a refused archive, since the values below would then only be those of a new
        // unit.
        ASSERT_TRUE(unit.deserialize(dict, c.build)) << c.what;
        EXPECT_EQ(unit.dataRef(), c.dataRef) << c.what;
        EXPECT_EQ(unit.type(), c.type) << c.what;
        EXPECT_DOUBLE_EQ(unit.textureScale(), c.scale) << c.what;
        EXPECT_DOUBLE_EQ(unit.scaleFactor(), c.factor) << c.what;
        EXPECT_EQ(unit.scaleFactorNeedsSetup(), c.needsSetup) << c.what;
    }
}

TEST_F(GX3TextureUnitTest, KeyColourTurnsIntoAShiftBelow700AndIsReadAsOneFrom700)
{
    // 699: the key colour of the old archive against the texture's own.
    GX3TextureUnit old;
    // The archive asks for red while the oak picture is green, so the difference between the two
    // has to be kept as a shift with three components.
    ASSERT_TRUE(old.deserialize({{QStringLiteral("unit name"), QStringLiteral("textureUnit")},
                                 {QStringLiteral("texture dataRef"), QStringLiteral("Wood/oak.png")},
                                 {QStringLiteral("texture key color"), QStringLiteral("1 0 0 1")}},
                                699));
    ASSERT_TRUE(old.colorsShift().has_value());
    EXPECT_EQ(old.colorsShift()->count(), 3);

    GX3TextureUnit current;
    // From build 700 the stored shift is taken as it stands. The key colour beside it would lead
    // to other numbers, so exact values show that it did not take part.
    ASSERT_TRUE(current.deserialize({{QStringLiteral("unit name"), QStringLiteral("textureUnit")},
                                     {QStringLiteral("texture color shift"), QStringLiteral("[0.25 0 -0.5]")},
                                     {QStringLiteral("texture key color"), QStringLiteral("1 0 0 1")}},
                                    700));
    ASSERT_TRUE(current.colorsShift().has_value());
    EXPECT_DOUBLE_EQ(current.colorsShift()->x(), 0.25);
    EXPECT_DOUBLE_EQ(current.colorsShift()->z(), -0.5);
    // The archive holds the shift as text in the vector's own notation, the form in which it was
    // read above.
    EXPECT_EQ(current.serialize().value(QStringLiteral("texture color shift")).toString(),
              current.colorsShift()->stringRepresentation());

    // Setting the dominant colour itself stores a zero shift.
    GX3TextureUnit unit;
    // Wanted colour and own colour are the same here, so their difference is zero; it must still
    // be stored as a shift and not left unset.
    unit.setKeyColor(unit.keyColor());
    ASSERT_TRUE(unit.colorsShift().has_value());
    // The absolute values are added so that a positive and a negative component cannot cancel out.
    EXPECT_NEAR(std::abs(unit.colorsShift()->x()) + std::abs(unit.colorsShift()->y()) + std::abs(unit.colorsShift()->z()),
                0.0, 1e-6);
}

TEST_F(GX3TextureUnitTest, CoverScalesByItsFactorAndPansByHalfTheOverhang)
{
    const QSizeF texture(10, 10);
    // To cover 40 x 20 a 10 x 10 texture has to grow by the larger ratio, 40 / 10 = 4, which gives
    // 40 x 40 at factor 1. Centred on (25, 10), this starts at (5, -10).
    const QRectF target(5, 0, 40, 20);
    struct Case
    {
        double scale;
        QPointF phase;
        QRectF expected;
    };
    // The factor is twice the scale but not below 1: 0.3 gives 1 and a size of 40 x 40, 0.75 gives
    // 1.5 and 60 x 60. A phase of 1 moves by half the overhang, so with 60 - 40 = 20 the left edge
    // goes from -5 to 5. In the last row the phase 5 counts as 1, and -1 moves down by half of 60
    // - 20 = 40, from -20 to -40.
    const Case cases[] = {
        {0.3, {0, 0}, QRectF(5, -10, 40, 40)},
        {0.75, {0, 0}, QRectF(-5, -20, 60, 60)},
        {0.3, {1, 0}, QRectF(5, -10, 40, 40)},     // no horizontal overhang at factor 1
        {0.75, {1, 0}, QRectF(5, -20, 60, 60)},    // half the overhang (20) to the right
        {0.75, {5, -1}, QRectF(5, -40, 60, 60)},   // clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(GX3TextureUnit::coverRect(texture, target, c.scale, c.phase), c.expected) << c.scale << " " << c.phase.x();
}

TEST_F(GX3TextureUnitTest, FillIsKeptWhereTheContentIsAndIsBlackInADepthMap)
{
    GX3TextureUnit unit;
    unit.setDataRef(QStringLiteral("Wood/oak.png"));
    // Content: the left half of the 20 x 10 rectangle at (2, 2).
    const CIImage flat = CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(QRectF(2, 2, 10, 10));
    for (const bool depth : {false, true}) {
        // The full rectangle is passed on purpose: cutting the fill down to the content is the
        // unit's task.
        const CIImage fill = unit.ciImageForRect(QRectF(2, 2, 20, 10), 1.0, flat, depth, false);
        ASSERT_FALSE(fill.isEmpty());
        const QImage pixels = CIContext().createImage(fill, QRectF(0, 0, 24, 14));
        // Both points lie in the rectangle to fill, but only the first lies on the content.
        const QColor inside = core3test::at(pixels, 5, 5);
        const QColor outside = core3test::at(pixels, 15, 5);
        // Coverage must be the same with and without depth; only the colour differs, black for the
        // depth map and the green of the texture otherwise.
        EXPECT_EQ(inside.alpha(), 255);
        EXPECT_EQ(outside.alpha(), 0);
        if (depth)
            EXPECT_EQ(inside.rgb(), QColor(Qt::black).rgb());
        else
            EXPECT_GT(inside.green(), 200);
    }
}

TEST_F(GX3TextureUnitTest, ZeroTileScaleOrMissingTextureGivesNoFill)
{
    const CIImage flat = CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(QRectF(0, 0, 10, 10));
    GX3TextureUnit unit;
    // A new unit tiles, and tiles of scale 0 have no extent. The result must be an empty image.
    unit.setTextureScale(0.0);
    EXPECT_TRUE(unit.ciImageForRect(QRectF(0, 0, 10, 10), 1.0, flat, false, false).isEmpty());

    GX3TextureUnit bare;
    // The texture is set directly, past any reference, so the fallback to the default picture does
    // not come into play.
    bare.setTexture(Image(QSizeF(0, 0)));
    // Opened before the rendering call, so that the message about the texture's size is caught.
    core3test::LogCapture log;
    EXPECT_TRUE(bare.ciImageForRect(QRectF(0, 0, 10, 10), 1.0, flat, false, false).isEmpty());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("zero size")));
}

TEST_F(GX3TextureUnitTest, ReferencesOutsideTheAllowedFoldersFallBackToTheDefault)
{
    writeFile(path(QStringLiteral("elsewhere/secret.png")), QByteArray());
    GX3TextureUnit unit;
    core3test::LogCapture log;
    // First an absolute path outside the textures folder, then a relative one that climbs out of
    // it. Both must leave the unit with the 4 x 2 default.
    unit.setDataRef(path(QStringLiteral("elsewhere/secret.png")));
    EXPECT_EQ(unit.textureSize(), QSizeF(4, 2));
    unit.setDataRef(QStringLiteral("../../elsewhere/secret.png"));
    EXPECT_EQ(unit.textureSize(), QSizeF(4, 2));
}

TEST_F(GX3TextureUnitTest, CompositionIsKeptAndWrittenBackButNeverRun)
{
    // The length is given by hand: 18 characters of text and two control bytes make 20. It has to
    // be adapted when the literal changes.
    const QByteArray composition("composition bytes \x01\x02", 20);
    GX3TextureUnit unit;
    unit.setDataRef(QStringLiteral("Wood/oak.png"));
    // The archive carries both a colour shift and a composition, so that the rendering below can
    // tell which of the two counts.
    ASSERT_TRUE(unit.deserialize({{QStringLiteral("unit name"), QStringLiteral("textureUnit")},
                                  {QStringLiteral("texture dataRef"), QStringLiteral("Wood/oak.png")},
                                  {QStringLiteral("texture type"), 4},
                                  {QStringLiteral("texture color shift"), QStringLiteral("[0.5 0 0]")},
                                  {QStringLiteral("composition in effect"), composition}},
                                 1094));
    // The bytes must come back unchanged, although the unit does nothing with them but keep them.
    EXPECT_EQ(unit.serialize().value(QStringLiteral("composition in effect")).toByteArray(), composition);
    // With the composition on the texture shows unrecoloured.
    Image texture = unit.texture();
    // One pixel is enough, as the oak picture is of one colour.
    const QImage on = CIContext().createImage(unit.imageAfterFilterForImage(texture), QRectF(0, 0, 1, 1));
    EXPECT_GT(on.pixelColor(0, 0).green(), 200);
    // With the post effect off the stored shift of 0.5 in the first component takes hold, so the
    // pixel must differ from the one before.
    unit.setApplyPostEffect(false);
    const QImage off = CIContext().createImage(unit.imageAfterFilterForImage(texture), QRectF(0, 0, 1, 1));
    EXPECT_NE(off.pixelColor(0, 0), on.pixelColor(0, 0));

    // A composition path is read only inside the compositions folder.
    const QString folder = GXWorkspace::pathToQuartzCompositions();
    // Both files exist and hold different text, so the data read tells which of them was opened.
    writeFile(folder + QStringLiteral("/glow.qtz"), "inside");
    writeFile(path(QStringLiteral("outside.qtz")), "outside");
    EXPECT_TRUE(unit.setPostEffectPath(QStringLiteral("glow.qtz")));
    EXPECT_EQ(unit.postEffectData(), QByteArray("inside"));
    // A refused path returns false and leaves the data of the last accepted one in place, which
    // the check at the end confirms.
    EXPECT_FALSE(unit.setPostEffectPath(path(QStringLiteral("outside.qtz"))));
    EXPECT_FALSE(unit.setPostEffectPath(QStringLiteral("../outside.qtz")));
    EXPECT_EQ(unit.postEffectData(), QByteArray("inside"));
}

TEST_F(GX3TextureUnitTest, VectorDrawingFillsTheOutlineOnly)
{
    // The outline covers only the left half of the layer's 20 x 10 bounds.
    auto layer = core3test::plainLayer(QRectF(0, 0, 20, 10), BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 10)));
    GX3TextureUnit* unit = layer->styleUnit2D()->textureUnit();
    unit->setDataRef(QStringLiteral("Wood/oak.png"));
    // The unit gets at the layer's outline through its provider, so without one there would be
    // nothing to fill.
    ASSERT_NE(unit->dataProvider(), nullptr);
    QImage drawn(24, 14, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content; cleared to transparent, it shows what the drawing
    // touched.
    drawn.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter painter(&drawn);
        // Together the two calls turn y into 14 - y, so the unit draws with y pointing up: its
        // lower edge at 2 lands on image row 12.
        painter.translate(0, 14);
        painter.scale(1, -1);
        unit->draw(painter, QRectF(2, 2, 20, 10), 1.0f, QRectF());
    }
    const QColor inside = core3test::at(drawn, 5, 5);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_GT(inside.green(), 200);
    // The point (1, 1) lies just outside the drawn rectangle, which begins at 2, and must stay
    // untouched.
    EXPECT_EQ(core3test::at(drawn, 1, 1).alpha(), 0);
}

// The layers of a document that name one texture file of its package share
// one decoded picture of it; a file that changed is read again.
TEST_F(GX3TextureUnitTest, UnitsNamingOnePackagedFileShareItsPicture)
{
    const QString package = GXWorkspace::texturesFolder() + QStringLiteral("/../Package");
    // References are relative to the Resources folder of the package, so this file is named
    // "Pasted/shared.png" below.
    const QString file = package + QStringLiteral("/Resources/Pasted/shared.png");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file, "PNG"));
    // Shared pictures outlive a single unit, so leftovers of another test are dropped first. The
    // counter keeps running, and only differences from this reading are compared.
    GX3UnitPictures::clearSharedPictures();
    const quint64 readsBefore = GX3UnitPictures::sharedPictureReads();

    std::vector<std::unique_ptr<GX3TextureUnit>> units;
    std::vector<std::shared_ptr<GX3DataProvider2D>> providers;
    for (int i = 0; i < 5; ++i) {
        // Each unit gets a provider of its own, as if it sat in another layer. The sharing
        // therefore cannot come from a common provider, only from the file behind the reference.
        auto provider = std::make_shared<GX3DataProvider2D>();
        provider->setPackageFolder(package);
        auto unit = std::make_unique<GX3TextureUnit>();
        unit->assignDataProvider(provider);
        unit->setDataRef(QStringLiteral("Pasted/shared.png"));
        // Keeps the provider alive beyond this turn of the loop, whatever hold the unit has on it.
        providers.push_back(provider);
        units.push_back(std::move(unit));
    }
    // Asking for the size makes all five units load their picture before the reads are counted;
    // one read must have been enough.
    for (const auto& unit : units)
        ASSERT_EQ(unit->textureSize(), QSizeF(32, 16));
    EXPECT_EQ(GX3UnitPictures::sharedPictureReads() - readsBefore, 1u);
    EXPECT_TRUE(units[0]->texture().isSameImage(units[4]->texture()));

    // Written again: the next unit to ask reads it anew.
    QImage changed(20, 20, QImage::Format_RGB32);
    changed.fill(Qt::yellow);
    ASSERT_TRUE(changed.save(file, "PNG"));
    {
        // The file was rewritten within moments, and a coarse file clock might give it the same
        // time as before. Moving the time 60 seconds ahead makes the change certain to show.
        // Setting it needs an open file, and ReadWrite opens it without emptying it.
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        written.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    auto provider = std::make_shared<GX3DataProvider2D>();
    provider->setPackageFolder(package);
    GX3TextureUnit later;
    later.assignDataProvider(provider);
    later.setDataRef(QStringLiteral("Pasted/shared.png"));
    // The new unit must see the new content at the price of exactly one more read, two in all.
    EXPECT_EQ(later.textureSize(), QSizeF(20, 20));
    EXPECT_EQ(GX3UnitPictures::sharedPictureReads() - readsBefore, 2u);
}

// A package's own picture is used; a name the package does not hold, or one
// that leads out of it through a link, is the library's or the default.
TEST_F(GX3TextureUnitTest, PackagedReferencesStayInsideThePackage)
{
    // The package and the outside folder lie next to each other, so the link made below really
    // leads out of the package.
    const QString package = GXWorkspace::texturesFolder() + QStringLiteral("/../LinkedPackage");
    const QString outside = GXWorkspace::texturesFolder() + QStringLiteral("/../Outside");
    QDir().mkpath(package + QStringLiteral("/Resources/Pasted"));
    QDir().mkpath(outside);
    QImage own(8, 8, QImage::Format_RGB32);
    own.fill(Qt::blue);
    ASSERT_TRUE(own.save(package + QStringLiteral("/Resources/Pasted/own.png"), "PNG"));
    // With 12 x 12 this picture differs from the package's own 8 x 8 and from the default, so
    // following the link would give itself away by the size.
    QImage foreign(12, 12, QImage::Format_RGB32);
    foreign.fill(Qt::red);
    ASSERT_TRUE(foreign.save(outside + QStringLiteral("/foreign.png"), "PNG"));
    // The target is absolute because a relative one would be resolved from the folder that holds
    // the link. After this, "Escape/foreign.png" looks like a name inside the package although its
    // file is elsewhere.
    ASSERT_TRUE(QFile::link(QDir(outside).absolutePath(), package + QStringLiteral("/Resources/Escape")));
    GX3UnitPictures::clearSharedPictures();

    // A unit without provider or reference shows the default texture. Its size is measured here
    // and not written down, so the cases follow if the default changes.
    GX3TextureUnit standalone;
    const QSizeF fallback = standalone.textureSize();
    const struct
    {
        QString reference;
        QSizeF size;
    } cases[] = {{QStringLiteral("Pasted/own.png"), QSizeF(8, 8)},
                 {QStringLiteral("Pasted/missing.png"), fallback},
                 {QStringLiteral("Escape/foreign.png"), fallback}};
    core3test::LogCapture log;
    for (const auto& c : cases) {
        // Adds the reference to the message of any check that fails in this turn.
        SCOPED_TRACE(c.reference.toStdString());
        auto provider = std::make_shared<GX3DataProvider2D>();
        provider->setPackageFolder(package);
        GX3TextureUnit unit;
        unit.assignDataProvider(provider);
        unit.setDataRef(c.reference);
        EXPECT_EQ(unit.textureSize(), c.size);
    }
}

// A drawing used as a tile repeats at its own size (times the tile scale),
// like a picture of that many pixels: its rendering for the engine, made
// larger for sharpness, is no bigger tile. Here a 10-point drawing whose left
// half is red and right half blue, tiled over a 40-point-wide content.
TEST_F(GX3TextureUnitTest, ADrawingTilesAtItsOwnSize)
{
    const QString file = GXWorkspace::texturesFolder() + QStringLiteral("/Vector_tile/halves.svg");
    writeFile(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                    "<rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" fill=\"#ff0000\"/>"
                    "<rect x=\"5\" y=\"0\" width=\"5\" height=\"10\" fill=\"#0000ff\"/></svg>");
    GX3TextureUnit unit;
    unit.setDataRef(QStringLiteral("Vector_tile/halves.svg"));
    // The size is that of the drawing itself, not of the larger rendering made from it.
    ASSERT_EQ(unit.textureSize(), QSizeF(10, 10));
    // Opaque content over the whole 40 x 10, so that all four tiles are visible.
    const CIImage flat = CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(QRectF(0, 0, 40, 10));
    const CIImage fill = unit.ciImageForRect(QRectF(0, 0, 40, 10), 1.0, flat, false, false);
    ASSERT_FALSE(fill.isEmpty());
    const QImage pixels = CIContext().createImage(fill, QRectF(0, 0, 40, 10));
    // In each tile the points at 2 and 7 lie in the middle of the red and the blue half, away from
    // the edges where smoothing mixes the colours; for the last tile they are at 32 and 37. Had
    // the tile been 20 wide, the point at 7 would still be red.
    for (int tile = 0; tile < 4; ++tile) {
        SCOPED_TRACE(tile);
        const QColor left = core3test::at(pixels, tile * 10 + 2, 5);
        const QColor right = core3test::at(pixels, tile * 10 + 7, 5);
        // The limits of 200 and 60 leave room for small shifts in colour from scaling and
        // conversion.
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
}
