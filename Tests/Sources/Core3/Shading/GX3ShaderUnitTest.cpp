/*
 * Exercises a shading unit from archive to pixels: reading and writing its settings, locating its
 * material file and lighting a silhouette. The archive tests pass hand-built maps and a build
 * number to deserialize and inspect the result. The rendering tests first write a small image into
 * the fixture's workspace, set it as the material and then compare single pixels. The last tests
 * reach the unit through a layer's style, which supplies the outline to draw and records whether a
 * change has invalidated it.
 */
#include "Sources/Core3/Shading/GX3ShaderUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <QBuffer>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class GX3ShaderUnitTest : public GXWorkspaceFixture
{
protected:
    // A 16 x 16 image ball, plain `color`.
    static QString writeBall(const QString& file, const QColor& color)
    {
        // QImage::save does not create folders, so the parent has to exist first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(color);
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed save is
        // only recorded and the path is returned all the same.
        EXPECT_TRUE(picture.save(file, "PNG"));
        return file;
    }
    static QVariantMap archive(const QVariantMap& entries)
    {
        QVariantMap dict{{QStringLiteral("unit name"), QStringLiteral("shaderUnit")}};
        for (auto it = entries.begin(); it != entries.end(); ++it)
            dict.insert(it.key(), it.value());
        return dict;
    }
    // A white disc of radius 6 in a 20 x 20 content at (4, 4).
    static CIImage flatDisc()
    {
        // The 28 pixels are the 20 of the content plus a margin of 4 on each side, which puts the
        // centre at 14.
        QImage disc(28, 28, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(14, 14), 6, 6);
        painter.end();
        return CIImage::imageWithQImage(disc);
    }
};

} // namespace

TEST_F(GX3ShaderUnitTest, RotateKeepsTheRemainderWithItsSign)
{
    GX3ShaderUnit unit;
    // Whole turns are dropped as fmod does it, not wrapped into 0 to 360: -370 gives -10 rather
    // than 350.
    for (const auto& [in, out] : {std::pair{370.0, 10.0}, {-30.0, -30.0}, {-370.0, -10.0}, {720.0, 0.0}}) {
        unit.setRotate(in);
        EXPECT_DOUBLE_EQ(unit.rotate(), out) << in;
    }
    // The comparison allows only a few units in the last place, so it pins the short constant
    // 3.14159; a conversion with full-precision pi would fail.
    EXPECT_DOUBLE_EQ(GX3ShaderUnit::filterAngle(90.0), 90.0 / 180.0 * 3.14159);
}

