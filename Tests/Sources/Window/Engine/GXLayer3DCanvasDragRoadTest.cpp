// A 3D text layer lying over a 2D layer, in a document window opened
// through the application: a press on the letters the engine draws picks
// the 3D layer, not the layer under it, and a drag from there moves it.
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

class GXLayer3DCanvasDragRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }

    // Whether the pictures differ clearly at (x, y); never outside them.
    static bool changedAt(const QImage& with, const QImage& without, int x, int y)
    {
        if (x < 0 || y < 0 || x >= with.width() || y >= with.height())
            return false;
        const QRgb p = with.pixel(x, y);
        const QRgb q = without.pixel(x, y);
        return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))})
               > 40;
    }

    // Document points, every `step` pixels, whose 5 × 5 square of pixels
    // changed whole: inside the letters, off their smoothed edges.
    static std::vector<QPointF> deepInk(const QImage& with, const QImage& without, int step)
    {
        std::vector<QPointF> points;
        for (int y = 0; y < with.height(); y += step)
            for (int x = 0; x < with.width(); x += step) {
                bool whole = true;
                for (int dy = -2; dy <= 2 && whole; ++dy)
                    for (int dx = -2; dx <= 2 && whole; ++dx)
                        whole = changedAt(with, without, x + dx, y + dy);
                if (whole)
                    points.emplace_back(x + 0.5, with.height() - y - 0.5);
            }
        return points;
    }

    // A document point well inside the ink that `layer` adds to the canvas:
    // the changed pixel of the two pictures whose 5 × 5 square changed
    // whole, nearest the middle of the changed pixels.
    static std::optional<QPointF> pointOnInk(const QImage& with, const QImage& without)
    {
        QPointF middle;
        int count = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (changedAt(with, without, x, y)) {
                    middle += QPointF(x + 0.5, with.height() - y - 0.5);
                    ++count;
                }
        const std::vector<QPointF> inside = deepInk(with, without, 1);
        if (count == 0 || inside.empty())
            return std::nullopt;
        middle /= count;
        return *std::min_element(inside.begin(), inside.end(), [&middle](const QPointF& a, const QPointF& b) {
            return QLineF(a, middle).length() < QLineF(b, middle).length();
        });
    }
};

} // namespace

// At the usual zooms, a press on the letters of the selected
// 3D layer picks it and a drag moves it by the pointer's way.
TEST_F(GXLayer3DCanvasDragRoadTest, APressOnTheLettersPicksAndDragsThe3DLayer)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(600, 400));
    std::shared_ptr<GX3Layer> below = core3test::rectangleLayer(QRectF(0, 0, 600, 400));
    below->styleUnit2D()->gradientUnit()->setColor(QColor(40, 60, 220));
    design.addLayer(below);
    design.addLayer(GX3Layer::defaultLayer3D(true, design.size()));
    const QString path = save(design, QStringLiteral("Over.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    for (const char* zoom : {"actualSize:", "zoomIn:", "zoomOut:"}) {
        SCOPED_TRACE(zoom);
        GXApplicationUI ui;
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        window->performCommand(zoom, nullptr);
        settle();
        auto* document = qobject_cast<GX3Document*>(window->document());
        ASSERT_NE(document, nullptr);
        GXView* canvas = window->editView();
        GX3Layer* rectangle = document->layerAtIndex(0);
        GX3Layer* letters = document->layerAtIndex(1);
        ASSERT_TRUE(letters->is3D());

        const QImage shown = shot(window);
        letters->setVisible(false);
        const QImage hidden = shot(window);
        letters->setVisible(true);
        ASSERT_EQ(shot(window), shown);
        const std::optional<QPointF> onInk = pointOnInk(shown, hidden);
        ASSERT_TRUE(onInk.has_value());
        // The document's preview, as a save writes it, renders the layer
        // into a picture of another shape than the canvas; the canvas still
        // picks the letters where it shows them, all over them.
        EXPECT_FALSE(document->previewImageWithFitSize(128, 1.0).isNull());
        const std::vector<QPointF> letterPoints = deepInk(shown, hidden, 3);
        ASSERT_GT(letterPoints.size(), 100u);
        std::size_t picked = 0;
        for (const QPointF& at : letterPoints)
            picked += canvas->pickLayer(at) == 1 ? 1 : 0;
        EXPECT_GE(double(picked), 0.95 * double(letterPoints.size())) << picked << " of " << letterPoints.size();
        EXPECT_EQ(canvas->pickLayer(*onInk), 1) << onInk->x() << ", " << onInk->y();

        // The 3D layer selected; a press on its
        // letters and a drag 40 pixels to the right move it and nothing else.
        canvas->setSelectedLayerIndexes(IndexSet{1});
        const QPointF letterOrigin = letters->originPoint();
        const QPointF rectangleOrigin = rectangle->originPoint();
        const QPoint press = canvas->documentToWidget().map(*onInk).toPoint();
        const QPointF way = canvas->documentToWidget().inverted().map(QPointF(press + QPoint(40, 0)))
                            - canvas->documentToWidget().inverted().map(QPointF(press));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, press);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(canvas, press + QPoint(10 * step, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 0));
        settle();
        EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
        EXPECT_NEAR(letters->originPoint().x() - letterOrigin.x(), way.x(), 1.0);
        EXPECT_NEAR(letters->originPoint().y(), letterOrigin.y(), 1.0);
        EXPECT_EQ(rectangle->originPoint(), rectangleOrigin);

        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
}
