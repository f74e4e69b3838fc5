// A document of many styled layers, all on the page, opened through the
// application into its window with a picture budget that holds the pictures
// of a few of its layers: the canvas shows what it shows with room for them
// all, before and after a layer moves over the others; once composed, the
// pictures kept stay within the budget and most layers keep none.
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

    // Words with a stroke, a drop shadow and a glow, overlapping.
    QString manyLayeredDesign()
    {
        GX3Document design;
        design.setSize(QSizeF(320, 200));
        for (int i = 0; i < 24; ++i) {
            auto layer = std::make_shared<GX3Layer>();
            layer->init2D();
            layer->setDataSource(std::make_shared<GX3TextDataSource>(
                GX3Layer::defaultAttributedString(QStringLiteral("Word %1").arg(i), 32.0)));
            layer->setBoundsWithoutBinding(QRectF(QPointF(10 + (i % 6) * 30, 10 + (i / 6) * 40), QSizeF(120, 40)));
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

    struct Shots
    {
        QImage opened;
        QImage moved;
        bool composed = false;
        qint64 kept = 0;
        qsizetype withoutPicture = 0;
    };
    // The design as the window shows it, then with its first layer moved
    // over the others, and what the canvas keeps then.
    Shots shotsOf(const QString& path)
    {
        GXApplicationUI ui;
        GXWindowController* window = open(ui, path);
        if (!window)
            return {};
        Shots shots;
        shots.opened = shot(window);
        auto* document = qobject_cast<GX3Document*>(window->document());
        document->layerAtIndex(0)->setOriginPoint(QPointF(150, 110));
        settle();
        shots.moved = shot(window);
        shots.composed = !window->editView()->isComposing();
        shots.kept = PictureBudget::shared().usedBytes();
        for (CALayer* layer : window->editView()->layer()->sublayers()) {
            if (auto* display = qobject_cast<GXCALayer*>(layer); display && !display->hasPicture())
                ++shots.withoutPicture;
        }
        return shots;
    }
};

} // namespace

TEST_F(GXCanvasPictureBudgetTest, ADesignOfManyLayersShowsTheSameWithinASmallBudget)
{
    const QString path = manyLayeredDesign();
    ASSERT_FALSE(path.isEmpty());
    const Shots roomy = shotsOf(path);
    ASSERT_FALSE(roomy.opened.isNull());
    EXPECT_EQ(roomy.withoutPicture, 0);

    // Room for the pictures of a few layers only.
    constexpr qint64 small = qint64(512) << 10;
    PictureBudget::shared().setBudget(small);
    const quint64 releasedBefore = PictureBudget::shared().releasedCount();
    const Shots tight = shotsOf(path);
    ASSERT_FALSE(tight.opened.isNull());
    EXPECT_LE(worstDifference(roomy.opened, tight.opened), 2);
    EXPECT_LE(worstDifference(roomy.moved, tight.moved), 2);
    // The move showed: the two pictures differ.
    EXPECT_GT(worstDifference(roomy.opened, roomy.moved), 40);
    EXPECT_GT(PictureBudget::shared().releasedCount(), releasedBefore);
    EXPECT_TRUE(tight.composed);
    EXPECT_LE(tight.kept, small);
    EXPECT_GT(tight.withoutPicture, 12);
}