TEST_F(GX3ShaderUnitTest, ArchiveGates)
{
    // One archive, the build it is read as, and the values expected afterwards. A value that a row
    // does not store stays at its default, such as a depth of 4.
    struct Case
    {
        const char* what;
        double build;
        QVariantMap entries;
        double rotate;
        qint32 shape;
        double reliefBlur;
        double depth;
    };
    const QVariantMap material{{"shader category", "Shaders/Basic"}, {"shader title", "Gold.png"}};
    auto with = [&](QVariantMap extra) {
        for (auto it = material.begin(); it != material.end(); ++it)
            extra.insert(it.key(), it.value());
        return extra;
    };
    const QVariantMap relief{{"unit name", "maskUnit"}, {"blur", 2.0}};
    // Rows come in pairs on both sides of a change in meaning. At build 526 a rotation of 0.25 is
    // a fraction of a turn and becomes 0.25 x 360 = 90 degrees; at 527 it is taken as it stands.
    // Shape numbers are translated at 526 (4 to 2, 0 to 1, 2 to 0) but not at 527. A relief blur
    // of 2 reads as 3 at 821 and as 2 at 822.
    const Case cases[] = {
        {"526 rotate", 526, with({{"shader rotate", 0.25}}), 90.0, 0, 0.0, 4.0},
        {"527 rotate", 527, with({{"shader rotate", 0.25}}), 0.25, 0, 0.0, 4.0},
        {"526 shape 4", 526, with({{"shader shape", 4}}), 0.0, 2, 0.0, 4.0},
        {"526 shape 0", 526, with({{"shader shape", 0}}), 0.0, 1, 0.0, 4.0},
        {"526 shape 2", 526, with({{"shader shape", 2}}), 0.0, 0, 0.0, 4.0},
        {"527 shape 4", 527, with({{"shader shape", 4}}), 0.0, 4, 0.0, 4.0},
        {"821 relief blur", 821, {{"Shader Relief Texture", relief}}, 0.0, 0, 3.0, 4.0},
        {"822 relief blur", 822, {{"Shader Relief Texture", relief}}, 0.0, 0, 2.0, 4.0},
        {"depth read", 1094, with({{"shader depth", 7.0}}), 0.0, 0, 0.0, 7.0},
    };
    for (const Case& c : cases) {
        GX3ShaderUnit unit;
        ASSERT_TRUE(unit.deserialize(archive(c.entries), c.build)) << c.what;
        EXPECT_DOUBLE_EQ(unit.rotate(), c.rotate) << c.what;
        EXPECT_EQ(unit.shaderShape(), c.shape) << c.what;
        EXPECT_DOUBLE_EQ(unit.reliefMaskUnit()->blur(), c.reliefBlur) << c.what;
        EXPECT_DOUBLE_EQ(unit.depth(), c.depth) << c.what;
        // The relief rows name no material, so there may be no shader to ask. Where there is one,
        // it must have received the same translated shape as the unit.
        if (unit.shader()) {
            EXPECT_EQ(unit.shader()->shaderShape(), c.shape) << c.what;
        }
    }
}

TEST_F(GX3ShaderUnitTest, UnitWithoutMaterialWritesNoneOfTheSevenKeys)
{
    GX3ShaderUnit unit;
    // Even a fresh unit has a relief mask with a default texture, so there is relief data to write
    // without any material.
    EXPECT_EQ(unit.reliefMaskUnit()->dataRef(), QStringLiteral("Masks/Clouds.jpg"));
    const QVariantMap written = unit.serialize();
    for (const QString& key : {GX3ShaderUnit::key_category, GX3ShaderUnit::key_title, GX3ShaderUnit::key_depth,
                               GX3ShaderUnit::key_radiusHFFM, GX3ShaderUnit::key_rotate, GX3ShaderUnit::key_angleHue,
                               GX3ShaderUnit::key_shape})
        EXPECT_FALSE(written.contains(key)) << key.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("hasReliefTexture")));
    EXPECT_TRUE(written.contains(GX3ShaderUnit::key_reliefTexture));
    // Reading the map back shows that the absent keys are tolerated: depth falls back to 4 and no
    // shader is created.
    GX3ShaderUnit read;
    ASSERT_TRUE(read.deserialize(written, 1094));
    EXPECT_DOUBLE_EQ(read.depth(), 4.0);
    EXPECT_EQ(read.shader(), nullptr);
}

