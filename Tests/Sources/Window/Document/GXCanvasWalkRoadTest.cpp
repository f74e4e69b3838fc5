// A new user's walk over the canvas of a document window opened through the
// application: a title shrunk with a corner handle is still picked on its
// letters, over the shape behind it; the canvas after the shrink shows no
// leftover of the old shadow; a copied layer pastes onto the visible page;
// and with the recorder strip open the arrow keys still nudge the layer
// chosen in the layers list.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Text/AttributedString.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Window/Animation/GXRecorderStrip.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QColor kStarColour(230, 180, 20);
const QColor kTitleColour(30, 60, 200);

class GXCanvasWalkRoadTest : public WindowRoadTest
{
protected:
    // A page of 600 × 400: a star (index 0) and in front of it a title in
    // large letters with a stroke and a drop shadow (index 1), written as a
    // package into the folder.
    QString writeTitleOverStar()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        std::shared_ptr<GX3Layer> star = GX3Layer::defaultLayer3D(false, design.size());
        star->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(kStarShape)));
        star->setBounds(QRectF(150, 60, 300, 280));
        star->styleUnit2D()->gradientUnit()->setColor(kStarColour);
        design.addLayer(star);

        std::shared_ptr<GX3Layer> title = GX3Layer::defaultLayer3D(false, design.size());
        const QVariantMap attributes{
            {AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("DejaVu Sans"), 96))}};
        qobject_cast<GX3TextDataSource*>(title->dataSource())
            ->setText(AttributedString(QStringLiteral("TITLE"), attributes));
        GX3StyleUnit2D* style = title->styleUnit2D();
        style->gradientUnit()->setColor(kTitleColour);
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 4.0)});
        style->strokeUnit()->setIsStroke(true);
        style->setIsShadow(true);
        style->shadowUnit()->setColor(QColor(0, 0, 0, 220));
        style->shadowUnit()->setOffset(12);
        style->shadowUnit()->setBlur(4);
        title->setBounds(QRectF(60, 120, 480, 160));
        design.addLayer(title);
        return save(design, QStringLiteral("Title.gyx4"));
    }

    // Drags the handle of that orientation of the only selected layer by
    // `by` document units, as a person drags it with the mouse.
    static bool dragHandle(GXWindowController* window, qint64 orientation, const QPointF& by)
    {
        GXView* canvas = window->editView();
        GX3Layer* layer = canvas->currentLayer();
        if (!layer)
            return false;
        const std::optional<GXDot> dot = GX3LayerHandles::rectTransformDotWithOrientation(*layer, orientation);
        if (!dot)
            return false;
        const QPointF from = layer->originPoint() + dot->point();
        const QPointF to = from + by;
        const auto at = [canvas](const QPointF& point) { return canvas->documentToWidget().map(point).toPoint(); };
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(canvas, at(from + by * (step / 4.0)));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(to));
        settle();
        return true;
    }

    // A point of the document on the letters of the text layer: on the
    // outline of a fresh copy of the layer, whose outline no cache has seen.
    static std::optional<QPointF> pointOnLetters(const GX3Layer& layer)
    {
        const std::unique_ptr<GX3Layer> fresh = layer.copy();
        const std::optional<BezierPath> outline = fresh->dataProvider2D()->bezierPathForSize(fresh->size());
        if (!outline)
            return std::nullopt;
        const QRectF box = outline->bounds();
        // Near the middle of the letters, where a person aims.
        std::optional<QPointF> best;
        double bestDistance = 0;
        for (double y = box.top(); y < box.bottom(); y += 1)
            for (double x = box.left(); x < box.right(); x += 1) {
                const QPointF local(x, y);
                if (!outline->containsPoint(local))
                    continue;
                const QPointF d = local - box.center();
                const double distance = d.x() * d.x() + d.y() * d.y();
                if (!best || distance < bestDistance) {
                    best = local;
                    bestDistance = distance;
                }
            }
        if (!best)
            return std::nullopt;
        return layer.originPoint() + *best;
    }

    // The canvas of a window opened fresh on copies of the document's
    // layers: what the canvas shows when nothing was drawn before.
    QImage freshShot(GXApplicationUI& ui, const GX3Document& document, const QString& name)
    {
        GX3Document copy;
        copy.setWritesPreviews(false);
        copy.setSize(document.size());
        for (const auto& layer : document.layers())
            copy.addLayer(std::shared_ptr<GX3Layer>(layer->copy()));
        GXWindowController* window = open(ui, save(copy, name));
        if (!window)
            return QImage();
        const QImage shown = shot(window);
        window->close();
        return shown;
    }

    static constexpr qint32 kStarShape = compFivePointStar;
};

} // namespace

