#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A 500 × 400 viewport over a 400 × 300 document holding two 2D layers of
// 80 × 40 at (20, 50) and (120, 50); the overlay's pixels are read from its
// layer, where nothing but the overlay is drawn.
class OverlayCanvas
{
public:
    OverlayCanvas()
    {
        m_area.resize(500, 400);
        m_area.setWidgetResizable(false);
        m_view = new GXView;
        m_area.setWidget(m_view);
        m_document.setSize(QSizeF(400, 300));
        for (const double x : {20.0, 120.0}) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, m_document.size());
            layer->setSize(QSizeF(80, 40));
            layer->setOriginPoint(QPointF(x, 50));
            m_document.addLayer(layer);
        }
        m_area.show();
        m_view->setDocument(&m_document);
        m_view->setMode(2);
        // On whole pixels: a frame drawn in a layer's own space is snapped
        // in the canvas's, and lands on the pixel grid only at whole zooms.
        zoom(1.0);
    }

    GXView& view() { return *m_view; }
    GX3Document& document() { return m_document; }
    GX3Layer* layer(size_t index) const { return m_document.layers()[index].get(); }

    // Zoomed, and scrolled to the document's lower-left corner.
    void zoom(double factor)
    {
        m_view->setCurrentScale(factor);
        m_area.horizontalScrollBar()->setValue(0);
        m_area.verticalScrollBar()->setValue(m_area.verticalScrollBar()->maximum());
    }

    // The overlay as composited by the next paint.
    QImage overlay()
    {
        m_view->grab();
        return m_view->overlayLayer()->contents();
    }

    // A document point's pixel in the overlay's picture.
    QPoint pixelOf(const QPointF& point) const
    {
        const CALayer& overlay = *m_view->overlayLayer();
        const QPointF inLayer = m_view->documentToServiceLayer(overlay).map(point);
        const double scale = overlay.contentsScale();
        return QPointF(inLayer.x() * scale, (overlay.bounds().height() - inLayer.y()) * scale).toPoint();
    }

private:
    QScrollArea m_area;
    GXView* m_view = nullptr;
    GX3Document m_document;
};

// The pixels of a row, from `from` on, that the overlay touches, and the
// box of the touched pixels within `radius` of a point.
int touchedRun(const QImage& image, QPoint from, int step)
{
    while (from.x() >= 0 && from.x() < image.width() && qAlpha(image.pixel(from)) == 0)
        from.rx() += step;
    int run = 0;
    while (from.x() >= 0 && from.x() < image.width() && qAlpha(image.pixel(from)) != 0) {
        ++run;
        from.rx() += step;
    }
    return run;
}

// The most opaque pixel within `radius` of a point.
int maximumAlpha(const QImage& image, const QPoint& centre, int radius)
{
    int alpha = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (image.rect().contains(x, y))
                alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
        }
    }
    return alpha;
}

