/*
 * Drives the transform controller through a real window and document, and tests the matrix and its
 * cells on their own. The fixture's tests run in a fixed order: SetUp writes sprite sheets and
 * makes a document, addLayer() fills it, and open() builds the window, selects layers and clears
 * the undo history. A test then acts through a control or calls the controller directly, and reads
 * the result from the layer's transform unit, the controls and the undo manager. Since open()
 * empties the history, what can be undone afterwards comes from the test's own action.
 */
#include "Sources/Window/StyleInspector/GXTransformController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Tests/Support/TestWorkspace.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Sprite sheets of the test bundle: frame f of the dark sheets is filled
// with (f * 10, 0, 200), of the light ones with (f * 10, 200, 0), so a
// drawn cell tells which sheet and frame it came from.
QColor frameColor(int frame, bool light)
{
    // With frames 0 to 23 the red part runs from 0 to 230, so it stays within a colour channel's
    // 255. Green and blue swap places between the sheets: frame 19 is (190, 0, 200) when dark and
    // (190, 200, 0) when light.
    return light ? QColor(frame * 10, 200, 0) : QColor(frame * 10, 0, 200);
}

// Builds one sheet and saves it as a PNG. A failed ASSERT leaves this helper alone: the failure is
// recorded, but the calling SetUp() goes on.
void writeSheet(const QString& folder, const QString& name, bool light)
{
    // The 24 frames of 90 x 60 are stacked in one column, 1440 pixels high, with frame f starting
    // at row 60 f. The image starts uninitialised, which does no harm because the fills below
    // cover all of it.
    QImage sheet(90, 24 * 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    for (int frame = 0; frame < 24; ++frame)
        painter.fillRect(QRect(0, frame * 60, 90, 60), frameColor(frame, light));
    // Painting has to end before the image is saved, so that no painter is still active on it.
    painter.end();
    ASSERT_TRUE(sheet.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Holds what a test's window needs to run: a temporary folder, defaults, a document and the
// window. The document and the window can be replaced within a test, but the window has to go
// first because it works on a plain pointer to the document.
class GXTransformControllerTest : public ::testing::Test
{
protected:
    // Prepares the image files first and sets the workspace locations afterwards, so that the
    // sheets are on disk by the time the locations take effect. The window is left to open(),
    // since tests add their layers before it.
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        const QString images = folder.filePath(QStringLiteral("bundle/Images"));
        // Saving an image does not create missing folders, so the path is made first.
        QDir().mkpath(images);
        for (const char* name : {"transforms_2D", "transforms_3D"}) {
            writeSheet(images, QLatin1String(name), false);
            writeSheet(images, QLatin1String(name) + QStringLiteral("_light"), true);
        }
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
    }
    // The window is destroyed before the document it points to. The appearance and the locations
    // are set through static calls and outlive the fixture, so they are put back for the tests
    // that follow.
    void TearDown() override
    {
        window.reset();
        document.reset();
        GXEnvironment::setApplicationAppearance(QString());
        GXWorkspace::setLocations({});
    }

    // A 2D text layer 200 x 100 at (100 + 250 i, 100) with the envelope
    // type and factors given.
    GX3Layer* addLayer(qint32 type, double factor1 = 0.0, double factor2 = 0.0, bool is3D = false)
    {
        // The layer is built completely before it joins the document. Its place depends on the
        // count before it is added: the first layer starts at x = 100 and the second at 350, which
        // leaves a gap of 50 between layers 200 wide.
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(is3D, document->size());
        layer->setSize(QSizeF(200, 100));
        layer->setOriginPoint(QPointF(100 + 250.0 * double(document->layerCount()), 100));
        if (is3D) {
            layer->transformUnit3D()->setTransformType(type);
            layer->transformUnit3D()->setFactor1(factor1);
            layer->transformUnit3D()->setFactor2(factor2);
        } else {
            layer->transformUnit2D()->setTransformType(type);
            layer->transformUnit2D()->setFactor1(factor1);
            layer->transformUnit2D()->setFactor2(factor2);
        }
        document->addLayer(layer);
        // The caller gets a plain pointer. The local shared pointer ends here, so the layer lives
        // on through the document, and the pointer must not be used once a test has replaced that
        // document.
        return layer.get();
    }

    // The window on the document with the layers of the indexes selected.
    GXTransformController& open(const IndexSet& selection)
    {
        // Selecting comes after the document is set, as the indexes refer to its layers. The
        // history is cleared last, so that neither adding the layers nor opening the window leaves
        // a step that a later canUndo() or undo() would meet.
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->editView()->setSelectedLayerIndexes(selection);
        document->undoManager()->removeAllActions();
        return *window->transformController();
    }

    // A click in the middle of the matrix cell of the type.
    static bool clickType(GXTransformController& controller, qint64 type)
    {
        // Finds the cell by its tag, because position and type differ after the first sixteen.
        // Cells fill two columns row by row: type 23 sits at position 16, so column 0 and row 8,
        // and with cells of 100 x 76 the click lands at (50, 646). A type without a cell gives
        // false, which the callers' assertions report.
        GXTransformMatrix* matrix = controller.matrixTransform();
        for (size_t i = 0; i < matrix->cells().size(); ++i) {
            if (matrix->cells()[i].tag() == type) {
                const QPointF centre((double(i % 2) + 0.5) * GXTransformMatrix::kCellWidth,
                                     (double(i / 2) + 0.5) * GXTransformMatrix::kCellHeight);
                return matrix->clickAtPoint(centre);
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so the folder outlives everything declared after it,
    // including a window or document still there.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

// The numbers are not contiguous: the titles cover the types of both cell sets, and 22 has one too
// although neither set offers a cell for it.
TEST(GXTransformMatrixTitles, TitlesByNumber)
{
    const struct
    {
        qint64 type;
        const char* title;
    } cases[] = {
        {0, "Slant"},         {1, "Parallelogram"},       {12, "V-shape"},      {13, "Perspective"},
        {14, "Ring"},         {15, "Semi-Ring"},          {19, "Spline-Curve"}, {21, "Along_Line"},
        {22, "Free-Points"},  {23, "Flipped Ring"},       {24, "Flipped Semi-Ring"},
        {100, "Cylinder"},    {101, "Cylinder Horizontal"}, {102, "Letters"},   {103, "Shear"},
        {25, ""},             {99, ""},                   {104, ""},            {301, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXTransformMatrix::titleByNumber(c.type), QLatin1String(c.title)) << c.type;
}

// Tags 0 to 15 are their own frames. 23 and 24 come next as frames 16 and 17, which moves 16 to 21
// two places on: 18 becomes 20. Tags 100 to 103 reuse frames 20 to 23, so a frame number
// identifies a picture only together with the 2D or 3D sheet.
TEST(GXTransformCellFrames, TagsMapToFrames)
{
    const struct
    {
        qint64 tag;
        int frame;
    } cases[] = {
        {0, 0},    {7, 7},    {15, 15},  {23, 16},  {24, 17},  {16, 18},  {17, 19},  {18, 20},  {19, 21},
        {20, 22},  {21, 23},  {100, 20}, {101, 21}, {102, 22}, {103, 23},
        // No frame: no transform, no type, and types beyond the sheets.
        {301, -1}, {-1, -1},  {22, -1},  {25, -1},  {200, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXTransformCell::frameIndexForTag(c.tag), c.frame) << c.tag;
    // Each set's position is its frame.
    for (const auto* set : {&GXTransformMatrix::transforms_2D, &GXTransformMatrix::transforms_3D})
        for (size_t i = 0; i < set->size(); ++i)
            EXPECT_EQ(GXTransformCell::frameIndexForTag((*set)[i]), int(i)) << (*set)[i];
}

// The two sets share their first twenty tags and differ in the last four, in the 3D flag of the
// cells and in the highest tag.
TEST(GXTransformMatrixCells, TwoCellSets)
{
    GXTransformMatrix matrix;
    const struct
    {
        bool is3D;
        quint64 maxTag;
        std::array<qint32, 4> lastFour;
    } cases[] = {
        {false, 25, {18, 19, 20, 21}},
        {true, 300, {100, 101, 102, 103}},
    };
    for (const auto& c : cases) {
        // The same matrix is filled twice, so the second round also shows that filling replaces
        // the earlier cells: the count stays 24 instead of growing to 48.
        matrix.fillCellsWith3DContent(c.is3D);
        EXPECT_EQ(matrix.maxTag(), c.maxTag);
        // Stops the test on a wrong count, because the checks below index up to cell 23.
        ASSERT_EQ(matrix.cells().size(), 24u);
        // 24 cells in two columns make twelve rows of 76, which is 912 high, and 200 wide.
        EXPECT_EQ(matrix.size(), QSize(200, 12 * 76));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrix.cells()[size_t(i)].tag(), i);
        EXPECT_EQ(matrix.cells()[16].tag(), 23);
        EXPECT_EQ(matrix.cells()[17].tag(), 24);
        EXPECT_EQ(matrix.cells()[18].tag(), 16);
        EXPECT_EQ(matrix.cells()[19].tag(), 17);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(matrix.cells()[size_t(20 + i)].tag(), c.lastFour[size_t(i)]);
        for (const GXTransformCell& cell : matrix.cells()) {
            EXPECT_EQ(cell.is3D(), c.is3D);
            EXPECT_EQ(cell.toolTip(), GXTransformMatrix::titleByNumber(cell.tag()));
        }
    }
    // "Free-Points" sits in neither set.
    for (const auto* set : {&GXTransformMatrix::transforms_2D, &GXTransformMatrix::transforms_3D})
        EXPECT_EQ(std::count(set->begin(), set->end(), 22), 0);
}

// A refused click returns false and leaves the selection as it was; an accepted one selects the
// cell and emits the action once. The matrix is not filled here, so the test also relies on a new
// matrix having its cells already.
TEST(GXTransformMatrixCells, ClicksOutsideCellsOrAtMaxTagAreIgnored)
{
    GXTransformMatrix matrix;
    int actions = 0;
    QObject::connect(&matrix, &GXTransformMatrix::action, [&] { ++actions; });
    // x = 250 lies right of the two columns, which end at 200; in the next click y = 917 lies
    // below the last row, which ends at 912.
    EXPECT_FALSE(matrix.clickAtPoint(QPointF(250, 10)));
    EXPECT_FALSE(matrix.clickAtPoint(QPointF(10, 12 * 76 + 5)));
    EXPECT_EQ(actions, 0);
    // x = 150 falls in the second column and y = 10 in the first row. That is position 1, whose
    // tag is 1.
    EXPECT_TRUE(matrix.clickAtPoint(QPointF(150, 10)));
    EXPECT_EQ(actions, 1);
    ASSERT_NE(matrix.selectedCell(), nullptr);
    EXPECT_EQ(matrix.selectedCell()->tag(), 1);
    // The point clicked next belongs to cell 0, so a matrix that ignored its disabled state would
    // move the selection from tag 1 to tag 0.
    matrix.setEnabled(false);
    EXPECT_FALSE(matrix.clickAtPoint(QPointF(50, 10)));
    EXPECT_EQ(matrix.selectedCell()->tag(), 1);
}

// The type handed to showOrHideControls() decides what shows, not the type of the selected layer,
// which stays 0 throughout.
TEST_F(GXTransformControllerTest, VisibilityFollowsTheType)
{
    addLayer(0);
    GXTransformController& controller = open({0});
    // factor 1, factor 2, captions, segment controls, resize mode; -1 leaves
    // the control as it was.
    const struct
    {
        qint64 type;
        int factor1, factor2, labels, segments, resize;
    } cases[] = {
        {0, 1, 0, 1, 0, 0},     {13, 1, 0, 1, 0, 0},    {15, 1, 0, 1, 0, 0},  {17, 1, 0, 1, 0, 0},
        {24, 1, 0, 1, 0, 0},    {14, 1, 1, 1, 0, 0},    {16, 1, 1, 1, 0, 0},  {23, 1, 1, 1, 0, 0},
        {103, 1, 1, 1, 0, 0},   {18, 0, 0, 0, 0, 1},    {20, 0, 0, 0, 0, 1},  {21, 0, 0, 0, 0, 0},
        {19, 0, 0, 0, 1, 1},    {22, 1, 0, -1, 0, 1},   {100, 1, 0, -1, 0, 1}, {101, 1, 0, -1, 0, 1},
        {102, 1, 0, -1, 0, 1},  {301, 1, 0, -1, 0, 1},
    };
    // The window is never shown here, so isVisible() would be false for every control. isHidden()
    // tells whether the control itself was hidden, whatever its parents do.
    const auto shown = [](const QWidget* widget) { return int(!widget->isHidden()); };
    for (const auto& c : cases) {
        // Each type runs from both states of the captions. A row with -1 can only be checked this
        // way, as its expected value is whatever was set before the call.
        for (bool labelsBefore : {false, true}) {
            for (QLabel* label : {controller.label1(), controller.label2(), controller.label3()})
                label->setVisible(labelsBefore);
            controller.showOrHideControls(c.type);
            EXPECT_EQ(shown(controller.sliderFactor1()), c.factor1) << c.type;
            EXPECT_EQ(shown(controller.sliderFactor2()), c.factor2) << c.type;
            // For type 22 with the captions shown before, labels becomes 1: the first and third
            // captions must still show, while the second must be hidden because its slider is.
            const int labels = c.labels < 0 ? int(labelsBefore) : c.labels;
            for (const QLabel* label : {controller.label1(), controller.label3()})
                EXPECT_EQ(shown(label), labels) << c.type;
            // The second factor's caption shows only beside its slider.
            EXPECT_EQ(shown(controller.label2()), c.factor2 ? labels : 0) << c.type;
            // The casts give the three controls one pointer type, without which the braced list
            // could not be deduced.
            for (const QWidget* segment : {static_cast<QWidget*>(controller.stepperTransform()),
                                           static_cast<QWidget*>(controller.textFieldTransform()),
                                           static_cast<QWidget*>(controller.labelSegments())})
                EXPECT_EQ(shown(segment), c.segments) << c.type;
            EXPECT_EQ(shown(controller.resizeModeButton()), c.resize) << c.type;
        }
    }
    // The controls still stand as the last row, type 301, left them: second slider hidden and
    // resize button shown. Both must therefore change here. The same number 100 hides the second
    // slider in the 2D method and shows it in this one.
    controller.showOrHideControls3D(100);
    EXPECT_FALSE(controller.sliderFactor2()->isHidden());
    EXPECT_FALSE(controller.label3()->isHidden());
    EXPECT_TRUE(controller.stepperTransform()->isHidden());
    EXPECT_TRUE(controller.resizeModeButton()->isHidden());
}

// Choosing a type overwrites the factors of all selected layers: the first gets a value that
// depends on the type, the second becomes 0. Types 14 and 23 start at -0.5, 15 and 24 at -0.8, and
// the others listed at 0.2.
TEST_F(GXTransformControllerTest, ChoosingATypeSetsItsInitialFactors)
{
    const struct
    {
        qint64 type;
        double factor1;
    } cases[] = {{14, -0.5}, {23, -0.5}, {15, -0.8}, {24, -0.8}, {0, 0.2}, {16, 0.2}, {19, 0.2}};
    for (const auto& c : cases) {
        // The window has to go before the document it points to is replaced. A new document for
        // each type brings back the same starting layers.
        window.reset();
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        // The two layers start differently on purpose. The first has a type and non-zero factors,
        // so resetting the second factor from 0.3 to 0 can be seen; the other starts without a
        // transform.
        GX3Layer* first = addLayer(5, 0.4, 0.3);
        GX3Layer* second = addLayer(GXTransformMatrix::kNoTransform);
        GXTransformController& controller = open({0, 1});
        ASSERT_TRUE(clickType(controller, c.type)) << c.type;
        for (GX3Layer* layer : {first, second}) {
            EXPECT_EQ(layer->transformUnit2D()->transformType(), c.type);
            // Compared in single precision, so a factor that went through a float still matches
            // the decimal written in the table.
            EXPECT_FLOAT_EQ(float(layer->transformUnit2D()->factor1()), float(c.factor1)) << c.type;
            EXPECT_EQ(layer->transformUnit2D()->factor2(), 0.0) << c.type;
        }
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM_TYPE"));
        // The canvas shows the grid of a spline-grid type, else the frame.
        EXPECT_EQ(window->editView()->mode(), c.type == 19 ? 4 : 3) << c.type;
        // A single undo must restore both layers, the old factors as well as the types, so the
        // choice is one step for the whole selection.
        document->undoManager()->undo();
        EXPECT_EQ(first->transformUnit2D()->transformType(), 5);
        EXPECT_FLOAT_EQ(float(first->transformUnit2D()->factor2()), 0.3f);
        EXPECT_EQ(second->transformUnit2D()->transformType(), GXTransformMatrix::kNoTransform);
    }
}

// The factor 0.33 differs from the -0.5 that choosing type 14 would set, so a click that started
// the type afresh would show at once.
TEST_F(GXTransformControllerTest, ChoosingTheSameTypeChangesNothingButNamesTheStep)
{
    GX3Layer* layer = addLayer(14, 0.33, 0.1);
    const QRectF bounds = layer->bounds();
    GXTransformController& controller = open({0});
    ASSERT_TRUE(clickType(controller, 14));
    EXPECT_EQ(layer->transformUnit2D()->transformType(), 14);
    EXPECT_FLOAT_EQ(float(layer->transformUnit2D()->factor1()), 0.33f);
    EXPECT_FLOAT_EQ(float(layer->transformUnit2D()->factor2()), 0.1f);
    EXPECT_EQ(layer->bounds(), bounds);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM_TYPE"));
}

// A slider value near zero is stored as exactly 0, on either side of it; larger values pass
// unchanged. The cases place the limit above 0.0249 and at or below 0.03.
TEST_F(GXTransformControllerTest, FactorSlidersHaveADeadZone)
{
    GX3Layer* layer = addLayer(14, -0.5, 0.4);
    GXTransformController& controller = open({0});
    const struct
    {
        double value;
        double stored;
    } cases[] = {{0.02, 0.0}, {-0.02, 0.0}, {0.0249, 0.0}, {0.03, 0.03}, {-0.6, -0.6}};
    for (GXSlider* slider : {controller.sliderFactor1(), controller.sliderFactor2()}) {
        for (const auto& c : cases) {
            // The value is set first and the handler called afterwards with the slider as sender,
            // from which it tells which of the two factors to store.
            slider->setDoubleValue(c.value);
            controller.transformControls(slider);
            const double stored = slider == controller.sliderFactor1() ? layer->transformUnit2D()->factor1()
                                                                       : layer->transformUnit2D()->factor2();
            EXPECT_FLOAT_EQ(float(stored), float(c.stored)) << c.value;
            EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
        }
    }
}

// Unlike the choice of a type, the segment count goes to the current layer alone, even when more
// layers are selected. The test reaches it through the text field and the stepper.
TEST_F(GXTransformControllerTest, SegmentCountChangesOnlyTheCurrentLayer)
{
    GX3Layer* first = addLayer(19);
    GX3Layer* second = addLayer(19);
    GXTransformController& controller = open({0, 1});
    // The rest of the test depends on the first layer being the current one of the two selected.
    ASSERT_EQ(window->editView()->currentLayerIndex(), 0u);
    const quint32 before = second->transformUnit2D()->segmentCount();
    const quint32 firstBefore = first->transformUnit2D()->segmentCount();
    // Text that is no number changes nothing.
    controller.textFieldTransform()->setText(QStringLiteral("many"));
    emit controller.textFieldTransform()->editingFinished();
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), firstBefore);
    // Rejected text must not leave an empty undo step either. This can be checked because open()
    // cleared the history.
    EXPECT_FALSE(document->undoManager()->canUndo());
    controller.textFieldTransform()->setText(QStringLiteral("3"));
    emit controller.textFieldTransform()->editingFinished();
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), 3u);
    controller.stepperTransform()->setDoubleValue(4);
    controller.transformControls(controller.stepperTransform());
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), 4u);
    EXPECT_EQ(second->transformUnit2D()->segmentCount(), before);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
    // The field takes no count beyond the grid's limit.
    controller.textFieldTransform()->setValue(1000000);
    // A count of 1000000 is cut to kSegmentsMax rather than refused, and it is a step of its own:
    // the undo below returns to 4, not to the earlier 3.
    controller.transformControls(controller.textFieldTransform());
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), quint32(GXTransformController::kSegmentsMax));
    document->undoManager()->undo();
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), 4u);
    // A held stepper is one step, however often it steps.
    GXStepper* stepper = controller.stepperTransform();
    // The start and end signals enclose the three actions for 5, 6 and 7. Without the grouping,
    // the undo below would return to 6 instead of 4.
    emit stepper->gestureStarted();
    for (double count : {5.0, 6.0, 7.0}) {
        stepper->setDoubleValue(count);
        emit stepper->action();
    }
    emit stepper->gestureEnded();
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), 7u);
    document->undoManager()->undo();
    EXPECT_EQ(first->transformUnit2D()->segmentCount(), 4u);
}

