// End to end: a 2D text layer added from the add-layer menu takes "Hi" typed
// in the text inspector; the canvas shows what the layer's own export draws,
// and undo passes back through every state to the empty document.
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPreviews.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class GXTextInspectorEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// Lets the turn end (closing the undo step) and the layers' background
// renders come back to the canvas, then takes its picture.
QImage settledShot(GXView* canvas)
{
    QImage shot;
    int alike = 0;
    // Painting may start a render whose picture comes back later: the
    // picture counts once three rounds in a row give the same one.
    for (int round = 0; round < 100 && alike < 3; ++round) {
        QTest::qWait(10);
        GXEnvironment::sharedQueue()->waitForDone();
        QCoreApplication::processEvents();
        QImage next = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        alike = next == shot ? alike + 1 : 0;
        shot = std::move(next);
    }
    return shot;
}

// How many pixels of two pictures of one size differ (all when the sizes do).
qsizetype differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return qsizetype(a.width()) * a.height();
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// How many canvas pixels on the layer's opaque ink have the export's colour,
// out of how many such pixels. The export covers the document at zoom 1;
// its image rows run from the document's top down.
std::pair<int, int> inkMatches(GX3Layer& layer, GXView& canvas, const QImage& shot, const QSizeF& documentSize)
{
    const QRectF output(QPointF(0, 0), documentSize);
    const CIImage exported = GX3LayerExport::exportImageWithRect(
        layer, QRectF(), 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
    const QImage expected = CIContext().createImage(exported, output).convertToFormat(QImage::Format_ARGB32);
    const QTransform toWidget = canvas.documentToWidget();
    int ink = 0;
    int same = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QColor want = expected.pixelColor(x, y);
            if (want.alpha() < 255)
                continue;
            ++ink;
            const QPoint at = toWidget.map(QPointF(x + 0.5, documentSize.height() - y - 0.5)).toPoint();
            const QColor got = shot.pixelColor(at);
            if (std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3
                && std::abs(got.blue() - want.blue()) <= 3)
                ++same;
        }
    }
    return {same, ink};
}

// The bounding box of the layer's opaque ink in document coordinates (y up),
// from what its export draws over a document of that size.
QRectF inkBounds(GX3Layer& layer, const QSizeF& documentSize)
{
    const QRectF output(QPointF(0, 0), documentSize);
    const CIImage exported = GX3LayerExport::exportImageWithRect(
        layer, QRectF(), 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
    const QImage picture = CIContext().createImage(exported, output).convertToFormat(QImage::Format_ARGB32);
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return QRectF(left, documentSize.height() - bottom - 1, right - left + 1, bottom - top + 1);
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A text layer made with an action of the add-layer menu, current in the
// window.
GX3Layer* addTextLayerFromMenu(GXWindowController& window, GX3Document& document, const char* action)
{
    for (QAction* item : window.addLayerMenu()->actions())
        if (GXWorkspaceWidgets::actionOf(item) == action) {
            QMetaObject::invokeMethod(window.addLayerMenu(), "aboutToShow");
            item->trigger();
            return document.layerCount() == 1 ? document.layers()[0].get() : nullptr;
        }
    return nullptr;
}

// The columns from the leftmost to the rightmost opaque pixel of the
// layer's export over the document (0 when it has no ink).
int exportedInkWidth(GX3Layer& layer, const QSizeF& documentSize)
{
    return int(inkBounds(layer, documentSize).width());
}

} // namespace

// Kerning typed into the text inspector's field spreads the letters of the
// layer's outline, of the canvas and of the export alike, by the value typed
// between every two letters.
TEST_F(GXTextInspectorEndToEndTest, TypedKerningSpreadsTheCanvasAndTheExport)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1000, 300));
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1900, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXView* canvas = window.editView();
    canvas->setCurrentScale(1.0);

    QAction* row = nullptr;
    for (QAction* item : window.addLayerMenu()->actions())
        if (GXWorkspaceWidgets::actionOf(item) == "add2DLayer")
            row = item;
    ASSERT_NE(row, nullptr);
    QMetaObject::invokeMethod(window.addLayerMenu(), "aboutToShow");
    row->trigger();
    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* layer = document->layers()[0].get();
    auto* source = qobject_cast<GX3TextDataSource*>(layer->dataSource());
    ASSERT_NE(source, nullptr);
    GXTextInspectorController* inspector = window.textInspector();
    ASSERT_NE(inspector, nullptr);
    inspector->textView()->setFocus();
    inspector->textView()->selectAll();
    QTest::keyClicks(inspector->textView(), QStringLiteral("HHH"));
    ASSERT_EQ(source->text().string(), QStringLiteral("HHH"));

    const auto outlineWidth = [&] {
        const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray();
        return outlines ? outlines->bounds().width() : 0.0;
    };
    const double plainOutline = outlineWidth();
    const int plainExport = exportedInkWidth(*layer, document->size());
    ASSERT_GT(plainOutline, 0.0);
    ASSERT_GT(plainExport, 0);
    QImage previousShot = settledShot(canvas);
    int previousExport = plainExport;

    // The layer fits its text to its height: wider text widens it, so the
    // values stay small enough for the page.
    for (const int kerning : {5, 10}) {
        SCOPED_TRACE(kerning);
        QLineEdit* field = inspector->kerningField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(kerning));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        const AttributedString kerned = source->text();
        for (qsizetype i = 0; i < kerned.string().size(); ++i)
            EXPECT_DOUBLE_EQ(kerned.attributesAt(i).value(QStringLiteral("NSKern")).toDouble(), kerning) << i;

        // Two gaps between three letters, in the text's own points.
        EXPECT_NEAR(outlineWidth() - plainOutline, 2.0 * kerning, 0.5);
        // The export and the canvas draw the spread letters.
        const int exported = exportedInkWidth(*layer, document->size());
        EXPECT_GT(exported, previousExport);
        const QImage shot = settledShot(canvas);
        EXPECT_GT(differingPixels(shot, previousShot), 0);
        const auto [same, ink] = inkMatches(*layer, *canvas, shot, document->size());
        EXPECT_GT(ink, 100);
        EXPECT_GE(same, ink * 9 / 10) << same << " of " << ink;
        previousExport = exported;
        previousShot = shot;
    }
}

