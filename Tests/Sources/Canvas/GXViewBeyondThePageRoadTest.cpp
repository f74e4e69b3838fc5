// A layer moved partly off the page: the canvas draws all of it, the part
// off the page under the veil that dims everything around the document, up
// to the layer's own end (not a few pixels past the page's edge).
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <gtest/gtest.h>

namespace {

class GXViewBeyondThePageRoadTest : public WindowRoadTest
{
};

} // namespace

TEST_F(GXViewBeyondThePageRoadTest, ALayerPastThePageEdgeShowsWholeUnderTheVeil)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(600, 400));
    const QString path = save(design, QStringLiteral("Beyond.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    window->add2DLayer();
    settle();
    GXView* canvas = window->editView();
    GX3Layer* layer = canvas->selectedLayers().value(0);
    ASSERT_NE(layer, nullptr);

    // Its last 80 points past the page's right edge, all within the view.
    const QRectF frame = layer->bounds();
    layer->setOriginPoint(QPointF(600 + 80 - frame.width(), frame.y()));
    settle();
    canvas->setSelectedLayerIndexes(IndexSet());
    canvas->grab();
    GXCALayer::finishPendingRenders();
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QTransform toWidget = canvas->documentToWidget();
    const double ratio = shown.devicePixelRatio();
    const auto pixel = [&](double x, double y) {
        const QPointF at = toWidget.map(QPointF(x, y)) * ratio;
        return shown.pixel(int(std::floor(at.x())), int(std::floor(at.y())));
    };
    const QRectF placed = layer->bounds();
    ASSERT_GT(placed.right(), 670.0);
    ASSERT_LT(toWidget.map(QPointF(placed.right() + 20, 0)).x() * ratio, shown.width());

    // The veil's plain colour beside the page, away from the layer.
    const QRgb veil = pixel(640, placed.bottom() + 30);
    ASSERT_NE(veil, pixel(300, placed.bottom() + 30)) << "no veil around the page";
    // The right-most column past the page that shows ink.
    double furthest = 0;
    for (double x = 601; x < placed.right() + 20; x += 1)
        for (double y = placed.top() + 1; y < placed.bottom(); y += 2)
            if (pixel(x, y) != veil)
                furthest = x;
    EXPECT_GT(furthest, placed.right() - 12) << "ink ends " << furthest - 600 << " points past the page, the layer "
                                             << placed.right() - 600;
    EXPECT_LT(furthest, placed.right() + 3);

    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
