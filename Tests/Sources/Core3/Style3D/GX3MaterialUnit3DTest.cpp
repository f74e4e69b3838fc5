// The 3D material's settings, archive and templates, apart from the engine.
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Tests/Support/TestPaths.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Fixture for the tests below. Each test gets the workspace set up by the base class, so pictures,
// templates and links are written to the test's own folders before a unit is asked to find them.
class GX3MaterialUnit3DTest : public GXWorkspaceFixture
{
protected:
    // Overriding replaces the base set-up, so it is called here first. The coders are registered
    // before the test body, as most tests write or read archives.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        registerCore3ArchiveCoders();
    }

    // A small picture of one colour inside the bundle's resources.
    void writePicture(const QString& relative, const QColor& color)
    {
        // QImage::save does not create folders, so the picture's parent folder has to be there
        // first.
        QDir().mkpath(QFileInfo(bundle(relative)).absolutePath());
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(color);
        // The suffix of the name picks the file format. PNG keeps the colour exactly, JPEG may
        // not, so tests that compare colours use PNG names. A failed assertion here leaves this
        // helper but does not stop the calling test.
        ASSERT_TRUE(picture.save(bundle(relative))) << relative.toStdString();
    }

    // Units name textures relative to Content/Textures, while bundle() wants the path from the
    // resources. Tests write with this prefix and then give the unit the bare name.
    QString textures(const QString& relative) const { return QStringLiteral("Content/Textures/") + relative; }
};

// Counts the invalidations a unit announces.
struct Invalidations
{
    // The lambda holds the address of this object, so it must stay where it was built; the QObject
    // member already forbids copying. Changes to valid add nothing, so tests may set the cache
    // valid freely between checks.
    explicit Invalidations(GX3Unit& unit)
    {
        QObject::connect(&unit, &GX3Unit::cacheValidChanged, &context, [this](bool valid) { count += valid ? 0 : 1; });
    }
    // Receiver of the connection. When it is destroyed the connection goes with it, so a unit that
    // outlives the counter no longer calls into it.
    QObject context;
    int count = 0;
};

} // namespace

// ---- Setters ---------------------------------------------------------------------

TEST_F(GX3MaterialUnit3DTest, SettersKeepTheirValuesInRange)
{
    // Each row sets one thing on a new unit and reads one number back. Flags and kinds are turned
    // into floats so that a single comparison serves all rows: 1.0 stands for a bump that is on,
    // 2.0 for normals made from a picture.
    const struct
    {
        const char* what;
        std::function<void(GX3MaterialUnit3D&)> set;
        std::function<float(const GX3MaterialUnit3D&)> get;
        float expected;
    } cases[] = {
        {"scale 0.5", [](auto& u) { u.setTextureScale(0.5f); }, [](auto& u) { return u.textureScale(); }, 1.0f},
        {"scale 20", [](auto& u) { u.setTextureScale(20.0f); }, [](auto& u) { return u.textureScale(); }, 20.0f},
        {"glass 1.4", [](auto& u) { u.setGlassTransparency(1.4f); }, [](auto& u) { return u.glassTransparency(); },
         1.0f},
        {"glass -0.2", [](auto& u) { u.setGlassTransparency(-0.2f); }, [](auto& u) { return u.glassTransparency(); },
         0.0f},
        {"glass 0.25", [](auto& u) { u.setGlassTransparency(0.25f); }, [](auto& u) { return u.glassTransparency(); },
         0.25f},
        {"toon 0.3 is cut to off", [](auto& u) { u.setShowToonGradient(0.3f); },
         [](auto& u) { return u.showToonGradient(); }, 0.0f},
        {"toon 1.0", [](auto& u) { u.setShowToonGradient(1.0f); }, [](auto& u) { return u.showToonGradient(); }, 1.0f},
        {"bump power switches the bump on", [](auto& u) { u.setBumpPower(0.2f); },
         [](auto& u) { return u.hasBumpMap() ? 1.0f : 0.0f; }, 1.0f},
        {"normal blur switches the bump on", [](auto& u) { u.setNormalGlossyness(0.2f); },
         [](auto& u) { return u.hasBumpMap() ? 1.0f : 0.0f; }, 1.0f},
        {"no normal-map file: normals from a picture", [](auto& u) { u.setNormalMapFileName(QString()); },
         [](auto& u) { return float(u.normalMapTextureKind()); }, 2.0f},
        {"a normal-map file", [](auto& u) {
             // Clearing the name first moves the kind to 2, as the row above shows. The 1 read
             // afterwards therefore comes from the second call and not from the state a new unit
             // starts in.
             u.setNormalMapFileName(QString());
             u.setNormalMapFileName(QStringLiteral("Normals/a.png"));
         },
         [](auto& u) { return float(u.normalMapTextureKind()); }, 1.0f},
    };
    for (const auto& c : cases) {
        GX3MaterialUnit3D unit;
        // Connected after construction, so what the constructor may announce is not counted.
        Invalidations invalidations(unit);
        c.set(unit);
        EXPECT_FLOAT_EQ(c.get(unit), c.expected) << c.what;
        // At least one invalidation is asked for, not exactly one, since a row may call more than
        // one setter. This also holds for values that are cut, such as toon 0.3, which ends at 0.
        EXPECT_GT(invalidations.count, 0) << c.what;
    }
}

