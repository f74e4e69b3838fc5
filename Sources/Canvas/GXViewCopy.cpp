/*
 * Copies and cuts canvas layers or the whole document through the system clipboard, making the
 * costly formats only when a reader asks for them. The view serializes the selection or document
 * into the cache of a clipboard data object, then hands that object to the clipboard. Later
 * requests go through retrieveData(), which checks the type against formats() and either returns
 * cached bytes or rebuilds a temporary document to make a picture, PDF or live-link data. The
 * live-link flag, fixed at copy time, decides whether pictures may come from document data. The
 * cache therefore has to be filled before the clipboard receives the object.
 */
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/FileWriting.h"
#include "Sources/Canvas/GXCanvasPasteboardData.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcCanvasCopy, "glyphex.canvas.copy")

namespace {

using namespace GXPasteboardTypes;

// The version of document data that carries no "version".
constexpr double kVersionWhenAbsent = 527.0;
constexpr qint32 kUnitsPixels = 2;

// Counts attempts to make pictures, PDF or live-link data, including those that fail, because each
// provider increments it before doing any work. Returning cached archives leaves it unchanged.
std::atomic<qint64> g_renderCount{0};

} // namespace

// ---- The clipboard contents ------------------------------------------------------------

GXCanvasPasteboardData::GXCanvasPasteboardData(const QStringList& declaredTypes, const QSizeF& documentSize,
                                               bool liveLink)
    : m_declaredTypes(declaredTypes)
    , m_documentSize(documentSize)
    , m_liveLink(liveLink)
{
}

// Empty bytes are refused, so a type present in the cache has data behind it, which formats()
// relies on when it tests only for presence. Storing a type again replaces its earlier bytes.
void GXCanvasPasteboardData::setCacheObject(const QByteArray& object, const QString& type)
{
    if (object.isEmpty() || type.isEmpty())
        return;
    m_cache.insert(type, object);
}

qint64 GXCanvasPasteboardData::renderCount()
{
    return g_renderCount.load();
}

double GXCanvasPasteboardData::documentDataVersion(const QVariantMap& dictionary)
{
    const QVariant version = dictionary.value(GX3Document::key_version);
    return version.isValid() ? version.toDouble() : kVersionWhenAbsent;
}

// The offer is worked out from the cache on each call, in declared order. With layer data cached
// and layer, TIFF, PDF and LinkBack declared, the result is layer, TIFF, PNG, PDF, LinkBack. With
// only document data and a live link, TIFF and PDF drop out but LinkBack stays.
QStringList GXCanvasPasteboardData::formats() const
{
    const bool documentData = m_cache.contains(GlyphexPBoardType);
    const bool layerData = m_cache.contains(GlyphexLayerPBoardType);
    QStringList out;
    for (const QString& type : m_declaredTypes) {
        // Pictures and live-link data are made from the layers or the
        // document; without either there is nothing to make them of. A
        // live-link document's pictures come from its layers only.
        bool offered = m_cache.contains(type);
        if (type == TIFFType || type == PDFType)
            offered = layerData || (documentData && !m_liveLink);
        else if (type == LinkBackPboardType)
            offered = layerData || documentData;
        if (!offered)
            continue;
        out.append(type);
        // PNG is offered alongside TIFF without being declared, since provideImage() can encode
        // the same bitmap either way.
        if (type == TIFFType)
            out.append(PNGType);
    }
    return out;
}

// Types not currently offered are turned away before any rendering starts. A provider that fails
// returns empty bytes, which become an invalid QVariant here.
QVariant GXCanvasPasteboardData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    if (!formats().contains(mimeType))
        return {};
    const QByteArray data = provideDataForType(mimeType);
    if (data.isEmpty())
        return {};
    return data;
}

// The three archive types come straight from the cache, while the others are produced anew on each
// request. The resolution preference is read at that moment, so a change made after copying
// affects later pastes.
QByteArray GXCanvasPasteboardData::provideDataForType(const QString& type) const
{
    const double resolution = double(GXPreferencesController::pasteboardResolution());
    if (type == GlyphexPBoardType || type == GlyphexLayerPBoardType || type == GlyphexLayerStylePBoardType)
        return m_cache.value(type);
    if (type == TIFFType || type == PNGType) {
        const QByteArray image = provideImage(type, resolution);
        if (image.isEmpty())
            qCWarning(lcCanvasCopy, "can't provide %s", qPrintable(type));
        return image;
    }
    if (type == PDFType) {
        const QByteArray pdf = providePDF(resolution);
        if (pdf.isEmpty())
            qCWarning(lcCanvasCopy, "can't provide %s", qPrintable(type));
        return pdf;
    }
    if (type == LinkBackPboardType)
        return provideLiveLinkData();
    return {};
}

