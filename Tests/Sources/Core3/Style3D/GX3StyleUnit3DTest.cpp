// The 3D style as the holder of its units: their archives in one
// dictionary, the availability flags, the effect queries and the
// invalidation that a unit's change passes on.
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"

#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

class GX3StyleUnit3DTest : public ::testing::Test
{
protected:
    void SetUp() override { registerCore3ArchiveCoders(); }
};

// A unit's settings reach the style's archive under a fixed key for each unit. The focus is the
// exception: its entry appears only while the effect is on.
TEST_F(GX3StyleUnit3DTest, FreshStyleArchivesEveryUnitButTheFocusWhileItIsOff)
{
    GX3StyleUnit3D style;
    const QVariantMap archive = style.serialize();
    // QVariantMap returns its keys in ascending order, so the expected list must be sorted too.
    // The literal strings pin the spelling that stored archives depend on; a changed key would
    // make old entries read as absent.
    EXPECT_EQ(archive.keys(), (QStringList{"camera unitr 3D", "glow unit 3D", "gradient unit 3D", "mask unit",
                                           "material unit 3D", "shadow unit 3D"}));
    EXPECT_EQ(archive.value("camera unitr 3D").toMap(), style.cameraUnit()->serialize());
    EXPECT_EQ(archive.value("material unit 3D").toMap(), style.materialUnit()->serialize());
    EXPECT_EQ(archive.value("shadow unit 3D").toMap(), style.shadowUnit()->serialize());
    EXPECT_FALSE(style.isOverlayEffect());
    // The availability flags are separate from the units themselves: a new style holds a shadow, a
    // glow and a mask unit, and still reports none as available.
    EXPECT_FALSE(style.isShadowAvailable() || style.isGlowAvailable() || style.isFocusBlurAvailable()
                 || style.isMaskAvailable());

    style.focusUnit()->setFocusBlurEffect(true);
    EXPECT_TRUE(style.serialize().contains("focus blur unit 3D"));
}

TEST_F(GX3StyleUnit3DTest, OverlayEffectIsShadowGlowOrFocus)
{
    // Each effect is turned on alone in a style of its own, so each must be enough by itself to
    // make the answer true.
    const std::pair<const char*, std::function<void(GX3StyleUnit3D&)>> cases[] = {
        {"shadow", [](GX3StyleUnit3D& s) { s.shadowUnit()->setShowShadow(true); }},
        {"glow", [](GX3StyleUnit3D& s) { s.setIsGlow(true); }},
        {"focus", [](GX3StyleUnit3D& s) { s.focusUnit()->setFocusBlurEffect(true); }},
    };
    for (const auto& [name, turnOn] : cases) {
        SCOPED_TRACE(name);
        GX3StyleUnit3D style;
        turnOn(style);
        EXPECT_TRUE(style.isOverlayEffect());
    }
    GX3StyleUnit3D style;
    // Gradient and mask are both on here and the answer is still false; they do not count as
    // overlays.
    style.gradientUnit3D()->setShowGradient(true);
    style.maskUnit()->setIsMask(true);
    EXPECT_FALSE(style.isOverlayEffect());
}

TEST_F(GX3StyleUnit3DTest, ArchiveRoundTripSetsTheAvailabilityFlags)
{
    // Every effect is turned on and several values are moved off their defaults, so that a reader
    // which skipped a unit would show.
    GX3StyleUnit3D style;
    style.shadowUnit()->setShowShadow(true);
    style.shadowUnit()->setLightPosition({-20, 30});
    style.setIsGlow(true);
    style.focusUnit()->setFocusBlurEffect(true);
    style.focusUnit()->setFocusDepth(0.25f);
    style.gradientUnit3D()->setShowGradient(true);
    style.maskUnit()->setIsMask(true);
    style.cameraUnit()->setPosition({1, 2, 3});

    GX3StyleUnit3D reopened;
    // The reopened style starts new, with all four flags off, so each flag found on below was set
    // by this read.
    ASSERT_TRUE(reopened.deserialize(style.serialize(), 1094));
    EXPECT_TRUE(reopened.isShadowAvailable());
    EXPECT_TRUE(reopened.isGlowAvailable());
    EXPECT_TRUE(reopened.isFocusBlurAvailable());
    EXPECT_TRUE(reopened.isMaskAvailable());
    EXPECT_EQ(reopened.shadowUnit()->lightPosition(), QPointF(-20, 30));
    EXPECT_FLOAT_EQ(reopened.focusUnit()->focusDepth(), 0.25f);
    EXPECT_TRUE(reopened.gradientUnit3D()->showGradient());
    EXPECT_EQ(reopened.cameraUnit()->position(), Ogre::Vector3(1, 2, 3));
    // Comparing the two archives whole also covers the values that have no check of their own
    // above.
    EXPECT_EQ(reopened.serialize(), style.serialize());
}

TEST_F(GX3StyleUnit3DTest, AbsentOrForeignGlowAndShadowEntriesLeaveThoseUnits)
{
    GX3StyleUnit3D style;
    style.shadowUnit()->setShowShadow(true);
    style.setIsGlow(true);
    style.maskUnit()->setIsMask(true);
    // This archive comes from a style with everything off. Had its shadow or glow entry been read,
    // the units turned on above would go off.
    QVariantMap archive = GX3StyleUnit3D().serialize();
    archive.remove("glow unit 3D");
    archive.insert("shadow unit 3D", QStringLiteral("not a dictionary"));
    archive.remove("mask unit");
    ASSERT_TRUE(style.deserialize(archive, 1094));
    // Unit and flag part ways here: the shadow and glow units keep the settings they had, while
    // the flags report what the archive brought, which is nothing usable.
    EXPECT_TRUE(style.isShadow());
    EXPECT_TRUE(style.isGlow());
    EXPECT_FALSE(style.isShadowAvailable());
    EXPECT_FALSE(style.isGlowAvailable());
    // The mask reads its absent entry as empty: off.
    EXPECT_FALSE(style.maskUnit()->isMask());
    EXPECT_FALSE(style.isMaskAvailable());
}

