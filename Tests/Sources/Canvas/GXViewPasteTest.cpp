/*
 * Feeds hand-built MIME data to GXView::pastePasteboard and checks what reaches the document:
 * layer count and order, tags, geometry, selection and the undo stack. A PasteCanvas per case
 * points the process-wide GXWorkspace at temporary folders, so it has to exist before a test asks
 * the workspace for a path or writes a file there. The small helpers encode property lists,
 * pictures and file contexts into the payloads. Refused payloads are checked from both sides, a
 * false result and an unchanged layer count. The drop test goes through real Qt drag events
 * instead, and the round trip uses the application clipboard, which it clears again at its end.
 */
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/PropertyList.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Platform/Graphics/PdfFixture.h"
#include "Tests/Platform/Text/FontTestSupport.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

namespace pb = GXPasteboardTypes;

// A canvas over a document of 400 × 300 with its own container and content
// library in temporary folders, so pasted pictures land nowhere else.
struct PasteCanvas
{
    // The three folders play different parts: bundle holds the content library, container is the
    // application's own writable place, and outside belongs to neither. Tests choose between them
    // to decide whether a path counts as the application's own. Being declared first, they are
    // removed last, after the document and the view are gone.
    QTemporaryDir bundle;
    QTemporaryDir container;
    QTemporaryDir outside;
    QScrollArea area;
    // Owned by the scroll area from setWidget on, so it is not deleted here.
    GXView* view = nullptr;
    GX3Document document;

    // The locations are set before the view and the document get to work, so that paths they ask
    // of the workspace already lead to the temporary folders. The document gets its size before
    // the view receives it.
    PasteCanvas()
    {
        GXWorkspace::Locations locations;
        locations.bundleResources = bundle.path();
        locations.container = container.path();
        GXWorkspace::setLocations(locations);
        QDir(bundle.path()).mkpath(QStringLiteral("Content/Backgrounds"));
        area.resize(600, 500);
        // The view keeps its own size inside the area instead of being stretched to the viewport.
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        area.show();
        view->setDocument(&document);
        view->setCurrentScale(1.0);
    }
    // The locations outlive this object, so they are put back to default ones; otherwise later
    // code would be left with paths to removed folders. With two canvases alive, the one built
    // last decides the locations.
    ~PasteCanvas() { GXWorkspace::setLocations({}); }

