/*
 * Pins down the geometry and key rules of the free inspector by calling the functions of one
 * namespace with literal input and comparing exact numbers. The calls need no window: panel
 * heights, a width and a screen height go in, and frames come out. Frames are y up, so a larger y
 * is higher on screen, and stacked lists are filled from the top while their coordinates are
 * counted from the bottom. Filter inputs are described by Core Image style attribute maps, which
 * two small helpers build for the cases that need a slider or a switch.
 */
#include "Sources/Window/QuickInspector/GXFreeInspectorLayout.h"

#include "Platform/CoreImage/CIFilterConstants.h"

#include <gtest/gtest.h>

namespace L = GXFreeInspectorLayout;

namespace {

// Cases are brace-initialised in this field order. The language stays a plain char pointer, so it
// can be both wrapped in QLatin1String and streamed into the failure text.
struct FreeLayoutWidthCase
{
    QStringList identifiers;
    const char* language;
    double width;
};

// The two limits come back as minValue and maxValue of the slider row, so a case can check that
// they were carried over and not replaced by defaults.
QVariantMap freeLayoutScalar(double min, double max)
{
    return {{kCIAttributeClass, QStringLiteral("NSNumber")},
            {kCIAttributeType, kCIAttributeTypeScalar},
            {kCIAttributeMin, min},
            {kCIAttributeMax, max}};
}

// Carries no limits: class and type alone are enough for the layout to choose a check box row.
QVariantMap freeLayoutBoolean()
{
    return {{kCIAttributeClass, QStringLiteral("NSNumber")}, {kCIAttributeType, kCIAttributeTypeBoolean}};
}

} // namespace

// Several identifiers can each ask for a width, and one rule wins. In French, COLOR with TEXT
// gives 272 but SHADING with TEXT gives 248; in Spanish, SHADING with COLOR gives 248 while TEXT
// alone gives 242. An empty list and an unknown identifier both fall back to 227.
TEST(GXFreeInspectorLayoutTest, ContentWidthFollowsTheFrontMostRuleThatApplies)
{
    const QList<FreeLayoutWidthCase> cases{
        {{"COLOR", "TEXT"}, "fr", 272},  {{"COLOR", "TEXT"}, "de", 242},    {{"COLOR", "TEXT"}, "en", 227},
        {{"SHADING", "COLOR"}, "de", 242}, {{"SHADING", "COLOR"}, "es", 248}, {{"TEXT"}, "es", 242},
        {{}, "fr", 227},                 {{"NOT_A_PANEL"}, "fr", 227},      {{"SHADING", "TEXT"}, "fr", 248},
    };
    for (const FreeLayoutWidthCase& c : cases)
        EXPECT_EQ(L::contentWidthForIdentifiers(c.identifiers, QLatin1String(c.language)), c.width)
            << c.identifiers.join(',').toStdString() << " " << c.language;
}

// For the transform and texture panels the flag picks one of two fixed heights and the 300 passed
// in is ignored. The geometry panel gets its own 140 back.
TEST(GXFreeInspectorLayoutTest, TransformAndTexturePanelsTakeTheirHeightsAtShow)
{
    EXPECT_EQ(L::panelHeightAtShow(L::kTransform, 300, true), 128);
    EXPECT_EQ(L::panelHeightAtShow(L::kTransform, 300, false), 169);
    EXPECT_EQ(L::panelHeightAtShow(L::kTexture2D, 300, true), 181);
    EXPECT_EQ(L::panelHeightAtShow(L::kTexture2D, 300, false), 219);
    EXPECT_EQ(L::panelHeightAtShow(L::kGeometry, 140, true), 140);
}

