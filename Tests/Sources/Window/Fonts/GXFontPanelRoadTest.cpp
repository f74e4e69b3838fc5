// The Fonts window as a person uses it: a design opened through the
// application into its window, a text layer selected, and a family, a
// typeface and a size chosen in the real font panel, with the keyboard
// focus in the panel, on the canvas or in the text inspector. Each choice
// lands on the layer once (one undo step) and changes its outline.
#include "Sources/Application/GXApplication.h"
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const QString kStartFamily = QStringLiteral("DejaVu Sans");
const QString kOtherFamily = QStringLiteral("DejaVu Serif");

class GXFontPanelRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        // As at launch: the application's font classes and its shared
        // manager exist before its windows.
        GXApplication::installFontClasses();
        FontManager::sharedFontManager();
    }

    // A design with one text layer, "Glyph" in the start family at 48 points.
    QString writeSample()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
        const QVariantMap attributes{
            {AttributedString::fontAttributeName, QVariant::fromValue(QFont(kStartFamily, 48))}};
        qobject_cast<GX3TextDataSource*>(layer->dataSource())
            ->setText(AttributedString(QStringLiteral("Glyph"), attributes));
        design.addLayer(layer);
        return save(design, QStringLiteral("Fonts.gyx4"));
    }

    // The sample opened in its window with its text layer selected; null
    // when it does not open.
    GXWindowController* openSampleSelected(GXApplicationUI& ui)
    {
        const QString path = writeSample();
        GXWindowController* window = path.isEmpty() ? nullptr : open(ui, path);
        if (window)
            window->editView()->setSelectedLayerIndexes({0});
        return window;
    }

    // The Fonts window, shown by its menu command; null when it does not show.
    static GXFontPanel* showFontsWindow(GXWindowController* window)
    {
        window->performCommand("orderFrontFontPanel:", nullptr);
        GXFontPanel* panel = GXFontPanel::sharedFontPanel();
        return panel && panel->isVisible() ? panel : nullptr;
    }

    static QFont fontOf(GX3Layer* layer)
    {
        const auto* source = qobject_cast<const GX3TextDataSource*>(layer->dataSource());
        const std::optional<QFont> font = source ? source->text().fontAt(0) : std::nullopt;
        return font ? *font : QFont();
    }

    static QPainterPath outlineOf(GX3Layer* layer)
    {
        const std::shared_ptr<const GXBezierPathArray> outlines = layer->dataSource()->bezierPathArray();
        const std::optional<BezierPath> path = outlines ? outlines->unionPath() : std::nullopt;
        return path ? path->toQPainterPath() : QPainterPath();
    }

    // Clicks a row of one of the panel's lists, as a person picks it.
    static bool clickRow(GXFontPanel* panel, const char* list, const QString& text)
    {
        auto* widget = panel->findChild<QListWidget*>(QLatin1String(list));
        if (!widget)
            return false;
        const QList<QListWidgetItem*> found = widget->findItems(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (found.isEmpty())
            return false;
        widget->scrollToItem(found.front());
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                          widget->visualItemRect(found.front()).center());
        return widget->currentItem() == found.front();
    }
};

// A bold face of a family that two foundries make, when this machine has one
// (Qt names such a family "Family [Foundry]"), else DejaVu Sans Bold.
QFont boldFaceToSave()
{
    for (const QString& family : QFontDatabase::families()) {
        if (family.endsWith(QLatin1Char(']')) && QFontDatabase::styles(family).contains(QStringLiteral("Bold")))
            return FontManager::fontWithFace(QFont(), family, QStringLiteral("Bold"));
    }
    return FontManager::fontWithFace(QFont(), kStartFamily, QStringLiteral("Bold"));
}

} // namespace

// A text saved in a bold face and opened again shows that face: on the layer
// (its text's font, outline and thumbnail agree), and in the Fonts window,
// which names its family and typeface and not "Multiple fonts". Escape
// closes the window.
TEST_F(GXFontPanelRoadTest, AReopenedBoldTextShowsItsFaceInTheFontsWindow)
{
    QFont bold = boldFaceToSave();
    bold.setPointSizeF(48);
    ASSERT_TRUE(QFontInfo(bold).bold()) << bold.toString().toStdString();
    QString path;
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
        const QVariantMap attributes{{AttributedString::fontAttributeName, QVariant::fromValue(bold)}};
        qobject_cast<GX3TextDataSource*>(layer->dataSource())
            ->setText(AttributedString(QStringLiteral("Glyph"), attributes));
        design.addLayer(layer);
        path = save(design, QStringLiteral("Bold.gyx4"));
    }
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    const QFontInfo reopened(fontOf(layer));
    EXPECT_TRUE(reopened.bold()) << fontOf(layer).toString().toStdString();
    EXPECT_EQ(reopened.styleName(), QStringLiteral("Bold"));

    window->editView()->setSelectedLayerIndexes({0});
    GXFontPanel* panel = showFontsWindow(window);
    ASSERT_NE(panel, nullptr);
    settle();
    EXPECT_EQ(panel->selectedFamily(), reopened.family());
    EXPECT_EQ(panel->selectedTypeface(), QStringLiteral("Bold"));
    auto* preview = panel->findChild<QLabel*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview->text(), QStringLiteral("Multiple fonts"));

    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

