/*
 * Drives a document's placeholder window through its public calls and checks what reaches the
 * objects behind it: the shared font panel, the title and edited mark taken from the document, and
 * the canvas that Copy and Cut act on. The font panel and the clipboard belong to the whole
 * process, so their state outlives the window of the test that touched them.
 */
#include "Sources/Window/GXEmptyDocumentWindow.h"

#include "Sources/Application/GXApplication.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Window/GXFontAccessoryController.h"
#include "Sources/Window/GXFontPanel.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

// Format > Show Fonts opens the one shared panel with the web-font accessory
// in its slot, whichever window asks and however often.
TEST(GXEmptyDocumentWindow, ShowFontsOpensTheSharedPanelWithTheWebFontAccessory)
{
    GXApplication::installFontClasses();
    GXFontManager* manager = GXFontManager::sharedFontManager();
    ASSERT_NE(manager, nullptr);
    manager->awakeFromNib();

    GXEmptyDocumentWindow window;
    window.showFontPanel();
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    QWidget* accessory = panel->accessoryView();
    ASSERT_NE(accessory, nullptr);
    EXPECT_NE(dynamic_cast<GXFontAccessoryController*>(accessory), nullptr);

    // The same accessory pointer must come back, so a second request may not build a new one.
    window.showFontPanel();
    EXPECT_EQ(panel->accessoryView(), accessory);
    // The panel is shared and does not go away with the window, so it is hidden by hand.
    panel->hide();
}

// A document's placeholder window: its name, its edited mark and the design
// drawn once.
TEST(GXEmptyDocumentWindow, ShowsTheDocumentsNameMarkAndPicture)
{
    GX3Document document;
    document.addLayer(GX3Layer::defaultLayer3D(false, document.size()));
    GXEmptyDocumentWindow window;
    window.setDocument(&document);
    // Qt puts the edited mark where [*] stands; windowTitle() returns the text with the marker
    // still in it.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(window.showsPicture());
    // No setDocument call follows, so the window has to notice the new change count by itself.
    document.updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(window.isWindowModified());
    window.setDisplayNameOverride(QStringLiteral("Graphics from Cover (Notes)"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Graphics from Cover (Notes)[*]"));

    GX3Document empty;
    // A document of no size leaves nothing to draw, and the window must show some text.
    empty.setSize(QSizeF(0, 0));
    window.setDocument(&empty);
    EXPECT_FALSE(window.shownText().isEmpty());
}

// Edit > Copy and Cut act on the canvas's selection, on the standard keys.
TEST(GXEmptyDocumentWindow, EditCopyAndCutGoToTheCanvas)
{
    GX3Document document;
    document.setSize(QSizeF(200, 100));
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 40, 20)));
    document.addLayer(core3test::rectangleLayer(QRectF(100, 10, 40, 20)));
    GXEmptyDocumentWindow window;
    window.setDocument(&document);
    // Finds an action by its shortcut, not by its menu text, and returns null when none has it.
    auto action = [&window](QKeySequence::StandardKey key) -> QAction* {
        for (QAction* candidate : window.findChildren<QAction*>())
            if (candidate->shortcut() == QKeySequence(key))
                return candidate;
        return nullptr;
    };
    QAction* copy = action(QKeySequence::Copy);
    QAction* cut = action(QKeySequence::Cut);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(cut, nullptr);

    window.canvasView()->setSelectedLayerIndexes({1});
    copy->trigger();
    // Read before the cut, so that only the copy can have put the layer there.
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXPasteboardTypes::GlyphexLayerPBoardType));
    EXPECT_EQ(document.layerCount(), 2);
    cut->trigger();
    EXPECT_EQ(document.layerCount(), 1);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Cut"));
}
