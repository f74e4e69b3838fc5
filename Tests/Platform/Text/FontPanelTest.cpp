#include "Platform/Text/FontPanel.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontCollection.h"
#include "Platform/Text/FontManager.h"
#include "Platform/Text/FontTestSupport.h"

#include <QFontInfo>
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

} // namespace

TEST(FontPanel, ChangesTheFontOfTheBoundSelection)
{
    ASSERT_TRUE(ApplicationFonts::fontFromFile(testMonoPath(), 12));
    FontManager manager;
    BoundText bound{AttributedString("Hello world", QFont("Sans", 20)), 0, 8};
    bound.text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(QFont("Sans", 30)), 6, 5);
    bound.bind(manager);
    FontPanel* panel = manager.fontPanel(true);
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

TEST(FontPanel, AccessoryMakesThePanelTallerByItsHeight)
{
    FontManager manager;
    FontPanel* panel = manager.fontPanel(true);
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

TEST(FontPanel, ShowsCollectionsWithTheirFamilies)
{
    ASSERT_TRUE(ApplicationFonts::fontFromFile(testMonoPath(), 12));
    auto collection = FontCollection::withDescriptors({FontDescriptor(testMonoPostScriptName(), 12)});
    ASSERT_TRUE(FontCollection::showCollection(collection, "Panel Test", FontCollection::Visibility::Process));
    FontManager manager;
    FontPanel* panel = manager.fontPanel(true);
    ASSERT_TRUE(panel->selectCollection("Panel Test"));
    EXPECT_TRUE(panel->shownCollections().contains(FontPanel::allFontsCollectionName()));
    EXPECT_EQ(panel->shownFamilies(), QStringList{testMonoFamily()});
    EXPECT_FALSE(panel->selectCollection("No Such Collection"));
    EXPECT_TRUE(FontCollection::hideCollection("Panel Test", FontCollection::Visibility::Process));
}

TEST(FontCollection, ShowsProcessCollectionsOnly)
{
    auto placeholder = FontCollection::withDescriptors({FontDescriptor("some name", 12)});
    EXPECT_TRUE(placeholder->matchingFamilies().isEmpty());
    EXPECT_FALSE(FontCollection::showCollection(placeholder, "Saved", FontCollection::Visibility::User));
    EXPECT_FALSE(FontCollection::showCollection(nullptr, "Nothing", FontCollection::Visibility::Process));
    EXPECT_FALSE(FontCollection::showCollection(placeholder, QString(), FontCollection::Visibility::Process));
    ASSERT_TRUE(FontCollection::showCollection(placeholder, "Shown", FontCollection::Visibility::Process));
    // Showing again under the same name replaces the collection.
    auto other = FontCollection::withDescriptors({});
    ASSERT_TRUE(FontCollection::showCollection(other, "Shown", FontCollection::Visibility::Process));
    EXPECT_EQ(FontCollection::shownCollectionNames().count("Shown"), 1);
    EXPECT_EQ(FontCollection::shownCollection("Shown"), other);
    EXPECT_TRUE(FontCollection::hideCollection("Shown", FontCollection::Visibility::Process));
    EXPECT_FALSE(FontCollection::hideCollection("Shown", FontCollection::Visibility::Process));
}
