// The add-layer menu's "3D Text" in a document window, to the pixels the
// engine draws on the canvas (a real X server, xvfb-run), and back with undo.

#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Layer/GX3LayerPreviews.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

class GXAddLayer3DEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The canvas with every picture in place and nothing selected.
    static QImage shot(GXWindowController& window)
    {
        GXView* canvas = window.editView();
        canvas->setSelectedLayerIndexes(IndexSet());
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// Pixels of `after` that differ from `before` by more than a trace, inside
// and outside a rectangle of the document.
struct Changes
{
    int inside = 0;
    int outside = 0;
};

Changes changes(GXView* canvas, const QImage& before, const QImage& after, const QRectF& documentRect)
{
    Changes result;
    const QRect area = canvas->documentToWidget().mapRect(documentRect).toAlignedRect();
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const QRgb a = after.pixel(x, y);
            const QRgb b = before.pixel(x, y);
            const int difference = std::max(
                {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (difference > 8)
                ++(area.contains(x, y) ? result.inside : result.outside);
        }
    }
    return result;
}

} // namespace

// "3D Text" of the add-layer menu: the engine's picture shows where the
// layer is and nowhere else; undo brings the canvas back to its pixels.
TEST_F(GXAddLayer3DEndToEndTest, A3DTextLayerFromTheMenuShowsWhereItIsAndUndoes)
{
    GX3Document document;
    document.setSize(QSizeF(400, 300));
    GXWindowController window;
    window.setDocument(&document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.performCommand("actualSize:", nullptr);
    const QImage before = shot(window);

    QMenu* menu = window.addLayerMenu();
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QAction* row = nullptr;
    for (QAction* item : menu->actions())
        if (GXWorkspaceWidgets::actionOf(item) == "add3DLayer")
            row = item;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    ASSERT_EQ(document.layerCount(), 1);
    GX3Layer* added = document.layers().back().get();
    ASSERT_TRUE(added->is3D());

    const QImage after = shot(window);
    const QRectF place = added->bounds();
    const Changes shown = changes(window.editView(), before, after, place);
    // The text covers a good part of its box, which is a quarter of the
    // document; nothing shows beyond the box (its edge pixels aside).
    EXPECT_GT(shown.inside, int(place.width() * place.height() / 20));
    EXPECT_LT(shown.outside, int(2 * (place.width() + place.height()) + 8));
    // The layer is lit: inside its glyphs (away from their smoothed edges)
    // faces and bevels show in many shades, not in the one grey of ambient
    // light alone.
    const QRect area = window.editView()->documentToWidget().mapRect(place).toAlignedRect();
    const auto covered = [&](int x, int y) {
        return after.rect().contains(x, y) && after.pixel(x, y) != before.pixel(x, y);
    };
    std::set<int> shades;
    int brightest = 0, darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && covered(x + dx, y + dy);
            if (!inside)
                continue;
            const int grey = qGray(after.pixel(x, y));
            shades.insert(grey / 4);
            brightest = std::max(brightest, grey);
            darkest = std::min(darkest, grey);
        }
    }
    EXPECT_GT(int(shades.size()), 8);
    EXPECT_GT(brightest - darkest, 60);

    window.performCommand("undo:", nullptr);
    EXPECT_EQ(document.layerCount(), 0);
    const Changes undone = changes(window.editView(), before, shot(window), place);
    EXPECT_EQ(undone.inside + undone.outside, 0);
}

// A longer word typed over a new 3D text layer's text: the frame (which the
// selection handles show) takes the new text's width, the engine's picture
// stays inside it, and the layer's thumbnail shows the new word.
TEST_F(GXAddLayer3DEndToEndTest, ALongerWordGrowsThe3DFrameAndTheThumbnailFollows)
{
    GX3Document document;
    document.setSize(QSizeF(800, 400));
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.performCommand("actualSize:", nullptr);
    const QImage empty = shot(window);
    QMenu* menu = window.addLayerMenu();
    QMetaObject::invokeMethod(menu, "aboutToShow");
    for (QAction* item : menu->actions())
        if (GXWorkspaceWidgets::actionOf(item) == "add3DLayer")
            item->trigger();
    ASSERT_EQ(document.layerCount(), 1);
    GX3Layer* layer = document.layers().back().get();
    shot(window);
    const QRectF before = layer->bounds();
    const QImage thumbnailBefore = GX3LayerPreviews::previewImage(*layer);

    GXTextInspectorController* inspector = window.textInspector();
    ASSERT_NE(inspector, nullptr);
    window.editView()->setSelectedLayerIndexes({0});
    inspector->textView()->setFocus();
    inspector->textView()->selectAll();
    QTest::keyClicks(inspector->textView(), QStringLiteral("Zephyr"));
    QCoreApplication::processEvents();
    ASSERT_EQ(layer->textUpdateBound().string(), QStringLiteral("Zephyr"));
    const QImage typed = shot(window);
    const QRectF frame = layer->bounds();
    EXPECT_GT(frame.width(), before.width() * 1.2);
    const Changes shown = changes(window.editView(), empty, typed, frame);
    EXPECT_GT(shown.inside, int(frame.width() * frame.height() / 20));
    EXPECT_LT(shown.outside, int(2 * (frame.width() + frame.height()) + 8));
    EXPECT_NE(GX3LayerPreviews::previewImage(*layer), thumbnailBefore);
    document.updateChangeCount(Document::ChangeType::Cleared);
}
