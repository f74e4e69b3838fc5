/*
 * Registers SVG with the image representation registry and turns SVG bytes or pasteboard contents
 * into pictures. Both creation routes end in imageRepWithData, which parses the document and
 * checks its size before the constructor renders the bitmap cache. Ordinary drawing then scales
 * that cache, while vector drawing and PDF output replay the document through drawVectorInRect.
 * The cache mirrors the document's colours, so a change of key colour has to be followed by
 * renderCache.
 */
#include "Sources/SVG/GXSVGImageRep.h"

#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/ImageFocus.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Sources/SVG/HBSVGParser.h"
#include "Sources/SVG/SVGLogging.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// Results of different pointer types are unrelated types even when the pointers convert, so the
// value or the error is moved across by hand.
template <class Rep>
Result<std::shared_ptr<ImageRepresentation>> upcast(Result<std::shared_ptr<Rep>> made)
{
    if (!made)
        return Result<std::shared_ptr<ImageRepresentation>>::failure(made.error());
    return std::shared_ptr<ImageRepresentation>(std::move(made).value());
}

int truncatedPixels(double points)
{
    // The negated test also catches NaN, which would otherwise reach the integer conversion.
    if (!(points > 0.0))
        return 0;
    // Capped before the cast, because converting a double beyond the range of int is undefined.
    return int(std::min(std::trunc(points), double(std::numeric_limits<int>::max())));
}

// The cache's pixel size for a box: the box times the scale, truncated, and
// scaled down as a whole when a screen scale would take it past the bitmap
// limit.
QSize cachePixelSize(const QSizeF& box, double scale)
{
    double width = box.width() * scale;
    double height = box.height() * scale;
    const double limit = double(BitmapImageRep::maximumPixelCount());
    if (width > 0.0 && height > 0.0 && width * height > limit) {
        // The square root spreads the reduction over both sides: at four times the limit, shrink
        // is 0.5 and halving each side brings the area down to the limit.
        const double shrink = std::sqrt(limit / (width * height));
        width *= shrink;
        height *= shrink;
    }
    // Neither side may pass the limit on its own either (a box 1 point high).
    const double side = 8.0 * std::sqrt(limit);
    // Were the limit 10,000 pixels, side would be 800 and a 5000 × 1 box would get an 800 × 1
    // cache. A side under one pixel becomes 0, which makes the size empty.
    return QSize(truncatedPixels(std::min(width, side)), truncatedPixels(std::min(height, side)));
}

// The file names a pasteboard lists, local files only.
QStringList listedFiles(const QMimeData& pasteboard)
{
    QStringList files;
    for (const QUrl& url : pasteboard.urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

bool hasSVGExtension(const QString& path)
{
    // Compared with case, as the file-type table lists it.
    return QFileInfo(path).suffix() == QLatin1String("svg");
}

// Initialising this constant runs the registration. The header's inline strings are defined
// earlier in this translation unit, so they are ready when load reads them.
const bool registeredAtLoad = (GXSVGImageRep::load(), true);

} // namespace

void GXSVGImageRep::load()
{
    ImageRepresentationKind kind;
    kind.className = kClassName;
    kind.fileTypes = imageUnfilteredFileTypes();
    kind.pasteboardTypes = imageUnfilteredPasteboardTypes();
    kind.canInitWithData = &GXSVGImageRep::canInitWithData;
    // The registry entry deals in the base type, hence the lambdas around the two creators; the
    // tests already have a fitting signature.
    kind.fromData = [](const QByteArray& data) { return upcast(imageRepWithData(data)); };
    kind.canInitWithPasteboard = &GXSVGImageRep::canInitWithPasteboard;
    kind.fromPasteboard = [](const QMimeData& pasteboard) { return upcast(imageRepWithPasteboard(pasteboard)); };
    ImageRepresentationRegistry::registerKind(std::move(kind));
}

const QStringList& GXSVGImageRep::imageUnfilteredFileTypes()
{
    static const QStringList types = {QStringLiteral("svg")};
    return types;
}

const QStringList& GXSVGImageRep::imageUnfilteredPasteboardTypes()
{
    static const QStringList types = {kSVGDataPasteboardType, kSVGMimeType, kFileNamesPasteboardType};
    return types;
}

bool GXSVGImageRep::canInitWithData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    // A cut through a multi-byte character at 1024 bytes is a decoding error
    // like any other.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Only the prefix is decoded, which keeps the test cheap for large data of other formats.
    const QString text = decoder(data.left(1024));
    if (decoder.hasError())
        return false;
    // Searching from index 1 finds the word in "<svg" but skips one that opens the text; a miss
    // gives -1 and fails the comparison.
    return text.indexOf(QLatin1String("svg"), 1, Qt::CaseInsensitive) >= 1;
}

