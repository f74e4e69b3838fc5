// The effect panes of the window's pop-over: which panes exist, their
// blend-mode menus, the tint box's width by language, the position pad's
// undoable drag, the stroke list that follows the model while shown, and the
// 3D map wells.
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the shared effects pop-over against a window that shows a one-layer document with that
// layer selected. A test opens a pane by identifier, works its controls or bindings, then reads
// the layer's style units to see what reached the model; some go the other way and change the
// model to see the pane follow. The pop-over controller is one shared object that outlives each
// fixture, so its state has to be cleared between tests. It also remembers the tag of the button
// that opened it, which decides whether a further call closes it or swaps its pane.
class GXEffectPanesTest : public ::testing::Test
{
protected:
    // The layer is added before the window takes the document, so index 0 exists by the time the
    // selection is set. The panes work on that selection.
    void SetUp() override
    {
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        document.setWritesPreviews(false);
        document.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document.size());
        layer->setSize(QSizeF(200, 80));
        layer->setOriginPoint(QPointF(60, 80));
        document.addLayer(layer);
        window.resize(1200, 800);
        window.setDocument(&document);
        window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
        // The tag identifies the opener, not the button object. Each call through open() carries
        // 7, so tests that need a different opener use 8 or 9.
        sender.setProperty("tag", 7);
    }
    // Closes the shared pop-over while the window and the button it was opened from still exist;
    // both are fixture members, destroyed only after this returns.
    void TearDown() override
    {
        GXEffectsInspectorController::shared()->close();
        GXWorkspace::setLocations({});
    }
    GX3Layer* layer() { return document.layerAtIndex(0); }
    GXEffectsInspectorController* popover() { return GXEffectsInspectorController::shared(); }
    // Returns null when nothing is shown, and that includes the toggle: calling this twice in a
    // row closes the pop-over the second time, because both calls carry tag 7. Tests therefore
    // close it before opening a second pane this way.
    GXInspectorViewController* open(const QString& identifier)
    {
        popover()->showPopoverWithIdentifier(identifier, &sender, &window);
        return popover()->isShown() ? popover()->contentViewController() : nullptr;
    }

    // Members are destroyed in reverse order, so the window goes before the document it points to,
    // and the temporary folder goes last.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    GX3Document document;
    GXWindowController window;
    QPushButton sender;
};

TEST_F(GXEffectPanesTest, EveryIdentifierOfTheTableMakesItsPaneAndOthersNone)
{
    for (const QString& identifier : GXInspectorViewController::paneIdentifiers()) {
        SCOPED_TRACE(identifier.toStdString());
        // The caller owns the pane it is given, so each one is deleted at the end of its turn of
        // the loop.
        std::unique_ptr<GXInspectorViewController> pane(
            GXInspectorViewController::paneWithIdentifier(identifier, &window));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->identifier(), identifier);
        EXPECT_EQ(pane->windowController(), &window);
    }
    EXPECT_EQ(GXInspectorViewController::paneWithIdentifier(QStringLiteral("NOPE_ID"), &window), nullptr);
    // A known identifier is not enough: without a window controller no pane is made.
    EXPECT_EQ(GXInspectorViewController::paneWithIdentifier(QStringLiteral("SHADOW_ID"), nullptr), nullptr);
    // An unknown identifier shows nothing.
    popover()->showPopoverWithIdentifier(QStringLiteral("NOPE_ID"), &sender, &window);
    EXPECT_FALSE(popover()->isShown());
}

TEST_F(GXEffectPanesTest, ASecondClickOfOneTagClosesAndAnotherTagMovesThePopover)
{
    ASSERT_NE(open(QStringLiteral("SHADOW_ID")), nullptr);
    // A different button asking for a different pane, yet with tag 7 again. The pop-over closes
    // instead of showing GLOW_ID, so the tag is compared before the identifier matters.
    QPushButton sameTag;
    sameTag.setProperty("tag", 7);
    popover()->showPopoverWithIdentifier(QStringLiteral("GLOW_ID"), &sameTag, &window);
    EXPECT_FALSE(popover()->isShown());
    // Closed, the same button opens it again.
    ASSERT_NE(open(QStringLiteral("SHADOW_ID")), nullptr);
    QPushButton other;
    other.setProperty("tag", 8);
    // The pop-over is still open under tag 7 here. Tag 8 swaps the pane without a close in
    // between, and visibleTag() takes the new value.
    popover()->showPopoverWithIdentifier(QStringLiteral("GLOW_ID"), &other, &window);
    ASSERT_TRUE(popover()->isShown());
    EXPECT_EQ(popover()->contentViewController()->identifier(), QStringLiteral("GLOW_ID"));
    EXPECT_EQ(popover()->visibleTag(), 8);
}