TEST_F(GX3ShaderUnitTest, MaterialPathsMapToCategoryAndTitle)
{
    GX3ShaderUnit unit;
    // The folder below the content path becomes the category and the file name becomes the title,
    // so the absolute location stays out of the archive.
    unit.setPathToShaderFile(GXWorkspace::contentPath() + QStringLiteral("/Shaders/Metal/Gold.xml"));
    QVariantMap saved = unit.saveData();
    EXPECT_EQ(saved.value(GX3ShaderUnit::key_category).toString(), QStringLiteral("Shaders/Metal"));
    EXPECT_EQ(saved.value(GX3ShaderUnit::key_title).toString(), QStringLiteral("Gold.xml"));
    EXPECT_EQ(saved.size(), 7);

    // The user's folder is stored under a fixed category, wherever that folder really is.
    unit.setPathToShaderFile(GXPreferencesController::folderCustomShaders() + QStringLiteral("/Mine.xml"));
    saved = unit.saveData();
    EXPECT_EQ(saved.value(GX3ShaderUnit::key_category).toString(), QStringLiteral("Shaders/Custom"));
    EXPECT_EQ(saved.value(GX3ShaderUnit::key_title).toString(), QStringLiteral("Mine.xml"));

    struct Case
    {
        QString category;
        QString title;
        QString path; // empty: refused
    };
    // Reading is more lenient than writing: "Custom" alone means the user's folder, a leading
    // "Content/" is dropped and a missing ".xml" is added. A ".." in the category or the title, or
    // an absolute category, leaves the path empty.
    const Case cases[] = {
        {"Custom", "My Ball", GXPreferencesController::folderCustomShaders() + "/My Ball.xml"},
        {"Content/Shaders/Metal", "Gold.xml", "Shaders/Metal/Gold.xml"},
        {"Shaders/Metal", "Gold", "Shaders/Metal/Gold.xml"},
        {"Shaders/../../..", "Gold.xml", ""},
        {"Custom", "../Gold.xml", ""},
        {"/etc", "passwd", ""},
    };
    for (const Case& c : cases) {
        GX3ShaderUnit read;
        // The capture has to exist before deserialize runs. A refused path is logged, yet
        // deserialize still returns true, so one bad material does not reject the whole unit.
        core3test::LogCapture log;
        ASSERT_TRUE(read.deserialize(archive({{"shader category", c.category}, {"shader title", c.title}}), 1094));
        EXPECT_EQ(read.pathToShaderFile(), c.path) << c.category.toStdString();
        if (c.path.isEmpty()) {
            EXPECT_FALSE(log.messages().isEmpty());
        }
    }
}

TEST_F(GX3ShaderUnitTest, OldEmbeddedShaderIsWrittenUnderANewNameNotIntoTheCustomFolder)
{
    const QString custom = GXPreferencesController::folderCustomShaders() + QStringLiteral("/Gold.xml");
    // Occupies the name beforehand, so that writing the embedded shader under its own title would
    // show up as lost text.
    writeFile(custom, "the user's own shader");
    GX3ShaderUnit unit;
    ASSERT_TRUE(unit.deserialize(archive({{"shader category", "Custom"},
                                          {"shader title", "Gold.xml"},
                                          {"shader file", QVariantMap{{"version", 3}, {"azimuth", 0.5}}}}),
                                 526));
    EXPECT_EQ(readFile(custom), QByteArray("the user's own shader"));
    const QString path = unit.pathToShaderFile();
    EXPECT_TRUE(path.contains(QStringLiteral("Gold_img"))) << path.toStdString();
    // The stored path is resolved to a real file before it is read; the azimuth of 0.5 then proves
    // that the embedded settings reached the disk.
    const Result<QString> file = GXShaderCalculator::resolveShaderFile(path);
    ASSERT_TRUE(file) << file.error().toStdString();
    EXPECT_TRUE(file->startsWith(GXWorkspace::getSandboxResourcesPath()));
    EXPECT_EQ(GXWorkspace::readCustomShaderDictionaryFromFile(*file).value(QStringLiteral("azimuth")).toDouble(), 0.5);
}

TEST_F(GX3ShaderUnitTest, ImageBallIsTheMaterialAndDescriptionsAreRendered)
{
    writeBall(GXWorkspace::shadersPath() + QStringLiteral("/Basic/Red.png"), Qt::red);
    GX3Shader ball;
    ball.setPath(QStringLiteral("Shaders/Basic/Red.png"));
    const CIImage image = ball.shaderImage();
    ASSERT_FALSE(image.isEmpty());
    // An image file serves as the material unchanged, so the extent is its own 16 x 16.
    EXPECT_EQ(image.extent(), QRectF(0, 0, 16, 16));
    EXPECT_TRUE(ball.cacheValid());
    // A new shape must drop the cached image, or the next request could return the ball in its old
    // shape.
    ball.setShaderShape(1);
    EXPECT_FALSE(ball.cacheValid());

    // A colour ball is rendered: the lit 1024-pixel disc, not its miniature.
    QImage miniature(8, 4, QImage::Format_RGB32);
    // At 8 x 4 the miniature cannot be mistaken for the rendered 1024-pixel square.
    miniature.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    miniature.save(&buffer, "PNG");
    const QString description = GXWorkspace::shadersPath() + QStringLiteral("/Basic/Blue.xml");
    writeFile(description, GXWorkspace::XMLData(QVariantMap{{"version", 3}, {"elevation", 1.0}, {"miniature", png}}));
    GX3Shader blue;
    blue.setPath(description);
    EXPECT_EQ(blue.shaderImage().extent(), QRectF(0, 0, 1024, 1024));
    // Nothing readable: no image, logged.
    GX3Shader none;
    none.setPath(QStringLiteral("Shaders/Basic/None.xml"));
    // Capturing starts after setPath, so the error found below comes from asking for the image.
    core3test::LogCapture log;
    EXPECT_TRUE(none.shaderImage().isEmpty());
    EXPECT_TRUE(log.messages().join(' ').contains(QStringLiteral("error reading file")));
}