bool GXSVGImageRep::canInitWithPasteboard(const QMimeData& pasteboard)
{
    // The offered type is enough here; the bytes are first parsed in imageRepWithPasteboard.
    if (pasteboard.hasFormat(kSVGDataPasteboardType) || pasteboard.hasFormat(kSVGMimeType))
        return true;
    if (pasteboard.hasFormat(kFileNamesPasteboardType)) {
        for (const QString& file : listedFiles(pasteboard)) {
            if (hasSVGExtension(file))
                return true;
        }
    }
    return false;
}

Result<std::shared_ptr<GXSVGImageRep>> GXSVGImageRep::imageRepWithData(const QByteArray& data)
{
    using R = Result<std::shared_ptr<GXSVGImageRep>>;
    Result<HBSVGDocument> document = HBSVGDocument::documentWithSVGData(data);
    if (!document)
        return R::failure(document.error());
    // The box is drawn once into a cache of its size: a box beyond what a
    // picture may hold is refused before anything is allocated for it.
    const QSizeF box = document->box().size();
    // Widened before multiplying: two sides near the int maximum would overflow int, but their
    // product fits 64 bits.
    if (qint64(truncatedPixels(box.width())) * truncatedPixels(box.height()) > BitmapImageRep::maximumPixelCount())
        return R::failure(QStringLiteral("The SVG drawing is too large (%1 × %2 points).")
                              .arg(box.width(), 0, 'g', 6)
                              .arg(box.height(), 0, 'g', 6));
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<GXSVGImageRep>(new GXSVGImageRep(std::move(document).value()));
}

Result<std::shared_ptr<GXSVGImageRep>> GXSVGImageRep::imageRepWithPasteboard(const QMimeData& pasteboard)
{
    using R = Result<std::shared_ptr<GXSVGImageRep>>;
    // Direct bytes win over listed files, and the first type present decides: if its data does not
    // parse, that error is returned and the file list is not tried.
    for (const QString& type : {kSVGDataPasteboardType, kSVGMimeType}) {
        if (!pasteboard.hasFormat(type))
            continue;
        const QByteArray data = pasteboard.data(type);
        if (data.size() > HBSVGParser::kMaximumInputSize)
            return R::failure(QStringLiteral("The pasteboard's SVG drawing is too large."));
        return imageRepWithData(data);
    }
    for (const QString& path : listedFiles(pasteboard)) {
        if (!hasSVGExtension(path))
            continue;
        // A file the user dropped or copied: read where it is, bounded.
        QFile file(path);
        // The first .svg path settles the outcome; an error here is returned instead of moving on
        // to the next file.
        if (!file.open(QIODevice::ReadOnly))
            return R::failure(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        if (file.size() > HBSVGParser::kMaximumInputSize)
            return R::failure(QStringLiteral("%1 is too large for an SVG drawing").arg(path));
        // The read has its own cap, so a file that grows after the size check still can't deliver
        // more than the limit.
        return imageRepWithData(file.read(HBSVGParser::kMaximumInputSize));
    }
    return R::failure(QStringLiteral("The pasteboard holds no SVG drawing."));
}

GXSVGImageRep::GXSVGImageRep(HBSVGDocument document)
    : m_svgDoc(std::move(document))
{
    setAlpha(true);
    setOpaque(false);
    const QSizeF box = m_svgDoc.box().size();
    setSize(box);
    // These counts come from the unscaled box; the screen scale affects only the cache below.
    setPixelsWide(truncatedPixels(box.width()));
    setPixelsHigh(truncatedPixels(box.height()));

    const QSize pixels = cachePixelSize(box, ValueAdditions::effectiveScreenScale());
    // Leaves the cache null, in which case drawInRect returns false unless vector drawing is on.
    if (pixels.isEmpty())
        return;
    m_cachedRep = std::make_shared<BitmapImageRep>(pixels.width(), pixels.height());
    if (m_cachedRep->isNull()) {
        qCWarning(lcSVG) << "No memory for the cache of an SVG drawing of" << pixels;
        m_cachedRep.reset();
        return;
    }
    // Gives the bitmap the box's size in points, whatever its pixel count; this must precede the
    // first rendering.
    m_cachedRep->setSize(box);
    renderCache();
}

void GXSVGImageRep::renderCache()
{
    if (!m_cachedRep)
        return;
    ImageFocus focus(m_cachedRep, false);
    if (!focus)
        return;
    QPainter& painter = *focus.painter();
    painter.save();
    // Source mode overwrites the pixels. With the usual blending, a transparent fill would change
    // nothing, and the previous rendering would show through after a key colour change. The
    // restore below returns to the former mode before the document is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(0.0, 0.0), focus.size()), Qt::transparent);
    painter.restore();
    m_svgDoc.drawInCurrentContext(painter);
}

std::shared_ptr<ImageRepresentation> GXSVGImageRep::clone() const
{
    std::shared_ptr<GXSVGImageRep> copy(new GXSVGImageRep(*this));
    // The copy constructor shares the bitmap pointer. Without a bitmap of its own, recolouring the
    // clone would repaint the original's cache as well.
    if (m_cachedRep)
        copy->m_cachedRep = std::make_shared<BitmapImageRep>(*m_cachedRep);
    return copy;
}

bool GXSVGImageRep::draw(QPainter& painter) const
{
    return drawAtPoint(painter, QPointF(0.0, 0.0));
}

bool GXSVGImageRep::drawAtPoint(QPainter& painter, const QPointF& point) const
{
    if (!m_useVectorDrawing)
        qCDebug(lcSVG) << "SVG image drawn from its cache at" << point;
    return drawInRect(painter, QRectF(point, size()));
}

bool GXSVGImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    if (m_useVectorDrawing)
        return drawVectorInRect(painter, rect);
    // Returns false when there is no cache to draw from.
    return m_cachedRep && m_cachedRep->drawInRect(painter, rect);
}