// Turning the bump off changes the picture only if the bump had any strength. With strength zero
// the flag still changes, but the cache may stay.
TEST_F(GX3MaterialUnit3DTest, BumpSwitchInvalidatesOnlyWithStrength)
{
    GX3MaterialUnit3D unit;
    Invalidations invalidations(unit);
    unit.setHasBumpMap(true);
    EXPECT_EQ(invalidations.count, 1);
    unit.setBumpPower(0.0f);
    // Taken after the power was set, because setting the power invalidates by itself. What is
    // compared below is the effect of the switch alone.
    const int before = invalidations.count;
    unit.setHasBumpMap(false);
    EXPECT_FALSE(unit.hasBumpMap());
    EXPECT_EQ(invalidations.count, before);
}

// The material follows the cache of the lighting unit it holds, and of no other. Both caches are
// first set valid, so that an invalid material can be traced to the lights.
TEST_F(GX3MaterialUnit3DTest, LightingInvalidationReachesTheMaterial)
{
    GX3MaterialUnit3D unit;
    unit.setCacheValid(true);
    unit.lightingUnit()->setCacheValid(true);
    unit.lightingUnit()->setCacheInvalidate();
    EXPECT_FALSE(unit.cacheValid());

    // A replaced lighting unit is no longer followed.
    const std::shared_ptr<GX3LightingUnit3D> old = unit.sharedLightingUnit();
    // The shared pointer above keeps the replaced lighting unit alive, so it can still announce an
    // invalidation that the material has to ignore.
    unit.setLightingUnit(std::make_shared<GX3LightingUnit3D>());
    // Set again after the exchange, since the check below needs a valid cache to start from,
    // whatever replacing the lights did to it.
    unit.setCacheValid(true);
    old->setCacheValid(true);
    old->setCacheInvalidate();
    EXPECT_TRUE(unit.cacheValid());

    // The environment turns with the lights, from the angle it was read with.
    unit.deserialize({{GX3MaterialUnit3D::key_environmentAngle, 1.0f}}, 1094);
    unit.lightingUnit()->setNodeAngle(0.5f);
    unit.lightingNodeAngleChanged();
    // The archive gave 1.0 and the lights now stand at 0.5, so the sum is 1.5. Taking over the
    // lights' angle alone would give 0.5 and lose the angle that was read.
    EXPECT_FLOAT_EQ(unit.getEvironmentAngle(), 1.5f);
}

// Setting a texture also looks for companion files by name: oak.jpg leads to oak_ref.jpg beside
// it, and wood to normals_wood under Normals/Wood. The pictures must exist before the setter runs,
// as the search happens there.
TEST_F(GX3MaterialUnit3DTest, TextureBringsItsReflectionMaskAndNormalMap)
{
    writePicture(textures(QStringLiteral("Wood/oak.jpg")), Qt::darkYellow);
    writePicture(textures(QStringLiteral("Wood/oak_ref.jpg")), Qt::gray);
    writePicture(textures(QStringLiteral("Normals/Wood/normals_wood.png")), Qt::blue);

    GX3MaterialUnit3D unit;
    // Values that differ from the expected ones, so the checks below show that the new texture
    // resets the reflection switch and the normal map's scale.
    unit.setHasReflectionMap(true);
    unit.setNormalMapScale(3.0f);
    unit.setTextureFileName(QStringLiteral("Wood/oak.jpg"));
    EXPECT_EQ(unit.reflectionMapFileName(), QStringLiteral("Wood/oak_ref.jpg"));
    // Finding a mask fills in its name but does not switch reflection on. The switch set before is
    // even turned off.
    EXPECT_FALSE(unit.hasReflectionMap());
    EXPECT_FLOAT_EQ(unit.normalMapScale(), 1.0f);
    // No normals_oak.jpg anywhere: normals are made from the texture.
    EXPECT_TRUE(unit.normalMapFileName().isEmpty());
    EXPECT_EQ(unit.normalMapTextureKind(), GX3MaterialUnit3D::NormalMapKindFromPicture);

    // A variant's normals are its texture's.
    unit.setHasBumpMap(true);
    // The part from the # on is dropped in the search, so wood#2.png looks for normals_wood and
    // finds the PNG written above. The variant's own picture does not have to exist.
    unit.setTextureFileName(QStringLiteral("Wood/wood#2.png"));
    EXPECT_EQ(unit.normalMapFileName(), QStringLiteral("Normals/Wood/normals_wood.png"));
    EXPECT_EQ(unit.normalMapTextureKind(), GX3MaterialUnit3D::NormalMapKindFile);
    // No mask was written for this texture, so the name found for the oak stays in place.
    EXPECT_EQ(unit.reflectionMapFileName(), QStringLiteral("Wood/oak_ref.jpg"));
}

