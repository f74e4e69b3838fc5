// The MATERIALS section of a document window on a real X server (xvfb-run):
// a template chosen in the browser that the section's "Preset" button opens
// changes the 3D text on the canvas to what the layer exports; Ctrl+Z brings
// the former pixels back. A light dragged on the locator is one undo step.

#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Controls/GXComboControlView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/StyleInspector/GX3LightingUnitController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int presetChangedPixels(const QImage& a, const QImage& b);

class GXMaterialPresetEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        ASSERT_TRUE(RendererTest::startedRenderer());
        document.setWritesPreviews(false);
        document.setSize(QSizeF(400, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(&document);
        window->resize(1300, 850);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->performCommand("actualSize:", nullptr);
        empty = presetShot();
        // The window's "3D Text" command, then its step forgotten.
        window->performCommand("add3DLayer", nullptr);
        document.undoManager()->removeAllActions();
        window->editView()->setSelectedLayerIndexes(IndexSet{0});
        // The engine's first picture of the layer arrives with the event loop.
        for (int i = 0; i < 100 && presetChangedPixels(empty, presetShot()) < 1000; ++i)
            QTest::qWait(20);
        ASSERT_GE(presetChangedPixels(empty, presetShot()), 1000);
    }
    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
        GXWorkspace::setLocations({});
    }

    GX3Layer* layer() { return document.layerAtIndex(0); }

    // The canvas's pixels in document rows (first row at the top), read
    // with nothing selected so that no handles cover the layer.
    QImage presetShot()
    {
        GXView* canvas = window->editView();
        const IndexSet selection = canvas->selectedLayerIndexes();
        canvas->setSelectedLayerIndexes(IndexSet());
        canvas->grab();
        GXCALayer::finishPendingRenders();
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        canvas->setSelectedLayerIndexes(selection);
        const QSize size = document.size().toSize();
        QImage result(size, QImage::Format_RGB32);
        const QTransform toWidget = canvas->documentToWidget();
        const double ratio = shown.devicePixelRatio();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QPointF at = toWidget.map(QPointF(x + 0.5, size.height() - y - 0.5)) * ratio;
                result.setPixel(x, y, shown.pixel(int(std::floor(at.x())), int(std::floor(at.y()))));
            }
        return result;
    }

    // The layer's export image over the empty canvas, in document rows.
    QImage presetExpected()
    {
        const QRectF page(QPointF(0, 0), document.size());
        const CIImage exported =
            GX3LayerExport::exportImageWithRect(*layer(), page, 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(page));
        picture = CIContext().createImage(exported, page).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage result(picture.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb over = picture.pixel(x, y);
                const QRgb under = empty.pixel(x, y);
                const int rest = 255 - qAlpha(over);
                auto channel = [rest](int top, int bottom) { return std::min(255, top + (bottom * rest + 127) / 255); };
                result.setPixel(x, y, qRgb(channel(qRed(over), qRed(under)), channel(qGreen(over), qGreen(under)),
                                           channel(qBlue(over), qBlue(under))));
            }
        return result;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    GX3Document document;
    // Made once the value transformers are registered: the panes bind through them.
    std::unique_ptr<GXWindowController> window;
    QImage empty;
    QImage picture;
};

// How the canvas lies from the expected pixels: inside the layer (pixels
// whose 3 × 3 neighbourhood of the export is wholly covered) and on the
// clear page (wholly clear); the antialiased edges between are counted only.
struct PresetComparison
{
    double meanInside = 0;
    int worstOutside = 0;
    int covered = 0;
    int edges = 0;
    int farInside = 0;
};

PresetComparison comparePreset(const QImage& shown, const QImage& expected, const QImage& picture)
{
    PresetComparison result;
    auto difference = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    double sum = 0;
    for (int y = 1; y + 1 < picture.height(); ++y)
        for (int x = 1; x + 1 < picture.width(); ++x) {
            int clear = 0;
            int opaque = 0;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u) {
                    clear += qAlpha(picture.pixel(u, v)) == 0;
                    opaque += qAlpha(picture.pixel(u, v)) == 255;
                }
            const int d = difference(shown.pixel(x, y), expected.pixel(x, y));
            if (opaque == 9) {
                ++result.covered;
                sum += d;
                result.farInside += d > 48;
            } else if (clear == 9) {
                result.worstOutside = std::max(result.worstOutside, d);
            } else {
                ++result.edges;
            }
        }
    result.meanInside = result.covered ? sum / result.covered : 0;
    return result;
}

int presetChangedPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q))})
                > 8;
        }
    return count;
}

} // namespace

