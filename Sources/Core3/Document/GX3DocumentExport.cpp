// The export types of Save To: the archive, pictures, PDF and EPS of a design.
#include "Sources/Core3/Document/GX3DocumentExport.h"

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/EPSWriter.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/GIFWriter.h"
#include "Platform/Graphics/PNGWriter.h"
#include "Platform/Graphics/TIFFWriter.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <utility>

namespace GX3DocumentExport {

namespace {

// The value of GXWorkspace::exportUnits() at which dataOfType() takes the export size as pixels
// and ignores the type's stored resolution.
constexpr qint64 kExportUnitsPixels = 2;

// Rejects NaN and infinity as well as zero and negative sides, so callers may divide by either
// side.
bool isUsableSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// Writes through an in-memory buffer. An empty array is the one sign of failure, so bytes left
// behind by a save that failed midway are dropped too. A quality of -1 leaves the choice to Qt's
// handler for the format.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format, quality) ? data : QByteArray();
}

// The type's export background is decided by the document's export type
// (JPEG, say, has no transparency): draw with it set, then put it back.
class ExportTypeScope
{
public:
    // The old type is read in the initializer list, before the body overwrites it. The destructor
    // puts it back on whichever return path leaves the scope, so the document must outlive this
    // object.
    ExportTypeScope(GX3Document& document, const QString& type)
        : m_document(document)
        , m_previous(document.exportDocumentType())
    {
        document.setExportDocumentType(type);
    }
    ~ExportTypeScope() { m_document.setExportDocumentType(m_previous); }

private:
    GX3Document& m_document;
    QString m_previous;
};

// The progress the layers drawn are reported to (LayerProgressScope).
std::function<void(double)>& layerProgress()
{
    // One slot shared by drawDesign() and LayerProgressScope. It is empty until a scope sets it,
    // and drawDesign() tests for that before calling.
    static std::function<void(double)> progress;
    return progress;
}

// Draws every layer of the design into a painter whose device is
// `pixelSize` pixels at `scale` pixels per point, vectors where a layer can.
void drawDesign(GX3Document& document, QPainter& painter, const QSizeF& pixelSize, double scale)
{
    // A transparent ground needs both the preference and a design that allows it; otherwise the
    // colour goes in first, below all layers. It is filled before the flip, in the painter's own
    // top-down coordinates.
    if (!GXPreferencesController::exportTransparentBackground() || !isTransparencyPossible(document))
        painter.fillRect(QRectF(QPointF(0, 0), pixelSize), GXPreferencesController::backgroundColor());
    // The flip holds only for the layers; callers get the painter back with the transform they
    // gave it.
    painter.save();
    FlippedCoordinates::setUpPainter(painter, pixelSize.height());
    const QRectF rect(QPointF(0, 0), pixelSize);
    const QList<GX3Layer*> layers = document.layerPointers();
    qsizetype drawn = 0;
    for (GX3Layer* layer : layers) {
        GX3LayerExport::exportImageWithRect(*layer, rect, scale, CIImage(), &painter);
        // A drawing mode set on a layer beforehand therefore lasts for one drawing. The folder
        // export, which draws a layer without its glow and then the glow alone, has to set the
        // mode again before each of the two.
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        // Counted after the layer is drawn, so three layers report 1/3, 2/3 and 1. A design
        // without layers reports nothing.
        if (layerProgress())
            layerProgress()(double(++drawn) / double(layers.size()));
    }
    painter.restore();
}

// The page of a vector export: the document's size times k, in points.
struct VectorPage
{
    // The size of the finished page, with k applied.
    QSizeF points;
    // The grid the layers are drawn on, in whole pixels. The painter is scaled to fit this grid
    // onto the page.
    QSizeF pixels;
    // Pixels per point of the document, not of the page: k is already in it, because callers
    // multiply the resolution by k.
    double scale = 1;
};

// A document of 200 x 100 points exported at 400 x 200 has k = 2. At a chosen 150 dpi the caller
// passes 300, so the page is 400 x 200 points, the scale 300 / 72 = 4.17 and the grid 833 x 417
// pixels. That is again 150 pixels per inch of page.
std::optional<VectorPage> vectorPage(const GX3Document& document, double dotsPerInch, const QSizeF& exportSize)
{
    if (!isUsableSize(document.size()) || !(dotsPerInch > 0) || !std::isfinite(dotsPerInch))
        return std::nullopt;
    // No export size given (the pasteboard's picture): the document's size.
    const double k = exportSize.isValid() ? exportScaleFactor(document.size(), exportSize) : 1.0;
    VectorPage page;
    page.points = document.size() * k;
    page.scale = dotsPerInch / 72.0;
    page.pixels = QSizeF(std::round(document.size().width() * page.scale),
                         std::round(document.size().height() * page.scale));
    // Rounding can bring a tiny document down to zero pixels, which would make the callers divide
    // by zero. The upper limit is 400 million pixels.
    if (page.pixels.isEmpty() || page.pixels.width() * page.pixels.height() > 400.0 * 1000 * 1000)
        return std::nullopt;
    return page;
}

} // namespace

