/*
 * Drives a real GXView inside a scroll area over small documents built in memory, and checks its
 * display layers, zoom geometry, selection, repaint regions and final pixels. A test changes a
 * GX3Layer or one of its style units, or calls the view, and then reads the matching GXCALayer or
 * samples a grabbed image. Properties such as opacity arrive at once, whereas pictures take two
 * steps: a paint starts a render, and GXCALayer::finishPendingRenders() brings its result in, so
 * that only a later paint shows it. After layers are added, moved or removed, drawingLayersCheck()
 * has to bring the display layers into line before they are looked up or counted.
 */
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXCALayerWithFilter.h"
#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Canvas/GXView.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXStrokeFilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A canvas in a scroll area of 600 × 500 over a document of 400 × 300 with
// `count` default 2D layers side by side.
struct Canvas
{
    // Members are destroyed in reverse order: first the document, then the area, which takes the
    // view with it.
    QScrollArea area;
    // Owned by the area from setWidget() on, so nothing here deletes it.
    GXView* view = nullptr;
    GX3Document document;
    // The layers are 80 wide and start 100 apart, which leaves gaps of 20: three of them span x 20
    // to 100, 120 to 200 and 220 to 300. Four fit in the document's width, the last one ending
    // exactly at 400.
    explicit Canvas(int count = 2)
    {
        area.resize(600, 500);
        // The area leaves the widget's size alone, so the size the view takes at a zoom decides
        // how far the scroll bars reach.
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document.size());
            layer->setSize(QSizeF(80, 40));
            layer->setOriginPoint(QPointF(20 + 100 * i, 50));
            document.addLayer(layer);
        }
        area.show();
        // The document is handed over with its layers already in it, so display(i) works straight
        // after construction. RectangleCanvas adds its layer later and therefore calls
        // drawingLayersCheck() itself.
        view->setDocument(&document);
    }
    // The index is not checked, and the pointer is borrowed: it stays good only while something
    // still holds the layer, normally the document.
    GX3Layer* layer(size_t index) const { return document.layers()[index].get(); }
    GXCALayer* display(size_t index) const
    {
        // The cast gives null when the view finds no display layer or one of another class, which
        // is why tests assert the result before using it.
        return qobject_cast<GXCALayer*>(view->findDrawingLayerForGXLayer(layer(index)));
    }
    // grab() runs the view's painting synchronously, without waiting for the event loop. The image
    // is thrown away; what counts is the effect, such as renders being started and the pending
    // dirty region being used up.
    void paint() { view->grab(); }
};

TEST(GXViewTest, DisplayLayersFollowTheDocumentOrder)
{
    Canvas canvas(3);
    // Each display layer with its glow and inner-shadow companions.
    ASSERT_EQ(canvas.view->layer()->sublayers().size(), 9);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(canvas.display(i), nullptr);
        // Document index plus one. With the glow 0.5 below its layer and the inner shadow 0.2
        // above it, layer 0 takes z 0.5, 1 and 1.2 and layer 1 begins at 1.5, so the companions of
        // neighbours never interleave.
        EXPECT_EQ(canvas.display(i)->zPosition(), double(i + 1));
        EXPECT_EQ(canvas.display(i)->dependentLayer()->superlayer(), canvas.view->layer());
        EXPECT_EQ(canvas.display(i)->dependentLayer2()->superlayer(), canvas.view->layer());
    }
    // A reorder keeps the display layers and changes their z only.
    GXCALayer* bottom = canvas.display(0);
    // The model pointer is kept because index 0 names another layer after the move.
    GX3Layer* model = canvas.layer(0);
    canvas.document.undoMoveLayerAtIndex(0, 2);
    canvas.view->drawingLayersCheck();
    // The landing place is asked for, not assumed, so the test holds whether a move from 0 to 2
    // ends at index 1 (z 2) or at index 2 (z 3).
    const qsizetype moved = canvas.document.indexOfLayer(model);
    ASSERT_GT(moved, 0);
    EXPECT_EQ(canvas.view->findDrawingLayerForGXLayer(model), bottom);
    EXPECT_EQ(bottom->zPosition(), double(moved + 1));
    EXPECT_EQ(canvas.view->layer()->sublayers().size(), 9);
    // Removing index 0 shifts the rest down, so the loop ends with an empty document. The empty
    // sublayer list then shows that the companions left together with their display layers.
    while (canvas.document.layerCount() > 0)
        canvas.document.removeLayerAtIndex(0);
    canvas.view->drawingLayersCheck();
    EXPECT_TRUE(canvas.view->layer()->sublayers().isEmpty());
}

struct ZoomCase
{
    double zoom;
    double boundsX;
    double boundsWidth;
    // The inverse of the zoom that was set: setCurrentScale(2) makes currentScale() read 0.5, that
    // is, document units per widget pixel. The two must not be passed round as the same value.
    double currentScale;
};

class GXViewZoomTest : public ::testing::TestWithParam<ZoomCase>
{};

// At zoom 1 the 600 pixels show 600 units; the 200 left over by the 400 wide document are split,
// giving x -100. At zoom 0.5 they show 1200 units, so x is -(1200 - 400) / 2 = -400. At zoom 2 the
// document needs 800 pixels and no longer fits, so the bounds are the document and its margins:
// 400 + 2 × 10 = 420 from x -10.
TEST_P(GXViewZoomTest, BoundsCentreTheDocumentOrKeepTheMargin)
{
    const ZoomCase& c = GetParam();
    Canvas canvas(0);
    canvas.view->setCurrentScale(c.zoom);
    EXPECT_DOUBLE_EQ(canvas.view->viewBounds().x(), c.boundsX);
    EXPECT_DOUBLE_EQ(canvas.view->viewBounds().width(), c.boundsWidth);
    EXPECT_DOUBLE_EQ(canvas.view->currentScale(), c.currentScale);
    // The margin is 20 widget pixels expressed in document units: 20 at zoom 1, 10 at zoom 2 and
    // 40 at zoom 0.5.
    EXPECT_DOUBLE_EQ(canvas.view->marginSize(), 20.0 * c.currentScale);
}

