#include "Sources/Window/Document/GXGeneralWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The base window with its canvas in a scroll view of a chosen size; it
// records the selection steps a swipe asks for.
class ZoomWindow : public GXGeneralWindowController
{
public:
    explicit ZoomWindow(GX3Document* document, QSize area = QSize(600, 400))
    {
        resize(area + QSize(20, 20));
        editScrollView()->setGeometry(QRect(QPoint(0, 0), area));
        attachDocument(document);
    }
    ~ZoomWindow() override { releaseSelection(); }
    void selectNextLayer(QObject* sender) override { steps.append(sender == this ? 1 : 0); }
    void selectPreviousLayer(QObject* sender) override { steps.append(sender == this ? -1 : 0); }
    double zoomFactor() const { return 1.0 / editView()->currentScale(); }
    QList<int> steps;
};

class GXWindowZoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    static std::unique_ptr<GX3Document> makeDocument(QSizeF size, int layers = 1)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(size);
        for (int i = 0; i < layers; ++i)
            document->addLayer(GX3Layer::defaultLayer3D(false, size));
        return document;
    }

    static void sendGesture(QWidget* target, Qt::NativeGestureType type, double value)
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                                  QPointF(10, 10), QPointF(10, 10), value, QPointF());
        QApplication::sendEvent(target, &event);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

// Zoom In multiplies by 1.25, Zoom Out by 0.8; above 1 the slider holds
// the compressed position (2 + z) / 3.
TEST_F(GXWindowZoomTest, StepsZoomAndTheSliderShowsTheCompressedPosition)
{
    struct Case
    {
        QList<QByteArray> commands;
        double zoom;
        double slider;
    };
    const QList<Case> cases{
        {{"zoomIn:"}, 1.25, 3.25 / 3.0},
        {{"zoomIn:", "zoomIn:"}, 1.5625, 1.1875},
        {{"zoomOut:"}, 0.8, 0.8},
        {{"zoomIn:", "zoomOut:"}, 1.0, 1.0},
        {{"zoomIn:", "zoomIn:", "actualSize:"}, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.join(' ').constData());
        std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
        ZoomWindow window(document.get());
        for (const QByteArray& command : c.commands) {
            GXCommandState state;
            ASSERT_TRUE(window.validateCommand(command, state));
            ASSERT_TRUE(state.enabled);
            window.performCommand(command, nullptr);
        }
        EXPECT_NEAR(window.zoomFactor(), c.zoom, 1e-9);
        EXPECT_NEAR(window.zoomSlider()->doubleValue(), c.slider, 1e-9);
        EXPECT_NEAR(window.zoomValue(), c.zoom, 1e-9);
    }
}

// The slider's value, a control's value or a number: snapped within 5 % of
// 1, at least 0.1, ignored above 7.5; the slider always ends at the
// position of the factor, so its own value reads back as the same factor.
TEST_F(GXWindowZoomTest, ZoomToAValueSnapsLimitsAndKeepsTheSliderCompressed)
{
    struct Case
    {
        double value;
        bool fromZoomSlider; // the value is the slider's factor
        double zoom;
        double slider;
    };
    const QList<Case> cases{
        {1.03, false, 1.0, 1.0},
        {0.96, false, 1.0, 1.0},
        {1.03, true, 1.0, 1.0},
        {0.9, false, 0.9, 0.9},
        {2.0, false, 2.0, 4.0 / 3.0},
        {2.0, true, 2.0, 4.0 / 3.0},
        {7.5, false, 7.5, 9.5 / 3.0},
        {0.05, false, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.fromZoomSlider ? " slider" : " number"));
        std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
        ZoomWindow window(document.get());
        if (c.fromZoomSlider) {
            window.setZoomValue(c.value);
            window.performCommand("zoom:", window.zoomSlider());
        } else {
            QAction item;
            item.setProperty("value", c.value);
            window.performCommand("zoom:", &item);
        }
        EXPECT_NEAR(window.zoomFactor(), c.zoom, 1e-9);
        EXPECT_NEAR(window.zoomSlider()->doubleValue(), c.slider, 1e-9);
    }

    // A sender without a value, and values outside the range, leave the zoom.
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
    ZoomWindow window(document.get());
    QAction bare;
    window.zoom(&bare);
    EXPECT_DOUBLE_EQ(window.zoomFactor(), 1.0);
    for (const double value : {0.05, 7.6, 100.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        window.zoomToValue(value);
        EXPECT_DOUBLE_EQ(window.zoomFactor(), 1.0) << value;
    }
    window.zoomToValue(0.1);
    EXPECT_DOUBLE_EQ(window.zoomFactor(), 0.1);
}

