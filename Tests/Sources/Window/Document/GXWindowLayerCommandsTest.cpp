/*
 * Checks the layer commands of a document window: adding, mirroring, grouping, tagging and
 * converting layers. Each test builds a GX3Document, hands it as a raw pointer to a
 * GXWindowController, and sends commands by name through run(), through a button or menu item, or
 * by calling the window directly. Results are read back from the document, the canvas selection
 * and the undo manager. The document is created before its window, so it outlives it. The fixture
 * points the process-wide GXWorkspace locations at a temporary folder before a test and clears
 * them afterwards.
 */
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings and a container of their own for each test.
class GXWindowLayerCommandsTest : public ::testing::Test
{
protected:
    // Must run before a test creates a window, so that the window finds the temporary locations in
    // place. The helper also fills `defaults`, which a test may then write to.
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    // Runs before the fixture's members are destroyed, so the locations are cleared while the
    // folder and the settings still exist.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // A document of 800 × 600 with 2D text layers titled as given, each
    // 100 × 50, side by side from x = 0 in steps of 120.
    static std::unique_ptr<GX3Document> makeDocument(const QStringList& titles)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // The `false` asks for a 2D layer. The tests rely on these layers starting with tag
            // 103 and without flips.
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
            layer->setTitle(titles[i]);
            layer->setSize(QSizeF(100, 50));
            layer->setOriginPoint(QPointF(120.0 * double(i), 100));
            // Layers are added bottom first, so a title's place in the list is also its layer
            // index. Layer 2, for example, sits at x = 240.
            document->addLayer(layer);
        }
        return document;
    }

    // Gives distinct titles counted from zero: numbered(3) is L0, L1, L2. A title therefore names
    // a layer's starting index, and a changed order shows up directly in titlesOf().
    static QStringList numbered(int count)
    {
        QStringList titles;
        for (int i = 0; i < count; ++i)
            titles << QStringLiteral("L%1").arg(i);
        return titles;
    }

    // Lists the titles from the bottom layer to the top one, the order in which the document keeps
    // them.
    static QStringList titlesOf(const GX3Document& document)
    {
        QStringList titles;
        for (const auto& layer : document.layers())
            titles << layer->title();
        return titles;
    }

    // Runs a command as the router would: validated first.
    static bool run(GXWindowController& window, const QByteArray& action, int tag = -1, bool checked = false)
    {
        // False means that the command was refused, as when it needs a selection or a document and
        // there is none. Tests use that result both ways.
        return runWindowCommand(window, action, tag, checked);
    }

    // Declared before `defaults`, so it is destroyed after it: the folder stays on disk until the
    // settings object is gone.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// New text layers: a unique title, tag 103, centred, on top, selected alone;
// undo takes them away under "Add Layer".
TEST_F(GXWindowLayerCommandsTest, NewTextLayersAreTitledCentredOnTopAndSelected)
{
    // One starting list of titles, the command to run on it and the title that the new layer must
    // get.
    struct Case
    {
        QStringList titles;
        QByteArray action;
        QString expected;
    };
    // The number has to be unused, not just one more than the layer count: with Layer 1, Layer 4
    // and Layer 3 present, the count suggests 4, which is taken, so 5 is expected. Layer 2 is free
    // there but is not reused.
    const QList<Case> cases{
        {{"Layer 1", "Layer 2", "Layer 3"}, "add2DLayer", "Layer 4"},
        {{"Layer 1", "Layer 4", "Layer 3"}, "add2DLayer", "Layer 5"},
        {{"Layer 1", "Layer 2", "Layer 3"}, "add3DLayer", "Layer 4"},
        {{}, "add3DLayer", "Layer 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.action + " after " + c.titles.join(QLatin1Char(',')).toUtf8()).constData());
        std::unique_ptr<GX3Document> document = makeDocument(c.titles);
        // Declared after the document, so it is destroyed first and never outlives the layers it
        // shows.
        GXWindowController window;
        window.setDocument(document.get());
        // Selecting the bottom layer first makes the later check meaningful: the new layer has to
        // replace this selection, not join it.
        if (!c.titles.isEmpty())
            window.editView()->setSelectedLayerIndexes(IndexSet{0});
        ASSERT_TRUE(run(window, c.action));

        // Indexes start at zero from the bottom, so the old layer count is the index of a layer
        // added on top.
        const qsizetype top = c.titles.size();
        ASSERT_EQ(document->layerCount(), top + 1);
        const GX3Layer* added = document->layerAtIndex(top);
        EXPECT_EQ(added->title(), c.expected);
        EXPECT_EQ(added->tag(), 103);
        EXPECT_EQ(added->is3D(), c.action == "add3DLayer");
        // Half of the 800 × 600 document. The centre is compared, so the check holds whatever size
        // the new layer has.
        EXPECT_NEAR(added->bounds().center().x(), 400.0, 1e-6);
        EXPECT_NEAR(added->bounds().center().y(), 300.0, 1e-6);
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), IndexSet{top});

        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Add Layer"));
        // A single undo must be enough. If adding the layer and setting it up were separate steps,
        // the layer would still be there.
        document->undoManager()->undo();
        EXPECT_EQ(document->layerCount(), top);
    }
}