// The scroll area is 600 wide: at zoom 1 the canvas fills it (the document
// centred), at zoom 2 it is the document plus 10 units on each side.
INSTANTIATE_TEST_SUITE_P(Table, GXViewZoomTest,
                         ::testing::Values(ZoomCase{1.0, -100.0, 600.0, 1.0}, ZoomCase{2.0, -10.0, 420.0, 0.5},
                                           ZoomCase{0.5, -400.0, 1200.0, 2.0}));

TEST(GXViewTest, ModeFollowsTheBordersSwitchUntilSet)
{
    Canvas canvas(0);
    struct Row
    {
        bool borders;
        qint32 stored;
        qint32 expected;
    };
    // A stored mode of 0 means "not set", and mode() then answers 2 with borders and 1 without.
    // The last two rows show that another stored value is returned as it is, whichever way the
    // switch stands.
    for (const Row& row : {Row{true, 0, 2}, Row{false, 0, 1}, Row{false, 3, 3}, Row{true, 4, 4}}) {
        canvas.view->setShowBorders(row.borders);
        canvas.view->setMode(row.stored);
        EXPECT_EQ(canvas.view->mode(), row.expected);
    }
}

TEST(GXViewTest, PenOperationZeroClearsThePenLayerAndAlwaysPosts)
{
    Canvas canvas(1);
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(GXView::GXptOperationDidChangeNotification, canvas.view,
                                                    canvas.view, [&](const Notification&) { ++posts; });
    canvas.view->setPtOperationLayer(canvas.layer(0));
    canvas.view->setPtOperation(4);
    EXPECT_EQ(canvas.view->ptOperationLayer(), canvas.layer(0));
    canvas.view->setPtOperation(0);
    EXPECT_EQ(canvas.view->ptOperationLayer(), nullptr);
    // The observer is in place before the first call, so a total of two leaves room for one post
    // per setPtOperation() call and none for setting the pen layer.
    EXPECT_EQ(posts, 2);
}

TEST(GXViewTest, NothingSelectedReadsAsEmpty)
{
    Canvas canvas(2);
    EXPECT_TRUE(canvas.view->selectedLayerIndexes().empty());
    EXPECT_TRUE(canvas.view->selectedLayers().isEmpty());
    EXPECT_EQ(canvas.view->currentLayer(), nullptr);
    EXPECT_EQ(canvas.view->selectedLayersCount(), 0);
    // No selection is reported as the largest 64-bit value, not as 0, which is a real index. It
    // has to be tested for before it is used to look up a layer.
    EXPECT_EQ(canvas.view->currentLayerIndex(), ~quint64(0));
    EXPECT_EQ(canvas.view->selectedLayersBounds(), QRectF());
    EXPECT_EQ(canvas.view->selectedLayersAngle(), 0.0);
    // An empty selection reads as angle 0.0, yet does not count as having a zero angle. The two
    // calls are not interchangeable when nothing is selected.
    EXPECT_FALSE(canvas.view->hasSelectedLayersZeroAngle());
}

TEST(GXViewTest, SelectionDropsLockedLayersAndPostsOnlyOnAChange)
{
    Canvas canvas(3);
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, canvas.view,
                                                    canvas.view, [&](const Notification&) { ++posts; });
    // Locked before the selection is made, since the filtering is looked at when indexes are set:
    // {1, 2} goes in and {2} is kept.
    canvas.layer(1)->setLocked(true);
    canvas.view->setSelectedLayerIndexes(IndexSet{1, 2});
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{2});
    EXPECT_EQ(posts, 1);
    // The same set as the one already kept after filtering, so the selection does not change and
    // the count stays at one.
    canvas.view->setSelectedLayerIndexes(IndexSet{2});
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(canvas.view->currentLayerIndex(), 2u);
    EXPECT_EQ(canvas.view->currentLayer(), canvas.layer(2));
}

TEST(GXViewTest, SelectingAGroupMemberSelectsTheGroup)
{
    Canvas canvas(3);
    // The group lists layers 0 and 2 and an identifier that no layer here has. The stray one must
    // neither break the lookup nor add anything: picking index 2 gives {0, 2}, and layer 1 between
    // them stays out.
    canvas.document.addGroupSelection({canvas.layer(0)->identifier(), canvas.layer(2)->identifier(),
                                       QStringLiteral("gone")});
    canvas.view->selectLayerAtIndex(2);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), (IndexSet{0, 2}));
    EXPECT_EQ(canvas.view->selectedLayersAngle(), 0.0);
}

struct AngleCase
{
    double angle;
    double drawn;
};

class GXViewAngleTest : public ::testing::TestWithParam<AngleCase>
{};

