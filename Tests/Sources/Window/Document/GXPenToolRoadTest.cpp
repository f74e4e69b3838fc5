// The pen tool in a document window opened through the application, used
// as a person uses it: "Shape" from the add-layer menu, a triangle drawn
// with four clicks on the canvas, undo per press, and the editor toolbar's
// Move, Convert and Reverse with Delete and the context menu.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Support/WindowCommands.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXPenToolRoadTest : public WindowRoadTest
{
protected:
    // An empty 400 × 300 design opened in its window, at actual size.
    GXWindowController* openEmpty(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        const QString path = save(design, QStringLiteral("Pen.gyx4"));
        return path.isEmpty() ? nullptr : open(ui, path);
    }
    static GX3Document* documentOf(GXWindowController* window)
    {
        return qobject_cast<GX3Document*>(window->document());
    }
    static QPoint at(GXWindowController* window, const QPointF& documentPoint)
    {
        return window->editView()->documentToWidget().map(documentPoint).toPoint();
    }
    static void click(GXWindowController* window, const QPointF& point,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(window->editView(), Qt::LeftButton, modifiers, at(window, point));
        settle();
    }
    static void drag(GXWindowController* window, const QPointF& from, const QPointF& to,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        GXView* canvas = window->editView();
        QTest::mousePress(canvas, Qt::LeftButton, modifiers, at(window, from));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, modifiers,
                              at(window, from + (to - from) * (i / 4.0)));
        QTest::mouseRelease(canvas, Qt::LeftButton, modifiers, at(window, to));
        settle();
    }
    // "Shape" from the add-layer menu, then the triangle's three corners and
    // the first one again, which closes it.
    static bool drawTriangle(GXWindowController* window)
    {
        QMenu* menu = window->addLayerMenu();
        if (!menu)
            return false;
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QAction* shape = nullptr;
        for (QAction* row : menu->actions())
            if (GXWorkspaceWidgets::actionOf(row) == "addCustomShapeLayer")
                shape = row;
        if (!shape || !shape->isEnabled())
            return false;
        shape->trigger();
        settle();
        for (const QPointF& corner : kPenRoadTriangle)
            click(window, corner);
        click(window, kPenRoadTriangle[0]);
        return true;
    }
    // Closes the window without the question about unsaved changes.
    static void closeUnsavedPenRoad(GXWindowController* window)
    {
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
    static inline const QPointF kPenRoadTriangle[3] = {{100, 80}, {300, 80}, {200, 240}};
};

// The document's pixels with `picture` (premultiplied, document-sized, first
// row at the top) composed over `below`; the largest difference from
// `shown` where the picture's 3 × 3 neighbourhood is wholly clear or wholly
// covered (antialiased edges differ by a fraction of a pixel), and how many
// covered pixels were compared.
std::pair<int, int> penRoadCompare(const QImage& shown, const QImage& below, const QImage& picture)
{
    int worst = 0;
    int covered = 0;
    for (int y = 1; y + 1 < picture.height(); ++y) {
        for (int x = 1; x + 1 < picture.width(); ++x) {
            int clear = 0;
            int opaque = 0;
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u) {
                    clear += qAlpha(picture.pixel(u, v)) == 0;
                    opaque += qAlpha(picture.pixel(u, v)) == 255;
                }
            if (clear != 9 && opaque != 9)
                continue;
            covered += opaque == 9;
            const QRgb over = picture.pixel(x, y);
            const QRgb under = below.pixel(x, y);
            const int rest = 255 - qAlpha(over);
            const auto channel = [rest](int top, int bottom) { return std::min(255, top + (bottom * rest + 127) / 255); };
            const QRgb expected = qRgb(channel(qRed(over), qRed(under)), channel(qGreen(over), qGreen(under)),
                                       channel(qBlue(over), qBlue(under)));
            const QRgb got = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                              std::abs(qBlue(got) - qBlue(expected))});
        }
    }
    return {worst, covered};
}

// The layer's archive with its outline cache rebuilt from the points;
// `skipped` is left out.
QVariantMap penRoadArchive(GX3Layer& layer, const QString& skipped = QString())
{
    if (auto* source = qobject_cast<GX3PenDataSource*>(layer.dataSource()))
        source->updateCache();
    QVariantMap archive = layer.serialize();
    archive.remove(skipped);
    return archive;
}

} // namespace

// Four clicks draw a closed triangle on a new layer on top, selected; the
// canvas shows what the layer's own export draws; Ctrl+Z once per press that
// changed the document takes it back to what it was.
TEST_F(GXPenToolRoadTest, FourClicksDrawATriangleAndUndoPressByPress)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    const QImage before = shot(window);
    ASSERT_TRUE(drawTriangle(window));
    EXPECT_EQ(window->chosenToolbarView(), window->editorToolbarView());

    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* layer = document->layerAtIndex(0);
    EXPECT_EQ(window->editView()->selectedLayer(), layer);
    const GX3LayerPen::PenDotList dots = GX3LayerPen::splineDots(*layer);
    ASSERT_EQ(dots.size(), 4);
    EXPECT_EQ(dots[3], dots[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(QLineF(GX3LayerPen::convertPointFromLayer(*layer, dots[i]->point()), kPenRoadTriangle[i]).length(), 1e-6) << i;
    // The close ends the drawing: the tool waits in create.
    EXPECT_EQ(window->editView()->ptOperation(), 3);

    window->editorToolbarDoneButton()->click();
    settle();
    EXPECT_EQ(window->editView()->ptOperation(), 0);
    const QImage drawn = shot(window);
    const QRectF page(QPointF(0, 0), document->size());
    const CIImage exported =
        GX3LayerExport::exportImageWithRect(*layer, page, 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(page));
    const QImage picture = CIContext().createImage(exported, page).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(picture.size(), drawn.size());
    const auto [worst, covered] = penRoadCompare(drawn, before, picture);
    EXPECT_LE(worst, 3);
    // The triangle has 16,000 square points; its edges are a thin share.
    EXPECT_GT(covered, 12000);

    // Three presses changed the document: the second (the layer), the third
    // (a point) and the fourth (the close).
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(document->undoManager()->canUndo()) << i;
        window->performCommand("undo:", nullptr);
        settle();
    }
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(document->layerCount(), 0);
    EXPECT_EQ(shot(window), before);
    closeUnsavedPenRoad(window);
}