    GX3Layer* layer(qsizetype index) const { return document.layerAtIndex(index); }
    // Returns a plain pointer for the test to look at, while the document takes over the layer. It
    // is valid as long as the document keeps that layer.
    GX3Layer* add(const QRectF& frame, qint64 tag = 0)
    {
        auto layer = core3test::rectangleLayer(frame);
        layer->setTag(tag);
        // Taken before the move, which leaves the smart pointer empty.
        GX3Layer* raw = layer.get();
        document.addLayer(std::move(layer));
        return raw;
    }
    // A picture file of that size (opaque blue) in the folder.
    static QString picture(const QString& folder, const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        const QString path = QDir(folder).filePath(name);
        // The file format follows from the name's extension. EXPECT rather than ASSERT, because
        // the fatal form cannot be used in a function that returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString library() const { return bundle.filePath(QStringLiteral("Content")); }
    bool paste(const QMimeData& data, QPointF at = QPointF(100, 100)) { return view->pastePasteboard(data, at); }
};

// Encodes one value as an XML property list. The root may be a string, a list or a map, and
// several tests depend on handing over a root of the wrong kind.
QByteArray plist(const QVariant& value)
{
    return PropertyList::writeXml(value).value();
}

// Builds the array form of layer data, in the order of the list. That order becomes the stacking
// order of the copies, which the group test relies on.
QByteArray pastedLayerArchives(const QList<GX3Layer*>& layers)
{
    QVariantList list;
    for (GX3Layer* layer : layers)
        list.append(layer->serialize());
    return plist(list);
}

// The caller owns the result. Tests dereference it right inside the call to paste, which works
// because the temporary lives until that whole expression has ended.
std::unique_ptr<QMimeData> mime(const QString& type, const QByteArray& data)
{
    auto result = std::make_unique<QMimeData>();
    result->setData(type, data);
    return result;
}

// Encodes the picture in memory, with the format named explicitly since there is no file name to
// tell it from.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Declared ahead of its definition because the font test below already needs it.
std::unique_ptr<QMimeData> contextWithFiles(const QString& kind, const QStringList& files);

// A layer without a data source answers -1, so a test can compare the type without checking for
// null first.
qint32 sourceType(const GX3Layer* layer)
{
    return layer->dataSource() ? layer->dataSource()->sourceType() : -1;
}

// ---- Layer data ---------------------------------------------------------------------------

TEST(GXViewPaste, LayerDataGetsNewIdentifiersCopyTitlesAndNoBackgroundTag)
{
    // Both roots: an array and the older single dictionary.
    for (const bool dictionaryRoot : {false, true}) {
        SCOPED_TRACE(dictionaryRoot);
        PasteCanvas canvas;
        // The source bears the background tag so that the tag of 0 expected on the copy shows a
        // change, not a value carried over.
        GX3Layer* source = canvas.add(QRectF(10, 20, 80, 40), GX3Layer::kTagBackgroundLayer);
        source->setTitle(QStringLiteral("Box"));
        // Both branches are wrapped as QVariant because the conditional needs one common type for
        // a map and a list.
        const QVariant archive = dictionaryRoot ? QVariant(source->serialize()) : QVariant(QVariantList{source->serialize()});
        // Adding the source above may have left undo steps. With the stack emptied, the name and
        // the single undo checked below belong to the paste alone.
        canvas.document.undoManager()->removeAllActions();

        ASSERT_TRUE(canvas.paste(*mime(pb::GlyphexLayerPBoardType, plist(archive)), QPointF(200, 150)));
        ASSERT_EQ(canvas.document.layerCount(), 2);
        GX3Layer* pasted = canvas.layer(1);
        EXPECT_NE(pasted->identifier(), source->identifier());
        EXPECT_EQ(pasted->tag(), 0);
        // Not the same title, yet one that begins with it: the copy's title is the old one with
        // something appended.
        EXPECT_NE(pasted->title(), QStringLiteral("Box"));
        EXPECT_TRUE(pasted->title().startsWith(QStringLiteral("Box")));
        // Kept at its size, its drawing centred on the point: the frame
        // keeps its place within the drawing.
        EXPECT_NEAR(pasted->size().width(), 80, 1e-6);
        EXPECT_NEAR(pasted->size().height(), 40, 1e-6);
        // The point is compared with the centre of the drawn extent, which may differ from that of
        // the frame. The two checks after it compare the frame's offset within the drawing with
        // the source's own offset, so a shift of the frame against its drawing would show.
        const QRectF drawn = GX3Document::extentBoundsForLayers({pasted});
        EXPECT_NEAR(drawn.center().x(), 200, 1e-3);
        EXPECT_NEAR(drawn.center().y(), 150, 1e-3);
        const QRectF sourceDrawn = GX3Document::extentBoundsForLayers({source});
        EXPECT_NEAR(pasted->bounds().x() - drawn.x(), source->bounds().x() - sourceDrawn.x(), 1e-3);
        EXPECT_NEAR(pasted->bounds().y() - drawn.y(), source->bounds().y() - sourceDrawn.y(), 1e-3);
        // One undo step, named.
        EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("PASTE"));
        canvas.document.undoManager()->undo();
        // Two layers back to one after a single undo: inserting, retitling and placing the copy
        // form one step.
        EXPECT_EQ(canvas.document.layerCount(), 1);
    }
}

// Groups are lists of layer identifiers, and pasted layers get new identifiers, so membership has
// to be translated to the copies. The sources sit at 0 to 3 and their copies at 4 to 7: the group
// of a and b must reappear as 4 and 5, that of c and d as 6 and 7, behind the two old groups.
TEST(GXViewPaste, CopiesOfOneGroupStayOneGroupAndHiddenLayersStayHidden)
{
    PasteCanvas canvas;
    GX3Layer* a = canvas.add(QRectF(10, 10, 20, 20));
    GX3Layer* b = canvas.add(QRectF(40, 10, 20, 20));
    GX3Layer* c = canvas.add(QRectF(70, 10, 20, 20));
    GX3Layer* d = canvas.add(QRectF(100, 10, 20, 20));
    d->setVisible(false);
    canvas.document.setGroupSelections({{a->identifier(), b->identifier()}, {c->identifier(), d->identifier()}});

    ASSERT_TRUE(canvas.paste(*mime(pb::GlyphexLayerPBoardType, pastedLayerArchives({a, b, c, d}))));
    ASSERT_EQ(canvas.document.layerCount(), 8);
    // Index 7 is the copy of d, the one source that was hidden.
    EXPECT_FALSE(canvas.layer(7)->isVisible());
    const QList<QStringList> groups = canvas.document.groupSelections();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[2], (QStringList{canvas.layer(4)->identifier(), canvas.layer(5)->identifier()}));
    EXPECT_EQ(groups[3], (QStringList{canvas.layer(6)->identifier(), canvas.layer(7)->identifier()}));
}