TEST_F(GXTextInspectorEndToEndTest, TypedTextShowsOnTheCanvasAndUndoesInOneStep)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(500, 300));
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXView* canvas = window.editView();
    canvas->setCurrentScale(1.0);
    const QImage empty = settledShot(canvas);

    // "2D Text" of the add-layer menu, as the router runs it.
    QAction* row = nullptr;
    for (QAction* item : window.addLayerMenu()->actions())
        if (GXWorkspaceWidgets::actionOf(item) == "add2DLayer")
            row = item;
    ASSERT_NE(row, nullptr);
    QMetaObject::invokeMethod(window.addLayerMenu(), "aboutToShow");
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    ASSERT_EQ(document->layerCount(), 1);
    GX3Layer* layer = document->layers()[0].get();
    ASSERT_EQ(window.currentLayer(), layer);
    const QImage added = settledShot(canvas);
    EXPECT_NE(added, empty);

    // The inspector shows the new layer's text; typing replaces it.
    GXTextInspectorController* inspector = window.textInspector();
    ASSERT_NE(inspector, nullptr);
    const AttributedString placeholder = qobject_cast<GX3TextDataSource*>(layer->dataSource())->text();
    EXPECT_EQ(inspector->attributedString().string(), placeholder.string());
    inspector->textView()->selectAll();
    QTest::keyClicks(inspector->textView(), QStringLiteral("H"));
    const QImage typedH = settledShot(canvas);
    EXPECT_EQ(qobject_cast<GX3TextDataSource*>(layer->dataSource())->text().string(), QStringLiteral("H"));
    QTest::keyClicks(inspector->textView(), QStringLiteral("i"));
    const QImage typedHi = settledShot(canvas);
    const AttributedString hi = qobject_cast<GX3TextDataSource*>(layer->dataSource())->text();
    EXPECT_EQ(hi.string(), QStringLiteral("Hi"));
    // The typed text keeps the placeholder's font.
    EXPECT_EQ(hi.fontAt(1), placeholder.fontAt(0));

    // The canvas shows what the layer's export draws.
    const auto [same, ink] = inkMatches(*layer, *canvas, typedHi, document->size());
    EXPECT_GT(ink, 100);
    EXPECT_GE(same, ink * 9 / 10) << same << " of " << ink;
    EXPECT_NE(typedHi, typedH);

    // Undo: the typing, one step for the word, named; then the added layer.
    GXUndoManager* undo = document->undoManager();
    EXPECT_EQ(undo->undoActionName(), StringAdditions::localizedString(QStringLiteral("TYPING")));
    undo->undo();
    EXPECT_EQ(qobject_cast<GX3TextDataSource*>(layer->dataSource())->text(), placeholder);
    EXPECT_EQ(differingPixels(settledShot(canvas), added), 0);
    EXPECT_EQ(inspector->attributedString().string(), placeholder.string());
    // Redo brings the whole word back, as the canvas showed it.
    undo->redo();
    EXPECT_EQ(qobject_cast<GX3TextDataSource*>(layer->dataSource())->text().string(), QStringLiteral("Hi"));
    EXPECT_EQ(differingPixels(settledShot(canvas), typedHi), 0);
    EXPECT_EQ(inspector->attributedString().string(), QStringLiteral("Hi"));
    undo->undo();
    undo->undo();
    EXPECT_EQ(document->layerCount(), 0);
    EXPECT_EQ(differingPixels(settledShot(canvas), empty), 0);
}

