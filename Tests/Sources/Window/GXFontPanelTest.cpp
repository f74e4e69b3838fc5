#include "Sources/Window/GXFontPanel.h"

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontTestSupport.h"
#include "Sources/Environment/GXFontManager.h"

#include <QFontInfo>
#include <QLabel>
#include <gtest/gtest.h>

using namespace FontTestSupport;

// The path the text inspector will take: it connects to the manager's
// change action and converts the fonts of its selection with the sender.
TEST(GXFontPanel, ChangesABoundTextsFontThroughTheManager)
{
    GXFontManager manager;
    ASSERT_TRUE(GXFontManager::fontFromPath(testMonoPath(), 0));
    AttributedString text("Glyphex", QFont("Sans", 48));
    QObject::connect(&manager, &FontManager::changeFont,
                     [&](FontManager* sender) { sender->convertFontsOfString(text, 0, text.length()); });

    GXFontPanel panel;
    panel.setFontManager(&manager);
    manager.setSelectedFont(*text.fontAt(0), false);
    ASSERT_TRUE(panel.selectFamily(testMonoFamily()));
    EXPECT_EQ(QFontInfo(*text.fontAt(0)).family(), testMonoFamily());
    EXPECT_EQ(text.fontAt(0)->pointSizeF(), 48.0);

    // The web-font accessory's slot.
    auto* accessory = new QLabel("web fonts");
    panel.setAccessoryView(accessory);
    EXPECT_EQ(panel.accessoryView(), accessory);
}
