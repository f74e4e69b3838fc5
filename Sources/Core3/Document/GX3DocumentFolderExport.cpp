// Export into a folder: one picture per group of layers and per layer (with
// its glow apart), or the design with its depth map. The platform writes the
// directory wrapper with the package's all-or-nothing write.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

using namespace GX3DocumentExport;

// The longest file name most Linux file systems take, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;
// Depth-map pictures are JPEG at this quality, as the depth-map panel offers.
constexpr double kDepthMapJpegQuality = 0.95;
// Must stay equal to kExportUnitsPixels of the single-file export, or the same settings would give
// folder pictures of another size.
constexpr qint64 kUnitsPixels = 2;
// The largest depth map rendered, as for every other export bitmap.
constexpr double kMaxDepthMapPixels = 400.0 * 1000 * 1000;

struct PictureKind
{
    // Empty for a type that is not known; file names then get no dot either.
    QString extension;
    bool vector = false;
    // Tells PDF from EPS, and is read only when vector is true.
    bool pdf = false;
    // The type whose encoding a bitmap picture takes.
    QString encoding;
};

// Vector kinds name TIFF as their encoding only to fill the field, as their drawing does not go
// through a bitmap.
PictureKind pictureKind(const QString& type)
{
    if (type == typePDF || type == typePDFPasteboard)
        return {QStringLiteral("pdf"), true, true, typeTIFF};
    if (type == typeEPS || type == typeEPSPasteboard)
        return {QStringLiteral("eps"), true, false, typeTIFF};
    if (type == typeTIFF || type == typeTIFFPasteboard)
        return {QStringLiteral("tiff"), false, false, typeTIFF};
    if (type == typeJPEG)
        return {QStringLiteral("jpg"), false, false, typeJPEG};
    if (type == typePNG)
        return {QStringLiteral("png"), false, false, typePNG};
    if (type == typeGIF)
        return {QStringLiteral("gif"), false, false, typeGIF};
    return {QString(), false, false, typeTIFF};
}

// A depth-map folder's picture: JPEG at the depth-map quality, stating
// `dotsPerInch`.
QByteArray exportedJPEG(const QImage& picture, const QSizeF& dotsPerInch)
{
    // An empty array tells the caller to leave the picture out of the folder.
    if (picture.isNull())
        return {};
    QImage image = picture;
    if (dotsPerInch.width() > 0 && dotsPerInch.height() > 0) {
        image.setDotsPerMeterX(int(std::lround(dotsPerInch.width() / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dotsPerInch.height() / 0.0254)));
    }
    return encodedPicture(image, typeJPEG, kDepthMapJpegQuality);
}

// A file the folder does not accept is logged and the export goes on with the others.
void addFile(FileWrapper& folder, const QString& name, const QByteArray& data)
{
    FileWrapper file = FileWrapper::regularFileWithContents(data);
    file.setPreferredFilename(name);
    if (!folder.addFileWrapper(std::move(file)))
        qCWarning(lcDocument).noquote() << "Folder export: could not add" << name;
}

// The layer's 2D or 3D state picks the style unit to ask, and a missing unit counts as no glow.
bool hasGlow(const GX3Layer& layer)
{
    if (layer.is3D())
        return layer.styleUnit3D() && layer.styleUnit3D()->isGlow();
    return layer.styleUnit2D() && layer.styleUnit2D()->isGlow();
}

QString withExtension(const QString& name, const QString& extension)
{
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

} // namespace

