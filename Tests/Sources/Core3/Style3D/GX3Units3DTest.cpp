// The 3D units' settings and archives, apart from the engine.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXPosition.h"
#include "Sources/Foundation/GradientAdditions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Several of the archives below nest a colour, a gradient or a position, which is why the coders
// are registered before each test.
class GX3Units3DTest : public ::testing::Test
{
protected:
    void SetUp() override { registerCore3ArchiveCoders(); }
};

// Makes the list form in which the camera's vectors and quaternion are archived; the tests also
// use it to pass lists of the wrong length.
QVariantList unitNumbers(std::initializer_list<double> values)
{
    QVariantList list;
    for (double v : values)
        list.append(v);
    return list;
}

// Turns an archived list back into doubles. A value that is no list gives an empty vector, so a
// wrong type shows up as a failed comparison.
std::vector<double> numbersOf(const QVariant& value)
{
    std::vector<double> out;
    for (const QVariant& v : value.toList())
        out.push_back(v.toDouble());
    return out;
}

// Walks down from the light dictionary to one spot's position. A missing step yields an empty map,
// and at the end a default position, so a lost spot fails the comparison instead of stopping the
// test.
GXPosition positionOf(const GX3LightingUnit3D& unit, const QString& spot)
{
    return unit.lightDictionary()
        .value(GX3LightingUnit3D::key_spotlights)
        .toMap()
        .value(spot)
        .toMap()
        .value(GX3LightingUnit3D::key_position)
        .value<GXPosition>();
}

} // namespace

