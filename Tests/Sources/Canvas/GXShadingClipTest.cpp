// The shading fill's drawing path on a window's painter: drawn for a clip
// that leaves out more than 10 points of a side, it records the clip, and
// the fill and its 2D style then ask to be drawn again for a clip that
// differs by more than 10 points at an edge. Off the screen nothing is
// trimmed.
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A window that draws the fill in its paint event, y up as the canvas
// layers are.
class ShadingClipWindow : public QWidget
{
public:
    std::function<void(QPainter&)> draw;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.translate(0, height());
        painter.scale(1, -1);
        if (draw)
            draw(painter);
    }
};

class GXShadingClipTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own)); }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXShadingClipTest, AClippedScreenDrawingIsRecordedAndAskedForAgain)
{
    auto layer = core3test::plainLayer(QRectF(0, 0, 200, 150), BezierPath::bezierPathWithOvalInRect(QRectF(10, 10, 180, 130)));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->setIsFill(true);
    style->setFillType(GX3StyleUnit2D::FillShading);
    GX3ShaderUnit* unit = style->shaderUnit();
    ASSERT_NE(unit->dataProvider(), nullptr);
    const QRectF content(20, 20, 200, 150);
    const QRectF clip(100, 60, 40, 40);

    ShadingClipWindow window;
    window.resize(240, 190);
    window.draw = [&](QPainter& painter) { unit->draw(painter, content, 1.0f, clip, false, false); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();

    // The same clip, or one within 10 points at every edge: nothing to redo.
    EXPECT_FALSE(unit->clipRectUsed(clip));
    EXPECT_FALSE(unit->clipRectUsed(clip.adjusted(-9, 9, 9, -9)));
    EXPECT_FALSE(style->clipRectUsed(clip));
    // A clip reaching further: the fill and its style ask to be drawn again.
    EXPECT_TRUE(unit->clipRectUsed(clip.adjusted(-11, 0, 0, 0)));
    EXPECT_TRUE(unit->clipRectUsed(QRectF(0, 0, 240, 190)));
    EXPECT_TRUE(style->clipRectUsed(QRectF(0, 0, 240, 190)));
    // The style asks only while the shading fill is the fill in use.
    style->setFillType(GX3StyleUnit2D::FillColor);
    EXPECT_FALSE(style->clipRectUsed(QRectF(0, 0, 240, 190)));
    style->setFillType(GX3StyleUnit2D::FillShading);

    // A clip that leaves every side within 10 points trims nothing.
    window.draw = [&](QPainter& painter) { unit->draw(painter, content, 1.0f, content.adjusted(-5, -5, 5, 5), false, false); };
    window.repaint();
    EXPECT_FALSE(unit->clipRectUsed(QRectF(0, 0, 240, 190)));

    // Drawn off the screen (a picture), the same clip trims nothing.
    window.draw = nullptr;
    QImage picture(240, 190, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        unit->draw(painter, content, 1.0f, clip, false, false);
    }
    EXPECT_FALSE(unit->clipRectUsed(QRectF(0, 0, 240, 190)));
}
