#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"
#include "Sources/Window/ShapeEditor/GXEditIconsRuler.h"
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Ends the real shape editor as the user would: the outline drawn, then OK
// (1) or Cancel (0).
void endShapeEditor(GXEditIconsController& editor, const BezierPath& result, int code)
{
    editor.view()->setBezierPath(result);
    editor.view()->complete(code);
}

// Settings and a container of their own; a document of 800 × 600 pixels in
// a window, with the size notifications of that document counted.
class GXWindowSheetCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        fresh();
    }
    // A new document in a new window, the old ones gone first.
    void fresh()
    {
        window.reset();
        document.reset();
        measurementChanges = 0;
        document = std::make_unique<GX3Document>();
        document->setSizeUnits(QSizeF(800, 600), GXDocumentSetupController::kUnitPixels);
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->setEditIconsController(&editor);
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("GXDocumentMeasurementDidChange"),
                                                        document.get(), &context,
                                                        [this](const Notification&) { ++measurementChanges; });
    }
    void TearDown() override
    {
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // A 2D layer whose content is a plain rectangular path.
    GX3Layer* addRectangle(qint64 tag, const QRectF& bounds)
    {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3DataSource>(
            GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 128, 128)))));
        layer->setTag(tag);
        layer->setBoundsWithoutBinding(bounds);
        document->addLayer(layer);
        return layer.get();
    }

    // Runs a command as the router would: validated first.
    bool run(const QByteArray& action, QObject* sender = nullptr)
    {
        GXCommandState state;
        if (!window->validateCommand(action, state) || !state.enabled)
            return false;
        window->performCommand(action, sender);
        return true;
    }

    // Opens the size sheet through File > Document Setup..., types the
    // size (in the sheet's unit) and ends the sheet with OK or Cancel.
    void endSizeSheet(const QString& width, const QString& height, bool resample, bool ok, qint32 unit = -1)
    {
        ASSERT_TRUE(run("documentSetup:"));
        GXDocumentSetupController* sheet = window->documentSetupController();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->window()->isVisible());
        sheet->fixAspectRatioButton()->setChecked(false);
        if (unit >= 0) {
            sheet->unitsPopUpButton1()->setCurrentIndex(sheet->unitsPopUpButton1()->findData(unit));
            sheet->unitsPopUpButton();
        }
        for (auto [field, text] :
             {std::pair{sheet->widthTextField(), width}, std::pair{sheet->heightTextField(), height}}) {
            if (text.isEmpty())
                continue;
            field->setText(text);
            sheet->controlTextDidChange(field);
        }
        sheet->resampleLayersCheckButton()->setChecked(resample);
        if (ok)
            sheet->okButton();
        else
            sheet->cancelButton();
        EXPECT_FALSE(sheet->window()->isVisible());
    }

    static void expectRect(const QRectF& actual, const QRectF& expected)
    {
        EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
        EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
        EXPECT_NEAR(actual.width(), expected.width(), 1e-3);
        EXPECT_NEAR(actual.height(), expected.height(), 1e-3);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    GXEditIconsController editor;
    QObject context;
    int measurementChanges = 0;
};

} // namespace