TEST_F(GX3Units3DTest, FreshCameraArchivesItsDefaults)
{
    GX3CameraUnit3D camera;
    const QVariantMap archive = camera.serialize();
    // Counting the entries as well as reading them catches an added one; the unit name is not
    // among the nine.
    EXPECT_EQ(archive.size(), 9);
    EXPECT_FALSE(archive.contains(GX3Unit::key_unitName));
    EXPECT_FLOAT_EQ(archive.value("NearClipDistance").toFloat(), 0.1f);
    EXPECT_FLOAT_EQ(archive.value("FarClipDistance").toFloat(), 10000.0f);
    EXPECT_FLOAT_EQ(archive.value("AspectRatio").toFloat(), 1.037f);
    EXPECT_TRUE(archive.value("YawFixed").toBool());
    EXPECT_EQ(numbersOf(archive.value("FixedYawAxis")), (std::vector<double>{0, 1, 0}));
    EXPECT_FLOAT_EQ(archive.value("FOVy").toFloat(), 0.785398f);
    EXPECT_EQ(numbersOf(archive.value("Position")), (std::vector<double>{0, 0, 50}));
    // The scalar part comes first, so the identity is 1, 0, 0, 0. Reading the list as x, y, z, w
    // would make it a half turn.
    EXPECT_EQ(numbersOf(archive.value("Orientation")), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_FALSE(archive.value("ParallelProjection").toBool());
}

TEST_F(GX3Units3DTest, CameraArchiveWithoutOrPartialValuesKeepsOrResets)
{
    const Ogre::Quaternion turned(Ogre::Radian(0.5f), Ogre::Vector3::UNIT_Y);
    struct Case
    {
        const char* what;
        // An invalid variant in these three fields means that the entry is left out of the archive
        // altogether.
        QVariant orientation;
        QVariant position;
        QVariant axis;
    };
    // Absent, of the wrong length, and of the wrong kind must all end alike. The lengths are wrong
    // in both directions: three numbers for a quaternion, two for a position, four for an axis.
    const Case cases[] = {
        {"absent", QVariant(), QVariant(), QVariant()},
        {"three numbers", unitNumbers({1, 0, 0}), unitNumbers({1, 2}), unitNumbers({1, 0, 0, 0})},
        {"not numbers", QVariant("x"), QVariantList{1, "y", 3}, QVariant(42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GX3CameraUnit3D camera;
        // All three values are moved off their defaults first, so that keeping a value and
        // resetting it can be told apart.
        camera.setOrientation(turned);
        camera.setPosition({3, 4, 5});
        camera.setFixedYaw(true, {0, 0, 1});
        QVariantMap archive;
        if (c.orientation.isValid())
            archive.insert("Orientation", c.orientation);
        if (c.position.isValid())
            archive.insert("Position", c.position);
        if (c.axis.isValid())
            archive.insert("FixedYawAxis", c.axis);
        EXPECT_TRUE(camera.deserialize(archive, 1094));
        // The fields differ on purpose in what an unusable entry does: the orientation goes back
        // to identity, while position and axis keep what was set. The yaw flag is in none of these
        // archives and falls to false, although it was set to true.
        EXPECT_EQ(camera.orientation(), Ogre::Quaternion::IDENTITY);
        EXPECT_EQ(camera.position(), Ogre::Vector3(3, 4, 5));
        EXPECT_EQ(camera.fixedYawAxis(), Ogre::Vector3(0, 0, 1));
        EXPECT_FALSE(camera.yawFixed());
    }
    // A whole archive reads back as written.
    GX3CameraUnit3D source;
    // Two vectors and a flag away from their defaults; the comparison of whole archives covers
    // every other field as well.
    source.setPosition({1, 2, 3});
    source.setOrientation(turned);
    source.setParallelProjection(true);
    GX3CameraUnit3D copy;
    copy.deserialize(source.serialize(), 1094);
    EXPECT_EQ(copy.serialize(), source.serialize());
}

TEST_F(GX3Units3DTest, CameraRelativeMovesAgreeWithQuaternions)
{
    GX3CameraUnit3D camera;
    // A new camera has its yaw axis fixed, so the order of the two turns does not blend them: yaw
    // is multiplied on the left and acts in world space, after the pitch.
    camera.pitch(0.3f);
    camera.yaw(0.4f);
    // A fixed yaw turns about world Y whatever the pitch.
    const Ogre::Quaternion expected = Ogre::Quaternion(Ogre::Radian(0.4f), Ogre::Vector3::UNIT_Y)
                                      * Ogre::Quaternion(Ogre::Radian(0.3f), Ogre::Vector3::UNIT_X);
    EXPECT_TRUE(camera.orientation().equals(expected, Ogre::Radian(1e-5f)));

    GX3CameraUnit3D free;
    // With the axis released, yaw is multiplied on the right, so it turns about the up axis that
    // the pitch has already tilted. The same two angles then give another orientation.
    free.setFixedYaw(false, Ogre::Vector3::UNIT_Y);
    free.pitch(0.3f);
    free.yaw(0.4f);
    // Without the fixed axis it turns about its own up axis.
    const Ogre::Quaternion own = Ogre::Quaternion(Ogre::Radian(0.3f), Ogre::Vector3::UNIT_X)
                                 * Ogre::Quaternion(Ogre::Radian(0.4f), Ogre::Vector3::UNIT_Y);
    EXPECT_TRUE(free.orientation().equals(own, Ogre::Radian(1e-5f)));

    free.moveRelative({0, 0, -10});
    // The offset is given in the camera's own space, so it is turned by the orientation before
    // being added to the starting place (0, 0, 50). The camera looks along its own negative Z, so
    // this is a move of 10 forward.
    EXPECT_TRUE(free.position().positionEquals(Ogre::Vector3(0, 0, 50) + own * Ogre::Vector3(0, 0, -10), 1e-4f));
    EXPECT_TRUE(free.direction().positionEquals(own * Ogre::Vector3::NEGATIVE_UNIT_Z, 1e-5f));

    // The aspect ratio only stores.
    int notices = 0;
    // Connected only after the turns above, so their notices are not counted.
    QObject::connect(&camera, &GX3Unit::cacheValidChanged, [&] { ++notices; });
    camera.setAspectRatio(2.0);
    EXPECT_EQ(notices, 0);
    camera.setFOVy(0.5f);
    EXPECT_EQ(notices, 1);
}

TEST_F(GX3Units3DTest, LightingDefaultsAndBrightnessKeptWhenAbsent)
{
    GX3LightingUnit3D lighting;
    EXPECT_EQ(lighting.name(), QStringLiteral("lightingUnit"));
    EXPECT_EQ(lighting.brightness(), 1.0f);
    const QVariantMap spots = lighting.lightDictionary().value("Spotlights").toMap();
    EXPECT_EQ(spots.keys(), (QStringList{"Spot1", "Spot2", "Spot3", "Spot4"}));
    // A new unit places its spots by angle alone; positions first appear when an archive is read,
    // as the next test shows.
    EXPECT_DOUBLE_EQ(spots.value("Spot2").toMap().value("angle").toDouble(), 2.12);
    EXPECT_FALSE(spots.value("Spot1").toMap().value("state").toBool());

    lighting.setBrightness(0.7f);
    // An empty archive is accepted, and the brightness keeps the value set before, not the default
    // of 1.
    EXPECT_TRUE(lighting.deserialize({}, 1094));
    EXPECT_FLOAT_EQ(lighting.brightness(), 0.7f);
    EXPECT_TRUE(lighting.deserialize({{"Brightness", 0.25}}, 1094));
    EXPECT_FLOAT_EQ(lighting.brightness(), 0.25f);
}

TEST_F(GX3Units3DTest, LightingSpotStoredByAngleReadsAsThePlaceItWasLitFrom)
{
    GX3LightingUnit3D lighting;
    // Reading the unit's own archive is what turns the angles into positions, since a new unit
    // still holds angles.
    ASSERT_TRUE(lighting.deserialize(lighting.serialize(), 1094));
    for (const auto& [spot, angle] : {std::pair{"Spot1", -1.09}, {"Spot2", 2.12}, {"Spot3", 1.12}, {"Spot4", -2.0}}) {
        SCOPED_TRACE(spot);
        const GXPosition p = positionOf(lighting, spot);
        // The spot lies on the unit circle in the plane y = 0. For Spot2, the angle 2.12 gives x =
        // sin 2.12 ≈ 0.85 and z = -cos 2.12 ≈ 0.52.
        EXPECT_NEAR(p.x(), std::sin(angle), 1e-9);
        EXPECT_NEAR(p.y(), 0, 1e-9);
        EXPECT_NEAR(p.z(), -std::cos(angle), 1e-9);
        const QVariantMap s = lighting.lightDictionary().value("Spotlights").toMap().value(spot).toMap();
        // A negative z marks the opposite side: Spot1 at -1.09 has z ≈ -0.46 and is marked, Spot2
        // at z ≈ 0.52 is not.
        EXPECT_EQ(s.value("OppositeSide").toBool(), -std::cos(angle) < 0);
        // The angle must go once the position is there, so that a later read has a single source
        // for the place.
        EXPECT_FALSE(s.contains("angle"));
    }
    // A second round trip keeps every spot where it is.
    GX3LightingUnit3D again;
    ASSERT_TRUE(again.deserialize(lighting.serialize(), 1094));
    EXPECT_EQ(again.lightDictionary(), lighting.lightDictionary());

    // A height that would lift the spot off the unit sphere is dropped.
    const QVariantMap tall{{"Spotlights",
                            QVariantMap{{"A", QVariantMap{{"angle", 1.2}, {"height", 0.5}}},
                                        {"B", QVariantMap{{"angle", 0.1}, {"height", 0.5}}}}}};
    GX3LightingUnit3D heights;
    heights.deserialize({{"LightDictionary", tall}}, 1094);
    // At 1.2 the sine is about 0.93, and its square 0.87 plus 0.25 for the height is 1.12, more
    // than the unit sphere allows, so the height becomes 0. At 0.1 the sum is only about 0.26, and
    // the height of 0.5 stays.
    EXPECT_EQ(positionOf(heights, "A").y(), 0.0);
    EXPECT_EQ(positionOf(heights, "B").y(), 0.5);
}

TEST_F(GX3Units3DTest, LightingHostileLightDataFallsBack)
{
    // The plain dictionary that must be used whenever the light data cannot be read. Its
    // coordinates are integers, so it also shows that they are converted.
    const QVariantMap plain{{"Spotlights", QVariantMap{{"Spot9", QVariantMap{{"X", 1}, {"Y", 2}, {"Z", 3}}}}}};
    // Begins like a binary property list, so the reader cannot dismiss it by its first bytes and
    // has to survive the failed parse.
    const QByteArray notAnArchive("bplist00garbage");
    // This one and the next are well-formed archives whose root is a string or a colour: they
    // decode, but not to a dictionary.
    const QByteArray wrongRoot = KeyedArchiver::archivedData(QVariant(QStringLiteral("text"))).valueOr({});
    const QByteArray colourRoot = ColorAdditions::archiveWithColor(Qt::red);
    for (const QVariant& data : {QVariant(notAnArchive), QVariant(wrongRoot), QVariant(colourRoot), QVariant(42),
                                 QVariant(QByteArray())}) {
        GX3LightingUnit3D lighting;
        EXPECT_TRUE(lighting.deserialize({{"LightData", data}, {"LightDictionary", plain}}, 1094));
        const GXPosition p = positionOf(lighting, "Spot9");
        EXPECT_EQ(p, GXPosition(1, 2, 3));
        // The dictionary that was read replaces the four spots of a new unit; it is not merged
        // with them.
        EXPECT_EQ(lighting.lightDictionary().value("Spotlights").toMap().size(), 1);
    }
    // A bad colour keeps the current one; the directional light is not kept.
    GX3LightingUnit3D lighting;
    // Set away from the default, so that a colour that was kept differs from one that was reset.
    lighting.setAmbientLight(Qt::blue);
    lighting.deserialize({{"AmbientLightColor", notAnArchive},
                          {"LightDictionary", QVariantMap{{"DirectionalLight", QVariantMap{{"state", true}}}}}},
                         1094);
    EXPECT_EQ(lighting.ambientLight(), QColor(Qt::blue));
    EXPECT_FALSE(lighting.lightDictionary().contains("DirectionalLight"));
}

TEST_F(GX3Units3DTest, WallShadowArchivesItsDefaults)
{
    GX3ShadowUnit3D shadow;
    EXPECT_EQ(shadow.name(), QStringLiteral("shadowUnit"));
    const QVariantMap archive = shadow.serialize();
    EXPECT_FALSE(archive.value("ShowShadow3D").toBool());
    // The colour is stored as an archive of its own inside the entry, so it has to be decoded
    // before it can be compared.
    EXPECT_EQ(ColorAdditions::colorWithArchive(archive.value("Shadow3DColor")), QColor::fromRgbF(0, 0, 0, 0.6f));
    EXPECT_FLOAT_EQ(archive.value("Shadow3DBlur").toFloat(), 9.6f);
    EXPECT_FLOAT_EQ(archive.value("Shadow3DAttenuation").toFloat(), 3.0f);
    // The position is stored as text in braces, not as a list of numbers as the camera does.
    EXPECT_EQ(archive.value("Shadow3DPosition").toString(), QStringLiteral("{11, 55}"));
    EXPECT_EQ(archive.value("Shadow3DType").toInt(), 0);

    GX3ShadowUnit3D other;
    other.setColor(Qt::red);
    // One bad and one good entry in the same archive: the junk colour leaves red in place, and the
    // position is still read.
    other.deserialize({{"Shadow3DColor", QByteArray("junk")}, {"Shadow3DPosition", "{3, -4}"}}, 1094);
    EXPECT_EQ(other.color(), QColor(Qt::red));
    EXPECT_EQ(other.lightPosition(), QPointF(3, -4));
}

TEST_F(GX3Units3DTest, GlowClampsAndInvalidatesOnlyWhenTurnedOn)
{
    GX3GlowUnit3D glow;
    EXPECT_FALSE(glow.showGlowEffect());
    EXPECT_FLOAT_EQ(glow.glowEffectWidth(), 0.37f);
    EXPECT_FLOAT_EQ(glow.glowEffectBrightness(), 0.2f);
    EXPECT_FLOAT_EQ(glow.glowEffectOpacity(), 0.6f);
    // The width is held to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
    glow.setGlowEffectWidth(1.5f);
    EXPECT_EQ(glow.glowEffectWidth(), 1.0f);
    glow.setGlowEffectWidth(-0.2f);
    EXPECT_EQ(glow.glowEffectWidth(), 0.0f);

    glow.setCacheValid(true);
    glow.setShowGlowEffect(true);
    EXPECT_FALSE(glow.cacheValid());
    glow.setCacheValid(true);
    // Turning the glow off leaves the cache valid, unlike turning it on. Code that needs a redraw
    // at that point cannot rely on this unit's notice.
    glow.setShowGlowEffect(false);
    EXPECT_TRUE(glow.cacheValid());
}

TEST_F(GX3Units3DTest, FocusArchiveIsEmptyWhileOff)
{
    GX3FocusUnit3D focus;
    // Empty, not merely marked as off: this is why the style's archive has no focus entry until
    // the effect is turned on.
    EXPECT_TRUE(focus.serialize().isEmpty());
    focus.setFocusBlurEffect(true);
    focus.setFocusDepth(0.25f);
    const QVariantMap archive = focus.serialize();
    EXPECT_TRUE(archive.value("FocusBlurEffect").toBool());
    EXPECT_FLOAT_EQ(archive.value("FocusBlurEffectWidth").toFloat(), 5.0f);
    EXPECT_FLOAT_EQ(archive.value("FocusDepth").toFloat(), 0.25f);
    GX3FocusUnit3D other;
    other.deserialize(archive, 1094);
    // The second unit starts with the effect off and would archive nothing, so equality here means
    // the flag was read along with the width and the depth.
    EXPECT_EQ(other.serialize(), archive);
}

TEST_F(GX3Units3DTest, GradientArchiveReadsStrictly)
{
    GX3GradientUnit3D unit;
    // Flag, blend mode and opacity all leave their defaults, so the copy can only match by reading
    // them.
    unit.setShowGradient(true);
    unit.setBlendMode(3);
    unit.setOpacity(0.5);
    GX3GradientUnit3D copy;
    ASSERT_TRUE(copy.deserialize(unit.serialize(), 1094));
    EXPECT_TRUE(copy.showGradient());
    EXPECT_EQ(copy.blendMode(), 3);
    EXPECT_DOUBLE_EQ(copy.opacity(), 0.5);
    EXPECT_EQ(copy.gradient(), unit.gradient());

    // Absent flags fall back to off and 0; a damaged gradient keeps the
    // current one.
    ASSERT_TRUE(copy.deserialize({{GX3Unit::key_unitName, "gradientUnit3D"}, {"gradient control", QByteArray("x")}},
                                 1094));
    // The archive just read held only a unit name and a broken gradient, and was still accepted.
    // The flags set by the first read are cleared, not kept, while the gradient from that read
    // survives because its replacement could not be decoded.
    EXPECT_FALSE(copy.showGradient());
    EXPECT_EQ(copy.blendMode(), 0);
    EXPECT_EQ(copy.gradient(), unit.gradient());
    // The texture name is absent too, and unlike the gradient it does not keep matching the source
    // unit's.
    EXPECT_NE(copy.textureName(), unit.textureName());
}