TEST(GXFreeInspectorLayoutTest, ThreePanelsStackWithTheFirstOnTopAndLinesAboveTheBottomOne)
{
    // Heights are given in identifier order, top panel first, while the result runs from the
    // bottom: 70 at y 0, 50 at y 70, 100 at y 120, which adds up to 220. Each result's index leads
    // back to the position in the input list.
    const L::Stack s = L::stack({100, 50, 70}, 227, 1000);
    ASSERT_EQ(s.panels.size(), 3);
    // Bottom up: the last identifier first.
    EXPECT_EQ(s.panels[0].index, 2);
    EXPECT_EQ(s.panels[0].frame, QRectF(0, 0, 227, 70));
    EXPECT_FALSE(s.panels[0].bottomLine);
    EXPECT_EQ(s.panels[1].index, 1);
    EXPECT_EQ(s.panels[1].frame, QRectF(0, 70, 227, 50));
    EXPECT_TRUE(s.panels[1].bottomLine);
    EXPECT_EQ(s.panels[2].index, 0);
    EXPECT_EQ(s.panels[2].frame, QRectF(0, 120, 227, 100));
    EXPECT_TRUE(s.panels[2].bottomLine);
    EXPECT_EQ(s.stackHeight, 220);
    EXPECT_EQ(s.contentHeight, 220);
    EXPECT_FALSE(s.scrolls());
    EXPECT_TRUE(s.shows());
}

TEST(GXFreeInspectorLayoutTest, AStackTallerThanTheScreenIsCappedAndShowsItsTop)
{
    // The two panels add up to 1200 against a screen of 1000, so contentHeight is cut to 1000
    // while stackHeight keeps the full sum. Scrolling is judged from that difference.
    const L::Stack s = L::stack({600, 600}, 242, 1000);
    EXPECT_EQ(s.stackHeight, 1200);
    EXPECT_EQ(s.contentHeight, 1000);
    EXPECT_TRUE(s.scrolls());
    EXPECT_EQ(s.scrollFromTop(), 0);
    // Frames are y up, so top() plus height() is the upper edge. The last entry is the first
    // identifier's panel, and it ends exactly at the stack height.
    EXPECT_EQ(s.panels.last().frame.top() + s.panels.last().frame.height(), 1200);
    // Without a screen nothing is high.
    EXPECT_EQ(L::stack({600}, 227, 0).contentHeight, 0);
}

TEST(GXFreeInspectorLayoutTest, EmptyAndUnknownListsShowNothing)
{
    const L::Stack empty = L::stack({}, 227, 1000);
    EXPECT_FALSE(empty.shows());
    EXPECT_EQ(empty.contentWidth, 227);
    EXPECT_EQ(empty.contentHeight, 0);
    // A height of -1 marks an entry that has no panel. It is skipped and not summed, otherwise two
    // of them would give a content height of -2.
    const L::Stack unknown = L::stack({-1, -1}, 227, 1000);
    EXPECT_FALSE(unknown.shows());
    EXPECT_EQ(unknown.contentHeight, 0);
    // Identifiers are matched with their case, so the lower-case spelling is unknown.
    EXPECT_FALSE(L::isKnownIdentifier(QStringLiteral("color")));
    // Adding or removing an identifier means changing this count as well.
    EXPECT_EQ(L::knownIdentifiers().size(), 17);
}

// The key name must be on the list and, when attributes are given, their class must fit too:
// inputScale passes as a number and fails as a string. A null attribute pointer skips the class
// check, and a scalar inputRadius is still refused because of its name.
TEST(GXFreeInspectorLayoutTest, PublicKeysAreTheFiveNumbersOrPictures)
{
    const QVariantMap scalar = freeLayoutScalar(0, 1);
    const QVariantMap string{{kCIAttributeClass, QStringLiteral("NSString")}};
    EXPECT_TRUE(L::isPublicInputKey(QStringLiteral("inputAmount"), nullptr));
    EXPECT_TRUE(L::isPublicInputKey(QStringLiteral("inputScale"), &scalar));
    EXPECT_FALSE(L::isPublicInputKey(QStringLiteral("inputScale"), &string));
    EXPECT_FALSE(L::isPublicInputKey(QStringLiteral("inputRadius"), &scalar));
    EXPECT_FALSE(L::isPublicInputKey(QStringLiteral("inputInvert"), nullptr));
}