QString GX3Document::folderExportFileName(const QString& title, qint64 number, bool glow, const QString& extension)
{
    // The title "A/B" with number 3, a glow and "png" becomes "A-B-3-glow.png". Slashes would be
    // read as directories, hence the dash.
    QString name = title.isEmpty() ? QStringLiteral("Layer") : title;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    const QString tail = withExtension(QStringLiteral("-%1%2").arg(number).arg(glow ? QStringLiteral("-glow") : QString()),
                                       extension);
    // Shortened by whole characters (never inside a surrogate pair) until the
    // name fits the file system.
    while (!name.isEmpty() && (name + tail).toUtf8().size() > kMaxFileNameBytes) {
        // The limit counts UTF-8 bytes, but the name is cut in UTF-16 units. If the cut leaves the
        // first half of a pair at the end, that half goes too. The tail is never cut, so the
        // number that separates equal titles survives: 300 ASCII letters before "-0.png" are cut
        // to 249.
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name + tail;
}

std::unique_ptr<GX3Document> GX3Document::documentWithLayers(const QList<GX3Layer*>& layers, bool copy)
{
    auto document = std::make_unique<GX3Document>();
    document->setWritesPreviews(false);
    // A 3D overlay effect on one layer is enough to keep the whole document's size and all
    // positions. Otherwise the new document is cropped to the layers' extent.
    const bool overlay = std::any_of(layers.cbegin(), layers.cend(), [](const GX3Layer* layer) {
        return layer && layer->styleUnit3D() && layer->styleUnit3D()->isOverlayEffect();
    });
    QSizeF size = m_size;
    QPointF offset(0, 0);
    if (!overlay) {
        const QRectF extent = extentBoundsForLayers(layers);
        size = extent.size();
        offset = extent.topLeft();
    }
    document->setSizeUnits(size, m_units);
    for (GX3Layer* layer : layers) {
        if (!layer)
            continue;
        // Without copy, the shift below is written to the layer sharedLayer() returns. The folder
        // export passes true, so the open design's layers stay where they are.
        std::shared_ptr<GX3Layer> placed;
        if (copy) {
            placed = std::shared_ptr<GX3Layer>(layer->copy().release());
        } else {
            placed = sharedLayer(layer);
            // A layer of no document of ours: a copy stands in, so that
            // this document's list stays untouched.
            if (!placed)
                placed = std::shared_ptr<GX3Layer>(layer->copy().release());
        }
        if (!placed)
            continue;
        // Moves the extent's corner to zero. For an extent starting at (30, 40), a layer at (50,
        // 60) lands at (20, 20).
        placed->setOriginPoint(placed->originPoint() - offset);
        document->addLayer(std::move(placed));
    }
    return document;
}

Result<FileWrapper> GX3Document::folderExportFileWrapper()
{
    const QString type = m_exportFolderTypeName;
    const PictureKind kind = pictureKind(type);
    const qint64 units = GXWorkspace::exportUnits();
    // The same rule as in dataOfType(): k enlarges the drawing, while the pictures go on stating
    // dpi itself.
    const double dpi = units == kUnitsPixels ? 72.0 : double(GXWorkspace::exportResolutionForType(type));
    // Falls back to 1 for an export size or a document size that would
    // divide by zero.
    const double k = exportScaleFactor(m_size, GXWorkspace::exportDocumentSize());
    const double resolution = dpi * k;
    const double scale = resolution / 72.0;

    FileWrapper folder = FileWrapper::directory();

    // Every picture states the resolution chosen for it (72 dpi for a box
    // of pixels).
    const QSizeF dotsPerInch(dpi, dpi);

    // This mode returns early, so no group or layer pictures are made.
    if (m_exportDepthMapMode) {
        // Both pictures JPEG, whatever the picture type.
        const QString extension = kind.vector ? QStringLiteral("tiff") : QStringLiteral("jpg");
        const QImage design = GX3DocumentExport::bitmapDocumentImageWithResolution(*this, resolution);
        const QByteArray designData = exportedJPEG(design, dotsPerInch);
        if (!designData.isEmpty())
            addFile(folder, withExtension(QStringLiteral("export"), extension), designData);
        // Rounded just as bitmapDocumentImageWithResolution() rounds, so the depth map matches the
        // design's picture pixel for pixel.
        const QRectF area(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
        const double pixels = area.width() * area.height();
        // A NaN side passes isEmpty(), so the product is tested for being finite as well.
        if (area.isEmpty() || !std::isfinite(pixels) || pixels > kMaxDepthMapPixels) {
            qCWarning(lcDocument) << "Depth map refused:" << m_size << "at scale" << scale;
        } else {
            QImage depth;
            {
                // One render of the document at a time, as for every bitmap.
                QMutexLocker locker(&m_renderMutex);
                depth = CIContext().createImage(depthMapImageForLayers(layerPointers(), area, scale), area);
            }
            const QByteArray data = exportedJPEG(depth, dotsPerInch);
            if (!data.isEmpty())
                addFile(folder, withExtension(QStringLiteral("export_depth"), extension), data);
        }
        addFile(folder, QStringLiteral("Readme.txt"), tr("Post Your 3D Photo on Facebook story").toUtf8());
        return folder;
    }

    // The resolution carries the k of the whole design, so parts keep their sizes relative to each
    // other. Bitmaps need no more than that. PDF and EPS get the part's size times k, from which
    // vectorPage() works out the same k again for the page.
    auto render = [&](GX3Document& part, const QSizeF& exportSize) -> QByteArray {
        if (kind.vector)
            return kind.pdf ? GX3DocumentExport::PDFDataWithResolution(part, resolution, exportSize)
                            : GX3DocumentExport::EPSDataWithResolution(part, resolution, exportSize);
        return GX3DocumentExport::exportedPicture(GX3DocumentExport::bitmapDocumentImageWithResolution(part, resolution),
                                                 kind.encoding, dotsPerInch);
    };
    auto usable = [](const QSizeF& size) {
        return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
    };

    // Layers still without a picture. A group takes its members out, so a layer listed in two
    // groups appears only in the first.
    QList<GX3Layer*> remaining = layerPointers();
    qint64 number = 0;
    for (const QStringList& group : std::as_const(m_groupSelections)) {
        QList<GX3Layer*> members;
        // Members keep the design's layer order, not the order of the group's list. Layers for
        // which isGlowAvailable() holds stay behind for the loop below, which can write their glow
        // apart.
        for (GX3Layer* layer : std::as_const(remaining))
            if (group.contains(layer->identifier()) && !layer->isGlowAvailable())
                members.append(layer);
        if (members.isEmpty())
            continue;
        for (GX3Layer* member : std::as_const(members))
            remaining.removeOne(member);
        std::unique_ptr<GX3Document> part = documentWithLayers(members, true);
        if (!usable(part->size())) {
            qCWarning(lcDocument) << "Folder export: a group without extent skipped";
            continue;
        }
        const QByteArray data = render(*part, part->size() * k);
        if (data.isEmpty())
            continue;
        addFile(folder, withExtension(QStringLiteral("group-%1").arg(number), kind.extension), data);
        // Counts only groups that were written, so their names have no gaps. The count runs on
        // into the layers: after group-0 and group-1 the first layer gets number 2.
        ++number;
    }

    for (GX3Layer* layer : std::as_const(remaining)) {
        if (!layer->isVisible())
            continue;
        std::unique_ptr<GX3Document> part = documentWithLayers({layer}, true);
        // The count is not 1 when the layer could not be copied; layerAtIndex(0) below relies on
        // this check.
        if (part->layerCount() != 1 || !usable(part->size())) {
            qCWarning(lcDocument).noquote() << "Folder export: layer" << layer->title() << "has no extent; skipped";
            continue;
        }
        const QSizeF exportSize = part->size() * k;
        const bool glow = hasGlow(*layer);
        GX3Layer* inPart = part->layerAtIndex(0);
        // Set on the copy, so the open design keeps its own drawing mode. Both renders use the
        // same part and size, so the layer and its glow line up when laid over each other.
        inPart->setDrawingMode(GX3LayerExport::kDrawingModeWithoutGlow);
        const QByteArray data = render(*part, exportSize);
        QByteArray glowData;
        if (glow) {
            // Has to be set after the first render, because drawDesign() puts the mode back to
            // whole once it has drawn a layer.
            inPart->setDrawingMode(GX3LayerExport::kDrawingModeGlowOnly);
            glowData = render(*part, exportSize);
        }
        inPart->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        if (!data.isEmpty())
            addFile(folder, folderExportFileName(layer->title(), number, false, kind.extension), data);
        if (!glowData.isEmpty())
            addFile(folder, folderExportFileName(layer->title(), number, true, kind.extension), glowData);
        // One number covers a layer and its glow, as in "Title-2.png" and "Title-2-glow.png".
        // Hidden layers and those without extent use up no number.
        ++number;
    }
    // Pictures that came out empty are simply absent, and the folder is returned all the same.
    return folder;
}
