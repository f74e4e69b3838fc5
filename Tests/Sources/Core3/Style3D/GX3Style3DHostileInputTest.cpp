// 3D styles and 2D units read from hostile archives: every value is held to
// what the engine draws with, every number is finite in the type it is
// stored in, and wrong entries are logged with their keys.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include "Sources/Foundation/GXPosition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using core3test::LogCapture;

// Setters that take a float receive this cast, which stays infinite. The archives mostly carry
// 1.0e300 instead: finite as a double, but far above the largest float, about 3.4e38, so it only
// stops being finite when it is narrowed.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// SetUp runs before each test, so the registration has to bear being repeated within one process.
class GX3Style3DHostileInputTest : public ::testing::Test
{
protected:
    void SetUp() override { registerCore3ArchiveCoders(); }
};

// Matches by substring, so a test can look for a prefix such as "camera:" or for a key with its
// quotes. Each caller keeps a LogCapture in scope around the action it judges.
bool logged(const QString& part)
{
    for (const QString& message : LogCapture::messages())
        if (message.contains(part))
            return true;
    return false;
}

// Builds the form in which archives hold vectors and quaternions: a plain list of doubles, three
// for a vector and four for a quaternion in the order w, x, y, z.
QVariantList hostileNumbers(std::initializer_list<double> values)
{
    QVariantList list;
    for (double v : values)
        list.append(v);
    return list;
}

// One camera value out of the engine's range, set directly and read from an
// archive: both end at the same value, and say so.
struct CameraCase
{
    const char* name;
    // Takes the direct path through the setter, on a camera that has just been made.
    std::function<void(GX3CameraUnit3D&)> set;
    // The same fault as an archive entry. Where a setter is given a float infinity, the archive
    // holds a double that only overflows on narrowing.
    QVariantMap archive;
    // Run after both paths, so the setter and the reader cannot drift apart without one of them
    // failing.
    std::function<void(const GX3CameraUnit3D&)> check;
};

} // namespace

TEST_F(GX3Style3DHostileInputTest, CameraValuesAreHeldToTheEngineRanges)
{
    using C = GX3CameraUnit3D;
    // Two outcomes are expected. A finite value out of range moves to the nearest limit: 4.0
    // radians is more than π and becomes kMaxFOVy, a far clip of -3 becomes kMinClipDistance. A
    // value with no usable size or direction ends at what a new camera has: π/4, (0, 0, 50),
    // identity or unit Y. An orientation of length 2 still has a direction, so it is normalized
    // instead.
    const CameraCase cases[] = {
        {"field of view 0", [](C& c) { c.setFOVy(0.0f); }, {{C::key_FOVy, 0.0}},
         [](const C& c) { EXPECT_FLOAT_EQ(c.FOVy(), C::kMinFOVy); }},
        {"field of view beyond a half turn", [](C& c) { c.setFOVy(4.0f); }, {{C::key_FOVy, 4.0}},
         [](const C& c) { EXPECT_FLOAT_EQ(c.FOVy(), C::kMaxFOVy); }},
        {"field of view not finite", [](C& c) { c.setFOVy(float(kInfinity)); }, {{C::key_FOVy, 1.0e300}},
         [](const C& c) { EXPECT_FLOAT_EQ(c.FOVy(), float(M_PI / 4)); }},
        {"near clip 0", [](C& c) { c.setNearClipDistance(0.0); }, {{C::key_nearClipDistance, 0.0}},
         [](const C& c) { EXPECT_DOUBLE_EQ(c.nearClipDistance(), C::kMinClipDistance); }},
        {"far clip negative", [](C& c) { c.setFarClipDistance(-3.0); }, {{C::key_farClipDistance, -3.0}},
         [](const C& c) { EXPECT_DOUBLE_EQ(c.farClipDistance(), C::kMinClipDistance); }},
        {"aspect ratio 0", [](C& c) { c.setAspectRatio(0.0); }, {{C::key_aspectRatio, 0.0}},
         [](const C& c) { EXPECT_DOUBLE_EQ(c.aspectRatio(), C::kMinAspectRatio); }},
        {"zero orientation",
         [](C& c) { c.setOrientation(Ogre::Quaternion(0, 0, 0, 0)); },
         {{C::key_orientation, hostileNumbers({0, 0, 0, 0})}},
         [](const C& c) { EXPECT_EQ(c.orientation(), Ogre::Quaternion::IDENTITY); }},
        {"orientation of length 2",
         [](C& c) { c.setOrientation(Ogre::Quaternion(0, 0, 2, 0)); },
         {{C::key_orientation, hostileNumbers({0, 0, 2, 0})}},
         [](const C& c) { EXPECT_EQ(c.orientation(), Ogre::Quaternion(0, 0, 1, 0)); }},
        {"zero yaw axis", [](C& c) { c.setFixedYaw(true, Ogre::Vector3::ZERO); },
         {{C::key_yawFixed, true}, {C::key_fixedYawAxis, hostileNumbers({0, 0, 0})}},
         [](const C& c) { EXPECT_EQ(c.fixedYawAxis(), Ogre::Vector3::UNIT_Y); }},
        {"position beyond single precision",
         [](C& c) { c.setPosition(Ogre::Vector3(float(kInfinity), 0, 0)); },
         {{C::key_position, hostileNumbers({1.0e300, -1.0e300, 1.0e39})}},
         [](const C& c) { EXPECT_EQ(c.position(), Ogre::Vector3(0, 0, 50)); }},
        {"position far away", [](C& c) { c.setPosition(Ogre::Vector3(0, 0, 1.0e9f)); },
         {{C::key_position, hostileNumbers({0, 0, 1.0e9})}},
         [](const C& c) { EXPECT_EQ(c.position(), Ogre::Vector3(0, 0, C::kMaxCoordinate)); }},
    };
    for (const CameraCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new camera for each case keeps one case's held values out of the next. It also means
        // that keeping the current value and returning to the default look the same here.
        GX3CameraUnit3D set;
        {
            // The capture ends with this block, before the archive is read, so the message can
            // only come from the setter.
            LogCapture log;
            test.set(set);
            EXPECT_TRUE(logged(QStringLiteral("camera:"))) << "a held value is logged";
        }
        test.check(set);
        GX3CameraUnit3D read;
        read.deserialize(test.archive, GX3Unit::archiveBuildWithoutNumber);
        test.check(read);
    }
}

