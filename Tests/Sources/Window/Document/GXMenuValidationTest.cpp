/*
 * Tests how menu commands are enabled, titled and checked for a given selection and clipboard. The
 * fixture points GXWorkspace at a temporary folder; makeDocument builds the layers for a named
 * selection, selectAll hands them to a window and selects them, and fillClipboard puts one kind of
 * data on the application's clipboard. The large test runs a table of rules through an opening
 * menu and through the shared router, or through the validation alone. The smaller tests ask the
 * window or its validation directly. Layers have to be selected before they are locked, and the
 * clipboard filled before a rule that reads it is validated.
 */
#include "Sources/Window/Document/GXMenuValidation.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerAdding.h"
#include "Sources/Core3/Layer/GX3LayerGrouping.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The selections the rules are tried against, in the order of the table's
// masks.
enum MenuSelection
{
    // The values count from 0 and index both selectionNames and the masks of Rule: TwoDWith3D is
    // 4, so it reads the fifth character of a mask. A new selection needs a name and one more
    // character in each mask.
    None,
    One2DText,
    One2DPicture,
    Picture3D,
    TwoDWith3D,
    ThreeTwo2D,
    AllLocked,
    Unlocked3DAmongLocked,
    Grouped,
    // Has to stay last: it is the number of selections, 9 here, and ends the loop over them.
    SelectionCount,
};

// Indexed by MenuSelection for the failure traces, so it must keep the same order and length.
const char* const selectionNames[] = {"none",        "2D text",    "2D picture",
                                      "3D picture",  "2D with 3D", "three, two 2D",
                                      "all locked",  "unlocked 3D among locked", "grouped"};

// The rules test loops from Empty to Effects, so these two must stay the first and the last value.
// clipboardNames is indexed by the same values.
enum Clipboard
{
    Empty,
    Style2D,
    Style3D,
    TextureParameters,
    Effects,
};

const char* const clipboardNames[] = {"empty", "2D style", "3D style", "texture parameters", "effects"};

class GXMenuValidationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // folder and defaults are members because the workspace locations made from them are in
        // use until TearDown, and the fixture's members are destroyed only after that.
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        picture = folder.filePath(QStringLiteral("picture.png"));
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its picture file.
        ASSERT_TRUE(image.save(picture));
    }
    void TearDown() override
    {
        // The clipboard and the workspace locations are shared by the whole process; both are
        // reset so that the next test does not start with this one's.
        QGuiApplication::clipboard()->clear();
        GXWorkspace::setLocations({});
    }

    // Makes a default layer sized for the document. The lock is only noted in a dynamic property
    // here, and selectAll applies it after selecting.
    std::shared_ptr<GX3Layer> textLayer(const GX3Document& document, bool is3D, bool locked = false)
    {
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(is3D, document.size());
        layer->setProperty(lockedLater, locked);
        return layer;
    }

    // A document whose layers make the selection (all of them, once
    // selectAll() selected them).
    std::unique_ptr<GX3Document> makeDocument(MenuSelection selection)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        const auto add = [&](bool is3D, bool locked = false) { document->addLayer(textLayer(*document, is3D, locked)); };
        switch (selection) {
        // The document still has a layer; selectAll leaves it unselected, so this case tests an
        // empty selection rather than an empty document.
        case None:
            add(false);
            break;
        case One2DText:
            add(false);
            break;
        case One2DPicture:
        case Picture3D:
            // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value
            // and this method returns the document.
            EXPECT_TRUE(GX3LayerAdding::addPictureLayer(*document, picture));
            if (selection == Picture3D)
                document->layerAtIndex(0)->set3D(true);
            break;
        case TwoDWith3D:
            add(false);
            add(true);
            break;
        case ThreeTwo2D:
            add(false);
            add(false);
            add(true);
            break;
        case AllLocked:
            add(false, true);
            add(false, true);
            break;
        case Unlocked3DAmongLocked:
            add(false, true);
            add(true);
            add(false, true);
            break;
        case Grouped:
            add(false);
            add(false);
            // The indexes are those of the two layers just added.
            GX3LayerGrouping::groupLayers(*document, IndexSet{0, 1});
            break;
        case SelectionCount:
            break;
        }
        return document;
    }

    // Shows the document in the window, selects its layers and then locks those marked for it. The
    // window gets a plain pointer while the test keeps ownership, so callers declare the document
    // before the window to have it destroyed last.
    static void selectAll(GXWindowController& window, GX3Document& document, MenuSelection selection)
    {
        window.setDocument(&document);
        IndexSet all;
        if (selection != None)
            for (qsizetype i = 0; i < document.layerCount(); ++i)
                all.insert(i);
        window.editView()->setSelectedLayerIndexes(all);
        // Locked layers are not picked; they may stay selected once locked.
        for (qsizetype i = 0; i < document.layerCount(); ++i) {
            GX3Layer* layer = document.layerAtIndex(i);
            // A layer without the property, such as one made by addPictureLayer, yields an invalid
            // QVariant, which reads as false and leaves it unlocked.
            layer->setLocked(layer->property(lockedLater).toBool());
        }
    }
    static constexpr const char* lockedLater = "lockedLater";

    // Replaces the whole clipboard with data of one kind, so nothing from an earlier call remains
    // beside it.
    static void fillClipboard(Clipboard kind)
    {
        auto* data = new QMimeData;
        // Writes a default layer, serialized, as a list with one entry; is3D decides whether the
        // style on the clipboard comes from a 2D or a 3D layer.
        const auto style = [&](bool is3D) {
            const std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(is3D, QSizeF(800, 600));
            data->setData(GXPasteboardTypes::GlyphexLayerStylePBoardType,
                          GXWorkspace::XMLData(QVariantList{layer->serialize()}));
        };
        switch (kind) {
        // The data object stays without formats but is still set below, which removes what was
        // there before.
        case Empty:
            break;
        case Style2D:
            style(false);
            break;
        case Style3D:
            style(true);
            break;
        case TextureParameters:
            data->setData(GXPasteboardTypes::TextureParamInfoType,
                          GXWorkspace::XMLData(QVariantMap{{QStringLiteral("textureScale"), 2.0}}));
            break;
        case Effects:
            // The list is empty, yet the rules expect pasteEffect: to be enabled with it: the type
            // being present is enough, without an effect inside.
            data->setData(GXPasteboardTypes::DistortionEffectPBoardType, GXWorkspace::XMLData(QVariantList{}));
            break;
        }
        // The clipboard takes ownership of the data, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString picture;
};

