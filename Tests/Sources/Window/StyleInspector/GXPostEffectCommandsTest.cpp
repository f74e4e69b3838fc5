// The post-effect commands against a real document: adding to every selected
// layer with seeded parameters, removing, copying, pasting and duplicating
// rows, the add-effect menu, and pastes of hostile payloads.
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PostEffectList.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using GXPasteboardTypes::DistortionEffectPBoardType;

// Settings of their own, three rectangle layers, the style inspector over
// them with its commands.
class GXPostEffectCommandsTest : public ::testing::Test
{
protected:
    // Filters are registered and the locations set before the document and controller exist. The
    // controller is given the selection last, then updateControls() fills its table from the first
    // layer.
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);

        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        // The rectangles start at x 10, 130 and 250 and are 100 wide, so they lie side by side
        // with gaps of 20.
        for (int i = 0; i < 3; ++i)
            document->addLayer(core3test::rectangleLayer(QRectF(10 + 120 * i, 10, 100, 50)));
        controller = std::make_unique<GXStyleController>();
        GXStyleController::Selection selection;
        // Both callbacks read the fixture's members at the time of the call. A test can therefore
        // assign to selected and have the next command see it, without handing over a new
        // Selection.
        selection.document = [this] { return document.get(); };
        selection.selectedLayerIndexes = [this] { return selected; };
        controller->setSelection(selection);
        controller->updateControls();
        // The clipboard belongs to the whole process or desktop, so content left from elsewhere
        // could otherwise enable or feed a paste.
        QApplication::clipboard()->clear();
    }
    // The controller goes first because its selection callback hands out the document's plain
    // pointer. The locations are reset while the folder and the defaults they were made from still
    // exist.
    void TearDown() override
    {
        controller.reset();
        document.reset();
        QApplication::clipboard()->clear();
        GXWorkspace::setLocations({});
    }

    GXPostEffectCommands& commands() { return *controller->postEffectCommands(); }
    GXEffectTableView* table() { return controller->effectsDistortionTableView(); }
    GX3Layer* layer(int i) { return document->layerAtIndex(i); }
    GX3DataProvider2D* provider(int i) { return layer(i)->dataProvider2D(); }
    GXUndoManager* undo() { return document->undoManager(); }

    // The identifiers in list order, which is also row order in the table. Tests compare these
    // lists to see which effects stayed, moved or came back, since titles may repeat after a
    // paste.
    QStringList ids(int i)
    {
        QStringList list;
        for (const QVariant& effect : provider(i)->postEffects())
            list << effect.toMap().value(QStringLiteral("id")).toString();
        return list;
    }
    QStringList titles(int i)
    {
        QStringList list;
        for (const QVariant& effect : provider(i)->postEffects())
            list << effect.toMap().value(QStringLiteral("title")).toString();
        return list;
    }
    // Blur effects titled "E0", "E1", ... on the first layer, outside undo;
    // the table shows them.
    void giveEffects(int count)
    {
        // The position is the current count, so each effect is appended. The null first argument
        // keeps the step off the undo stack, which lets tests check canUndo() and undo exactly one
        // command.
        for (int i = 0; i < count; ++i)
            provider(0)->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QStringLiteral("E%1").arg(i),
                                       provider(0)->postEffectCount());
        controller->reloadEffectTable();
    }
    void selectRows(const QList<int>& rows)
    {
        // The Select flag adds to what is already selected, so the old selection has to be cleared
        // first. An empty list therefore just clears it.
        table()->clearSelection();
        for (int row : rows)
            table()->selectionModel()->select(table()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void setClipboard(const QByteArray& data)
    {
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto* mime = new QMimeData();
        mime->setData(DistortionEffectPBoardType, data);
        QApplication::clipboard()->setMimeData(mime);
    }
    // Parameters are kept under the effect's identifier and not its row, so the row is translated
    // first. The row must exist, as at() does not accept an index out of range; an effect without
    // parameters gives an empty map.
    QVariantMap parameters(int layerIndex, int row)
    {
        const QString id = ids(layerIndex).at(row);
        GXPropertyDict* dict = provider(layerIndex)->parametersForPostEffect(id);
        return dict ? dict->dictionary() : QVariantMap();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXStyleController> controller;
    // Starts with the first layer alone, the one giveEffects() fills.
    IndexSet selected{0};
};

// Expected undo names go through the same lookup as the real ones, so the comparisons do not
// depend on the language in use.
QString localized(const char* key)
{
    return StringAdditions::localizedString(QLatin1String(key));
}

// ---- Adding ----------------------------------------------------------------------------

TEST_F(GXPostEffectCommandsTest, ErosionGoesOnEverySelectedLayerInOneUndoStep)
{
    selected = {0, 1, 2};
    commands().addDistortionEffectWithFilterID(QStringLiteral("GXErosionFilter"), QStringLiteral("Erosion"));
    EXPECT_EQ(undo()->undoActionName(), localized("Add Effect"));

    // The expected numbers come from the filter's registered attributes, so a changed default does
    // not need a change here.
    const QVariantMap attributes = CIFilter::attributesForFilterName(QStringLiteral("GXErosionFilter"));
    const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(QStringLiteral("GXErosionFilter"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantList effects = provider(i)->postEffects();
        ASSERT_EQ(effects.size(), 1);
        const QVariantMap effect = effects.first().toMap();
        EXPECT_EQ(effect.value(QStringLiteral("filter_id")).toString(), QStringLiteral("GXErosionFilter"));
        EXPECT_EQ(effect.value(QStringLiteral("title")).toString(), QStringLiteral("Erosion"));
        EXPECT_TRUE(effect.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("{GXErosionFilter}")));
        const QVariantMap values = parameters(i, 0);
        EXPECT_EQ(values.value(QStringLiteral("inputTexture_dataRef")).toString(), QStringLiteral("Masks/Mask27.jpg"));
        EXPECT_TRUE(values.value(QStringLiteral("Visible")).toBool());
        int numbers = 0;
        for (const QString& key : filter->inputKeys()) {
            const QVariantMap input = attributes.value(key).toMap();
            // Skips inputs that are not numbers, and three number inputs that are not compared
            // with a default: the height, the draw scale and the effects scale factor.
            if (input.value(kCIAttributeClass).toString() != QLatin1String("NSNumber") || key == GXFilter::inputHeightKey
                || key == GXFilter::inputDrawScaleKey || key == GXFilter::inputEffectsScaleFactorKey)
                continue;
            ++numbers;
            EXPECT_DOUBLE_EQ(values.value(key).toDouble(), input.value(kCIAttributeDefault).toDouble()) << key.toStdString();
        }
        // Guards against a loop that skipped everything: at least four number inputs must have
        // been compared.
        EXPECT_GT(numbers, 3);
        EXPECT_TRUE(provider(i)->isPostEffect());
    }
    undo()->undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(provider(i)->postEffectCount(), 0);
    // One undo emptied all three layers and nothing is left to undo, so the command made a single
    // step, and adding the layers in SetUp made none.
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(provider(i)->postEffectCount(), 1);
}

// A filter whose inputs are the picture, a texture of the image class, a
// number and the pipeline's height.
class KeysFilter : public CIFilter
{
public:
    explicit KeysFilter(const QString& name)
        : CIFilter(name, {kCIInputImageKey, QStringLiteral("inputMap"), QStringLiteral("inputLevel"),
                          GXFilter::inputHeightKey})
    {
    }
    // Passes the picture through unchanged; the test looks only at how parameters are seeded from
    // the declared inputs.
    CIImage outputImage() override { return imageValue(kCIInputImageKey); }
};

TEST_F(GXPostEffectCommandsTest, SeedingTakesTheImageAndNumberInputsOnly)
{
    const QString name = QStringLiteral("TestKeysFilter");
    // The registration is for the whole process and has no counterpart that removes it, so the
    // flag keeps a repeated run of this test from registering the name twice.
    static std::once_flag once;
    std::call_once(once, [&name] {
        CIFilter::registerFilterName(
            name, [](const QString& n) { return std::make_shared<KeysFilter>(n); },
            {{QStringLiteral("inputMap"), QVariantMap{{kCIAttributeClass, QStringLiteral("CIImage")}}},
             {QStringLiteral("inputLevel"),
              QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")}, {kCIAttributeDefault, 3.0}}},
             {GXFilter::inputHeightKey, QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")}}}});
    });
    commands().addDistortionEffectWithFilterID(name, QStringLiteral("Keys"));
    ASSERT_EQ(provider(0)->postEffectCount(), 1);
    // The whole map is compared, so an extra key fails as well. The texture input is stored as its
    // key plus "_dataRef" with a default picture, the number takes its declared 3.0, and the
    // picture input and the height leave no entry.
    const QVariantMap expected{{QStringLiteral("inputMap_dataRef"), QStringLiteral("Masks/clouds.jpg")},
                               {QStringLiteral("inputLevel"), 3.0},
                               {QStringLiteral("Visible"), true}};
    EXPECT_EQ(parameters(0, 0), expected);
}

TEST_F(GXPostEffectCommandsTest, TheMenuListsTheEightEffectsInOrderWithTagZero)
{
    // The caller owns the returned menu. Its actions go with it, so items must not be used after
    // the menu is gone.
    std::unique_ptr<QMenu> menu(GXPostEffectCommands::distortionEffectsMenu());
    const QList<QAction*> items = menu->actions();
    const QStringList names{"Displacement", "Side Displacement", "Roundness", "Brush",
                            "Outer Defects", "Erosion", "Mask", "Blur"};
    const QStringList filters{"GXDistortionFilter", "GXSideDistortionFilter", "GXRoundnessFilter", "GXBrushFilter",
                              "GXOuterDefectsFilter", "GXErosionFilter", "GXMaskFilter", "GXBlurFilter"};
    // Fatal, because the loop below indexes the list up to 7.
    ASSERT_EQ(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(items[i]->isSeparator());
        EXPECT_EQ(items[i]->text(), StringAdditions::localizedString(names[i]));
        EXPECT_EQ(items[i]->property("tag").toInt(), 0);
        EXPECT_EQ(GXWorkspaceWidgets::actionOf(items[i]), GXPostEffectCommands::addEffectAction);
        const QVariantMap represented = items[i]->data().toMap();
        // The data carries the plain English name while the text shows the localized one, so
        // handling an item does not depend on the language.
        EXPECT_EQ(represented, (QVariantMap{{"name", names[i]}, {"id", filters[i]}}));
        EXPECT_TRUE(CIFilter::isRegistered(filters[i]));
    }
    // Choosing an item adds its effect under its name.
    commands().addDistortionEffectWithMenuItem(items[3]);
    EXPECT_EQ(titles(0), QStringList{QStringLiteral("Brush")});
    EXPECT_EQ(provider(0)->postEffects().first().toMap().value("filter_id").toString(), QStringLiteral("GXBrushFilter"));
    // An item that names no known filter adds nothing.
    QAction stray;
    // The action carries data of the right shape, so only the unknown filter name can be the
    // reason that nothing is added.
    stray.setData(QVariantMap{{"name", "X"}, {"id", "NoSuchFilter"}});
    commands().addDistortionEffectWithMenuItem(&stray);
    EXPECT_EQ(provider(0)->postEffectCount(), 1);
}

// ---- Removing --------------------------------------------------------------------------

TEST_F(GXPostEffectCommandsTest, RemovingRowsZeroAndTwoKeepsTheMiddleAndUndoRestoresOrder)
{
    giveEffects(3);
    const QStringList before = ids(0);
    // Both rows are given as they stand before the removal. Taking row 0 out first moves E2 from
    // row 2 to row 1, so a removal that did not allow for the shift would miss it.
    commands().removeDistortionEffectAtIndexes({0, 2});
    EXPECT_EQ(ids(0), QStringList{before[1]});
    EXPECT_EQ(undo()->undoActionName(), localized("Delete Effect"));
    EXPECT_EQ(table()->rowCount(), 1);
    undo()->undo();
    EXPECT_EQ(ids(0), before);

    // The last row alone: undo has to put it back at the end, where no later row marks its place.
    commands().removeDistortionEffectAtIndexes({2});
    EXPECT_EQ(ids(0), (QStringList{before[0], before[1]}));
    undo()->undo();
    EXPECT_EQ(ids(0), before);
    // The parameters came back with their effects.
    EXPECT_TRUE(parameters(0, 2).value(QStringLiteral("Visible")).toBool());
}

TEST_F(GXPostEffectCommandsTest, TheDeleteButtonRemovesTheSelectedRowsOnly)
{
    giveEffects(3);
    const QStringList before = ids(0);
    // With no row selected the button must do nothing, rather than fall back to some row such as
    // the first or last.
    table()->clearSelection();
    controller->deleteDistortionEffectButtonAction();
    EXPECT_EQ(ids(0), before);
    selectRows({1});
    controller->deleteDistortionEffectButtonAction();
    EXPECT_EQ(ids(0), (QStringList{before[0], before[2]}));
}

// ---- Copy and paste --------------------------------------------------------------------

TEST_F(GXPostEffectCommandsTest, CopyTakesTheClickedRowUnlessItIsSelected)
{
    giveEffects(5);
    struct Case
    {
        QList<int> selected;
        int clicked;
        QList<qsizetype> rows;
    };
    // The clicked row wins only when it lies outside the selection: with rows 1 and 2 selected, a
    // click on 4 gives {4}, but a click on 2 gives {1, 2}. The value -1 means no clicked row, so
    // the selection decides, and with neither the list is empty.
    for (const Case& c : {Case{{1, 2}, 4, {4}}, Case{{1, 2}, 2, {1, 2}}, Case{{1, 2}, -1, {1, 2}},
                          Case{{}, 3, {3}}, Case{{}, -1, {}}}) {
        SCOPED_TRACE(c.clicked);
        selectRows(c.selected);
        table()->setProperty(GXPostEffectCommands::clickedRowProperty, c.clicked);
        EXPECT_EQ(commands().rowsForCopy(), c.rows);
    }
    // With nothing chosen the clipboard is left alone.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // The last case above left no selected row and a clicked row of -1, so there is nothing to
    // copy and the text must survive.
    EXPECT_FALSE(commands().copyEffects());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));

    selectRows({1, 2});
    table()->setProperty(GXPostEffectCommands::clickedRowProperty, 4);
    ASSERT_TRUE(commands().copyEffects());
    // Reads the clipboard back through readPayload(), which also shows that what a copy writes is
    // accepted as a payload.
    const Result<QVariantList> copied =
        GXPostEffectCommands::readPayload(QApplication::clipboard()->mimeData()->data(DistortionEffectPBoardType));
    ASSERT_TRUE(copied) << copied.error().toStdString();
    ASSERT_EQ(copied->size(), 1);
    EXPECT_EQ(copied->first().toMap().value("title").toString(), QStringLiteral("E4"));
}

TEST_F(GXPostEffectCommandsTest, PastedEffectsLandAtTheFirstChosenRowInCopiedOrderOrAtTheEnd)
{
    giveEffects(5);
    selectRows({1, 2});
    // No clicked row, so that the selection alone decides what is copied.
    table()->setProperty(GXPostEffectCommands::clickedRowProperty, -1);
    ASSERT_TRUE(commands().copyEffects());
    // The copies keep their parameters.
    provider(0)->parametersForPostEffect(ids(0)[1])->setValue(QStringLiteral("inputAmount"), 77.0);
    // Copies once more, now that E1 has the changed amount; this replaces the first payload on the
    // clipboard.
    ASSERT_TRUE(commands().copyEffects());

    selectRows({3});
    ASSERT_TRUE(commands().pasteEffects());
    // Row 3 was chosen, so the copies of E1 and E2 take rows 3 and 4 and the old E3 moves to row
    // 5.
    EXPECT_EQ(titles(0), (QStringList{"E0", "E1", "E2", "E1", "E2", "E3", "E4"}));
    EXPECT_EQ(undo()->undoActionName(), localized("Paste Effect"));
    EXPECT_DOUBLE_EQ(parameters(0, 3).value(QStringLiteral("inputAmount")).toDouble(), 77.0);
    // A pasted effect needs an identifier of its own. Parameters are found by identifier, so
    // sharing one would tie the copy's settings to those of the original.
    EXPECT_NE(ids(0)[3], ids(0)[1]);
    EXPECT_EQ(table()->rowCount(), 7);
    undo()->undo();
    EXPECT_EQ(titles(0), (QStringList{"E0", "E1", "E2", "E3", "E4"}));

    // The undo above went straight to the document, so the table is filled again before the next
    // paste asks it for its rows.
    controller->reloadEffectTable();
    table()->clearSelection();
    ASSERT_TRUE(commands().pasteEffects());
    EXPECT_EQ(titles(0), (QStringList{"E0", "E1", "E2", "E3", "E4", "E1", "E2"}));

    // Another layer takes them too (the first selected one).
    selected = {2};
    // The table must change to the third layer, which has no effects yet, so the paste starts from
    // an empty list. The clipboard still holds the same payload after two pastes.
    controller->updateControls();
    ASSERT_TRUE(commands().pasteEffects());
    EXPECT_EQ(titles(2), (QStringList{"E1", "E2"}));
}

TEST_F(GXPostEffectCommandsTest, DuplicatingRowZeroPutsTheCopyFirstAndLeavesTheClipboard)
{
    giveEffects(2);
    QApplication::clipboard()->setText(QStringLiteral("the user's text"));
    const QStringList before = ids(0);
    selectRows({0});
    ASSERT_TRUE(commands().duplicateEffect());
    const QStringList after = ids(0);
    ASSERT_EQ(after.size(), 3);
    // The original moved from row 0 to row 1 with its identifier unchanged, so the new effect is
    // the one at row 0.
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(titles(0)[0], QStringLiteral("E0"));
    EXPECT_EQ(undo()->undoActionName(), localized("Duplicate Effect"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's text"));
    // The effect format must be absent too: checking the text alone would miss a duplicate that
    // had put its payload beside it.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(DistortionEffectPBoardType));
    undo()->undo();
    EXPECT_EQ(ids(0), before);
}

TEST_F(GXPostEffectCommandsTest, CompositionEffectsArePastedUnderTheirNameAndKeptWhole)
{
    // The length of 21 is 18 characters of text, two control bytes and the literal's closing zero.
    // Such bytes come through only if the value is kept as data and not turned into text.
    const QByteArray data("composition bytes \x01\x02", 21);
    // This entry has a name and data where a filter effect has a filter_id.
    const QVariantMap archive{{"id", "{Ripple}1234"},
                              {"name", "Ripple.qtz"},
                              {"title", "Ripple"},
                              {"data", data},
                              {"composition effects param", QVariantMap{{"Visible", true}, {"inputLevel", 2.5}}}};
    setClipboard(*PropertyList::writeXml(QVariantList{archive}));
    ASSERT_TRUE(commands().pasteEffects());
    ASSERT_EQ(provider(0)->postEffectCount(), 1);
    const QVariantMap entry = provider(0)->postEffects().first().toMap();
    EXPECT_EQ(entry.value("name").toString(), QStringLiteral("Ripple.qtz"));
    EXPECT_EQ(entry.value("title").toString(), QStringLiteral("Ripple"));
    EXPECT_EQ(entry.value("data").toByteArray(), data);
    // The effect cannot run here, yet it stays in the list with its data and parameters, so the
    // document does not lose it.
    EXPECT_FALSE(provider(0)->isPostEffectAvailableAtIndex(0));
    // Its row shows it unavailable, without settings.
    auto* row = qobject_cast<GXEffectTableCellView*>(table()->cellWidget(0, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->titleTextField()->isEnabled());
    EXPECT_TRUE(row->settingsButton()->isHidden());
    EXPECT_FALSE(row->toolTip().isEmpty());
    EXPECT_DOUBLE_EQ(parameters(0, 0).value("inputLevel").toDouble(), 2.5);
    // Copied again, it is the same composition.
    table()->setProperty(GXPostEffectCommands::clickedRowProperty, 0);
    ASSERT_TRUE(commands().copyEffects());
    const Result<QVariantList> copied =
        GXPostEffectCommands::readPayload(QApplication::clipboard()->mimeData()->data(DistortionEffectPBoardType));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->first().toMap().value("data").toByteArray(), data);
    EXPECT_EQ(copied->first().toMap().value("name").toString(), QStringLiteral("Ripple.qtz"));
}

TEST_F(GXPostEffectCommandsTest, HostilePayloadsAreRefusedAndChangeNothing)
{
    giveEffects(1);
    const QStringList before = ids(0);
    // A valid entry from which most of the bad ones are made by a single change, so that a refusal
    // can be put down to that change.
    const QVariantMap good{{"id", "{GXBlurFilter}x"},
                           {"filter_id", "GXBlurFilter"},
                           {"title", "Blur"},
                           {"composition effects param", QVariantMap{{"Visible", true}, {"inputAmount", 10.0}}}};
    auto with = [&good](const QString& key, const QVariant& value) {
        QVariantMap archive = good;
        archive.insert(key, value);
        return archive;
    };
    // value() returns a copy of the inner map, so the changed parameters have to be inserted back
    // into the archive.
    auto withParameter = [&good](const QString& key, const QVariant& value) {
        QVariantMap archive = good;
        QVariantMap parameters = archive.value("composition effects param").toMap();
        parameters.insert(key, value);
        archive.insert("composition effects param", parameters);
        return archive;
    };
    // Has neither a filter_id nor a name; the cases below add the name they want to try, and one
    // uses it as it is.
    QVariantMap composition{{"id", "{x}1"}, {"title", "x"}};
    QVariantList many;
    // The entries are valid one by one, so only their number can be the reason for the refusal.
    for (int i = 0; i < 300; ++i)
        many << good;
    QVariantMap manyParameters = good;
    QVariantMap hugeParameters;
    for (int i = 0; i < 5000; ++i)
        hugeParameters.insert(QStringLiteral("input%1").arg(i), 1.0);
    manyParameters.insert("composition effects param", hugeParameters);
    // A property list in the shape of a keyed archive: it parses, but its root is a dictionary and
    // not a list of effects.
    const QVariantMap keyed{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$objects", QVariantList{}}};

    struct Case
    {
        const char* what;
        QByteArray data;
    };
    auto plist = [](const QVariant& value) { return *PropertyList::writeXml(value); };
    // The cases go from the container inwards: the root's type, the counts, text that does not
    // parse, then names, value types and paths. The last puts a valid effect before a bad one, so
    // the whole list has to be checked before anything is added.
    const Case cases[] = {
        {"a dictionary at the root", plist(good)},
        {"a string at the root", plist(QStringLiteral("effects"))},
        {"a keyed archive", plist(keyed)},
        {"a keyed archive in binary form", *PropertyList::writeBinary(keyed)},
        {"an empty list", plist(QVariantList{})},
        {"more effects than a layer holds", plist(many)},
        {"more parameters than an effect holds", plist(QVariantList{manyParameters})},
        {"not a property list", QByteArray("<plist><array><dict>")},
        {"a composition outside its folder", plist(QVariantList{[&] {
             QVariantMap c = composition;
             c.insert("name", "../x.qtz");
             return c;
         }()})},
        {"an absolute composition name", plist(QVariantList{[&] {
             QVariantMap c = composition;
             c.insert("name", "/tmp/x.qtz");
             return c;
         }()})},
        {"a composition name with a separator", plist(QVariantList{[&] {
             QVariantMap c = composition;
             c.insert("name", "sub/x.qtz");
             return c;
         }()})},
        {"a composition without a name", plist(QVariantList{composition})},
        {"a number where a title belongs", plist(QVariantList{with("title", 5)})},
        {"a number where a texture name belongs", plist(QVariantList{withParameter("inputTexture_dataRef", 5)})},
        {"text where a number belongs", plist(QVariantList{withParameter("inputAmount", "much")})},
        {"a texture outside the folders", plist(QVariantList{withParameter("inputTexture_dataRef", "../../etc/passwd")})},
        {"an absolute texture", plist(QVariantList{withParameter("inputTexture_dataRef", "/etc/passwd")})},
        {"a list where a number belongs", plist(QVariantList{withParameter("inputAmount", QVariantList{1})})},
        {"a filter that is not known", plist(QVariantList{with("filter_id", "NoSuchFilter")})},
        {"no identifier", plist(QVariantList{[&] {
             QVariantMap c = good;
             c.remove("id");
             return c;
         }()})},
        {"a good effect after a bad one", plist(QVariantList{good, with("title", QVariantList{})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setClipboard(c.data);
        EXPECT_FALSE(commands().pasteEffects());
        EXPECT_EQ(ids(0), before);
        // giveEffects() works outside undo, so an entry on the stack could only come from a paste
        // that had started to change the layer.
        EXPECT_FALSE(undo()->canUndo());
    }
    // A paste that would take the layer past its effect limit.
    QVariantList nearlyMany;
    // The layer already has one effect, so these would make 257. The paste is refused as a whole
    // rather than filled up to the limit.
    for (int i = 0; i < 256; ++i)
        nearlyMany << good;
    setClipboard(plist(nearlyMany));
    EXPECT_FALSE(commands().pasteEffects());
    EXPECT_EQ(ids(0), before);
    // The good one alone goes in.
    setClipboard(plist(QVariantList{good}));
    // Shows that the unchanged entry is accepted, without which the refusals above would prove
    // little about the changes made to it.
    EXPECT_TRUE(commands().pasteEffects());
    EXPECT_EQ(provider(0)->postEffectCount(), 2);
}

TEST_F(GXPostEffectCommandsTest, CompositionNamesArePlainFileNames)
{
    struct Case
    {
        const char* name;
        bool plain;
    };
    // Both kinds of slash are refused on every platform, as are the two dot names and the empty
    // name. An extension is not required, as "Ripple" shows.
    for (const Case& c : {Case{"Ripple", true}, Case{"Ripple.qtz", true}, Case{"../x.qtz", false},
                          Case{"..", false}, Case{".", false}, Case{"", false}, Case{"/x.qtz", false},
                          Case{"a/b.qtz", false}, Case{"a\\b.qtz", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GXPostEffectCommands::isPlainCompositionName(QString::fromLatin1(c.name)), c.plain);
        // A path is given exactly when the name is plain; an empty path is the answer for a
        // refused name.
        EXPECT_EQ(GXPostEffectCommands::pathForCompositionName(QString::fromLatin1(c.name)).isEmpty(), !c.plain);
    }
}

// ---- Commands by name ------------------------------------------------------------------

TEST_F(GXPostEffectCommandsTest, ContextCommandsNeedAClickedRowAndPasteTheClipboard)
{
    giveEffects(2);
    // Two answers are told apart here: the return value says whether the command is one of these,
    // and the state says whether it can be used now.
    auto state = [this](const char* action) {
        GXCommandState s;
        EXPECT_TRUE(commands().validateCommand(action, s));
        return s.enabled;
    };
    // No row was clicked and SetUp emptied the clipboard, so all four commands start disabled.
    table()->setProperty(GXPostEffectCommands::clickedRowProperty, -1);
    EXPECT_FALSE(state("copyEffect:"));
    EXPECT_FALSE(state("duplicateEffect:"));
    EXPECT_FALSE(state("deleteEffect:"));
    EXPECT_FALSE(state("pasteEffect:"));
    table()->setProperty(GXPostEffectCommands::clickedRowProperty, 1);
    EXPECT_TRUE(state("copyEffect:"));
    EXPECT_TRUE(state("deleteEffect:"));
    GXCommandState other;
    // The general copy command is not taken here, although its name is close to "copyEffect:";
    // returning false leaves it unclaimed.
    EXPECT_FALSE(commands().validateCommand("copy:", other));

    EXPECT_TRUE(commands().performCommand("copyEffect:", nullptr));
    EXPECT_TRUE(state("pasteEffect:"));
    const QStringList before = ids(0);
    // Delete takes the row the menu was opened on.
    selectRows({0});
    // Row 0 is selected but row 1 was clicked, and row 1 goes. The delete button differs: it
    // removes the selected rows.
    EXPECT_TRUE(commands().performCommand("deleteEffect:", nullptr));
    EXPECT_EQ(ids(0), QStringList{before[0]});
}

} // namespace
