// The canvas of a document window opened through the application, driven
// as a person drives it: the stroke switched on around text, a spray fill
// blended in Screen and given larger cells, Ctrl with the wheel and the
// plain wheel, Ctrl+D, and the zoom slider's drag.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Animation/CALayer.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXImageSprayFilter.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

const QColor kInk(40, 40, 40);
const QColor kStroke(220, 20, 20);

class GXCanvasRoadTest : public WindowRoadTest
{
protected:
    GXWindowController* openDesign(GXApplicationUI& ui, const std::function<void(GX3Document&)>& fill,
                                   const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        fill(design);
        const QString path = save(design, name);
        return path.isEmpty() ? nullptr : open(ui, path);
    }

    // Sends a wheel turn of `notches` to a widget (the canvas, or the
    // viewport a plain turn reaches when the canvas passes it on) at a point.
    static void turnWheel(QWidget* widget, QPoint at, double notches, Qt::KeyboardModifiers modifiers)
    {
        const QPoint delta(0, int(std::lround(notches * 120)));
        QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }

    // Closes the window without the question about unsaved changes.
    static void closeUnsaved(GXWindowController* window)
    {
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
};

} // namespace

// Text whose first and last letters touch the layer's frame: switching the
// stroke on shows its rings whole beyond the frame, without a glow.
TEST_F(GXCanvasRoadTest, TheStrokeSwitchShowsWholeRingsBeyondTheFrame)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(
        ui,
        [](GX3Document& design) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
            const QVariantMap attributes{
                {AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("DejaVu Sans"), 96))}};
            qobject_cast<GX3TextDataSource*>(layer->dataSource())
                ->setText(AttributedString(QStringLiteral("HIH"), attributes));
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->gradientUnit()->setColor(kInk);
            style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(kStroke, 8.0)});
            style->strokeUnit()->setIsStroke(false);
            design.addLayer(layer);
        },
        QStringLiteral("Stroke.gyx4"));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    GX3StrokeUnit* stroke = layer->styleUnit2D()->strokeUnit();
    // At actual size and zoomed out, where the rings' blur reaches further
    // in points.
    for (const double zoom : {1.0, 0.5}) {
        SCOPED_TRACE(zoom);
        window->zoom(zoom);
        stroke->setIsStroke(false);
        settle();
        const QImage plain = shot(window);
        stroke->setIsStroke(true);
        settle();
        const QImage stroked = shot(window);
        const QRectF frame = layer->bounds();
        const int height = stroked.height();
        // The H's stems touch the frame's left and right sides: the outer
        // ring lies a few points beyond them, all along the stems.
        int beyond = 0;
        int rows = 0;
        for (double y = frame.top() + frame.height() * 0.3; y < frame.top() + frame.height() * 0.7; y += 4) {
            ++rows;
            for (const double x : {frame.left() - 3.0, frame.right() + 3.0}) {
                const QColor shown = stroked.pixelColor(int(x), height - int(y));
                const QColor before = plain.pixelColor(int(x), height - int(y));
                if (shown.red() > 150 && shown.green() < 90 && before != shown)
                    ++beyond;
            }
        }
        ASSERT_GT(rows, 0);
        EXPECT_EQ(beyond, 2 * rows);
    }
    window->close();
}

// A spray blended in Screen composes its pictures in Screen, and larger
// cells grow the display layer.
TEST_F(GXCanvasRoadTest, ASprayFollowsTheScreenBlendAndItsCellSize)
{
    GXApplicationUI ui;
    const QString brush = QStringLiteral("Spray/dot.png");
    GXWindowController* window = openDesign(
        ui,
        [&](GX3Document& design) {
            const QString file = QDir(GXWorkspace::getSandboxResourcesPath()).filePath(brush);
            QDir().mkpath(QFileInfo(file).absolutePath());
            QImage dot(QSize(10, 10), QImage::Format_ARGB32);
            dot.fill(QColor(40, 80, 200));
            ASSERT_TRUE(dot.save(file, "PNG"));
            std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(200, 150, 160, 100));
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->setFillType(GX3StyleUnit2D::FillPictureSpray);
            style->pictureSprayUnit()->setDataRefArray({brush});
            style->pictureSprayUnit()->setCellSize(0.1);
            design.addLayer(layer);
        },
        QStringLiteral("Spray.gyx4"));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    GX3PictureSprayUnit* spray = layer->styleUnit2D()->pictureSprayUnit();
    CALayer* shown = window->editView()->findDrawingLayerForGXLayer(layer);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(spray->useScreenMode());
    shot(window);
    EXPECT_FALSE(spray->sprayFilter().value(GXImageSprayFilter::inputScreenModeKey).toBool());

    const qint64 screen = GXWorkspace::compositingFilters().indexOf(QStringLiteral("CIScreenBlendMode"));
    ASSERT_GT(screen, 0);
    layer->setCompositeOperation(screen);
    settle();
    EXPECT_TRUE(spray->useScreenMode());
    EXPECT_EQ(shown->compositingFilter(), QStringLiteral("CIScreenBlendMode"));
    // The layer's own picture is composed anew, its pictures in Screen.
    shot(window);
    EXPECT_TRUE(spray->sprayFilter().value(GXImageSprayFilter::inputScreenModeKey).toBool());
    layer->setCompositeOperation(0);
    settle();
    EXPECT_FALSE(spray->useScreenMode());

    const QSizeF small = shown->bounds().size();
    spray->setCellSize(0.4);
    settle();
    EXPECT_GT(shown->bounds().width(), small.width());
    EXPECT_GT(shown->bounds().height(), small.height());
    const QSizeF expected =
        layer->styleUnit2D()
            ->drawingBounds(QRectF(layer->originPoint(), layer->size()), GX3StyleUnit2D::kDisplayLayerBounds)
            .size();
    EXPECT_NEAR(shown->bounds().width(), expected.width() + 1.0 / shown->contentsScale(), 1e-9);
    EXPECT_NEAR(shown->bounds().height(), expected.height() + 1.0 / shown->contentsScale(), 1e-9);
    window->close();
}