// Returns null when there is no document data, when parsing fails or when loading fails, which
// lets the picture and PDF providers fall back to layer data. The flag selects the load overload
// that takes the archive's version: providePDF() asks for it, provideImage() does not.
std::unique_ptr<GX3Document> GXCanvasPasteboardData::documentFromDocumentData(bool readVersion) const
{
    const QByteArray data = m_cache.value(GlyphexPBoardType);
    if (data.isEmpty())
        return nullptr;
    const Result<QVariantMap> dictionary = GX3Document::parseArchive(data);
    if (!dictionary) {
        qCWarning(lcCanvasCopy).noquote() << dictionary.error();
        return nullptr;
    }
    auto document = std::make_unique<GX3Document>();
    document->setWritesPreviews(false);
    bool loaded = false;
    if (readVersion) {
        loaded = document->loadDocumentData(*dictionary, documentDataVersion(*dictionary));
    } else {
        loaded = document->loadDocumentData(*dictionary);
    }
    return loaded ? std::move(document) : nullptr;
}

std::unique_ptr<GX3Document> GXCanvasPasteboardData::documentFromLayerData() const
{
    // Style data stands in when no layer data is cached, so a copy that declared only the style
    // type can still be rebuilt as layers.
    const QByteArray data = m_cache.value(GlyphexLayerPBoardType, m_cache.value(GlyphexLayerStylePBoardType));
    const std::vector<std::unique_ptr<GX3Layer>> layers = GX3Document::layersFromDocumentData(data);
    if (layers.empty())
        return nullptr;
    // These pointers are borrowed from the vector above, which must stay alive until
    // documentWithLayers() has returned.
    QList<GX3Layer*> pointers;
    for (const std::unique_ptr<GX3Layer>& layer : layers)
        pointers.append(layer.get());
    // A stand-in of the copied document's size places the layers: at the
    // origin of their extent, or where they were when a 3D effect of
    // theirs draws beyond them.
    GX3Document copied;
    copied.setWritesPreviews(false);
    copied.setSizeUnits(m_documentSize, kUnitsPixels);
    return copied.documentWithLayers(pointers, true);
}

// Document data is tried first and layer data second, but a live link skips the document, matching
// what formats() offers. Null means neither source gave a document, and the caller logs the empty
// result.
QByteArray GXCanvasPasteboardData::provideImage(const QString& type, double resolution) const
{
    ++g_renderCount;
    std::unique_ptr<GX3Document> document;
    if (!m_liveLink)
        document = documentFromDocumentData(false);
    if (!document)
        document = documentFromLayerData();
    if (!document)
        return {};
    const QImage image = GX3DocumentExport::bitmapDocumentImageWithResolution(*document, resolution);
    if (image.isNull())
        return {};
    // Any type other than PNG is encoded as TIFF, so callers must pass one of those two.
    return GX3DocumentExport::encodedPicture(
        image, type == PNGType ? GX3DocumentExport::typePNG : GX3DocumentExport::typeTIFF);
}

// Follows the same source order as provideImage(), but loads document data with its version and
// exports the document directly instead of going through a bitmap.
QByteArray GXCanvasPasteboardData::providePDF(double resolution) const
{
    ++g_renderCount;
    std::unique_ptr<GX3Document> document;
    if (!m_liveLink)
        document = documentFromDocumentData(true);
    if (!document)
        document = documentFromLayerData();
    if (!document)
        return {};
    return GX3DocumentExport::PDFDataWithResolution(*document, resolution);
}

QByteArray GXCanvasPasteboardData::provideLiveLinkData() const
{
    ++g_renderCount;
    QVariant dictionary;
    // Unlike the picture providers, this prefers document data even for a live link. Otherwise the
    // layers are first rebuilt into a document, so that readers receive a document dictionary in
    // both cases.
    if (m_cache.contains(GlyphexPBoardType)) {
        dictionary = GXWorkspace::dictionaryFromXMLData(m_cache.value(GlyphexPBoardType));
    } else if (std::unique_ptr<GX3Document> document = documentFromLayerData()) {
        dictionary = GXWorkspace::dictionaryFromXMLData(document->documentData());
    }
    // This catches both an absent source, which leaves the variant invalid, and data whose root
    // isn't a dictionary.
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return {};
    // The plain dictionary: no framework of its own exists here, so any
    // reader finds the server name and the design beside it.
    const QVariantMap wrapped{{LiveLinkData::ServerName, LiveLinkData::GlyphexServerName},
                              {LiveLinkData::AppData, dictionary}};
    const QByteArray data = GXWorkspace::XMLData(wrapped);
    if (data.isEmpty()) {
        qCWarning(lcCanvasCopy, "Can't copy LinkBack data to the pasteboard");
        return {};
    }
    // A copy for readers that look in the private temporary folder; a
    // failure to write it changes nothing for the clipboard.
    (void)FileWriting::writeAtomically(QDir(GXWorkspace::tempPath()).filePath(LiveLinkData::TemporaryFileName), data);
    return data;
}

// ---- The canvas's commands -------------------------------------------------------------

