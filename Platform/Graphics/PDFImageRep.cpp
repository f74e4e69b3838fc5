#include "Platform/Graphics/PDFImageRep.h"

#include "Platform/Graphics/GraphicsLogging.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

// The document and the buffer it reads from live and die together; renders
// of one document are serialised (the PDF engine's document is not
// re-entrant).
struct PDFImageRep::Document
{
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    QMutex mutex;
};

namespace {

// The largest side and area of a page in points that we accept: larger
// pages are damaged or hostile files, and a render of them would be huge.
constexpr double kMaximumPageSide = 14400.0; // 200 inches, the PDF format's own limit

} // namespace

bool PDFImageRep::canInitWithData(const QByteArray& data)
{
    return data.left(1024).contains("%PDF-");
}

Result<std::shared_ptr<PDFImageRep>> PDFImageRep::imageRepWithData(const QByteArray& data)
{
    using R = Result<std::shared_ptr<PDFImageRep>>;
    if (!canInitWithData(data))
        return R::failure(QStringLiteral("The data is not a PDF document."));

    auto holder = std::make_shared<Document>();
    holder->bytes = data;
    holder->buffer.setBuffer(&holder->bytes);
    holder->buffer.open(QIODevice::ReadOnly);
    holder->document.load(&holder->buffer);
    if (holder->document.status() != QPdfDocument::Status::Ready)
        return R::failure(QStringLiteral("The PDF document cannot be opened."));
    if (holder->document.pageCount() < 1)
        return R::failure(QStringLiteral("The PDF document has no page."));
    const QSizeF page = holder->document.pagePointSize(0);
    if (!(page.width() > 0) || !(page.height() > 0) || page.width() > kMaximumPageSide
        || page.height() > kMaximumPageSide)
        return R::failure(QStringLiteral("The PDF document's page size is not usable."));

    std::shared_ptr<PDFImageRep> rep(new PDFImageRep);
    rep->m_data = data;
    rep->m_document = holder;
    rep->setSize(page);
    rep->setPixelsWide(int(page.width()));
    rep->setPixelsHigh(int(page.height()));
    rep->setAlpha(true);
    rep->setOpaque(false);
    return rep;
}

int PDFImageRep::pageCount() const
{
    return m_document ? m_document->document.pageCount() : 0;
}

qint64 PDFImageRep::maximumRenderPixels()
{
    return qint64(8192) * 8192;
}

QImage PDFImageRep::renderedPage(const QSize& pixels) const
{
    if (!m_document || pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > maximumRenderPixels())
        return QImage();
    QMutexLocker lock(&m_document->mutex);
    QImage page = m_document->document.render(0, pixels);
    if (page.isNull())
        return page;
    if (page.format() != QImage::Format_ARGB32_Premultiplied)
        page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return page;
}

bool PDFImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    if (rect.isEmpty())
        return false;
    // Rendered at the destination's device pixels, so vectors stay sharp.
    const QRectF device = painter.deviceTransform().mapRect(rect);
    QSize pixels(int(std::ceil(device.width() - 1e-6)), int(std::ceil(device.height() - 1e-6)));
    pixels = pixels.expandedTo(QSize(1, 1));
    const qint64 area = qint64(pixels.width()) * pixels.height();
    if (area > maximumRenderPixels()) {
        const double shrink = std::sqrt(double(maximumRenderPixels()) / double(area));
        pixels = QSize(std::max(1, int(pixels.width() * shrink)), std::max(1, int(pixels.height() * shrink)));
    }
    const QImage page = renderedPage(pixels);
    if (page.isNull()) {
        qCWarning(lcGraphicsImage) << "PDF page could not be rendered at" << pixels;
        return false;
    }
    painter.drawImage(rect, page, QRectF(0, 0, page.width(), page.height()));
    return true;
}

std::shared_ptr<ImageRepresentation> PDFImageRep::clone() const
{
    // The document is read-only once loaded: the clone shares it.
    return std::shared_ptr<PDFImageRep>(new PDFImageRep(*this));
}
