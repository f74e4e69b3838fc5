// Effect lengths typed into the style inspector grow with the layer: a pen
// point moved changes the layer's frame and with it the effects' scale
// factor. The inspector shows the new lengths at once, the canvas draws
// with them, and they are the typed ones times the change of the factor.
// An envelope chosen in the Transform pop-over grows the frame too, but it
// bends the outline only: the typed lengths stay.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTransformController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 kArch = 6;

class GXScaledEffectValuesRoadTest : public WindowRoadTest
{
protected:
    // A design of 600 x 400, empty or with a pen path of three points drawn
    // as the pen tool draws it (point by point, the frame following).
    QString writeDesign(const QString& name, bool withPenPath)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        if (withPenPath) {
            const QPointF points[] = {QPointF(200, 150), QPointF(300, 220), QPointF(380, 160)};
            auto first = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(points[0]));
            first->setIsStart(true);
            std::shared_ptr<GX3Layer> pen = GX3LayerPen::newPenLayerForDot(first);
            design.addLayer(pen);
            for (qsizetype i = 1; i < 3; ++i)
                design.insertPenSegmentAtIndexForLayer(
                    std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(points[i])), i, pen.get());
        }
        return save(design, name);
    }

    // Types `text` into a field and confirms it, as a person does.
    static void typeInto(GXTextField* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    static GXTextField* strokeWidthField(GXStyleController* style)
    {
        auto* row = qobject_cast<GXStrokeTableCellView*>(style->strokeTableView()->cellWidget(0, 0));
        return row ? row->widthTextField() : nullptr;
    }

    // A click in the middle of the Transform pop-over's cell of `type`.
    static bool chooseEnvelope(GXTransformController* controller, qint64 type)
    {
        GXTransformMatrix* matrix = controller->matrixTransform();
        for (size_t i = 0; i < matrix->cells().size(); ++i) {
            if (matrix->cells()[i].tag() == type) {
                const QPointF centre((double(i % 2) + 0.5) * GXTransformMatrix::kCellWidth,
                                     (double(i / 2) + 0.5) * GXTransformMatrix::kCellHeight);
                return matrix->clickAtPoint(centre);
            }
        }
        return false;
    }
};

} // namespace

TEST_F(GXScaledEffectValuesRoadTest, ShownLengthsFollowTheFactorAndTheCanvasDrawsThem)
{
    struct Case
    {
        const char* name;
        bool penPath;
        // Whether the effects follow the frame's change.
        bool scales;
        // Changes the layer's frame the way a person does.
        std::function<void(GXWindowController*, GX3Layer*)> change;
    };
    const Case cases[] = {
        {"an arch from the Transform pop-over", false, false,
         [](GXWindowController* window, GX3Layer*) {
             ASSERT_TRUE(chooseEnvelope(window->transformController(), kArch));
         }},
        {"a pen point moved", true, true,
         [](GXWindowController* window, GX3Layer* layer) {
             auto* document = qobject_cast<GX3Document*>(window->document());
             const GX3LayerPen::PenDotList dots = GX3LayerPen::splineDots(*layer);
             ASSERT_EQ(dots.size(), 3);
             document->movePenSegmentForLayer(dots[1], dots[1]->point() + QPointF(40, 160), 0, false, false, layer);
             settle();
         }},
    };
    GXApplicationUI ui;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeDesign(QStringLiteral("Scaled%1.gyx4").arg(number++), c.penPath);
        ASSERT_FALSE(path.isEmpty());
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        if (!c.penPath) {
            window->add2DLayer();
            settle();
        } else {
            window->editView()->setSelectedLayerIndexes(IndexSet{0});
            settle();
        }
        GX3Layer* layer = window->editView()->selectedLayers().value(0);
        ASSERT_NE(layer, nullptr);
        GX3StyleUnit2D* unit = layer->styleUnit2D();
        GXStyleController* style = window->styleController();

        // A drop shadow and a stroke by their switches, and the lengths
        // typed.
        style->dropShadowCheck()->click();
        settle();
        style->strokeSwitch()->click();
        settle();
        ASSERT_TRUE(unit->isShadow());
        GXTextField* strokeWidth = strokeWidthField(style);
        ASSERT_NE(strokeWidth, nullptr);
        typeInto(strokeWidth, QStringLiteral("1.5"));
        typeInto(style->offSetShadowTextField(), QStringLiteral("12"));
        typeInto(style->blurShadowTextField(), QStringLiteral("3.7"));
        typeInto(style->glowBlurTextField(), QStringLiteral("5"));
        ASSERT_NEAR(unit->shadowUnit()->offset(), 12.0, 1e-9);
        ASSERT_NEAR(unit->shadowUnit()->blur(), 3.7, 1e-9);
        ASSERT_NEAR(unit->strokeUnit()->widthStrokeForIndex(0), 1.5, 1e-6);
        const double before = layer->effectsScaleFactor();
        const QSizeF frameBefore = layer->size();

        c.change(window, layer);
        settle();

        // The frame changed; the lengths with it by the same ratio, or not
        // at all under an envelope.
        EXPECT_NE(layer->size(), frameBefore);
        const double ratio = layer->effectsScaleFactor() / before;
        if (c.scales) {
            EXPECT_GT(std::abs(ratio - 1.0), 0.05);
        } else {
            EXPECT_DOUBLE_EQ(ratio, 1.0);
        }
        EXPECT_NEAR(unit->shadowUnit()->offset(), 12.0 * ratio, 1e-9);
        EXPECT_NEAR(unit->shadowUnit()->blur(), 3.7 * ratio, 1e-9);
        EXPECT_NEAR(unit->glowUnit()->blur(), 5.0 * ratio, 1e-9);
        EXPECT_NEAR(unit->strokeUnit()->widthStrokeForIndex(0), 1.5 * ratio, 1e-6);

        // The inspector shows them at once, without a new selection.
        EXPECT_DOUBLE_EQ(style->offSetShadowTextField()->value().toDouble(), unit->shadowUnit()->offset());
        EXPECT_DOUBLE_EQ(style->blurShadowTextField()->value().toDouble(), unit->shadowUnit()->blur());
        EXPECT_DOUBLE_EQ(style->glowBlurTextField()->value().toDouble(), unit->glowUnit()->blur());
        ASSERT_NE(strokeWidthField(style), nullptr);
        EXPECT_DOUBLE_EQ(strokeWidthField(style)->value().toDouble(),
                         double(float(unit->strokeUnit()->widthStrokeForIndex(0))));

        // And the canvas draws the shadow with them.
        auto* display = qobject_cast<GXCALayer*>(window->editView()->findDrawingLayerForGXLayer(layer));
        ASSERT_NE(display, nullptr);
        EXPECT_DOUBLE_EQ(display->shadowRadius(), unit->shadowUnit()->blur());

        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
