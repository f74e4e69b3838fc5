// The EFFECTS section's effect buttons in a document window opened through
// the application: each opens its pane in the window's pop-over and closes
// it on a second click; switching the effect off closes its pane; an edit in
// the pane ends before the pop-over closes; and the shadow pad dragged with
// the mouse moves the shadow's pixels on the canvas, undone by Ctrl+Z.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXEffectPopoverRoadTest : public WindowRoadTest
{
protected:
    void TearDown() override
    {
        GXEffectsInspectorController::shared()->close();
        WindowRoadTest::TearDown();
    }

    // A text layer with a sharp red drop shadow right under its glyphs,
    // opened in a window with the layer selected.
    GXWindowController* openShadowedText(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(500, 300));
        std::shared_ptr<GX3Layer> made = GX3Layer::defaultLayer3D(false, design.size());
        const QVariantMap attributes{
            {AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("DejaVu Sans"), 120, QFont::Black))}};
        qobject_cast<GX3TextDataSource*>(made->dataSource())->setText(AttributedString(QStringLiteral("HI"), attributes));
        GX3ShadowUnit* shadow = made->styleUnit2D()->shadowUnit();
        shadow->setIsShadow(true);
        shadow->setColor(QColor(255, 0, 0));
        shadow->setBlur(0);
        shadow->setOffset(0);
        design.addLayer(made);
        const QString path = save(design, QStringLiteral("Shadow.gyx4"));
        if (path.isEmpty())
            return nullptr;
        GXWindowController* window = open(ui, path);
        if (window)
            window->editView()->setSelectedLayerIndexes(IndexSet{0});
        return window;
    }

    static GXEffectsInspectorController* effectPopover() { return GXEffectsInspectorController::shared(); }
};

// Where the red of the shadow shows: how many pixels and their middle.
struct EffectRoadRed
{
    int count = 0;
    QPointF middle;
};

EffectRoadRed effectRoadRed(const QImage& picture)
{
    EffectRoadRed red;
    double x = 0;
    double y = 0;
    for (int row = 0; row < picture.height(); ++row)
        for (int column = 0; column < picture.width(); ++column) {
            const QRgb c = picture.pixel(column, row);
            if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) {
                ++red.count;
                x += column;
                y += row;
            }
        }
    if (red.count)
        red.middle = QPointF(x / red.count, y / red.count);
    return red;
}

} // namespace

TEST_F(GXEffectPopoverRoadTest, TheEffectButtonsOpenTheirPanesAndASecondClickCloses)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadowedText(ui);
    ASSERT_NE(window, nullptr);
    GXStyleController* style = window->styleController();
    const struct
    {
        int tag;
        const char* identifier;
    } buttons[] = {{1, "SHADOW_ID"}, {2, "GLOW_ID"}, {3, "INNER_SHADOW_ID"}, {4, "STROKE_ID"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.identifier);
        QAbstractButton* button = style->effectPopoverButton(b.tag);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(effectPopover()->isShown());
        GXInspectorViewController* pane = effectPopover()->contentViewController();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->identifier(), QLatin1String(b.identifier));
        EXPECT_EQ(effectPopover()->visibleTag(), b.tag);
        // The pane's background covers what lies below.
        auto* backing = qobject_cast<GXPopoverContentView*>(pane->view());
        ASSERT_NE(backing, nullptr);
        EXPECT_TRUE(backing->isOpaqueView());
        button->click();
        EXPECT_FALSE(effectPopover()->isShown());
    }
    // Another button moves the shown pop-over to its pane.
    style->effectPopoverButton(1)->click();
    style->effectPopoverButton(2)->click();
    ASSERT_TRUE(effectPopover()->isShown());
    EXPECT_EQ(effectPopover()->contentViewController()->identifier(), QStringLiteral("GLOW_ID"));
    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

TEST_F(GXEffectPopoverRoadTest, SwitchingAnEffectOffClosesItsPaneOnly)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadowedText(ui);
    ASSERT_NE(window, nullptr);
    GXStyleController* style = window->styleController();
    // The inner shadow's switch while the drop shadow's pane is shown: it stays.
    style->effectPopoverButton(1)->click();
    ASSERT_TRUE(effectPopover()->isShown());
    style->innerShadowCheck()->setChecked(true);
    style->innerShadowCheck()->click();
    EXPECT_TRUE(effectPopover()->isShown());
    // The drop shadow's own switch turned off closes it.
    ASSERT_TRUE(style->dropShadowCheck()->isChecked());
    style->dropShadowCheck()->click();
    EXPECT_FALSE(effectPopover()->isShown());
    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

TEST_F(GXEffectPopoverRoadTest, AnEditInThePaneEndsBeforeThePopoverCloses)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadowedText(ui);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3ShadowUnit* shadow = document->layers().front()->styleUnit2D()->shadowUnit();
    window->styleController()->effectPopoverButton(1)->click();
    GXInspectorViewController* pane = effectPopover()->contentViewController();
    ASSERT_TRUE(pane && pane->shadowBlurGroupControlView);
    auto* field = pane->shadowBlurGroupControlView->findChild<GXTextField*>();
    ASSERT_NE(field, nullptr);
    effectPopover()->popover()->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    // Typed, not yet entered: closing ends the edit, which writes it.
    effectPopover()->close();
    EXPECT_FALSE(effectPopover()->isShown());
    EXPECT_NEAR(shadow->blur(), 12, 1e-6);
    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

TEST_F(GXEffectPopoverRoadTest, TheShadowPadDraggedMovesTheShadowsPixelsAndCtrlZPutsThemBack)
{
    GXApplicationUI ui;
    GXWindowController* window = openShadowedText(ui);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    const QImage before = shot(window);
    // The shadow lies right under the glyphs: none of its red shows.
    EXPECT_LT(effectRoadRed(before).count, 20);

    window->styleController()->effectPopoverButton(1)->click();
    GXInspectorViewController* pane = effectPopover()->contentViewController();
    ASSERT_TRUE(pane && pane->shadowSlider);
    GXStereoSlider* pad = pane->shadowSlider;
    // From the pad's middle to its right edge, as a person drags.
    const QPoint middle(pad->width() / 2, pad->height() / 2);
    const QPoint edge(pad->width() - 2, pad->height() / 2);
    QTest::mousePress(pad, Qt::LeftButton, {}, middle);
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = QPointF(middle + (edge - middle) * step / 4);
        QMouseEvent move(QEvent::MouseMove, at, pad->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pad, &move);
        // The event loop turns between the moves, as under a person's hand.
        settle();
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, edge);
    settle();
    effectPopover()->close();

    const QImage moved = shot(window);
    const EffectRoadRed red = effectRoadRed(moved);
    // The shadow shows beside the glyphs, to the right of them.
    EXPECT_GT(red.count, 200);
    // Right of the glyphs' middle (document x is the picture's x).
    const QRectF place = document->layers().front()->bounds();
    EXPECT_GT(red.middle.x(), place.center().x() + 2);

    // One Ctrl+Z: the canvas as it was.
    window->editView()->setFocus();
    QTest::keyClick(window->editView(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(worstDifference(shot(window), before), 0);
    EXPECT_FALSE(document->undoManager()->canUndo());
    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}