// The new 3D layer's material is the new-layer template, whatever was chosen last.
TEST_F(GXWindowLayerCommandsTest, New3DLayerEndsWithTheNewLayerTemplate)
{
    // The unset value has to come first. The settings live as long as the fixture, so a value
    // stored in one round would still be there in the next.
    for (const QVariant& recent : {QVariant(), QVariant(QStringLiteral("Metal/Gold")),
                                   QVariant(QStringLiteral("Simple/Simple_01"))}) {
        SCOPED_TRACE(recent.toString().toStdString());
        if (recent.isValid())
            defaults->setObject(recent, QStringLiteral("RecentMaterialTemplate"));
        std::unique_ptr<GX3Document> document = makeDocument({});
        GXWindowController window;
        window.setDocument(document.get());
        ASSERT_TRUE(run(window, "add3DLayer"));
        ASSERT_EQ(document->layerCount(), 1);
        const GX3StyleUnit3D* style = document->layerAtIndex(0)->styleUnit3D();
        // The style and its material are both dereferenced below, so a missing one must end the
        // test here instead of crashing it.
        ASSERT_TRUE(style && style->materialUnit());
        EXPECT_EQ(style->materialUnit()->materialTemplate(), QStringLiteral("Simple/Simple_02"));
    }
}

// A background goes just above the topmost background, or to the bottom.
TEST_F(GXWindowLayerCommandsTest, BackgroundGoesAboveTheTopmostBackground)
{
    // `backgrounds` holds the indexes tagged as backgrounds beforehand, and `expected` the index
    // at which the new one must land.
    struct Case
    {
        int layers;
        QList<int> backgrounds;
        qsizetype expected;
    };
    // With four layers and backgrounds at 0 and 2, the topmost background is 2, so the new one
    // goes to 3 and the old layer 3 moves up to 4. Without a background, or without layers, it
    // goes to 0.
    for (const Case& c : QList<Case>{{2, {}, 0}, {4, {0, 2}, 3}, {0, {}, 0}}) {
        SCOPED_TRACE(c.expected);
        std::unique_ptr<GX3Document> document = makeDocument(numbered(c.layers));
        for (int index : c.backgrounds)
            document->layerAtIndex(index)->setTag(GX3Layer::kTagBackgroundLayer);
        GXWindowController window;
        window.setDocument(document.get());
        ASSERT_TRUE(run(window, "addBackgroundLayer"));

        ASSERT_EQ(document->layerCount(), c.layers + 1);
        GX3Layer* background = document->layerAtIndex(c.expected);
        EXPECT_EQ(background->tag(), GX3Layer::kTagBackgroundLayer);
        EXPECT_EQ(background->title(), QStringLiteral("Background"));
        // A background covers the whole document from its origin, unlike the text layers, which
        // are centred at their own size.
        EXPECT_EQ(background->bounds(), QRectF(0, 0, 800, 600));
        ASSERT_TRUE(background->styleUnit2D() && background->dataSource());
        EXPECT_TRUE(background->styleUnit2D()->isFill());
        EXPECT_EQ(background->styleUnit2D()->fillType(), GX3StyleUnit2D::FillGradient);
        EXPECT_EQ(background->styleUnit2D()->gradientUnit()->type(), 1);
        // The selection has to follow the layer to where it was inserted, which here is not always
        // the top.
        EXPECT_EQ(window.editView()->selectedLayerIndexes(), IndexSet{c.expected});

        document->undoManager()->undo();
        EXPECT_EQ(document->layerCount(), c.layers);
    }
}