TEST_F(GXMaterialPresetEndToEndTest, AChosenTemplateShowsAsTheLayerExportsAndCtrlZRestoresTheCanvas)
{
    const QImage before = presetShot();
    GX3MaterialUnitController* pane = window->materialPane();
    ASSERT_NE(pane, nullptr);

    // The MATERIALS header's "Preset" button opens the template browser.
    GXComboView* accordion = window->inspector2DContentView();
    ASSERT_NE(accordion, nullptr);
    const qint64 section = accordion->indexOfViewItemWithIdentifier(QStringLiteral("MATERIALS"));
    ASSERT_GE(section, 0);
    const GXComboView::Section* materials = accordion->collectionItemAtIndex(quint64(section));
    ASSERT_TRUE(materials && materials->controlView && materials->controlView->effectPreviewButton());
    materials->controlView->effectPreviewButton()->click();
    ASSERT_TRUE(pane->isMaterialsBrowserShown());

    // The "Metal" category, then the golden template's cell, clicked.
    GXPopUpButton* categories = pane->materialCategoryPopUpButton();
    const int metal = categories->findData(QStringLiteral("Metal"));
    ASSERT_GE(metal, 0);
    categories->setCurrentIndex(metal);
    emit categories->activated(metal);
    GX3SourceMatrix* matrix = pane->sourceMatrix();
    qsizetype gold = -1;
    for (qsizetype i = 0; i < matrix->cellCount(); ++i)
        if (matrix->cellAt(i).path == QLatin1String("Metal/Gold"))
            gold = i;
    ASSERT_GE(gold, 0);
    const int columns = int(std::max<quint64>(1, matrix->columnsCount()));
    const QRectF frame = matrix->cellFrameAtRowColumn(int(gold / columns), int(gold % columns));
    QTest::mouseClick(matrix, Qt::LeftButton, {}, frame.center().toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(layer()->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Metal/Gold"));
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Change Material Preset"));

    // The canvas shows what the layer exports.
    const QImage after = presetShot();
    const QImage expected = presetExpected();
    EXPECT_GT(presetChangedPixels(before, after), 2000);
    const PresetComparison shown = comparePreset(after, expected, picture);
    EXPECT_GT(shown.covered, 2000);
    EXPECT_LE(shown.worstOutside, 3);
    EXPECT_LT(shown.meanInside, 6.0);
    EXPECT_LT(shown.farInside, shown.covered / 50);

    // The browser closes by its button again, as a person closes it.
    materials->controlView->effectPreviewButton()->click();
    EXPECT_FALSE(pane->isMaterialsBrowserShown());

    // Drawn once for the change: an idle canvas draws the layer no more.
    auto* display = qobject_cast<GXOpenGLLayer*>(window->editView()->findDrawingLayerForGXLayer(layer()));
    ASSERT_NE(display, nullptr);
    const quint64 renders = display->renderCount();
    QTest::qWait(300);
    presetShot();
    presetShot();
    EXPECT_LE(display->renderCount(), renders + 2);

    // Ctrl+Z in the window: the former material and the former pixels.
    window->editView()->setFocus();
    QTest::keyClick(window->editView(), Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_NE(layer()->styleUnit3D()->materialUnit()->materialTemplate(), QStringLiteral("Metal/Gold"));
    EXPECT_LE(presetChangedPixels(before, presetShot()), 0);
}

TEST_F(GXMaterialPresetEndToEndTest, ALightDraggedOnTheLocatorIsUndoneInOneStep)
{
    GX3MaterialUnitController* pane = window->materialPane();
    ASSERT_NE(pane, nullptr);
    GX3LightingUnitController* lights = pane->lightUnitController();
    GXSphericalLocatorControl* locator = lights->lightPositionControl();
    ASSERT_NE(locator, nullptr);
    lights->updateControls();
    const QVariantMap former = layer()->styleUnit3D()->materialUnit()->lightingUnit()->lightDictionary();
    const QImage before = presetShot();
    const QImage exportBefore = presetExpected();

    // Press on a light of the locator and drag it across.
    // A light that is on and that a press at its spot picks.
    GXSphericalLocatorControl::Item spot;
    for (int i = 0; !spot && locator->locatorItemAtIndex(i); ++i) {
        const GXSphericalLocatorControl::Item item = locator->locatorItemAtIndex(i);
        if (item->objectForKey(QStringLiteral("state")).toBool()
            && locator->locatorItemAtPoint(locator->spotCenter(*item).toPoint()) == item)
            spot = item;
    }
    ASSERT_TRUE(spot);
    const QPoint start = locator->spotCenter(*spot).toPoint();
    // Across the ball's centre, to the other side.
    const QPoint centre = locator->centerPoint().toPoint();
    const QPoint end = centre - (start - centre) / 2;
    QTest::mousePress(locator, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 5; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + (end - start) * step / 5),
                         locator->mapToGlobal(QPointF(start + (end - start) * step / 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(locator, &move);
    }
    QTest::mouseRelease(locator, Qt::LeftButton, {}, end);
    QCoreApplication::processEvents();
    EXPECT_NE(layer()->styleUnit3D()->materialUnit()->lightingUnit()->lightDictionary(), former);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Change Light"));
    // The export follows the lights as well.
    EXPECT_GT(presetChangedPixels(exportBefore, presetExpected()), 50);
    EXPECT_GT(presetChangedPixels(before, presetShot()), 50);

    window->performCommand("undo:", nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(layer()->styleUnit3D()->materialUnit()->lightingUnit()->lightDictionary(), former);
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_EQ(presetChangedPixels(before, presetShot()), 0);
}