// The size sheet's OK: scaled by the smaller ratio when resampling, the
// design centred in the new page, backgrounds covering it, new layers at its
// centre, the notification posted; one undo takes it all back. A change of
// units alone moves nothing and still posts.
TEST_F(GXWindowSheetCommandsTest, TheSizeSheetResizesCentresAndUndoesAsOneStep)
{
    struct Case
    {
        const char* name;
        QString width, height;
        bool resample;
        qint32 unit;
        bool withBackground;
        QSizeF size;
        QRectF shape;
    };
    const Case cases[] = {
        // 1.5 = min(2, 1.5); the shape's centre (200, 150) keeps its place
        // about the page's centre, scaled: (500, 225).
        {"resampled", QStringLiteral("1600 px"), QStringLiteral("900 px"), true, -1, true, {1600, 900},
         {350, 150, 300, 150}},
        // Without resampling the design (the shape alone) is centred.
        {"centred", QStringLiteral("1000 px"), QString(), false, -1, false, {1000, 600}, {400, 250, 200, 100}},
        // 800 px shows as 11.11 in, which reads back within half a point.
        {"units only", QString(), QString(), true, GXDocumentSetupController::kUnitInches, true, {800, 600},
         {100, 100, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        GX3Layer* background =
            c.withBackground ? addRectangle(GX3Layer::kTagBackgroundLayer, QRectF(0, 0, 800, 600)) : nullptr;
        GX3Layer* shape = addRectangle(0, QRectF(100, 100, 200, 100));
        const QRectF before = shape->bounds();

        endSizeSheet(c.width, c.height, c.resample, true, c.unit);

        EXPECT_NEAR(document->size().width(), c.size.width(), 0.5);
        EXPECT_NEAR(document->size().height(), c.size.height(), 0.5);
        EXPECT_EQ(document->units(), c.unit >= 0 ? c.unit : GXDocumentSetupController::kUnitPixels);
        expectRect(shape->bounds(), c.shape);
        if (background)
            expectRect(background->bounds(), QRectF(QPointF(0, 0), c.size));
        EXPECT_EQ(measurementChanges, 1);
        const QPointF insert = window->editView()->layerInsertPoint();
        EXPECT_NEAR(insert.x(), document->size().width() / 2, 1e-6);
        EXPECT_NEAR(insert.y(), document->size().height() / 2, 1e-6);

        document->undoManager()->undo();
        EXPECT_EQ(document->size(), QSizeF(800, 600));
        EXPECT_EQ(document->units(), GXDocumentSetupController::kUnitPixels);
        expectRect(shape->bounds(), before);
        if (background)
            expectRect(background->bounds(), QRectF(0, 0, 800, 600));
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

// Cancel leaves the document, its history and its observers alone.
TEST_F(GXWindowSheetCommandsTest, ACancelledSizeSheetChangesNothing)
{
    GX3Layer* shape = addRectangle(0, QRectF(100, 100, 200, 100));
    endSizeSheet(QStringLiteral("1600 px"), QStringLiteral("900 px"), true, false);
    EXPECT_EQ(document->size(), QSizeF(800, 600));
    EXPECT_EQ(shape->bounds(), QRectF(100, 100, 200, 100));
    EXPECT_EQ(measurementChanges, 0);
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// The toolbar's button and the File menu's item open the same sheet, made once
// for the window.
TEST_F(GXWindowSheetCommandsTest, TheToolbarButtonOpensTheWindowsSizeSheet)
{
    QToolButton* button = window->documentSizeButtonWidget();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Document Size"));
    button->click();
    GXDocumentSetupController* sheet = window->documentSetupController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->widthTextField()->text(), QStringLiteral("800 px"));
    sheet->cancelButton();
    // File > Document Setup... reaches this window's sheet.
    QAction* item = GXMainMenu::findItem(window->menuBar(), "documentSetup:");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(window->documentSetupController(), sheet);
    EXPECT_TRUE(sheet->window()->isVisible());
    sheet->cancelButton();

    GXWindowController empty;
    GXCommandState state;
    ASSERT_TRUE(empty.validateCommand("documentSetup:", state));
    EXPECT_FALSE(state.enabled);
}

// A square redrawn as a wide oval keeps its area and centre and takes the
// oval's proportions; undo gives back the old content and bounds under
// "Edit Shape".
TEST_F(GXWindowSheetCommandsTest, EditShapeKeepsAreaAndCentreAndUndoes)
{
    document->setUnits(GXDocumentSetupController::kUnitInches);
    GX3Layer* square = addRectangle(0, QRectF(100, 100, 200, 200));
    GX3DataSource* oldSource = square->dataSource();
    window->editView()->setCurrentLayerIndex(0);
    QAction sender;
    ASSERT_TRUE(run("editIcons:", &sender));

    ASSERT_TRUE(editor.window()->isVisible());
    EXPECT_FALSE(editor.bezierPath().isEmpty());
    EXPECT_EQ(editor.horizontalRuler()->measurementUnits(), QStringLiteral("Inches"));
    EXPECT_EQ(editor.view()->gridStep(), 72);
    EXPECT_EQ(editor.window()->parentWidget(), window.get());
    EXPECT_EQ(editor.window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->editView()->ptOperation(), 0);

    endShapeEditor(editor, BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 200, 100)), 1);
    EXPECT_FALSE(editor.window()->isVisible());
    EXPECT_NE(square->dataSource(), oldSource);
    EXPECT_FALSE(square->dataSource()->isTextSource());
    const QRectF fitted = square->bounds();
    EXPECT_NEAR(fitted.width() * fitted.height(), 40000, 1e-3);
    EXPECT_NEAR(fitted.width() / fitted.height(), 2, 1e-6);
    EXPECT_NEAR(fitted.center().x(), 200, 1e-6);
    EXPECT_NEAR(fitted.center().y(), 200, 1e-6);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Edit Shape"));

    document->undoManager()->undo();
    EXPECT_EQ(square->dataSource()->sourceType(), oldSource->sourceType());
    EXPECT_EQ(square->bounds(), QRectF(100, 100, 200, 200));
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// What the editor hands back is dropped when it was cancelled, when it has
// no width or height to fit the layer to (a line, nothing drawn), or when
// the selection is gone.
TEST_F(GXWindowSheetCommandsTest, AnEditorResultThatCannotBeFittedLeavesTheLayerAsItIs)
{
    BezierPath line;
    line.moveTo(QPointF(0, 50));
    line.lineTo(QPointF(200, 50));
    struct Case
    {
        const char* name;
        int code;
        BezierPath result;
        bool deselect;
    };
    const Case cases[] = {
        {"cancelled", 0, BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 200, 100)), false},
        {"a line", 1, line, false},
        {"nothing drawn", 1, BezierPath(), false},
        {"no selection left", 1, BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 200, 100)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        GX3Layer* square = addRectangle(0, QRectF(100, 100, 200, 200));
        GX3DataSource* oldSource = square->dataSource();
        window->editView()->setCurrentLayerIndex(0);
        window->editIcons(nullptr);
        ASSERT_TRUE(editor.window()->isVisible());
        if (c.deselect)
            window->editView()->setSelectedLayerIndexes(IndexSet{});
        endShapeEditor(editor, c.result, c.code);
        EXPECT_EQ(square->dataSource(), oldSource);
        EXPECT_EQ(square->bounds(), QRectF(100, 100, 200, 200));
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

// A layer whose source takes no transformation (a pen path) goes to the
// canvas's pen tool, in its move operation on that layer, instead of the
// shape editor.
TEST_F(GXWindowSheetCommandsTest, EditIconsOnAnUntransformableSourceSwitchesThePenToolToMove)
{
    GX3Layer* layer = addRectangle(0, QRectF(100, 100, 200, 200));
    layer->dataSource()->setAllowTranformation(false);
    window->editView()->setCurrentLayerIndex(0);
    QAction sender;
    ASSERT_TRUE(run("editIcons:", &sender));
    EXPECT_EQ(window->editView()->ptOperation(), 4);
    EXPECT_EQ(window->editView()->ptOperationLayer(), layer);
    EXPECT_FALSE(editor.window()->isVisible());

    // Nothing selected: neither (the selection change ends the tool).
    window->editView()->setSelectedLayerIndexes(IndexSet{});
    window->editIcons(&sender);
    EXPECT_EQ(window->editView()->ptOperation(), 0);
    EXPECT_FALSE(editor.window()->isVisible());
}

// The editor starts from the data provider's outline at the layer's size
// for a 2D layer, from the union of the content's own outlines for a 3D one.
TEST_F(GXWindowSheetCommandsTest, TheEditorStartsFromTheLayersOutline)
{
    for (const bool is3D : {false, true}) {
        SCOPED_TRACE(is3D ? "3D" : "2D");
        fresh();
        GX3Layer* layer = addRectangle(0, QRectF(100, 100, 300, 150));
        if (is3D)
            layer->init3D();
        window->editView()->setCurrentLayerIndex(0);
        window->editIcons(nullptr);
        ASSERT_TRUE(editor.window()->isVisible());
        // Fitted into the 600 x 450 view inset by a tenth of each side.
        const QSizeF expected = is3D ? QSizeF(360, 360) : QSizeF(480, 240);
        EXPECT_NEAR(editor.bezierPath().bounds().width(), expected.width(), 1e-3);
        EXPECT_NEAR(editor.bezierPath().bounds().height(), expected.height(), 1e-3);
        endShapeEditor(editor, editor.bezierPath(), 0);
    }
}