// The picture command asks in a window-modal panel of our own and adds the
// chosen picture on top, inside the document's margins; what is no picture
// adds nothing.
TEST_F(GXWindowLayerCommandsTest, PicturesComeFromTheirPanelInsideTheMargins)
{
    const QString picture = folder.filePath(QStringLiteral("wide.png"));
    // Much wider than the 800 × 600 document, so that it has to be scaled down and the width is
    // what limits it.
    QImage wide(2000, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(picture));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    // Two ways of not being a picture: a file with a foreign suffix, and one whose suffix promises
    // a PNG but whose bytes are plain text. The second can only be turned down by trying to read
    // it.
    for (const QString& path : {text, broken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture");
    }

    const QString pictures = folder.filePath(QStringLiteral("home/Pictures"));
    // The folder has to exist before the panel opens, as the panel is expected to start in it.
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_EQ(GXWorkspace::picturesFolder(), pictures);

    std::unique_ptr<GX3Document> document = makeDocument(numbered(2));
    GXWindowController window;
    window.setDocument(document.get());
    // The command returns while the panel is still open, so the test can go on to inspect the
    // panel and answer it.
    ASSERT_TRUE(run(window, "addLayerWithImage:"));
    QFileDialog* panel = window.picturePanel();
    ASSERT_NE(panel, nullptr);
    // Qt's own dialog is required, because the test drives it with selectFile() and accept(),
    // without a user.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().join(QString()).contains(QLatin1String("*.png")));
    // No picture added yet: the panel starts in the user's pictures.
    EXPECT_EQ(panel->directory().absolutePath(), QFileInfo(pictures).absoluteFilePath());
    // Cancelling must leave the document as it was.
    panel->reject();
    EXPECT_EQ(document->layerCount(), 2);

    ASSERT_TRUE(run(window, "addLayerWithImage:"));
    // Fetched again after each run, so the test does not depend on the earlier panel object being
    // reused.
    panel = window.picturePanel();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(picture);
    // QFileDialog keeps its accept() protected; the dialog answers as if OK were pressed.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_EQ(document->layerCount(), 3);
    const GX3Layer* added = document->layerAtIndex(2);
    // The cast gives null for any other kind of data source, so this proves that the layer holds
    // an image and is not just one more layer.
    ASSERT_NE(qobject_cast<GX3ImageDataSource*>(added->dataSource()), nullptr);
    // 800 wide less 40 on each side; the picture keeps its proportions.
    EXPECT_NEAR(added->bounds().left(), 40.0, 1e-6);
    EXPECT_NEAR(added->bounds().width(), 720.0, 1e-6);
    // The width shrinks from 2000 to 720, a factor of 0.36, so the height of 100 becomes 36. It
    // stays centred in the document at y = 300.
    EXPECT_NEAR(added->bounds().height(), 36.0, 1e-6);
    EXPECT_NEAR(added->bounds().center().y(), 300.0, 1e-6);
    // The next panel starts where that picture came from.
    ASSERT_TRUE(run(window, "addLayerWithImage:"));
    ASSERT_NE(window.picturePanel(), nullptr);
    EXPECT_EQ(window.picturePanel()->directory().absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    window.picturePanel()->reject();

    for (const QString& path : {text, broken}) {
        // Called directly, past the panel and its name filters, so that the file itself decides
        // the outcome.
        window.addLayerWithImageAtPath(path);
        EXPECT_EQ(document->layerCount(), 3) << path.toStdString();
    }
    // One undo takes the good picture away again, which also shows that the two refused files left
    // no undo step of their own on top of it.
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), 2);
}

// "Shape" of the add-layer menu starts the canvas's pen tool in its create
// operation, with the editor toolbar's Pen button on; the layer comes with
// the drawing, not with the row.
TEST_F(GXWindowLayerCommandsTest, ShapeRowStartsThePenTool)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(1));
    GXWindowController window;
    window.setDocument(document.get());
    QMenu* menu = window.addLayerMenu();
    ASSERT_NE(menu, nullptr);
    QAction* shape = nullptr;
    // The row is found by the command it carries, not by its caption, so rewording the menu does
    // not break the test.
    for (QAction* row : menu->actions())
        if (GXWorkspaceWidgets::actionOf(row) == "addCustomShapeLayer")
            shape = row;
    ASSERT_NE(shape, nullptr);

    // The menu is never opened on screen, so its signal is sent by hand. Whatever refreshes the
    // rows on opening then runs before the row's state is read.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    ASSERT_TRUE(shape->isEnabled());
    shape->trigger();
    EXPECT_EQ(window.editView()->ptOperation(), 3);
    EXPECT_TRUE(window.editorToolbarPenToolButton()->isChecked());
    // No point is being worked on yet: the tool is ready, but nothing has been drawn.
    EXPECT_EQ(window.editView()->operationDot(), nullptr);
    EXPECT_EQ(document->layerCount(), 1);
}

