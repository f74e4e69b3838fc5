// The add-layer menu of a document window, from the row a user picks to the
// pixels of the canvas, and back with undo.

#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

class GXAddLayerEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The canvas with every picture in place and nothing selected, so that
    // no handles cover the layers.
    static QImage shot(GXWindowController& window)
    {
        GXView* canvas = window.editView();
        canvas->setSelectedLayerIndexes(IndexSet());
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The row of the window's add-layer menu that sends `action`, validated
    // as the menu does before it shows.
    static QAction* addLayerRow(GXWindowController& window, const QByteArray& action)
    {
        QMenu* menu = window.addLayerMenu();
        if (!menu)
            return nullptr;
        QMetaObject::invokeMethod(menu, "aboutToShow");
        for (QAction* row : menu->actions())
            if (GXWorkspaceWidgets::actionOf(row) == action)
                return row;
        return nullptr;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// How far the canvas lies from `expected` (the document's pixels, first row
// at the top). Antialiased edges fall a fraction of a pixel apart between the
// canvas's picture and an export, so only pixels whose 3 × 3 neighbourhood
// in `picture` (the layer alone) is wholly clear or wholly covered are held to
// `worst`, the largest channel difference; `edges` counts the pixels left out,
// `covered` the held pixels under the layer, `changed` the pixels that differ
// from `before` by more than a trace.
struct Comparison
{
    int worst = 0;
    int edges = 0;
    int covered = 0;
    int changed = 0;
};

Comparison compareDocument(GXView* canvas, const QImage& shown, const QImage& expected, const QImage& picture,
                           const QImage& before)
{
    Comparison result;
    const QTransform toWidget = canvas->documentToWidget();
    const double height = expected.height();
    auto difference = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QPointF at = toWidget.map(QPointF(x + 0.5, height - y - 0.5));
            const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
            result.changed += difference(shown.pixel(pixel), before.pixel(pixel)) > 8;
            int clear = 0;
            int opaque = 0;
            for (int v = std::max(0, y - 1); v <= std::min(picture.height() - 1, y + 1); ++v) {
                for (int u = std::max(0, x - 1); u <= std::min(picture.width() - 1, x + 1); ++u) {
                    const int alpha = qAlpha(picture.pixel(u, v));
                    clear += alpha == 0;
                    opaque += alpha == 255;
                }
            }
            const int around = (std::min(picture.height() - 1, y + 1) - std::max(0, y - 1) + 1)
                * (std::min(picture.width() - 1, x + 1) - std::max(0, x - 1) + 1);
            if (clear != around && opaque != around) {
                ++result.edges;
                continue;
            }
            result.covered += opaque == around;
            result.worst = std::max(result.worst, difference(shown.pixel(pixel), expected.pixel(x, y)));
        }
    }
    return result;
}

// The document as the canvas showed it before, with `picture` (premultiplied,
// the document's size, first row at the top) drawn over it.
QImage composeOver(GXView* canvas, const QImage& before, const QImage& picture)
{
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    const QTransform toWidget = canvas->documentToWidget();
    const double height = picture.height();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPointF at = toWidget.map(QPointF(x + 0.5, height - y - 0.5));
            const QRgb under = before.pixel(int(std::floor(at.x())), int(std::floor(at.y())));
            const QRgb over = picture.pixel(x, y);
            const int rest = 255 - qAlpha(over);
            auto channel = [rest](int top, int bottom) { return std::min(255, top + (bottom * rest + 127) / 255); };
            result.setPixel(x, y,
                            qRgba(channel(qRed(over), qRed(under)), channel(qGreen(over), qGreen(under)),
                                  channel(qBlue(over), qBlue(under)), 255));
        }
    }
    return result;
}

} // namespace

// "2D Text" of the add-layer menu: the canvas shows the new layer as its
// own export draws it over what was there; undo brings the canvas back to
// its pixels before.
TEST_F(GXAddLayerEndToEndTest, A2DTextLayerFromTheMenuShowsOnTheCanvasAndUndoes)
{
    GX3Document document;
    document.setSize(QSizeF(400, 300));
    // A layer below, that the new one partly covers.
    std::shared_ptr<GX3Layer> below = GX3Layer::defaultLayer3D(false, document.size());
    below->styleUnit2D()->gradientUnit()->setTypeAndColor(0, QColor(20, 120, 220));
    document.addLayer(below);

    GXWindowController window;
    window.setDocument(&document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Actual size: one canvas pixel per document point.
    window.performCommand("actualSize:", nullptr);
    ASSERT_DOUBLE_EQ(window.editView()->currentScale(), 1.0);
    const QImage before = shot(window);

    QAction* row = addLayerRow(window, "add2DLayer");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    ASSERT_EQ(document.layerCount(), 2);
    GX3Layer* added = document.layers().back().get();
    ASSERT_FALSE(added->is3D());
    EXPECT_EQ(window.editView()->selectedLayer(), added);
    const QImage after = shot(window);

    // The layer's own export, in document pixels.
    const QRectF page(QPointF(0, 0), document.size());
    const CIImage exported = GX3LayerExport::exportImageWithRect(*added, page, 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(page));
    const QImage picture =
        CIContext().createImage(exported, page).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(picture.size(), document.size().toSize());
    const QImage expected = composeOver(window.editView(), before, picture);
    const Comparison shown = compareDocument(window.editView(), after, expected, picture, before);
    EXPECT_LE(shown.worst, 3);
    // The word "Text" inks a good part of the layer; its edges are a thin
    // share of the document.
    EXPECT_GT(shown.covered, 2000);
    EXPECT_GT(shown.changed, 2000);
    EXPECT_LT(shown.edges, 400 * 300 / 10);

    window.performCommand("undo:", nullptr);
    EXPECT_EQ(document.layerCount(), 1);
    EXPECT_EQ(shot(window), before);

    // Redo shows it again.
    window.performCommand("redo:", nullptr);
    ASSERT_EQ(document.layerCount(), 2);
    const Comparison again = compareDocument(window.editView(), shot(window), expected, picture, before);
    EXPECT_LE(again.worst, 3);
    EXPECT_GT(again.covered, 2000);
}