// The offset colour is not stored as a colour but as a shift from the texture's origin colour.
// Reading it applies the shift to the origin, so without a shift both are the same.
TEST_F(GX3MaterialUnit3DTest, ColourShiftsFollowTheOriginColour)
{
    writePicture(textures(QStringLiteral("red.png")), Qt::red);
    GX3MaterialUnit3D unit;
    // Without a texture there is no origin colour, which is told by an invalid QColor and not by
    // white.
    EXPECT_FALSE(unit.textureOriginColor().isValid());
    unit.setTextureFileName(QStringLiteral("red.png"));
    EXPECT_EQ(unit.textureOriginColor().rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(unit.textureOffsetColor().rgb(), QColor(Qt::red).rgb());

    // With red as origin, asking for blue records the shift from red to blue. Reading back gives
    // blue again within 0.01, as the colour has gone through the shift both ways.
    unit.setTextureOffsetColor(QColor(Qt::blue));
    ASSERT_TRUE(unit.colorsShift());
    EXPECT_NEAR(unit.textureOffsetColor().blueF(), 1.0, 0.01);
    EXPECT_NEAR(unit.textureOffsetColor().redF(), 0.0, 0.01);

    // A new texture starts unshifted.
    unit.setTextureFileName(QStringLiteral("missing.png"));
    // The shift belonged to the red picture and would give a wrong colour on another one. The file
    // does not exist, and a named but missing texture counts as white.
    EXPECT_FALSE(unit.colorsShift());
    EXPECT_EQ(unit.textureOriginColor(), QColor::fromRgbF(1, 1, 1, 1));
}

// ---- Map names from documents ------------------------------------------------------

TEST_F(GX3MaterialUnit3DTest, FileNamesReachTheEngineAsUTF8)
{
    writePicture(textures(QStringLiteral("Holz_ä.png")), Qt::green);
    GX3MaterialUnit3D unit;
    unit.deserialize({{GX3MaterialUnit3D::key_textureFileName, QStringLiteral("Holz_ä.png")}}, 1094);
    EXPECT_EQ(unit.textureFileName(), QStringLiteral("Holz_ä.png"));
    EXPECT_EQ(unit.textureOriginColor().rgb(), QColor(Qt::green).rgb());
    // The letter ä becomes the two bytes C3 A4. In the literal the dot ends the second escape,
    // since it is not a hexadecimal digit.
    EXPECT_EQ(GX3MaterialUnit3D::engineFileName(unit.textureFileName()), std::string("Holz_\xc3\xa4.png"));
    const Result<QString> path = GX3MaterialUnit3D::resourceFilePath(unit.textureFileName());
    ASSERT_TRUE(path) << path.error().toStdString();
    // The returned path must name the real file, so the umlaut has to survive the way from the
    // name to the file system too.
    EXPECT_TRUE(QFile::exists(*path));
}

// A map name from a document may only lead to files inside the resources. A name that leads out is
// read as if no map were named, and the rest of the document is still read.
TEST_F(GX3MaterialUnit3DTest, MapNamesLeavingTheResourcesAreRefusedAsMissing)
{
    // A secret picture outside the resources, and a link to it inside.
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QImage secret(4, 4, QImage::Format_ARGB32);
    secret.fill(Qt::magenta);
    ASSERT_TRUE(secret.save(outside + QStringLiteral("/secret.png")));
    QDir().mkpath(bundle(QStringLiteral("Content/Textures")));
    // The link lies inside the textures but its target does not, so its path looks harmless until
    // links are resolved.
    ASSERT_TRUE(QFile::link(outside, bundle(QStringLiteral("Content/Textures/Link"))));

    // Three ways out: climbing with "..", an absolute path, and a name without either that passes
    // through the link. The last one can't be told from its text alone.
    const QString hostile[] = {
        QStringLiteral("../../../outside/secret.png"),
        outside + QStringLiteral("/secret.png"),
        QStringLiteral("Link/secret.png"),
    };
    for (const QString& name : hostile) {
        EXPECT_FALSE(GX3MaterialUnit3D::checkResourceName(name)) << name.toStdString();
        GX3MaterialUnit3D unit;
        // Bump, environment and reflection are switched on here and in the archive, so an empty
        // name below comes from the refusal and not from a map that is off.
        unit.setHasBumpMap(true);
        unit.deserialize({{GX3MaterialUnit3D::key_textureFileName, name},
                          {GX3MaterialUnit3D::key_hasEnvironment, true},
                          {GX3MaterialUnit3D::key_environmentFileName, name},
                          {GX3MaterialUnit3D::key_normalMapFileName, name},
                          {GX3MaterialUnit3D::key_hasBumpMap, true},
                          {GX3MaterialUnit3D::key_reflectionMapFileName, name},
                          {GX3MaterialUnit3D::key_hasReflectionMap, true}},
                         1094);
        EXPECT_TRUE(unit.textureFileName().isEmpty()) << name.toStdString();
        EXPECT_TRUE(unit.textureEnvFileName().isEmpty()) << name.toStdString();
        EXPECT_TRUE(unit.normalMapFileName().isEmpty()) << name.toStdString();
        EXPECT_TRUE(unit.reflectionMapFileName().isEmpty()) << name.toStdString();
        // Nothing is read from there either.
        EXPECT_FALSE(unit.environmentOriginColor().isValid()) << name.toStdString();
        // The lookup has to refuse as well as the reader, since it can be called with a name that
        // never went through a document.
        EXPECT_FALSE(GX3MaterialUnit3D::resourceFilePath(name)) << name.toStdString();
    }
}

// ---- Archive -------------------------------------------------------------------------

TEST_F(GX3MaterialUnit3DTest, NewUnitWritesOnlyWhatIsSet)
{
    GX3MaterialUnit3D unit;
    QVariantMap archive = unit.serialize();
    EXPECT_EQ(archive.value(GX3Unit::key_unitName), QStringLiteral("materialUnit"));
    EXPECT_FLOAT_EQ(archive.value(GX3MaterialUnit3D::key_buildVersion).toFloat(), 1094.0f);
    // Keys that a new unit must leave out. The environment's file name is among them although a
    // new unit has one, because it is written only while the environment is on.
    for (const QString& key : {GX3MaterialUnit3D::key_materialTemplate, GX3MaterialUnit3D::key_textureFileName,
                               GX3MaterialUnit3D::key_textureColorShift, GX3MaterialUnit3D::key_environmentColorShift,
                               GX3MaterialUnit3D::key_environmentFileName, GX3MaterialUnit3D::key_normalMapFileName,
                               GX3MaterialUnit3D::key_reflectionMapFileName, GX3MaterialUnit3D::key_previewImageData})
        EXPECT_FALSE(archive.contains(key)) << key.toStdString();
    EXPECT_TRUE(archive.contains(GX3MaterialUnit3D::key_lightingUnit));
    EXPECT_TRUE(archive.contains(GX3MaterialUnit3D::key_ambientColorData));

    // The switch alone makes the name appear. No file name was set, so the one written is the
    // unit's own default.
    unit.setHasEnvironment(true);
    archive = unit.serialize();
    EXPECT_EQ(archive.value(GX3MaterialUnit3D::key_environmentFileName), QStringLiteral("3DPanoramas/6.jpg"));
}

TEST_F(GX3MaterialUnit3DTest, ArchiveRoundTrip)
{
    GX3MaterialUnit3D unit;
    // Sets the name and reads no template, so nothing is loaded over the values that follow.
    unit.setMaterialTemplateWithoutLoading(QStringLiteral("Simple/Simple_02"));
    // The texture comes before the colour shift and the normal map, because setting a texture
    // clears the shift and chooses a normal map anew. In the other order those values would be
    // lost before they are written.
    unit.setTextureFileName(QStringLiteral("Wood/oak.jpg"));
    unit.setTextureScale(4.0f);
    unit.setTexturePan(QPointF(12, -3));
    unit.setTextureAngle(0.25f);
    unit.setColorsShift(CIVector(0.1, -0.2, 0.3));
    unit.setHasEnvironment(true);
    unit.setEvironmentColorsShift(CIVector(0.5, 0, 0));
    unit.setEvironmentPower(0.4f);
    unit.setEvironmentAngle(1.5f);
    unit.setBlendMode(3);
    unit.setHasBumpMap(true);
    unit.setNormalMapFileName(QStringLiteral("Normals/Grunge/normals_noise.jpg"));
    unit.setBumpPower(0.7f);
    // The switch takes a full 1.0, as 0.3 would be cut to off. The strength on the next line is a
    // separate value and may be 0.3.
    unit.setShowToonGradient(1.0f);
    unit.setToonGradient(0.3f);
    unit.setModelGlossiness(0.8f);
    unit.setGlassTransparency(0.4f);
    unit.setDiffuseColor(QColor::fromRgbF(0.1f, 0.2f, 0.3f, 1.0f));
    unit.setDisplayName(QStringLiteral("Oak"));
    // Any bytes will do: the archive has to carry them unchanged and this test never decodes them.
    unit.setPreviewImageData(QByteArray("png"));
    unit.lightingUnit()->setBrightness(0.6f);

    GX3MaterialUnit3D read;
    ASSERT_TRUE(read.deserialize(unit.serialize(), 1094));
    const QVariantMap written = unit.serialize();
    const QVariantMap reread = read.serialize();
    // The lights are the lighting unit's own archive; their brightness
    // stands for them below.
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (it.key() != GX3MaterialUnit3D::key_lightingUnit) {
            EXPECT_EQ(reread.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // The loop above goes through the written keys only, so a key that appears only after reading
    // would go unnoticed without this. QMap returns its keys sorted, which makes the lists
    // comparable.
    EXPECT_EQ(reread.keys(), written.keys());
    EXPECT_TRUE(read.isToonGradientShown());
    EXPECT_FLOAT_EQ(read.toonGradient(), 0.3f);
    EXPECT_FLOAT_EQ(read.modelGlossiness(), 0.8f);
    EXPECT_FLOAT_EQ(read.lightingUnit()->brightness(), 0.6f);
    // Reading also restores the environment's lead over the lights. Here it is the whole 1.5,
    // which later turns of the lights are added to.
    EXPECT_DOUBLE_EQ(read.deltaNodeAngle(), 1.5);
    // A unit that was just read must be drawn anew, whatever state its cache had when it was
    // written.
    EXPECT_FALSE(read.cacheValid());
}

// Glossiness was once stored on another scale. An archive with neither serialisation version 2 nor
// a build number is converted on reading, while the others keep their 0.5.
TEST_F(GX3MaterialUnit3DTest, OldGlossinessIsConverted)
{
    const struct
    {
        const char* what;
        QVariantMap versions;
        float expected;
    } cases[] = {
        {"no version", {}, 1.0f - (64.5f - 0.1f) / 127.0f},
        {"serialisation 1", {{GX3MaterialUnit3D::key_serializationVersion, 1}}, 1.0f - (64.5f - 0.1f) / 127.0f},
        {"serialisation 2", {{GX3MaterialUnit3D::key_serializationVersion, 2}}, 0.5f},
        {"a build number", {{GX3MaterialUnit3D::key_buildVersion, 1094.0f}}, 0.5f},
    };
    for (const auto& c : cases) {
        QVariantMap archive = c.versions;
        archive.insert(GX3MaterialUnit3D::key_modelGlossiness, 0.5f);
        GX3MaterialUnit3D unit;
        // Every row passes the old build 527. The last one still keeps its value, so a build
        // number inside the archive goes before the one passed in.
        unit.deserialize(archive, 527);
        EXPECT_NEAR(unit.modelGlossiness(), c.expected, 1e-5) << c.what;
    }
    // Checks the constant by itself: 64.4 / 127 is about 0.5071, which leaves 0.4929. The template
    // test below uses that rounded number.
    EXPECT_NEAR(1.0f - (64.5f - 0.1f) / 127.0f, 0.4929f, 1e-4);
}

TEST_F(GX3MaterialUnit3DTest, NormalMapNamesAndToonFromTheArchive)
{
    // This file lies in a subfolder, so a bare normals_rock.png can only be resolved by searching
    // below Normals.
    writePicture(textures(QStringLiteral("Normals/Stone/normals_rock.png")), Qt::blue);
    // The normal map that tex.png would derive by name. It has to exist, or the row without a name
    // would come out empty for the wrong reason.
    writePicture(textures(QStringLiteral("Normals/normals_tex.png")), Qt::blue);
    const struct
    {
        const char* what;
        QVariantMap archive;
        // The build handed to deserialize. It counts only where the archive brings no build number
        // of its own, as the second row shows with 1094 against 527.
        double build;
        QString expected;
    } cases[] = {
        // Old archives named normal maps by their file alone.
        {"old flat name", {{GX3MaterialUnit3D::key_normalMapFileName, QStringLiteral("normals_rock.png")}}, 527,
         QStringLiteral("Normals/Stone/normals_rock.png")},
        {"current name kept",
         {{GX3MaterialUnit3D::key_normalMapFileName, QStringLiteral("normals_rock.png")},
          {GX3MaterialUnit3D::key_buildVersion, 1094.0f}},
         527, QStringLiteral("normals_rock.png")},
        // The texture derives a normal map, but the archive has none.
        {"no name", {{GX3MaterialUnit3D::key_textureFileName, QStringLiteral("tex.png")}}, 1094, QString()},
    };
    for (const auto& c : cases) {
        GX3MaterialUnit3D unit;
        unit.setHasBumpMap(true);
        unit.deserialize(c.archive, c.build);
        EXPECT_EQ(unit.normalMapFileName(), c.expected) << c.what;
    }

    GX3MaterialUnit3D toon;
    // The archive holds the switch as a boolean, while the setter takes a float. True must arrive
    // as fully on and not be cut, and the strength of 0.3 is kept beside it.
    toon.deserialize({{GX3MaterialUnit3D::key_showToonGradient, true}, {GX3MaterialUnit3D::key_toonGradient, 0.3f}},
                     1094);
    EXPECT_TRUE(toon.isToonGradientShown());
    EXPECT_FLOAT_EQ(toon.toonGradient(), 0.3f);
}

// The old key holds a target colour, the current one a shift. The old key counts only in archives
// of serialisation 1 that have no build number; without a version or in a current archive it is
// ignored.
TEST_F(GX3MaterialUnit3DTest, ColourShiftsByArchiveVersion)
{
    const QByteArray red = ColorAdditions::archiveWithColor(QColor::fromRgbF(1, 0, 0, 1));
    const struct
    {
        const char* what;
        QVariantMap archive;
        bool shifted;
    } cases[] = {
        {"old colour key without serialisation", {{GX3MaterialUnit3D::key_textureOffsetColorData, red}}, false},
        {"old colour key, serialisation 1",
         {{GX3MaterialUnit3D::key_textureOffsetColorData, red}, {GX3MaterialUnit3D::key_serializationVersion, 1}},
         true},
        {"old colour key in a current archive",
         {{GX3MaterialUnit3D::key_textureOffsetColorData, red}, {GX3MaterialUnit3D::key_buildVersion, 1094.0f}},
         false},
        {"shift in a current archive",
         {{GX3MaterialUnit3D::key_textureColorShift, QStringLiteral("[0 1 0]")},
          {GX3MaterialUnit3D::key_buildVersion, 1094.0f}},
         true},
    };
    for (const auto& c : cases) {
        QVariantMap archive = c.archive;
        // The missing picture fixes the origin colour at white, so the shift worked out from the
        // old red is known beforehand.
        archive.insert(GX3MaterialUnit3D::key_textureFileName, QStringLiteral("missing.png"));
        GX3MaterialUnit3D unit;
        unit.deserialize(archive, 527);
        EXPECT_EQ(bool(unit.colorsShift()), c.shifted) << c.what;
        // Both shifted rows end at y = 1 by different ways: the old red raises the saturation from
        // 0 to 1, while "[0 1 0]" is taken as it stands.
        if (c.shifted) {
            // From the white of a missing picture to red: saturation up.
            EXPECT_NEAR(unit.colorsShift()->y(), 1.0, 1e-6) << c.what;
        }
    }
}

// An archive that has no lights must not replace the lighting unit with a new one, or the
// brightness set before would be lost.
TEST_F(GX3MaterialUnit3DTest, ArchiveWithoutLightsKeepsTheLightsBrightness)
{
    GX3MaterialUnit3D unit;
    unit.lightingUnit()->setBrightness(0.6f);
    unit.deserialize({{GX3MaterialUnit3D::key_textureScale, 3.0f}}, 1094);
    EXPECT_FLOAT_EQ(unit.lightingUnit()->brightness(), 0.6f);
}

TEST_F(GX3MaterialUnit3DTest, ColourDataThatIsNoColourLeavesTheColour)
{
    // Bytes that are no archive, a proper archive that holds a string, and two values that are not
    // bytes at all. Each fails at a different step of reading a colour.
    const QVariant notColours[] = {
        QByteArray("not an archive"),
        KeyedArchiver::archivedData(QVariant(QStringLiteral("red"))).valueOr(QByteArray()),
        QStringLiteral("red"),
        QVariant(1.0),
    };
    for (const QVariant& value : notColours) {
        GX3MaterialUnit3D unit;
        unit.deserialize({{GX3MaterialUnit3D::key_ambientColorData, value},
                          {GX3MaterialUnit3D::key_diffuseColorData, value},
                          {GX3MaterialUnit3D::key_specularColorData, value}},
                         1094);
        // The expected colours are those of a new unit. They differ from each other, so a colour
        // written to the wrong place would show too.
        EXPECT_EQ(unit.ambientColor(), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f)) << value.typeName();
        EXPECT_EQ(unit.diffuseColor(), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f)) << value.typeName();
        EXPECT_EQ(unit.specularColor(), QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f)) << value.typeName();
    }
}

