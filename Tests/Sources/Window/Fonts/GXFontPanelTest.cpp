#include "Sources/Window/Fonts/GXFontPanel.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontCollection.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontManager.h"
#include "Platform/Text/FontTestSupport.h"
#include "Sources/Environment/GXFontManager.h"

#include <QFontInfo>
#include <QLabel>
#include <gtest/gtest.h>

using namespace FontTestSupport;

namespace {

// A text whose selection takes part in font changes, as a text view or the
// text inspector does it.
struct BoundText
{
    AttributedString text;
    qsizetype selectionStart = 0;
    qsizetype selectionLength = 0;

    void bind(FontManager& manager)
    {
        QObject::connect(&manager, &FontManager::changeFont, [this](FontManager* sender) {
            sender->convertFontsOfString(text, selectionStart, selectionLength);
        });
    }
};

// Every manager's panel is the application's, as the entry point installs it.
GXFontPanel* panelOf(FontManager& manager)
{
    FontManager::setFontPanelFactory([]() -> FontPanel* { return new GXFontPanel; });
    return dynamic_cast<GXFontPanel*>(manager.fontPanel(true));
}

} // namespace

TEST(GXFontPanel, ChangesTheFontOfTheBoundSelection)
{
    ASSERT_TRUE(ApplicationFonts::fontFromFile(testMonoPath(), 12));
    FontManager manager;
    BoundText bound{AttributedString("Hello world", QFont("Sans", 20)), 0, 8};
    bound.text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(QFont("Sans", 30)), 6, 5);
    bound.bind(manager);
    GXFontPanel* panel = panelOf(manager);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fontManager(), &manager);

    // Showing the selection's font changes no text.
    manager.setSelectedFont(*bound.text.fontAt(0), true);
    EXPECT_EQ(bound.text.fontAt(0)->family(), "Sans");
    EXPECT_EQ(panel->selectedSize(), 20.0);

    // A family: every selected run takes it and keeps its size.
    ASSERT_TRUE(panel->shownFamilies().contains(testMonoFamily()));
    ASSERT_TRUE(panel->selectFamily(testMonoFamily()));
    EXPECT_EQ(QFontInfo(*bound.text.fontAt(0)).family(), testMonoFamily());
    EXPECT_EQ(bound.text.fontAt(0)->pointSizeF(), 20.0);
    EXPECT_EQ(QFontInfo(*bound.text.fontAt(7)).family(), testMonoFamily());
    EXPECT_EQ(bound.text.fontAt(7)->pointSizeF(), 30.0);
    // Outside the selection nothing changed.
    EXPECT_EQ(bound.text.fontAt(9)->family(), "Sans");
    EXPECT_EQ(panel->shownTypefaces(), QStringList{QFontInfo(*bound.text.fontAt(0)).styleName()});

    // A size: the family each run has now stays.
    panel->selectSize(14);
    EXPECT_EQ(bound.text.fontAt(0)->pointSizeF(), 14.0);
    EXPECT_EQ(bound.text.fontAt(7)->pointSizeF(), 14.0);
    EXPECT_EQ(QFontInfo(*bound.text.fontAt(7)).family(), testMonoFamily());
    EXPECT_EQ(bound.text.fontAt(9)->pointSizeF(), 30.0);

    // After the action the manager converts nothing any more.
    const QFont unchanged("Sans", 9);
    EXPECT_EQ(manager.convertFont(unchanged), unchanged);
}

TEST(GXFontPanel, AccessoryMakesThePanelTallerByItsHeight)
{
    FontManager manager;
    GXFontPanel* panel = panelOf(manager);
    const int height = panel->height();
    auto* accessory = new QWidget;
    accessory->setFixedHeight(120);
    panel->setAccessoryView(accessory);
    EXPECT_EQ(panel->accessoryView(), accessory);
    EXPECT_EQ(accessory->parentWidget(), panel);
    EXPECT_EQ(panel->height(), height + 120);

    // Removing it gives the view back and the height too.
    panel->setAccessoryView(nullptr);
    EXPECT_EQ(panel->accessoryView(), nullptr);
    EXPECT_EQ(accessory->parentWidget(), nullptr);
    EXPECT_EQ(panel->height(), height);
    delete accessory;
}

TEST(GXFontPanel, ShowsCollectionsWithTheirFamilies)
{
    ASSERT_TRUE(ApplicationFonts::fontFromFile(testMonoPath(), 12));
    auto collection = FontCollection::withDescriptors({FontDescriptor(testMonoPostScriptName(), 12)});
    ASSERT_TRUE(FontCollection::showCollection(collection, "Panel Test", FontCollection::Visibility::Process));
    FontManager manager;
    GXFontPanel* panel = panelOf(manager);
    ASSERT_TRUE(panel->selectCollection("Panel Test"));
    EXPECT_TRUE(panel->shownCollections().contains(GXFontPanel::allFontsCollectionName()));
    EXPECT_EQ(panel->shownFamilies(), QStringList{testMonoFamily()});
    EXPECT_FALSE(panel->selectCollection("No Such Collection"));
    EXPECT_TRUE(FontCollection::hideCollection("Panel Test", FontCollection::Visibility::Process));
}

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
