// Designs of many 3D text layers (with styled words between them) opened
// through the application into its window, drawn by the engine: the canvas
// keeps of each 3D layer only the part of its picture with pixels in it,
// those pictures count against the picture budget and the engine's render
// targets against a budget of their own, and a tight pair of budgets shows
// the same canvas as roomy ones. A change of the stacking order composes the
// pictures the canvas has: nothing is rendered again.
#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class GXOpenGLLayerBudgetRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    void TearDown() override
    {
        PictureBudget::shared().setBudget(PictureBudget::kDefaultBudget);
        GX3StyleUnit3D::renderTargetBudget().setBudget(GX3StyleUnit3D::kRenderTargetBudget);
        WindowRoadTest::TearDown();
    }

    // `count` 3D words over a page of 400 × 300, a styled 2D word after
    // every third, overlapping their neighbours; every fourth 3D word glows.
    QString manyLayeredDesign(int count, const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(
                true, design.size(),
                std::make_shared<GX3TextDataSource>(
                    GX3Layer::defaultAttributedString(QStringLiteral("W%1").arg(i), 48.0)));
            layer->setBoundsWithoutBinding(QRectF(QPointF(10 + (i % 4) * 85, 10 + (i / 4) * 70), QSizeF(120, 60)));
            if (i % 4 == 1)
                layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
            design.addLayer(layer);
            if (i % 3 == 2) {
                auto word = std::make_shared<GX3Layer>();
                word->init2D();
                word->setDataSource(std::make_shared<GX3TextDataSource>(
                    GX3Layer::defaultAttributedString(QStringLiteral("Flat %1").arg(i), 28.0)));
                word->setBoundsWithoutBinding(QRectF(QPointF(40 + (i % 4) * 80, 30 + (i / 4) * 70), QSizeF(110, 36)));
                GX3StyleUnit2D* style = word->styleUnit2D();
                style->gradientUnit()->setColor(QColor::fromHsv((i * 47) % 360, 200, 230));
                style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 1.5)});
                style->strokeUnit()->setIsStroke(true);
                design.addLayer(word);
            }
        }
        return save(design, name);
    }

    static QList<GXOpenGLLayer*> displays(GXWindowController* window)
    {
        QList<GXOpenGLLayer*> found;
        for (CALayer* layer : window->editView()->layer()->sublayers()) {
            auto* display = qobject_cast<GXOpenGLLayer*>(layer);
            if (display && display->style())
                found.append(display);
        }
        return found;
    }

    // Pictures asked for: of the engine, and of the 2D styles.
    static quint64 renders(GXWindowController* window)
    {
        quint64 count = 0;
        for (CALayer* layer : window->editView()->layer()->sublayers()) {
            if (auto* display = qobject_cast<GXOpenGLLayer*>(layer))
                count += display->renderCount();
            else if (auto* flat = qobject_cast<GXCALayer*>(layer))
                count += flat->renderedImages() + flat->droppedImages();
        }
        return count;
    }

    // Paints the canvas until its composition is done.
    static void composed(GXWindowController* window)
    {
        GXView* canvas = window->editView();
        for (int i = 0; i < 100; ++i) {
            settle();
            canvas->grab();
            GXCALayer::finishPendingRenders();
            if (!canvas->isComposing())
                break;
        }
    }

    struct Shots
    {
        QImage opened;
        QImage moved;
        bool composed = false;
        qint64 keptPictures = 0;
        qint64 keptTargets = 0;
        qint64 largestTarget = 0;
        int stylesWithTargets = 0;
        quint64 targetsReleased = 0;
        int withoutPicture = 0;
        int croppedPictures = 0;
        int displayCount = 0;
    };
    // The design as the window shows it, then with its first layer moved
    // over the others, and what the canvas and the engine keep then.
    Shots shotsOf(const QString& path)
    {
        GXApplicationUI ui;
        GXWindowController* window = open(ui, path);
        if (!window)
            return {};
        Shots shots;
        shots.opened = shot(window);
        for (GXOpenGLLayer* display : displays(window)) {
            const QSizeF frame = display->frame().size() * display->contentsScale();
            if (display->hasPicture() && display->contents().width() < frame.width() / 2
                && display->contents().height() < frame.height() / 2)
                ++shots.croppedPictures;
        }
        auto* document = qobject_cast<GX3Document*>(window->document());
        document->layerAtIndex(0)->setOriginPoint(QPointF(150, 120));
        settle();
        shots.moved = shot(window);
        shots.composed = !window->editView()->isComposing();
        shots.keptPictures = PictureBudget::shared().usedBytes();
        shots.keptTargets = GX3StyleUnit3D::renderTargetBudget().usedBytes();
        for (GXOpenGLLayer* display : displays(window)) {
            ++shots.displayCount;
            const qint64 held = display->style()->renderTargetBytes();
            shots.largestTarget = std::max(shots.largestTarget, held);
            shots.stylesWithTargets += held > 0;
            shots.targetsReleased += display->style()->releasedRenderTargetCount();
            shots.withoutPicture += !display->hasPicture();
        }
        return shots;
    }
};

} // namespace

