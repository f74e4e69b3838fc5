#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXTextConversion.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kCommandKern = GXTextConversion::kernAttributeName;
const QString kCommandMultiple = GXTextConversion::lineHeightMultipleAttributeName;
const QString kCommandStyle = GXEnvironment::paragraphStyleAttributeName;

QVariantMap run(const QString& family, std::optional<double> kern = std::nullopt)
{
    QVariantMap attributes{{AttributedString::fontAttributeName, QVariant::fromValue(QFont(family, 24))}};
    if (kern)
        attributes.insert(kCommandKern, *kern);
    return attributes;
}

// "AB": A in one font with kerning 1, B in another with kerning 3.
AttributedString twoKernedCharacters()
{
    AttributedString text(QStringLiteral("A"), run(QStringLiteral("Serif"), 1.0));
    text.append(AttributedString(QStringLiteral("B"), run(QStringLiteral("Sans"), 3.0)));
    return text;
}

GX3TextDataSource* commandSourceOf(const GX3Layer* layer)
{
    return qobject_cast<GX3TextDataSource*>(layer->dataSource());
}

AttributedString commandTextOf(const GX3Layer* layer)
{
    return commandSourceOf(layer)->text();
}

// Settings of their own, and a window on a document of text layers and,
// after them, picture layers; all of them selected.
class GXWindowTextCommandsTest : public ::testing::Test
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

    void open(const QList<AttributedString>& texts, int pictures = 0)
    {
        // The old window goes before its document.
        window.reset();
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (const AttributedString& text : texts) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
            commandSourceOf(layer.get())->setText(text);
            document->addLayer(layer);
        }
        for (int i = 0; i < pictures; ++i) {
            QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::white);
            auto source = std::make_shared<GX3ImageDataSource>();
            source->setSourceImage(Image::imageWithQImage(picture));
            document->addLayer(GX3Layer::defaultLayer3D(false, document->size(), source));
        }
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        IndexSet all;
        for (qsizetype i = 0; i < qsizetype(document->layers().size()); ++i)
            all.insert(i);
        window->editView()->setSelectedLayerIndexes(all);
        // The inspector shows the first layer's text.
        ASSERT_EQ(window->currentLayer(), layer(0));
    }

    GX3Layer* layer(qsizetype index) const { return document->layers()[size_t(index)].get(); }

    // Runs a command as the router does: validated first.
    bool perform(const QByteArray& action, QObject* sender = nullptr)
    {
        GXCommandState state;
        if (!window->validateCommand(action, state) || !state.enabled)
            return false;
        window->performCommand(action, sender);
        return true;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

// The kerning commands over a caret (the whole text, run by run) and over a
// selection (one pass with the first character's attributes).
TEST_F(GXWindowTextCommandsTest, KerningCommandsChangeRunsOrTheSelection)
{
    struct Case
    {
        const char* name;
        QByteArray action;
        double value;
        qsizetype location, length;
        double first, second;
        bool secondTakesFirstFont;
    };
    const Case cases[] = {
        {"tighten with a caret", "tightenKerning:", 0, 0, 0, 0.8, 2.8, false},
        {"tighten both selected", "tightenKerning:", 0, 0, 2, 0.8, 0.8, true},
        {"loosen with a caret", "loosenKerning:", 0, 1, 0, 1.2, 3.2, false},
        {"set 0 with a caret keeps the attribute", "changeKerning:", 0, 0, 0, 0.0, 0.0, false},
        {"set 2.5 on the second character", "changeKerning:", 2.5, 1, 1, 1.0, 2.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({twoKernedCharacters()});
        window->setTextSelectionRange(c.location, c.length);
        QAction sender;
        sender.setData(c.value);
        ASSERT_TRUE(perform(c.action, &sender));
        const AttributedString text = commandTextOf(layer(0));
        ASSERT_TRUE(text.attribute(kCommandKern, 0).isValid());
        ASSERT_TRUE(text.attribute(kCommandKern, 1).isValid());
        EXPECT_NEAR(text.attribute(kCommandKern, 0).toDouble(), c.first, 1e-6);
        EXPECT_NEAR(text.attribute(kCommandKern, 1).toDouble(), c.second, 1e-6);
        EXPECT_EQ(text.fontAt(1)->family() == text.fontAt(0)->family(), c.secondTakesFirstFont);
        // A selection is shown again afterwards.
        if (c.length > 0) {
            EXPECT_EQ(window->textSelectionRange(), std::make_pair(c.location, c.length));
        }
    }
}

// Two text layers and a picture: both texts change, each over its own text,
// the picture is untouched, and one named undo step covers both.
TEST_F(GXWindowTextCommandsTest, CommandsReachEverySelectedTextLayerInOneStep)
{
    AttributedString longer(QStringLiteral("Longer"), run(QStringLiteral("Serif"), 0.5));
    open({twoKernedCharacters(), longer}, 1);
    ASSERT_EQ(window->selectedTextLayers().size(), 2);
    const std::shared_ptr<GX3DataSource> picture = layer(2)->sharedDataSource();
    const qint64 pictureTag = layer(2)->tag();

    ASSERT_TRUE(perform("tightenKerning:"));
    EXPECT_NEAR(commandTextOf(layer(0)).attribute(kCommandKern, 1).toDouble(), 2.8, 1e-6);
    for (qsizetype i = 0; i < 6; ++i)
        EXPECT_NEAR(commandTextOf(layer(1)).attribute(kCommandKern, i).toDouble(), 0.3, 1e-6);
    EXPECT_EQ(layer(2)->sharedDataSource(), picture);
    EXPECT_EQ(layer(2)->tag(), pictureTag);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Tighten Kerning"));

    document->undoManager()->undo();
    EXPECT_EQ(commandTextOf(layer(0)), twoKernedCharacters());
    EXPECT_EQ(commandTextOf(layer(1)), longer);
}

// A selection made in the shown text reaches past the end of a shorter text:
// there it covers the first character's run; one that starts past the end
// leaves that text as it is.
TEST_F(GXWindowTextCommandsTest, SelectionBeyondAnotherLayersTextIsClipped)
{
    AttributedString shortText(QStringLiteral("ab"), run(QStringLiteral("Serif"), 1.0));
    shortText.append(AttributedString(QStringLiteral("c"), run(QStringLiteral("Sans"), 2.0)));
    AttributedString tiny(QStringLiteral("x"), run(QStringLiteral("Serif"), 1.0));
    open({AttributedString(QStringLiteral("ABCDEFGH"), run(QStringLiteral("Serif"))), shortText, tiny});

    window->setTextSelectionRange(1, 5);
    QAction sender;
    sender.setData(4.0);
    ASSERT_TRUE(perform("changeKerning:", &sender));
    EXPECT_NEAR(commandTextOf(layer(1)).attribute(kCommandKern, 0).toDouble(), 4.0, 1e-6);
    EXPECT_NEAR(commandTextOf(layer(1)).attribute(kCommandKern, 1).toDouble(), 4.0, 1e-6);
    EXPECT_NEAR(commandTextOf(layer(1)).attribute(kCommandKern, 2).toDouble(), 2.0, 1e-6);
    EXPECT_EQ(commandTextOf(layer(2)), tiny);
}

// Alignment always changes the whole text; a run without a paragraph style
// takes the new alignment too; a tag outside the cells rewrites nothing but
// still names the step.
TEST_F(GXWindowTextCommandsTest, AlignmentChangesEveryRun)
{
    struct Case
    {
        const char* name;
        QByteArray action;
        int tag;
        std::optional<Qt::Alignment> expected; // none: as it was
    };
    const Case cases[] = {
        {"right", "changeAlignment:", 1, Qt::AlignRight},
        {"centre", "changeAlignment:", 2, Qt::AlignHCenter},
        {"left", "changeAlignment:", 0, Qt::AlignLeft},
        {"menu centre", "alignText:", 1, Qt::AlignHCenter},
        {"menu right", "alignText:", 2, Qt::AlignRight},
        {"unknown tag", "changeAlignment:", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run is centred, the second has no paragraph style.
        QVariantMap styled = run(QStringLiteral("Serif"));
        styled.insert(kCommandStyle, QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter)));
        AttributedString text(QStringLiteral("A"), styled);
        text.append(AttributedString(QStringLiteral("B"), run(QStringLiteral("Sans"))));
        open({text});
        window->setTextSelectionRange(0, 1);
        QAction sender;
        sender.setProperty(GXCommandsRouter::tagPropertyName, c.tag);
        ASSERT_TRUE(perform(c.action, &sender));
        const AttributedString changed = commandTextOf(layer(0));
        if (c.expected) {
            EXPECT_EQ(changed.attribute(kCommandStyle, 0).value<Qt::Alignment>(), *c.expected);
            EXPECT_EQ(changed.attribute(kCommandStyle, 1).value<Qt::Alignment>(), *c.expected);
        } else {
            EXPECT_EQ(changed, text);
        }
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Text Alignment"));
    }
}

// Line spacing: a caret changes every run, a selection its range only (and
// is shown again); a run without a paragraph style gets the default one.
TEST_F(GXWindowTextCommandsTest, LineSpacingGivesRunsWithoutStyleTheDefaultOne)
{
    struct Case
    {
        const char* name;
        qsizetype location, length;
        std::vector<double> expected; // per character, 0: unchanged
    };
    const Case cases[] = {
        {"caret", 1, 0, {1.5, 1.5, 1.5}},
        {"selection", 1, 1, {0, 1.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString text(QStringLiteral("A\nB"), run(QStringLiteral("Serif")));
        open({text});
        window->setTextSelectionRange(c.location, c.length);
        QAction sender;
        sender.setData(1.5);
        ASSERT_TRUE(perform("changeLineSpacing:", &sender));
        const AttributedString changed = commandTextOf(layer(0));
        for (qsizetype i = 0; i < 3; ++i) {
            if (c.expected[size_t(i)] == 0) {
                EXPECT_FALSE(changed.attribute(kCommandMultiple, i).isValid()) << i;
                continue;
            }
            EXPECT_DOUBLE_EQ(changed.attribute(kCommandMultiple, i).toDouble(), c.expected[size_t(i)]) << i;
            EXPECT_EQ(changed.attribute(kCommandStyle, i).value<Qt::Alignment>(), Qt::AlignLeft) << i;
        }
        if (c.length > 0) {
            EXPECT_EQ(window->textSelectionRange(), std::make_pair(c.location, c.length));
        }
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Line Spacing"));
    }
}

namespace {

// A font panel's answer: every font bold, the rest of it its own.
class BoldingFontManager : public FontManager
{
public:
    QFont convertFont(const QFont& font) override
    {
        QFont bold = font;
        bold.setBold(true);
        return bold;
    }
};

} // namespace

// The font panel's change applies to each run's own font.
TEST_F(GXWindowTextCommandsTest, ChangeFontConvertsEachRunsOwnFont)
{
    open({twoKernedCharacters()});
    window->setTextSelectionRange(0, 0);
    BoldingFontManager manager;
    window->performCommand("changeFont:", &manager);
    const AttributedString text = commandTextOf(layer(0));
    EXPECT_EQ(text.fontAt(0)->family(), QFont(QStringLiteral("Serif")).family());
    EXPECT_EQ(text.fontAt(1)->family(), QFont(QStringLiteral("Sans")).family());
    EXPECT_TRUE(text.fontAt(0)->bold());
    EXPECT_TRUE(text.fontAt(1)->bold());
    EXPECT_NEAR(text.attribute(kCommandKern, 1).toDouble(), 3.0, 1e-6);
}

// The convertors: kerning always set as a number; line spacing treats every
// dictionary alike and gives a run without style the default one.
TEST(GXTextConvertors, ConvertEveryAttributeDictionaryAlike)
{
    QLineEdit field(QStringLiteral("1.25"));
    const GXKerningConvertor kerning(&field);
    const GXLinespacingConvertor spacing(&field);
    const QVariantMap plain{{QStringLiteral("NSColor"), QColor(Qt::red)}};
    QVariantMap styled = plain;
    styled.insert(kCommandStyle, QVariant::fromValue(Qt::Alignment(Qt::AlignRight)));

    EXPECT_DOUBLE_EQ(kerning.convertAttributes(plain).value(kCommandKern).toDouble(), 1.25);
    EXPECT_EQ(kerning.convertAttributes(plain).value(QStringLiteral("NSColor")), plain.value(QStringLiteral("NSColor")));
    for (const QVariantMap& attributes : {plain, styled}) {
        const QVariantMap converted = spacing.convertAttributes(attributes);
        EXPECT_DOUBLE_EQ(converted.value(kCommandMultiple).toDouble(), 1.25);
        EXPECT_TRUE(converted.contains(kCommandStyle));
    }
    EXPECT_EQ(spacing.convertAttributes(plain).value(kCommandStyle).value<Qt::Alignment>(), Qt::AlignLeft);
    EXPECT_EQ(spacing.convertAttributes(styled).value(kCommandStyle).value<Qt::Alignment>(), Qt::AlignRight);
}
