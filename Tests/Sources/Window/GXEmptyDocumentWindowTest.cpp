#include "Sources/Window/GXEmptyDocumentWindow.h"

#include "Sources/Application/GXApplication.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Window/GXFontAccessoryController.h"
#include "Sources/Window/GXFontPanel.h"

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

    window.showFontPanel();
    EXPECT_EQ(panel->accessoryView(), accessory);
    panel->hide();
}
