// A 2D layer styled in the window as a person styles it (fill, two stroke
// rings, drop shadow, glow, an arch and a post effect), saved through the
// File menu, its window closed and the file opened again through the
// application: the canvas shows the very same pixels, whichever post effect
// it carries and whatever zoom the reopened window went through first.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The envelope kind "arch" and the factor the Transform pop-over starts it
// with.
constexpr qint32 kArch = 6;
constexpr double kArchFactor = 0.2;

class GXStyledLayerReopenRoadTest : public WindowRoadTest
{
protected:
    // An empty design of 600 x 400, saved as a package.
    QString writeEmpty(const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        return save(design, name);
    }

    static QAction* effectNamed(GXWindowController* window, const QString& title)
    {
        for (QAction* item : window->styleController()->distortionEffectsMenu()->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }

    // The number of pixels that differ between two pictures of one size.
    static int differingPixels(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    }
};

} // namespace

TEST_F(GXStyledLayerReopenRoadTest, EveryPostEffectDrawsTheSameAfterSaveAndReopen)
{
    const QString effects[] = {QStringLiteral("Blur"),         QStringLiteral("Mask"),
                               QStringLiteral("Erosion"),      QStringLiteral("Outer Defects"),
                               QStringLiteral("Displacement"), QStringLiteral("Side Displacement"),
                               QStringLiteral("Roundness"),    QStringLiteral("Brush")};
    GXApplicationUI ui;
    int number = 0;
    for (const QString& effect : effects) {
        SCOPED_TRACE(effect.toStdString());
        const QString path = writeEmpty(QStringLiteral("Styled%1.gyx4").arg(number++));
        ASSERT_FALSE(path.isEmpty());
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        auto* document = qobject_cast<GX3Document*>(window->document());
        ASSERT_NE(document, nullptr);

        // A new text layer, styled.
        window->add2DLayer();
        settle();
        GX3Layer* layer = window->editView()->selectedLayers().value(0);
        ASSERT_NE(layer, nullptr);
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->gradientUnit()->setIsGradient(true);
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 1.5),
                                            GX3StrokeUnit::strokeWithColor(QColor(200, 20, 20), 4.0)});
        style->strokeUnit()->setIsStroke(true);
        style->setIsShadow(true);
        style->shadowUnit()->setOffset(12);
        style->shadowUnit()->setBlur(3.7);
        style->glowUnit()->setIsGlow(true);
        settle();

        // The arch, as the Transform pop-over sets it, then the effect from
        // the add-effect menu.
        const QList<GX3Layer*> layers{layer};
        document->setFactor1ForLayers(layers, 0.0);
        document->setTransformTypeForLayers(kArch, layers);
        document->setFactor1ForLayers(layers, kArchFactor);
        QAction* item = effectNamed(window, effect);
        ASSERT_NE(item, nullptr);
        item->trigger();
        settle();
        ASSERT_EQ(layer->dataProvider2D()->postEffectCount(), 1);
        const QImage saved = shot(window);

        // File > Save, close, open again: the window opens fitted to its
        // size first, then goes to the actual size.
        QAction* save = GXMainMenu::findItem(window->menuBar(), "saveDocument:");
        ASSERT_NE(save, nullptr);
        save->trigger();
        ASSERT_FALSE(document->isDocumentEdited());
        QPointer<GXWindowController> closed = window;
        EXPECT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(closed.isNull());

        GXWindowController* again = open(ui, path);
        ASSERT_NE(again, nullptr);
        const QImage reopened = shot(again);
        EXPECT_EQ(differingPixels(saved, reopened), 0);
        EXPECT_EQ(worstDifference(saved, reopened), 0);
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