// ---- Templates ---------------------------------------------------------------------

TEST_F(GX3MaterialUnit3DTest, TemplateSaveAndLoad)
{
    GX3MaterialUnit3D unit;
    unit.setModelGlossiness(0.8f);
    unit.setDiffuseColor(QColor::fromRgbF(0.5f, 0.25f, 0.0f, 1.0f));
    unit.setDisplayName(QStringLiteral("Copper"));
    unit.setPreviewImageData(QByteArray("png"));
    const Status saved = GX3MaterialUnit3D::saveToFile(QStringLiteral("Custom/Copper"), &unit);
    ASSERT_TRUE(saved) << saved.error().toStdString();
    // The Custom category stands for the sandbox folder and is not a subfolder of it, so
    // Custom/Copper is the file Copper directly inside.
    EXPECT_TRUE(isFile(GXWorkspace::getSandboxMaterials3DPath() + QStringLiteral("/Copper")));
    EXPECT_FALSE(GX3MaterialUnit3D::saveToFile(QStringLiteral("Custom/Other"), nullptr));

    GX3MaterialUnit3D loaded;
    EXPECT_TRUE(loaded.setMaterialTemplate(QStringLiteral("Custom/Copper")));
    EXPECT_EQ(loaded.materialTemplate(), QStringLiteral("Custom/Copper"));
    EXPECT_FLOAT_EQ(loaded.modelGlossiness(), 0.8f);
    EXPECT_EQ(loaded.diffuseColor(), unit.diffuseColor());
    EXPECT_EQ(loaded.displayName(), QStringLiteral("Copper"));

    // A bundle template, written without build number, reads as build 527.
    writePicture(textures(QStringLiteral("Normals/Stone/normals_rock.png")), Qt::blue);
    // An archive in the old style in each respect: glossiness on the old scale, a normal map named
    // by its file alone, and a colour instead of a shift. Its missing texture makes white the
    // origin for that colour.
    const QVariantMap old{
        {GX3MaterialUnit3D::key_modelGlossiness, 0.5f},
        {GX3MaterialUnit3D::key_normalMapFileName, QStringLiteral("normals_rock.png")},
        {GX3MaterialUnit3D::key_hasBumpMap, true},
        {GX3MaterialUnit3D::key_serializationVersion, 1},
        {GX3MaterialUnit3D::key_textureFileName, QStringLiteral("missing.png")},
        {GX3MaterialUnit3D::key_textureOffsetColorData, ColorAdditions::archiveWithColor(QColor::fromRgbF(1, 0, 0))}};
    QDir().mkpath(bundle(QStringLiteral("Content/3DMaterials/Stone")));
    // A template file is a dictionary that holds the unit's archive under one key, not the archive
    // itself.
    ASSERT_TRUE(PropertyList::writeFile(bundle(QStringLiteral("Content/3DMaterials/Stone/Rock")),
                                        QVariantMap{{GX3MaterialUnit3D::key_templateMaterialUnit, old}},
                                        PropertyList::Format::Xml));
    // Loads into the unit that already holds Copper, so values from the earlier template have to
    // give way to those of the new one.
    ASSERT_TRUE(loaded.loadFromFile(QStringLiteral("Stone/Rock")));
    EXPECT_EQ(loaded.materialTemplate(), QStringLiteral("Stone/Rock"));
    EXPECT_EQ(loaded.normalMapFileName(), QStringLiteral("Normals/Stone/normals_rock.png"));
    EXPECT_NEAR(loaded.modelGlossiness(), 0.4929f, 1e-4);
    // The old colour key: from the white of a missing picture to red.
    ASSERT_TRUE(loaded.colorsShift());
    EXPECT_NEAR(loaded.colorsShift()->y(), 1.0, 1e-6);

    // A template that is not there keeps the unit as it was but its name.
    const QVariantMap before = loaded.serialize();
    EXPECT_FALSE(loaded.setMaterialTemplate(QStringLiteral("Metal/Gold")));
    EXPECT_EQ(loaded.materialTemplate(), QStringLiteral("Metal/Gold"));
    QVariantMap after = loaded.serialize();
    // Only the name may differ after the failed load, so it is put back before the two archives
    // are compared as a whole.
    after.insert(GX3MaterialUnit3D::key_materialTemplate, QStringLiteral("Stone/Rock"));
    EXPECT_EQ(after, before);
}

