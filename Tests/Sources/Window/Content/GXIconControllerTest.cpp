/*
 * Tests the picker of shapes and icons, from its pop-up and cell matrix to the layer it puts on
 * the canvas. Some tests drive a picker alone, made directly on the fixture's defaults. The others
 * open a real window over a document with one text layer, and reach the picker through the
 * window's content panel or hand the window to it. Categories are chosen by tag, since the
 * pop-up's items change with the stored folder or files. The canvas tests check the document's
 * layer count before and after undo.
 */
#include "Sources/Window/Content/GXIconController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXSourceMatrix.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GXIconControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Also fills the defaults member, which is null until then and which the tests hand to
        // their pickers.
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the document, so it goes before the fixture's
        // members do, and while the workspace locations are still set.
        window.reset();
        GXWorkspace::setLocations({});
    }

    // A window over a document with one 2D text layer, selected.
    GXWindowController& openWindowWithTextLayer()
    {
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
        document->addLayer(layer);
        window = std::make_unique<GXWindowController>();
        // Only the raw pointer is passed, so the fixture keeps the document alive for as long as
        // the window exists.
        window->setDocument(document.get());
        // The tests that add a shape or an outline start from this selected layer.
        window->editView()->setCurrentLayerIndex(0);
        return *window;
    }

    QString writePng(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(Qt::black);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Sends a press and a release to the middle of a cell. The index is split by the column count:
    // with 4 columns, index 6 is row 1, column 2. The count must not be 0, or the division fails.
    static void clickIconCell(GXSourceMatrix* matrix, int index)
    {
        const QPointF at = matrix->cellFrameAtRow(index / matrix->columns(), index % matrix->columns()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, matrix->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(matrix, &press);
        // The last button argument is the state after the event, so the release says NoButton
        // where the press says LeftButton. Both events are handled before sendEvent returns.
        QMouseEvent release(QEvent::MouseButtonRelease, at, matrix->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(matrix, &release);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXIconControllerTest, FirstUseShowsTheSmartShapes)
{
    // Nothing has been stored in these defaults yet, so this is what a first launch shows.
    GXIconController picker(defaults.get());
    picker.loadView();
    picker.start();
    EXPECT_EQ(picker.categPopUpButton()->currentIndex(), 0);
    EXPECT_EQ(picker.categPopUpButton()->currentText(), QStringLiteral("Smart Shapes"));
    EXPECT_EQ(picker.tagAt(0), GXIconController::kTagBasicShapes);
    // One filled cell for each named shape, with no cells left over from another category.
    EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), shapes().size());
    // The empty custom-shapes folder says so; the last item opens a folder.
    EXPECT_EQ(picker.categPopUpButton()->itemText(1), QStringLiteral("Custom Shapes..."));
    EXPECT_EQ(picker.tagAt(picker.categPopUpButton()->count() - 1), GXIconController::kTagOpen);
    // The view is never shown here, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the footer would show along with the view.
    EXPECT_FALSE(picker.footerContainerView()->isVisibleTo(picker.view()));
}

TEST_F(GXIconControllerTest, TheHeaderRowShowsThePopUpWholeBesideTheZoomButtons)
{
    GXIconController picker(defaults.get());
    picker.loadView();
    picker.start();
    QWidget* view = picker.view();
    QComboBox* popUp = picker.categPopUpButton();
    auto* zoomOut = view->findChild<QToolButton*>(QStringLiteral("zoomOutButton"));
    ASSERT_NE(zoomOut, nullptr);
    // As narrow as the window's side panel gets, and wider.
    for (int width : {200, 222, 300}) {
        view->resize(width, 400);
        view->show();
        // Lets the layout of the new width take effect before the positions are read.
        QCoreApplication::processEvents();
        // Both frames are mapped into the view's coordinates, so they can be compared even if the
        // two controls sit in different parent widgets.
        const QRect popUpFrame(popUp->mapTo(view, QPoint(0, 0)), popUp->size());
        const QRect zoomFrame(zoomOut->mapTo(view, QPoint(0, 0)), zoomOut->size());
        EXPECT_FALSE(popUpFrame.intersects(zoomFrame)) << width;
        // Not overlapping is not enough, as a squeezed pop-up would pass that too; it must also be
        // wide enough for its items.
        EXPECT_GE(popUp->width(), ControlAdditions::popUpWidthFittingItems(*popUp)) << width;
        EXPECT_LE(zoomFrame.right(), width) << width;
    }
    view->hide();
}

TEST_F(GXIconControllerTest, AnEmptyCustomShapesCategoryAddsTheSelectedLayersOutline)
{
    // Without a selected layer nothing is added.
    {
        // This picker has no window controller and so no layer to take an outline from. Choosing
        // the empty category must then leave both the folder and the counter alone.
        GXIconController alone(defaults.get());
        alone.start();
        alone.selectCategPopUp(alone.indexOfTag(GXIconController::kTagCustomShapes));
        EXPECT_FALSE(QFileInfo::exists(GXWorkspace::folderCustomIcons() + QStringLiteral("/Custom Icon 00001.pdf")));
        EXPECT_FALSE(defaults->objectForKey(GXIconController::key_customIconLastIndex).isValid());
    }
    GXWindowController& shown = openWindowWithTextLayer();
    GXIconController picker(defaults.get());
    picker.loadView();
    picker.setWindowController(&shown);
    picker.start();
    // Choosing the category while its folder is empty is what adds the first outline; no button is
    // pressed.
    picker.selectCategPopUp(picker.indexOfTag(GXIconController::kTagCustomShapes));
    // The file number is the counter padded to five digits, so a counter of 1 gives 00001.
    const QString written = GXWorkspace::folderCustomIcons() + QStringLiteral("/Custom Icon 00001.pdf");
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_EQ(defaults->integerForKey(GXIconController::key_customIconLastIndex), 1);
    // Opening the custom shapes this way does not store them as the recent category.
    EXPECT_FALSE(defaults->objectForKey(GXIconController::key_recentCategoryIndex).isValid());
    EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), 1);
    EXPECT_EQ(picker.categPopUpButton()->currentText(), QStringLiteral("Custom Shapes"));
    // The footer shows for this category; Remove waits for a selected cell.
    EXPECT_TRUE(picker.footerContainerView()->isVisibleTo(picker.view()));
    EXPECT_FALSE(picker.removeButtonControl()->isEnabled());

    // Add again: the next number.
    ASSERT_TRUE(picker.addButton());
    EXPECT_TRUE(QFileInfo(GXWorkspace::folderCustomIcons() + QStringLiteral("/Custom Icon 00002.pdf")).isFile());
    EXPECT_EQ(defaults->integerForKey(GXIconController::key_customIconLastIndex), 2);

    // Remove moves the selected one to the Trash.
    QStringList failures;
    // Collects the messages, so that a failed removal shows its reason in the test output and a
    // refusal can be counted.
    picker.setFailureReporter([&failures](const QString& message) { failures.append(message); });
    picker.sourceMatrix()->selectCellAtIndex(0);
    // The button's state is set here, so it is read only after this call.
    picker.updateControls();
    EXPECT_TRUE(picker.removeButtonControl()->isEnabled());
    picker.removeButton();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), 1);
    const QStringList left = QDir(GXWorkspace::folderCustomIcons()).entryList(QDir::Files);
    // The remaining file keeps its number; removing the first does not renumber the second.
    EXPECT_EQ(left, QStringList{QStringLiteral("Custom Icon 00002.pdf")});

    // Outside the custom shapes nothing is removed, and the user is told.
    const QString other = writePng(folder.filePath(QStringLiteral("mine/keep.png")));
    // Opening a folder leaves the custom shapes category, so the footer is hidden again and Remove
    // must refuse.
    picker.openPanelDidEnd({QFileInfo(other).absolutePath()});
    picker.sourceMatrix()->selectCellAtIndex(0);
    picker.removeButton();
    EXPECT_TRUE(QFileInfo::exists(other));
    // The list was empty after the first removal, so this one message comes from the refusal.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(picker.footerContainerView()->isVisibleTo(picker.view()));
}

