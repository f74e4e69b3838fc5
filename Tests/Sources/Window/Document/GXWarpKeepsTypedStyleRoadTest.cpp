// A person types a stroke width, a shadow blur and a shadow distance into
// the style inspector, then bends the layer from the Transform pop-over: the
// envelope bends the outline and grows the frame, but the inspector keeps
// showing what was typed, through every change of the envelope, its removal,
// undo and redo. A resize by the person still scales the effects.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTransformController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

constexpr qint32 kWarpArch = 6;

class GXWarpKeepsTypedStyleRoadTest : public WindowRoadTest
{
protected:
    struct Typed
    {
        double strokeWidth;
        double shadowBlur;
        double shadowDistance;
    };

    static Typed shown(GX3Layer* layer)
    {
        const Result<QVariant> width =
            KeyValue::valueForKeyPath(layer, QStringLiteral("styleUnit2D.strokeUnit.strokeWidth.0"));
        GX3ShadowUnit* shadow = layer->styleUnit2D()->shadowUnit();
        return {width ? width->toDouble() : -1.0, shadow->blur(), shadow->offset()};
    }

    static void expectTyped(GX3Layer* layer, const Typed& typed, const char* when)
    {
        const Typed now = shown(layer);
        EXPECT_NEAR(now.strokeWidth, typed.strokeWidth, 1e-4) << when;
        EXPECT_NEAR(now.shadowBlur, typed.shadowBlur, 1e-4) << when;
        EXPECT_NEAR(now.shadowDistance, typed.shadowDistance, 1e-4) << when;
    }

    // A click in the middle of the pop-over's cell of the kind.
    static bool clickKind(GXTransformController& controller, qint64 type)
    {
        GXTransformMatrix* matrix = controller.matrixTransform();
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

TEST_F(GXWarpKeepsTypedStyleRoadTest, TypedStyleValuesOutliveEveryEnvelopeChange)
{
    GXApplicationUI ui;
    const Result<Document*> made = ui.controller().newDocument();
    ASSERT_TRUE(made);
    GXWindowController* window = ui.windowForDocument(*made);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);

    window->add2DLayer();
    settle();
    GX3Layer* layer = window->editView()->selectedLayers().value(0);
    ASSERT_NE(layer, nullptr);
    // Drawn large first, so that the effects are scaled when typed.
    document->setValueWithKeyPathForLayer(QSizeF(layer->sizeWidth() * 1.5, layer->sizeHeight() * 1.5),
                                          QStringLiteral("size"), layer);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 1.0)});
    style->strokeUnit()->setIsStroke(true);
    style->setIsShadow(true);
    settle();

    // Typed into the inspector.
    GXStyleController* inspector = window->styleController();
    inspector->setStrokeWidthForRow(0, 2.0);
    inspector->blurShadowTextField()->setValue(6.0);
    inspector->shadowControls(inspector->blurShadowTextField());
    inspector->offSetShadowTextField()->setValue(12.0);
    inspector->shadowControls(inspector->offSetShadowTextField());
    settle();
    const Typed typed{2.0, 6.0, 12.0};
    expectTyped(layer, typed, "typed");
    const QSizeF plain = layer->size();

    // Transform > the arch: the frame grows, the typed values stay.
    GXTransformController& transform = *window->transformController();
    transform.updateControls();
    ASSERT_TRUE(clickKind(transform, kWarpArch));
    settle();
    ASSERT_EQ(layer->transformUnit2D()->transformType(), kWarpArch);
    EXPECT_GT(layer->size().height(), plain.height() * 1.05);
    expectTyped(layer, typed, "arch applied");

    // A larger bend.
    transform.sliderFactor1()->setDoubleValue(0.6);
    transform.transformControls(transform.sliderFactor1());
    settle();
    ASSERT_FLOAT_EQ(float(layer->transformUnit2D()->factor1()), 0.6f);
    expectTyped(layer, typed, "factor changed");

    document->undoManager()->undo();
    expectTyped(layer, typed, "factor change undone");
    document->undoManager()->redo();
    expectTyped(layer, typed, "factor change redone");

    // Removed.
    transform.resetButton()->click();
    settle();
    ASSERT_EQ(layer->transformUnit2D()->transformType(), GX3TransformUnit2D::kNoTransform);
    EXPECT_NEAR(layer->size().height(), plain.height(), 1e-2);
    expectTyped(layer, typed, "envelope removed");
    document->undoManager()->undo();
    expectTyped(layer, typed, "removal undone");
    document->undoManager()->redo();
    expectTyped(layer, typed, "removal redone");

    // Bent again, then resized by the person: the effects follow the resize,
    // whatever the envelope.
    ASSERT_TRUE(clickKind(transform, kWarpArch));
    settle();
    const QSizeF bent = layer->size();
    document->setValueWithKeyPathForLayer(QSizeF(bent.width() * 2, bent.height() * 2), QStringLiteral("size"), layer);
    settle();
    expectTyped(layer, {4.0, 12.0, 24.0}, "resized by the person");
    document->undoManager()->undo();
    expectTyped(layer, typed, "resize undone");
}