// Halves round away from zero: 30.5 is drawn as 31 and -30.5 as -31, where rounding halves upwards
// would give -30. The measured angle has the opposite sign to the layer's, so the first case
// expects -31.
TEST_P(GXViewAngleTest, SelectionTransformTurnsByTheRoundedAngle)
{
    Canvas canvas(1);
    GX3Layer* layer = canvas.layer(0);
    layer->setAngle(GetParam().angle);
    canvas.view->setCurrentLayerIndex(0);
    // Maps the layer's own coordinates, which start at 0, to its place. For the 80 × 40 layer at x
    // 20 the local centre (40, 20) must land at x 60, whatever the angle.
    const QTransform transform = canvas.view->currentLayersTransform();
    // The layer's centre stays; its right-hand edge middle turns clockwise
    // by the rounded angle.
    const QSizeF size = layer->size();
    const QPointF centre = transform.map(QPointF(size.width() / 2, size.height() / 2));
    const QPointF edge = transform.map(QPointF(size.width(), size.height() / 2));
    const double turned = std::atan2(edge.y() - centre.y(), edge.x() - centre.x()) * 180.0 / M_PI;
    EXPECT_NEAR(turned, -GetParam().drawn, 1e-9);
    EXPECT_NEAR(centre.x(), layer->originPoint().x() + size.width() / 2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, GXViewAngleTest,
                         ::testing::Values(AngleCase{30.5, 31.0}, AngleCase{-30.5, -31.0}, AngleCase{0.0, 0.0}));

struct DrawableCase
{
    const char* name;
    double scale;
    QRectF own;
    QRectF visible;
    QRectF expected;
};

class GXCALayerDrawableTest : public ::testing::TestWithParam<DrawableCase>
{};

// The visible part grows by the gap on each side and is then cut to the layer's own rectangle.
// With gap 500, 300 × 200 visible at the corner reaches to 800 and 700. At scale 2 the gap is 250,
// so 400 becomes 150 and the width 100 + 2 × 250 = 600. A layer that is not reached gives a
// rectangle of zero size at the grown corner, 5000 - 500 = 4500, and not one at the origin.
TEST_P(GXCALayerDrawableTest, DrawablePartIsTheVisiblePartGrownByTheGap)
{
    const DrawableCase& c = GetParam();
    GXCALayer layer;
    layer.setContentsScale(c.scale);
    // The gap is 500 pixels of the contents, turned into layer units by the contents scale, so it
    // has to be read after the scale is set.
    EXPECT_DOUBLE_EQ(layer.drawableGapSize(), 500.0 / c.scale);
    EXPECT_EQ(GXCALayer::drawableRectFor(c.own, QTransform(), c.visible, layer.drawableGapSize()), c.expected)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GXCALayerDrawableTest,
    ::testing::Values(
        DrawableCase{"whole layer visible", 1.0, QRectF(0, 0, 100, 100), QRectF(-10, -10, 200, 200),
                     QRectF(0, 0, 100, 100)},
        DrawableCase{"corner of a large layer", 1.0, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 300, 200),
                     QRectF(0, 0, 800, 700)},
        DrawableCase{"gap halves at scale two", 2.0, QRectF(0, 0, 1000, 1000), QRectF(400, 400, 100, 100),
                     QRectF(150, 150, 600, 600)},
        DrawableCase{"layer far outside", 1.0, QRectF(0, 0, 100, 100), QRectF(5000, 5000, 10, 10),
                     QRectF(4500, 4500, 0, 0)}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "whole layer visible"
        // becomes whole_layer_visible. The names must still differ after this change. The cast is
        // needed because isalnum() is undefined for negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(GXViewTest, DisplayLayerIsOneDevicePixelLargerThanTheDrawingBounds)
{
    Canvas canvas(1);
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    // The display layer is measured against the style's drawing bounds and not against the layer's
    // bare rectangle, since a style may draw beyond it.
    const QRectF drawing = display->style()->drawingBounds(QRectF(canvas.layer(0)->originPoint(), canvas.layer(0)->size()),
                                                           GX3StyleUnit2D::kDisplayLayerBounds);
    // One device pixel in document units, for example 0.5 at a contents scale of 2. It enlarges
    // the size only; the position stays exactly at the drawing bounds' top left.
    const double pixel = 1.0 / display->contentsScale();
    EXPECT_NEAR(display->bounds().width(), drawing.width() + pixel, 1e-9);
    EXPECT_NEAR(display->bounds().height(), drawing.height() + pixel, 1e-9);
    EXPECT_EQ(display->position(), drawing.topLeft());
}

TEST(GXViewTest, TurningFadingAndBlendingRenderNoStyleImage)
{
    Canvas canvas(2);
    canvas.paint();
    // The first render has to be over before the counters are read. Otherwise its picture would
    // arrive during the second half and look like the work of the changes below.
    GXCALayer::finishPendingRenders();
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    const quint64 renders = display->displayCount();
    const quint64 images = display->renderedImages();
    EXPECT_GE(renders, 1u);
    // These four changes concern how a finished picture is placed and blended, so both counters
    // must stand still across another full paint.
    canvas.layer(0)->setAngle(45);
    canvas.layer(0)->setFlipX(true);
    canvas.layer(0)->setOpacity(0.5);
    canvas.layer(0)->setCompositeOperation(2);
    canvas.paint();
    GXCALayer::finishPendingRenders();
    EXPECT_EQ(display->displayCount(), renders);
    EXPECT_EQ(display->renderedImages(), images);
    EXPECT_DOUBLE_EQ(display->opacity(), 0.5);
    canvas.layer(0)->setVisible(false);
    // Read without a paint or an event loop turn in between: visibility reaches the display layer
    // directly.
    EXPECT_TRUE(display->isHidden());
}

TEST(GXViewTest, ASelectionSwitchRepaintsOnlyTheSelectionBoxes)
{
    Canvas canvas(3);
    canvas.view->setCurrentLayerIndex(0);
    // Delivers what the first selection posted; the paint after it then uses up the dirty region.
    // What is pending later therefore belongs to the switch from layer 0 to layer 1 alone.
    QCoreApplication::processEvents();
    canvas.paint();
    canvas.view->setCurrentLayerIndex(1);
    // The overlay is redrawn once the event loop turns, before any paint.
    QCoreApplication::sendPostedEvents(canvas.view, QEvent::MetaCall);
    const QRect dirty = canvas.view->pendingDirtyRegion().boundingRect();
    const QTransform toWidget = canvas.view->documentToWidget();
    EXPECT_TRUE(dirty.contains(toWidget.mapRect(canvas.display(0)->frame()).toAlignedRect()));
    EXPECT_TRUE(dirty.contains(toWidget.mapRect(canvas.display(1)->frame()).toAlignedRect()));
    // Shrunk by 8 pixels on each side, so an outline or handle that reaches slightly past layer 1
    // does not fail the test. Layers 0 and 1 are neighbours, so the rectangle bounding both boxes
    // need not come near layer 2.
    const QRect untouched = toWidget.mapRect(canvas.display(2)->frame()).toAlignedRect().adjusted(8, 8, -8, -8);
    EXPECT_FALSE(dirty.intersects(untouched));
    EXPECT_FALSE(dirty.contains(canvas.view->rect()));
}

TEST(GXViewTest, AModelChangeDirtiesOnlyItsLayersArea)
{
    Canvas canvas(2);
    // The canvas composed whole, every picture in.
    canvas.paint();
    GXCALayer::finishPendingRenders();
    // The pictures that have just arrived are drawn here. Without this second paint their areas
    // could still be pending and mix with the change below.
    canvas.paint();
    canvas.layer(1)->setOpacity(0.3);
    const QRect expected = canvas.view->documentToWidget().mapRect(canvas.display(1)->frame()).toAlignedRect();
    const QRect dirty = canvas.view->pendingDirtyRegion().boundingRect();
    // Two pixels of slack for rounding to whole pixels and soft edges.
    EXPECT_TRUE(expected.adjusted(-2, -2, 2, 2).contains(dirty));
    EXPECT_FALSE(dirty.intersects(canvas.view->documentToWidget().mapRect(canvas.display(0)->frame()).toAlignedRect()));
    // Painting that area draws the changed layer and not its neighbour.
    canvas.view->grab(canvas.view->pendingDirtyRegion().boundingRect());
    // Describes the last paint only, here the partial grab. The neighbour is missing from it
    // because its frame lies outside the grabbed rectangle, not because it is hidden.
    const auto& drawn = canvas.view->lastRenderStatistics().drawn;
    EXPECT_TRUE(drawn.contains(canvas.display(1)));
    EXPECT_FALSE(drawn.contains(canvas.display(0)));
}

TEST(GXViewTest, AScrollInsideTheMarginRendersNothingNew)
{
    Canvas canvas(2);
    canvas.view->setCurrentScale(4.0);
    // The layers sit near the document's bottom edge.
    canvas.area.verticalScrollBar()->setValue(canvas.area.verticalScrollBar()->maximum());
    canvas.paint();
    const quint64 first = canvas.display(0)->displayCount();
    const quint64 second = canvas.display(1)->displayCount();
    // 40 widget pixels are 10 document units at zoom 4. That is far less than the gap of 500
    // contents pixels drawn around the visible part, so the pictures already made still cover what
    // scrolls in.
    canvas.area.horizontalScrollBar()->setValue(canvas.area.horizontalScrollBar()->value() + 40);
    canvas.paint();
    EXPECT_EQ(canvas.display(0)->displayCount(), first);
    EXPECT_EQ(canvas.display(1)->displayCount(), second);
}

} // namespace

namespace {

TEST(GXCALayerBindingTest, ModelChangesReachTheDisplayLayer)
{
    Canvas canvas(1);
    GX3Layer* layer = canvas.layer(0);
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);

    // Hue in turns, turned into the engine's angle with the factor 6.28.
    layer->setHueAngle(0.5);
    // The tolerance is tight enough to tell 6.28 from 2π: half a turn with 2π would give 3.14159,
    // which is 0.0016 off.
    EXPECT_NEAR(display->colorize().hueAngle, 3.14, 1e-6);
    layer->setColorize(true);
    EXPECT_TRUE(display->colorize().monochrome);
    layer->setColorize(false);
    EXPECT_FALSE(display->colorize().monochrome);

    // Blend modes: the separator gives none, a light-effect picture screens.
    layer->setCompositeOperation(1);
    EXPECT_TRUE(display->compositingFilter().isEmpty());
    // Mode 0 has no fixed filter: it gives the screen blend for a layer with tag 101. The mode is
    // set after the tag, so that both are in place when the filter is read.
    layer->setTag(101);
    layer->setCompositeOperation(0);
    EXPECT_EQ(display->compositingFilter(), QStringLiteral("CIScreenBlendMode"));
    layer->setTag(0);
    layer->setCompositeOperation(0);
    layer->setCompositeOperation(2);
    EXPECT_EQ(display->compositingFilter(), GXWorkspace::compositingFilters().at(2));

    // The drop shadow: azimuth 0 points up, a quarter turn to the right.
    GX3ShadowUnit* shadow = display->style()->shadowUnit();
    // The azimuth is in turns, and the offset of length 10 is (10 sin, 10 cos) of it: 0 gives (0,
    // 10) and 0.25 gives (10, 0). Up is positive y here. updateShadow() is called by hand after
    // each change, so these checks do not depend on the changes being observed.
    shadow->setIsShadow(true);
    shadow->setOffset(10.0);
    shadow->setAzimuth(0.0);
    display->updateShadow();
    EXPECT_DOUBLE_EQ(display->shadowOpacity(), 1.0);
    EXPECT_NEAR(display->shadowOffset().x(), 0.0, 1e-9);
    EXPECT_NEAR(display->shadowOffset().y(), 10.0, 1e-9);
    shadow->setAzimuth(0.25);
    display->updateShadow();
    EXPECT_NEAR(display->shadowOffset().x(), 10.0, 1e-9);
    EXPECT_NEAR(display->shadowOffset().y(), 0.0, 1e-9);
    // Switching the shadow off shows as opacity 0; the offset is not part of this check.
    shadow->setIsShadow(false);
    display->updateShadow();
    EXPECT_DOUBLE_EQ(display->shadowOpacity(), 0.0);
}

// Each key the display layer observes, on the layer and on its units, still
// reaches it: a change of one, made again and again, is heard each time.
TEST(GXCALayerBindingTest, EveryObservedKindOfChangeReachesTheDisplayLayer)
{
    // A case pairs a change with the proof that it arrived, both given the step number i from 0 to
    // 3. The values differ from one step to the next, so a change that is heard only the first
    // time fails at step 1.
    struct Case
    {
        const char* name;
        std::function<void(GX3Layer&, int)> change;
        std::function<bool(const GXCALayer&, int)> seen;
    };
    const std::vector<Case> cases = {
        {"visible", [](GX3Layer& l, int i) { l.setVisible(i % 2 == 1); },
         [](const GXCALayer& d, int i) { return d.isHidden() == (i % 2 == 0); }},
        {"opacity", [](GX3Layer& l, int i) { l.setOpacity(0.25 * (i + 1)); },
         [](const GXCALayer& d, int i) { return d.opacity() == 0.25 * (i + 1); }},
        {"hue angle", [](GX3Layer& l, int i) { l.setHueAngle(0.1 * (i + 1)); },
         [](const GXCALayer& d, int i) { return std::abs(d.colorize().hueAngle - 0.628 * (i + 1)) < 1e-6; }},
        {"colorize", [](GX3Layer& l, int i) { l.setColorize(i % 2 == 0); },
         [](const GXCALayer& d, int i) { return d.colorize().monochrome == (i % 2 == 0); }},
        {"glow on", [](GX3Layer& l, int i) { l.styleUnit2D()->glowUnit()->setIsGlow(i % 2 == 0); },
         [](const GXCALayer& d, int i) { return d.dependentLayer()->isHidden() == (i % 2 == 1); }},
        {"origin", [](GX3Layer& l, int i) { l.setOriginPoint(QPointF(20 + 10 * i, 50)); },
         [](const GXCALayer& d, int i) {
             // Kept between calls. The position is the corner of the drawing bounds and not the
             // layer's origin, so only the distance between steps can be checked: 10 each. Step 0
             // sets the origin to where it already is, (20, 50), and so only records the starting
             // point.
             static double last = 0;
             const double x = d.position().x();
             const bool moved = i == 0 || std::abs(x - last - 10.0) < 1e-6;
             last = x;
             return moved;
         }},
    };
    for (const Case& c : cases) {
        // A fresh canvas per case, so that no case starts from the state another one left.
        Canvas canvas(1);
        GX3Layer* layer = canvas.layer(0);
        GXCALayer* display = canvas.display(0);
        ASSERT_NE(display, nullptr) << c.name;
        for (int i = 0; i < 4; ++i) {
            c.change(*layer, i);
            // Checked right after the change, with no paint or event loop between them, so a late
            // delivery fails as well.
            EXPECT_TRUE(c.seen(*display, i)) << c.name << " change " << i;
        }
    }
}

// A display layer taken off the canvas no longer follows its layer, and
// the layer's changes reach nothing that is gone.
TEST(GXCALayerBindingTest, ADisplayLayerOffTheCanvasHearsNoMoreChanges)
{
    Canvas canvas(1);
    GX3Layer* layer = canvas.layer(0);
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    layer->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(display->opacity(), 0.5);
    // Ownership passes to the caller, so the raw display pointer stays usable until removed is
    // reset. Dropping the returned value would destroy the layer at once.
    std::unique_ptr<CALayer> removed = display->removeFromSuperlayer();
    ASSERT_EQ(removed.get(), display);
    layer->setOpacity(0.25);
    layer->setVisible(false);
    layer->styleUnit2D()->glowUnit()->setIsGlow(true);
    // The value from before the removal: neither the new opacity nor the hiding has come through.
    EXPECT_DOUBLE_EQ(display->opacity(), 0.5);
    EXPECT_FALSE(display->isHidden());
    // From here on display dangles and must not be used. The changes that follow would reach freed
    // memory if the layer still notified it.
    removed.reset();
    // The layer changes on without its display layer.
    layer->setOpacity(0.75);
    layer->setVisible(true);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.75);
}

