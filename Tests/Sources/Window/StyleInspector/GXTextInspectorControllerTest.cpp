#include "Sources/Window/StyleInspector/GXTextInspectorController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextConversion.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QString kKern = GXTextConversion::kernAttributeName;
const QString kMultiple = GXTextConversion::lineHeightMultipleAttributeName;
const QString kStyle = GXEnvironment::paragraphStyleAttributeName;
const QString kColor = GXEnvironment::foregroundColorAttributeName;

// One run per piece: its characters, kerning and line-height multiple
// (none when negative).
struct Piece
{
    const char* characters;
    double kern;
    double multiple = -1;
};

AttributedString textOf(std::initializer_list<Piece> pieces)
{
    AttributedString text;
    for (const Piece& piece : pieces) {
        QVariantMap attributes{{AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("Sans"), 20))},
                               {kKern, piece.kern}};
        if (piece.multiple >= 0)
            attributes.insert(kMultiple, piece.multiple);
        text.append(AttributedString(QString::fromUtf8(piece.characters), attributes));
    }
    return text;
}

GX3TextDataSource* sourceOf(const GX3Layer* layer)
{
    return qobject_cast<GX3TextDataSource*>(layer->dataSource());
}

class GXTextInspectorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override
    {
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // A window on text layers, all selected; the inspector shows the first.
    GXTextInspectorController& open(const QList<AttributedString>& texts)
    {
        // The old window goes before its document.
        window.reset();
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (const AttributedString& text : texts) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
            sourceOf(layer.get())->setText(text);
            document->addLayer(layer);
        }
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        IndexSet all;
        for (qsizetype i = 0; i < texts.size(); ++i)
            all.insert(i);
        window->editView()->setSelectedLayerIndexes(all);
        return *window->textInspector();
    }

    AttributedString layerText(qsizetype index) const { return sourceOf(document->layers()[size_t(index)].get())->text(); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXTextInspectorControllerTest, ShowsTheTextOfTheCurrentLayer)
{
    const AttributedString text = textOf({{"Hello", 0}});
    GXTextInspectorController& inspector = open({text, textOf({{"Other", 0}})});
    EXPECT_EQ(inspector.attributedString(), text);
    EXPECT_EQ(window->textSourceController(), &inspector);
    EXPECT_EQ(window->inspectorSections()->contentView(QStringLiteral("textView")), &inspector);
}