// Unlike a template that is merely missing, a refused name is not even taken over as the unit's
// template name. Loading, saving and looking up the path all have to refuse it.
TEST_F(GX3MaterialUnit3DTest, HostileTemplateNamesAreRefusedAndChangeNothing)
{
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    GX3MaterialUnit3D victim;
    victim.setModelGlossiness(0.1f);
    // A complete, readable template with another glossiness. A refusal can therefore only come
    // from where it lies, and loading it by mistake would change the unit.
    ASSERT_TRUE(PropertyList::writeFile(outside + QStringLiteral("/Evil"),
                                        QVariantMap{{GX3MaterialUnit3D::key_templateMaterialUnit, victim.serialize()}},
                                        PropertyList::Format::Xml));
    const QString custom = GXWorkspace::getSandboxMaterials3DPath();
    ASSERT_TRUE(QFile::link(outside, custom + QStringLiteral("/Out")));
    QDir().mkpath(bundle(QStringLiteral("Content/3DMaterials")));
    ASSERT_TRUE(QFile::link(outside, bundle(QStringLiteral("Content/3DMaterials/Out"))));

    // Names that climb out, are absolute, hide an absolute path behind a category, or pass through
    // one of the two links. The last has no category, without which no folder can be chosen.
    const QString hostile[] = {
        QStringLiteral("../x"),
        QStringLiteral("Custom/../../outside/Evil"),
        QStringLiteral("Simple/../../../../outside/Evil"),
        outside + QStringLiteral("/Evil"),
        QStringLiteral("Custom/") + outside + QStringLiteral("/Evil"),
        QStringLiteral("Custom/Out/Evil"),
        QStringLiteral("Out/Evil"),
        QStringLiteral("NoCategory"),
    };
    for (const QString& name : hostile) {
        GX3MaterialUnit3D unit;
        // Gives the unit a known name first, so that a refused name taken over by mistake shows in
        // the comparison below.
        unit.setMaterialTemplateWithoutLoading(QStringLiteral("Simple/Simple_02"));
        const QVariantMap before = unit.serialize();
        const Result<QString> path = GX3MaterialUnit3D::templateFilePath(name);
        EXPECT_FALSE(path) << name.toStdString();
        // A refusal has to say why, since the text is all a caller can show.
        EXPECT_FALSE(path.error().isEmpty()) << name.toStdString();
        EXPECT_FALSE(unit.setMaterialTemplate(name)) << name.toStdString();
        EXPECT_FALSE(unit.loadFromFile(name)) << name.toStdString();
        EXPECT_EQ(unit.serialize(), before) << name.toStdString();
        EXPECT_FALSE(GX3MaterialUnit3D::saveToFile(name, &unit)) << name.toStdString();
    }
    // Nothing was written outside.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Evil")});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x"))));
}