TEST_F(GXOpenGLLayerBudgetRoadTest, ManyThreeDLayersShowTheSameWithinTightBudgets)
{
    const QString path = manyLayeredDesign(12, QStringLiteral("Many3D.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    const Shots roomy = shotsOf(path);
    ASSERT_FALSE(roomy.opened.isNull());
    ASSERT_EQ(roomy.displayCount, 12);
    EXPECT_EQ(roomy.withoutPicture, 0);
    // Each picture is the part of the visible canvas the word covers.
    EXPECT_EQ(roomy.croppedPictures, 12);
    // The move showed.
    EXPECT_GT(worstDifference(roomy.opened, roomy.moved), 40);

    // Room for a few pictures, and for the engine's newest target only.
    constexpr qint64 small = qint64(256) << 10;
    PictureBudget::shared().setBudget(small);
    GX3StyleUnit3D::renderTargetBudget().setBudget(1);
    const Shots tight = shotsOf(path);
    ASSERT_FALSE(tight.opened.isNull());
    EXPECT_LE(worstDifference(roomy.opened, tight.opened), 2);
    EXPECT_LE(worstDifference(roomy.moved, tight.moved), 2);
    EXPECT_TRUE(tight.composed);
    EXPECT_LE(tight.keptPictures, small);
    EXPECT_GT(tight.withoutPicture, 6);
    // One style keeps its targets; the others gave theirs back.
    EXPECT_LE(tight.stylesWithTargets, 1);
    EXPECT_LE(tight.keptTargets, tight.largestTarget);
    EXPECT_GE(tight.targetsReleased, 11u);
}

// With room for every picture nothing is rendered again; with room for a
// few, only the layers where the two restacked words lie are: the 3D layers
// cover the whole visible canvas but paint only where their words are.
TEST_F(GXOpenGLLayerBudgetRoadTest, BringingALayerForwardRendersNoPicture)
{
    const QString path = manyLayeredDesign(8, QStringLiteral("Restack.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    const struct
    {
        const char* name;
        qint64 budget;
        quint64 mostRenders;
    } rows[] = {
        {"room for every picture", PictureBudget::kDefaultBudget, 0},
        // The two words and the few words they overlap (a glowing one
        // twice: its glow is a picture of its own), not all twelve.
        {"room for a few pictures", qint64(256) << 10, 6},
    };
    QImage roomyAfter;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PictureBudget::shared().setBudget(row.budget);
        GXApplicationUI ui;
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        auto* document = qobject_cast<GX3Document*>(window->document());
        const QImage before = shot(window);
        // Selected first: the selection's handles come and go over the
        // whole canvas.
        window->editView()->setSelectedLayerIndexes(IndexSet{2});
        composed(window);
        const quint64 rendered = renders(window);
        ASSERT_GT(rendered, 0u);

        // The third 3D word a step forward, over the styled word after it,
        // through the window's menu.
        const QString moved = document->layerAtIndex(2)->title();
        ASSERT_TRUE(document->layerAtIndex(2)->is3D());
        ASSERT_FALSE(document->layerAtIndex(3)->is3D());
        QAction* item = GXMainMenu::findItem(window->menuBar(), "bringToFront:", 1);
        ASSERT_NE(item, nullptr);
        GXCommandsRouter::shared()->validateItem(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_EQ(document->layerAtIndex(3)->title(), moved);
        composed(window);
        EXPECT_LE(renders(window) - rendered, row.mostRenders);
        const QImage after = shot(window);

        // The words overlap: the canvas shows the new order.
        EXPECT_GT(worstDifference(before, after), 40);
        if (roomyAfter.isNull()) {
            // As a canvas that draws the restacked design anew shows it.
            window->editView()->setCurrentScale(2.0);
            shot(window);
            window->performCommand("actualSize:", nullptr);
            EXPECT_LE(worstDifference(after, shot(window)), 2);
            roomyAfter = after;
        } else {
            EXPECT_LE(worstDifference(after, roomyAfter), 2);
        }
    }
}