// A longer word typed over the new layer's text: the frame (which the
// selection handles show) grows with the text at its proportions from its
// aligned edge (past the page's edge, if need be), the text drawn on the
// canvas fills it, and the layer's thumbnail in the Layers page shows the
// new word.
TEST_F(GXTextInspectorEndToEndTest, ALongerWordGrowsTheFrameAndTheThumbnailFollows)
{
    for (const char* action : {"add2DLayer"}) {
        SCOPED_TRACE(action);
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 400));
        GXWindowController window;
        window.setDocument(document.get());
        window.resize(1400, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        GXView* canvas = window.editView();
        canvas->setCurrentScale(1.0);
        GX3Layer* layer = addTextLayerFromMenu(window, *document, action);
        ASSERT_NE(layer, nullptr);
        settledShot(canvas);
        const QRectF before = layer->bounds();
        const QImage thumbnailBefore = GX3LayerPreviews::previewImage(*layer);
        ASSERT_FALSE(thumbnailBefore.isNull());

        GXTextInspectorController* inspector = window.textInspector();
        ASSERT_NE(inspector, nullptr);
        inspector->textView()->setFocus();
        inspector->textView()->selectAll();
        window.switchContentPanel(3);
        ASSERT_TRUE(window.layersPanelController()->isVisible());
        settledShot(canvas);
        PaintCounter rowPaints;
        QWidget* rows = window.layersPanelController()->tableView()->viewport();
        rows->installEventFilter(&rowPaints);
        QTest::keyClicks(inspector->textView(), QStringLiteral("Zephyr"));
        const QImage typed = settledShot(canvas);
        rows->removeEventFilter(&rowPaints);
        ASSERT_EQ(layer->textUpdateBound().string(), QStringLiteral("Zephyr"));

        const QRectF frame = layer->bounds();
        EXPECT_GT(frame.width(), before.width() * 1.2) << frame.width() << " from " << before.width();
        // The new layer's text is left-aligned: its left edge stays.
        EXPECT_NEAR(frame.left(), before.left(), 1.0);
        const QRectF ink = inkBounds(*layer, document->size());
        ASSERT_FALSE(ink.isEmpty());
        // The text fills its frame, as far as the page shows it: a few pixels
        // of rounding and antialiasing on each side.
        const QRectF shown = frame & QRectF(QPointF(0, 0), document->size());
        EXPECT_NEAR(ink.left(), shown.left(), 3.0);
        EXPECT_NEAR(ink.right(), shown.right(), 3.0);
        EXPECT_NEAR(ink.top(), shown.top(), 3.0);
        EXPECT_NEAR(ink.bottom(), shown.bottom(), 3.0);

        // The Layers page shows the new word: its rows were painted again.
        const QImage thumbnail = GX3LayerPreviews::previewImage(*layer);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_NE(thumbnail, thumbnailBefore);
        EXPECT_GT(rowPaints.paints, 0);

        // The handles show the new frame: the canvas is as after selecting
        // the layer afresh.
        canvas->setSelectedLayerIndexes(IndexSet());
        settledShot(canvas);
        canvas->setSelectedLayerIndexes(IndexSet{0});
        EXPECT_EQ(differingPixels(typed, settledShot(canvas)), 0);
        document->updateChangeCount(Document::ChangeType::Cleared);
        window.close();
    }
}