QRect touchedBox(const QImage& image, const QPoint& centre, int radius)
{
    QRect box;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class GXViewOverlayZoomTest : public ::testing::TestWithParam<double>
{};

TEST_P(GXViewOverlayZoomTest, LinesAndHandlesKeepTheirScreenSize)
{
    OverlayCanvas canvas;
    canvas.zoom(GetParam());
    canvas.view().setSelectedLayerIndexes(IndexSet{0, 1});
    canvas.view().snapGuidelinesXAxisArray() = {QPointF(60, 0), QPointF(60, 300)};
    canvas.view().updateServiceLayer();
    const QImage overlay = canvas.overlay();
    ASSERT_FALSE(overlay.isNull());

    // A row a little above the frame's lower edge crosses the frame's left
    // edge (half a point) and the guideline (one point): one pixel each.
    const QPoint row = canvas.pixelOf(QPointF(10, 55));
    EXPECT_EQ(touchedRun(overlay, row, 1), 1);
    // The guideline is dashed (3, 2): within one period a dash shows.
    QPoint guide = canvas.pixelOf(QPointF(60, 55));
    for (int step = 0; step < 5 && qAlpha(overlay.pixel(guide)) == 0; ++step)
        guide.ry() += 1;
    EXPECT_EQ(touchedRun(overlay, guide - QPoint(4, 0), 1), 1);
    const QRgb magenta = overlay.pixel(guide);
    EXPECT_EQ(qAlpha(magenta), 255);
    EXPECT_EQ(qRed(magenta), 255);
    EXPECT_EQ(qGreen(magenta), 0);
    EXPECT_EQ(qBlue(magenta), 255);

    // One layer selected shows its handles and no frame. The handle on its
    // lower-left corner: six points, its half-point outline on the pixels at
    // either end.
    canvas.view().snapGuidelinesXAxisArray().clear();
    canvas.view().setSelectedLayerIndexes(IndexSet{0});
    const QImage handles = canvas.overlay();
    const QRect handle = touchedBox(handles, canvas.pixelOf(QPointF(20, 50)), 8);
    EXPECT_EQ(handle.width(), 7);
    EXPECT_EQ(handle.height(), 7);
    // Its inside is white at 0.8 (premultiplied).
    const QRgb inside = handles.pixel(handle.center());
    EXPECT_NEAR(qAlpha(inside), 204, 1);
    EXPECT_NEAR(qRed(inside), 204, 1);
}

INSTANTIATE_TEST_SUITE_P(Zooms, GXViewOverlayZoomTest, ::testing::Values(1.0, 4.0));

TEST(GXViewOverlayTest, ServiceLayersLieAboveTheDocumentAndCoverTheViewport)
{
    OverlayCanvas canvas;
    ASSERT_NE(canvas.view().glassLayer(), nullptr);
    ASSERT_NE(canvas.view().overlayLayer(), nullptr);
    EXPECT_EQ(canvas.view().glassLayer()->zPosition(), 100000.0);
    EXPECT_EQ(canvas.view().overlayLayer()->zPosition(), 100001.0);
    EXPECT_EQ(canvas.view().glassLayer()->mask(), canvas.view().maskLayer());
    const QRectF viewport = canvas.view().serviceLayer()->bounds();
    EXPECT_EQ(canvas.view().overlayLayer()->frame(), viewport);
    EXPECT_EQ(canvas.view().glassLayer()->frame(), viewport);
}

TEST(GXViewOverlayTest, TheVeilsMaskIsOpaqueOnlyOutsideTheDocument)
{
    OverlayCanvas canvas;
    for (const double zoom : {1.0, 4.0}) {
        canvas.zoom(zoom);
        canvas.view().grab();
        const QImage mask = canvas.view().maskLayer()->contents();
        ASSERT_FALSE(mask.isNull());
        // The mask shares the overlay's coordinates.
        EXPECT_EQ(qAlpha(mask.pixel(canvas.pixelOf(QPointF(-3, 10)))), 255) << zoom;
        EXPECT_EQ(qAlpha(mask.pixel(canvas.pixelOf(QPointF(3, 10)))), 0) << zoom;
        EXPECT_EQ(qAlpha(mask.pixel(canvas.pixelOf(QPointF(10, -3)))), 255) << zoom;
    }
}

TEST(GXViewOverlayTest, TheVeilIsLeftOutWhereTheDocumentFillsTheView)
{
    OverlayCanvas canvas;
    EXPECT_TRUE(canvas.view().isVeilShown());
    EXPECT_FALSE(canvas.view().glassLayer()->isHidden());
    // At zoom 4 the view shows 120 × 95 units; in the middle of the
    // document nothing outside it is visible.
    canvas.view().setCurrentScale(4.0);
    QScrollArea* area = qobject_cast<QScrollArea*>(canvas.view().parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    EXPECT_FALSE(canvas.view().isVeilShown());
    EXPECT_TRUE(canvas.view().glassLayer()->isHidden());
    // Back at the edge, the veil returns.
    area->horizontalScrollBar()->setValue(0);
    EXPECT_TRUE(canvas.view().isVeilShown());
    EXPECT_FALSE(canvas.view().glassLayer()->isHidden());
}

TEST(GXViewOverlayTest, GlassOptionIsAppliedOnlyWhenItChanged)
{
    OverlayCanvas canvas;
    UserDefaults& defaults = UserDefaults::standard();
    const bool stored = canvas.view().isSharpViewGlassOverlay();
    canvas.view().updateSharpViewGlassOverlayByCondition(true);
    EXPECT_EQ(canvas.view().isSharpViewGlassOverlay(), stored);
    defaults.setBool(!stored, GXView::GXSharpViewGlassOverlay);
    canvas.view().updateSharpViewGlassOverlayByCondition(true);
    EXPECT_EQ(canvas.view().isSharpViewGlassOverlay(), !stored);
    defaults.removeObjectForKey(GXView::GXSharpViewGlassOverlay);
    canvas.view().updateSharpViewGlassOverlayByCondition(false);
    EXPECT_FALSE(canvas.view().isSharpViewGlassOverlay());
    // The veil keeps its grey.
    EXPECT_EQ(canvas.view().glassLayer()->backgroundColor(), QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.75f));
}

TEST(GXViewOverlayTest, PlainModeShowsNoFramesOrHandles)
{
    OverlayCanvas canvas;
    canvas.view().setSelectedLayerIndexes(IndexSet{0, 1});
    canvas.view().setMode(1);
    QImage overlay = canvas.overlay();
    EXPECT_TRUE(touchedBox(overlay, canvas.pixelOf(QPointF(20, 50)), 8).isEmpty());
    // The guidelines still show.
    canvas.view().snapGuidelinesYAxisArray() = {QPointF(0, 150), QPointF(400, 150)};
    canvas.view().updateServiceLayer();
    overlay = canvas.overlay();
    EXPECT_EQ(maximumAlpha(overlay, canvas.pixelOf(QPointF(200, 150)), 1), 255);
}

TEST(GXViewOverlayTest, ABackgroundLayerGetsABlueTwoPointFrameAndNoHandles)
{
    OverlayCanvas canvas;
    canvas.layer(0)->setTag(100);
    canvas.view().setSelectedLayerIndexes(IndexSet{0});
    const QImage overlay = canvas.overlay();
    // The frame's left edge, halfway up: two pixels of blue at 0.7.
    const QPoint edge = canvas.pixelOf(QPointF(20, 70));
    EXPECT_EQ(touchedRun(overlay, edge - QPoint(4, 0), 1), 2);
    const QRgb blue = overlay.pixel(touchedBox(overlay, edge, 2).topLeft());
    EXPECT_EQ(qRed(blue), 0);
    EXPECT_NEAR(qBlue(blue), 178, 2);
    // No handle at the corner, inside the frame.
    EXPECT_EQ(qAlpha(overlay.pixel(canvas.pixelOf(QPointF(23, 53)))), 0);
}

TEST(GXViewOverlayTest, DragFeedbackFollowsTheDragDictionary)
{
    OverlayCanvas canvas;
    QVariantMap& drag = canvas.view().dragInfo();
    drag = {{QStringLiteral("type"), QStringLiteral("dragSelection")},
            {QStringLiteral("status"), QStringLiteral("continue")},
            {QStringLiteral("beginPoint"), QPointF(300, 250)},
            {QStringLiteral("endPoint"), QPointF(250, 200)}};
    canvas.view().updateServiceLayer();
    QImage overlay = canvas.overlay();
    // The rubber band's corner, dashed grey: drawn at half a point.
    const int corner = maximumAlpha(overlay, canvas.pixelOf(QPointF(250, 200)), 1);
    EXPECT_GT(corner, 0);
    EXPECT_LT(corner, 255);
    EXPECT_EQ(qAlpha(overlay.pixel(canvas.pixelOf(QPointF(275, 225)))), 0);

    // The split rectangle reads its corners from point strings.
    drag = {{QStringLiteral("type"), QStringLiteral("splitMode")},
            {QStringLiteral("startPoint"), QStringLiteral("{100, 100}")},
            {QStringLiteral("continuePoint"), QStringLiteral("{200, 150}")}};
    canvas.view().updateServiceLayer();
    overlay = canvas.overlay();
    EXPECT_TRUE(touchedBox(overlay, canvas.pixelOf(QPointF(100, 100)), 3).isValid());
    EXPECT_TRUE(touchedBox(overlay, canvas.pixelOf(QPointF(250, 225)), 3).isEmpty());
    drag.clear();
}

TEST(GXViewOverlayTest, AScrollLeavesAnEmptyOverlayAlone)
{
    OverlayCanvas canvas;
    canvas.zoom(4.0);
    canvas.view().grab();
    // Nothing to show: the overlay is left out of the picture.
    EXPECT_TRUE(canvas.view().overlayLayer()->isHidden());
    const quint64 drawn = canvas.view().overlayLayer()->displayCount();
    QScrollArea* area = qobject_cast<QScrollArea*>(canvas.view().parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + 30);
    canvas.view().grab();
    EXPECT_EQ(canvas.view().overlayLayer()->displayCount(), drawn);
    // With a selection the overlay follows the scroll.
    canvas.view().setSelectedLayerIndexes(IndexSet{0});
    canvas.view().grab();
    const quint64 selected = canvas.view().overlayLayer()->displayCount();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + 30);
    canvas.view().grab();
    EXPECT_EQ(canvas.view().overlayLayer()->displayCount(), selected + 1);
}

