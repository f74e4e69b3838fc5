/*
 * Checks the geometry and control-state rules of the AI wizard as pure functions: sizes,
 * rectangles and flags go in, and frames, states or tags come out, so no window is needed. The
 * expected numbers are written out by hand, which ties each test to the exact margins and gaps in
 * the layout functions. The two window kinds have separate frame functions but share the state,
 * progress and panel rules, which take the differences as arguments. Tests share nothing but a
 * fixed set of control sizes.
 */
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"

#include <gtest/gtest.h>

namespace W = GXAIWizardLayout;

namespace {

// Every width here is different, so a frame that takes its size from the wrong control fails on
// its width.
W::ControlSizes wizardLayoutSizes()
{
    W::ControlSizes s;
    s.info = {30, 30};
    s.zoomOut = {28, 30};
    s.zoom = {26, 30};
    s.clear = {32, 30};
    s.save = {40, 30};
    s.cutMask = {24, 30};
    s.status = {200, 17};
    s.previous = {20, 20};
    s.next = {22, 30};
    s.setPreview = {36, 30};
    return s;
}

} // namespace

TEST(GXAIWizardLayoutTest, NormalWindowPlacesEachControlFromThePicture)
{
    const QRectF picture(100, 50, 600, 400);
    const W::ControlFrames f = W::normalWindowFrames(picture, wizardLayoutSizes(), 1);
    // The left group runs rightwards from 100 + 75 with gaps of 8: 175 + 30 + 8 = 213, then 213 +
    // 28 + 8 = 249.
    EXPECT_EQ(f.info, QRectF(175, 92, 30, 30));
    EXPECT_EQ(f.zoomOut, QRectF(213, 92, 28, 30));
    EXPECT_EQ(f.zoom, QRectF(249, 92, 26, 30));
    EXPECT_EQ(f.clear, QRectF(703, 92, 32, 30));    // 100 + 600 + 35 - 32
    // The right group is built leftwards from the clear button: 703 - 8 - 40 = 655, then 655 - 8 -
    // 24 = 623.
    EXPECT_EQ(f.save, QRectF(655, 92, 40, 30));
    EXPECT_EQ(f.cutMask, QRectF(623, 92, 24, 30));
    EXPECT_EQ(f.status, QRectF(175, 24, 565, 17));
    // The status line is grown to whole device pixels.
    const W::ControlFrames half = W::normalWindowFrames(QRectF(100.3, 50.2, 600, 400), wizardLayoutSizes(), 2);
    // At scale 2 the edges move outwards to half points: left 175.3 to 175 and right 740.3 to
    // 740.5, hence 565.5 wide; top 24.2 to 24 and bottom 41.2 to 41.5, hence 17.5 high.
    EXPECT_EQ(half.status, QRectF(175, 24, 565.5, 17.5));
    EXPECT_TRUE(f.previous.isNull());
}

TEST(GXAIWizardLayoutTest, MasterWindowPlacesEachControlFromThePicture)
{
    const QRectF picture(100, 50, 600, 400);
    const W::ControlFrames f = W::masterWindowFrames(picture, wizardLayoutSizes());
    // Borrowed sizes chain: the clear button copies the size previous has already taken from info,
    // so it is 30 wide and not its own 32.
    EXPECT_EQ(f.previous, QRectF(197, 147, 30, 30));   // the info button's size
    EXPECT_EQ(f.info, QRectF(239, 147, 30, 30));
    EXPECT_EQ(f.clear, QRectF(281, 147, 30, 30));      // the previous button's size
    EXPECT_EQ(f.next, QRectF(691, 147, 22, 30));       // 100 + 600 + 13 - 22
    EXPECT_EQ(f.save, QRectF(435, 147, 40, 30));       // 100 + 55 + (600 - 40) / 2
    // Neighbours are placed outwards from the centred save button with gaps of 8: 435 - 8 - 36 =
    // 391 and 435 + 40 + 8 = 483.
    EXPECT_EQ(f.setPreview, QRectF(391, 147, 36, 30));
    EXPECT_EQ(f.zoom, QRectF(483, 147, 24, 30));       // the cut-mask button's size
    EXPECT_EQ(f.zoomOut, QRectF(359, 147, 24, 30));    // the zoom button's size
    EXPECT_EQ(f.cutMask, QRectF(659, 147, 24, 30));
    EXPECT_EQ(f.status, QRectF(355, 70, 200, 17));
}

