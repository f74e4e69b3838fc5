// A 3D layer's own controls in a document window opened through the
// application, driven as a person drives them, to the pixels the engine
// draws: the wall shadow's position pad (EFFECTS-3D) and the opacity field
// of the material pane (MATERIALS), each one undo step.
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GXLayer3DControlsRoadTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }

    // A document of one 3D text layer, its wall shadow on or off, opened
    // through the application with the layer selected.
    GXWindowController* openLayer(GXApplicationUI& ui, bool shadow, const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(480, 360));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, design.size());
        layer->styleUnit3D()->shadowUnit()->setShowShadow(shadow);
        design.addLayer(layer);
        const QString path = save(design, name);
        GXWindowController* window = path.isEmpty() ? nullptr : open(ui, path);
        if (window)
            window->editView()->setSelectedLayerIndexes(IndexSet{0});
        return window;
    }

    // Opens the inspector's section of that identifier, as a click on its
    // header does.
    static bool openSection(GXWindowController* window, const char* identifier)
    {
        const int index = int(window->shownSectionIdentifiers().indexOf(QLatin1String(identifier)));
        if (index < 0)
            return false;
        window->setVisibleSectionIndex(index);
        settle();
        return true;
    }

    // How far the document's pixels lie from the page's colour, summed.
    static double inkAgainstPage(const QImage& shot)
    {
        const QRgb page = shot.pixel(2, 2);
        double ink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                ink += std::abs(qRed(p) - qRed(page)) + std::abs(qGreen(p) - qGreen(page))
                     + std::abs(qBlue(p) - qBlue(page));
            }
        return ink;
    }

    // Pixels that differ between two pictures of one size.
    static int changedPixels(const QImage& a, const QImage& b)
    {
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))})
                    > 24)
                    ++changed;
            }
        return changed;
    }

    static void closeUnsaved(GXWindowController* window)
    {
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
};

} // namespace

// A click on the right edge of the position pad sends the shadow to the
// right: the light goes to the left (the pad shows it mirrored), the
// shadow moves on the canvas, and one undo puts it back. With the shadow
// off the pad is disabled.
TEST_F(GXLayer3DControlsRoadTest, TheWallShadowPadMovesTheShadow)
{
    GXApplicationUI ui;
    GXWindowController* window = openLayer(ui, true, QStringLiteral("Shadow.gyx4"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(openSection(window, "EFFECTS-3D"));
    GX3MaterialUnitController* pane = GX3MaterialUnitController::of(window);
    ASSERT_NE(pane, nullptr);
    GXStereoSlider* pad = pane->shadowPositionSlider();
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->isVisible());
    ASSERT_TRUE(pad->isEnabled());
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3ShadowUnit3D* shadow = document->layerAtIndex(0)->styleUnit3D()->shadowUnit();
    const QPointF before = shadow->lightPosition();
    // The pad shows where the shadow falls: the light's offset mirrored.
    EXPECT_NEAR(pad->offset().x(), -before.x(), 0.01);
    EXPECT_NEAR(pad->offset().y(), -before.y(), 0.01);
    const QImage shownBefore = shot(window);

    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(pad->width() - 6, pad->height() / 2));
    settle();
    const QPointF moved = shadow->lightPosition();
    EXPECT_LT(moved.x(), -50);
    EXPECT_NEAR(moved.y(), 0, 12);
    const QImage shownAfter = shot(window);
    EXPECT_GT(changedPixels(shownBefore, shownAfter), 200);

    window->performCommand("undo:", nullptr);
    settle();
    EXPECT_EQ(shadow->lightPosition(), before);

    shadow->setShowShadow(false);
    window->validateSelection();
    settle();
    EXPECT_FALSE(pad->isEnabled());
    closeUnsaved(window);
}

// Typing 40 into the material pane's opacity field draws the 3D layer at
// 40 %: its ink against the page falls to about that share; one undo
// brings it back whole.
TEST_F(GXLayer3DControlsRoadTest, TheOpacityFieldFadesThe3DLayer)
{
    GXApplicationUI ui;
    GXWindowController* window = openLayer(ui, false, QStringLiteral("Opacity.gyx4"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(openSection(window, "MATERIALS"));
    GXTextField* field = GX3MaterialUnitController::of(window)->opacityTextField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3Layer* layer = document->layerAtIndex(0);
    const double whole = inkAgainstPage(shot(window));
    ASSERT_GT(whole, 0);

    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("40"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_NEAR(layer->opacity(), 0.4, 1e-9);
    EXPECT_EQ(field->text(), QStringLiteral("40%"));
    const double faded = inkAgainstPage(shot(window));
    EXPECT_GT(faded, 0.25 * whole);
    EXPECT_LT(faded, 0.55 * whole);

    window->performCommand("undo:", nullptr);
    settle();
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
    closeUnsaved(window);
}