TEST_F(GXEffectPanesTest, BlendModeMenusStartWithTheirOwnFirstItemAndTheSeparatorTakesAnIndex)
{
    // An empty string in the expected list stands for the separator. The glow menu has one at
    // index 1, after its default title; the inner shadow menu has none, so its Multiply is index
    // 1.
    const struct
    {
        QStringList filters;
        QString defaultTitle;
        QStringList expected;
    } cases[] = {
        {GXWorkspace::glowCompositingFilters(), QStringLiteral("Use Layer's Blend Mode"),
         {QStringLiteral("Use Layer's Blend Mode"), QString(), QStringLiteral("Screen"), QStringLiteral("Luminosity"),
          QStringLiteral("Multiply"), QStringLiteral("Overlay"), QStringLiteral("Saturation"), QStringLiteral("Hue"),
          QStringLiteral("Linear Burn")}},
        {GXWorkspace::innerShadowCompositingFilters(), QStringLiteral("Normal"),
         {QStringLiteral("Normal"), QStringLiteral("Multiply"), QStringLiteral("Screen")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultTitle.toStdString());
        EXPECT_EQ(GXInspectorViewController::effectBlendModeTitles(c.filters, c.defaultTitle), c.expected);
    }
    // In the pane: the separator is a row of its own, so "Screen" is index 2.
    GXInspectorViewController* glow = open(QStringLiteral("GLOW_ID"));
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(glow->glowBlendModePopUpButton, nullptr);
    EXPECT_EQ(glow->glowBlendModePopUpButton->itemText(0), QStringLiteral("Use Layer's Blend Mode"));
    EXPECT_EQ(glow->glowBlendModePopUpButton->itemText(2), QStringLiteral("Screen"));
    // The menu row is stored unchanged as the model's index: 0 is the default title, 1 the
    // separator, 2 Screen. Leaving the separator out of the count would make Screen 1 and shift
    // each later mode.
    glow->glowBlendModePopUpButton->setCurrentIndex(2);
    EXPECT_EQ(layer()->styleUnit2D()->glowUnit()->compositeOperationIndex(), 2);
    popover()->close();
    GXInspectorViewController* inner = open(QStringLiteral("INNER_SHADOW_ID"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->innerShadowBlendModePopUpButton->itemText(0), QStringLiteral("Normal"));
}

TEST_F(GXEffectPanesTest, TheTintBoxWidthFollowsTheLanguage)
{
    // "en" and "es" give -1 instead of a width, so a caller has to check for it before sizing the
    // box.
    const struct
    {
        const char* language;
        int width;
    } cases[] = {{"de", 64}, {"fr", 72}, {"ja", 42}, {"en", -1}, {"es", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(GXInspectorViewController::glowTintCheckBoxWidthForLanguage(QLatin1String(c.language)), c.width);
    }
}

TEST_F(GXEffectPanesTest, TheShadowPadMovesTheShadowAsOneUndoStep)
{
    GXInspectorViewController* pane = open(QStringLiteral("SHADOW_ID"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->shadowSlider, nullptr);
    GX3ShadowUnit* shadow = layer()->styleUnit2D()->shadowUnit();
    const QPointF before = shadow->position();
    // The binding is a child object of the pad. Its key path runs through the selection, so a
    // write lands on the selected layer, not on one fixed when the pane was made.
    Binding* binding = pane->shadowSlider->findChild<Binding*>();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->keyPath(), QStringLiteral("selectedLayersController.selection.styleUnit2D.shadowUnit.position"));
    // A step of the pad, as the pad writes it.
    ASSERT_TRUE(binding->setValue(QPointF(3, -2)));
    EXPECT_NEAR(shadow->position().x(), 3, 1e-6);
    EXPECT_NEAR(shadow->position().y(), -2, 1e-6);
    ASSERT_TRUE(document.undoManager()->canUndo());
    // Both coordinates were written as one point, so a single undo has to bring back x and y
    // together.
    document.undoManager()->undo();
    EXPECT_NEAR(shadow->position().x(), before.x(), 1e-6);
    EXPECT_NEAR(shadow->position().y(), before.y(), 1e-6);
}

TEST_F(GXEffectPanesTest, TheStrokeListFollowsTheModelInPlaceAndItsObservationEndsWithThePane)
{
    GXStyleController* style = window.styleController();
    style->addStrokeButton();
    // The count is read, not assumed to be 1, since the layer may have had strokes before the
    // button added one. Later checks are relative to it.
    const int strokes = int(layer()->styleUnit2D()->strokeUnit()->countStroke());
    ASSERT_GE(strokes, 1);
    GXInspectorViewController* pane = open(QStringLiteral("STROKE_ID"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->strokeTableView, nullptr);
    EXPECT_EQ(pane->strokeTableView->rowCount(), strokes);
    // Observations are counted per layer, not per stroke: one layer gives 1 however many strokes
    // it holds.
    EXPECT_EQ(popover()->strokeObservationCount(), 1);
    // A width change keeps the row's view: refreshed in place.
    QWidget* row = pane->strokeTableView->cellWidget(0, 0);
    // The row's widget pointer was taken before this edit. Rebuilding the table would replace the
    // widget, so the same pointer afterwards shows that the row was only refreshed.
    style->setStrokeWidthForRow(0, 7.0);
    EXPECT_EQ(pane->strokeTableView->cellWidget(0, 0), row);
    // Adding one reloads the table.
    pane->addStrokeButton->click();
    EXPECT_EQ(pane->strokeTableView->rowCount(), strokes + 1);
    // Nothing selected: the delete button is off.
    EXPECT_FALSE(pane->deleteStrokeButton->isEnabled());
    // Rows count from 0, so this index is the stroke just added: with 1 stroke at the start there
    // are now rows 0 and 1, and row 1 is selected. Deleting it restores the starting count.
    pane->strokeTableView->selectRow(strokes);
    EXPECT_TRUE(pane->deleteStrokeButton->isEnabled());
    pane->deleteStrokeButton->click();
    EXPECT_EQ(layer()->styleUnit2D()->strokeUnit()->countStroke(), strokes);
    EXPECT_EQ(pane->strokeTableView->rowCount(), strokes);

    // A layer added while shown is observed too.
    document.addLayer(GX3Layer::defaultLayer3D(false, document.size()));
    document.validateLayers();
    EXPECT_EQ(popover()->strokeObservationCount(), 2);
    // A layer deleted while shown is no longer observed.
    document.removeLayerAtIndex(qsizetype(document.layers().size()) - 1);
    document.validateLayers();
    EXPECT_EQ(popover()->strokeObservationCount(), 1);
    // A second layer is put back so that the pane swap below has to end two observations, not just
    // one.
    document.addLayer(GX3Layer::defaultLayer3D(false, document.size()));
    document.validateLayers();
    EXPECT_EQ(popover()->strokeObservationCount(), 2);

    // Swapping the pane ends the observation, and so does closing.
    QPushButton other;
    other.setProperty("tag", 9);
    popover()->showPopoverWithIdentifier(QStringLiteral("GLOW_ID"), &other, &window);
    EXPECT_EQ(popover()->strokeObservationCount(), 0);
    // No close is needed first: the glow pane was opened under tag 9, so tag 7 swaps panes instead
    // of toggling. The new stroke pane observes both layers at once.
    ASSERT_NE(open(QStringLiteral("STROKE_ID")), nullptr);
    EXPECT_EQ(popover()->strokeObservationCount(), 2);
    popover()->close();
    EXPECT_EQ(popover()->strokeObservationCount(), 0);
}

TEST_F(GXEffectPanesTest, TheMapPanesWorkOnThe3DMaterial)
{
    document.addLayer(GX3Layer::defaultLayer3D(true, document.size()));
    // The new layer is at index 1 and must be selected before a pane opens, or the wells would
    // show the first layer's material.
    window.selectedLayersController()->setSelectionIndexes(IndexSet{1});
    GX3MaterialUnit3D* material = document.layerAtIndex(1)->styleUnit3D()->materialUnit();
    material->setNormalMapFileName(QString());
    material->setTextureFileName(QStringLiteral("Textures/wood_stripes.png"));
    // Cleared once more after the texture is set, so the pane is certain to open with a texture
    // and no normal map.
    material->setNormalMapFileName(QString());
    GXInspectorViewController* bump = open(QStringLiteral("BUMPMAP_ID"));
    ASSERT_NE(bump, nullptr);
    ASSERT_NE(bump->bumpMapImageView, nullptr);
    // No normal map: the well shows the texture.
    EXPECT_TRUE(bump->bumpMapImageView->dataRef().isEmpty());
    EXPECT_FALSE(bump->bumpMapImageView->image().isNull());
    popover()->close();

    GXInspectorViewController* environment = open(QStringLiteral("ENVIRONMENT_ID"));
    ASSERT_NE(environment, nullptr);
    // Stops the test unless rows 0 to 3 exist, as the next line reads row 3.
    ASSERT_EQ(environment->environmentBlendModePopUpButton->count(), 4);
    EXPECT_EQ(environment->environmentBlendModePopUpButton->itemText(3), QStringLiteral("Multiply"));
    environment->environmentBlendModePopUpButton->setCurrentIndex(2);
    EXPECT_EQ(material->blendMode(), 2);
    // The well's dataRef() carries the material's file name for the environment texture, not the
    // picture itself.
    EXPECT_EQ(environment->environmentTextureImageView->dataRef(), material->textureEnvFileName());
}

} // namespace