TEST(GXViewOverlayTest, TheRotateButtonIsPushedIntoTheVisibleArea)
{
    OverlayCanvas canvas;
    canvas.zoom(4.0);
    // The view shows the document's lower-left part; a layer reaching past
    // the right edge of the viewport has its button pushed left.
    std::shared_ptr<GX3Layer> solid = GX3Layer::defaultLayer3D(true, canvas.document().size());
    solid->setOriginPoint(QPointF(150, 40));
    canvas.document().addLayer(solid);
    canvas.view().setSelectedLayerIndexes(IndexSet{2});
    const QRectF visible = canvas.view().visibleDocumentRect();
    ASSERT_LT(visible.right(), 150.0);
    const QPointF offset = canvas.view().centerOffsetForRotateButtonInRect(QRectF());
    EXPECT_LT(offset.x(), 0.0);
    EXPECT_DOUBLE_EQ(offset.y(), 0.0);
    // A layer well inside needs no push.
    solid->setOriginPoint(QPointF(60, 40));
    EXPECT_EQ(canvas.view().centerOffsetForRotateButtonInRect(QRectF()), QPointF());
}

} // namespace

namespace {

TEST(GXViewOverlayTest, PenPointsReplaceTheHandlesWhileThePenToolWorks)
{
    OverlayCanvas canvas;
    canvas.view().setSelectedLayerIndexes(IndexSet{0});
    // A first point waiting for its layer: drawn in blue at its own place,
    // with its handles, and no layer handles.
    canvas.view().setOperationDot(std::make_shared<GXDot_pt>(0, QPointF(250, 200), 0, QPointF(270, 200), QPointF(230, 200)));
    canvas.view().setPtOperation(1);
    const QImage overlay = canvas.overlay();
    const QRgb point = overlay.pixel(canvas.pixelOf(QPointF(250, 200)));
    EXPECT_EQ(qAlpha(point), 255);
    EXPECT_EQ(qRed(point), 52);
    EXPECT_EQ(qBlue(point), 245);
    EXPECT_GT(maximumAlpha(overlay, canvas.pixelOf(QPointF(270, 200)), 2), 0);
    EXPECT_EQ(maximumAlpha(overlay, canvas.pixelOf(QPointF(20, 50)), 4), 0);

    // Ending the tool forgets its points.
    canvas.view().setPtSelectedPaths({0});
    canvas.view().setPtOperation(0);
    EXPECT_EQ(canvas.view().operationDot(), nullptr);
    EXPECT_TRUE(canvas.view().ptSelectedPaths().isEmpty());
}

} // namespace