// Mirroring one layer flips it alone; several also trade places about the
// centre of their common bounds and turn the other way; one undo step.
TEST_F(GXWindowLayerCommandsTest, MirroringFlipsAndMirrorsTheArrangement)
{
    // `angles` has one entry for each of the three layers, while `origins` and `mirroredAngles`
    // have one for each selected layer, in selection order. An empty `origins` leaves the
    // positions unchecked. Tag 0 mirrors left to right, tag 1 top to bottom.
    struct Case
    {
        int tag;
        IndexSet selection;
        QList<double> angles;
        QList<QPointF> origins;
        QList<double> mirroredAngles;
    };
    // A layer's new x is the left plus the right edge of the common bounds, less its own right
    // edge: for 0..340, the layer at 0..100 goes to 240. In the last case the same sum on y gives
    // 100 + 350 - 150 = 300 for the first layer, while x stays. Angles turn to 360 less the angle,
    // so 30 becomes 330 and 0 stays 0.
    const QList<Case> cases{
        // One layer: only its flag changes.
        {0, {1}, {30, 0, 90}, {{120, 100}}, {0}},
        // 0..340 about 170.
        {0, {0, 1, 2}, {0, 0, 0}, {{240, 100}, {120, 100}, {0, 100}}, {0, 0, 0}},
        {0, {0, 1, 2}, {30, 0, 90}, {}, {330, 0, 270}},
        // The third layer raised to 300: 100..350 about 225.
        {1, {0, 2}, {0, 0, 0}, {{0, 300}, {240, 100}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag * 10 + int(c.selection.size()));
        std::unique_ptr<GX3Document> document = makeDocument(numbered(3));
        for (int i = 0; i < 3; ++i)
            document->layerAtIndex(i)->setAngle(c.angles[i]);
        if (c.tag == 1)
            document->layerAtIndex(2)->setOriginPoint(QPointF(240, 300));
        // Taken after the case has set its angles and raised its layer, but before the command, so
        // it is the state that undo must bring back.
        QList<QRectF> before;
        for (int i = 0; i < 3; ++i)
            before << document->layerAtIndex(i)->bounds();
        GXWindowController window;
        window.setDocument(document.get());
        window.editView()->setSelectedLayerIndexes(c.selection);
        // The `true` is the button's checked state, which becomes the new value of the flag.
        ASSERT_TRUE(run(window, "flipButton:", c.tag, true));

        // Counts places in the selection, not layer indexes: with layers 0 and 2 selected, layer 2
        // is compared with entry 1.
        qsizetype n = 0;
        for (qsizetype index : c.selection) {
            const GX3Layer* layer = document->layerAtIndex(index);
            EXPECT_EQ(c.tag == 0 ? layer->flipX() : layer->flipY(), true);
            EXPECT_FALSE(c.tag == 0 ? layer->flipY() : layer->flipX());
            if (!c.origins.isEmpty()) {
                EXPECT_NEAR(layer->bounds().x(), c.origins[n].x(), 1e-6);
                EXPECT_NEAR(layer->bounds().y(), c.origins[n].y(), 1e-6);
            }
            EXPECT_NEAR(layer->angle(), c.mirroredAngles[n], 1e-9);
            ++n;
        }
        // Flags, positions and angles must all come back with this one step, and layers outside
        // the selection are checked as well.
        document->undoManager()->undo();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(document->layerAtIndex(i)->flipX() || document->layerAtIndex(i)->flipY());
            EXPECT_EQ(document->layerAtIndex(i)->bounds(), before[i]);
            EXPECT_DOUBLE_EQ(document->layerAtIndex(i)->angle(), c.angles[i]);
        }
    }
}