// A slider shows a factor when both layers agree on it and 0 when they don't: -0.5 and -0.3 give
// 0, while 0.2 twice gives 0.2. Layers of different types leave no cell selected.
TEST_F(GXTransformControllerTest, SelectionDecidesCellAndSliders)
{
    // Types, factors 1 and 2 of two selected layers; the cell selected (-1:
    // none) and the sliders shown.
    const struct
    {
        qint32 type0, type1;
        double f1a, f1b, f2a, f2b;
        qint64 cell;
        double slider1, slider2;
    } cases[] = {
        {14, 14, -0.5, -0.3, 0.2, 0.2, 14, 0.0, 0.2},
        {14, 14, -0.4, -0.4, 0.1, 0.3, 14, -0.4, 0.0},
        {14, 5, -0.4, -0.4, 0.0, 0.0, -1, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        window.reset();
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        addLayer(c.type0, c.f1a, c.f2a);
        addLayer(c.type1, c.f1b, c.f2b);
        GXTransformController& controller = open({0, 1});
        controller.updateControls();
        const GXTransformCell* cell = controller.matrixTransform()->selectedCell();
        if (c.cell < 0) {
            // Without a common type the slider values are not checked, and the cell must not be
            // dereferenced below.
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->tag(), c.cell);
        EXPECT_FLOAT_EQ(float(controller.sliderFactor1()->doubleValue()), float(c.slider1));
        EXPECT_FLOAT_EQ(float(controller.sliderFactor2()->doubleValue()), float(c.slider2));
    }
}

// The click alone has to refresh the controls, since updateControls() is not called again before
// they are checked. Undo brings back the type that was removed.
TEST_F(GXTransformControllerTest, ResetRemovesTheTransformAndDisablesItsControls)
{
    GX3Layer* layer = addLayer(14, -0.5, 0.2);
    GXTransformController& controller = open({0});
    controller.updateControls();
    EXPECT_TRUE(controller.resetButton()->isEnabled());
    controller.resetButton()->click();
    EXPECT_EQ(layer->transformUnit2D()->transformType(), GXTransformMatrix::kNoTransform);
    EXPECT_EQ(layer->transformUnit2D()->factor1(), 0.0);
    EXPECT_FALSE(controller.resetButton()->isEnabled());
    EXPECT_FALSE(controller.sliderFactor1()->isEnabled());
    EXPECT_FALSE(controller.sliderFactor2()->isEnabled());
    EXPECT_EQ(controller.matrixTransform()->selectedCell(), nullptr);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
    document->undoManager()->undo();
    EXPECT_EQ(layer->transformUnit2D()->transformType(), 14);
}

TEST_F(GXTransformControllerTest, FixAspectHasNoCommandAndStaysDisabled)
{
    // The layer needs a transform here, because without one the reset button would be disabled too
    // and the comparison below would say nothing.
    addLayer(14, -0.5, 0.2);
    GXTransformController& controller = open({0});
    controller.updateControls();
    // The other geometry controls work; "Fix Aspect" would do nothing.
    EXPECT_TRUE(controller.resetButton()->isEnabled());
    EXPECT_TRUE(controller.fitToDocumentButton()->isEnabled());
    EXPECT_FALSE(controller.fixAspectCheck()->isEnabled());
}

// Updating the controls for a 3D layer switches the matrix to the 3D set, with 300 as its highest
// tag, and selects the cell of the layer's type there. Positions 20 to 23 hold the four types that
// set has in place of 18 to 21.
TEST_F(GXTransformControllerTest, ThreeDLayerShowsTheThreeDSet)
{
    addLayer(103, 0.2, 0.1, true);
    GXTransformController& controller = open({0});
    controller.updateControls();
    const GXTransformMatrix* matrix = controller.matrixTransform();
    EXPECT_EQ(matrix->maxTag(), 300u);
    const char* titles[] = {"Cylinder", "Cylinder Horizontal", "Letters", "Shear"};
    for (int i = 0; i < 4; ++i) {
        const GXTransformCell* cell = matrix->cellAtPosition(20 + i);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->is3D());
        EXPECT_EQ(cell->tag(), 100 + i);
        EXPECT_EQ(cell->toolTip(), QLatin1String(titles[i]));
    }
    ASSERT_NE(matrix->selectedCell(), nullptr);
    EXPECT_EQ(matrix->selectedCell()->tag(), 103);
}