// A string where a number belongs and two numbers where three belong: neither is converted or
// filled up, and the fields stay as in a new camera.
TEST_F(GX3Style3DHostileInputTest, CameraEntriesOfTheWrongKindAreLoggedAndIgnored)
{
    GX3CameraUnit3D camera;
    LogCapture log;
    camera.deserialize({{GX3CameraUnit3D::key_FOVy, QStringLiteral("wide")},
                        {GX3CameraUnit3D::key_position, hostileNumbers({1, 2})}},
                       GX3Unit::archiveBuildWithoutNumber);
    EXPECT_FLOAT_EQ(camera.FOVy(), float(M_PI / 4));
    EXPECT_EQ(camera.position(), Ogre::Vector3(0, 0, 50));
    // The quotes are part of the search, so the log has to name the exact key and not merely a
    // word that contains it.
    EXPECT_TRUE(logged(QStringLiteral("\"FOVy\"")));
    EXPECT_TRUE(logged(QStringLiteral("\"Position\"")));
}

// A number that is finite as a double but not once stored in single
// precision refuses the unit's archive, whichever unit reads it.
TEST_F(GX3Style3DHostileInputTest, ArchivedNumbersMustBeFiniteInTheirStoredType)
{
    GX3MaskUnit mask;
    // 1.0e39 is an ordinary double but exceeds the float range, so storing it would give infinity.
    // The whole archive is refused, and the scale stays at the new mask's 0.5.
    EXPECT_FALSE(mask.deserialize({{GX3MaskUnit::key_scale, 1.0e39}}, GX3Unit::archiveBuildWithoutNumber));
    EXPECT_DOUBLE_EQ(mask.textureScale(), 0.5) << "nothing changed";
    // The same mask takes a good archive right after the refusal, so a refused read leaves nothing
    // behind that blocks the next one.
    EXPECT_TRUE(mask.deserialize({{GX3MaskUnit::key_scale, 2.0}}, GX3Unit::archiveBuildWithoutNumber));
    EXPECT_DOUBLE_EQ(mask.textureScale(), 2.0);

    // The builds that fold the tile scale with the factor: each finite, the
    // product not.
    const QVariantMap folded{{GX3MaskUnit::key_scale, 1.0e30},
                             {GX3Unit2D::key_effectScaleFactor, 1.0e30},
                             {GX3MaskUnit::key_type, 4}};
    GX3MaskUnit foldedMask;
    // Each number fits a float, but 1.0e30 × 1.0e30 = 1.0e60 does not. The check therefore has to
    // look at the product as well as at the entries, and build 690.5 is one of those that multiply
    // them.
    EXPECT_FALSE(foldedMask.deserialize(folded, 690.5));
    GX3TextureUnit texture;
    EXPECT_FALSE(texture.deserialize({{GX3TextureUnit::key_scale, 1.0e30},
                                      {GX3Unit2D::key_effectScaleFactor, 1.0e30},
                                      {GX3TextureUnit::key_type, GX3TextureUnit::TypeTile}},
                                     690.5));
    // The refusal comes back as false, and the texture must not be left holding the overflowed
    // product either.
    EXPECT_TRUE(std::isfinite(float(texture.textureScale())));

    // Stroke widths as drawn: the width times the factor.
    GX3StrokeUnit stroke;
    const QVariantMap wide{{GX3StrokeUnit::key_width, 1.0e30}};
    // Again 1.0e30 × 1.0e30 overflows although both factors are finite. The width sits inside a
    // list entry and the factor beside the list, so they can only be judged together.
    EXPECT_FALSE(stroke.deserialize({{GX3StrokeUnit::key_strokeList, QVariantList{wide}},
                                     {GX3Unit2D::key_effectScaleFactor, 1.0e30}},
                                    GX3Unit::archiveBuildWithoutNumber));
    const QVariantMap narrow{{GX3StrokeUnit::key_width, 3.0}};
    EXPECT_TRUE(stroke.deserialize({{GX3StrokeUnit::key_strokeList, QVariantList{narrow}},
                                    {GX3Unit2D::key_effectScaleFactor, 2.0}},
                                   GX3Unit::archiveBuildWithoutNumber));
    // The accepted case shows what is being checked: width 3.0 times factor 2.0 is stored as 6.0.
    EXPECT_DOUBLE_EQ(stroke.fullWidth(), 6.0);
}