// The title shrunk with its top right handle is picked on its letters, over
// the star behind it: a click selects it, a drag moves it and not the star.
TEST_F(GXCanvasWalkRoadTest, AShrunkTitleIsPickedOnItsLettersOverTheShapeBehind)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeTitleOverStar());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GXView* canvas = window->editView();
    GX3Layer* star = document->layerAtIndex(0);
    GX3Layer* title = document->layerAtIndex(1);
    shot(window);

    canvas->setSelectedLayerIndexes(IndexSet{1});
    settle();
    const QSizeF before = title->size();
    ASSERT_TRUE(dragHandle(window, GXDot::DT_RIGHT | GXDot::DT_TOP, QPointF(-180, -60)));
    ASSERT_LT(title->size().width(), before.width() - 50);
    ASSERT_LT(title->size().height(), before.height() - 10);
    shot(window);

    const std::optional<QPointF> onLetters = pointOnLetters(*title);
    ASSERT_TRUE(onLetters);
    EXPECT_EQ(canvas->pickLayer(*onLetters), 1) << onLetters->x() << ", " << onLetters->y();

    // A click there, with nothing selected, selects the title.
    canvas->setSelectedLayerIndexes(IndexSet());
    const QPoint widget = canvas->documentToWidget().map(*onLetters).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widget);
    settle();
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});

    // A drag from there moves the title; the star stays.
    const QPointF titleAt = title->originPoint();
    const QPointF starAt = star->originPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, widget);
    QTest::mouseMove(canvas, widget + QPoint(10, 0));
    QTest::mouseMove(canvas, widget + QPoint(20, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, widget + QPoint(20, 0));
    settle();
    EXPECT_GT(title->originPoint().x(), titleAt.x() + 10);
    EXPECT_EQ(star->originPoint(), starAt);
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// Select All and a drag of the selection move the star and the title, and
// Undo moves them back; the title, a styled text layer, keeps its picture
// through both (its display layer shows it shifted, nothing is rendered
// again), and the canvas after the undo shows what it showed before the drag.
TEST_F(GXCanvasWalkRoadTest, MovingTheSelectionAndUndoingItRenderNoPictureAgain)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeTitleOverStar());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GXView* canvas = window->editView();
    GX3Layer* star = document->layerAtIndex(0);
    GX3Layer* title = document->layerAtIndex(1);
    const QImage before = shot(window);
    window->selectAll();
    settle();
    ASSERT_EQ(canvas->selectedLayerIndexes(), (IndexSet{0, 1}));
    // The title's pictures asked for.
    const auto* display = qobject_cast<GXCALayer*>(canvas->findDrawingLayerForGXLayer(title));
    ASSERT_NE(display, nullptr);
    const auto renders = [display] {
        return display->renderedImages() + display->droppedImages() + (display->isRenderPending() ? 1 : 0);
    };
    const quint64 rendered = renders();
    const QPointF starAt = star->originPoint();
    const QPointF titleAt = title->originPoint();

    const std::optional<QPointF> onLetters = pointOnLetters(*title);
    ASSERT_TRUE(onLetters);
    const auto at = [canvas](const QPointF& point) { return canvas->documentToWidget().map(point).toPoint(); };
    const QPointF by(40, 20);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(*onLetters));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(canvas, at(*onLetters + by * (step / 4.0)));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(*onLetters + by));
    settle();
    shot(window);
    EXPECT_EQ(star->originPoint(), starAt + by);
    EXPECT_EQ(title->originPoint(), titleAt + by);
    EXPECT_EQ(renders(), rendered);

    document->undoManager()->undo();
    settle();
    const QImage undone = shot(window);
    EXPECT_EQ(star->originPoint(), starAt);
    EXPECT_EQ(title->originPoint(), titleAt);
    EXPECT_EQ(renders(), rendered);
    EXPECT_LE(worstDifference(undone, before), 2);
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// Shrinking the title with its handle leaves no copy of its old shadow
// beside it: the canvas shows what a fresh window on the same layers shows,
// also where the old shadow was.
TEST_F(GXCanvasWalkRoadTest, AShrunkTitleLeavesNoTraceOfItsOldShadow)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeTitleOverStar());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXView* canvas = window->editView();
    GX3Layer* title = document->layerAtIndex(1);
    shot(window);
    const QRectF oldDrawing = GX3Document::extentBoundsForLayers({title});

    canvas->setSelectedLayerIndexes(IndexSet{1});
    settle();
    ASSERT_TRUE(dragHandle(window, GXDot::DT_RIGHT | GXDot::DT_TOP, QPointF(-180, -60)));
    const QImage shown = shot(window);
    const QImage fresh = freshShot(ui, *document, QStringLiteral("Fresh.gyx4"));
    ASSERT_EQ(fresh.size(), shown.size());
    const QRect area = QRectF(oldDrawing.x(), shown.height() - oldDrawing.bottom(), oldDrawing.width(),
                              oldDrawing.height())
                           .toAlignedRect()
                           .intersected(shown.rect().adjusted(2, 2, -2, -2));
    EXPECT_LE(worstDifference(shown.copy(area), fresh.copy(area)), 8);
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}
// Ctrl+C on the title, Ctrl+V in the same document and in another: the copy
// lands on the visible page, centred where the view is, drawn as the
// original is drawn, selected, and the selection frame is the copy's frame.
TEST_F(GXCanvasWalkRoadTest, APastedTitleLandsCentredOnTheVisiblePage)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeTitleOverStar());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXView* canvas = window->editView();
    GX3Layer* title = document->layerAtIndex(1);
    canvas->setSelectedLayerIndexes(IndexSet{1});
    canvas->setFocus();
    settle();
    QTest::keySequence(window, QKeySequence::Copy);
    settle();

    // The other document: an empty page of another size.
    GX3Document other;
    other.setWritesPreviews(false);
    other.setSize(QSizeF(800, 500));
    GXWindowController* second = open(ui, save(other, QStringLiteral("Other.gyx4")));
    ASSERT_NE(second, nullptr);

    for (GXWindowController* target : {window, second}) {
        SCOPED_TRACE(target == window ? "same document" : "another document");
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
        auto* into = qobject_cast<GX3Document*>(target->document());
        GXView* view = target->editView();
        view->setFocus();
        const qsizetype count = into->layerCount();
        const QImage before = shot(target);
        QTest::keySequence(target, QKeySequence::Paste);
        settle();
        ASSERT_EQ(into->layerCount(), count + 1);
        GX3Layer* pasted = into->layerAtIndex(count);
        EXPECT_EQ(view->selectedLayerIndexes(), IndexSet{count});
        // The copy has the original's size, its drawing centred on the
        // centre of the visible part of the page.
        EXPECT_NEAR(pasted->size().width(), title->size().width(), 1e-6);
        EXPECT_NEAR(pasted->size().height(), title->size().height(), 1e-6);
        const QRectF drawn = GX3Document::extentBoundsForLayers({pasted});
        const QPointF centre = view->viewingCenter();
        EXPECT_NEAR(drawn.center().x(), centre.x(), 0.5);
        EXPECT_NEAR(drawn.center().y(), centre.y(), 0.5);
        const QRectF page(QPointF(0, 0), into->size());
        EXPECT_TRUE(page.contains(pasted->bounds())) << pasted->bounds().x() << ", " << pasted->bounds().y();
        // Drawn where its frame is: the canvas changed only within the
        // copy's drawing.
        const QImage after = shot(target);
        QRect changed;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    changed |= QRect(x, after.height() - 1 - y, 1, 1);
        EXPECT_TRUE(drawn.adjusted(-2, -2, 2, 2).contains(QRectF(changed)))
            << changed.x() << ", " << changed.y() << ", " << changed.width() << " x " << changed.height();
    }
    document->updateChangeCount(Document::ChangeType::Cleared);
    second->document()->updateChangeCount(Document::ChangeType::Cleared);
    second->close();
    window->close();
}