bool GXSVGImageRep::drawVectorInRect(QPainter& painter, const QRectF& rect) const
{
    const QSizeF box = m_svgDoc.box().size();
    // An empty box or target counts as drawn, since there is nothing to show; it also keeps the
    // divisions below away from zero.
    if (!(box.width() > 0.0) || !(box.height() > 0.0) || rect.isEmpty())
        return true;
    painter.save();
    // The drawing stands upright on y-up coordinates with its box at
    // (0, 0)–(width, height); this puts that box onto the rectangle of the
    // y-down painter.
    painter.translate(rect.left(), rect.bottom());
    // The negative y factor turns the drawing over: a 100 × 50 box on a 200 × 100 rectangle at
    // (10, 20) gets scales 2 and -2 from (10, 120), so the box's top left (0, 50) lands on (10,
    // 20).
    painter.scale(rect.width() / box.width(), -rect.height() / box.height());
    m_svgDoc.drawInCurrentContext(painter);
    painter.restore();
    return true;
}

void GXSVGImageRep::setKeyColor(const std::optional<QColor>& color)
{
    // The document must have the new colour before the cache is rendered from it.
    m_svgDoc.setTheNewKeyColor(color);
    renderCache();
}

std::optional<QColor> GXSVGImageRep::keyColor() const
{
    return m_svgDoc.currentKeyColor();
}

void GXSVGImageRep::resetKeyColor()
{
    // Goes through the setter so that the cache is rendered again too.
    setKeyColor(std::nullopt);
}

QByteArray GXSVGImageRep::pdfData() const
{
    const QRectF bounds = m_svgDoc.bounds();
    // Rounded up to whole points, so bounds of 99.2 × 50 give a 100 × 50 page.
    const QSizeF page(std::ceil(bounds.width()), std::ceil(bounds.height()));
    if (!(page.width() > 0.0) || !(page.height() > 0.0)) {
        qCWarning(lcSVG) << "No PDF for an SVG drawing without extent";
        return QByteArray();
    }
    QByteArray bytes;
    {
        // The buffer writes into bytes, so the block ends the lives of painter, writer and buffer
        // before bytes is returned.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // One unit is one point, so the page box is in points.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(page, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) {
            qCWarning(lcSVG) << "Cannot write the PDF of an SVG drawing";
            return QByteArray();
        }
        // Called directly, so the page gets vectors whatever the vector drawing setting is.
        drawVectorInRect(painter, QRectF(QPointF(0.0, 0.0), page));
        painter.end();
    }
    return bytes;
}
