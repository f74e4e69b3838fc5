// A layer moved partly off the page: the canvas draws all of it, the part
// off the page under the veil that dims everything around the document, up
// to the layer's own end (not a few pixels past the page's edge).
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>

namespace {

class GXViewBeyondThePageRoadTest : public WindowRoadTest
{
};

} // namespace

// Repeats one measurement for five styles: a new document is opened in a window, its layer is
// pushed over the right edge, and the grabbed pixels are searched for the last column that differs
// from the veil.
TEST_F(GXViewBeyondThePageRoadTest, ALayerPastThePageEdgeShowsWholeUnderTheVeil)
{
    struct Case
    {
        const char* name;
        std::function<void(GXWindowController*, GX3StyleUnit2D*)> style;
    };
    const Case cases[] = {
        {"plain", [](GXWindowController*, GX3StyleUnit2D*) {}},
        {"stroked",
         [](GXWindowController*, GX3StyleUnit2D* style) {
             style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 3.0)});
             style->strokeUnit()->setIsStroke(true);
         }},
        {"with a drop shadow", [](GXWindowController*, GX3StyleUnit2D* style) { style->setIsShadow(true); }},
        {"glowing", [](GXWindowController*, GX3StyleUnit2D* style) { style->glowUnit()->setIsGlow(true); }},
        {"blurred",
         [](GXWindowController* window, GX3StyleUnit2D*) {
             // The blur goes through the inspector's menu, found by its item text, which is why
             // the style functions are handed the window too.
             for (QAction* item : window->styleController()->distortionEffectsMenu()->actions())
                 if (item->text() == QStringLiteral("Blur"))
                     item->trigger();
         }},
    };
    GXApplicationUI ui;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        // The running number gives each case its own file, Beyond0.gyx4 to Beyond4.gyx4.
        const QString path = save(design, QStringLiteral("Beyond%1.gyx4").arg(number++));
        ASSERT_FALSE(path.isEmpty());
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        window->add2DLayer();
        settle();
        GXView* canvas = window->editView();
        GX3Layer* layer = canvas->selectedLayers().value(0);
        ASSERT_NE(layer, nullptr);
        c.style(window, layer->styleUnit2D());
        settle();

        // Its last 60 points past the page's right edge, all within the view.
        const QRectF frame = layer->bounds();
        // Puts the right edge at x 660 whatever the width: a layer 200 wide gets its origin at
        // 460.
        layer->setOriginPoint(QPointF(600 + 60 - frame.width(), frame.y()));
        settle();
        // A selection frame with its handles would differ from the veil and count as ink in the
        // scan below.
        canvas->setSelectedLayerIndexes(IndexSet());
        // This first grab makes the canvas paint once; the renders still pending are then
        // finished, and only the second grab is measured.
        canvas->grab();
        GXCALayer::finishPendingRenders();
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QTransform toWidget = canvas->documentToWidget();
        const double ratio = shown.devicePixelRatio();
        const auto pixel = [&](double x, double y) {
            // The grab has ratio device pixels per widget pixel, so the mapped point is scaled
            // before it is floored to the pixel that holds it.
            const QPointF at = toWidget.map(QPointF(x, y)) * ratio;
            return shown.pixel(int(std::floor(at.x())), int(std::floor(at.y())));
        };
        const QRectF placed = layer->bounds();
        ASSERT_GT(placed.right(), 650.0);
        // The scan runs up to 40 points past the layer, so that column has to lie inside the
        // image.
        ASSERT_LT(toWidget.map(QPointF(placed.right() + 40, 0)).x() * ratio, shown.width());

        // The veil's plain colour beside the page, away from the layer.
        const QRgb veil = pixel(640, placed.bottom() + 60);
        // x 640 is beside the 600-point page and x 300 is on it at the same height. Were both
        // alike, the comparison with the veil would prove nothing.
        ASSERT_NE(veil, pixel(300, placed.bottom() + 60)) << "no veil around the page";
        // The right-most column past the page that shows ink.
        double furthest = 0;
        // Tries each whole point across and every second one down. The value stays 0 if no ink is
        // found, which fails the check below.
        for (double x = 601; x < placed.right() + 40; x += 1)
            for (double y = placed.top() + 1; y < placed.bottom(); y += 2)
                if (pixel(x, y) != veil)
                    furthest = x;
        // With the layer ending at 660, ink has to reach past 648.
        EXPECT_GT(furthest, placed.right() - 12)
            << "ink ends " << furthest - 600 << " points past the page, the layer " << placed.right() - 600;

        // Marks the edited document as unchanged so that closing has no unsaved edits to deal
        // with.
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
        // Delivers the deferred deletions now instead of leaving them until control returns to an
        // event loop, so this case's objects are gone before the next window opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