QString documentExportTypeForName(const QString& shortName)
{
    static const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("tiff"), typeTIFF}, {QStringLiteral("jpg"), typeJPEG}, {QStringLiteral("png"), typePNG},
        {QStringLiteral("gif"), typeGIF},   {QStringLiteral("pdf"), typePDF},  {QStringLiteral("eps"), typeEPS},
    };
    // Only these exact spellings match: "JPG" gives JPEG, while "jpeg" and "tif" fall through to
    // the document type.
    for (const auto& [name, type] : names) {
        if (shortName.compare(name, Qt::CaseInsensitive) == 0)
            return type;
    }
    return typeDocument;
}

QString fileNameExtensionForType(const QString& type)
{
    // The pasteboard variants share the extension of the file type they correspond to.
    if (type == typeTIFF || type == typeTIFFPasteboard)
        return QStringLiteral("tiff");
    if (type == typeJPEG)
        return QStringLiteral("jpg");
    if (type == typePNG)
        return QStringLiteral("png");
    if (type == typeGIF)
        return QStringLiteral("gif");
    if (type == typePDF || type == typePDFPasteboard)
        return QStringLiteral("pdf");
    if (type == typeEPS || type == typeEPSPasteboard)
        return QStringLiteral("eps");
    return {};
}

double exportScaleFactor(const QSizeF& documentSize, const QSizeF& exportSize)
{
    if (!isUsableSize(documentSize) || !isUsableSize(exportSize)) {
        // No size chosen yet is the usual case; anything else is worth a warning.
        if (exportSize.isNull())
            qCInfo(lcDocument) << "No export size is set; exporting at the document's size";
        else
            qCWarning(lcDocument) << "Export size" << exportSize << "is not usable for a document of"
                                  << documentSize << "- exporting at the document's size";
        return 1.0;
    }
    // The smaller ratio keeps the whole design inside the box. A document of 200 x 100 in a box of
    // 500 x 200 has ratios 2.5 and 2, so k is 2 and the result 400 x 200.
    const double k = std::min(exportSize.width() / documentSize.width(), exportSize.height() / documentSize.height());
    // Two usable sizes can still give a quotient that overflows to infinity or underflows to zero.
    return std::isfinite(k) && k > 0 ? k : 1.0;
}

QImage bitmapDocumentImageWithResolution(GX3Document& document, double dotsPerInch)
{
    if (!isUsableSize(document.size()) || !(dotsPerInch > 0) || !std::isfinite(dotsPerInch))
        return {};
    const double scale = dotsPerInch / 72.0;
    const QSizeF size = document.size();
    // The area is rounded to whole pixels while the scale stays exact: 200 x 100 points at 300 dpi
    // give 833 x 417 pixels.
    const QRectF rect(0, 0, std::round(size.width() * scale), std::round(size.height() * scale));
    return document.renderImageWithSize(size, scale, rect, nullptr, rect);
}

QByteArray bitmapDocumentDataWithResolution(GX3Document& document, double dotsPerInch)
{
    return encoded(bitmapDocumentImageWithResolution(document, dotsPerInch), "TIFF");
}