TEST_F(GXIconControllerTest, AFolderAndTwoFilesReplaceEachOthersKeys)
{
    const QString mine = folder.filePath(QStringLiteral("My Pictures"));
    writePng(mine + QStringLiteral("/a.png"));
    writePng(mine + QStringLiteral("/b.png"));
    const QString other = folder.filePath(QStringLiteral("Other"));
    const QString first = writePng(other + QStringLiteral("/c.png"));
    const QString second = writePng(other + QStringLiteral("/d.png"));
    {
        // The block ends this picker's life before the next one is made, so all that passes
        // between them is what the defaults hold.
        GXIconController picker(defaults.get());
        picker.start();
        picker.openPanelDidEnd({mine});
        const int index = picker.indexOfTag(GXIconController::kTagRecentFolder);
        ASSERT_GE(index, 0);
        EXPECT_EQ(picker.categPopUpButton()->itemText(index), QStringLiteral("My Pictures"));
        EXPECT_EQ(picker.categPopUpButton()->currentIndex(), index);
        EXPECT_EQ(defaults->stringForKey(GXIconController::key_recentCustomFolder), mine);
        // The folder and the files exclude each other in the defaults, so a later launch has one
        // choice to go by.
        EXPECT_FALSE(defaults->objectForKey(GXIconController::key_recentCustomFiles).isValid());
        EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), 2);
    }
    {
        // A relaunch opens on the folder.
        GXIconController picker(defaults.get());
        picker.start();
        EXPECT_EQ(picker.tagAt(picker.categPopUpButton()->currentIndex()), GXIconController::kTagRecentFolder);
        EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), 2);

        picker.openPanelDidEnd({first, second});
        EXPECT_EQ(defaults->arrayForKey(GXIconController::key_recentCustomFiles).size(), 2);
        EXPECT_FALSE(defaults->objectForKey(GXIconController::key_recentCustomFolder).isValid());
        const int index = picker.indexOfTag(GXIconController::kTagRecentFiles);
        ASSERT_GE(index, 0);
        // Loose files have no title of their own, so the item takes the name of the folder they
        // are in.
        EXPECT_EQ(picker.categPopUpButton()->itemText(index), QStringLiteral("Other"));
        EXPECT_EQ(picker.indexOfTag(GXIconController::kTagRecentFolder), -1);
        EXPECT_EQ(picker.sourceMatrix()->countTrueCell(), 2);
        // Cancel goes back to the stored category.
        picker.selectCategPopUp(picker.indexOfTag(GXIconController::kTagOpen));
        // An empty list stands for Cancel. The pop-up was left on the opening item and must go
        // back to the files.
        picker.openPanelDidEnd({});
        EXPECT_EQ(picker.categPopUpButton()->currentIndex(), index);
    }
}