TEST_F(GX3StyleUnit3DTest, UnitChangesInvalidateTheStyle)
{
    GX3StyleUnit3D style;
    auto provider = std::make_shared<GX3DataProvider3D>();
    style.assignDataProvider(provider);
    EXPECT_EQ(style.dataProvider(), provider.get());

    // One change for each unit, made through the unit's own setter. The style is never touched
    // directly, so it can only learn of the change from the unit.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"shadow", [&] { style.shadowUnit()->setBlur(2); }},
        {"camera", [&] { style.cameraUnit()->setPosition({0, 0, 80}); }},
        {"object", [&] { style.objectUnit()->setPosition({1, 0, 0}); }},
        {"focus", [&] { style.focusUnit()->setFocusDepth(0.1f); }},
        {"gradient", [&] { style.gradientUnit3D()->setBlendMode(2); }},
        {"mask", [&] { style.maskUnit()->setIsInverse(true); }},
        {"glow", [&] { style.glowUnit()->setShowGlowEffect(true); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // The previous round left the style and a unit invalid. The style must be valid again
        // before the change, or the check after it would pass without any notice having arrived.
        style.setCacheValid(true);
        style.shadowUnit()->setCacheValid(true);
        style.objectUnit()->setCacheValid(true);
        style.cameraUnit()->setCacheValid(true);
        style.focusUnit()->setCacheValid(true);
        style.gradientUnit3D()->setCacheValid(true);
        style.maskUnit()->setCacheValid(true);
        change();
        EXPECT_FALSE(style.cacheValid());
    }

    // An object change is announced after the change that caused it: by
    // the next invalidation, or else on the next turn of the event loop.
    int announced = 0;
    // Counts only the notices that report the style invalid; the calls below that mark it valid
    // again add nothing.
    QObject::connect(&style, &GX3StyleUnit3D::cacheValidChanged, &style, [&announced](bool valid) {
        announced += valid ? 0 : 1;
    });
    style.setCacheValid(true);
    style.objectUnit()->setCacheValid(true);
    provider->setCacheValid(true);
    // The provider's change reaches the style through the object unit. The style is invalid at
    // once, but the count stays at 0 until the event loop runs and delivers the notice, which
    // makes it 1.
    provider->setCacheInvalidate();
    EXPECT_FALSE(style.cacheValid());
    EXPECT_EQ(announced, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
    style.setCacheValid(true);
    style.objectUnit()->setCacheValid(true);
    provider->setCacheValid(true);
    provider->setCacheInvalidate();
    // This direct invalidation delivers the notice still waiting from the provider, taking the
    // count from 1 to 2. The event loop afterwards must find nothing left to send, or one change
    // would be announced twice.
    style.setCacheInvalidate();
    EXPECT_EQ(announced, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 2);

    // A flat object places the wall anew.
    style.shadowUnit()->setCacheValid(true);
    // Only the shadow unit was marked valid before this call, and a depth of 0 must reach it too,
    // not just the object.
    provider->setDepth(0);
    EXPECT_FALSE(style.shadowUnit()->cacheValid());

    // Only another unit takes over.
    auto old = std::make_shared<GX3FocusUnit3D>();
    // The test keeps its own pointer to this unit, so the unit outlives its replacement and can
    // still be changed afterwards.
    style.setFocusUnit(old);
    auto focus = std::make_shared<GX3FocusUnit3D>();
    style.setCacheValid(true);
    style.setFocusUnit(focus);
    EXPECT_FALSE(style.cacheValid());
    EXPECT_EQ(style.focusUnit(), focus.get());
    style.setCacheValid(true);
    // Setting the unit that is already in place must do nothing, not even invalidate the style.
    style.setFocusUnit(focus);
    EXPECT_TRUE(style.cacheValid());
    old->setFocusDepth(0.9f);
    EXPECT_TRUE(style.cacheValid()) << "the replaced unit is no longer observed";
    // The counterpart to the old unit: the one now in place is observed, so the same change
    // invalidates the style.
    focus->setFocusDepth(0.9f);
    EXPECT_FALSE(style.cacheValid());
}

TEST_F(GX3StyleUnit3DTest, EssentialUnitsAreCopiesOfMaterialFocusGradientAndMask)
{
    GX3StyleUnit3D style;
    // A focus unit that is off archives nothing, and two empty archives would be equal whatever
    // was copied. Turning it on gives the comparison something to compare.
    style.focusUnit()->setFocusBlurEffect(true);
    style.maskUnit()->setIsMask(true);
    const QList<std::shared_ptr<GX3Unit>> copies = style.copyEssentialUnits();
    // The order matters: copies and originals are paired by index, so this list has to follow the
    // order in which the style returns its copies.
    const GX3Unit* originals[] = {style.materialUnit(), style.focusUnit(), style.gradientUnit3D(), style.maskUnit()};
    // Asserted and not just expected, because the loop below indexes four entries.
    ASSERT_EQ(copies.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(originals[i]->metaObject()->className());
        ASSERT_TRUE(copies[i]);
        EXPECT_NE(copies[i].get(), originals[i]);
        // Equal meta-objects mean the copy has the same concrete class as the original, not merely
        // a common base.
        EXPECT_EQ(copies[i]->metaObject(), originals[i]->metaObject());
        EXPECT_EQ(copies[i]->serialize(), originals[i]->serialize());
    }
}

} // namespace