namespace {

// A point of a pen path that is not selected: a white disc in a blue ring
// of the same pixels at zoom 1 and zoom 4, the rings in the pen tool's blue.
TEST(GXViewOverlayTest, PenMarksKeepTheirScreenSizeAtEveryZoom)
{
    OverlayCanvas canvas;
    auto first = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(QPointF(20, 20)));
    first->setIsStart(true);
    auto second = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(QPointF(60, 20)));
    std::shared_ptr<GX3Layer> pen = GX3LayerPen::newPenLayerForDot(first);
    GX3LayerPen::setSplineDots(*pen, {first, second});
    canvas.document().addLayer(pen);
    canvas.view().setPtOperationLayer(pen.get());
    canvas.view().setPtOperation(4);

    QList<QList<QPoint>> marks;
    for (const double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        canvas.zoom(zoom);
        const QImage overlay = canvas.overlay().convertToFormat(QImage::Format_ARGB32);
        ASSERT_DOUBLE_EQ(overlay.devicePixelRatio(), 1.0);
        const QPoint centre = canvas.pixelOf(first->point());
        QList<QPoint> touched;
        int blue = 0;
        int white = 0;
        for (int dy = -6; dy <= 6; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                const QColor colour = QColor::fromRgba(overlay.pixel(centre + QPoint(dx, dy)));
                if (colour.alpha() == 0)
                    continue;
                // The outline runs to the right through the centre.
                if (dx > 4 && std::abs(dy) <= 1)
                    continue;
                touched << QPoint(dx, dy);
                white += colour == QColor(255, 255, 255);
                if (std::abs(dy) >= 2 && std::abs(colour.red() - 52) <= 2 && std::abs(colour.green() - 121) <= 2
                    && std::abs(colour.blue() - 245) <= 2)
                    ++blue;
            }
        }
        EXPECT_GE(white, 4);
        EXPECT_GE(blue, 8);
        marks << touched;
    }
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_GT(marks[0].size(), 30);
}

} // namespace