// With the recorder strip open and its buttons used, a layer chosen in the
// layers list takes Shift with the arrow keys: five screen points a press.
TEST_F(GXCanvasWalkRoadTest, WithTheRecorderStripOpenTheArrowKeysNudgeTheLayerChosenInTheList)
{
    defaults->setBool(true, QStringLiteral("HideAnimationAnnotationPanelObject"));
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeTitleOverStar());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXView* canvas = window->editView();
    QTest::mouseClick(window->recordingButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(window->isRecorderPanelVisible());
    QTest::mouseClick(window->recorderStrip()->recorderRecordButton(), Qt::LeftButton);
    settle();

    GXLayersPanelController* layers = window->layersPanelController();
    ASSERT_NE(layers, nullptr);
    const int row = int(layers->rowForDocumentIndex(0));
    QTest::mouseClick(layers->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      layers->tableView()->visualRect(layers->model()->index(row, 0)).center());
    settle();
    ASSERT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});
    GX3Layer* star = document->layerAtIndex(0);
    const QPointF before = star->originPoint();
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : static_cast<QWidget*>(window), Qt::Key_Right, Qt::ShiftModifier);
    settle();
    EXPECT_NEAR(star->originPoint().x(), before.x() + 5 * canvas->currentScale(), 1e-9)
        << "the keys went to " << (focused ? focused->metaObject()->className() : "nothing");
    EXPECT_DOUBLE_EQ(star->originPoint().y(), before.y());
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