// A toggle button's own state is the new value: released, it mirrors back.
TEST_F(GXWindowLayerCommandsTest, MirrorToggleWritesItsState)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(1));
    // Starts flipped, so that the released button has something to switch off. A command that
    // merely inverted the flag would pass this first half but could not be told apart without the
    // second.
    document->layerAtIndex(0)->setFlipY(true);
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    QToolButton toggle;
    toggle.setCheckable(true);
    toggle.setChecked(false);
    // The tag on the button chooses the direction: 1 is the vertical flip, as in the mirroring
    // test above.
    toggle.setProperty(GXCommandsRouter::tagPropertyName, 1);
    // The button is passed as the sender, so the command has to read both the tag and the checked
    // state from it. Setting the state from code does not send the command, hence the explicit
    // call.
    window.performCommand("flipButton:", &toggle);
    EXPECT_FALSE(document->layerAtIndex(0)->flipY());
    toggle.setChecked(true);
    window.performCommand("flipButton:", &toggle);
    EXPECT_TRUE(document->layerAtIndex(0)->flipY());
    EXPECT_FALSE(document->layerAtIndex(0)->flipX());
}

// Grouping 1, 3 and 5 gathers them at 3, 4 and 5 under the topmost, selected
// and recorded as one group; undo puts the order back and drops the group.
TEST_F(GXWindowLayerCommandsTest, GroupingGathersUnderTheTopmostAndUndoes)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(6));
    GXWindowController window;
    window.setDocument(document.get());
    // Every second layer is chosen, so gathering them really has to change the order.
    window.editView()->setSelectedLayerIndexes(IndexSet{1, 3, 5});
    // Validation writes the caption for the current selection into this state. Here no group
    // exists yet, so the toggle command offers to group.
    GXCommandState state;
    ASSERT_TRUE(window.validateCommand("groupUngroupSelection:", state));
    EXPECT_EQ(state.title, QStringLiteral("Group"));
    ASSERT_TRUE(run(window, "groupSelection:"));

    // L5 keeps its place at the top. L1 and L3 leave theirs and line up right below it in their
    // old relative order, while L0, L2 and L4 close the gaps.
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L2", "L4", "L1", "L3", "L5"}));
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), (IndexSet{3, 4, 5}));
    ASSERT_EQ(document->groupSelections().size(), 1);
    // A group is a list of layer identifiers from bottom to top, not of indexes, so it stays valid
    // when layers move.
    EXPECT_EQ(document->groupSelections().first(),
              (QStringList{document->layerAtIndex(3)->identifier(), document->layerAtIndex(4)->identifier(),
                           document->layerAtIndex(5)->identifier()}));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Group Layers"));
    // Cleared first, so that the caption checked below can only come from the second validation.
    state = {};
    window.validateCommand("groupUngroupSelection:", state);
    EXPECT_EQ(state.title, QStringLiteral("Ungroup"));

    // The new order and the group record belong to the same step: undoing one without the other
    // would leave a group of scattered layers. Redo must bring back both.
    document->undoManager()->undo();
    EXPECT_EQ(titlesOf(*document), numbered(6));
    EXPECT_TRUE(document->groupSelections().isEmpty());
    document->undoManager()->redo();
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L2", "L4", "L1", "L3", "L5"}));
    EXPECT_EQ(document->groupSelections().size(), 1);
}

// Group/Ungroup on a selection touching groups dissolves every group any
// selected layer is listed in, and makes the first group's first layer current.
TEST_F(GXWindowLayerCommandsTest, UngroupDissolvesEveryGroupOfTheSelection)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(5));
    auto id = [&](int index) { return document->layerAtIndex(index)->identifier(); };
    const QStringList first{id(0), id(1)};
    const QStringList second{id(1), id(2)};
    const QStringList other{id(3), id(4)};
    // The untouched group stands between the two that will be dissolved, so undo has to restore
    // the order of the list as well as its contents.
    document->setGroupSelections({first, other, second});
    GXWindowController window;
    window.setDocument(document.get());
    // Layer 1 is listed in `first` and `second`, layer 2 only in `second`. Both groups must go,
    // although layer 0 of `first` is not selected.
    window.editView()->setSelectedLayerIndexes(IndexSet{1, 2});
    ASSERT_TRUE(run(window, "groupUngroupSelection:"));

    EXPECT_EQ(document->groupSelections(), QList<QStringList>{other});
    // Layer 0 was not in the selection. It becomes current because it leads the first dissolved
    // group.
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), IndexSet{0});
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Ungroup Layers"));
    document->undoManager()->undo();
    EXPECT_EQ(document->groupSelections(), (QList<QStringList>{first, other, second}));
}