// ---- Shipped content -----------------------------------------------------------------

TEST_F(GX3MaterialUnit3DTest, ShippedTemplatesMapsAndSampleGlyphRead)
{
    // Copies the test's locations and exchanges the bundle alone, so shipped content is read while
    // the other folders remain those of the test.
    GXWorkspace::Locations locations = m_locations;
    locations.bundleResources = TestPaths::source(QStringLiteral("Resources"));
    relocate(locations);

    const struct
    {
        const char* name;
        QColor diffuse;
        bool toon;
        bool bump;
        bool environment;
    } cases[] = {
        {"Simple/Simple_01", QColor::fromRgbF(0.85f, 0.85f, 0.85f), false, false, false},
        {"Simple/Simple_02", QColor::fromRgbF(0.7f, 0.7f, 0.7f), false, false, false},
        {"Simple/Simple_03", QColor::fromRgbF(0.85f, 0.15f, 0.12f), true, false, false},
        {"Simple/Simple_04", QColor::fromRgbF(0.62f, 0.6f, 0.56f), false, true, false},
        {"Metal/Gold", QColor::fromRgbF(0.83f, 0.65f, 0.22f), false, false, true},
        {"Metal/Chrome", QColor::fromRgbF(0.55f, 0.56f, 0.6f), false, false, true},
    };
    for (const auto& c : cases) {
        GX3MaterialUnit3D unit;
        ASSERT_TRUE(unit.setMaterialTemplate(QString::fromLatin1(c.name))) << c.name;
        // The channels are compared with a tolerance because QColor's own equality is exact, and a
        // colour that went through a file may differ in the last digits.
        EXPECT_NEAR(unit.diffuseColor().redF(), c.diffuse.redF(), 1e-3) << c.name;
        EXPECT_NEAR(unit.diffuseColor().greenF(), c.diffuse.greenF(), 1e-3) << c.name;
        EXPECT_NEAR(unit.diffuseColor().blueF(), c.diffuse.blueF(), 1e-3) << c.name;
        EXPECT_EQ(unit.isToonGradientShown(), c.toon) << c.name;
        EXPECT_EQ(unit.hasBumpMap(), c.bump) << c.name;
        EXPECT_EQ(unit.hasEnvironment(), c.environment) << c.name;
        EXPECT_NE(unit.displayName(), QStringLiteral("Default")) << c.name;
    }

    // The maps a new material names are there.
    GX3MaterialUnit3D fresh;
    // A new unit names these maps before anything is set, so a file missing from the resources
    // would affect every new material.
    for (const QString& name : {fresh.textureEnvFileName(), fresh.normalMapFileName(), fresh.reflectionMapFileName()}) {
        const Result<QString> path = GX3MaterialUnit3D::resourceFilePath(name);
        EXPECT_TRUE(path) << name.toStdString() << ": " << path.error().toStdString();
    }
    // Goes further than the paths above: the panorama must also be readable as a picture to give
    // an origin colour.
    EXPECT_TRUE(fresh.environmentOriginColor().isValid());

    // The previews' sample glyph is a filled outline taller than wide.
    const std::optional<BezierPath> glyph =
        GXToolBox::bezierPathFromPDF(TestPaths::source(QStringLiteral("Resources/a.pdf")));
    // Stops the test when the PDF gives no path, as the optional is dereferenced in the lines
    // below.
    ASSERT_TRUE(glyph);
    ASSERT_FALSE(glyph->isEmpty());
    const QRectF bounds = glyph->bounds();
    EXPECT_GT(bounds.height(), 80.0);
    EXPECT_LT(bounds.width(), bounds.height());
}