TEST(GXFreeInspectorLayoutTest, SettingsHeightsAndRowOrder)
{
    // A scalar and an inversion switch: the switch is never a row.
    const L::SettingsLayout amount = L::settingsLayout(
        {"inputAmount", "inputInvert"}, {{"inputAmount", freeLayoutScalar(0, 1)}, {"inputInvert", freeLayoutBoolean()}});
    EXPECT_EQ(amount.height, 72);
    ASSERT_EQ(amount.rows.size(), 2);
    EXPECT_EQ(amount.rows[0].kind, L::SettingsRowKind::Caption);
    // The caption's y is 72 - 34 = 38, measured from the bottom; the slider below it covers 7 to
    // 34.
    EXPECT_EQ(amount.rows[0].frame, QRectF(26, 38, 32, 8));
    EXPECT_EQ(amount.rows[1].kind, L::SettingsRowKind::Slider);
    EXPECT_EQ(amount.rows[1].frame, QRectF(26, 7, 182, 27));
    EXPECT_EQ(amount.rows[1].minValue, 0);
    EXPECT_EQ(amount.rows[1].maxValue, 1);

    // A scalar listed first, then a switch.
    const L::SettingsLayout details = L::settingsLayout(
        {"inputDetails", "inputScale"}, {{"inputDetails", freeLayoutScalar(1, 8)}, {"inputScale", freeLayoutBoolean()}});
    EXPECT_EQ(details.height, 98);
    ASSERT_EQ(details.rows.size(), 3);
    EXPECT_EQ(details.rows[0].kind, L::SettingsRowKind::Caption);
    EXPECT_EQ(details.rows[1].kind, L::SettingsRowKind::Slider);
    EXPECT_EQ(details.rows[2].kind, L::SettingsRowKind::CheckBox);
    // The sum comes to 12, so the check box covers 12 to 30 of the 98 points. The switch adds 26
    // to the 72 of a lone slider.
    EXPECT_EQ(details.rows[2].frame, QRectF(26, 98 - 34 - 48 - 4, 184, 18));
    // The same two inputs in the opposite order must need the same height.
    EXPECT_EQ(L::settingsHeight({"inputScale", "inputDetails"}, {{"inputDetails", freeLayoutScalar(1, 8)},
                                                                 {"inputScale", freeLayoutBoolean()}}),
              98);
}

TEST(GXFreeInspectorLayoutTest, TheHeightFollowsTheRowsForInputsWithoutAControl)
{
    // A number that is neither scalar nor a switch gets no row, so it
    // takes no room; a picture input likewise.
    const QVariantMap attributes{
        {"inputAmount", QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")},
                                    {kCIAttributeType, kCIAttributeTypeAngle}}},
        {"inputDensity", QVariantMap{{kCIAttributeClass, QStringLiteral("CIImage")}}}};
    EXPECT_EQ(L::settingsHeight({"inputAmount", "inputDensity"}, attributes), 0);
    EXPECT_TRUE(L::settingsLayout({"inputAmount", "inputDensity"}, attributes).isEmpty());
    // The angle input leaves no gap: the result is the 72 points and two rows of a lone slider.
    const QVariantMap mixed{{"inputAmount", attributes.value("inputAmount")}, {"inputScale", freeLayoutScalar(0, 2)}};
    const L::SettingsLayout layout = L::settingsLayout({"inputAmount", "inputScale"}, mixed);
    EXPECT_EQ(layout.height, 72);
    EXPECT_EQ(layout.rows.size(), 2);
}