// A group recorded in place moves nothing and names each layer alone; with
// nothing selected nothing is recorded.
TEST_F(GXWindowLayerCommandsTest, GroupInPlaceNamesEachLayerAloneAndNeedsASelection)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(3));
    // A copy that kept its original's identifier.
    document->layerAtIndex(2)->setIdentifier(document->layerAtIndex(0)->identifier());
    GXWindowController window;
    window.setDocument(document.get());

    window.editView()->setSelectedLayerIndexes(IndexSet());
    // Building the document may already have left undo steps, so the state is compared with its
    // earlier value and not assumed to be empty.
    const bool couldUndo = document->undoManager()->canUndo();
    // Called directly, without validation, so that the method itself has to cope with an empty
    // selection.
    window.addGroupSelection();
    EXPECT_TRUE(document->groupSelections().isEmpty());
    EXPECT_EQ(document->undoManager()->canUndo(), couldUndo);

    window.editView()->setSelectedLayerIndexes(IndexSet{1, 2});
    ASSERT_TRUE(run(window, "addGroupSelection:"));
    EXPECT_EQ(titlesOf(*document), numbered(3));
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), (IndexSet{1, 2}));
    ASSERT_EQ(document->groupSelections().size(), 1);
    const QStringList group = document->groupSelections().first();
    // Looking the group up must give exactly the two chosen layers. With the shared identifier
    // left in place, layer 2's entry would name layer 0 just as well, so layer 2 has to get a new
    // identifier.
    EXPECT_EQ(document->layersWithIdentifiers(group),
              (QList<GX3Layer*>{document->layerAtIndex(1), document->layerAtIndex(2)}));
    EXPECT_NE(document->layerAtIndex(2)->identifier(), document->layerAtIndex(0)->identifier());

    GXCommandState state;
    // The same selection is already recorded as a group, so the command is no longer offered.
    window.validateCommand("addGroupSelection:", state);
    EXPECT_FALSE(state.enabled);
    document->undoManager()->undo();
    EXPECT_TRUE(document->groupSelections().isEmpty());
    // The replaced identifier is part of the same undo step as the group, so the duplicate comes
    // back too.
    EXPECT_EQ(document->layerAtIndex(2)->identifier(), document->layerAtIndex(0)->identifier());
}

// A layer tag set from a menu item marks the document changed and can be undone.
TEST_F(GXWindowLayerCommandsTest, LayerTagIsSetWithUndo)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(3));
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet());
    // With nothing selected, the command must be refused, not run without effect.
    EXPECT_FALSE(run(window, "setLayerTag:", 104));
    window.editView()->setSelectedLayerIndexes(IndexSet{0, 2});
    ASSERT_TRUE(run(window, "setLayerTag:", 104));
    EXPECT_EQ(document->layerAtIndex(0)->tag(), 104);
    // The layer between the two selected ones keeps its starting tag, so the command follows the
    // selection and not the range it spans.
    EXPECT_EQ(document->layerAtIndex(1)->tag(), 103);
    EXPECT_EQ(document->layerAtIndex(2)->tag(), 104);
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->undo();
    EXPECT_EQ(document->layerAtIndex(0)->tag(), 103);
    EXPECT_EQ(document->layerAtIndex(2)->tag(), 103);
}

// Converting turns only the layers of the first one's kind; undo turns them back.
TEST_F(GXWindowLayerCommandsTest, ConvertingTurnsTheFirstLayersKind)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(3));
    // Converted directly and before the window exists, so it is no part of the command's undo
    // step. The selection is then 2D, 3D, 2D.
    GX3LayerConversion::convert2D3D(*document->layerAtIndex(1));
    ASSERT_TRUE(document->layerAtIndex(1)->is3D());
    GXWindowController window;
    window.setDocument(document.get());

    window.editView()->setSelectedLayerIndexes(IndexSet{0, 1, 2});
    GXCommandState state;
    ASSERT_TRUE(window.validateCommand("convertLayer2D3D:", state));
    // The lowest selected layer is 2D, so the caption names 3D as the target for the mixed
    // selection.
    EXPECT_EQ(state.title, QStringLiteral("Convert 3D"));
    ASSERT_TRUE(run(window, "convertLayer2D3D:"));
    // Layer 1 was 3D already and must stay so. Toggling each layer on its own would have turned it
    // to 2D.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(document->layerAtIndex(i)->is3D()) << i;
    EXPECT_EQ(window.editView()->selectedLayerIndexes(), (IndexSet{0, 1, 2}));
    document->undoManager()->undo();
    EXPECT_FALSE(document->layerAtIndex(0)->is3D());
    // Undo restores only what the command changed, so the layer converted beforehand remains 3D.
    EXPECT_TRUE(document->layerAtIndex(1)->is3D());
    EXPECT_FALSE(document->layerAtIndex(2)->is3D());

    window.editView()->setSelectedLayerIndexes(IndexSet{1});
    state = {};
    window.validateCommand("convertLayer2D3D:", state);
    EXPECT_EQ(state.title, QStringLiteral("Convert 2D"));
}

