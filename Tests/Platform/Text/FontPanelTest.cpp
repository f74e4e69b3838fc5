#include "Platform/Text/FontPanel.h"

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontCollection.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontManager.h"

#include <gtest/gtest.h>

namespace {

// A panel without a window, as the manager sees any panel: the user's last
// change is a new size.
class SizePanel : public FontPanel
{
public:
    static inline int alive = 0;
    SizePanel() { ++alive; }
    ~SizePanel() override { --alive; }

    void setPanelFont(const QFont& font, bool isMultiple) override
    {
        shown = font;
        shownMultiple = isMultiple;
    }
    QFont panelConvertFont(const QFont& font) const override
    {
        return fontManager()->convertFontToSize(font, size);
    }
    void userChoosesSize(double pointSize)
    {
        size = pointSize;
        fontManager()->modifyFontViaPanel(this);
    }

    QFont shown;
    bool shownMultiple = false;
    double size = 12;
    int managerChanges = 0;

protected:
    void fontManagerChanged() override { ++managerChanges; }
};

// Installs the panel class for one test; the process has none otherwise.
struct PanelClass
{
    PanelClass() { FontManager::setFontPanelFactory([]() -> FontPanel* { return new SizePanel; }); }
    ~PanelClass() { FontManager::setFontPanelFactory(nullptr); }
};

} // namespace

TEST(FontPanel, NoPanelWithoutTheUserInterfacesClass)
{
    FontManager manager;
    EXPECT_EQ(manager.fontPanel(true), nullptr);
    EXPECT_EQ(manager.fontPanel(false), nullptr);
}

TEST(FontPanel, ChangesTheFontOfTheBoundSelectionThroughItsManager)
{
    const PanelClass panelClass;
    FontManager manager;
    AttributedString text("Hello world", QFont("Sans", 20));
    text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(QFont("Sans", 30)), 6, 5);
    QObject::connect(&manager, &FontManager::changeFont,
                     [&](FontManager* sender) { sender->convertFontsOfString(text, 0, 8); });
    manager.setSelectedFont(*text.fontAt(0), true);

    // Made once, for this manager, showing the selection's font.
    auto* panel = dynamic_cast<SizePanel*>(manager.fontPanel(true));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(manager.fontPanel(true), panel);
    EXPECT_EQ(panel->fontManager(), &manager);
    EXPECT_EQ(panel->managerChanges, 1);
    EXPECT_EQ(panel->shown.pointSizeF(), 20.0);
    EXPECT_TRUE(panel->shownMultiple);
    manager.setSelectedFont(QFont("Sans", 9), false);
    EXPECT_EQ(panel->shown.pointSizeF(), 9.0);
    EXPECT_EQ(text.fontAt(0)->pointSizeF(), 20.0); // showing changes no text

    // The user's change reaches every selected run, and only them.
    panel->userChoosesSize(14);
    EXPECT_EQ(text.fontAt(0)->pointSizeF(), 14.0);
    EXPECT_EQ(text.fontAt(7)->pointSizeF(), 14.0);
    EXPECT_EQ(text.fontAt(9)->pointSizeF(), 30.0);
    // After the action the manager converts nothing any more.
    const QFont unchanged("Sans", 9);
    EXPECT_EQ(manager.convertFont(unchanged), unchanged);
}

TEST(FontPanel, LivesAsLongAsItsManagerOrLess)
{
    const PanelClass panelClass;
    const int before = SizePanel::alive;
    {
        FontManager manager;
        ASSERT_NE(manager.fontPanel(true), nullptr);
        EXPECT_EQ(SizePanel::alive, before + 1);
    }
    EXPECT_EQ(SizePanel::alive, before);

    // A panel deleted first leaves its manager without one, not with a
    // dangling one.
    FontManager manager;
    delete manager.fontPanel(true);
    EXPECT_EQ(manager.fontPanel(false), nullptr);
    manager.setSelectedFont(QFont("Sans", 9), false);
    ASSERT_NE(manager.fontPanel(true), nullptr);
    EXPECT_EQ(SizePanel::alive, before + 1);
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