// One rule of the menus: the enabling for each selection ('1' enabled, in
// the order of Selection) with the given clipboard, and the title where the
// rule sets one ("" leaves the item's own; "A|B": A for the marked
// selections of `titleMask`, B otherwise).
struct Rule
{
    QByteArray action;
    // The rule is checked only while this clipboard is set, so one action can have several rules,
    // as applyStyle: has.
    Clipboard clipboard;
    // One character for each MenuSelection. For applyStyle: with a 2D style, "011011111" has '0'
    // at index 3, so the command is disabled for the 3D picture and enabled for the 2D picture at
    // index 2.
    const char* enabled;
    QString title = {};
    // Read only when the title contains '|', so it may stay null for other rules but must be given
    // with a two-part title.
    const char* titleMask = nullptr;
};

} // namespace

// The rules of the menus, each against every selection and clipboard that
// matters to it, through a menu about to show and through the shortcut path
// (the router's validation before it runs a command).
TEST_F(GXMenuValidationTest, RulesFollowTheSelectionAndTheClipboard)
{
    // Selections:            none, 2D text, 2D picture, 3D picture, 2D+3D,
    //                        three (two 2D), all locked, unlocked 3D among locked, grouped
    const QList<Rule> rules{
        {"setLayerTag:", Empty, "011111111"},
        {"copyStyle:", Empty, "011100000"},
        {"convertLayer2D3D:", Empty, "010111111", QStringLiteral("Convert 2D|Convert 3D"), "000100000"},
        {"combineLayersAction:", Empty, "000001111"},
        {"splitIntoLetters:", Empty, "010011111"},
        {"enableTransformations:", Empty, "000000000"},
        {"convertToShape:", Empty, "010011111"},
        {"groupSelection:", Empty, "000011110"},
        {"ungroupSelection:", Empty, "000000001"},
        {"groupUngroupSelection:", Empty, "000011111", QStringLiteral("Ungroup|Group"), "000000001"},
        {"addGroupSelection:", Empty, "011111110"},
        {"applyStyle:", Empty, "000000000"},
        {"applyStyle:", Style2D, "011011111"},
        {"applyStyle:", Style3D, "000100000"},
        {"applyStyle:", TextureParameters, "000000000"},
        {"applyStyle:", Effects, "000000000"},
        {"pasteTextureParamInfo:", Empty, "000000000"},
        {"pasteTextureParamInfo:", TextureParameters, "111111111"},
        {"pasteTextureParamInfo:", Style2D, "000000000"},
        {"pasteEffect:", Effects, "111111111"},
        {"pasteEffect:", Style3D, "000000000"},
        // The effect table's menu opened on no row.
        {"copyEffect:", Effects, "000000000"},
        {"duplicateEffect:", Empty, "000000000"},
        {"deleteEffect:", Empty, "000000000"},
        {"showBorders:", Empty, "111111111", QStringLiteral("Hide Object Handles")},
        {"toggleInspectorPanel:", Empty, "111111111", QStringLiteral("Hide")},
        {"toggleInspectorHUDPanel:", Empty, "111111111", QStringLiteral("Float Panel")},
        {"toggleContentPanel:", Empty, "111111111", QStringLiteral("Hide")},
        // Rules of commands that other parts of the window run: checked on
        // the rule alone (without their command the window does not answer).
        {"delete:", Empty, "011111111"},
        {"duplicate:", Empty, "011111111"},
        {"removeLayerFromMenu:", Empty, "011111111"},
        {"duplicateLayerFromPopUpMenu:", Empty, "011111111"},
        {"selectNextLayer:", Empty, "011111111"},
        {"selectPreviousLayer:", Empty, "011111111"},
        {"sendToBack:", Empty, "011111111"},
        {"bringToFront:", Empty, "011111111"},
        {"editSelectedLayer:", Empty, "011111111"},
        {"moveToCenter:", Empty, "011111011"},
        {"fitToDoc:", Empty, "011111011"},
        {"stretchToDoc:", Empty, "011011001"},
    };
    // These actions are checked through menuValidation() alone. An action taken off this list must
    // also be answered by the attached menu and the router, or the checks further down fail.
    const QList<QByteArray> ruleOnly{"delete:",           "duplicate:",     "removeLayerFromMenu:",
                                     "duplicateLayerFromPopUpMenu:", "selectNextLayer:", "selectPreviousLayer:",
                                     "sendToBack:",       "bringToFront:",  "editSelectedLayer:",
                                     "moveToCenter:",     "fitToDoc:",      "stretchToDoc:"};
    GXCommandsRouter* router = GXCommandsRouter::shared();
    for (int s = 0; s < SelectionCount; ++s) {
        const auto selection = MenuSelection(s);
        std::unique_ptr<GX3Document> document = makeDocument(selection);
        // A new window for each selection, declared after the document and before the menu, so
        // that the menu goes first, then the window, then the document.
        GXWindowController window;
        selectAll(window, *document, selection);
        QMenu menu(&window);
        for (const Rule& rule : rules) {
            // One item for each rule, in the order of the rules, so items[r] belongs to rules[r]
            // even where an action occurs twice. The common text makes it visible whether a rule
            // changed the title.
            QAction* item = menu.addAction(QStringLiteral("Own title"));
            item->setProperty(GXWorkspaceWidgets::actionPropertyName, rule.action);
        }
        router->attachMenu(&menu);
        for (int c = Empty; c <= Effects; ++c) {
            fillClipboard(Clipboard(c));
            // Emits the menu's signal by name, so the handlers attached to it run as at a real
            // opening, without a popup on screen.
            QMetaObject::invokeMethod(&menu, "aboutToShow");
            const QList<QAction*> items = menu.actions();
            for (qsizetype r = 0; r < rules.size(); ++r) {
                const Rule& rule = rules[r];
                // Only the rules written for this clipboard are checked in this round, though the
                // signal went out for the whole menu.
                if (rule.clipboard != c)
                    continue;
                SCOPED_TRACE(std::string(rule.action.constData()) + " with " + selectionNames[s] + ", clipboard "
                             + clipboardNames[c]);
                // For combineLayersAction: the mask "000001111" gives '0' at index 4, a 2D layer
                // with a 3D one, and '1' at index 5, three layers of which two are 2D.
                const bool enabled = rule.enabled[s] == '1';
                QString title = rule.title;
                // Picks the part before or after the bar. "Ungroup|Group" with the mask
                // "000000001" gives part 0, "Ungroup", for the grouped selection at index 8, and
                // part 1, "Group", for the others.
                if (title.contains(QLatin1Char('|')))
                    title = title.section(QLatin1Char('|'), rule.titleMask[s] == '1' ? 0 : 1,
                                          rule.titleMask[s] == '1' ? 0 : 1);
                if (ruleOnly.contains(rule.action)) {
                    GXCommandState state;
                    ASSERT_TRUE(window.menuValidation().validate(rule.action, state, items[r]));
                    EXPECT_EQ(state.enabled, enabled);
                    continue;
                }
                // A menu about to show.
                EXPECT_EQ(items[r]->isEnabled(), enabled);
                // A rule without a title must leave the item's text untouched.
                EXPECT_EQ(items[r]->text(), title.isEmpty() ? QStringLiteral("Own title") : title);
                // The shortcut path.
                bool handled = false;
                // handled starts false, so the check below proves that the router found someone to
                // answer for this window. The enabling must match what the menu showed, or a
                // shortcut and its menu item would disagree.
                const GXCommandState state = router->validateCommand(rule.action, &window, &handled, items[r]);
                EXPECT_TRUE(handled);
                EXPECT_EQ(state.enabled, enabled);
                // An empty title in the rule means that it sets none, so there is nothing to
                // compare.
                if (!title.isEmpty()) {
                    EXPECT_EQ(state.title, title);
                }
            }
        }
    }
}