TEST_F(GXTransformControllerTest, CellsDrawTheirFrameFromTheAppearancesSheet)
{
    const struct
    {
        bool dark;
        bool is3D;
        qint64 tag;
        int frame;
    } cases[] = {
        {true, false, 0, 0}, {true, false, 23, 16}, {false, false, 17, 19},
        {false, true, 101, 21}, {true, true, 103, 23},
    };
    for (const auto& c : cases) {
        // The appearance is set before the cell is asked for its sheet, as the sheet's name
        // depends on it: a dark 2D cell takes transforms_2D and a light 3D one
        // transforms_3D_light.
        GXEnvironment::setApplicationAppearance(c.dark ? GXEnvironment::darkAquaAppearanceName
                                                       : GXEnvironment::aquaAppearanceName);
        GXTransformCell cell;
        cell.setIs3D(c.is3D);
        cell.setTag(c.tag);
        EXPECT_EQ(cell.sheetName(), QStringLiteral("transforms_%1%2")
                                        .arg(c.is3D ? QStringLiteral("3D") : QStringLiteral("2D"),
                                             c.dark ? QString() : QStringLiteral("_light")));
        QImage image(100, 76, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // A frame of 90 x 60 does not fill a cell of 100 x 76. The middle pixel must have the
        // frame's colour, for tag 17 in the light sheet (190, 200, 0), and the pixel near the
        // corner must stay transparent.
        cell.drawInteriorWithFrame(painter, QRectF(0, 0, 100, 76), nullptr);
        painter.end();
        EXPECT_EQ(image.pixelColor(50, 38), frameColor(c.frame, !c.dark)) << c.tag;
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << c.tag;
    }
    // The no-transform type draws nothing.
    GXTransformCell none;
    none.setTag(GXTransformMatrix::kNoTransform);
    QImage image(100, 76, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    none.drawInteriorWithFrame(painter, QRectF(0, 0, 100, 76), nullptr);
    painter.end();
    // Compares the whole picture with an untouched one, so a stray pixel at any place would count.
    EXPECT_EQ(image, [] {
        QImage empty(100, 76, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

// The button removes the transform and gives the layer another size around the same centre. The
// old values are copied beforehand, so that the undo can be compared with them exactly.
TEST_F(GXTransformControllerTest, UseFontSizeRefreshesAndIsOneUndoStep)
{
    GX3Layer* text = addLayer(14, -0.5, 0.2);
    text->setSize(QSizeF(500, 300));
    const QPointF origin = text->originPoint();
    const QSizeF size = text->size();
    const QPointF centre = text->bounds().center();
    GXTransformController& controller = open({0});
    int views = 0;
    int layers = 0;
    // Both observers listen to this document's notifications. Their callbacks write to the local
    // counters, which therefore have to outlive them.
    NotificationCenter::Observer viewObserver = NotificationCenter::defaultCenter().addObserver(
        GX3Document::GXValidateView, document.get(), window.get(), [&](const Notification&) { ++views; });
    NotificationCenter::Observer layersObserver = NotificationCenter::defaultCenter().addObserver(
        GX3Document::GXValidateLayers, document.get(), window.get(), [&](const Notification&) { ++layers; });

    controller.useFontSizeButton()->click();
    EXPECT_GT(views, 0);
    EXPECT_GT(layers, 0);
    EXPECT_EQ(text->transformUnit2D()->transformType(), GXTransformMatrix::kNoTransform);
    EXPECT_NE(text->size(), size);
    // The centre is checked with a small tolerance because the origin and the size are new, and
    // working back to the centre can round.
    EXPECT_NEAR(text->bounds().center().x(), centre.x(), 1e-6);
    EXPECT_NEAR(text->bounds().center().y(), centre.y(), 1e-6);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("USE_FONT_SIZE"));

    // Cleared so that the undo has to send both notifications itself and cannot pass on those of
    // the click.
    views = layers = 0;
    document->undoManager()->undo();
    EXPECT_GT(views, 0);
    EXPECT_GT(layers, 0);
    EXPECT_EQ(text->originPoint(), origin);
    EXPECT_EQ(text->size(), size);
    EXPECT_EQ(text->transformUnit2D()->transformType(), 14);
    // One undo has emptied the history, so the size, the origin and the transform were changed in
    // a single step.
    EXPECT_FALSE(document->undoManager()->canUndo());
    // The callbacks refer to local counters, so they are detached before those go out of scope.
    // The window and the document live on until TearDown().
    viewObserver.remove();
    layersObserver.remove();
}

// A shape has no font size to return to, so its bounds stay and the step is named as a plain
// transform change rather than USE_FONT_SIZE.
TEST_F(GXTransformControllerTest, UseFontSizeWithoutTextOnlyRemovesTheTransform)
{
    auto shape = std::make_shared<GX3Layer>();
    shape->init2D();
    shape->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    shape->setBounds(QRectF(100, 100, 200, 120));
    shape->transformUnit2D()->setTransformType(14);
    document->addLayer(shape);
    GXTransformController& controller = open({0});
    controller.resetToRespectSizeFont(controller.useFontSizeButton());
    EXPECT_EQ(shape->transformUnit2D()->transformType(), GXTransformMatrix::kNoTransform);
    EXPECT_EQ(shape->bounds(), QRectF(100, 100, 200, 120));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
}

// The same command opens the popover and closes it again. Type 19 is used because it puts the
// canvas in mode 4 and shows the segment stepper, so the test also sees that opening brings both
// up to date.
TEST_F(GXTransformControllerTest, ToolbarButtonOpensAndClosesThePopover)
{
    addLayer(19);
    open({0});
    QToolButton* button = window->toolbarToggleTransformButton();
    ASSERT_NE(button, nullptr);
    GXTransformController* controller = window->transformController();
    window->performCommand("toggleTransformPanelAction:", button);
    EXPECT_TRUE(controller->isShown());
    EXPECT_EQ(window->editView()->mode(), 4);
    // Four fifths of the window's height, never taller than the screen
    // under the toolbar, which it leaves clear.
    const QWidget* popover = controller->transformPopover();
    const QRect area = button->screen()->availableGeometry();
    const QRect toolbar = WindowAdditions::toolbarFrame(button);
    // Takes the smaller of 0.8 times the window's height and the room below the toolbar: a window
    // 900 high gives 720 if that much is free. bottom() is the last row inside a rectangle, so
    // top() - 1 stands for the row just above the screen, and a toolbar lying higher than that
    // leaves the full height.
    const int expected = std::min(int(std::round(0.8 * window->frameGeometry().height())),
                                  area.bottom() - std::max(toolbar.bottom(), area.top() - 1));
    // (Within the few points the style's polish may add to the controls.)
    EXPECT_NEAR(popover->height(), expected, 8);
    EXPECT_TRUE(area.contains(popover->geometry()));
    EXPECT_FALSE(popover->geometry().intersects(toolbar));
    EXPECT_FALSE(controller->stepperTransform()->isHidden());
    window->performCommand("toggleTransformPanelAction:", button);
    EXPECT_FALSE(controller->isShown());
}

// Without a selection the matrix is disabled, but the resize mode can still be switched. It is
// kept by the controller and not by a layer, so switching it leaves nothing to undo.
TEST_F(GXTransformControllerTest, NoCurrentLayerDisablesTheMatrix)
{
    addLayer(0);
    GXTransformController& controller = open({});
    controller.updateControls();
    EXPECT_FALSE(controller.matrixTransform()->isEnabled());
    controller.resizeModeButton()->click();
    EXPECT_TRUE(controller.resizeMode());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

} // namespace
