#include "Sources/Window/Document/GXLayersPanelController.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerGrouping.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings and a container of their own for each test.
class GXLayersPanelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // 2D text layers L0 (bottom) to L<count - 1> (top), side by side.
    static std::unique_ptr<GX3Document> makeDocument(int count, const QList<int>& threeD = {})
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(threeD.contains(i), document->size());
            layer->setTitle(QStringLiteral("L%1").arg(i));
            layer->setSize(QSizeF(100, 50));
            layer->setOriginPoint(QPointF(120.0 * double(i), 100));
            document->addLayer(layer);
        }
        return document;
    }

    static QStringList titlesOf(const GX3Document& document)
    {
        QStringList titles;
        for (const auto& layer : document.layers())
            titles << layer->title();
        return titles;
    }

    static QVariant cell(GXLayersPanelController& panel, int row, int column, int role)
    {
        return panel.model()->data(panel.model()->index(row, column), role);
    }

    static QList<int> tableRows(GXLayersPanelController& panel)
    {
        QList<int> rows;
        for (const QModelIndex& index : panel.tableView()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    static void group(GX3Document& document, const QList<qsizetype>& indexes)
    {
        QList<GX3Layer*> layers;
        for (qsizetype index : indexes)
            layers << document.layerAtIndex(index);
        document.addGroupSelection(GX3LayerGrouping::groupIdentifiersForLayers(document, layers));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// Row r shows document index N - 1 - r; a layer without a title shows
// "Layer"; rows past the end show nothing.
TEST_F(GXLayersPanelControllerTest, RowsShowTheLayersTopmostFirst)
{
    std::unique_ptr<GX3Document> document = makeDocument(3);
    document->layerAtIndex(1)->setTitle(QString());
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();

    ASSERT_EQ(panel.model()->rowCount(), 3);
    struct Case
    {
        int row;
        qsizetype index;
        QString title;
    };
    for (const Case& c : QList<Case>{{0, 2, "L2"}, {1, 1, "Layer"}, {2, 0, "L0"}, {3, -1, QString()}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(panel.documentIndexForRow(c.row), c.index);
        EXPECT_EQ(cell(panel, c.row, 0, Qt::DisplayRole).toString(), c.title);
        if (c.index >= 0) {
            EXPECT_EQ(panel.rowForDocumentIndex(c.index), c.row);
            EXPECT_FALSE(cell(panel, c.row, 1, Qt::DecorationRole).value<QImage>().isNull());
            EXPECT_EQ(cell(panel, c.row, 2, Qt::CheckStateRole).toInt(), Qt::Checked);
            EXPECT_EQ(cell(panel, c.row, 3, Qt::ToolTipRole).toString(), QStringLiteral("Lock Layer"));
        } else {
            EXPECT_FALSE(panel.model()->setData(panel.model()->index(c.row, 0), QStringLiteral("x"), Qt::EditRole));
        }
    }
}

// The table follows the canvas's selection without reloading its rows, and
// a selection made in the table goes to the canvas.
TEST_F(GXLayersPanelControllerTest, SelectionFollowsBothWaysWithoutReload)
{
    std::unique_ptr<GX3Document> document = makeDocument(4);
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    int resets = 0;
    QObject::connect(panel.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });

    window.editView()->setSelectedLayerIndexes(IndexSet{0, 2});
    EXPECT_EQ(tableRows(panel), (QList<int>{1, 3}));
    EXPECT_EQ(resets, 0);

    panel.tableView()->selectRow(0);
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), IndexSet{3});
    EXPECT_EQ(resets, 0);
}

TEST_F(GXLayersPanelControllerTest, RenameIsOneNamedStep)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    QAbstractItemModel* model = panel.model();

    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("L1"), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(0, 0), 42, Qt::EditRole));
    EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("Top"), Qt::EditRole));
    EXPECT_EQ(document->layerAtIndex(1)->title(), QStringLiteral("Top"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TITLE"));
    document->undoManager()->undo();
    EXPECT_EQ(document->layerAtIndex(1)->title(), QStringLiteral("L1"));
}

// Visibility and lock on selected and unselected rows: a selected row's
// edit applies to the whole selection, an unselected row's to its layer
// alone, and the table ends with the rows the edit applied to.
TEST_F(GXLayersPanelControllerTest, ChecksOnSelectedAndUnselectedRows)
{
    struct Case
    {
        const char* name;
        int column;
        int row;
        bool on;
        QList<bool> visible;  // by document index
        QList<bool> locked;
        IndexSet selection;   // the canvas's afterwards
        QList<int> rows;      // the table's afterwards
    };
    // Five layers; the canvas has indexes 1 and 3 (rows 3 and 1) selected.
    const QList<Case> cases{
        {"hide unselected", 2, 0, false, {true, true, true, true, false}, {false, false, false, false, false},
         {1, 3}, {0}},
        {"hide selected", 2, 1, false, {true, false, true, false, true}, {false, false, false, false, false},
         {1, 3}, {1, 3}},
        // The canvas selects no locked layer: both leave its selection.
        {"lock selected", 3, 1, true, {true, true, true, true, true}, {false, true, false, true, false}, {},
         {1, 3}},
        {"lock unselected", 3, 4, true, {true, true, true, true, true}, {true, false, false, false, false},
         {1, 3}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = makeDocument(5);
        GXWindowController window;
        window.setDocument(document.get());
        GXLayersPanelController& panel = *window.layersPanelController();
        window.editView()->setSelectedLayerIndexes(IndexSet{1, 3});

        EXPECT_TRUE(panel.model()->setData(panel.model()->index(c.row, c.column), c.on ? Qt::Checked : Qt::Unchecked,
                                           Qt::CheckStateRole));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(document->layerAtIndex(i)->isVisible(), c.visible[i]) << i;
            EXPECT_EQ(document->layerAtIndex(i)->isLocked(), c.locked[i]) << i;
        }
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), c.selection);
        EXPECT_EQ(tableRows(panel), c.rows);
        document->undoManager()->undo();
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(document->layerAtIndex(i)->isVisible());
            EXPECT_FALSE(document->layerAtIndex(i)->isLocked());
        }
    }
}

