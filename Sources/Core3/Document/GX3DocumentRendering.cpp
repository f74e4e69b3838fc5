// The document's layers turned into pictures: the composed image over the
// export background, bitmaps of a rectangle, and the package previews.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXPreferencesController.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>


namespace {

// Larger renders are refused rather than allocated: a preview or an export
// bitmap of this many pixels is already far past anything shown or printed.
constexpr double kMaxRenderPixels = 400.0 * 1000 * 1000;
// The longest side of a preview picture. A very long, thin document would
// otherwise ask for a preview as long as its ratio times 1600.
constexpr double kMaxPreviewSide = 8192.0;

bool isUsableRenderSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// The colour the page shows where no layer covers it: the chequer's white
// or the chosen background colour, itself laid on white.
QColor pageColor()
{
    if (GXPreferencesController::background() == QLatin1String("ChessDesc"))
        return Qt::white;
    QImage page(1, 1, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(page.rect(), GXPreferencesController::backgroundColor());
    painter.end();
    return page.pixelColor(0, 0);
}

// A JPEG keeps no transparency: the picture is laid on the page's colour
// first, or its transparent parts would come out black.
QImage opaqueOnPage(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(pageColor());
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

QByteArray encodedRendering(const QImage& image, const char* format)
{
    if (image.isNull())
        return {};
    const bool jpeg = qstricmp(format, "JPEG") == 0 || qstricmp(format, "JPG") == 0;
    const QImage encoded = jpeg ? opaqueOnPage(image) : image;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    return encoded.save(&buffer, format) ? data : QByteArray();
}

} // namespace

CIImage GX3Document::createLayersImage(const QList<GX3Layer*>& layers, const QRectF& rect, double scale,
                                       QStringList* notRendered) const
{
    QRectF area = rect;
    if (area.isNull())
        area = QRectF(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    CIColor background(1, 1, 1, 0);
    if (!m_exportDocumentType.isEmpty()) {
        const bool transparent =
            GXPreferencesController::exportTransparentBackground()
            && m_exportDocumentType.compare(QLatin1String("public.jpeg"), Qt::CaseInsensitive) != 0
            && (m_exportDocumentType != QLatin1String("com.compuserve.gif")
                || GXPreferencesController::gifDitherTransparency());
        if (!transparent)
            background = CIColor::colorWithQColor(GXPreferencesController::backgroundColor());
    }
    CIImage image = CIImage::imageWithColor(background).imageByCroppingToRect(area);
    qsizetype done = 0;
    for (GX3Layer* layer : layers) {
        bool failed = false;
        image = GX3LayerExport::exportImageWithRect(*layer, area, scale, image, nullptr, notRendered ? &failed : nullptr);
        if (failed)
            notRendered->append(layer->title());
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        // Inside a save: the layers' pictures are the first half of a render.
        reportLongWork(m_longWorkStart + m_longWorkSpan * 0.5 * double(++done) / double(layers.size()));
    }
    return image;
}

CIImage GX3Document::depthMapImageForLayers(const QList<GX3Layer*>& layers, const QRectF& rect, double scale) const
{
    QRectF area = rect;
    if (area.isNull())
        area = QRectF(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    // Black is the far plane: where no layer lies the depth map says so,
    // whatever the export background would be.
    CIImage image = CIImage::imageWithColor(CIColor(0, 0, 0, 1)).imageByCroppingToRect(area);
    for (GX3Layer* layer : layers) {
        layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
        image = GX3LayerExport::exportImageWithRect(*layer, area, scale, image, nullptr, nullptr);
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
    }
    return image.imageByCroppingToRect(area);
}

QImage GX3Document::renderImageWithSize(const QSizeF& size, double scale, const QRectF& rect,
                                        const QList<GX3Layer*>* layers, const QRectF& drawingRect,
                                        QStringList* notRendered) const
{
    const double width = std::round(size.width() * scale);
    const double height = std::round(size.height() * scale);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1
        || width * height > kMaxRenderPixels || rect.width() * rect.height() > kMaxRenderPixels) {
        qCWarning(lcDocument) << "Render refused:" << size << "at scale" << scale;
        return {};
    }
    QMutexLocker locker(&m_renderMutex);
    const QList<GX3Layer*> all = layers ? *layers : layerPointers();
    const CIImage composed = createLayersImage(all, drawingRect, scale, notRendered);
    if (composed.isEmpty())
        return {};
    if (!isSaving())
        return CIContext().createImage(composed, rect);
    // Inside a save the picture is rendered on a thread of its own (its
    // recipe holds all it reads), while the main thread goes on reporting:
    // the application keeps its windows painted meanwhile.
    QImage rendered;
    std::atomic<bool> finished{false};
    std::thread worker([&rendered, &finished, composed, rect] {
        rendered = CIContext().createImage(composed, rect);
        finished = true;
    });
    while (!finished) {
        reportLongWork(m_longWorkStart + m_longWorkSpan * 0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return rendered;
}

QSize GX3Document::previewPixelSize(const QSizeF& documentSize, double fit)
{
    if (!isUsableRenderSize(documentSize) || !(fit > 0))
        return {};
    const double w = documentSize.width();
    const double h = documentSize.height();
    if (w > h)
        return QSize(qRound(fit), qRound(fit * h / w));
    return QSize(qRound(fit * w / h), qRound(fit));
}

double GX3Document::previewFitScale(const QSizeF& documentSize, bool thumbnail)
{
    if (!isUsableRenderSize(documentSize))
        return 0;
    const double ratio = documentSize.width() / documentSize.height();
    const double longer = std::max(1.0, ratio);
    double factor = 1.0;
    if (thumbnail)
        factor = ratio > 0.75 && ratio < 1.25 ? 1.5 : (ratio < 0.75 ? 2.0 : 1.0);
    return std::min(kMaxPreviewSide, (thumbnail ? 400.0 : 1600.0) * longer * factor);
}

QImage GX3Document::previewImageWithFitSize(double fit, double backingScale)
{
    if (!isUsableRenderSize(m_size) || !(fit > 0) || !(backingScale > 0))
        return {};
    const double pixels = fit * backingScale;
    const double scale = pixels / std::max(m_size.width(), m_size.height());
    const QRectF rect(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    const QImage rendered = renderImageWithSize(m_size, scale, rect, nullptr, rect);
    if (rendered.isNull())
        return {};
    const QSize target = previewPixelSize(m_size, fit);
    if (target.isEmpty())
        return {};
    return rendered.size() == target ? rendered
                                     : rendered.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray GX3Document::previewDocumentDataWithFitSize(double fit, const char* format, double backingScale)
{
    return encodedRendering(previewImageWithFitSize(fit, backingScale), format);
}

QVariantMap GX3Document::previewDataCollection()
{
    QVariantMap out;
    // One render for both pictures: the thumbnail is the preview made
    // smaller (never larger: its fit is at most half the preview's).
    m_longWorkStart = 0.0;
    m_longWorkSpan = 0.9;
    const QImage picture = previewImageWithFitSize(previewFitScale(m_size, false), 1.0);
    m_longWorkSpan = 0.0;
    const QSize thumbnailSize = previewPixelSize(m_size, previewFitScale(m_size, true));
    QImage smaller;
    if (!picture.isNull() && !thumbnailSize.isEmpty())
        smaller = thumbnailSize == picture.size()
                      ? picture
                      : picture.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray preview = encodedRendering(picture, "JPEG");
    const QByteArray thumbnail = encodedRendering(smaller, "JPEG");
    if (!preview.isEmpty())
        out.insert(QStringLiteral("previewData"), preview);
    if (!thumbnail.isEmpty())
        out.insert(QStringLiteral("thumbnailData"), thumbnail);
    return out;
}
