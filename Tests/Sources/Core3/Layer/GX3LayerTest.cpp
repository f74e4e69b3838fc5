/*
 * Pins down a layer through its public calls: which members it builds, how it stores and reports
 * its size, how it archives itself and how changes travel. A layer starts without members; init2D,
 * init3D or set3D builds the style unit and data provider of a side, and setDataSource hands
 * content to providers that already exist, so the order of these calls matters. An invalidated
 * source reaches the provider first and the style last. Where a 3D layer needs an extent, its test
 * sets the object bounds by hand before asking for a size.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using core3test::LogCapture;
using core3test::rectangleOutline;
using core3test::TextLikeSource;

// Content whose archive names a source type as text: no reader takes it.
class UnarchivableSource : public GX3DataSource
{
public:
    UnarchivableSource() : GX3DataSource(rectangleOutline(10, 10)) {}
    // The map has this one entry, so the outline is not archived at all.
    // CopyOfAnUnreadableArchiveIsNothing relies on the reader failing on it.
    QVariantMap serialize() const override { return {{key_layerSourceType, QStringLiteral("zero")}}; }
};

// Content that counts as a picture without needing a file.
class PictureLikeSource : public GX3DataSource
{
public:
    // Both answers are overridden together, so the layer sees a picture whichever of the two it
    // asks for.
    bool isImageSource() const override { return true; }
    qint32 sourceType() const override { return GX3SourceTypeImage; }
};

// Each call makes a new object, so two sources of the same shape still count as different sources;
// the tests that replace content depend on that.
std::shared_ptr<GX3DataSource> plainLayerSource(double width = 30, double height = 40)
{
    return std::make_shared<GX3DataSource>(rectangleOutline(width, height));
}

// Bounds for the 3D style unit, with one corner at the origin and a depth of 1. The arguments are
// narrowed to float, so use sizes that float holds exactly, such as 100 and 50; others could miss
// the 1e-9 tolerances of the size checks.
Ogre::AxisAlignedBox layerBox(double width, double height)
{
    return Ogre::AxisAlignedBox(0, 0, 0, float(width), float(height), 1);
}

} // namespace

// The accessors have to cope with a layer that has no style, provider or envelope yet: the object
// getters answer null and the plain values answer their defaults.
TEST(GX3LayerTest, BareLayerHasDefaultsAndNoMembers)
{
    GX3Layer layer;
    EXPECT_EQ(layer.size(), QSizeF(0, 0));
    EXPECT_EQ(layer.styleUnitObject(), nullptr);
    EXPECT_EQ(layer.dataProviderObject(), nullptr);
    EXPECT_EQ(layer.transformUnitObject(), nullptr);
    EXPECT_TRUE(layer.rectTransformDots().isEmpty());
    EXPECT_FALSE(layer.cacheValid());
    EXPECT_FALSE(layer.isGlowAvailable());
    EXPECT_FALSE(layer.is3D());
    EXPECT_EQ(layer.opacity(), 1.0);
    EXPECT_TRUE(layer.isVisible());
    // -1 means that no meter has been recorded; the height meter tests look for the same value.
    EXPECT_EQ(layer.heightMeter(), -1.0);
    EXPECT_EQ(layer.size3DScale(), 1.0);
    EXPECT_EQ(layer.depthMapMin(), -1.0f);
    EXPECT_FALSE(layer.isColorized());

    // Without providers the transform-unit setters are quiet.
    layer.setTransformUnit2D(std::make_shared<GX3TransformUnit2D>());
    // A transform unit is held by the provider of its side. With no provider there is nowhere to
    // keep it, so the unit is dropped and the getter goes on answering null.
    layer.setTransformUnit3D(std::make_shared<GX3TransformUnit3D>());
    EXPECT_EQ(layer.transformUnit2D(), nullptr);
    EXPECT_EQ(layer.transformUnit3D(), nullptr);
    // No expectation follows: the call passes by getting through with no members to invalidate.
    layer.setCacheInvalidate();

    // The identifier is made on first request and kept.
    const QString identifier = layer.identifier();
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(identifier.size(), 36);
    EXPECT_EQ(layer.identifier(), identifier);
    layer.generateIdentifier();
    EXPECT_NE(layer.identifier(), identifier);
}

// Each init call builds its own side and makes it the live one, which the side-neutral getters
// (styleUnitObject, dataProviderObject, rectTransformDots) then answer for.
TEST(GX3LayerTest, MemberCreationGivesEachSideItsHandlesAndLinks)
{
    GX3Layer layer;
    layer.init2D();
    QList<qint64> orientations;
    for (const GXDot& dot : layer.rectTransformDots())
        orientations.append(dot.orientation());
    // The lists are compared in order, so moving a handle fails here as much as losing one. The 3D
    // side keeps the last four of these eight.
    EXPECT_EQ(orientations, (QList<qint64>{20, 24, 33, 34, 5, 9, 6, 10}));
    // Asserted rather than expected, because the next lines go through the pointer.
    ASSERT_NE(layer.styleUnit2D(), nullptr);
    EXPECT_EQ(layer.styleUnit2D()->layer(), &layer);
    // Style and provider have to belong to the same layer and side; the style reads its content
    // through this link.
    EXPECT_EQ(layer.styleUnit2D()->dataProvider(), layer.dataProvider2D());
    EXPECT_EQ(layer.transformUnit2D()->transformType(), GX3TransformUnit2D::kNoTransform);
    EXPECT_EQ(layer.transformUnitObject(), layer.transformUnit2D());
    EXPECT_EQ(layer.dataProvider3D(), nullptr);

    layer.init3D();
    orientations.clear();
    for (const GXDot& dot : layer.rectTransformDots())
        orientations.append(dot.orientation());
    EXPECT_EQ(orientations, (QList<qint64>{5, 9, 6, 10}));
    ASSERT_NE(layer.styleUnit3D(), nullptr);
    EXPECT_EQ(layer.styleUnit3D()->layer(), &layer);
    EXPECT_EQ(layer.styleUnit3D()->dataProvider(), layer.dataProvider3D());
    EXPECT_EQ(layer.styleUnitObject(), layer.styleUnit3D());
    EXPECT_EQ(layer.dataProviderObject(), layer.dataProvider3D());
    // Building the 3D side leaves the 2D members in place, so a layer can hold both while one is
    // live.
    EXPECT_NE(layer.dataProvider2D(), nullptr);
}

// Values above 1 are cut to 1, yet -0.5 is kept as it is. The archive test counts on a negative
// opacity surviving too, so a lower bound added to the setter would fail in both places.
TEST(GX3LayerTest, OpacityIsClampedOnlyAbove)
{
    const struct
    {
        double value;
        double stored;
    } cases[] = {{1.5, 1.0}, {-0.5, -0.5}, {0.25, 0.25}, {1.0, 1.0}};
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.setOpacity(c.value);
        EXPECT_EQ(layer.opacity(), c.stored) << c.value;
    }
}

// A write by key path passes a gate that a direct setter does not: it is dropped if the layer is
// locked or the value is missing. An empty string is a value and gets written; an invalid QVariant
// and a null object pointer are not.
TEST(GX3LayerTest, KeyPathWritesAreDroppedWhenLockedOrEmpty)
{
    const struct
    {
        const char* key;
        QVariant value;
        bool locked;
        bool written;
    } cases[] = {
        {"opacity", 0.5, false, true},
        {"opacity", 0.5, true, false},
        {"title", QStringLiteral("T"), true, false},
        {"title", QStringLiteral(""), false, true},
        {"locked", false, true, false}, // a lock cannot be lifted by key path either
        {"title", QVariant(), false, false},
        {"dataSource", QVariant::fromValue(static_cast<QObject*>(nullptr)), false, false},
        {"sizeWidth", 40.0, true, false},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.init2D();
        layer.setTitle(QStringLiteral("before"));
        layer.setLocked(c.locked);
        const QString key = QString::fromLatin1(c.key);
        // Read after setLocked, so that for the key "locked" the value to be kept is already true.
        const QVariant before = layer.property(c.key);
        LogCapture log;
        KeyValue::setValueForKeyPath(&layer, key, c.value);
        if (c.written)
            EXPECT_EQ(layer.property(c.key), c.value) << c.key;
        else
            EXPECT_EQ(layer.property(c.key), before) << c.key << c.locked;
        // A dropped write is silent: neither the lock nor a missing value may leave a message.
        EXPECT_TRUE(log.messages().isEmpty()) << c.key;
    }

    // Direct setters are not guarded.
    GX3Layer layer;
    // Code that calls the setters itself has to check the lock on its own. This is also what lets
    // setLocked(false) release a locked layer.
    layer.setLocked(true);
    layer.setOpacity(0.3);
    layer.setTitle(QStringLiteral("direct"));
    EXPECT_EQ(layer.opacity(), 0.3);
    EXPECT_EQ(layer.title(), QStringLiteral("direct"));
    layer.setLocked(false);
    EXPECT_FALSE(layer.isLocked());
}

// Starting from 100 x 50, a width of 200 gives 200 x 50 in 2D. In 3D the stored ratio of 2 to 1
// first gives a height of 100, and since the object box has the same ratio, matching the diagonal
// yields exactly 200 x 100.
TEST(GX3LayerTest, SizeComponentSettersFollowTheSide)
{
    // A 2D layer keeps the other side; a 3D layer follows the stored ratio
    // and then matches only the diagonal with its object's proportions.
    struct Case
    {
        bool is3D;
        bool setWidth;
        double value;
        QSizeF size;
    };
    const Case cases[] = {
        {false, true, 200, QSizeF(200, 50)},
        {false, false, 100, QSizeF(100, 100)},
        {true, true, 200, QSizeF(200, 100)},
        {true, false, 25, QSizeF(50, 25)},
    };
    for (const Case& c : cases) {
        GX3Layer layer;
        layer.set3D(c.is3D);
        // The bounds have to be in place before the first setSize: a 3D layer without extent
        // reports a size of 0 x 0.
        if (c.is3D)
            layer.styleUnit3D()->setObjectBounds2D(layerBox(100, 50));
        layer.setSize(QSizeF(100, 50));
        // plainSize is the stored size, size() the shown one. The ratio used by the component
        // setters comes from the stored one, so a wrong start would spoil the cases below.
        ASSERT_EQ(layer.plainSize(), QSizeF(100, 50));
        if (c.setWidth)
            layer.setSizeWidth(c.value);
        else
            layer.setSizeHeight(c.value);
        EXPECT_NEAR(layer.size().width(), c.size.width(), 1e-9) << c.is3D << c.setWidth;
        EXPECT_NEAR(layer.size().height(), c.size.height(), 1e-9) << c.is3D << c.setWidth;
        EXPECT_EQ(layer.mantainAspectRatio(), c.is3D);
    }

    // The object keeps its proportions whatever is asked: a 3D layer of a
    // 100 x 50 object asked for 50 x 100 matches the diagonal only.
    GX3Layer layer;
    layer.init3D();
    layer.styleUnit3D()->setObjectBounds2D(layerBox(100, 50));
    // 50 x 100 and 100 x 50 have the same diagonal, about 111.8, so the scale stays 1 and the
    // shown size is that of the box.
    layer.setSize(QSizeF(50, 100));
    EXPECT_NEAR(layer.size().width(), 100, 1e-9);
    EXPECT_NEAR(layer.size().height(), 50, 1e-9);
    EXPECT_NEAR(layer.size3DScale(), 1.0, 1e-12);

    // A second resize starts from a scaled object: what is stored stays what
    // is shown.
    layer.setSize(QSizeF(200, 100));
    // The object is 100 wide, so the scale is 2 after the first resize and 300 / 100 = 3 after the
    // second. It is neither multiplied up to 6 nor left at 1.5, the ratio between the two
    // requests.
    layer.setSize(QSizeF(300, 150));
    EXPECT_NEAR(layer.size3DScale(), 3.0, 1e-12);
    EXPECT_NEAR(layer.plainSize().width(), layer.size().width(), 1e-9);
    EXPECT_NEAR(layer.plainSize().height(), layer.size().height(), 1e-9);
}


// Runs every bad value against both sides, as a 3D size takes another route to storage than a 2D
// one.
TEST(GX3LayerTest, PositionAndSizeThatAreNotFiniteAreRefused)
{
    // A resize of a turned layer can compute NaN; whatever path it takes,
    // the frame stays as it was.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // One bad component refuses the whole value: the point (NaN, 3) must not leave y at 3, nor the
    // size (infinity, 20) a height of 20.
    const struct
    {
        const char* keyPath;
        QVariant value;
    } cases[] = {
        {"originPoint", QPointF(nan, 3)},
        {"originPointX", inf},
        {"originPointY", nan},
        {"size", QSizeF(inf, 20)},
        {"sizeWidth", nan},
        {"sizeHeight", -inf},
    };
    for (bool is3D : {false, true}) {
        for (const auto& c : cases) {
            GX3Layer layer;
            layer.set3D(is3D);
            if (is3D)
                layer.styleUnit3D()->setObjectBounds2D(layerBox(100, 50));
            layer.setOriginPoint(QPointF(10, 20));
            layer.setSize(QSizeF(100, 50));
            // Taken as the layer reports it, so the comparison after the write can be exact even
            // where a 3D size went through a scale.
            const QSizeF size = layer.size();
            KeyValue::setValueForKeyPath(&layer, QString::fromLatin1(c.keyPath), c.value);
            EXPECT_EQ(layer.originPoint(), QPointF(10, 20)) << c.keyPath << is3D;
            EXPECT_EQ(layer.size(), size) << c.keyPath << is3D;
        }
    }
}
// No object bounds are set here, so there is no diagonal to divide by. The resize then puts the
// scale back from 3 to 1 instead of computing a useless one, and the shown size is empty.
TEST(GX3LayerTest, ThreeDSizeWithoutExtentResetsTheScale)
{
    GX3Layer layer;
    layer.init3D();
    layer.setSize3DScale(3.0);
    layer.setSize(QSizeF(80, 40));
    EXPECT_EQ(layer.size3DScale(), 1.0);
    EXPECT_EQ(layer.size(), QSizeF(0, 0));
    EXPECT_EQ(layer.heightMeter(), -1.0) << "no height meter on the 3D side";

    // A scale at or below zero stores the requested size as it is.
    layer.setSize3DScale(0.0);
    // Unlike the case above, this path leaves the scale alone: 0 stays 0, while the request lands
    // in plainSize unchanged.
    layer.setSize(QSizeF(80, 40));
    EXPECT_EQ(layer.plainSize(), QSizeF(80, 40));
    EXPECT_EQ(layer.size3DScale(), 0.0);
}

// The meter is the reference length against which effects are scaled later, so it is taken from
// the first size given while content is present and then stays fixed.
TEST(GX3LayerTest, HeightMeterIsRecordedOnceAndOnlyWithContent)
{
    GX3Layer bare;
    bare.init2D();
    // A size set before there is content records nothing, so content has to come first.
    bare.setSize(QSizeF(30, 40));
    EXPECT_EQ(bare.heightMeter(), -1.0);

    const struct
    {
        std::shared_ptr<GX3DataSource> source;
        double meter;
    } cases[] = {
        {std::make_shared<TextLikeSource>(), 40.0}, // text: the height
        {plainLayerSource(), 50.0},                        // other content: the diagonal
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.init2D();
        layer.setDataSource(c.source);
        // For 30 x 40 the height is 40 and the diagonal is the square root of 900 + 1600, which is
        // 50.
        layer.setSize(QSizeF(30, 40));
        EXPECT_EQ(layer.heightMeter(), c.meter);
        // Neither a tenfold resize, which would measure 400 or 500, nor a direct setHeightMeter
        // replaces a meter that is already recorded.
        layer.setSize(QSizeF(300, 400));
        layer.setHeightMeter(1, 1);
        EXPECT_EQ(layer.heightMeter(), c.meter);
    }
}

// The factor is the present measure divided by the recorded meter. For plain content that is 100 /
// 50 = 2. For text with an aspect of 0.5 it is 0.5 * 160 = 80 against a meter of 40, again 2; the
// width of 10 is far out of proportion to show that it plays no part.
TEST(GX3LayerTest, EffectsScaleFactor)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<GX3DataSource> source;
        QSizeF first;
        QSizeF then;
        double factor;
    };
    const Case cases[] = {
        {"no meter", nullptr, QSizeF(30, 40), QSizeF(60, 80), 1.0},
        {"text without one-line aspect", std::make_shared<TextLikeSource>(200, 100, 0.0f), QSizeF(30, 40),
         QSizeF(60, 80), 1.0},
        {"text follows aspect times height", std::make_shared<TextLikeSource>(200, 100, 0.5f), QSizeF(30, 40),
         QSizeF(10, 160), 2.0},
        {"other content follows the diagonal", plainLayerSource(), QSizeF(30, 40), QSizeF(60, 80), 2.0},
    };
    for (const Case& c : cases) {
        GX3Layer layer;
        layer.init2D();
        layer.setDataSource(c.source);
        // This first size records the meter, the next one moves away from it. With no source there
        // is no meter and the factor stays 1.
        layer.setSize(c.first);
        layer.setSize(c.then);
        EXPECT_DOUBLE_EQ(layer.effectsScaleFactor(), c.factor) << c.name;
        // The 2D style follows the size and reads the factor.
        EXPECT_DOUBLE_EQ(layer.styleUnit2D()->scaleFactor(), c.factor) << c.name;
    }
}

// Neutral is hue 0, saturation 1 and brightness 0, compared without tolerance: 1.0000001 already
// counts as colorized. The colorize flag has no say, as the second case shows.
TEST(GX3LayerTest, IsColorizedComparesTheStoredFieldsExactly)
{
    const struct
    {
        double hue, saturation, brightness;
        bool colorize;
        bool colorized;
    } cases[] = {
        {0, 1.0000001, 0, false, true},
        {0, 1, 0, true, false},
        {0.1, 1, 0, false, true},
        {0, 1, -0.2, false, true},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.setHueAngle(c.hue);
        layer.setColorSaturation(c.saturation);
        layer.setColorBrightness(c.brightness);
        layer.setColorize(c.colorize);
        EXPECT_EQ(layer.isColorized(), c.colorized) << c.hue << " " << c.saturation << " " << c.brightness;
    }
}

// With the background tag and a style that colorizes with a solid colour, the three colour
// properties become a view of the style's colorize colour. Their own fields are bypassed and stay
// readable through the stored getters.
TEST(GX3LayerTest, BackgroundLayerShowsTheColorizeColor)
{
    GX3Layer layer;
    layer.init2D();
    // Written before the tag is set, so it lands in the field. Finding 0.7 there later proves that
    // the next write went to the colour.
    layer.setColorSaturation(0.7);
    layer.setTag(GX3Layer::kTagBackgroundLayer);
    layer.styleUnit2D()->setColorizeWithSolidColor(true);
    layer.styleUnit2D()->setColorizeColor(ColorAdditions::colorFromHSB(0.25f, 0.8f, 0.6f));

    layer.setColorSaturation(1.0);
    // The scales differ: a layer saturation of 1 is a colour saturation of 0.5, and below a layer
    // brightness of 0 is a colour brightness of 0.5. Tolerances are needed because the value goes
    // through a colour and back.
    EXPECT_NEAR(ColorAdditions::saturation(layer.styleUnit2D()->colorizeColor()), 0.5, 1e-3);
    EXPECT_NEAR(layer.colorSaturation(), 1.0, 2e-3);
    EXPECT_EQ(layer.storedColorSaturation(), 0.7);

    layer.setColorBrightness(0.0);
    EXPECT_NEAR(ColorAdditions::brightness(layer.styleUnit2D()->colorizeColor()), 0.5, 1e-3);
    EXPECT_NEAR(layer.colorBrightness(), 0.0, 4e-3);
    EXPECT_EQ(layer.storedColorBrightness(), 0.0);

    layer.setHueAngle(0.5);
    EXPECT_NEAR(layer.hueAngle(), 0.5, 4e-3);
    EXPECT_EQ(layer.storedHueAngle(), 0.0);

    // Off the rule (another tag, or the style not colourising) the fields
    // are read and written.
    const QColor colour = layer.styleUnit2D()->colorizeColor();
    // Taking away the tag is enough to leave the rule: the write goes to the field and the colour
    // stays as captured above.
    layer.setTag(0);
    layer.setColorSaturation(0.4);
    EXPECT_EQ(layer.colorSaturation(), 0.4);
    EXPECT_EQ(layer.styleUnit2D()->colorizeColor(), colour);
    layer.setTag(GX3Layer::kTagBackgroundLayer);
    // With the tag back but the style no longer colorizing, the field is read again, so both
    // conditions are needed.
    layer.styleUnit2D()->setColorizeWithSolidColor(false);
    EXPECT_EQ(layer.colorSaturation(), 0.4);
}

// Setting the source a layer already has must still pass it to the providers, as they may have
// been built since. It must not add a second observation, or every change would be handled twice.
TEST(GX3LayerTest, SettingTheSameSourceHandsItOnWithoutObservingTwice)
{
    auto source = plainLayerSource();
    GX3Layer layer;
    layer.setDataSource(source);
    layer.init2D();
    EXPECT_EQ(layer.dataProvider2D()->dataSource(), nullptr) << "member creation hands on no source";
    layer.setDataSource(source);
    EXPECT_EQ(layer.dataProvider2D()->dataSource(), source.get());

    int invalidations = 0;
    // Announcements of true come from the test's own setCacheValid on the style and are left out
    // of the count.
    auto watch = KeyValue::observe(layer.styleUnit2D(), QStringLiteral("cacheValid"), [&](const QVariant& value) {
        if (!value.toBool())
            ++invalidations;
    });
    // Two rounds with two source announcements each, one for valid and one for invalid, make the 4
    // expected below; a second observation would make 8.
    for (int round = 0; round < 2; ++round) {
        layer.styleUnit2D()->setCacheValid(true);
        source->setCacheValid(true);
        source->setCacheInvalidate();
    }
    // The layer takes every announcement of its source for a change, and the
    // style announces every invalidation: two per round, twice as many if the
    // source were observed twice.
    EXPECT_EQ(invalidations, 4) << "one chain per announcement of the source";
}

// Both sides exist before any content is set, so each provider shows what it was given. The 3D
// provider is not cleared when a picture arrives: it keeps the earlier source.
TEST(GX3LayerTest, PictureReachesOnlyTheTwoDSide)
{
    GX3Layer layer;
    layer.init3D();
    layer.init2D();
    // An ordinary outline source in spite of the variable's name; what matters is that it is not a
    // picture.
    auto text = plainLayerSource();
    layer.setDataSource(text);
    EXPECT_EQ(layer.dataProvider3D()->dataSource(), text.get());

    auto picture = std::make_shared<PictureLikeSource>();
    layer.setDataSource(picture);
    EXPECT_EQ(layer.dataProvider2D()->dataSource(), picture.get());
    EXPECT_EQ(layer.dataProvider3D()->dataSource(), text.get());
}

// Checks that the layer compares the object's width before and after the new source is handed
// over. From 100 to 200 the ratio is 100 / 200, so the source scale is halved.
TEST(GX3LayerTest, ThreeDLayerKeepsItsDisplayedSizeWhenContentIsReplaced)
{
    GX3Layer layer;
    layer.init3D();
    layer.styleUnit3D()->setObjectBounds2D(layerBox(100, 50));
    layer.setDataSource(plainLayerSource());
    layer.setSize(QSizeF(100, 50));
    const double scale = layer.dataProvider3D()->sourceScale();

    // The new content makes a wider object: the source scale shrinks by the
    // width ratio. (The engine would rebuild the object; the stand-in box is
    // replaced as the provider is given the new source.)
    auto replacement = plainLayerSource();
    // The signal fires while setDataSource is still running, so the layer finds the wider box when
    // it measures again. Setting the box after that call would come too late. The connection is
    // made after the first source is set, so that one does not trigger it.
    auto connection = QObject::connect(layer.dataProvider3D(), &GX3DataProvider3D::dataSourceChanged, [&] {
        layer.styleUnit3D()->setObjectBounds2D(layerBox(200, 50));
    });
    layer.setDataSource(replacement);
    QObject::disconnect(connection);
    EXPECT_DOUBLE_EQ(layer.dataProvider3D()->sourceScale(), scale / 2.0);
    // The diagonal of the old size is kept.
    EXPECT_NEAR(std::hypot(layer.size().width(), layer.size().height()), std::hypot(100.0, 50.0), 1e-9);
}

// Going to 3D and back keeps the 2D provider and style objects but replaces the transform unit, so
// an envelope set earlier does not come back.
TEST(GX3LayerTest, SwitchingBackToTwoDGivesAFreshEnvelope)
{
    GX3Layer layer;
    layer.set3D(false);
    GX3DataProvider2D* provider = layer.dataProvider2D();
    GX3StyleUnit2D* style = layer.styleUnit2D();
    layer.transformUnit2D()->setTransformType(5);
    // Held as a shared pointer so the old unit stays alive. If it were freed, the new one could be
    // placed at the same address and the pointer comparison below would fail by chance.
    const auto oldUnit = layer.dataProvider2D()->sharedTransformUnit();

    layer.set3D(true);
    EXPECT_TRUE(layer.is3D());
    EXPECT_EQ(layer.styleUnitObject(), layer.styleUnit3D());
    layer.set3D(false);
    EXPECT_FALSE(layer.is3D());
    EXPECT_EQ(layer.dataProvider2D(), provider);
    EXPECT_EQ(layer.styleUnit2D(), style);
    EXPECT_NE(layer.transformUnit2D(), oldUnit.get());
    EXPECT_EQ(layer.transformUnit2D()->transformType(), GX3TransformUnit2D::kNoTransform);
    EXPECT_EQ(layer.rectTransformDots().size(), 8);
}

// A quarter of 540 x 300 is 40500. With the width twice the height, the height squared is 20250
// and the width squared 81000. Centring gives x = (540 - 284.605) / 2 = 127.698 and y = (300 -
// 142.302) / 2 = 78.849.
TEST(GX3LayerTest, DefaultLayerIsCentredOverAQuarterOfTheDocument)
{
    // A text twice as wide as high on a 540 x 300 document.
    auto layer = GX3Layer::defaultLayer3D(false, QSizeF(540, 300), std::make_shared<TextLikeSource>(200, 100));
    EXPECT_EQ(layer->tag(), GX3Layer::kTagDefaultTextLayer);
    EXPECT_FALSE(layer->is3D());
    EXPECT_NEAR(layer->size().width(), std::sqrt(81000.0), 1e-9);
    EXPECT_NEAR(layer->size().height(), std::sqrt(20250.0), 1e-9);
    EXPECT_NEAR(layer->size().width(), 284.605, 1e-3);
    EXPECT_NEAR(layer->size().height(), 142.302, 1e-3);
    EXPECT_NEAR(layer->originPoint().x(), 127.698, 1e-3);
    EXPECT_NEAR(layer->originPoint().y(), 78.849, 1e-3);
    // A fixed meter, not the 142.302 that a first resize would record for text.
    EXPECT_EQ(layer->heightMeter(), 500.0);

    // With the default text.
    auto real = GX3Layer::defaultLayer3D(false, QSizeF(540, 300));
    ASSERT_NE(real->textDataSource(), nullptr);
    EXPECT_EQ(real->tag(), GX3Layer::kTagDefaultTextLayer);
    // The shape of the default text depends on its font, so the area and the centring are checked
    // instead of fixed sides.
    EXPECT_NEAR(real->size().width() * real->size().height(), 540.0 * 300.0 / 4.0, 1e-6);
    EXPECT_NEAR(real->originPoint().x() * 2 + real->size().width(), 540.0, 1e-9);
    auto real3D = GX3Layer::defaultLayer3D(true, QSizeF(540, 300));
    EXPECT_TRUE(real3D->is3D());
    // The factory also hands the source to the provider, which init3D alone would not do.
    EXPECT_EQ(real3D->dataProvider3D()->dataSource(), real3D->dataSource());
}

// The font size follows the argument, while the default string brings its own 30 points. Fonts and
// colours are stored as QVariants under the three keys read here.
TEST(GX3LayerTest, DefaultStringAttributes)
{
    const QVariantMap attributes = GX3Layer::defaultStringAttributesWithFontSize(22.0);
    EXPECT_EQ(attributes.size(), 3);
    EXPECT_EQ(attributes.value(QStringLiteral("NSFont")).value<QFont>().pointSizeF(), 22.0);
    EXPECT_EQ(attributes.value(QStringLiteral("NSParagraphStyle")).value<Qt::Alignment>(), Qt::AlignLeft);
    EXPECT_TRUE(attributes.value(QStringLiteral("NSColor")).value<QColor>().isValid());
    const AttributedString text = GX3Layer::defaultAttributedString();
    EXPECT_EQ(text.string(), QStringLiteral("Text"));
    EXPECT_EQ(text.fontAt(0)->pointSizeF(), 30.0);
}

// The copy is made by writing the layer out and reading it back, so a field missing from either
// half is lost in copies as well. The values set here differ from the defaults, so that such a
// loss shows.
TEST(GX3LayerTest, CopyIsAnArchiveRoundTrip)
{
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(plainLayerSource());
    layer.setOriginPoint(QPointF(12.5, -3));
    // Comes after the source, so that a meter of 50 is recorded and can be looked for in the copy.
    layer.setSize(QSizeF(30, 40));
    layer.setAngle(15);
    layer.setFlipY(true);
    layer.setOpacity(-0.5);
    layer.setCompositeOperation(4);
    layer.setTag(101);
    layer.setTitle(QStringLiteral("Logo"));
    layer.setColorSaturation(0.5);
    layer.setColorize(true);
    layer.styleUnit2D()->setColorizeWithSolidColor(true);
    layer.transformUnit2D()->setFactor1(0.25);

    const std::unique_ptr<GX3Layer> copy = layer.copy();
    ASSERT_NE(copy, nullptr);
    // The copy keeps the identifier; whoever needs two distinct layers has to call
    // generateIdentifier on one.
    EXPECT_EQ(copy->identifier(), layer.identifier());
    EXPECT_EQ(copy->originPoint(), QPointF(12.5, -3));
    EXPECT_EQ(copy->size(), QSizeF(30, 40));
    EXPECT_EQ(copy->angle(), 15.0);
    EXPECT_TRUE(copy->flipY());
    EXPECT_EQ(copy->opacity(), -0.5);
    EXPECT_EQ(copy->compositeOperation(), 4);
    EXPECT_EQ(copy->tag(), 101);
    EXPECT_EQ(copy->title(), QStringLiteral("Logo"));
    EXPECT_EQ(copy->colorSaturation(), 0.5);
    EXPECT_TRUE(copy->colorize());
    EXPECT_EQ(copy->heightMeter(), 50.0);
    ASSERT_NE(copy->dataSource(), nullptr);
    // The content is rebuilt rather than shared, and the copy's provider points at the copy's own
    // source, so editing one layer's content leaves the other alone.
    EXPECT_NE(copy->dataSource(), layer.dataSource());
    EXPECT_EQ(copy->dataProvider2D()->dataSource(), copy->dataSource());
    EXPECT_TRUE(copy->styleUnit2D()->colorizeWithSolidColor());
    EXPECT_EQ(copy->transformUnit2D()->factor1(), 0.25);

    // A 3D layer carries only its live side.
    GX3Layer layer3D;
    layer3D.init2D();
    // Called last, which makes 3D the live side although the 2D members still exist. The archive
    // leaves them out, so the copy has no 2D provider.
    layer3D.init3D();
    layer3D.setSize3DScale(2.5);
    layer3D.dataProvider3D()->setDepth(12);
    const QVariantMap archive = layer3D.serialize();
    EXPECT_FALSE(archive.contains(GX3Layer::key_styleUnit));
    EXPECT_FALSE(archive.contains(GX3Layer::key_dataProvider2D));
    EXPECT_TRUE(archive.contains(GX3Layer::key_dataProvider3D));
    const std::unique_ptr<GX3Layer> copy3D = layer3D.copy();
    ASSERT_NE(copy3D, nullptr);
    EXPECT_TRUE(copy3D->is3D());
    EXPECT_EQ(copy3D->size3DScale(), 2.5);
    EXPECT_EQ(copy3D->dataProvider3D()->depth(), 12.0);
    EXPECT_EQ(copy3D->dataProvider2D(), nullptr);
}

TEST(GX3LayerTest, CopyOfAnUnreadableArchiveIsNothing)
{
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(std::make_shared<UnarchivableSource>());
    LogCapture log;
    EXPECT_EQ(layer.copy(), nullptr);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Can't copy layer")));
}

// One entry of an otherwise good archive is replaced per case. The reader has to fail with a
// single message and before any member is built, so that a refused layer is not left half filled.
TEST(GX3LayerTest, ReaderRefusesValuesOfTheWrongKind)
{
    const struct
    {
        QString key;
        QVariant value;
    } cases[] = {
        {GX3Layer::key_layerOpacity, QStringLiteral("0.5")},
        {GX3Layer::key_layerOrigin, 3},
        {GX3Layer::key_dataSource, QStringLiteral("text")},
        {GX3Layer::key_styleUnit, QVariantList{}},
        {GX3Layer::key_layerTag, QVariantMap{}},
    };
    for (const auto& c : cases) {
        GX3Layer source;
        source.init2D();
        QVariantMap archive = source.serialize();
        archive.insert(c.key, c.value);
        GX3Layer layer;
        LogCapture log;
        const std::string key = c.key.toStdString();
        EXPECT_FALSE(layer.deserialize(archive, 1094.0)) << key;
        EXPECT_EQ(log.messages().size(), 1) << key;
        EXPECT_EQ(layer.dataProviderObject(), nullptr) << key;
    }
    // Negative sizes read as their magnitudes.
    GX3Layer layer;
    // An archive with nothing but a size is accepted: missing keys keep their defaults, and the 2D
    // side is built.
    EXPECT_TRUE(layer.deserialize({{GX3Layer::key_layerSize, QStringLiteral("{-30, 40}")}}, 1094.0));
    EXPECT_EQ(layer.size(), QSizeF(30, 40));
    EXPECT_NE(layer.styleUnit2D(), nullptr);
}

// The order matters to listeners that redraw at once: the provider must be stale before the style
// announces, and in 3D the lighting comes between them.
TEST(GX3LayerTest, ContentChangeInvalidatesInOrder)
{
    for (const bool is3D : {false, true}) {
        auto source = plainLayerSource();
        GX3Layer layer;
        layer.set3D(is3D);
        layer.setDataSource(source);
        layer.storePreviewImage(GX3Layer::key_layerPreview, QImage(4, 4, QImage::Format_ARGB32));
        layer.storePreviewImage(GX3Layer::key_touchBar, QImage(4, 4, QImage::Format_ARGB32));

        QStringList order;
        const auto record = [&](const QString& name) {
            // The name is captured by value because the returned function outlives this call. The
            // preview is looked up at the moment of each announcement; the expected names have no
            // suffix, so it must still be there when the style is heard.
            return [&order, &layer, name](const QVariant& value) {
                if (value.toBool())
                    return;
                const bool preview = !layer.cachedPreviewImage(GX3Layer::key_layerPreview).isNull();
                order.append(name + (preview ? QString() : QStringLiteral(" (preview gone)")));
            };
        };
        // Valid before anyone listens: the layer takes this announcement of
        // the source for a change too.
        source->setCacheValid(true);
        std::vector<KeyValue::Observation> watches;
        watches.push_back(KeyValue::observe(layer.dataProviderObject(), QStringLiteral("cacheValid"), record("provider")));
        watches.push_back(KeyValue::observe(layer.styleUnitObject(), QStringLiteral("cacheValid"), record("style")));
        if (is3D) {
            auto* lighting = layer.styleUnit3D()->materialUnit()->lightingUnit();
            // The caches start valid, so a false heard later stems from the source's invalidation.
            lighting->setCacheValid(true);
            watches.push_back(KeyValue::observe(lighting, QStringLiteral("cacheValid"), record("lighting")));
            layer.dataProvider3D()->setCacheValid(true);
            layer.styleUnit3D()->setCacheValid(true);
        } else {
            layer.dataProvider2D()->setCacheValid(true);
            layer.styleUnit2D()->setCacheValid(true);
        }
        source->setCacheInvalidate();

        const QStringList expected = is3D ? QStringList{"provider", "lighting", "style"}
                                          : QStringList{"provider", "style"};
        EXPECT_EQ(order, expected) << is3D;
        EXPECT_TRUE(layer.cachedPreviewImage(GX3Layer::key_layerPreview).isNull()) << is3D;
        EXPECT_TRUE(layer.cachedPreviewImage(GX3Layer::key_touchBar).isNull()) << "the style drops it";
    }
}

// Covers both ways to lose a source, by replacement and by null. In each case the layer has to
// stop observing the old one, which the test still holds and changes.
TEST(GX3LayerTest, ReplacedSourceNoLongerReachesTheStyle)
{
    auto first = plainLayerSource();
    auto second = plainLayerSource();
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(first);
    layer.storePreviewImage(GX3Layer::key_layerPreview, QImage(2, 2, QImage::Format_ARGB32));
    layer.setDataSource(second);
    EXPECT_TRUE(layer.cachedPreviewImage(GX3Layer::key_layerPreview).isNull()) << "a new source drops the preview";

    layer.storePreviewImage(GX3Layer::key_layerPreview, QImage(2, 2, QImage::Format_ARGB32));
    // The layer's cacheValid follows its style's, so making the style valid gives a state that a
    // stray announcement from the first source would spoil.
    layer.styleUnit2D()->setCacheValid(true);
    first->setCacheValid(true);
    first->setCacheInvalidate();
    EXPECT_TRUE(layer.cacheValid());
    EXPECT_FALSE(layer.cachedPreviewImage(GX3Layer::key_layerPreview).isNull());

    layer.setDataSource(nullptr);
    EXPECT_EQ(layer.dataSource(), nullptr);
    // Even the valid announcement would count as a change if the layer were still observing this
    // source.
    second->setCacheValid(true);
    second->setCacheInvalidate();
    EXPECT_TRUE(layer.cacheValid());
}

// A point or size and its components are separate keys over one value, so writing any of them has
// to announce all three, once each and in this order. Bindings to a sibling key would otherwise
// show old values.
TEST(GX3LayerTest, DependentKeysAnnounceEachOther)
{
    GX3Layer layer;
    layer.init2D();
    QStringList heard;
    std::vector<KeyValue::Observation> watches;
    for (const char* key : {"originPoint", "originPointX", "originPointY", "size", "sizeWidth", "sizeHeight"}) {
        const QString name = QString::fromLatin1(key);
        watches.push_back(KeyValue::observe(&layer, name, [&heard, name](const QVariant&) { heard.append(name); }));
    }
    layer.setOriginPointX(3);
    EXPECT_EQ(heard, (QStringList{"originPoint", "originPointX", "originPointY"}));
    heard.clear();
    KeyValue::setValueForKeyPath(&layer, QStringLiteral("sizeHeight"), 20.0);
    EXPECT_EQ(heard, (QStringList{"size", "sizeWidth", "sizeHeight"}));
    // The layer started at 0 x 0, and in 2D the height leaves the width alone, hence 0 x 20.
    EXPECT_EQ(*KeyValue::valueForKeyPath(&layer, QStringLiteral("size")), QVariant(QSizeF(0, 20)));
}

// Style units are shared and can outlive the layer, while their link back to it is a plain
// pointer. The layer therefore has to clear that link as it goes, or the link would dangle.
TEST(GX3LayerTest, GoingAwayDetachesTheStyles)
{
    auto source = plainLayerSource();
    std::shared_ptr<GX3StyleUnit2D> style2D;
    std::shared_ptr<GX3StyleUnit3D> style3D;
    {
        GX3Layer layer;
        layer.init2D();
        layer.init3D();
        layer.setDataSource(source);
        layer.setTitle(QStringLiteral("t"));
        style2D = layer.sharedStyleUnit2D();
        style3D = layer.sharedStyleUnit3D();
    }
    EXPECT_EQ(style2D->layer(), nullptr);
    EXPECT_EQ(style3D->layer(), nullptr);
    // The source outlives the layer; its changes reach nothing any more.
    source->setCacheInvalidate();
    // Nothing is expected of these calls but that they return, with no layer left to pass the
    // change on to.
    style2D->setCacheInvalidate();
    style3D->setCacheInvalidate();
}