void GXView::copy()
{
    QStringList types{GlyphexLayerPBoardType, TIFFType, PDFType, LinkBackPboardType};
    const QList<GX3Layer*> selected = selectedLayers();
    // PDF is withdrawn only for a single layer that can't be drawn as vectors; a selection of
    // several keeps it. With nothing selected this list has no effect, because copyDocument()
    // declares its own.
    if (selected.size() == 1 && selected.first() && !GX3LayerExport::canBeVector(*selected.first()))
        types.removeAll(PDFType);
    copyWithPBoardTypes(types);
}

// With no selection the requested types are ignored and the whole document is copied. Otherwise
// the selected layers are archived now, so later edits to them don't alter what is pasted.
void GXView::copyWithPBoardTypes(const QStringList& types)
{
    if (!m_document)
        return;
    const QList<GX3Layer*> selected = selectedLayers();
    if (selected.isEmpty()) {
        copyDocument();
        return;
    }
    const bool liveLink = m_liveLinkQuery && m_liveLinkQuery(m_document);
    auto* data = new GXCanvasPasteboardData(types, m_document->size(), liveLink);
    // Has to be set before the setCacheObject() calls below, which write to whichever object this
    // member points at.
    m_pasteboardData = data;

    const qsizetype layerPosition = types.indexOf(GlyphexLayerPBoardType);
    const qsizetype stylePosition = types.indexOf(GlyphexLayerStylePBoardType);
    if (layerPosition >= 0 || stylePosition >= 0) {
        QVariantList archives;
        for (GX3Layer* layer : selected) {
            if (!layer)
                continue;
            const QVariantMap archive = layer->serialize();
            if (!archive.isEmpty())
                archives.append(archive);
        }
        // The archive is cached under one type only, whichever is listed first. For style at 0 and
        // layer at 1, layerFirst is false and the style type gets it; an absent type has position
        // -1 and can't win.
        const bool layerFirst = layerPosition >= 0 && (stylePosition < 0 || layerPosition < stylePosition);
        // Empty data (the writer failed and said why) is not cached, and
        // the type is then not offered.
        setCacheObject(GXWorkspace::XMLData(archives), layerFirst ? GlyphexLayerPBoardType : GlyphexLayerStylePBoardType);
    }
    // copy() doesn't declare the document type, so this entry isn't offered by itself there. It
    // still feeds provideLiveLinkData(), which then describes the whole document and not just the
    // selection.
    if (liveLink)
        setCacheObject(m_document->documentData(), GlyphexPBoardType);
    m_cachedDocumentSize = m_document->size();
    // The clipboard takes ownership of the object here, so it must not be deleted by the view.
    QApplication::clipboard()->setMimeData(data);
}

// Caches the document archive alone, so pictures, PDF and live-link data all derive from it. For a
// live link this leaves only the document and LinkBack types on offer.
void GXView::copyDocument()
{
    if (!m_document)
        return;
    const bool liveLink = m_liveLinkQuery && m_liveLinkQuery(m_document);
    auto* data = new GXCanvasPasteboardData({GlyphexPBoardType, TIFFType, PDFType, LinkBackPboardType},
                                            m_document->size(), liveLink);
    m_pasteboardData = data;
    setCacheObject(m_document->documentData(), GlyphexPBoardType);
    QApplication::clipboard()->setMimeData(data);
}

void GXView::cut()
{
    if (!m_document)
        return;
    const QList<GX3Layer*> selected = selectedLayers();
    if (selected.isEmpty())
        return;
    // Copying must come before removal, because copy() reads the selection that is cleared below.
    copy();
    // Guarded pointers become null if a layer is destroyed while others are being removed, and the
    // loop below then skips it.
    QList<QPointer<GX3Layer>> removing;
    for (GX3Layer* layer : selected)
        removing.append(layer);
    GXUndoManager* undo = m_document->undoManager();
    // Grouping makes the removals a single undo step, so the begin and end calls must stay paired.
    undo->beginUndoGrouping();
    // The selection goes first: the layers then leave one by one without
    // each removal changing it again.
    setSelectedLayerIndexes(IndexSet{});
    for (const QPointer<GX3Layer>& layer : removing)
        if (layer)
            m_document->removeLayerWithUndo(layer);
    undo->setActionName(QCoreApplication::translate("GXView", "Cut"));
    undo->endUndoGrouping();
}

void GXView::setCacheObject(const QByteArray& object, const QString& type)
{
    if (m_pasteboardData)
        m_pasteboardData->setCacheObject(object, type);
}

QByteArray GXView::cachedObjectOfType(const QString& type) const
{
    return m_pasteboardData ? m_pasteboardData->cachedObjectOfType(type) : QByteArray();
}

void GXView::clearCachedObjects()
{
    if (m_pasteboardData)
        m_pasteboardData->clearCachedObjects();
}

QStringList GXView::writableTypesForPasteboard()
{
    return {GlyphexLayerPBoardType, ContextFilenamesPBoardType};
}

// Only types from the fixed list are answered; others give empty bytes even when they are cached,
// as document data can be.
QByteArray GXView::pasteboardPropertyListForType(const QString& type) const
{
    return writableTypesForPasteboard().contains(type) ? cachedObjectOfType(type) : QByteArray();
}