TEST_F(GX3ShaderUnitTest, FillFollowsHueAndDepthMapSettings)
{
    writeBall(GXWorkspace::shadersPath() + QStringLiteral("/Basic/Red.png"), Qt::red);
    GX3ShaderUnit unit;
    unit.setPathToShaderFile(QStringLiteral("Shaders/Basic/Red.png"));
    const CIImage flat = flatDisc();
    const QRectF rect(4, 4, 20, 20);
    // The fourth argument picks the result: true returns the depth map, false the shaded image,
    // both from the same silhouette.
    const CIImage depth = unit.ciImageForRect(rect, 1.0, flat, true, false);
    const CIImage shaded = unit.ciImageForRect(rect, 1.0, flat, false, false);
    ASSERT_FALSE(shaded.isEmpty());
    const QImage heightField = CIContext().createImage(depth, QRectF(0, 0, 28, 28));
    const QImage lit = CIContext().createImage(shaded, QRectF(0, 0, 28, 28));
    // The depth map is the height field: grey, highest in the middle.
    const QColor middle = core3test::at(heightField, 14, 14);
    EXPECT_EQ(middle.red(), middle.green());
    // Pixel 9 lies about 4.5 from the centre, within the radius of 6, so this compares two heights
    // on the disc and not the disc with its background.
    EXPECT_GT(middle.red(), core3test::at(heightField, 9, 14).red());
    // Lit by a red ball.
    const QColor litMiddle = core3test::at(lit, 14, 14);
    EXPECT_GT(litMiddle.red(), litMiddle.blue());

    // Hue 0 leaves the material alone; a turn of pi makes red cyan; NaN goes
    // through the filter too.
    unit.setAngleHue(std::numbers::pi);
    const QColor turned = core3test::at(CIContext().createImage(unit.ciImageForRect(rect, 1.0, flat, false, false),
                                                               QRectF(0, 0, 28, 28)),
                                        14, 14);
    EXPECT_GT(turned.blue(), turned.red());
    unit.setAngleHue(std::nan(""));
    // NaN is unequal even to itself, so an equality check could not show that the setter kept it.
    EXPECT_TRUE(std::isnan(unit.angleHue()));
    EXPECT_FALSE(unit.ciImageForRect(rect, 1.0, flat, false, false).isEmpty());
}