TEST(GXAIWizardLayoutTest, ControlsShowAndEnableAsTheHistoryAndPictureSay)
{
    W::ControlsInput empty;
    for (bool master : {false, true}) {
        empty.master = master;
        const W::ControlStates s = W::controlStates(empty);
        for (const W::ControlState& c : {s.info, s.zoomOut, s.zoom, s.clear, s.save, s.cutMask, s.status, s.previous,
                                         s.next, s.setPreview, s.upscale})
            EXPECT_FALSE(c.visible) << "master " << master;
    }

    struct Case
    {
        const char* name;
        W::ControlsInput in;
        bool zoom, zoomOut, cutMaskVisible, saveEnabled;
    };
    // Rows fill the input by position, so reordering its fields changes what they test. The first
    // value is the in-house window, and the last four are whether the picture is larger, the zoom
    // level, fit mode and the number of pictures.
    const Case cases[] = {
        {"a fitting picture keeps both zooms off", {false, false, false, false, 0, true, 2}, false, false, true, true},
        {"a larger picture in fit mode", {false, false, false, true, 0, true, 2}, true, false, true, true},
        {"a larger picture zoomed to level 3", {false, false, false, true, 3, false, 2}, false, true, true, true},
        {"one picture hides the cut-mask button", {false, false, false, true, 1, false, 1}, true, true, false, true},
        {"the entry being generated", {false, false, true, true, 1, false, 2}, false, false, true, false},
        {"the in-house window skips the refinement", {true, false, false, false, 0, true, 1}, true, true, true, true},
    };
    for (const Case& c : cases) {
        const W::ControlStates s = W::controlStates(c.in);
        EXPECT_TRUE(s.info.visible && s.save.visible && s.status.visible) << c.name;
        EXPECT_EQ(s.zoom.enabled, c.zoom) << c.name;
        EXPECT_EQ(s.zoomOut.enabled, c.zoomOut) << c.name;
        EXPECT_EQ(s.cutMask.visible, c.cutMaskVisible) << c.name;
        EXPECT_EQ(s.save.enabled, c.saveEnabled) << c.name;
        EXPECT_FALSE(s.upscale.visible) << c.name;
    }
    // After a zoom command only the level and the fit mode count.
    EXPECT_TRUE(W::validatedZoomButtons(2, true).zoomEnabled);
    EXPECT_FALSE(W::validatedZoomButtons(3, false).zoomEnabled);
    EXPECT_TRUE(W::validatedZoomButtons(3, false).zoomOutEnabled);
}

TEST(GXAIWizardLayoutTest, TheProgressSquareIsCentredAndAtMost325)
{
    const QRectF large(0, 0, 800, 600);
    // Centring gives (800 - 325) / 2 = 237.5 and (600 - 325) / 2 = 137.5; the last argument only
    // changes the top offset from 22 to 55.
    EXPECT_EQ(W::progressFrame(large, large, false), QRectF(55 + 237.5, 22 + 137.5, 325, 325));
    EXPECT_EQ(W::progressFrame(large, large, true), QRectF(55 + 237.5, 55 + 137.5, 325, 325));
    const QRectF small(10, 20, 200, 120);
    // Below 325 the shorter side sets the square: 120, centred across by (200 - 120) / 2 = 40.
    EXPECT_EQ(W::progressFrame(small, small, false), QRectF(10 + 55 + 40, 20 + 22, 120, 120));
    EXPECT_EQ(W::progressMovieFrame(QSizeF(120, 120)), QRectF(12, 12, 96, 96));
}

TEST(GXAIWizardLayoutTest, ViewsAndPanelsTakeTheirPlaces)
{
    EXPECT_EQ(W::contentViewFrame(true, 900, 700), QRectF(0, 127, 900, 573));
    EXPECT_EQ(W::contentViewFrame(false, 900, 700), QRectF(0, 0, 900, 700));
    EXPECT_EQ(W::fittedInfoViewHeight(300, 500), 340);
    // 480 + 40 = 520 exceeds the room, so the height stops at 500 - 40 = 460.
    EXPECT_EQ(W::fittedInfoViewHeight(480, 500), 460);
    EXPECT_EQ(W::infoTabViewFrame(400, 340), QRectF(20, 20, 368, 300));
    EXPECT_EQ(W::masterInfoViewFittingSize(false), QSizeF(256, 565));
    EXPECT_EQ(W::masterInfoViewFittingSize(true), QSizeF(256, 730));
    const QSizeF container(800, 600), panel(300, 120);
    // The origin counts from the lower left: x is 800 - 300 - 10 = 490, and y = 10 is the bottom.
    // The empty-prompt key moves the panel up to 600 - 120 - 40 = 440.
    EXPECT_EQ(W::annotationPanelOrigin(container, panel, {}), QPointF(490, 10));
    EXPECT_EQ(W::annotationPanelOrigin(container, panel, QStringLiteral("GXDontShowAiAnnotationPanel")), QPointF(490, 10));
    EXPECT_EQ(W::annotationPanelOrigin(container, panel, QStringLiteral("GXDontShowEmptyPromptError")),
              QPointF(490, 440));
}

TEST(GXAIWizardLayoutTest, SizePopUpAndGenerateFollowTheirRules)
{
    struct Case
    {
        qint64 stored;
        int additional;
        int tag;
    };
    // A stored tag from 1 to additional + 1 is kept. Outside that range the rows fall back to 2
    // with one additional size, and to 1 with none or two.
    const Case cases[] = {{1, 2, 1}, {3, 2, 3}, {4, 2, 1}, {9, 1, 2}, {0, 0, 1}, {2, 0, 1}, {-1, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(W::sizeTypeTag(c.stored, c.additional), c.tag) << c.stored << " with " << c.additional;

    // When the first flag is set the second decides and the last two are ignored; when it is
    // clear, either of the last two is enough.
    EXPECT_FALSE(W::isGenerateAllowed(true, false, true, true));
    EXPECT_TRUE(W::isGenerateAllowed(true, true, false, false));
    EXPECT_TRUE(W::isGenerateAllowed(false, false, true, false));
    EXPECT_FALSE(W::isGenerateAllowed(false, false, false, false));
    EXPECT_TRUE(W::isGenerateAllowed(false, false, false, true));

    const W::GenerateButtonLook cancel = W::generateButtonLook(true, true);
    EXPECT_EQ(cancel.title, QStringLiteral("Cancel"));
    EXPECT_EQ(cancel.backgroundColor, QStringLiteral("0xD94C7B"));
    EXPECT_TRUE(cancel.backgroundImage.isEmpty());
    const W::GenerateButtonLook waiting = W::generateButtonLook(true, false);
    EXPECT_EQ(waiting.title, QStringLiteral("Generate"));
    EXPECT_EQ(waiting.backgroundImage, QStringLiteral("ai_generate_button"));
}