TEST_F(GXFontPanelRoadTest, FacesAndSizesChosenInTheFontsWindowReachTheSelectedTextLayer)
{
    GXApplicationUI ui;
    GXWindowController* window = openSampleSelected(ui);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    ASSERT_EQ(QFontInfo(fontOf(layer)).family(), kStartFamily);

    GXFontPanel* panel = showFontsWindow(window);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->shownFamilies().contains(kOtherFamily));

    // Where the keyboard focus is while the panel changes the font.
    enum class Focus { Panel, Canvas, TextInspector };
    struct Case
    {
        const char* name;
        Focus focus;
        std::function<bool()> choose;
        std::function<bool(const QFont&)> took;
    };
    const auto byClick = [panel](const char* list, const QString& row) {
        return [panel, list, row] { return clickRow(panel, list, row); };
    };
    const auto sizeUp = [panel] {
        auto* size = panel->findChild<QDoubleSpinBox*>(QStringLiteral("size"));
        if (!size)
            return false;
        size->setFocus();
        QTest::keyClick(size, Qt::Key_Up);
        return true;
    };
    const auto selectFamily = [panel](const QString& family) {
        return [panel, family] { return panel->selectFamily(family); };
    };
    const auto isFamily = [](const QString& family) {
        return [family](const QFont& font) { return QFontInfo(font).family() == family; };
    };
    const Case cases[] = {
        {"family clicked in the active panel", Focus::Panel, byClick("families", kOtherFamily), isFamily(kOtherFamily)},
        {"typeface clicked in the active panel", Focus::Panel, byClick("typefaces", QStringLiteral("Bold")),
         [](const QFont& font) { return QFontInfo(font).bold(); }},
        {"size stepped in the active panel", Focus::Panel, sizeUp,
         [panel](const QFont& font) { return std::abs(font.pointSizeF() - panel->selectedSize()) < 0.01; }},
        {"family chosen while the canvas has the focus", Focus::Canvas, selectFamily(kStartFamily),
         isFamily(kStartFamily)},
        {"family chosen while the text inspector has the focus", Focus::TextInspector, selectFamily(kOtherFamily),
         isFamily(kOtherFamily)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont before = fontOf(layer);
        const QPainterPath outline = outlineOf(layer);
        switch (c.focus) {
        case Focus::Panel:
            panel->show();
            panel->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            break;
        case Focus::Canvas:
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            window->editView()->setFocus();
            break;
        case Focus::TextInspector: {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            GXTextView* text = window->textInspector()->textView();
            text->setFocus();
            text->selectAll();
            ASSERT_TRUE(text->hasFocus());
            break;
        }
        }
        ASSERT_TRUE(c.choose());
        settle();
        EXPECT_TRUE(c.took(fontOf(layer))) << fontOf(layer).toString().toStdString();
        EXPECT_NE(outlineOf(layer), outline);
        // One undo step takes the whole change back.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->editView()->setFocus();
        const QFont after = fontOf(layer);
        document->undoManager()->undo();
        EXPECT_EQ(fontOf(layer), before);
        document->undoManager()->redo();
        EXPECT_EQ(fontOf(layer), after);
    }
    panel->hide();
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// Clicking another family keeps the typeface the text has where that family
// has it: from DejaVu Sans Book, DejaVu Serif gives DejaVu Serif Book (not
// one of its condensed faces, which share the family name). The typeface
// highlighted in the window, its heading and the layer's font agree.
TEST_F(GXFontPanelRoadTest, AChosenFamilyKeepsTheTypefaceAndHighlightsTheFaceApplied)
{
    const QString book = QStringLiteral("Book");
    if (!QFontDatabase::styles(kStartFamily).contains(book) || !QFontDatabase::styles(kOtherFamily).contains(book))
        GTEST_SKIP() << "DejaVu Sans and DejaVu Serif Book are not installed";
    GXApplicationUI ui;
    GXWindowController* window = openSampleSelected(ui);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    ASSERT_EQ(QFontInfo(fontOf(layer)).styleName(), book);

    GXFontPanel* panel = showFontsWindow(window);
    ASSERT_NE(panel, nullptr);
    settle();
    EXPECT_EQ(panel->selectedTypeface(), book);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_TRUE(clickRow(panel, "families", kOtherFamily));
    settle();

    const QFontInfo applied(fontOf(layer));
    EXPECT_EQ(applied.family(), kOtherFamily);
    EXPECT_EQ(applied.styleName(), book);
    EXPECT_EQ(panel->selectedTypeface(), applied.styleName());
    auto* preview = panel->findChild<QLabel*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->text().startsWith(kOtherFamily + QLatin1Char(' ') + book)) << preview->text().toStdString();

    panel->hide();
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}