// The object handles switch on and off; without a document there are no bounds.
TEST_F(GXWindowLayerCommandsTest, ObjectHandlesToggleAndEmptyWindowHasNoBounds)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(1));
    GXWindowController window;
    window.setDocument(document.get());
    // Read instead of assumed, so the test holds whichever way the handles start out.
    const bool shown = window.editView()->isShowBorders();
    GXCommandState state;
    ASSERT_TRUE(window.validateCommand("showBorders:", state));
    // The caption names what the command will do, so it is the opposite of the current state.
    EXPECT_EQ(state.title, shown ? QStringLiteral("Hide Object Handles") : QStringLiteral("Show Object Handles"));
    ASSERT_TRUE(run(window, "showBorders:"));
    EXPECT_EQ(window.editView()->isShowBorders(), !shown);
    ASSERT_TRUE(run(window, "showBorders:"));
    EXPECT_EQ(window.editView()->isShowBorders(), shown);
    // The counterpart to the window without a document below: with a layer present, the bounds
    // must not be empty.
    EXPECT_FALSE(window.totalLayersBoundsWithGap(10).isEmpty());

    GXWindowController empty;
    empty.setDocument(nullptr);
    EXPECT_EQ(empty.totalLayersBoundsWithGap(10), QRectF());
    // Without a document there is nothing to add a layer to, so both commands have to be refused.
    EXPECT_FALSE(run(empty, "add2DLayer"));
    EXPECT_FALSE(run(empty, "addBackgroundLayer"));
}

// The menu bar's items reach the commands: the handles' title follows the
// canvas, Group gathers the selection, Add Picture opens the panel.
TEST_F(GXWindowLayerCommandsTest, MenuBarItemsReachTheCommands)
{
    std::unique_ptr<GX3Document> document = makeDocument(numbered(3));
    GXWindowController window;
    window.setDocument(document.get());
    GXCommandsRouter* router = GXCommandsRouter::shared();

    QAction* handles = GXMainMenu::findItem(window.menuBar(), "showBorders:");
    ASSERT_NE(handles, nullptr);
    const bool shown = window.editView()->isShowBorders();
    // The menus are never opened here, so the router is asked by hand to refresh the item's
    // caption and enabled state before they are read.
    router->validateItem(handles);
    EXPECT_EQ(handles->text(), shown ? QStringLiteral("Hide Object Handles") : QStringLiteral("Show Object Handles"));
    handles->trigger();
    EXPECT_EQ(window.editView()->isShowBorders(), !shown);

    QAction* group = GXMainMenu::findItem(window.menuBar(), "groupUngroupSelection:");
    ASSERT_NE(group, nullptr);
    window.editView()->setSelectedLayerIndexes(IndexSet{0, 2});
    router->validateItem(group);
    ASSERT_TRUE(group->isEnabled());
    group->trigger();
    // L0 moves up to sit right below L2, the topmost of the two, and L1 drops to the bottom.
    EXPECT_EQ(titlesOf(*document), (QStringList{"L1", "L0", "L2"}));
    EXPECT_EQ(document->groupSelections().size(), 1);

    QAction* picture = GXMainMenu::findItem(window.menuBar(), "addLayerWithImage:");
    ASSERT_NE(picture, nullptr);
    router->validateItem(picture);
    ASSERT_TRUE(picture->isEnabled());
    picture->trigger();
    ASSERT_NE(window.picturePanel(), nullptr);
    // Closes the panel without an answer, so the layer count must still be that of the document as
    // built.
    window.picturePanel()->reject();
    EXPECT_EQ(document->layerCount(), 3);
}
