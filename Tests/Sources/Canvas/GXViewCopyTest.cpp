/*
 * Checks what the canvas puts on the clipboard when it copies or cuts: the formats offered for a
 * selection, the moment pictures are rendered, the live-link data and the undo step. Tests that
 * need a view build a CopyCanvas, select layers by index, copy, and read the result back through
 * the application's clipboard. Clipboard and user defaults are shared by the whole process, so the
 * canvas clears the first when it is built and tests that set the resolution key remove it again.
 * Two tests use GXCanvasPasteboardData directly, without a canvas.
 */
#include "Sources/Canvas/GXCanvasPasteboardData.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace GXPasteboardTypes;

// A canvas over a document of 400 × 300 with three red rectangles of
// 80 × 40 at x 20, 120 and 220, y 50.
struct CopyCanvas
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    CopyCanvas()
    {
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        for (int i = 0; i < 3; ++i)
            document.addLayer(core3test::rectangleLayer(QRectF(QPointF(20 + 100 * i, 50), QSizeF(80, 40))));
        view->setDocument(&document);
        // Drops whatever the setup registered, so that canUndo() speaks for the test's own steps.
        document.undoManager()->removeAllActions();
        // Without this, data left by an earlier test could pass for the result of a copy that did
        // nothing.
        QApplication::clipboard()->clear();
    }
    // The document keeps ownership, and the index is not checked. Index 0 is the layer added
    // first.
    GX3Layer* layer(size_t index) const { return document.layers()[index].get(); }
    // Asks the clipboard afresh on each call, because a new copy replaces the data object and a
    // kept pointer would go stale.
    static const QMimeData* clipboard() { return QApplication::clipboard()->mimeData(); }
};

// Turns copied layer data into its list of archives, one per layer. Data that does not hold a list
// comes back as an empty list, so a count of 0 covers that case too.
QVariantList layerArchives(const QByteArray& data)
{
    return GXWorkspace::dictionaryFromXMLData(data).toList();
}

} // namespace