// Unlocking an unselected layer adds it to the canvas's selection; a value
// that is not a number changes nothing.
TEST_F(GXLayersPanelControllerTest, UnlockingJoinsTheSelectionAndOddValuesChangeNothing)
{
    std::unique_ptr<GX3Document> document = makeDocument(3);
    document->layerAtIndex(0)->setLocked(true);
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    window.editView()->setSelectedLayerIndexes(IndexSet{2});

    EXPECT_FALSE(panel.model()->setData(panel.model()->index(2, 3), QStringLiteral("off"), Qt::CheckStateRole));
    EXPECT_TRUE(document->layerAtIndex(0)->isLocked());
    EXPECT_EQ(cell(panel, 2, 3, Qt::ToolTipRole).toString(), QStringLiteral("Unlock Layer"));

    EXPECT_TRUE(panel.model()->setData(panel.model()->index(2, 3), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(document->layerAtIndex(0)->isLocked());
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), (IndexSet{0, 2}));
}

// Deleting selects the layer below the lowest deleted one, the new bottom
// for the bottom layer, nothing once the document is empty.
TEST_F(GXLayersPanelControllerTest, DeletingSelectsTheLayerBelow)
{
    struct Case
    {
        int layers;
        IndexSet selection;
        QStringList remaining;
        IndexSet selected;
    };
    const QList<Case> cases{
        {3, {0}, {"L1", "L2"}, {0}},
        {1, {0}, {}, {}},
        {4, {2, 3}, {"L0", "L1"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        std::unique_ptr<GX3Document> document = makeDocument(c.layers);
        GXWindowController window;
        window.setDocument(document.get());
        GXLayersPanelController& panel = *window.layersPanelController();
        window.editView()->setSelectedLayerIndexes(c.selection);
        ASSERT_TRUE(panel.removeLayerButton()->isEnabled());

        panel.removeLayerButton()->click();
        EXPECT_EQ(titlesOf(*document), c.remaining);
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), c.selected);
        EXPECT_EQ(panel.model()->rowCount(), c.remaining.size());
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Delete Layer"));
        document->undoManager()->undo();
        EXPECT_EQ(document->layerCount(), c.layers);
    }
}