TEST_F(GXIconControllerTest, ZoomingInStopsAtTheMaximum)
{
    GXIconController picker(defaults.get());
    picker.start();
    QSlider* slider = picker.sizeCellsSlider();
    // One zoom step is a fifteenth of the slider's range.
    const double step = double(slider->maximum() - slider->minimum()) / 15;
    // Starts half a step below the end, so that a full step would overshoot. With a range of 150
    // the step is 10: from 5 below the maximum it would land 5 above, and must stop at the maximum
    // instead.
    slider->setValue(slider->maximum() - int(step / 2));
    picker.changeCellsSize(1);
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(picker.sideCells(), slider->maximum());
    // The slider, the stored side and the cells themselves must agree after a zoom.
    EXPECT_EQ(picker.sourceMatrix()->cellSize(), QSizeF(slider->maximum(), slider->maximum()));
    picker.changeCellsSize(1);
    EXPECT_EQ(slider->value(), slider->maximum());
    // The same at the other end: a step down from the minimum changes nothing.
    slider->setValue(slider->minimum());
    picker.changeCellsSize(-1);
    EXPECT_EQ(picker.sideCells(), slider->minimum());
}

TEST_F(GXIconControllerTest, SelectedElementNamesTheShapeOrTheFile)
{
    GXIconController picker(defaults.get());
    picker.start();
    // Without a selected cell there is no element, so callers have to test the optional first.
    EXPECT_FALSE(picker.selectedElement().has_value());
    picker.sourceMatrix()->selectCellAtIndex(0);
    const std::optional<GXSourceElement> shape = picker.selectedElement();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->header(), QStringLiteral("Icons"));
    // A built-in shape is named by its plain name, not by a path.
    EXPECT_EQ(shape->object().toString(), shapes().first());

    // An icon below the icon art folder is named by its path relative to that folder, subfolder
    // included: "Animals/cat.png".
    const QString icon = writePng(iconartPath() + QStringLiteral("/Animals/cat.png"));
    picker.loadMatrixForPath(QFileInfo(icon).absolutePath());
    // Selected afresh, since the matrix has just been filled with other cells.
    picker.sourceMatrix()->selectCellAtIndex(0);
    EXPECT_EQ(picker.selectedElement()->object().toString(), QStringLiteral("Animals/cat.png"));
}