TEST(GXFreeInspectorLayoutTest, KeyPathsAreBuiltOnlyFromPlainAddresses)
{
    // The address becomes one segment of a dotted key path. The word firstObject is special: it
    // selects the firstPostEffect segment instead of postEffect followed by an identifier.
    EXPECT_EQ(L::settingsKeyPath(QStringLiteral("{GXRipple}0A1B-2C"), QStringLiteral("inputAmount")),
              QStringLiteral(
                  "self.selectedLayersController.selection.dataProvider2D.postEffect.{GXRipple}0A1B-2C.inputAmount"));
    EXPECT_EQ(L::settingsKeyPath(QStringLiteral("firstObject"), QStringLiteral("inputAmount")),
              QStringLiteral("self.selectedLayersController.selection.dataProvider2D.firstPostEffect.inputAmount"));
    // A dot would add segments to the path and a leading @ would be read as a collection operator,
    // so such addresses, like empty ones and ones with white space, give an empty path.
    for (const char* hostile : {"a.b", "@count", "x.y.z", "", "id with space", "tab\there", "line\nbreak"})
        EXPECT_TRUE(L::settingsKeyPath(QString::fromUtf8(hostile), QStringLiteral("inputAmount")).isEmpty())
            << hostile;
    // The letters are plain, so it is the length of 300 that gets this address refused.
    EXPECT_FALSE(L::isAcceptableEffectAddress(QString(300, u'a')));
}

TEST(GXFreeInspectorLayoutTest, TwoLayersShareOnlyTheKeysEveryFirstEffectHas)
{
    // The first argument holds one layer's keys, the second a list for each further layer. A
    // further layer without keys leaves nothing shared, whereas no further layers leave the first
    // list whole.
    EXPECT_EQ(L::sharedKeys({"inputAmount", "inputScale"}, {{"inputDensity", "inputAmount"}}),
              QStringList{"inputAmount"});
    EXPECT_TRUE(L::sharedKeys({"inputAmount"}, {{}}).isEmpty());
    EXPECT_EQ(L::sharedKeys({"inputAmount", "inputScale"}, {}), (QStringList{"inputAmount", "inputScale"}));
}

TEST(GXFreeInspectorLayoutTest, TheDistortionPanelStacksItsViewsUnderTheCaption)
{
    // From the bottom up: a margin of 12, the second view of 98 to 110, the first of 72 to 182,
    // the caption of 17 to 199, and 26 above it make 225.
    const L::DistortionPanel panel = L::distortionPanel({72, 98});
    EXPECT_EQ(panel.frame, QRectF(0, 0, 222, 225));
    EXPECT_EQ(panel.captionFrame, QRectF(24, 182, 174, 17));
    ASSERT_EQ(panel.viewFrames.size(), 2);
    EXPECT_EQ(panel.viewFrames[0], QRectF(0, 110, 222, 72));
    EXPECT_EQ(panel.viewFrames[1], QRectF(0, 12, 222, 98));
}

TEST(GXFreeInspectorLayoutTest, LanguageAdjustmentsOfTheControls)
{
    // A width of 0 is what a language without a special width for that box returns; French has one
    // for the blur box and Spanish one for the glow box.
    const struct
    {
        const char* language;
        bool anchored;
        double focusBlur;
        double glow;
    } cases[] = {{"ja", true, 0, 0}, {"de", true, 0, 0}, {"en", false, 0, 0}, {"fr", false, 104, 0},
                 {"es", false, 0, 106}};
    for (const auto& c : cases) {
        // The checks share the same source lines for all languages, so the trace tells which
        // language failed.
        SCOPED_TRACE(c.language);
        const QString language = QLatin1String(c.language);
        EXPECT_EQ(GXFreeInspectorLayout::spacingGroupsFollowKerningCaption(language), c.anchored);
        EXPECT_EQ(GXFreeInspectorLayout::checkBoxWidthForLanguage(GXFreeInspectorLayout::LanguageWidthBox::FocusBlur3D,
                                                                  language),
                  c.focusBlur);
        EXPECT_EQ(
            GXFreeInspectorLayout::checkBoxWidthForLanguage(GXFreeInspectorLayout::LanguageWidthBox::Glow2D, language),
            c.glow);
    }
}