// Zoom to Fit leaves a tenth of the document free; out of range only the
// slider moves.
TEST_F(GXWindowZoomTest, ZoomToFitLeavesATenthFree)
{
    struct Case
    {
        QSizeF document;
        QSize area;
        double zoom;
    };
    const QList<Case> cases{
        {{1000, 500}, {1100, 1100}, 1.0},
        {{1000, 500}, {1100, 275}, 0.5},
        {{500, 1000}, {2200, 1100}, 1.0},
        // 11 × 11 fits at 10 × 10 for 100 × 100: beyond 7.5 the zoom stays.
        {{10, 10}, {1100, 1100}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.document.width() << "x" << c.document.height());
        std::unique_ptr<GX3Document> document = makeDocument(c.document);
        ZoomWindow window(document.get(), c.area);
        window.performCommand("zoomToFit:", nullptr);
        EXPECT_NEAR(window.zoomFactor(), c.zoom, 1e-9);
        EXPECT_NEAR(window.zoomValue(), std::min(window.zoomToFitValue(), window.maximumZoomValue), 1e-9);
    }
}

// Zoom In stops before the longer side passes 20000 points on screen (past
// 7.5), Zoom Out before it falls below 32.
TEST_F(GXWindowZoomTest, StepsStopAtTheScreenLengthLimits)
{
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
    ZoomWindow window(document.get());
    for (int i = 0; i < 100; ++i)
        window.zoomIn();
    const double in = window.zoomFactor();
    EXPECT_GT(in, window.maximumZoomValue);
    EXPECT_LE(540.0 * in, 20000.0);
    EXPECT_GT(540.0 * in * 1.25, 20000.0);

    for (int i = 0; i < 200; ++i)
        window.zoomOut();
    const double out = window.zoomFactor();
    EXPECT_GE(540.0 * out, 32.0);
    EXPECT_LT(540.0 * out * 0.8, 32.0);
}

// The point in the middle of the visible area stays there.
TEST_F(GXWindowZoomTest, ZoomingKeepsTheVisibleCentre)
{
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(3000, 2000));
    ZoomWindow window(document.get(), QSize(500, 400));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.zoomToValue(1.0);
    window.editScrollView()->horizontalScrollBar()->setValue(700);
    window.editScrollView()->verticalScrollBar()->setValue(900);
    for (const char* name : {"zoomIn:", "zoomIn:", "zoomOut:", "actualSize:"}) {
        const QByteArray command(name);
        SCOPED_TRACE(name);
        const QPointF centre = window.editView()->viewingCenter();
        window.performCommand(command, nullptr);
        // Within a screen point or so.
        EXPECT_NEAR(window.editView()->viewingCenter().x(), centre.x(), 1.5 * window.editView()->currentScale());
        EXPECT_NEAR(window.editView()->viewingCenter().y(), centre.y(), 1.5 * window.editView()->currentScale());
    }
}

// A pinch moves the slider by magnification / 2 and zooms to the factor
// the new position stands for; the end of the gesture drops the canvas's
// drag information.
TEST_F(GXWindowZoomTest, MagnifyMovesTheSliderAndZoomsToItsFactor)
{
    struct Case
    {
        double magnification;
        double zoom;
        double slider;
    };
    const QList<Case> cases{
        {0.1, 1.15, 1.05},
        {0.02, 1.0, 1.0}, // position 1.01 stands for 1.03: snapped
        {-0.2, 0.9, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnification);
        std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
        ZoomWindow window(document.get());
        sendGesture(window.editView(), Qt::BeginNativeGesture, 0);
        sendGesture(window.editView(), Qt::ZoomNativeGesture, c.magnification);
        EXPECT_EQ(window.gestureState(), 2);
        EXPECT_NEAR(window.zoomFactor(), c.zoom, 1e-9);
        EXPECT_NEAR(window.zoomSlider()->doubleValue(), c.slider, 1e-9);
        window.editView()->dragInfo()[QStringLiteral("type")] = QStringLiteral("dragLayer");
        sendGesture(window.editView(), Qt::EndNativeGesture, 0);
        EXPECT_EQ(window.gestureState(), 0);
        EXPECT_TRUE(window.editView()->dragInfo().isEmpty());
    }

    // Two pinches in a row continue from the slider's position.
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
    ZoomWindow window(document.get());
    sendGesture(window.editScrollView()->viewport(), Qt::ZoomNativeGesture, 0.2);
    sendGesture(window.editScrollView()->viewport(), Qt::ZoomNativeGesture, 0.2);
    EXPECT_NEAR(window.zoomSlider()->doubleValue(), 1.2, 1e-9);
    EXPECT_NEAR(window.zoomFactor(), 1.6, 1e-9);
}