TEST_F(GX3Style3DHostileInputTest, LightsKeepOnlyFinitePlacesAndSayWhatTheyLeaveOut)
{
    QVariantMap spots;
    // Only X overflows, yet a place needs all three coordinates, so the spot loses its whole
    // position while its state is still read.
    spots.insert(QStringLiteral("Far"), QVariantMap{{QStringLiteral("X"), 1.0e300},
                                                    {QStringLiteral("Y"), 0.0},
                                                    {QStringLiteral("Z"), 1.0},
                                                    {GX3LightingUnit3D::key_state, true}});
    // An infinite angle has no sine or cosine to place the spot by, so no position comes of it.
    // The range is dropped for being too large for a float.
    spots.insert(QStringLiteral("Turned"), QVariantMap{{GX3LightingUnit3D::key_angle, kInfinity},
                                                       {QStringLiteral("AttenuationRange"), 1.0e300}});
    spots.insert(QStringLiteral("Broken"), QStringLiteral("no spot"));
    GX3LightingUnit3D lighting;
    // Made before the archive is read, since all the messages checked below come from that one
    // call.
    LogCapture log;
    lighting.deserialize({{GX3LightingUnit3D::key_lightDictionary, QVariantMap{{GX3LightingUnit3D::key_spotlights, spots}}},
                          {GX3LightingUnit3D::key_brightness, 1.0e300}},
                         GX3Unit::archiveBuildWithoutNumber);
    const QVariantMap read = lighting.lightDictionary().value(GX3LightingUnit3D::key_spotlights).toMap();
    // Three spots go in and two come out: a spot with bad entries survives without them, and only
    // one that is not a dictionary is dropped altogether.
    EXPECT_EQ(read.size(), 2) << "the spot that is no dictionary is left out";
    EXPECT_FALSE(read.value(QStringLiteral("Far")).toMap().contains(GX3LightingUnit3D::key_position));
    EXPECT_TRUE(read.value(QStringLiteral("Far")).toMap().value(GX3LightingUnit3D::key_state).toBool());
    EXPECT_FALSE(read.value(QStringLiteral("Turned")).toMap().contains(GX3LightingUnit3D::key_position));
    EXPECT_FALSE(read.value(QStringLiteral("Turned")).toMap().contains(QStringLiteral("AttenuationRange")));
    EXPECT_FLOAT_EQ(lighting.brightness(), 1.0f);
    // The log names an entry inside a spot by its path, as in "Far/X". A spot dropped whole is
    // named alone, and so is an entry at the top level.
    for (const char* key : {"\"Broken\"", "\"Far/X\"", "\"Turned/angle\"", "\"Turned/AttenuationRange\"", "\"Brightness\""})
        EXPECT_TRUE(logged(QString::fromLatin1(key))) << key;
}

// An archive without a mask entry leaves the mask as a new style has it; an
// entry of another kind is logged with its key and read as absent.
TEST_F(GX3Style3DHostileInputTest, StyleWithoutAMaskKeepsANewMasksValues)
{
    GX3StyleUnit3D fresh;
    // Starting from a real archive keeps every other entry valid, so only the missing mask and the
    // foreign glow entry can affect the result.
    QVariantMap archive = fresh.serialize();
    archive.remove(GX3StyleUnit3D::key_maskUnit);
    archive.insert(GX3StyleUnit3D::key_glowUnit3D, QStringLiteral("no glow"));

    GX3StyleUnit3D style;
    // Both values are moved away from a new mask's first. Otherwise a mask that was left untouched
    // would pass for one that was reset.
    style.maskUnit()->setTextureScale(2.0);
    style.maskUnit()->setDataRef(QStringLiteral("Masks/Mask1.jpg"));
    LogCapture log;
    // Neither the missing entry nor the foreign one refuses the archive; the style still reads the
    // rest and returns true.
    ASSERT_TRUE(style.deserialize(archive, GX3Unit::archiveBuildWithoutNumber));
    EXPECT_DOUBLE_EQ(style.maskUnit()->textureScale(), 0.5);
    EXPECT_EQ(style.maskUnit()->dataRef(), QStringLiteral("Masks/Mask14.jpg"));
    EXPECT_FALSE(style.maskUnit()->isMask());
    EXPECT_TRUE(logged(QStringLiteral("\"glow unit 3D\"")));
}