TEST_F(GXLayersPanelControllerTest, AddButtonAddsATopLayer)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    window.layersPanelController()->addLayerButton()->click();
    ASSERT_EQ(document->layerCount(), 3);
    EXPECT_EQ(window.layersPanelController()->model()->rowCount(), 3);
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), IndexSet{2});
    EXPECT_EQ(tableRows(*window.layersPanelController()), QList<int>{0});
}

// Groups get the predefined colours in the order they appear; a colour
// stays with its group, a dissolved group's colour is not handed out again,
// and the tenth group is back at colour 0.
TEST_F(GXLayersPanelControllerTest, GroupColoursContinueTheSequence)
{
    std::unique_ptr<GX3Document> document = makeDocument(20);
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    const auto colourOf = [&](qsizetype index) {
        return panel.groupColorForLayer(*document->layerAtIndex(index));
    };

    EXPECT_FALSE(colourOf(0).isValid());
    group(*document, {0, 1});
    document->validateLayers();
    group(*document, {2, 3});
    document->validateLayers();
    EXPECT_EQ(colourOf(0), GXWorkspace::predefinedColorWithIndex(0));
    EXPECT_EQ(colourOf(3), GXWorkspace::predefinedColorWithIndex(1));
    EXPECT_EQ(cell(panel, 19, 4, Qt::DisplayRole).value<QColor>(), GXWorkspace::predefinedColorWithIndex(0));
    EXPECT_FALSE(cell(panel, 0, 4, Qt::DisplayRole).isValid());

    document->removeGroupSelectionAtIndex(0);
    group(*document, {4, 5});
    document->validateLayers();
    EXPECT_EQ(colourOf(4), GXWorkspace::predefinedColorWithIndex(2));
    EXPECT_EQ(colourOf(2), GXWorkspace::predefinedColorWithIndex(1));
    for (qsizetype first = 6; first < 20; first += 2) {
        group(*document, {first, first + 1});
        document->validateLayers();
    }
    // Groups 3 to 9 took colours 3 to 8 and 0 again.
    EXPECT_EQ(colourOf(18), GXWorkspace::predefinedColorWithIndex(0));
    EXPECT_EQ(colourOf(16), GXWorkspace::predefinedColorWithIndex(8));
}

// Combination needs two 2D layers; the group button names what it does.
TEST_F(GXLayersPanelControllerTest, ButtonsFollowTheSelection)
{
    struct Case
    {
        IndexSet selection;
        bool combine;
        bool group;
        bool remove;
    };
    std::unique_ptr<GX3Document> document = makeDocument(3, {2});
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    for (const Case& c : QList<Case>{{{}, false, false, false}, {{0}, false, false, true},
                                     {{0, 2}, false, true, true}, {{0, 1}, true, true, true}}) {
        SCOPED_TRACE(c.selection.size());
        window.editView()->setSelectedLayerIndexes(c.selection);
        for (GXIconButton* button : panel.combineButtons())
            EXPECT_EQ(button->isEnabled(), c.combine);
        EXPECT_EQ(panel.groupSelectionLayersButton()->isEnabled(), c.group);
        EXPECT_EQ(panel.removeLayerButton()->isEnabled(), c.remove);
    }
    // The display mode is the tag of the last mode button pressed.
    EXPECT_EQ(panel.contentDisplayMode(), 0u);
    for (QAbstractButton* button : panel.findChildren<GXIconButton*>())
        if (button->toolTip() == QStringLiteral("Thumbnails"))
            button->click();
    EXPECT_EQ(panel.contentDisplayMode(), 1u);

    panel.groupSelectionLayersButton()->click();
    EXPECT_EQ(document->groupSelections().size(), 1);
    EXPECT_EQ(panel.groupColorForLayer(*document->layerAtIndex(0)), GXWorkspace::predefinedColorWithIndex(0));
    EXPECT_EQ(panel.groupSelectionLayersButton()->toolTip(), QStringLiteral("Ungroup"));
    EXPECT_EQ(panel.groupSelectionLayersButton()->imageName(), QStringLiteral("Ungroup-01"));
}