// Move, Shift-drag, Convert, Delete and Reverse on the drawn triangle, each
// press one undo step that gives the layer's archive back exactly.
TEST_F(GXPenToolRoadTest, EditingTheTriangle)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    ASSERT_TRUE(drawTriangle(window));
    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* layer = document->layerAtIndex(0);
    GXView* canvas = window->editView();
    // Every undo gives the whole archive back.
    const QString envelope;
    const auto undoOnce = [&](const QVariantMap& archive, const QString& skipped) {
        ASSERT_TRUE(document->undoManager()->canUndo());
        window->performCommand("undo:", nullptr);
        settle();
        EXPECT_EQ(penRoadArchive(*layer, skipped), archive);
    };

    // Move: a Shift drag of the third corner goes along 45° from the press.
    window->editorToolbarMoveButton()->click();
    settle();
    ASSERT_EQ(canvas->ptOperation(), 4);
    QVariantMap archive = penRoadArchive(*layer, envelope);
    const GX3LayerPen::PenDot top = GX3LayerPen::splineDots(*layer)[2];
    drag(window, kPenRoadTriangle[2], kPenRoadTriangle[2] + QPointF(30, 26), Qt::ShiftModifier);
    const QPointF moved = GX3LayerPen::convertPointFromLayer(*layer, top->point()) - kPenRoadTriangle[2];
    EXPECT_NEAR(moved.x(), moved.y(), 1e-6);
    EXPECT_GT(moved.x(), 20);
    undoOnce(archive, envelope);

    // Convert: a click on the corner makes it smooth.
    window->editorToolbarConvertButton()->click();
    settle();
    ASSERT_EQ(canvas->ptOperation(), 5);
    archive = penRoadArchive(*layer, envelope);
    click(window, kPenRoadTriangle[2]);
    const GX3LayerPen::PenDot smooth = GX3LayerPen::splineDots(*layer)[2];
    EXPECT_TRUE(smooth->isSplineDot());
    undoOnce(archive, envelope);

    // Reverse: the context click picks the triangle, "Reverse Path" and the
    // toolbar's Reverse each turn it round. (An undo re-reads the selection,
    // which may end the tool: Move takes the selected layer again.)
    window->editorToolbarMoveButton()->click();
    settle();
    ASSERT_EQ(canvas->ptOperation(), 4);
    canvas->rightMouseDown(QPointF(200, 120), canvas->mapToGlobal(at(window, QPointF(200, 120))));
    settle();
    EXPECT_EQ(canvas->ptSelectedPaths(), QList<qsizetype>{0});
    EXPECT_TRUE(window->editorToolbarReverseButton()->isEnabled());
    QMenu* menu = nullptr;
    for (QMenu* shown : canvas->findChildren<QMenu*>())
        if (shown->isVisible())
            menu = shown;
    ASSERT_NE(menu, nullptr);
    QAction* reverse = nullptr;
    for (QAction* item : menu->actions())
        if (item->objectName() == QLatin1String("reverseSelectedPaths:"))
            reverse = item;
    ASSERT_NE(reverse, nullptr);
    archive = penRoadArchive(*layer);
    const GX3LayerPen::PenDotList order = GX3LayerPen::splineDots(*layer);
    reverse->trigger();
    menu->close();
    settle();
    const GX3LayerPen::PenDotList reversed = GX3LayerPen::splineDots(*layer);
    EXPECT_EQ(reversed, (GX3LayerPen::PenDotList{order[0], order[2], order[1], order[0]}));
    window->editorToolbarReverseButton()->click();
    settle();
    EXPECT_EQ(GX3LayerPen::splineDots(*layer), order);
    EXPECT_EQ(penRoadArchive(*layer), archive);
    // Delete: the selected corner goes and the triangle opens there.
    window->editorToolbarMoveButton()->click();
    settle();
    click(window, kPenRoadTriangle[1]);
    ASSERT_EQ(canvas->ptSelectedDots().size(), 1);
    ASSERT_TRUE(runWindowCommand(*window, "delete:"));
    settle();
    EXPECT_EQ(document->layerCount(), 1);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer).size(), 2);
    // Undo puts the corner back and closes the triangle again.
    ASSERT_TRUE(document->undoManager()->canUndo());
    window->performCommand("undo:", nullptr);
    settle();
    ASSERT_EQ(GX3LayerPen::splineDots(*layer).size(), 4);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer).first(), GX3LayerPen::splineDots(*layer).last());

    closeUnsavedPenRoad(window);
}