// Layers of a saved style of the container bring its package's resources;
// fonts among them are known to the font manager once the paste is done.
TEST(GXViewPaste, LayersOfAPackageRefreshTheFontCollection)
{
    // Comes before the shared manager is asked for; the assertion below ends the test if there is
    // still none.
    GXApplication::installFontClasses();
    GXFontManager* fonts = GXFontManager::sharedFontManager();
    ASSERT_NE(fonts, nullptr);
    PasteCanvas canvas;
    fonts->setFontFolders(QString(), QString());
    // These paths are asked for only now that the canvas has set the container; earlier they would
    // lead elsewhere.
    const QString package = QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Styles/Ink.gyx4"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Resources")));
    const QString font = QDir(GXWorkspace::getSandboxFontsPath()).filePath(QStringLiteral("PastedMono.ttf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(font).absolutePath()));
    ASSERT_TRUE(FontTestSupport::writeFile(font, FontTestSupport::readFile(FontTestSupport::testMonoPath())));
    // The file is already on disk but the manager does not list it yet. This makes the last
    // expectation meaningful: the font can become known only through a refresh during the paste.
    ASSERT_FALSE(fonts->documentFonts().contains(QStringLiteral("PastedMono.ttf")));

    // One payload carries two types: the context names the package the layers come from, and the
    // layer data holds the layers themselves.
    auto data = contextWithFiles(QString(), {package});
    data->setData(pb::GlyphexLayerPBoardType, pastedLayerArchives({canvas.add(QRectF(0, 0, 10, 10))}));
    ASSERT_TRUE(canvas.paste(*data));
    EXPECT_EQ(canvas.document.layerCount(), 2);
    EXPECT_TRUE(fonts->documentFonts().contains(QStringLiteral("PastedMono.ttf")));
}

// The other document's two layers land at 1 and 2 above the existing one, in their own order:
// index 1 is the layer 40 high. Afterwards the selection holds just the topmost, index 2.
TEST(GXViewPaste, DocumentDataAddsItsLayersOnTop)
{
    PasteCanvas canvas;
    canvas.add(QRectF(0, 0, 10, 10));
    GX3Document other;
    other.setSize(QSizeF(100, 100));
    other.addLayer(core3test::rectangleLayer(QRectF(1, 2, 30, 40)));
    other.addLayer(core3test::rectangleLayer(QRectF(5, 6, 10, 10)));
    ASSERT_TRUE(canvas.paste(*mime(pb::GlyphexPBoardType, other.documentDataWithLayers(other.layerPointers()))));
    ASSERT_EQ(canvas.document.layerCount(), 3);
    EXPECT_NEAR(canvas.layer(1)->size().height(), 40, 1e-6);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{2});
}

// ---- Text and pictures ------------------------------------------------------------------------

TEST(GXViewPaste, PlainTextIsCentredOnTheDocument)
{
    PasteCanvas canvas;
    QMimeData data;
    data.setText(QStringLiteral("Hello"));
    // The point is deliberately far from the middle. Text ignores it and lands at (200, 150), the
    // centre of a document of 400 by 300.
    ASSERT_TRUE(canvas.paste(data, QPointF(10, 10)));
    ASSERT_EQ(canvas.document.layerCount(), 1);
    EXPECT_EQ(sourceType(canvas.layer(0)), GX3SourceTypeText);
    const QRectF bounds = canvas.layer(0)->bounds();
    EXPECT_NEAR(bounds.center().x(), 200, 1e-3);
    EXPECT_NEAR(bounds.center().y(), 150, 1e-3);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{0});
}

TEST(GXViewPaste, SvgOfferedAlsoAsTextBecomesAPicture)
{
    PasteCanvas canvas;
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"30\">"
                           "<rect x=\"0\" y=\"0\" width=\"60\" height=\"30\" fill=\"#ff0000\"/></svg>";
    QMimeData data;
    data.setData(pb::SVGType, svg);
    // The same bytes are offered as text too. If text were looked at first, the markup would end
    // up as a text layer, which the source type check below rules out.
    data.setText(QString::fromUtf8(svg));
    ASSERT_TRUE(canvas.paste(data));
    ASSERT_EQ(canvas.document.layerCount(), 1);
    EXPECT_EQ(canvas.layer(0)->tag(), GX3Layer::kTagConvertedPictureLayer);
    EXPECT_NE(sourceType(canvas.layer(0)), GX3SourceTypeText);
    EXPECT_NEAR(canvas.layer(0)->size().width(), 60, 1e-6);
}

// The factor is the smaller of 400 / 800 = 0.5 and 300 / 200 = 1.5, so 800 by 200 becomes 400 by
// 100 and keeps its proportions.
TEST(GXViewPaste, PictureDataLargerThanTheDocumentIsScaledDownToFit)
{
    PasteCanvas canvas;
    ASSERT_TRUE(canvas.paste(*mime(QStringLiteral("image/png"), png(QSize(800, 200)))));
    ASSERT_EQ(canvas.document.layerCount(), 1);
    GX3Layer* layer = canvas.layer(0);
    EXPECT_EQ(layer->tag(), GX3Layer::kTagConvertedPictureLayer);
    EXPECT_EQ(layer->styleUnit2D()->fillType(), GX3StyleUnit2D::FillTexture);
    EXPECT_NEAR(layer->size().width(), 400, 1e-3);
    EXPECT_NEAR(layer->size().height(), 100, 1e-3);
}