QByteArray PDFDataWithResolution(GX3Document& document, double dotsPerInch, const QSizeF& exportSize)
{
    const std::optional<VectorPage> page = vectorPage(document, dotsPerInch, exportSize);
    if (!page)
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block so that it is gone, and has nothing left to write into
        // the buffer, before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Glyphex"));
        writer.setPageSize(QPageSize(page->points, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // One device pixel of the drawing per pixel of the export.
        writer.setResolution(std::max(1, int(std::lround(page->pixels.width() * 72.0 / page->points.width()))));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        const QRectF device(0, 0, writer.width(), writer.height());
        // The writer takes only a whole resolution, so its page may differ from the grid by a
        // fraction. For 833 pixels on 400 points, 149.94 becomes 150. Scaling each axis by the
        // real device size makes the drawing fill the page exactly.
        painter.scale(device.width() / page->pixels.width(), device.height() / page->pixels.height());
        drawDesign(document, painter, page->pixels, page->scale);
        // Ending the painter completes the PDF, so it has to happen, and succeed, before the
        // buffer holds a whole file.
        if (!painter.end())
            return {};
    }
    return data;
}

QByteArray EPSDataWithResolution(GX3Document& document, double dotsPerInch, const QSizeF& exportSize)
{
    const std::optional<VectorPage> page = vectorPage(document, dotsPerInch, exportSize);
    if (!page)
        return {};
    EPSWriter writer(page->points);
    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    // The layers draw in grid pixels, and this maps them onto the page's points. With 833 pixels
    // on 400 points the factor is about 0.48.
    painter.scale(page->points.width() / page->pixels.width(), page->points.height() / page->pixels.height());
    drawDesign(document, painter, page->pixels, page->scale);
    if (!painter.end())
        return {};
    return writer.data();
}

QByteArray encodedPicture(const QImage& image, const QString& type, double jpegQuality)
{
    if (type == typeGIF) {
        const Result<QByteArray> gif = GIFWriter::encode(image);
        if (!gif)
            qCWarning(lcDocument).noquote() << gif.error();
        return gif.valueOr({});
    }
    if (type == typeJPEG) {
        const double factor = jpegQuality >= 0 ? jpegQuality : GXPreferencesController::compressionFactor();
        // Rounded rather than cut off, since 0.29 * 100 falls just short of 29 in floating point.
        // A factor above 1 is held at 100.
        const int quality = std::clamp(int(std::lround(factor * 100)), 0, 100);
        // JPEG stores no alpha, so the picture goes to a format without it first. A null image
        // stays null and comes out as an empty array.
        return encoded(image.convertToFormat(QImage::Format_RGB32), "JPEG", quality);
    }
    if (type == typePNG) {
        const Result<QByteArray> png = PNGWriter::encode(image);
        if (!png)
            qCWarning(lcDocument).noquote() << png.error();
        return png.valueOr({});
    }
    return encoded(image, "TIFF");
}

QRectF printedRect(const QSizeF& paper, const QSizeF& documentSize)
{
    if (!isUsableSize(paper) || !isUsableSize(documentSize))
        return {};
    QSizeF printed;
    // Paper wider in proportion than the design limits the height, otherwise the width does. A
    // square design on paper of 600 x 800 becomes 600 x 600 with its top at (800 - 600) / 2 = 100.
    if (paper.width() / paper.height() > documentSize.width() / documentSize.height())
        printed = QSizeF(paper.height() * documentSize.width() / documentSize.height(), paper.height());
    else
        printed = QSizeF(paper.width(), paper.width() * documentSize.height() / documentSize.width());
    return QRectF(QPointF((paper.width() - printed.width()) / 2, (paper.height() - printed.height()) / 2), printed);
}

bool drawDocumentPage(GX3Document& document, QPainter& painter, const QRectF& target, double pixelsPerPoint)
{
    if (!isUsableSize(document.size()) || !isUsableSize(target.size()) || !(pixelsPerPoint > 0)
        || !std::isfinite(pixelsPerPoint))
        return false;
    // Size checks come before the painter is touched, so a refused page leaves it as it was.
    const QSizeF pixels = document.size() * pixelsPerPoint;
    if (pixels.width() * pixels.height() > 400.0 * 1000 * 1000)
        return false;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / pixels.width(), target.height() / pixels.height());
    // Set after the scaling, so it is in drawing pixels and coincides with the target. Layers
    // reaching past the design's edge do not spill onto the paper around it.
    painter.setClipRect(QRectF(QPointF(0, 0), pixels));
    drawDesign(document, painter, pixels, pixelsPerPoint);
    painter.restore();
    return true;
}

// Takes the slot and keeps the former callback, so scopes can nest. They must end in the reverse
// order of their creation, or an outer callback is put back too early.
LayerProgressScope::LayerProgressScope(std::function<void(double share)> progress)
    : m_previous(std::exchange(layerProgress(), std::move(progress)))
{
}

LayerProgressScope::~LayerProgressScope()
{
    layerProgress() = std::move(m_previous);
}

bool isTransparencyPossible(const GX3Document& document)
{
    // The first layer that needs what lies below it decides. A design without layers can be
    // transparent, and a layer without a 2D style or glow is judged by its tag and blend mode
    // alone.
    for (GX3Layer* layer : document.layerPointers()) {
        if (layer->tag() == GX3Layer::kTagScreenLayer || layer->compositeOperation() >= 1)
            return false;
        const GX3StyleUnit2D* style = layer->styleUnit2D();
        if (style && style->glowUnit() && style->glowUnit()->compositeOperationIndex() > 0)
            return false;
    }
    return true;
}