// Rows 3 and 4 of five dragged above row 1 go just below the top layer in
// their order, as one "LAYER_MOVE" step; other gaps alike.
TEST_F(GXLayersPanelControllerTest, DraggedRowsMoveAsOneStep)
{
    struct Case
    {
        QList<qsizetype> rows;
        int dropRow;
        QStringList titles;  // bottom to top
        IndexSet selected;
    };
    const QList<Case> cases{
        {{3, 4}, 1, {"L2", "L3", "L0", "L1", "L4"}, {2, 3}},
        {{0}, 5, {"L4", "L0", "L1", "L2", "L3"}, {0}},
        {{4}, 0, {"L1", "L2", "L3", "L4", "L0"}, {4}},
        {{0, 1}, 3, {"L0", "L1", "L3", "L4", "L2"}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(QLatin1Char(',')).toStdString());
        std::unique_ptr<GX3Document> document = makeDocument(5);
        GXWindowController window;
        window.setDocument(document.get());
        GXLayersPanelController& panel = *window.layersPanelController();
        QMimeData data;
        data.setData(GXLayersPanelModel::LayerDataStorage, GXLayersPanelModel::writeRows(c.rows));
        ASSERT_TRUE(panel.model()->canDropMimeData(&data, Qt::MoveAction, c.dropRow, 0, {}));

        ASSERT_TRUE(panel.model()->dropMimeData(&data, Qt::MoveAction, c.dropRow, 0, {}));
        EXPECT_EQ(titlesOf(*document), c.titles);
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), c.selected);
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("LAYER_MOVE"));
        document->undoManager()->undo();
        EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L1", "L2", "L3", "L4"}));
        // After a move the table asks its model to remove the dragged rows;
        // the layers were moved already, so it removes nothing.
        EXPECT_FALSE(panel.model()->removeRows(0, 1));
        EXPECT_EQ(document->layerCount(), 5);
    }
}