// Ctrl with the wheel zooms about the pointer, a notch a step of the View
// menu's; the plain wheel scrolls and leaves the zoom alone.
TEST_F(GXCanvasRoadTest, CtrlWheelZoomsAboutThePointerAndThePlainWheelScrolls)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(
        ui, [](GX3Document& design) { design.addLayer(core3test::rectangleLayer(QRectF(100, 100, 200, 150))); },
        QStringLiteral("Wheel.gyx4"));
    ASSERT_NE(window, nullptr);
    GXView* canvas = window->editView();
    // Zoomed in, so that the canvas can scroll either way.
    window->zoom(2.0);
    const QPointF target = canvas->visibleDocumentRect().center() + QPointF(30, 20); // document units
    const QPoint at = canvas->documentToWidget().map(target).toPoint();
    QWidget* viewport = window->editScrollView()->viewport();
    const QPoint pointer = viewport->mapFromGlobal(canvas->mapToGlobal(at));

    turnWheel(canvas, at, 1, Qt::ControlModifier);
    settle();
    EXPECT_NEAR(1.0 / canvas->currentScale(), 2.5, 1e-9);
    EXPECT_NEAR(window->zoomValue(), 2.5, 1e-9);
    // The document point stays under the pointer (within a pixel or two).
    const QPointF under =
        canvas->documentToWidget().inverted().map(QPointF(canvas->mapFromGlobal(viewport->mapToGlobal(pointer))));
    EXPECT_NEAR(under.x(), target.x(), 2.0);
    EXPECT_NEAR(under.y(), target.y(), 2.0);

    const QPoint now = canvas->documentToWidget().map(target).toPoint();
    turnWheel(canvas, now, -2, Qt::ControlModifier);
    settle();
    EXPECT_NEAR(1.0 / canvas->currentScale(), 1.6, 1e-9);

    // The zoom stays within the slider's range however far the wheel turns.
    turnWheel(canvas, canvas->documentToWidget().map(target).toPoint(), -40, Qt::ControlModifier);
    settle();
    EXPECT_NEAR(1.0 / canvas->currentScale(), GXGeneralWindowController::minimumZoomValue, 1e-9);

    // The plain wheel scrolls a canvas larger than its window.
    for (int i = 0; i < 20; ++i)
        window->performCommand("zoomIn:", nullptr);
    const double zoom = 1.0 / canvas->currentScale();
    QScrollBar* bar = window->editScrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    turnWheel(viewport, QPoint(viewport->width() / 2, viewport->height() / 2), -1, Qt::NoModifier);
    settle();
    EXPECT_GT(bar->value(), scrolled);
    EXPECT_DOUBLE_EQ(1.0 / canvas->currentScale(), zoom);
    window->close();
}

// Ctrl+D duplicates the selected layer: one command claims the key.
TEST_F(GXCanvasRoadTest, CtrlDDuplicatesTheSelection)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(
        ui, [](GX3Document& design) { design.addLayer(core3test::rectangleLayer(QRectF(100, 100, 200, 150))); },
        QStringLiteral("Duplicate.gyx4"));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    window->editView()->setSelectedLayerIndexes({0});
    window->editView()->setFocus();
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+D")));
    settle();
    EXPECT_EQ(document->layerCount(), 2);
    EXPECT_EQ(window->editView()->selectedLayerIndexes(), IndexSet{1});
    closeUnsaved(window);
}

// The zoom slider's drag brackets a fast zoom on the canvas, which keeps the
// scale it started from; the show-effects switch is read from the
// preferences and the canvas always shows the effects.
TEST_F(GXCanvasRoadTest, TheZoomSliderDragAndTheShowEffectsSwitch)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(
        ui, [](GX3Document& design) { design.addLayer(core3test::rectangleLayer(QRectF(100, 100, 200, 150))); },
        QStringLiteral("Slider.gyx4"));
    ASSERT_NE(window, nullptr);
    GXView* canvas = window->editView();
    EXPECT_FALSE(canvas->isFastZoomDragging());
    EXPECT_DOUBLE_EQ(canvas->composeScale(), 1.0);
    window->performCommand("zoomOut:", nullptr);
    const double started = canvas->currentScale();

    GXSlider* slider = window->zoomSlider();
    emit slider->gestureStarted();
    EXPECT_TRUE(canvas->isFastZoomDragging());
    EXPECT_DOUBLE_EQ(canvas->composeScale(), started);
    emit slider->gestureEnded();
    EXPECT_FALSE(canvas->isFastZoomDragging());
    EXPECT_DOUBLE_EQ(canvas->composeScale(), started);

    // The switch a new canvas keeps is the preference's; the canvas's
    // setter changes it; the effects show whatever it holds.
    for (const bool preference : {false, true}) {
        SCOPED_TRACE(preference);
        GXPreferencesController::setShowEffects(preference);
        GXView fresh;
        EXPECT_EQ(fresh.storedShowEffects(), preference);
        EXPECT_TRUE(fresh.showEffects());
        fresh.setShowEffects(!preference);
        EXPECT_EQ(fresh.storedShowEffects(), !preference);
    }
    GXPreferencesController::setShowEffects(true);
    window->close();
}