// The expected strings are spelled out as literals, so changing a constant fails here. Other
// programs look data up by these names, which makes them part of the exchange format.
TEST(GXPasteboardTypes, StringsAsTheSystemKnowsThem)
{
    const struct
    {
        QString constant;
        const char* expected;
    } cases[] = {
        {GlyphexPBoardType, "com.morvanelabs.glyphex.documentPboardType"},
        {GlyphexLayerPBoardType, "com.morvanelabs.glyphex.layerPboardType"},
        {GlyphexLayerStylePBoardType, "com.morvanelabs.glyphex.layerStylePboardType"},
        {StyleUnitPBoardType, "com.morvanelabs.glyphex.styleUnitPBoardType"},
        {ContextFilenamesPBoardType, "com.morvanelabs.glyphex.contextPboardType"},
        {ShapePBoardType, "Shape Pasteboard Type"},
        {StyleTemplateURLPBoardType, "Style Template URL Pasteboard Type"},
        {MaterialTemplatePBoardType, "3DMaterialTemplatePasteBoard"},
        {DistortionEffectPBoardType, "com.morvanelabs.glyphex.distortionEffectPboardType"},
        {GlyphexPBoardTypeLegacy, "GlyphexPboardType"},
        {GlyphexLayerPBoardTypeLegacy, "GlyphexLayerPboardType"},
        {SVGDataPasteboardType, "SVGDataPasteboardType"},
        {TIFFType, "image/tiff"},
        {PNGType, "image/png"},
        {PDFType, "application/pdf"},
        {FileURLsType, "text/uri-list"},
        {ColorType, "application/x-color"},
        {StringType, "text/plain"},
        {RichTextType, "text/html"},
        {SVGType, "image/svg+xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.constant, QString::fromUtf8(c.expected));
}

// Compares the offered formats as whole lists, so their order counts as well as their presence.
TEST(GXViewCopy, CopyDeclaresItsListsBySelection)
{
    const QStringList layerTypes{GlyphexLayerPBoardType, TIFFType, PNGType, PDFType, LinkBackPboardType};
    // Expected when a single half-opaque layer is copied. Two such layers together still offer the
    // PDF, as the third row below shows.
    const QStringList noPDF{GlyphexLayerPBoardType, TIFFType, PNGType, LinkBackPboardType};
    const QStringList documentTypes{GlyphexPBoardType, TIFFType, PNGType, PDFType, LinkBackPboardType};
    const struct
    {
        const char* name;
        IndexSet selection;
        IndexSet halfOpaque; // layers that cannot be drawn as vectors
        QStringList formats;
        // Archives expected under the layer type; 0 for a whole-document copy, which does not
        // offer that type.
        qsizetype archives;
    } cases[] = {
        {"one vector layer", {1}, {}, layerTypes, 1},
        {"one picture-only layer", {1}, {1}, noPDF, 1},
        {"two picture-only layers", {0, 2}, {0, 2}, layerTypes, 2},
        {"nothing selected", {}, {}, documentTypes, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyCanvas canvas;
        for (qsizetype index : c.halfOpaque)
            canvas.layer(size_t(index))->setOpacity(0.5);
        // An empty set stands for no selection, in which case copy() takes the whole document.
        canvas.view->setSelectedLayerIndexes(c.selection);
        canvas.view->copy();
        ASSERT_NE(canvas.clipboard(), nullptr);
        EXPECT_EQ(canvas.clipboard()->formats(), c.formats);
        const QByteArray layerData = canvas.clipboard()->data(GlyphexLayerPBoardType);
        EXPECT_EQ(layerData.isEmpty() ? 0 : layerArchives(layerData).size(), c.archives);
        if (c.selection.empty()) {
            // The whole document: its archive with all three layers.
            const QVariantMap document = GXWorkspace::dictionaryFromXMLData(canvas.clipboard()->data(GlyphexPBoardType)).toMap();
            EXPECT_EQ(document.value(GX3Document::key_layers).toList().size(), 3);
            // Its pictures are the whole design at its own size.
            UserDefaults::standard().setInteger(72, QStringLiteral("KPPasteboardResolution"));
            // The resolution was set after copy() and still applies, because the picture is made
            // when it is read. At 72 dots per inch one point is one pixel, hence 400 × 300.
            const QImage png = QImage::fromData(canvas.clipboard()->data(PNGType), "PNG");
            EXPECT_EQ(png.size(), QSize(400, 300));
            EXPECT_TRUE(canvas.clipboard()->data(PDFType).startsWith("%PDF"));
            UserDefaults::standard().removeObjectForKey(QStringLiteral("KPPasteboardResolution"));
        }
    }
}

// A copy with an explicit type list offers just that type. Neither the clipboard nor the view's
// own cache gets a layer archive alongside it.
TEST(GXViewCopy, StyleCopyCachesUnderTheStyleTypeOnly)
{
    CopyCanvas canvas;
    canvas.view->setSelectedLayerIndexes({0});
    canvas.view->copyWithPBoardTypes({GlyphexLayerStylePBoardType});
    EXPECT_EQ(canvas.clipboard()->formats(), QStringList{GlyphexLayerStylePBoardType});
    EXPECT_EQ(layerArchives(canvas.clipboard()->data(GlyphexLayerStylePBoardType)).size(), 1);
    EXPECT_TRUE(canvas.clipboard()->data(GlyphexLayerPBoardType).isEmpty());
    EXPECT_TRUE(canvas.view->cachedObjectOfType(GlyphexLayerPBoardType).isEmpty());
}

// Reads the render counter around each step: copying, listing formats and fetching the layers
// leave it alone, and fetching the PNG raises it by one.
TEST(GXViewCopy, PicturesAreMadeOnlyWhenReadAtThePasteboardResolution)
{
    const struct
    {
        const char* name;
        std::optional<qint64> resolution;
        // The resolution the pictures should come out at: 150 when the key is absent, and 72 when
        // the stored value is lower than that.
        double dotsPerInch;
    } cases[] = {{"absent", std::nullopt, 150}, {"below 72", 30, 72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resolution)
            UserDefaults::standard().setInteger(*c.resolution, QStringLiteral("KPPasteboardResolution"));
        else
            UserDefaults::standard().removeObjectForKey(QStringLiteral("KPPasteboardResolution"));
        CopyCanvas canvas;
        canvas.view->setSelectedLayerIndexes({0, 1});
        // The counter runs on across tests, so only its difference means something.
        const qint64 before = GXCanvasPasteboardData::renderCount();
        canvas.view->copy();
        // Asking what is offered, and for the layers, renders nothing.
        EXPECT_TRUE(canvas.clipboard()->hasFormat(PNGType));
        EXPECT_FALSE(canvas.clipboard()->data(GlyphexLayerPBoardType).isEmpty());
        EXPECT_EQ(GXCanvasPasteboardData::renderCount(), before);

        const QImage png = QImage::fromData(canvas.clipboard()->data(PNGType), "PNG");
        EXPECT_EQ(GXCanvasPasteboardData::renderCount(), before + 1);
        ASSERT_FALSE(png.isNull());
        // The two layers' extent, 180 × 40 points, at the resolution.
        const double scale = c.dotsPerInch / 72.0;
        // At 150 dots per inch the 180 × 40 points become 375 × 83.3 pixels, and at 72 they stay
        // 180 × 40. Two pixels of slack absorb rounding at the edges.
        EXPECT_NEAR(png.width(), 180 * scale, 2);
        EXPECT_NEAR(png.height(), 40 * scale, 2);
        EXPECT_FALSE(QImage::fromData(canvas.clipboard()->data(TIFFType), "TIFF").isNull());
        EXPECT_TRUE(canvas.clipboard()->data(PDFType).startsWith("%PDF"));
    }
    // Leaves the key absent, which the live-link test below relies on for its 150 dots per inch.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("KPPasteboardResolution"));
}

TEST(GXViewCopy, TypesWithoutDataAreNotOffered)
{
    // A copy whose serialisation failed caches nothing for its type; the
    // type, and the pictures that would be made of it, are then left out.
    GXCanvasPasteboardData data({GlyphexLayerPBoardType, TIFFType, PDFType, LinkBackPboardType}, QSizeF(400, 300), false);
    data.setCacheObject(QByteArray(), GlyphexLayerPBoardType);
    // The pictures and the live link were declared as well, but all of them depend on a cached
    // archive, and an empty one does not count.
    EXPECT_TRUE(data.formats().isEmpty());
    EXPECT_TRUE(data.data(TIFFType).isEmpty());
    // A cached type that was not declared is not offered either.
    data.setCacheObject(QByteArrayLiteral("x"), GlyphexPBoardType);
    // PNG is listed beside TIFF although only TIFF was declared. The layer type stays out because
    // its cached data is still empty.
    EXPECT_EQ(data.formats(), (QStringList{TIFFType, PNGType, PDFType, LinkBackPboardType}));
    // A live-link document's pictures are made of copied layers only: its
    // whole-document copy offers no picture it could not make.
    GXCanvasPasteboardData link({GlyphexPBoardType, TIFFType, PDFType, LinkBackPboardType}, QSizeF(400, 300), true);
    link.setCacheObject(QByteArrayLiteral("x"), GlyphexPBoardType);
    // The live link itself is still offered; only the picture types drop out.
    EXPECT_EQ(link.formats(), (QStringList{GlyphexPBoardType, LinkBackPboardType}));
}

// A dictionary without a version counts as 527. A stored version is returned as it is, even when
// it is lower, such as 300.
TEST(GXViewCopy, DocumentDataVersionForPDF)
{
    const struct
    {
        QVariantMap dictionary;
        double version;
    } cases[] = {
        {{}, 527},
        {{{GX3Document::key_version, qint64(1094)}}, 1094},
        {{{GX3Document::key_version, qint64(300)}}, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXCanvasPasteboardData::documentDataVersion(c.dictionary), c.version);
}

// One copy yields two different extents here: the picture shows the selected layer, while the
// live-link data carries all three.
TEST(GXViewCopy, LiveLinkCopyGivesTheWholeDocumentAsLiveLinkData)
{
    CopyCanvas canvas;
    // The view asks this function whether a document is a live-link one; the test answers by
    // comparing addresses.
    canvas.view->setLiveLinkQuery([&canvas](const GX3Document* document) { return document == &canvas.document; });
    canvas.view->setSelectedLayerIndexes({1});
    canvas.view->copy();
    // The picture is the selected layer's alone.
    const QImage png = QImage::fromData(canvas.clipboard()->data(PNGType), "PNG");
    ASSERT_FALSE(png.isNull());
    const double scale = 150 / 72.0;
    // One layer is 80 points wide, which gives about 166.7 pixels; the whole design would be 400
    // points wide.
    EXPECT_NEAR(png.width(), 80 * scale, 2);
    // The live-link data: the plain dictionary around the whole design.
    const QByteArray bytes = canvas.clipboard()->data(LinkBackPboardType);
    const QVariantMap link = GXWorkspace::dictionaryFromXMLData(bytes).toMap();
    EXPECT_EQ(link.value(LiveLinkData::ServerName).toString(), QStringLiteral("Glyphex 4"));
    EXPECT_EQ(link.value(LiveLinkData::AppData).toMap().value(GX3Document::key_layers).toList().size(), 3);
    // The same bytes are also found in a file in the temporary folder. The test removes it at the
    // end so that a later run cannot read an old one.
    QFile file(QDir(GXWorkspace::tempPath()).filePath(LiveLinkData::TemporaryFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_TRUE(file.remove());
}

TEST(GXViewCopy, CutIsOneUndoStep)
{
    CopyCanvas canvas;
    // Nothing selected: nothing happens.
    canvas.view->cut();
    EXPECT_EQ(canvas.document.layerCount(), 3);
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());

    // Kept as a pointer to show that the unselected layer remains the same object through the cut
    // and the undo, moving from index 1 to 0 and back.
    GX3Layer* kept = canvas.layer(1);
    canvas.view->setSelectedLayerIndexes({0, 2});
    canvas.view->cut();
    EXPECT_EQ(canvas.document.layerCount(), 1);
    EXPECT_EQ(canvas.layer(0), kept);
    EXPECT_TRUE(canvas.view->selectedLayerIndexes().empty());
    // The two layers that were cut are on the clipboard, not just removed.
    EXPECT_EQ(layerArchives(canvas.clipboard()->data(GlyphexLayerPBoardType)).size(), 2);
    ASSERT_TRUE(canvas.document.undoManager()->canUndo());
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("Cut"));
    canvas.document.undoManager()->undo();
    EXPECT_EQ(canvas.document.layerCount(), 3);
    EXPECT_EQ(canvas.layer(1), kept);
    // Two layers were removed, yet one undo empties the stack, so both removals belong to a single
    // step.
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
}