// Clicks in the shown table: a check cell toggles through the panel, a
// double click on a title opens its editor and the typed name is one step.
TEST_F(GXLayersPanelControllerTest, ClicksInTheTableEditTheLayers)
{
    std::unique_ptr<GX3Document> document = makeDocument(3);
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.switchContentPanel(3);
    GXLayersPanelController& panel = *window.layersPanelController();
    GXLayersTableView* table = panel.tableView();

    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->frameOfCell(2, 0).center());
    EXPECT_FALSE(document->layerAtIndex(2)->isVisible());
    EXPECT_TRUE(document->layerAtIndex(1)->isVisible());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->frameOfCell(3, 1).center());
    EXPECT_TRUE(document->layerAtIndex(1)->isLocked());

    table->selectRow(2);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->frameOfCell(0, 2).center());
    QLineEdit* editor = nullptr;
    for (QLineEdit* child : table->viewport()->findChildren<QLineEdit*>())
        if (child->isVisible())
            editor = child;
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Bottom"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over a turn later.
    QCoreApplication::processEvents();
    EXPECT_EQ(document->layerAtIndex(0)->title(), QStringLiteral("Bottom"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TITLE"));
}

// Hostile or unfit drops change nothing: a foreign "LayerDataStorage"
// (another archive, another shape), rows out of range, no rows, a drop onto
// a row, and a gap inside a group.
TEST_F(GXLayersPanelControllerTest, UnfitDropsChangeNothing)
{
    QVariantMap dictionary{{QStringLiteral("rows"), QVariantList{1}}};
    struct Case
    {
        const char* name;
        QByteArray data;
        int dropRow;
        bool onRow;
    };
    const QList<Case> cases{
        {"keyed archive", QByteArray("bplist00\xd4\x01\x02\x03\x04", 13), 1, false},
        {"dictionary", PropertyList::writeBinary(dictionary).value(), 1, false},
        {"strings", PropertyList::writeXml(QVariantList{QStringLiteral("3")}).value(), 1, false},
        {"row past the end", GXLayersPanelModel::writeRows({3, 5}), 1, false},
        {"negative row", GXLayersPanelModel::writeRows({-1}), 1, false},
        {"no rows", GXLayersPanelModel::writeRows({}), 1, false},
        {"nested", PropertyList::writeXml(QVariantList{QVariantList{1}}).value(), 1, false},
        {"onto a row", GXLayersPanelModel::writeRows({4}), 1, true},
        {"inside a group", GXLayersPanelModel::writeRows({4}), 2, false},
        {"drop row past the end", GXLayersPanelModel::writeRows({4}), 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = makeDocument(5);
        // Rows 1 to 3 are one group (document indexes 1 to 3).
        group(*document, {1, 2, 3});
        GXWindowController window;
        window.setDocument(document.get());
        GXLayersPanelController& panel = *window.layersPanelController();
        const QStringList titles = titlesOf(*document);
        const QString step = document->undoManager()->undoActionName();
        QMimeData data;
        data.setData(GXLayersPanelModel::LayerDataStorage, c.data);
        const QModelIndex parent = c.onRow ? panel.model()->index(c.dropRow, 0) : QModelIndex();
        EXPECT_FALSE(panel.model()->canDropMimeData(&data, Qt::MoveAction, c.onRow ? -1 : c.dropRow, 0, parent));
        EXPECT_FALSE(panel.model()->dropMimeData(&data, Qt::MoveAction, c.onRow ? -1 : c.dropRow, 0, parent));
        EXPECT_EQ(titlesOf(*document), titles);
        EXPECT_EQ(document->undoManager()->undoActionName(), step);
    }
}

// A drag from anywhere but this panel's own table is refused at the door,
// with rows that would otherwise be fit.
TEST_F(GXLayersPanelControllerTest, DropsFromElsewhereAreRefused)
{
    std::unique_ptr<GX3Document> document = makeDocument(5);
    GXWindowController window;
    window.setDocument(document.get());
    // A panel of its own, outside the window, whose other parts take drops
    // of their own (pictures and files).
    GXLayersPanelController panel(&window);
    panel.resize(300, 400);
    QMimeData data;
    data.setData(GXLayersPanelModel::LayerDataStorage, GXLayersPanelModel::writeRows({4}));
    const QStringList titles = titlesOf(*document);
    QWidget* viewport = panel.tableView()->viewport();
    const QPoint between = panel.tableView()->visualRect(panel.model()->index(1, 0)).topLeft() + QPoint(4, 0);
    for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
        // No drag of this table is under way: the event's source is not it.
        QDropEvent event(QPointF(between), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier, type);
        QCoreApplication::sendEvent(viewport, &event);
        if (type == QEvent::DragEnter) {
            EXPECT_FALSE(event.isAccepted());
        }
    }
    EXPECT_EQ(titlesOf(*document), titles);
}

// End to end: two overlapping text layers, blue over red. A click on the
// red layer's row selects it on the canvas; its rows dragged above the blue
// one put red on top where the two overlap; Ctrl+Z typed in the panel gives
// the first pixels back.
TEST_F(GXLayersPanelControllerTest, SelectDragAndUndoShowOnTheCanvas)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(800, 600));
    const QColor colours[2] = {QColor(220, 20, 20), QColor(20, 20, 220)};
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setTitle(QStringLiteral("L%1").arg(i));
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("MMMM"), 80.0)));
        layer->setBoundsWithoutBinding(QRectF(QPointF(200 + 12 * i, 240 + 6 * i), QSizeF(360, 120)));
        layer->styleUnit2D()->gradientUnit()->setType(0);
        layer->styleUnit2D()->gradientUnit()->setColor(colours[i]);
        document->addLayer(layer);
    }
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.switchContentPanel(3);
    GXLayersPanelController& panel = *window.layersPanelController();
    ASSERT_TRUE(panel.isVisible());
    GXLayersTableView* table = panel.tableView();
    GXView* canvas = window.editView();
    GX3Layer* red = document->layerAtIndex(0);

    // Row 1 is the bottom layer, the red one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(panel.model()->index(1, 0)).center());
    ASSERT_EQ(canvas->selectedLayer(), red);
    EXPECT_EQ(tableRows(panel), QList<int>{1});

    // What the table's drag carries and its drop into the gap above row 0
    // hands to the model.
    std::unique_ptr<QMimeData> dragged(panel.model()->mimeData(table->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(dragged);
    // The pixels are compared without the selection's handles.
    const auto pixels = [canvas] {
        const IndexSet selection = canvas->selectedLayerIndexes();
        canvas->setSelectedLayerIndexes({});
        // Layer contents may arrive a turn later: wait for a steady frame.
        QImage image = canvas->grab().toImage();
        for (int turn = 0; turn < 50; ++turn) {
            QTest::qWait(10);
            const QImage next = canvas->grab().toImage();
            if (next == image)
                break;
            image = next;
        }
        canvas->setSelectedLayerIndexes(selection);
        return image;
    };
    const QImage before = pixels();
    ASSERT_TRUE(panel.model()->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    ASSERT_TRUE(panel.model()->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(document->layerAtIndex(1), red);
    EXPECT_EQ(cell(panel, 0, 0, Qt::DisplayRole).toString(), QStringLiteral("L0"));
    EXPECT_EQ(tableRows(panel), QList<int>{0});
    const QImage after = pixels();

    // Where the pixels changed the two overlap: red is on top there now
    // (the rest are the letters' soft edges, mixed either way).
    qsizetype changed = 0;
    qsizetype redder = 0;
    for (int y = 0; y < after.height(); y += 2) {
        for (int x = 0; x < after.width(); x += 2) {
            const QColor now = after.pixelColor(x, y);
            if (now == before.pixelColor(x, y))
                continue;
            ++changed;
            if (now.red() > now.blue())
                ++redder;
        }
    }
    ASSERT_GT(changed, 20);
    EXPECT_GT(redder, changed * 3 / 4);

    // Undo typed with the panel's bar in focus acts on the document.
    panel.addLayerButton()->setFocusPolicy(Qt::StrongFocus);
    panel.addLayerButton()->setFocus();
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(document->layerAtIndex(0), red);
    EXPECT_EQ(pixels(), before);
}

// The union button combines the two selected 2D layers into one, as one step.
TEST_F(GXLayersPanelControllerTest, CombineButtonCombinesTheSelection)
{
    std::unique_ptr<GX3Document> document = makeDocument(3);
    GXWindowController window;
    window.setDocument(document.get());
    GXLayersPanelController& panel = *window.layersPanelController();
    window.editView()->setSelectedLayerIndexes(IndexSet{0, 1});
    ASSERT_TRUE(panel.combineButtons().first()->isEnabled());
    EXPECT_EQ(panel.combineButtons().first()->toolTip(), QStringLiteral("Union"));

    panel.combineButtons().first()->click();
    EXPECT_EQ(document->layerCount(), 2);
    EXPECT_EQ(panel.model()->rowCount(), 2);
    document->undoManager()->undo();
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L1", "L2"}));
}

// With the panel shown, selection switches reload no rows and scale no
// preview again: the pictures come from the layers' caches.
TEST_F(GXLayersPanelControllerTest, SelectionSwitchesReuseThePreviews)
{
    std::unique_ptr<GX3Document> document = makeDocument(30);
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    window.switchContentPanel(3);
    GXLayersPanelController& panel = *window.layersPanelController();
    auto* previews = qobject_cast<GXImageCell*>(panel.tableView()->itemDelegateForColumn(1));
    ASSERT_TRUE(previews);
    panel.grab();
    const int scaled = previews->scaleCount();
    EXPECT_GT(scaled, 0);
    int resets = 0;
    QObject::connect(panel.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    for (qsizetype index : {29, 28, 5, 29}) {
        window.editView()->setSelectedLayerIndexes(IndexSet{index});
        panel.grab();
    }
    EXPECT_EQ(previews->scaleCount(), scaled);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(tableRows(panel), QList<int>{0});
}
