// Frames of the canvas's compositing: a 1920 × 1080 view over 30 styled
// text layers (gradient fill, stroke, glow and a drop shadow), each shown by
// a display layer whose style picture is made once, before timing, as the
// canvas keeps it. Measured: a whole frame after a scroll step (the view
// moved by 40 pixels, everything repainted), a whole frame after a zoom step
// (the old pictures drawn scaled, as the canvas shows them until the new
// ones are ready), and a drag-move step of one layer (only the dirtied area
// repainted; its size is reported).
#include "Platform/Animation/CALayer.h"
#include "Platform/Animation/CARenderer.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kLayers = 30;

struct Scene
{
    std::vector<std::unique_ptr<GX3Layer>> models;
    CALayer root;
    std::vector<CALayer*> displays;
    QImage frame{kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied};
    CARenderer renderer;

    Scene()
    {
        GXFilterCatalog::registerAll();
        root.setAnchorPoint(QPointF(0, 0));
        root.setBounds(QRectF(0, 0, kViewWidth, kViewHeight));
        for (int i = 0; i < kLayers; ++i) {
            auto model = std::make_unique<GX3Layer>();
            model->init2D();
            model->setDataSource(std::make_shared<GX3TextDataSource>(
                GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 60.0)));
            const QPointF origin(40 + (i % 5) * 370, 40 + (i / 5) * 170);
            model->setBoundsWithoutBinding(QRectF(origin, QSizeF(330, 110)));
            GX3StyleUnit2D* style = model->styleUnit2D();
            style->gradientUnit()->setType(1);
            style->gradientUnit()->setColor(QColor(200, 40, 20));
            style->strokeUnit()->setIsStroke(true);
            style->glowUnit()->setIsGlow(true);
            style->shadowUnit()->setIsShadow(true);
            CALayer* display = style->makeCALayer(&root, QRectF(origin, model->size()), i + 1);
            display->setContentsScale(1.0);
            display->setContents(style->imageForCALayer(QRectF(QPointF(0, 0), display->bounds().size()), 1.0));
            display->setShadowOpacity(1.0);
            display->setShadowRadius(style->shadowUnit()->blur());
            display->setShadowOffset(QPointF(4, -4));
            displays.push_back(display);
            models.push_back(std::move(model));
        }
    }

    // The root's units to the frame's pixels, y up, moved and zoomed.
    static QTransform toDevice(const QPointF& scroll, double zoom)
    {
        return QTransform(zoom, 0, 0, -zoom, -scroll.x() * zoom, kViewHeight + scroll.y() * zoom);
    }

    void render(const QTransform& transform, const QRectF& area)
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(area);
        painter.fillRect(area, Qt::white);
        renderer.render(painter, root, transform, area);
    }
};

} // namespace

static void BM_CanvasFrame_ScrollStep(benchmark::State& state)
{
    Scene scene;
    // The first frame makes the shadows, as the canvas's first showing does.
    scene.render(Scene::toDevice(QPointF(), 1.0), QRectF(0, 0, kViewWidth, kViewHeight));
    int step = 0;
    for (auto _ : state) {
        const QPointF scroll((step++ % 2) * 40.0, 0.0);
        scene.render(Scene::toDevice(scroll, 1.0), QRectF(0, 0, kViewWidth, kViewHeight));
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
    state.counters["layersDrawn"] = scene.renderer.statistics().drawnLayers;
}
BENCHMARK(BM_CanvasFrame_ScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CanvasFrame_ZoomStep(benchmark::State& state)
{
    Scene scene;
    scene.render(Scene::toDevice(QPointF(), 1.0), QRectF(0, 0, kViewWidth, kViewHeight));
    int step = 0;
    for (auto _ : state) {
        const double zoom = (step++ % 2) ? 1.0 : 1.25;
        scene.render(Scene::toDevice(QPointF(), zoom), QRectF(0, 0, kViewWidth, kViewHeight));
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
    state.counters["layersDrawn"] = scene.renderer.statistics().drawnLayers;
}
BENCHMARK(BM_CanvasFrame_ZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CanvasFrame_DragMoveStep(benchmark::State& state)
{
    Scene scene;
    const QTransform transform = Scene::toDevice(QPointF(), 1.0);
    scene.render(transform, QRectF(0, 0, kViewWidth, kViewHeight));
    QRectF dirty;
    scene.root.setDirtyHandler([&](const QRectF& rect) { dirty |= rect; });
    CALayer* moved = scene.displays[12];
    double area = 0.0;
    int step = 0;
    for (auto _ : state) {
        dirty = QRectF();
        const bool odd = step++ % 2;
        moved->setPosition(moved->position() + QPointF(odd ? -5.0 : 5.0, 3.0 * (odd ? -1 : 1)));
        const QRectF repaint = transform.mapRect(dirty).toAlignedRect();
        scene.render(transform, repaint);
        area = repaint.width() * repaint.height();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
    state.counters["repaintedPixels"] = area;
    state.counters["layersDrawn"] = scene.renderer.statistics().drawnLayers;
}
BENCHMARK(BM_CanvasFrame_DragMoveStep)->Unit(benchmark::kMillisecond)->UseRealTime();