TEST(GXViewTest, TheVeilCoversOnlyWhatLiesOutsideTheDocument)
{
    Canvas canvas(0);
    canvas.view->setCurrentScale(1.0);
    const QImage shot = canvas.view->grab().toImage();
    const QTransform toWidget = canvas.view->documentToWidget();
    // Ten units outside the page's corner. At zoom 1 the view shows 100 units beside the document,
    // so the point falls on the veil and inside the shot.
    const QPoint outside = toWidget.map(QPointF(-10, -10)).toPoint();
    const QPoint inside = toWidget.map(QPointF(4, 4)).toPoint();
    // The background (0x2b2d31) under grey 0.4 at three quarters.
    const QColor veiled = shot.pixelColor(outside);
    // In numbers: 0x2b is 43 and grey 0.4 is 102, so red is 10.75 + 76.5 = 87.25. Blue, from 49,
    // is 88.75.
    EXPECT_NEAR(veiled.red(), 0.25 * 0x2b + 0.75 * 102, 2);
    EXPECT_NEAR(veiled.blue(), 0.25 * 0x31 + 0.75 * 102, 2);
    // The document's page shows unveiled: white, or the chequerboard's grey.
    const QColor page = shot.pixelColor(inside);
    EXPECT_TRUE(page == QColor(Qt::white) || page == QColor(168, 168, 168));
}