// With a text layer selected, a click on "Circle" in the shapes page of the
// real window puts a circle on the canvas; Ctrl+Z brings the pixels back.
TEST_F(GXIconControllerTest, ClickingCircleMakesTheTextLayerACircleAndUndoRestores)
{
    GXWindowController& shown = openWindowWithTextLayer();
    GX3Layer* layer = document->layers().front().get();
    ASSERT_TRUE(layer->dataSource()->isTextSource());
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Fixes the scale before the first picture is taken, so that the later ones can be compared
    // with it pixel by pixel.
    shown.performCommand("actualSize:", nullptr);
    // Takes a picture of the canvas without its selection marks, which would otherwise make two
    // equal documents look different.
    auto shot = [&shown] {
        GXView* canvas = shown.editView();
        const IndexSet selected = canvas->selectedLayerIndexes();
        canvas->setSelectedLayerIndexes(IndexSet());
        // The first grab asks for the layers to be drawn, the next call waits for those renders,
        // and the second grab gets the finished pixels. With one grab alone the picture could show
        // an unfinished state.
        canvas->grab();
        GXCALayer::finishPendingRenders();
        const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Put back because the click that follows is meant to work with the text layer selected.
        canvas->setSelectedLayerIndexes(selected);
        return image;
    };
    const QImage before = shot();

    // Page 2 holds the icons; its browser is fetched only after the page has been shown.
    shown.contentSourceController()->selectTabViewItemAtIndex(2);
    auto* picker = dynamic_cast<GXIconController*>(shown.contentSourceController()->iconController());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->view()->window(), &shown);
    GXSourceMatrix* matrix = picker->sourceMatrix();
    // The cells follow the order of the shape names, so the name's index is also the cell's; the
    // title check below confirms it.
    const int circle = int(shapes().indexOf(QStringLiteral("Circle")));
    ASSERT_GE(circle, 0);
    ASSERT_EQ(matrix->cellAtIndex(circle)->title(), QStringLiteral("Circle"));
    // The click helper divides by this.
    ASSERT_GT(matrix->columns(), 0);
    clickIconCell(matrix, circle);

    // The default text layer keeps its text: the circle comes as a new
    // layer, selected.
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_TRUE(layer->dataSource()->isTextSource());
    GX3Layer* added = document->layers().back().get();
    EXPECT_EQ(shown.editView()->selectedLayer(), added);
    auto* source = dynamic_cast<GX3ShapeDataSource*>(added->dataSource());
    ASSERT_NE(source, nullptr);
    // The source's class alone would fit other shapes too, so the type is compared as well.
    EXPECT_EQ(source->shape()->type(), int(typeFromString(QStringLiteral("Circle"))));
    const QImage after = shot();
    EXPECT_NE(after, before);

    // The shortcut goes through the keyboard, so the window must be active and the canvas must
    // have the focus.
    QApplication::setActiveWindow(&shown);
    shown.editView()->setFocus();
    QTest::keySequence(&shown, QKeySequence::Undo);
    EXPECT_EQ(document->layerCount(), 1);
    // The shortcut's Ctrl release does not reach the application's state on
    // the offscreen platform; release it, so later tests start clean.
    QTest::keyRelease(&shown, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    // Undo has to bring back the same pixels, not just the layer count.
    EXPECT_EQ(shot(), before);
}

// An icon of the shapes page of the real window, dragged onto its canvas:
// the canvas's drop takes the drag's data and adds a layer; undo takes it
// away again.
TEST_F(GXIconControllerTest, DroppingAnIconOnTheCanvasAddsALayerAndUndoRemovesIt)
{
    GXWindowController& shown = openWindowWithTextLayer();
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    shown.contentSourceController()->selectTabViewItemAtIndex(2);
    auto* picker = dynamic_cast<GXIconController*>(shown.contentSourceController()->iconController());
    ASSERT_NE(picker, nullptr);
    GXSourceMatrix* matrix = picker->sourceMatrix();

    // A folder with one known icon, so that cell 0 is certain to be the triangle.
    const QString icons = folder.filePath(QStringLiteral("dropped icons"));
    QDir().mkpath(icons);
    BezierPath triangle;
    triangle.moveTo(QPointF(0, 0));
    triangle.lineTo(QPointF(60, 0));
    triangle.lineTo(QPointF(30, 50));
    triangle.closePath();
    QFile file(icons + QStringLiteral("/Triangle.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BezierPathGlyphexAdditional::pdfData(triangle));
    // Closing writes out what is still buffered, so the matrix reads a complete file.
    file.close();
    matrix->loadImagesForPath(icons, GXSourceMatrix::typeIcons);
    ASSERT_EQ(matrix->countTrueCell(), 1);
    // Both events hold just a pointer to this data, so it has to live until the drop is done.
    std::unique_ptr<QMimeData> data(matrix->dragDataForCell(0, QPointF(0.5, 0.5)));
    ASSERT_NE(data, nullptr);

    GXView* canvas = shown.editView();
    // Events carry widget positions, so the document point (120, 80) is mapped through the
    // canvas's own transform.
    const QPointF at = canvas->documentToWidget().map(QPointF(120, 80));
    // The canvas must first accept the entering drag, as it would from a real one, before the drop
    // is sent.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_NE(document->layers().back()->dataSource(), nullptr);

    // Undo goes by command here and not by shortcut, so no key state is left to clear up.
    shown.performCommand("undo:", nullptr);
    EXPECT_EQ(document->layerCount(), 1);
}
