// A document of many styled layers, all on the page, opened through the
// application into its window with a picture budget that holds a few of its
// layers' pictures: the canvas shows what it shows with room for them all,
// before and after a layer moves over the others, and the pictures kept stay
// within the budget.
#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Support/WindowRoadSupport.h"

namespace {

class GXCanvasPictureBudgetTest : public WindowRoadTest
{
protected:
    void TearDown() override
    {
        PictureBudget::shared().setBudget(PictureBudget::kDefaultBudget);
        WindowRoadTest::TearDown();
    }

    // Forty words with a stroke, a drop shadow and a glow, overlapping.
    QString manyLayeredDesign()
    {
        GX3Document design;
        design.setSize(QSizeF(420, 260));
        for (int i = 0; i < 40; ++i) {
            auto layer = std::make_shared<GX3Layer>();
            layer->init2D();
            layer->setDataSource(std::make_shared<GX3TextDataSource>(
                GX3Layer::defaultAttributedString(QStringLiteral("Word %1").arg(i), 40.0)));
            layer->setBoundsWithoutBinding(QRectF(QPointF(10 + (i % 8) * 30, 10 + (i / 8) * 40), QSizeF(160, 50)));
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->gradientUnit()->setColor(QColor::fromHsv((i * 37) % 360, 200, 230));
            style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 1.5)});
            style->strokeUnit()->setIsStroke(true);
            style->shadowUnit()->setIsShadow(true);
            style->shadowUnit()->setOffset(3.0);
            style->setIsGlow(true);
            design.addLayer(layer);
        }
        return save(design, QStringLiteral("Many.gyx4"));
    }

    // The design as the window shows it, then with its first layer moved
    // over the others.
    std::pair<QImage, QImage> shotsOf(const QString& path)
    {
        GXApplicationUI ui;
        GXWindowController* window = open(ui, path);
        if (!window)
            return {};
        const QImage opened = shot(window);
        auto* document = qobject_cast<GX3Document*>(window->document());
        document->layerAtIndex(0)->setOriginPoint(QPointF(150, 120));
        settle();
        return {opened, shot(window)};
    }
};

} // namespace

TEST_F(GXCanvasPictureBudgetTest, ADesignOfManyLayersShowsTheSameWithinASmallBudget)
{
    const QString path = manyLayeredDesign();
    ASSERT_FALSE(path.isEmpty());
    const auto [roomy, roomyMoved] = shotsOf(path);
    ASSERT_FALSE(roomy.isNull());

    // Room for the pictures of a few layers only.
    constexpr qint64 small = qint64(1) << 20;
    PictureBudget::shared().setBudget(small);
    const quint64 releasedBefore = PictureBudget::shared().releasedCount();
    const auto [tight, tightMoved] = shotsOf(path);
    ASSERT_FALSE(tight.isNull());
    EXPECT_LE(worstDifference(roomy, tight), 2);
    EXPECT_LE(worstDifference(roomyMoved, tightMoved), 2);
    // The move showed: the two pictures differ.
    EXPECT_GT(worstDifference(roomy, roomyMoved), 40);
    EXPECT_GT(PictureBudget::shared().releasedCount(), releasedBefore);
}

TEST_F(GXCanvasPictureBudgetTest, TheLayersPicturesStayWithinTheBudgetOnceTheCanvasIsComposed)
{
    const QString path = manyLayeredDesign();
    ASSERT_FALSE(path.isEmpty());
    constexpr qint64 small = qint64(1) << 20;
    PictureBudget::shared().setBudget(small);
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    shot(window);
    EXPECT_FALSE(window->editView()->isComposing());
    EXPECT_LE(PictureBudget::shared().usedBytes(), small);
    // A layer the budget took has no picture until a draw needs it again.
    qsizetype without = 0;
    for (CALayer* layer : window->editView()->layer()->sublayers()) {
        if (auto* display = qobject_cast<GXCALayer*>(layer); display && !display->hasPicture())
            ++without;
    }
    EXPECT_GT(without, 20);
}