// The glass option: the veil dims what lies outside the document to half
// its brightness, and leaves the page as it is; without it, the grey wash.
TEST(GXViewTest, TheGlassOptionDimsWhatLiesOutsideTheDocument)
{
    Canvas canvas(0);
    canvas.view->setCurrentScale(1.0);
    UserDefaults& defaults = GXWorkspace::userDefaults();
    // The user defaults are shared by the whole process, so the key is removed again below. The
    // checks in between are EXPECT and not ASSERT, so a failure does not skip that removal.
    defaults.setBool(true, GXView::GXSharpViewGlassOverlay);
    // Makes the view take up the new setting before the shot. The same call is needed again once
    // the key has been removed.
    canvas.view->updateSharpViewGlassOverlayByCondition(true);
    QImage shot = canvas.view->grab().toImage();
    const QTransform toWidget = canvas.view->documentToWidget();
    const QPoint outside = toWidget.map(QPointF(-10, -10)).toPoint();
    const QPoint inside = toWidget.map(QPointF(4, 4)).toPoint();
    // Half of 43 is 21.5, far from the 87.25 of the grey wash, so the two kinds of veil cannot be
    // mistaken for each other.
    EXPECT_NEAR(shot.pixelColor(outside).red(), 0.5 * 0x2b, 2);
    EXPECT_NEAR(shot.pixelColor(outside).blue(), 0.5 * 0x31, 2);
    const QColor page = shot.pixelColor(inside);
    EXPECT_TRUE(page == QColor(Qt::white) || page == QColor(168, 168, 168));

    defaults.removeObjectForKey(GXView::GXSharpViewGlassOverlay);
    canvas.view->updateSharpViewGlassOverlayByCondition(true);
    shot = canvas.view->grab().toImage();
    EXPECT_NEAR(shot.pixelColor(outside).red(), 0.25 * 0x2b + 0.75 * 102, 2);
}

} // namespace