TEST_F(GX3ShaderUnitTest, DrawingPathMatchesTheComposedImage)
{
    writeBall(GXWorkspace::shadersPath() + QStringLiteral("/Basic/Red.png"), Qt::red);
    // The oval has radius 6 around (10, 10); moved by the origin of rect it is centred on (14,
    // 14).
    auto layer = core3test::plainLayer(QRectF(0, 0, 20, 20), BezierPath::bezierPathWithOvalInRect(QRectF(4, 4, 12, 12)));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    GX3ShaderUnit* unit = style->shaderUnit();
    unit->setPathToShaderFile(QStringLiteral("Shaders/Basic/Red.png"));
    ASSERT_NE(unit->dataProvider(), nullptr);
    const QRectF rect(4, 4, 20, 20);

    QImage drawn(28, 28, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // The transform maps y to 28 - y, turning Qt's downward axis into the upward one of Core
        // Image, so the two results can be compared pixel by pixel. The block ends the painter
        // before the image is read.
        QPainter painter(&drawn);
        painter.translate(0, 28);
        painter.scale(1, -1);
        unit->draw(painter, rect, 1.0f, QRectF(), false, true);
    }
    EXPECT_TRUE(unit->cacheValid());
    // The composed image from the same silhouette.
    QImage silhouette(28, 28, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, 28);
        painter.scale(1, -1);
        const std::optional<BezierPath> outline = unit->dataProvider()->bezierPathForSize(rect.size());
        ASSERT_TRUE(outline.has_value());
        // The outline is made for a size alone, so it has to be moved to where rect starts.
        painter.fillPath(outline->toQPainterPath().translated(rect.topLeft()), Qt::white);
    }
    const QImage composed = CIContext().createImage(
        unit->ciImageForRect(rect, 1.0, CIImage::imageWithQImage(silhouette), false, false), QRectF(0, 0, 28, 28));
    EXPECT_GT(core3test::at(drawn, 14, 14).alpha(), 200);
    EXPECT_EQ(core3test::at(drawn, 2, 2).alpha(), 0);
    // The samples are the centre, a point off centre but inside the disc, and the empty margin.
    // The tolerance of 3 leaves room for rounding between the two routes.
    for (const QPoint& p : {QPoint(14, 14), QPoint(11, 16), QPoint(2, 2)}) {
        const QColor a = core3test::at(drawn, p.x(), p.y());
        const QColor b = core3test::at(composed, p.x(), p.y());
        EXPECT_NEAR(a.red(), b.red(), 3) << p.x() << "," << p.y();
        EXPECT_NEAR(a.alpha(), b.alpha(), 3) << p.x() << "," << p.y();
    }
}

TEST_F(GX3ShaderUnitTest, EveryParameterInvalidatesTheStyle)
{
    auto layer = core3test::rectangleLayer(QRectF(0, 0, 20, 20));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    GX3ShaderUnit* unit = style->shaderUnit();
    // The changes pile up on one unit, so their order matters: "material" must precede "material
    // shape", which calls through shader(), and the shape 2 set before the material existed is
    // what the shader must report at the end.
    const struct
    {
        const char* what;
        void (*change)(GX3ShaderUnit&);
    } cases[] = {
        {"depth", [](GX3ShaderUnit& u) { u.setDepth(5.0); }},
        {"radius", [](GX3ShaderUnit& u) { u.setRadiusHFFM(2.0); }},
        {"rotate", [](GX3ShaderUnit& u) { u.setRotate(45.0); }},
        {"hue", [](GX3ShaderUnit& u) { u.setAngleHue(1.0); }},
        {"shape", [](GX3ShaderUnit& u) { u.setShaderShape(2); }},
        {"relief on", [](GX3ShaderUnit& u) { u.setHasReliefTexture(true); }},
        {"relief scale", [](GX3ShaderUnit& u) { u.reliefMaskUnit()->setTextureScale(2.0); }},
        {"material", [](GX3ShaderUnit& u) { u.setPathToShaderFile(QStringLiteral("Shaders/Basic/Red.png")); }},
        {"material shape", [](GX3ShaderUnit& u) { u.shader()->setSize(3.0); }},
        {"the style's mask", [](GX3ShaderUnit& u) { u.maskUnit()->setIsMask(true); }},
    };
    for (const auto& c : cases) {
        // Made valid again before each change; otherwise the first invalidation would let the
        // later cases pass without doing anything.
        style->setCacheValid(true);
        c.change(*unit);
        EXPECT_FALSE(style->cacheValid()) << c.what;
    }
    // The unit hands out the style's own mask object, so a change made through either is seen by
    // both.
    EXPECT_EQ(unit->maskUnit(), style->maskUnit());
    EXPECT_EQ(unit->shader()->shaderShape(), 2);
    // Through the key path, as inspectors and undo reach it.
    EXPECT_TRUE(unit->setProperty("depth", 9.0));
    EXPECT_DOUBLE_EQ(unit->depth(), 9.0);
}