// The type promises a picture but the bytes do not decode. The paste must answer false and not
// leave an empty layer behind.
TEST(GXViewPaste, PictureDataThatIsNoPictureAnswersNo)
{
    PasteCanvas canvas;
    EXPECT_FALSE(canvas.paste(*mime(QStringLiteral("image/png"), QByteArray("not a picture"))));
    EXPECT_EQ(canvas.document.layerCount(), 0);
}

// ---- Files ----------------------------------------------------------------------------------------

std::unique_ptr<QMimeData> contextWithFiles(const QString& kind, const QStringList& files)
{
    QVariantMap context{{pb::ContextKey::Filenames, files}};
    // An empty kind leaves the key out altogether, which gives a context that merely lists files.
    if (!kind.isEmpty())
        context.insert(pb::ContextKey::ContextObject, kind);
    return mime(pb::ContextFilenamesPBoardType, plist(context));
}

// The old background is at 0 and an ordinary layer at 1. After pasting one, two, three the order
// from the bottom is old background, three, two, one, ordinary layer: the first file named ends up
// highest, yet still below the ordinary layer.
TEST(GXViewPaste, BackgroundsStackDirectlyAboveTheOldBackgroundFirstOnTop)
{
    PasteCanvas canvas;
    canvas.add(QRectF(0, 0, 400, 300), GX3Layer::kTagBackgroundLayer);
    canvas.add(QRectF(10, 10, 50, 50));
    // The pictures lie inside the content library, which is why they are referred to by a relative
    // path and not copied as files from elsewhere are.
    const QString folder = canvas.library() + QStringLiteral("/Backgrounds");
    QStringList files;
    for (const char* name : {"one.png", "two.png", "three.png"})
        files.append(PasteCanvas::picture(folder, QString::fromLatin1(name), QSize(40, 30)));

    ASSERT_TRUE(canvas.paste(*contextWithFiles(QStringLiteral("Backgrounds"), files)));
    ASSERT_EQ(canvas.document.layerCount(), 5);
    const QStringList expected{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")};
    for (int i = 0; i < 3; ++i) {
        GX3Layer* layer = canvas.layer(1 + i);
        EXPECT_EQ(layer->title(), expected[i]);
        EXPECT_EQ(layer->tag(), GX3Layer::kTagBackgroundLayer);
        // A background takes the whole document: the picture of 40 by 30 is enlarged to 400 by
        // 300.
        EXPECT_EQ(layer->bounds(), QRectF(0, 0, 400, 300));
        // Inside the library: stored by its path relative to it.
        EXPECT_EQ(layer->styleUnit2D()->textureUnit()->dataRef(), QStringLiteral("Backgrounds/") + expected[i] + ".png");
    }
    // The ordinary layer has moved from index 1 to 4 and must not have picked up the background
    // tag.
    EXPECT_EQ(canvas.layer(4)->tag(), 0);
}

// Halving the width of 800 to fit 400 also halves the height from 100 to 50. Unlike plain text, a
// picture file is centred on the given point, here y = 100.
TEST(GXViewPaste, PictureFilesFromElsewhereAreCopiedScaledAndCentred)
{
    PasteCanvas canvas;
    const QString file = PasteCanvas::picture(canvas.outside.path(), QStringLiteral("wide.png"), QSize(800, 100));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(canvas.paste(data, QPointF(200, 100)));
    ASSERT_EQ(canvas.document.layerCount(), 1);
    GX3Layer* layer = canvas.layer(0);
    EXPECT_EQ(layer->tag(), GX3Layer::kTagConvertedPictureLayer);
    EXPECT_NEAR(layer->size().width(), 400, 1e-3);
    EXPECT_NEAR(layer->size().height(), 50, 1e-3);
    EXPECT_NEAR(layer->bounds().center().y(), 100, 1e-3);
    // A copy in the container, never the outside file itself.
    const QString reference = layer->styleUnit2D()->textureUnit()->dataRef();
    // The reference is a bare file name, which the next line looks up in the container's resource
    // folder.
    EXPECT_FALSE(reference.contains(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(QDir(GXWorkspace::getSandboxResourcesPath()).filePath(reference)));
}

// A local PDF file's drawing becomes a pen path of the default side's
// height with the drawing's proportions; a PDF without a drawing, or a file
// that only bears the name, is no outline and goes on as a file.
TEST(GXViewPaste, AnOutlineOfALocalPDFFileBecomesAPenPath)
{
    struct Case
    {
        const char* name;
        const char* file;
        // Page content for a real PDF. An empty string asks for a file with the PDF extension
        // whose bytes are raw drawing operators without any PDF structure.
        std::string content;
        bool outline;
    };
    const Case cases[] = {{"a drawing", "Leaf.pdf", "0 0 m 20 0 l 20 10 l 0 10 l h f", true},
                          {"no drawing", "Blank.pdf", "BT (text) Tj ET", false},
                          {"no PDF", "Leaf.pdf", "", false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PasteCanvas canvas;
        // The title is taken up beforehand, so the outline from Leaf.pdf has to become "Leaf copy"
        // rather than a second "Leaf".
        canvas.add(QRectF(0, 0, 10, 10))->setTitle(QStringLiteral("Leaf"));
        const QString path = canvas.outside.filePath(QString::fromLatin1(row.file));
        if (row.content.empty())
            PdfFixture::writeBytes(path, "0 0 m 20 0 l 20 10 l h f");
        else
            PdfFixture::write(path, {row.content});
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Kept and not asserted at once, because the rows without an outline may be accepted or
        // refused as files.
        const bool pasted = canvas.paste(data, QPointF(200, 150));
        if (!row.outline) {
            // Whatever the file test makes of it, it is no outline.
            EXPECT_TRUE(canvas.document.layerCount() == 1 || sourceType(canvas.layer(1)) != GX3SourceTypePath);
            continue;
        }
        ASSERT_TRUE(pasted);
        ASSERT_EQ(canvas.document.layerCount(), 2);
        GX3Layer* layer = canvas.layer(1);
        EXPECT_EQ(sourceType(layer), GX3SourceTypePath);
        EXPECT_EQ(layer->title(), QStringLiteral("Leaf copy"));
        // The side is 0.3 of the document's smaller measure.
        EXPECT_NEAR(layer->size().height(), 90, 1e-3);
        // The drawing measures 20 by 10, a ratio of 2. The height is 0.3 × 300 = 90, so the width
        // is 180.
        EXPECT_NEAR(layer->size().width(), 180, 1e-3);
        EXPECT_NEAR(layer->bounds().center().x(), 200, 1e-3);
        EXPECT_NEAR(layer->bounds().center().y(), 150, 1e-3);
        // Half the unified size of ratio 2 (500 by 250), by its diagonal.
        EXPECT_NEAR(layer->heightMeter(), std::hypot(500.0, 250.0), 1e-6);
        EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{1});
        EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("PASTE"));
    }
}

// With a placeholder set on the view, the picture goes into that layer's texture and no layer is
// added. The default point (100, 100) lies within its frame, which reaches from 50 to 150 both
// ways.
TEST(GXViewPaste, APlaceholderUnderTheDropIsFilled)
{
    PasteCanvas canvas;
    GX3Layer* placeholder = canvas.add(QRectF(50, 50, 100, 100), GX3Layer::kTagPlaceholderLayer);
    placeholder->styleUnit2D()->setFillType(GX3StyleUnit2D::FillTexture);
    // Set directly, without a drag moving over the layer first.
    canvas.view->setPlaceholderLayer(placeholder);
    const QString file = PasteCanvas::picture(canvas.outside.path(), QStringLiteral("fill.png"), QSize(20, 20));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(canvas.paste(data));
    EXPECT_EQ(canvas.document.layerCount(), 1);
    // Checks just the beginning of the reference, so the copy may have a longer name than the
    // source file.
    EXPECT_TRUE(placeholder->styleUnit2D()->textureUnit()->dataRef().startsWith(QStringLiteral("fill")));
}

TEST(GXViewPaste, ANonImageFileListIsRefused)
{
    PasteCanvas canvas;
    const QString path = canvas.outside.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    QMimeData data;
    // One local file that is no image and one remote address that looks like one: neither may make
    // the list acceptable.
    data.setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.com/a.png"))});
    // Plain text alone would be pasted as a text layer. Here it accompanies a refused file list
    // and must not serve as a fallback.
    data.setText(path);
    // The drag side has to agree with the paste: even with copy and move on offer, no operation is
    // proposed.
    EXPECT_EQ(GXView::dragOperation(data, Qt::CopyAction | Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_FALSE(canvas.paste(data));
    EXPECT_EQ(canvas.document.layerCount(), 0);
}

// ---- Colour and style units ----------------------------------------------------------------------

TEST(GXViewPaste, AColourFillsTheSelectionOrChangesNothing)
{
    // Only the plain colour fill takes the colour. With shading the paste answers false, and the
    // gradient unit's colour must not be green either. Both outcomes are checked against the same
    // flag.
    for (const qint32 fill : {qint32(GX3StyleUnit2D::FillColor), qint32(GX3StyleUnit2D::FillShading)}) {
        SCOPED_TRACE(fill);
        PasteCanvas canvas;
        GX3Layer* layer = canvas.add(QRectF(10, 10, 50, 50));
        layer->styleUnit2D()->setFillType(fill);
        // The colour goes to the selected layer, so there must be a selection before the paste.
        canvas.view->selectLayerAtIndex(0);
        QMimeData data;
        data.setColorData(QColor(Qt::green));
        const bool changes = fill == GX3StyleUnit2D::FillColor;
        EXPECT_EQ(canvas.paste(data), changes);
        EXPECT_EQ(layer->styleUnit2D()->gradientUnit()->color() == QColor(Qt::green), changes);
    }
}

TEST(GXViewPaste, AStyleUnitArrayIsRefusedWithItsMessage)
{
    PasteCanvas canvas;
    // Has to be in place before the paste, as the message is written during it.
    core3test::LogCapture log;
    EXPECT_FALSE(canvas.paste(*mime(pb::StyleUnitPBoardType, plist(QVariantList{1, 2}))));
    EXPECT_EQ(canvas.document.layerCount(), 0);
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("Failed to recognize StyleUnitPBoardType data")));
}

// The new background goes to index 1, between the old one and the ordinary layer, and covers the
// whole document.
TEST(GXViewPaste, AGradientStyleUnitBecomesABackgroundAboveTheOldOne)
{
    PasteCanvas canvas;
    canvas.add(QRectF(0, 0, 400, 300), GX3Layer::kTagBackgroundLayer);
    canvas.add(QRectF(10, 10, 50, 50));
    // A unit with nothing but its name is enough for a gradient background.
    const QVariantMap unit{{QStringLiteral("unit name"), QStringLiteral("gradientUnit")}};
    ASSERT_TRUE(canvas.paste(*mime(pb::StyleUnitPBoardType, plist(unit))));
    ASSERT_EQ(canvas.document.layerCount(), 3);
    EXPECT_EQ(canvas.layer(1)->tag(), GX3Layer::kTagBackgroundLayer);
    EXPECT_EQ(canvas.layer(1)->styleUnit2D()->fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_EQ(canvas.layer(1)->bounds(), QRectF(0, 0, 400, 300));
}

// The payload is merely a path, so its place and the contents it leads to are varied separately. A
// readable template is refused outside the container, and a damaged one is refused even within it.
TEST(GXViewPaste, MaterialTemplatesAreReadFirstAndOnlyFromOwnFolders)
{
    struct Case
    {
        const char* name;
        bool inContainer;
        bool readable;
        bool pasted;
    };
    const Case cases[] = {{"a template of the container", true, true, true},
                          {"a template elsewhere", false, true, false},
                          {"a damaged template", true, false, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PasteCanvas canvas;
        const QString folder = row.inContainer ? GXWorkspace::getSandboxMaterials3DPath() : canvas.outside.path();
        const QString path = QDir(folder).filePath(QStringLiteral("Gold.material"));
        // A template is a folder, not a file; its archive is the member named "layer" written
        // below.
        ASSERT_TRUE(QDir().mkpath(path));
        QFile member(QDir(path).filePath(QStringLiteral("layer")));
        ASSERT_TRUE(member.open(QIODevice::WriteOnly));
        member.write(row.readable ? plist(GX3Layer::defaultLayer3D(true, QSizeF(400, 300))->serialize()) : "damaged");
        member.close();
        EXPECT_EQ(canvas.paste(*mime(pb::MaterialTemplatePBoardType, plist(path))), row.pasted);
        ASSERT_EQ(canvas.document.layerCount(), row.pasted ? 1 : 0);
        if (row.pasted) {
            EXPECT_TRUE(canvas.layer(0)->is3D());
        }
    }
}

TEST(GXViewPaste, StyleTemplatesOfTheLibraryAreCentredOnThePoint)
{
    PasteCanvas canvas;
    GX3Document style;
    style.setSize(QSizeF(100, 100));
    style.addLayer(core3test::rectangleLayer(QRectF(0, 0, 100, 50)));
    const QString package = canvas.library() + QStringLiteral("/Neon.gyx4");
    ASSERT_TRUE(QDir().mkpath(package));
    // The package's document archive, written in the same form that document data has on the
    // pasteboard.
    QFile archive(package + QStringLiteral("/doc.thread"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(style.documentDataWithLayers(style.layerPointers()));
    archive.close();
    const QString url = QUrl::fromLocalFile(package).toString();

    ASSERT_TRUE(canvas.paste(*mime(pb::StyleTemplateURLPBoardType, plist(url)), QPointF(200, 150)));
    ASSERT_EQ(canvas.document.layerCount(), 1);
    GX3Layer* layer = canvas.layer(0);
    // The title comes from the package's folder name without its extension.
    EXPECT_EQ(layer->title(), QStringLiteral("Neon"));
    EXPECT_EQ(layer->tag(), GX3Layer::kTagDefaultTextLayer);
    // Fitted, with its proportions, into the area of half the document's
    // size (the drawn bounds the fit uses reach a little beyond the frame).
    EXPECT_NEAR(layer->bounds().center().x(), 200, 1e-3);
    EXPECT_NEAR(layer->bounds().center().y(), 150, 1e-3);
    EXPECT_NEAR(layer->size().width() / layer->size().height(), 2.0, 1e-6);
    EXPECT_LE(layer->size().width() * layer->size().height(), 200.0 * 150.0);
    // The fit is by area, not by box: 200 × 150 = 30000. At a ratio of 2 this gives about 245 by
    // 122, wider than 200. Fitting into a box of 200 by 150 would give 200 by 100, an area of
    // 20000, and fail the lower limit of 27000.
    EXPECT_GT(layer->size().width() * layer->size().height(), 0.9 * 200.0 * 150.0);

    // A template outside the application's folders is refused.
    PasteCanvas other;
    // The second canvas has moved the workspace to its own folders. The first is still alive, so
    // its package remains on disk to be copied from.
    const QString elsewhere = other.outside.filePath(QStringLiteral("Neon.gyx4"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The same valid archive as before, so that the location is the one thing left to refuse.
    QFile::copy(package + QStringLiteral("/doc.thread"), elsewhere + QStringLiteral("/doc.thread"));
    EXPECT_FALSE(other.paste(*mime(pb::StyleTemplateURLPBoardType, plist(QUrl::fromLocalFile(elsewhere).toString()))));
    EXPECT_EQ(other.document.layerCount(), 0);
}

// ---- Round trip -------------------------------------------------------------------------------------

TEST(GXViewPaste, CopyAndPasteGiveEqualLayerArchivesApartFromIdentifiersAndTitles)
{
    // The sources differ from a plain layer in visibility, tag and angle, so losing one of these
    // on the way would show in the comparison.
    PasteCanvas canvas;
    GX3Layer* hidden = canvas.add(QRectF(20, 30, 120, 60));
    hidden->setVisible(false);
    GX3Layer* box = canvas.add(QRectF(200, 100, 80, 40), GX3Layer::kTagConvertedPictureLayer);
    box->setAngle(30);
    canvas.view->setSelectedLayerIndexes(IndexSet{0, 1});
    canvas.view->copy();
    // Belongs to the clipboard, which may replace it when its content changes; it is read before
    // anything else is put there.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(canvas.paste(*clipboard));
    ASSERT_EQ(canvas.document.layerCount(), 4);
    // Reduces a layer to what copy and source must share. It moves the layer to the given origin
    // first, so it changes the layer it is given and should run only after positions no longer
    // matter.
    const auto archive = [](GX3Layer* layer, const QPointF& origin) {
        // The paste places the copies anew: compared where the sources are.
        layer->setOriginPoint(origin);
        QVariantMap map = layer->serialize();
        map.remove(GX3Layer::key_layerIdentifier);
        map.remove(GX3Layer::key_layerTitle);
        return map;
    };
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GX3Layer* source = canvas.layer(i);
        // Two sources at 0 and 1, their copies in the same order at 2 and 3.
        GX3Layer* copy = canvas.layer(2 + i);
        EXPECT_NE(copy->identifier(), source->identifier());
        EXPECT_EQ(archive(copy, source->originPoint()), archive(source, source->originPoint()));
    }
    // The clipboard outlives this test, so the copied layers are not left for others to find.
    QApplication::clipboard()->clear();
}

// ---- Hostile payloads --------------------------------------------------------------------------

TEST(GXViewPaste, HostilePayloadsAreRefusedAndInsertNothing)
{
    struct Case
    {
        const char* name;
        // Builds the payload only once the row's canvas exists, since several rows need its
        // folders or the container path set by it.
        std::function<std::unique_ptr<QMimeData>(PasteCanvas&)> make;
    };
    // A well-formed layer, shared by rows that test something else, so a refusal there cannot be
    // put down to the layer data.
    const QVariantMap layer = core3test::rectangleLayer(QRectF(0, 0, 10, 10))->serialize();
    const Case cases[] = {
        {"layer data of a string root", [](PasteCanvas&) { return mime(pb::GlyphexLayerPBoardType, plist(QStringLiteral("x"))); }},
        {"document data of an array root", [](PasteCanvas&) { return mime(pb::GlyphexPBoardType, plist(QVariantList{1})); }},
        {"drag context of an array root", [](PasteCanvas&) { return mime(pb::ContextFilenamesPBoardType, plist(QVariantList{1})); }},
        {"more layers than a paste takes",
         [&](PasteCanvas&) { return mime(pb::GlyphexLayerPBoardType, plist(QVariantList(GXView::kMaxPasteItems + 1, QVariant(layer)))); }},
        {"more files than a paste takes",
         [](PasteCanvas& canvas) {
             QList<QUrl> urls;
             // Counts up to and including the limit, which makes one address too many. The files
             // need not exist, as the number alone must lead to the refusal.
             for (qsizetype i = 0; i <= GXView::kMaxPasteItems; ++i)
                 urls.append(QUrl::fromLocalFile(canvas.outside.filePath(QStringLiteral("p%1.png").arg(i))));
             auto data = std::make_unique<QMimeData>();
             data->setUrls(urls);
             return data;
         }},
        {"a keyed archive for layer data",
         [](PasteCanvas&) {
             // Layer data may have a single dictionary as its root, so this map passes the check
             // of the root's kind and has to be turned down for what it contains.
             const QVariantMap keyed{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                     {QStringLiteral("$version"), 100000},
                                     {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")}},
                                     {QStringLiteral("$top"), QVariantMap{}}};
             return mime(pb::GlyphexLayerPBoardType, plist(keyed));
         }},
        {"a network address", [](PasteCanvas&) {
             auto data = std::make_unique<QMimeData>();
             data->setUrls({QUrl(QStringLiteral("http://example.com/picture.png"))});
             return data;
         }},
        {"a package reached through ..",
         [&](PasteCanvas& canvas) {
             QDir(canvas.outside.path()).mkpath(QStringLiteral("Style.gyx4/Resources"));
             PasteCanvas::picture(canvas.outside.filePath(QStringLiteral("Style.gyx4/Resources")), QStringLiteral("evil.png"),
                                  QSize(4, 4));
             // Both temporary folders share a parent: up out of the container
             // and down into the other one.
             const QString sneaky = GXWorkspace::getSandboxDataPath() + QStringLiteral("/../../")
                 + QFileInfo(canvas.outside.path()).fileName() + QStringLiteral("/Style.gyx4");
             // Confirms that the path does lead to the folder. Without this, the refusal could
             // simply mean that nothing was found there.
             EXPECT_TRUE(QFileInfo(sneaky).isDir());
             auto data = contextWithFiles(QString(), {sneaky});
             // The layer itself could be pasted; the package named beside it must stop the whole
             // paste.
             data->setData(pb::GlyphexLayerPBoardType, plist(QVariantList{layer}));
             return data;
         }},
        {"a link leaving the container",
         [&](PasteCanvas& canvas) {
             QDir(canvas.outside.path()).mkpath(QStringLiteral("Style.gyx4/Resources"));
             // The link's own path lies in the container and contains no dots, so its place can be
             // judged only by following it to the target.
             const QString link = QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Linked.gyx4"));
             QFile::link(canvas.outside.filePath(QStringLiteral("Style.gyx4")), link);
             auto data = contextWithFiles(QString(), {link});
             data->setData(pb::GlyphexLayerPBoardType, plist(QVariantList{layer}));
             return data;
         }},
        {"a picture wider than a paste takes",
         [](PasteCanvas&) { return mime(QStringLiteral("image/png"), png(QSize(GXView::kMaxPastePictureSide + 1, 1))); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PasteCanvas canvas;
        // Made after the canvas and released before it, so the folders it refers to exist for as
        // long as the data does.
        const std::unique_ptr<QMimeData> data = row.make(canvas);
        EXPECT_FALSE(canvas.paste(*data));
        EXPECT_EQ(canvas.document.layerCount(), 0);
        // A refusal must not leave an empty undo step either. None of the rows adds a layer
        // beforehand, so the stack starts out without one.
        EXPECT_FALSE(canvas.document.undoManager()->canUndo());
    }
}

// ---- Drops ------------------------------------------------------------------------------------------

TEST(GXViewPaste, DropsThroughDragEvents)
{
    PasteCanvas canvas;
    const QString file = PasteCanvas::picture(canvas.outside.path(), QStringLiteral("drop.png"), QSize(40, 20));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // Drag events carry widget coordinates, so the document point (120, 80) is mapped first. The
    // view has to map it back for the layer to land there.
    const QPointF at = canvas.view->documentToWidget().map(QPointF(120, 80));

    // The enter event comes before the drop, as in a real drag. sendEvent delivers at once, so the
    // accepted flag can be read on the next line and the event may live on the stack.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(canvas.document.layerCount(), 1);
    // The tolerance of half a unit leaves room for rounding to whole pixels on the way through the
    // events.
    EXPECT_NEAR(canvas.layer(0)->bounds().center().x(), 120, 0.5);
    EXPECT_NEAR(canvas.layer(0)->bounds().center().y(), 80, 0.5);

    QMimeData text;
    text.setText(QStringLiteral("words"));
    // Text as such can be pasted, but this drag offers no action at all, so the view must not
    // accept it.
    QDragEnterEvent refused(at.toPoint(), Qt::IgnoreAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