namespace {

// A canvas at zoom 1 over a document of 400 × 300 with one opaque rectangle
// layer of 80 × 40 at (20, 50), filled with pure red.
struct RectangleCanvas : Canvas
{
    RectangleCanvas()
        : Canvas(0)
    {
        // The white picture supplies the opaque content; the red seen in the shots comes from the
        // gradient unit set further down.
        QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        auto source = std::make_shared<GX3ImageDataSource>();
        source->setSourceImage(Image::imageWithQImage(picture));
        std::shared_ptr<GX3Layer> made = GX3Layer::defaultLayer3D(false, document.size(), source);
        made->setSize(QSizeF(80, 40));
        made->setOriginPoint(QPointF(20, 50));
        made->styleUnit2D()->gradientUnit()->setTypeAndColor(0, QColor(255, 0, 0));
        document.addLayer(made);
        // At zoom 1 one document unit is one widget pixel, which is what the exact pixel positions
        // in the tests rest on.
        view->setCurrentScale(1.0);
        // The base constructor gave the view an empty document. This makes the display layer for
        // the layer added since, so display(0) can be used right away.
        view->drawingLayersCheck();
    }
    // A shot with every picture in place.
    QImage shot()
    {
        // This paint starts the renders that the next line waits for. Without it the grab at the
        // end could show missing or outdated pictures.
        paint();
        GXCALayer::finishPendingRenders();
        return view->grab().toImage();
    }
    QColor at(const QImage& image, const QPointF& documentPoint) const
    {
        // Flooring picks the pixel that contains the point, so tests aim at pixel centres such as
        // 20.5. The image must be a shot of the whole view with one image pixel per widget pixel,
        // and the point must lie inside it.
        const QPointF at = view->documentToWidget().map(documentPoint);
        return image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
    }
};

// Alpha is not compared. A tolerance of 0 asks for equal channels, which the tests use where a
// pixel must be untouched.
void expectColor(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

TEST(GXCanvasPixelsTest, ARectangleLayerCoversExactlyItsPlace)
{
    RectangleCanvas canvas;
    // The reference shot is taken with the layer hidden, so the comparison does not depend on how
    // the page or its chequerboard is coloured.
    canvas.layer(0)->setVisible(false);
    const QImage background = canvas.shot();
    canvas.layer(0)->setVisible(true);
    const QImage image = canvas.shot();
    // Inside, at the corners' first pixels and the centre: pure red.
    for (const QPointF& inside : {QPointF(20.5, 50.5), QPointF(99.5, 89.5), QPointF(60.5, 70.5)})
        expectColor(canvas.at(image, inside), QColor(255, 0, 0));
    // Just outside: the document's background, untouched.
    for (const QPointF& outside : {QPointF(19.5, 70.5), QPointF(100.5, 70.5), QPointF(60.5, 49.5), QPointF(60.5, 90.5)})
        expectColor(canvas.at(image, outside), canvas.at(background, outside), 0);
    // Half opacity: red over the background, half and half.
    canvas.layer(0)->setOpacity(0.5);
    const QImage faded = canvas.shot();
    // The expected colour is worked out from the reference shot: over a white page, red at half
    // opacity gives about (255, 127, 127).
    const QColor under = canvas.at(background, QPointF(60.5, 70.5));
    expectColor(canvas.at(faded, QPointF(60.5, 70.5)),
                QColor((255 + under.red()) / 2, under.green() / 2, under.blue() / 2));
}

TEST(GXCanvasPixelsTest, ColouriseChangesThePixelsAndIsKeptPerParameters)
{
    RectangleCanvas canvas;
    const QPointF centre(60.5, 70.5);
    expectColor(canvas.at(canvas.shot(), centre), QColor(255, 0, 0));
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    // Neutral settings carry no filter at all, so the picture is drawn unfiltered.
    EXPECT_TRUE(display->filters().isEmpty());

    // No colour left: grey.
    canvas.layer(0)->setColorSaturation(0.0);
    ASSERT_FALSE(display->filters().isEmpty());
    // Read after the filter is set and before the next shot, so a style picture rendered for the
    // colour change would show as a difference below.
    const quint64 images = display->renderedImages();
    const QColor grey = canvas.at(canvas.shot(), centre);
    EXPECT_NEAR(grey.red(), grey.green(), 2);
    EXPECT_NEAR(grey.green(), grey.blue(), 2);
    // Equal channels alone would also fit white; the limit rules that out.
    EXPECT_LT(grey.red(), 200);
    // The filtered picture is made once and kept while nothing changes; no
    // style picture is made for it.
    canvas.view->update();
    // update() marks the whole view, so the layer is really drawn again here. A count of 0 then
    // means that the filtered picture was reused, not that nothing was painted.
    canvas.paint();
    EXPECT_EQ(canvas.view->lastRenderStatistics().filteredContentsMade, 0);
    EXPECT_EQ(display->renderedImages(), images);

    // Back to neutral settings: red again.
    canvas.layer(0)->setColorSaturation(1.0);
    expectColor(canvas.at(canvas.shot(), centre), QColor(255, 0, 0));
    EXPECT_EQ(display->renderedImages(), images);
}

TEST(GXCanvasPixelsTest, TheGlowCompanionShowsOnlyWhileOnAndVisible)
{
    RectangleCanvas canvas;
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    CALayer* glow = display->dependentLayer();
    CALayer* innerShadow = display->dependentLayer2();
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(innerShadow, nullptr);
    // Siblings: the glow below, the inner shadow above.
    EXPECT_EQ(glow->superlayer(), display->superlayer());
    EXPECT_EQ(glow->zPosition(), display->zPosition() - 0.5);
    EXPECT_EQ(innerShadow->zPosition(), display->zPosition() + 0.2);
    display->setZPosition(3);
    EXPECT_EQ(glow->zPosition(), 2.5);
    EXPECT_EQ(innerShadow->zPosition(), 3.2);
    // A z of 0 is not passed on: the companions stay where z 3 had put them.
    display->setZPosition(0);
    EXPECT_EQ(glow->zPosition(), 2.5);
    canvas.view->drawingLayersCheck();
    // The display layer and its two companions; checking again must not add a second set.
    EXPECT_EQ(canvas.view->layer()->sublayers().size(), 3);
    // Both companions exist from the start and are merely hidden while their units are off.
    EXPECT_TRUE(glow->isHidden());
    EXPECT_TRUE(innerShadow->isHidden());

    // 2.5 units left of the rectangle's edge at x 20: outside the layer, but within reach of a
    // glow with blur 4.
    const QPointF nearby(17.5, 70.5);
    const QColor plain = canvas.at(canvas.shot(), nearby);
    GX3GlowUnit* unit = display->style()->glowUnit();
    unit->setColor(QColor(0, 0, 255));
    unit->setBlur(4.0);
    unit->setIsGlow(true);
    EXPECT_FALSE(glow->isHidden());
    EXPECT_TRUE(innerShadow->isHidden());
    const QImage glowShot = canvas.shot();
    // Blue minus red is compared with the same difference before the glow, because the page
    // beneath may itself be bright in blue.
    const QColor glowing = canvas.at(glowShot, nearby);
    EXPECT_FALSE(glow->contents().isNull());
    EXPECT_EQ(glow->transform(), display->transform());
    // The glow's blue shows beside the rectangle.
    EXPECT_GT(glowing.blue() - glowing.red(), plain.blue() - plain.red() + 20);
    // A hidden layer hides its glow; shown again, the glow comes back.
    canvas.layer(0)->setVisible(false);
    EXPECT_TRUE(glow->isHidden());
    canvas.layer(0)->setVisible(true);
    EXPECT_FALSE(glow->isHidden());
    EXPECT_TRUE(innerShadow->isHidden());
    unit->setIsGlow(false);
    EXPECT_TRUE(glow->isHidden());
    expectColor(canvas.at(canvas.shot(), nearby), plain, 0);
    // A layer that goes takes its companions along.
    canvas.document.removeLayerAtIndex(0);
    canvas.view->drawingLayersCheck();
    EXPECT_TRUE(canvas.view->layer()->sublayers().isEmpty());
}

// A layer whose content reaches its edges, with strokes, a drop shadow and
// a glow: its picture is cut at neither edge, and the glow shows as much
// right of the content as left of it, at any zoom.
class GXCanvasGlowZoomTest : public ::testing::TestWithParam<double>
{};

TEST_P(GXCanvasGlowZoomTest, TheGlowShowsAlikeBeyondBothEdgesOfTheContent)
{
    RectangleCanvas canvas;
    canvas.view->setCurrentScale(GetParam());
    canvas.view->drawingLayersCheck();
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    GX3StyleUnit2D* style = display->style();
    GX3StrokeUnit* stroke = style->strokeUnit();
    stroke->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(0, 0, 0), 1.0)});
    stroke->setWidthStroke(3.0, 0);
    stroke->setIsStroke(true);
    style->shadowUnit()->setBlur(6.0);
    style->shadowUnit()->setOffset(4.0);
    // Half a turn points straight down, so the shadow adds the same on the left and on the right
    // and cannot upset the comparison of the two sides.
    style->shadowUnit()->setAzimuth(0.5);
    style->shadowUnit()->setIsShadow(true);
    GX3GlowUnit* glow = style->glowUnit();
    glow->setColor(QColor(0, 0, 255));
    glow->setBlur(4.0);
    glow->setIsGlow(true);
    const QImage shot = canvas.shot();
    // The layer spans x 20 to 100; its middle row is y 70. Whole rings on
    // both sides, then the glow beyond them.
    const double ring = GXStrokeFilter::ringReach(3.0 * GetParam()) / GetParam();
    // Both distances must fall on the black stroke: x 18.5 and 101.5, then 15.5 and 104.5. A
    // picture cut at the right edge would show the light page there instead.
    for (const double d : {1.5, 4.5}) {
        SCOPED_TRACE(d);
        const QColor left = canvas.at(shot, QPointF(20.0 - d, 70.5));
        const QColor right = canvas.at(shot, QPointF(100.0 + d, 70.5));
        EXPECT_LT(right.lightness(), 60);
        EXPECT_NEAR(right.lightness(), left.lightness(), 12);
    }
    // Just past the ring, where only the glow colours the page. The sides may differ a little
    // because of soft edges and rounding, hence the tolerance of 12.
    for (const double d : {ring + 1.0, ring + 2.5}) {
        SCOPED_TRACE(d);
        const QColor left = canvas.at(shot, QPointF(20.0 - d, 70.5));
        const QColor right = canvas.at(shot, QPointF(100.0 + d, 70.5));
        EXPECT_GT(right.blue() - right.red(), 20);
        EXPECT_NEAR(right.blue() - right.red(), left.blue() - left.red(), 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, GXCanvasGlowZoomTest, ::testing::Values(1.0, 0.5));

TEST(GXCanvasPixelsTest, CompanionsBlendAndTakeTheirUnitsParameters)
{
    RectangleCanvas canvas;
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    GX3GlowUnit* glowUnit = display->style()->glowUnit();
    GX3InnerShadowUnit* innerUnit = display->style()->innerShadowUnit();
    // The inner shadow's "Default" entry composites source over.
    EXPECT_EQ(display->dependentLayer2()->compositingFilter(), QStringLiteral("CISourceOverCompositing"));
    innerUnit->setCompositeOperationIndex(1);
    EXPECT_EQ(display->dependentLayer2()->compositingFilter(), GXWorkspace::innerShadowCompositingFilters().at(1));

    // Glow index 0: the glow blends as the layer does; another index is
    // its own, and the layer's mode no longer reaches it.
    glowUnit->setIsGlow(true);
    canvas.layer(0)->setCompositeOperation(2);
    EXPECT_EQ(display->dependentLayer()->compositingFilter(), GXWorkspace::compositingFilters().at(2));
    glowUnit->setCompositeOperationIndex(2);
    EXPECT_EQ(display->dependentLayer()->compositingFilter(), GXWorkspace::glowCompositingFilters().at(2));
    canvas.layer(0)->setCompositeOperation(3);
    EXPECT_EQ(display->dependentLayer()->compositingFilter(), GXWorkspace::glowCompositingFilters().at(2));
    // The separator entry names no filter.
    glowUnit->setCompositeOperationIndex(1);
    EXPECT_TRUE(display->dependentLayer()->compositingFilter().isEmpty());

    // Parameters in the picture's pixels; direction 0 points up, measured
    // for the picture the filter sees upside down.
    innerUnit->setIsInnerShadow(true);
    innerUnit->setBlur(3.0);
    innerUnit->setOffset(2.0);
    innerUnit->setAzimuth(0.0);
    glowUnit->setBlur(4.0);
    // The filters are read after a complete shot, when the pictures have been made with the values
    // set above.
    canvas.shot();
    const auto* innerLayer = qobject_cast<GXCALayerWithFilter*>(display->dependentLayer2());
    const auto* glowLayer = qobject_cast<GXCALayerWithFilter*>(display->dependentLayer());
    ASSERT_NE(innerLayer, nullptr);
    ASSERT_NE(glowLayer, nullptr);
    const std::shared_ptr<CIFilter> inner = innerLayer->filter();
    const std::shared_ptr<CIFilter> glow = glowLayer->filter();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(inner->name(), QStringLiteral("InnerShadowFilter"));
    EXPECT_EQ(glow->name(), QStringLiteral("GlowFilter"));
    // A quarter turn in radians: azimuth 0 arrives as π/2. The canvas is at zoom 1, so offset 2
    // and blur 3 reach the filter as the same numbers.
    EXPECT_NEAR(inner->value(QStringLiteral("inputAzimuth")).toDouble(), M_PI / 2, 1e-6);
    EXPECT_NEAR(inner->value(QStringLiteral("inputOffset")).toDouble(), 2.0, 1e-6);
    EXPECT_NEAR(inner->value(QStringLiteral("inputBlur")).toDouble(), 3.0, 1e-6);
    EXPECT_NEAR(glow->value(QStringLiteral("inputBlur")).toDouble(), 4.0, 1e-6);
    EXPECT_FALSE(display->dependentLayer2()->contents().isNull());
}

TEST(GXCanvasPixelsTest, AZoomStepShowsTheOldPictureScaledUntilTheNewOneArrives)
{
    RectangleCanvas canvas;
    canvas.shot();
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    // An image's cache key stays the same as long as it is the same picture, so comparing keys
    // tells whether the contents were replaced without looking at pixels.
    const qint64 before = display->contents().cacheKey();
    const quint64 images = display->renderedImages();
    // The unit rectangle means that the picture is used whole.
    EXPECT_EQ(display->contentsRect(), QRectF(0, 0, 1, 1));

    canvas.view->setCurrentScale(2.0);
    // The layer sits near the document's bottom edge.
    canvas.area.verticalScrollBar()->setValue(canvas.area.verticalScrollBar()->maximum());
    canvas.paint();
    // The old picture, fitted to the new geometry, at once.
    EXPECT_TRUE(display->isRenderPending());
    EXPECT_EQ(display->contents().cacheKey(), before);
    EXPECT_NE(display->contentsRect(), QRectF(0, 0, 1, 1));
    // Grabbed while the new render is still pending, so these pixels come from the old picture,
    // stretched.
    const QImage scaled = canvas.view->grab().toImage();
    expectColor(canvas.at(scaled, QPointF(60.5, 70.5)), QColor(255, 0, 0));
    expectColor(canvas.at(scaled, QPointF(21, 51)), QColor(255, 0, 0));

    GXCALayer::finishPendingRenders();
    EXPECT_FALSE(display->isRenderPending());
    EXPECT_NE(display->contents().cacheKey(), before);
    EXPECT_GT(display->renderedImages(), images);
    // The new picture covers the drawn part to the pixel.
    EXPECT_NEAR(display->contentsRect().width(), 1.0, 0.01);
    EXPECT_NEAR(display->contentsRect().x(), 0.0, 0.01);
    const QImage sharp = canvas.view->grab().toImage();
    // At zoom 2 this point is 1.5 pixels in from the corner, nearer the edge than the (21, 51)
    // sampled from the stretched picture, which lies 2 pixels in.
    expectColor(canvas.at(sharp, QPointF(20.75, 50.75)), QColor(255, 0, 0));
}

TEST(GXCanvasPixelsTest, APictureForOutdatedContentsIsDropped)
{
    RectangleCanvas canvas;
    canvas.shot();
    GXCALayer* display = canvas.display(0);
    ASSERT_NE(display, nullptr);
    const quint64 images = display->renderedImages();
    // Each paint starts a render for the contents as they are then. The second setNeedsDisplay()
    // outdates the first render before it is brought in, so one result is dropped and one is kept.
    // Finishing the renders between the two would leave nothing to drop.
    display->setNeedsDisplay();
    canvas.paint();
    display->setNeedsDisplay();
    canvas.paint();
    GXCALayer::finishPendingRenders();
    EXPECT_EQ(display->droppedImages(), 1u);
    EXPECT_EQ(display->renderedImages(), images + 1);
}

TEST(GXViewTest, APartialRepaintDrawsTheSameCheckerboardAsAFullOne)
{
    Canvas canvas(0);
    canvas.view->setCurrentScale(2.0);
    const QImage full = canvas.view->grab().toImage();
    // The page in widget pixels: 800 × 600 at zoom 2.
    const QRect page = canvas.view->documentToWidget().mapRect(QRectF(0, 0, 400, 300)).toAlignedRect();
    // Bands at the top, middle and bottom of the page, each painted alone.
    for (const int top : {page.top() + 3, page.center().y(), page.bottom() - 40}) {
        // The band is 37 high, so the one starting 40 above the page's bottom still lies inside
        // it. Its odd size and position are unlikely to match the squares, so a pattern started
        // from the painted area instead of the page would differ.
        const QRect band(page.left() + 5, top, 120, 37);
        const QImage part = canvas.view->grab(band).toImage();
        // Compared pixel by pixel without tolerance, since both images come from the same drawing
        // at the same zoom.
        EXPECT_EQ(part, full.copy(band)) << "band at y " << top;
    }
}

} // namespace