// The kerning and line-spacing fields show the selection's common value,
// an empty field where its runs differ, and single spacing for a multiple
// of 0.
TEST_F(GXTextInspectorControllerTest, FieldsShowTheSelectionsValues)
{
    struct Case
    {
        const char* name;
        qsizetype location, length;
        QString kerningField;
        double kerningStepper;
        QString spacingField;
    };
    const Case cases[] = {
        {"a selection over kerning 0 and 2", 0, 4, QString(), 0.0, QString()},
        {"a uniform selection", 3, 2, QStringLiteral("2"), 2.0, QStringLiteral("1.5")},
        {"a caret at the end shows the last character", 8, 0, QStringLiteral("3"), 3.0, QStringLiteral("1")},
        {"a caret in the first run", 1, 0, QStringLiteral("0"), 0.0, QStringLiteral("1")},
        {"a selection in the last paragraph", 6, 2, QStringLiteral("3"), 3.0, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three paragraphs; multiples none, 1.5, and 0 (shown as 1).
        GXTextInspectorController& inspector = open({textOf({{"ab\n", 0}, {"cd\n", 2, 1.5}, {"ef", 3, 0}})});
        inspector.setTextSelectionRange(c.location, c.length);
        EXPECT_EQ(inspector.kerningField()->text(), c.kerningField);
        EXPECT_DOUBLE_EQ(inspector.kerningStepper()->doubleValue(), c.kerningStepper);
        EXPECT_EQ(inspector.linespacingField()->text(), c.spacingField);
    }
}

TEST_F(GXTextInspectorControllerTest, AMultipleOfZeroShowsAsOne)
{
    GXTextInspectorController& inspector = open({textOf({{"ab", 0, 0}})});
    inspector.setTextSelectionRange(0, 2);
    EXPECT_EQ(inspector.linespacingField()->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(inspector.linespacingStepper()->doubleValue(), 1.0);
}

// Typed characters reach the shown layer only, with the text's own
// attributes; the other selected text layer keeps its text.
TEST_F(GXTextInspectorControllerTest, TypingReachesTheShownLayerOnly)
{
    const AttributedString other = textOf({{"Other", 1}});
    GXTextInspectorController& inspector = open({textOf({{"Hi", 2, 1.5}}), other});
    inspector.setTextSelectionRange(2, 0);
    QTest::keyClicks(inspector.textView(), QStringLiteral("!"));
    const AttributedString typed = layerText(0);
    EXPECT_EQ(typed.string(), QStringLiteral("Hi!"));
    EXPECT_DOUBLE_EQ(typed.attribute(kKern, 2).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(typed.attribute(kMultiple, 2).toDouble(), 1.5);
    EXPECT_EQ(layerText(1), other);
    // The view kept its caret after the layer's text came back.
    EXPECT_EQ(inspector.textSelectionRange(), std::make_pair(qsizetype(3), qsizetype(0)));
}

// The view draws the text in the palette's colour; the layer's own colour
// is never replaced, also not by typed text.
TEST_F(GXTextInspectorControllerTest, TheViewShowsThePaletteColourWithoutWritingIt)
{
    AttributedString red(QStringLiteral("Red"), QVariantMap{{AttributedString::fontAttributeName,
                                                             QVariant::fromValue(QFont(QStringLiteral("Sans"), 20))},
                                                            {kColor, QColor(Qt::red)}});
    GXTextInspectorController& inspector = open({red});
    EXPECT_EQ(inspector.textView()->palette().color(QPalette::Text), ColorAdditions::sharpTextColor());
    const QTextBlock block = inspector.textView()->document()->begin();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));

    inspector.setTextSelectionRange(3, 0);
    QTest::keyClicks(inspector.textView(), QStringLiteral("s"));
    const AttributedString typed = layerText(0);
    EXPECT_EQ(typed.string(), QStringLiteral("Reds"));
    for (qsizetype i = 0; i < typed.length(); ++i)
        EXPECT_EQ(typed.attribute(kColor, i).value<QColor>(), QColor(Qt::red)) << i;
}

// Alignment, kerning and line spacing set in the inspector reach every
// selected text layer, each over its own text.
TEST_F(GXTextInspectorControllerTest, ControlsReachEverySelectedTextLayer)
{
    struct Case
    {
        const char* name;
        std::function<void(GXTextInspectorController&)> act;
        std::function<void(const AttributedString&)> check;
        QString undoName;
    };
    const Case cases[] = {
        {"centre cell",
         [](GXTextInspectorController& inspector) { inspector.alignMatrix()->button(2)->click(); },
         [](const AttributedString& text) {
             for (qsizetype i = 0; i < text.length(); ++i)
                 EXPECT_EQ(text.attribute(kStyle, i).value<Qt::Alignment>(), Qt::AlignHCenter);
         },
         QStringLiteral("Change Text Alignment")},
        {"kerning 1.5 with a caret",
         [](GXTextInspectorController& inspector) { inspector.kerningChange(1.5, true); },
         [](const AttributedString& text) {
             for (qsizetype i = 0; i < text.length(); ++i)
                 EXPECT_NEAR(text.attribute(kKern, i).toDouble(), 1.5, 1e-6);
         },
         QStringLiteral("Chanage Kerning")},
        {"line spacing 2 with a caret",
         [](GXTextInspectorController& inspector) { inspector.linespacingChange(2.0); },
         [](const AttributedString& text) {
             for (qsizetype i = 0; i < text.length(); ++i)
                 EXPECT_DOUBLE_EQ(text.attribute(kMultiple, i).toDouble(), 2.0);
         },
         QStringLiteral("Change Line Spacing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXTextInspectorController& inspector = open({textOf({{"ab", 0}}), textOf({{"long", 1}, {"er", 2}})});
        inspector.setTextSelectionRange(1, 0);
        c.act(inspector);
        c.check(layerText(0));
        c.check(layerText(1));
        EXPECT_EQ(layerText(1).string(), QStringLiteral("longer"));
        EXPECT_EQ(document->undoManager()->undoActionName(), c.undoName);
        // The inspector shows the shown layer's new text.
        EXPECT_EQ(inspector.attributedString(), layerText(0));
    }
}

// Without a window the controls change the view's own text and announce it.
TEST_F(GXTextInspectorControllerTest, WithoutAWindowTheViewChangesAndAnnounces)
{
    GXTextInspectorController inspector;
    GXTextConversion::setDocumentText(*inspector.textView()->document(), textOf({{"ab", 0}}));
    int announcements = 0;
    QVariantMap last;
    NotificationCenter::defaultCenter().addObserver(
        GXWindowController::GXSourceElementDidChanged, &inspector, &inspector, [&](const Notification& notification) {
            ++announcements;
            last = notification.userInfo;
        });
    inspector.kerningChange(0.5, false);
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(last.contains(QStringLiteral("windowController")));
    const Result<GXSourceElement> element =
        GXSourceElement::initWithDataDict(last.value(QStringLiteral("sourceElement")).toMap());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->header(), QStringLiteral("Text"));
    const AttributedString text = element->object().value<AttributedString>();
    EXPECT_NEAR(text.attribute(kKern, 1).toDouble(), 0.5, 1e-6);
    // Line spacing gives a run without paragraph style the default one.
    inspector.linespacingChange(1.25);
    EXPECT_DOUBLE_EQ(inspector.attributedString().attribute(kMultiple, 0).toDouble(), 1.25);
    EXPECT_EQ(announcements, 2);
    NotificationCenter::defaultCenter().removeObservers(&inspector);
}

TEST_F(GXTextInspectorControllerTest, EditingControlsFollowTheFlag)
{
    GXTextInspectorController inspector;
    inspector.setEditingControlsEnabled(false);
    EXPECT_TRUE(inspector.textView()->isReadOnly());
    EXPECT_FALSE(inspector.kerningField()->isEnabled());
    EXPECT_FALSE(inspector.alignMatrix()->button(1)->isEnabled());
    inspector.setEditingControlsEnabled(true);
    EXPECT_FALSE(inspector.textView()->isReadOnly());
    EXPECT_TRUE(inspector.fontsButton()->isEnabled());
}

// The first click on Font places the panel beside the button, 20 points to
// the right and above it, on the screen; the second leaves it where it is.
TEST_F(GXTextInspectorControllerTest, FontButtonPlacesThePanelOnlyTheFirstTime)
{
    GXApplication::installFontClasses();
    GXFontManager* manager = GXFontManager::sharedFontManager();
    ASSERT_NE(manager, nullptr);
    manager->awakeFromNib();
    GXTextInspectorController& inspector = open({textOf({{"ab", 0}})});
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    ASSERT_NE(panel, nullptr);
    panel->hide();
    // Smaller than the screen, whatever an earlier test left it at, so that
    // a moved panel still fits and keeps its place.
    panel->resize(420, 320);

    inspector.fontsButton()->click();
    EXPECT_TRUE(panel->isVisible());
    // As far as the screen allows: the whole panel stays on it.
    const QPoint corner = inspector.fontsButton()->mapToGlobal(QPoint(inspector.fontsButton()->width() + 20, -20));
    const QRect area = panel->screen()->availableGeometry();
    const QRect frame = panel->frameGeometry();
    const QPoint wanted(corner.x(), corner.y() - panel->height());
    EXPECT_EQ(panel->pos(), QPoint(std::clamp(wanted.x(), area.left(), area.right() + 1 - frame.width()),
                                   std::clamp(wanted.y(), area.top(), area.bottom() + 1 - frame.height())));
    EXPECT_TRUE(area.contains(frame));
    EXPECT_TRUE(defaults->boolForKey(GXTextInspectorController::GXFontsDialogFirstShown));
    // An empty selection becomes the whole text.
    EXPECT_EQ(inspector.textSelectionRange(), std::make_pair(qsizetype(0), qsizetype(2)));

    panel->move(panel->pos() + QPoint(35, 45));
    const QPoint moved = panel->pos();
    inspector.fontsButton()->click();
    EXPECT_EQ(panel->pos(), moved);
    panel->hide();
}

TEST(GXTextInspectorController, TitleColumnWidensForGermanAndSpanish)
{
    const std::pair<const char*, int> cases[] = {{"de", 92}, {"es", 110}, {"en", 0}, {"fr", 0}};
    for (const auto& [language, width] : cases)
        EXPECT_EQ(GXTextInspectorController::titleColumnWidthForLanguage(QString::fromLatin1(language)), width) << language;
}

// A value typed in the kerning field reaches the layers when entered; a
// field left untouched changes nothing.
TEST_F(GXTextInspectorControllerTest, FieldsActOnEnteredValuesOnly)
{
    const AttributedString second = textOf({{"x", 1}, {"y", 3}});
    GXTextInspectorController& inspector = open({textOf({{"ab", 0}}), second});
    inspector.setTextSelectionRange(0, 0);
    emit inspector.kerningField()->editingFinished();
    EXPECT_EQ(layerText(1), second);

    inspector.kerningField()->selectAll();
    QTest::keyClicks(inspector.kerningField(), QStringLiteral("2"));
    QTest::keyClick(inspector.kerningField(), Qt::Key_Return);
    EXPECT_NEAR(layerText(0).attribute(kKern, 1).toDouble(), 2.0, 1e-6);
    EXPECT_NEAR(layerText(1).attribute(kKern, 0).toDouble(), 2.0, 1e-6);
    EXPECT_NEAR(layerText(1).attribute(kKern, 1).toDouble(), 2.0, 1e-6);
}

// A "Text" element becomes the view's text and is announced, so that it
// reaches the shown layer; other headers are ignored.
TEST_F(GXTextInspectorControllerTest, SelectingATextElementAnnouncesIt)
{
    GXTextInspectorController& inspector = open({textOf({{"ab", 0}})});
    const AttributedString chosen = textOf({{"Chosen", 1.5}});
    inspector.selectElement(GXSourceElement(GXSourceElement::headerBasicShapes, QStringLiteral("Star")));
    EXPECT_EQ(layerText(0).string(), QStringLiteral("ab"));
    inspector.selectElement(GXSourceElement(GXSourceElement::headerText, QVariant::fromValue(chosen)));
    EXPECT_EQ(inspector.attributedString(), chosen);
    EXPECT_EQ(layerText(0), chosen);
    EXPECT_EQ(inspector.selectedElement().header(), GXSourceElement::headerText);
    EXPECT_EQ(inspector.selectedElement().object().value<AttributedString>(), chosen);
}

namespace {

// A font panel's answer: every font italic, the rest of it its own.
class ItalicFontManager : public FontManager
{
public:
    QFont convertFont(const QFont& font) override
    {
        QFont italic = font;
        italic.setItalic(true);
        return italic;
    }
};

} // namespace

// The text view hands the font panel's change to the inspector, which hands
// it to the window: each selected text layer's runs keep their own fonts,
// converted.
TEST_F(GXTextInspectorControllerTest, FontChangesGoThroughTheWindow)
{
    GXTextInspectorController& inspector = open({textOf({{"ab", 0}}), textOf({{"cd", 1}})});
    ItalicFontManager manager;
    ASSERT_GE(inspector.metaObject()->indexOfMethod("changeFont(QObject*)"), 0);
    QMetaObject::invokeMethod(&inspector, "changeFont", Qt::DirectConnection, Q_ARG(QObject*, &manager));
    EXPECT_TRUE(layerText(0).fontAt(1)->italic());
    EXPECT_TRUE(layerText(1).fontAt(0)->italic());
    EXPECT_EQ(layerText(1).fontAt(0)->pointSizeF(), 20.0);
}