// A swipe with a negative horizontal delta (angle 0) selects the next layer
// above, any other the one below.
TEST_F(GXWindowZoomTest, SwipeStepsTheSelection)
{
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300), 3);
    ZoomWindow window(document.get());
    for (const double angle : {0.0, 180.0, 90.0, 270.0})
        sendGesture(window.editView(), Qt::SwipeNativeGesture, angle);
    EXPECT_EQ(window.steps, (QList<int>{1, -1, -1, -1}));
}

// The toolbar's slider and buttons and the View menu's commands of the
// document window.
TEST_F(GXWindowZoomTest, DocumentWindowZoomsFromItsSliderAndCommands)
{
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
    GXWindowController window;
    window.setDocument(document.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const double fitted = 1.0 / window.editView()->currentScale();
    EXPECT_NEAR(fitted, std::min(window.zoomToFitValue(), window.maximumZoomValue), 1e-9);

    window.performCommand("actualSize:", nullptr);
    EXPECT_DOUBLE_EQ(window.editView()->currentScale(), 1.0);
    window.performCommand("zoomIn:", nullptr);
    EXPECT_DOUBLE_EQ(1.0 / window.editView()->currentScale(), 1.25);

    // A key on the slider moves its position by 1 % of the track; the zoom
    // follows the factor that position stands for.
    window.zoomSlider()->setFocus();
    QTest::keyClick(window.zoomSlider(), Qt::Key_Right);
    EXPECT_NEAR(1.0 / window.editView()->currentScale(), window.zoomValue(), 1e-9);
    EXPECT_GT(window.zoomValue(), 1.25);

    // Resizing the window keeps the zoom.
    const double zoom = 1.0 / window.editView()->currentScale();
    window.resize(window.size() + QSize(120, 80));
    QApplication::processEvents();
    EXPECT_NEAR(1.0 / window.editView()->currentScale(), zoom, 1e-9);

    // Also a zoom that Zoom In took past the slider's end.
    for (int i = 0; i < 12; ++i)
        window.zoomIn();
    const double far = 1.0 / window.editView()->currentScale();
    ASSERT_GT(far, window.maximumZoomValue);
    window.resize(window.size() - QSize(60, 40));
    QApplication::processEvents();
    EXPECT_NEAR(1.0 / window.editView()->currentScale(), far, 1e-9);

    window.performCommand("zoomToFit:", nullptr);
    EXPECT_NEAR(1.0 / window.editView()->currentScale(), std::min(window.zoomToFitValue(), window.maximumZoomValue),
                1e-9);
}

// The View menu's zoom items reach the window through the commands router,
// enabled with a document; the toolbar's + and − buttons step the zoom.
TEST_F(GXWindowZoomTest, ViewMenuAndToolbarButtonsZoom)
{
    std::unique_ptr<GX3Document> document = makeDocument(QSizeF(540, 300));
    GXWindowController window;
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GXCommandsRouter* router = GXCommandsRouter::shared();
    auto item = [&window](const char* action) { return GXMainMenu::findItem(window.menuBar(), action); };
    for (const char* action : {"zoomIn:", "zoomOut:", "actualSize:", "zoomToFit:"}) {
        ASSERT_NE(item(action), nullptr) << action;
        EXPECT_TRUE(router->validateItem(item(action)).enabled) << action;
    }
    auto zoom = [&window] { return 1.0 / window.editView()->currentScale(); };

    item("actualSize:")->trigger();
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
    item("zoomIn:")->trigger();
    EXPECT_DOUBLE_EQ(zoom(), 1.25);
    item("zoomOut:")->trigger();
    item("zoomOut:")->trigger();
    EXPECT_DOUBLE_EQ(zoom(), 0.8);
    item("zoomToFit:")->trigger();
    EXPECT_NEAR(zoom(), std::min(window.zoomToFitValue(), window.maximumZoomValue), 1e-9);

    window.actualSize();
    QToolButton* plus = nullptr;
    QToolButton* minus = nullptr;
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        if (button->toolTip() == QStringLiteral("Zoom In"))
            plus = button;
        else if (button->toolTip() == QStringLiteral("Zoom Out"))
            minus = button;
    }
    ASSERT_NE(plus, nullptr);
    ASSERT_NE(minus, nullptr);
    plus->click();
    EXPECT_DOUBLE_EQ(zoom(), 1.25);
    EXPECT_NEAR(window.zoomSlider()->doubleValue(), 3.25 / 3.0, 1e-9);
    minus->click();
    minus->click();
    EXPECT_DOUBLE_EQ(zoom(), 0.8);

    // Without a document nothing zooms.
    GXWindowController empty;
    GXCommandState state;
    ASSERT_TRUE(empty.validateCommand("zoomIn:", state));
    EXPECT_FALSE(state.enabled);
}