QByteArray exportedPicture(const QImage& picture, const QString& type, const QSizeF& dotsPerInch)
{
    // A copy, so that the resolution set below does not reach the caller's picture.
    QImage image = picture;
    const bool resolved = isUsableSize(dotsPerInch);
    if (resolved) {
        // PNG keeps whole dots per metre, JPEG whole dots per inch: both
        // round the same numbers.
        image.setDotsPerMeterX(int(std::lround(dotsPerInch.width() / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dotsPerInch.height() / 0.0254)));
    }
    if (type == typeJPEG)
        return encodedPicture(image, typeJPEG, GXWorkspace::qualityFactorForType(typeJPEG));
    if (type == typeTIFF) {
        const int compression = int(GXWorkspace::compressionForType(typeTIFF));
        // TIFF gets the resolution as given instead of the whole dots per metre set above, where
        // 72 dpi turns into 2835 per metre, or 72.009 dpi.
        const Result<QByteArray> tiff =
            resolved ? TIFFWriter::encode(image, compression, dotsPerInch) : TIFFWriter::encode(image, compression);
        if (!tiff)
            qCWarning(lcDocument).noquote() << tiff.error();
        return tiff.valueOr({});
    }
    return encodedPicture(image, type);
}

Result<QByteArray> dataOfType(GX3Document& document, const QString& type)
{
    const QString notSupported = QStringLiteral("data type '%1' not supported").arg(type);
    // The archive is returned before any export setting is read or the document's export type is
    // changed.
    if (type == typeDocument)
        return document.documentData();

    const QSizeF exportSize = GXWorkspace::exportDocumentSize();
    const double k = exportScaleFactor(document.size(), exportSize);
    // In pixels the export size is a box of pixels at 72 dpi; the
    // resolution plays no part.
    const bool pixels = GXWorkspace::exportUnits() == kExportUnitsPixels;
    const double chosen = pixels ? 72.0 : double(GXWorkspace::exportResolutionForType(type));
    // Only the pixel count grows with k, not the resolution the file states. A document of 300 x
    // 200 points exported at 600 x 400 and 150 dpi is drawn at 300 dpi, giving 1250 x 833 pixels
    // stated as 150 dpi. With pixel units it is drawn at 144 dpi, giving exactly 600 x 400.
    const double resolution = chosen * k;
    ExportTypeScope scope(document, type);

    // Logs the message and returns it as the failure, so both always carry the same text.
    auto failed = [](const QString& message) {
        qCWarning(lcDocument).noquote() << message;
        return Result<QByteArray>::failure(message);
    };
    if (type == typePDF || type == typePDFPasteboard) {
        QByteArray data = PDFDataWithResolution(document, resolution, exportSize);
        return data.isEmpty() ? failed(QStringLiteral("error writing 'PDF' document type")) : Result(std::move(data));
    }
    if (type == typeEPS || type == typeEPSPasteboard) {
        QByteArray data = EPSDataWithResolution(document, resolution, exportSize);
        return data.isEmpty() ? failed(QStringLiteral("error writing 'EPS' document type")) : Result(std::move(data));
    }

    struct Bitmap
    {
        QString type;
        const char* format;
        QString error;
    };
    const QList<Bitmap> bitmaps = {
        {typeTIFF, "TIFF", QStringLiteral("error writing 'TIFF' document type")},
        {typeTIFFPasteboard, "TIFF", QStringLiteral("error writing 'TIFF' document type")},
        {typeJPEG, "JPEG", QStringLiteral("error writing 'JPEG' document type")},
        {typePNG, "PNG", notSupported},
        {typeGIF, "GIF", notSupported},
    };
    // At most one row matches, and the design is rendered only then; an unknown type costs no
    // drawing.
    for (const Bitmap& bitmap : bitmaps) {
        if (bitmap.type != type)
            continue;
        const QImage image = bitmapDocumentImageWithResolution(document, resolution);
        QByteArray data;
        // The pasteboard's TIFF is encoded by Qt directly, without the workspace's stored
        // compression or a stated resolution.
        if (type == typeTIFFPasteboard) {
            data = encoded(image, bitmap.format);
        } else {
            // The picture is the export size at the chosen resolution and
            // says so (a box of pixels is at 72 dpi). Its pixels over the
            // size fields' points would say a little less down than across
            // whenever the fields round the height to their decimals.
            data = exportedPicture(image, type, QSizeF(chosen, chosen));
        }
        if (data.isEmpty())
            return failed(bitmap.error);
        return data;
    }
    return failed(notSupported);
}

} // namespace GX3DocumentExport