// The content panel's page items carry the check mark of the page shown.
TEST_F(GXMenuValidationTest, ContentPanelPagesAreCheckedByTag)
{
    std::unique_ptr<GX3Document> document = makeDocument(One2DText);
    GXWindowController window;
    selectAll(window, *document, One2DText);
    window.switchContentPanel(2);
    for (int tag = 0; tag < 4; ++tag) {
        QAction item;
        // The page is read from the item's tag property, so an item outside a menu is enough.
        item.setProperty(GXCommandsRouter::tagPropertyName, tag);
        GXCommandState state;
        ASSERT_TRUE(window.menuValidation().validate("switchContentPanel:", state, &item));
        // With page 2 shown, tag 2 is On and tags 0, 1 and 3 are Off.
        EXPECT_EQ(state.checked, tag == 2 ? GXCommandState::On : GXCommandState::Off) << tag;
    }
    // The same tag was On a moment ago: the mark needs the panel to be visible, not just the page
    // to be chosen.
    window.setContentPanelVisible(false);
    QAction item;
    item.setProperty(GXCommandsRouter::tagPropertyName, 2);
    GXCommandState state;
    window.menuValidation().validate("switchContentPanel:", state, &item);
    EXPECT_EQ(state.checked, GXCommandState::Off);
}

// The clipboard's style is read once per change, not at each opening.
TEST_F(GXMenuValidationTest, StyleOnTheClipboardIsReadOncePerChange)
{
    std::unique_ptr<GX3Document> document = makeDocument(One2DText);
    GXWindowController window;
    selectAll(window, *document, One2DText);
    fillClipboard(Style2D);
    GXCommandState state;
    // Makes the first read for this clipboard happen before the count is taken, so that the loop
    // below should add none.
    window.menuValidation().validate("applyStyle:", state, nullptr);
    // The counter is static and may already hold reads from other tests, so only differences from
    // this value are compared.
    const int reads = GXMenuValidation::clipboardStyleReadCount();
    for (int opening = 0; opening < 5; ++opening) {
        // Cleared each time, so that the enabling checked is the one this call wrote and not a
        // leftover from the call before.
        state = {};
        window.menuValidation().validate("applyStyle:", state, nullptr);
        EXPECT_TRUE(state.enabled);
    }
    EXPECT_EQ(GXMenuValidation::clipboardStyleReadCount(), reads);
    fillClipboard(Style3D);
    state = {};
    window.menuValidation().validate("applyStyle:", state, nullptr);
    // A 3D style does not fit the selected 2D text, so the changed answer shows that the new
    // clipboard was used and not the remembered one.
    EXPECT_FALSE(state.enabled);
    // Exactly one more read, caused by the clipboard change.
    EXPECT_EQ(GXMenuValidation::clipboardStyleReadCount(), reads + 1);
}

// Geometry transformations are offered for a content that has them off, and
// only while a 2D layer is among the selected.
TEST_F(GXMenuValidationTest, TransformationsAreOfferedForContentWithoutThem)
{
    // The mixed selection expects true although it holds a 3D layer, while the 3D picture alone
    // expects false.
    for (const auto& [selection, expected] : {std::pair{One2DText, true}, std::pair{Picture3D, false},
                                              std::pair{TwoDWith3D, true}}) {
        SCOPED_TRACE(selectionNames[selection]);
        std::unique_ptr<GX3Document> document = makeDocument(selection);
        GXWindowController window;
        selectAll(window, *document, selection);
        // Layer 0 is the 2D one in the mixed selection, since makeDocument adds it first. Without
        // this line the command stays disabled, as its all-zero mask in the rules above expects.
        document->layerAtIndex(0)->dataSource()->setAllowTranformation(false);
        GXCommandState state;
        ASSERT_TRUE(window.validateCommand("enableTransformations:", state));
        EXPECT_EQ(state.enabled, expected);
    }
}
