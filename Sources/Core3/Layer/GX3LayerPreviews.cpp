// The layer's two small pictures of itself: the layers panel's silhouette
// and the thumbnail of the finished layer. The thumbnail is rendered from a
// copy so that a render on another thread never meets the user's edits.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPreviewJob.h"
#include "Sources/Core3/Layer/GX3LayerPreviews.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool hasLength(double side)
{
    return std::isfinite(side) && side > 0.0;
}

bool hasPreviewArea(const QSizeF& size)
{
    return hasLength(size.width()) && hasLength(size.height());
}

// The largest rectangle of the content's proportions inside the preview,
// centred.
QRectF fitRect(const QSizeF& content)
{
    const double aspect = content.width() / content.height();
    const QSizeF fitted = GX3LayerPreviews::kPreviewWidth / GX3LayerPreviews::kPreviewHeight > aspect
                              ? QSizeF(aspect * GX3LayerPreviews::kPreviewHeight, GX3LayerPreviews::kPreviewHeight)
                              : QSizeF(GX3LayerPreviews::kPreviewWidth, GX3LayerPreviews::kPreviewWidth / aspect);
    return QRectF(QPointF((GX3LayerPreviews::kPreviewWidth - fitted.width()) / 2.0,
                          (GX3LayerPreviews::kPreviewHeight - fitted.height()) / 2.0),
                  fitted);
}

} // namespace

// ---- Layers panel ---------------------------------------------------------------------

QImage GX3LayerPreviews::previewImage(GX3Layer& layer)
{
    const QImage cached = layer.cachedPreviewImage(GX3Layer::key_layerPreview);
    if (!cached.isNull())
        return cached;

    GX3DataSource* source = layer.d->dataSource.get();
    QSizeF contentSize = layer.size();
    std::optional<BezierPath> path;
    Image picture;
    // A pasted picture is a rectangle filled with it: its row shows the
    // picture itself, where a silhouette would be a plain rectangle.
    Image pasted;
    if (layer.tag() == GX3Layer::kTagConvertedPictureLayer) {
        GX3StyleUnit2D* style = layer.styleUnit2D();
        if (style && style->fillType() == GX3StyleUnit2D::FillTexture && style->textureUnit())
            pasted = style->textureUnit()->texture();
    }
    if (!pasted.isNull()) {
        contentSize = pasted.size();
    } else if (source && source->isImageSource()) {
        picture = source->image();
        contentSize = picture.isNull() ? QSizeF() : picture.size();
    } else if (source) {
        if (const std::shared_ptr<const GXBezierPathArray> outlines = source->bezierPathArray())
            path = outlines->unionPath();
        if (path) {
            BezierPathGlyphexAdditional::translateToZero(*path);
            contentSize = path->bounds().size();
        }
    }

    Image preview(QSizeF(kPreviewWidth, kPreviewHeight));
    ImageFocus focus = preview.lockFocus();
    // Content without area (an empty text, a lone line) has no proportions
    // to fit: the preview stays empty.
    if (focus && hasPreviewArea(contentSize)) {
        QPainter& painter = *focus.painter();
        const QColor color = ColorAdditions::sharpAlternateTextColor();
        const QRectF fit = fitRect(contentSize);
        if (!pasted.isNull()) {
            pasted.drawInRect(painter, fit);
        } else if (path) {
            const double k = std::max(fit.width() / contentSize.width(), fit.height() / contentSize.height());
            const QPointF boundsOrigin = path->bounds().topLeft();
            painter.translate(boundsOrigin);
            painter.scale(k, k);
            painter.translate(fit.x() / k, fit.y() / k);
            painter.fillPath(path->toQPainterPath(), color);
        } else if (!picture.isNull()) {
            // The picture's alpha, painted over in the preview colour.
            picture.drawInRect(painter, fit);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(fit, color);
        }
    }
    focus.unlock();

    QImage image = preview.toQImage();
    if (image.isNull()) {
        image = QImage(int(kPreviewWidth), int(kPreviewHeight), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    layer.storePreviewImage(GX3Layer::key_layerPreview, image);
    return image;
}

// ---- Thumbnail ------------------------------------------------------------------------

double GX3LayerPreviews::touchBarScaleForSize(const QSizeF& size)
{
    // Equivalent to "30 / height, or 100 / width when that is narrower",
    // with a side that has no length setting no limit.
    double scale = HUGE_VAL;
    if (hasLength(size.height()))
        scale = kThumbnailHeight / size.height();
    if (hasLength(size.width()))
        scale = std::min(scale, kThumbnailMaxWidth / size.width());
    return std::isfinite(scale) ? scale : 0.0;
}

QSizeF GX3LayerPreviews::touchBarImageSize(const GX3Layer& layer)
{
    const QSizeF layerSize = layer.size();
    const double scale = touchBarScaleForSize(layerSize);
    const auto side = [scale](double length) {
        return scale > 0.0 && hasLength(length) ? std::round(length * scale) : 0.0;
    };
    return QSizeF(side(layerSize.width()) + 2.0 * kThumbnailMargin,
                  side(layerSize.height()) + 2.0 * kThumbnailMargin);
}

GX3LayerTouchBarPreviewJob::GX3LayerTouchBarPreviewJob() = default;
GX3LayerTouchBarPreviewJob::GX3LayerTouchBarPreviewJob(GX3LayerTouchBarPreviewJob&& other) noexcept = default;
GX3LayerTouchBarPreviewJob& GX3LayerTouchBarPreviewJob::operator=(GX3LayerTouchBarPreviewJob&& other) noexcept =
    default;
GX3LayerTouchBarPreviewJob::~GX3LayerTouchBarPreviewJob() = default;

QImage GX3LayerTouchBarPreviewJob::render()
{
    if (!m_copy)
        return QImage();
    return GX3LayerPreviews::renderTouchBarPreview(*m_copy, m_size, m_scale);
}

QImage GX3LayerPreviews::touchBarPreviewImage(const GX3Layer& layer)
{
    return layer.cachedPreviewImage(GX3Layer::key_touchBar);
}

GX3LayerPreviews::TouchBarPreviewJob GX3LayerPreviews::touchBarPreviewJob(GX3Layer& layer)
{
    TouchBarPreviewJob job;
    job.m_size = touchBarImageSize(layer);
    job.m_scale = touchBarScaleForSize(layer.size());
    {
        QMutexLocker locker(&layer.d->previewMutex);
        job.m_ticket = ++layer.d->touchBarTicket;
        // An invalidation from now on removes the entry: finishing finds it
        // gone and keeps the old image out of the cache.
        if (!layer.d->previewCache.contains(GX3Layer::key_touchBar))
            layer.d->previewCache.insert(GX3Layer::key_touchBar, QImage());
    }

    std::unique_ptr<GX3Layer> copy = layer.copy();
    if (!copy)
        return job;

    // What the archive does not carry: a picture handed in as pixels rather
    // than by name, and the document folder the post effects find their
    // textures in. The picture is copied so that the render shares nothing
    // with the live source.
    if (auto* liveSource = dynamic_cast<GX3ImageDataSource*>(layer.d->dataSource.get())) {
        if (auto* copySource = dynamic_cast<GX3ImageDataSource*>(copy->dataSource())) {
            const Image livePicture = liveSource->sourceImage();
            if (!livePicture.isNull())
                copySource->setSourceImage(livePicture.copy());
        }
    }
    if (layer.d->dataProvider2D && copy->d->dataProvider2D)
        copy->d->dataProvider2D->setPackageFolder(layer.d->dataProvider2D->packageFolder());

    // The thumbnail's view of the layer, on the copy alone.
    copy->setAngle(0.0);
    if (!copy->d->is3D && copy->d->styleUnit2D) {
        copy->d->styleUnit2D->setIsGlow(false);
        copy->d->styleUnit2D->setIsShadow(false);
    }

    // Nothing edits the copy: it need not follow its source, and must not
    // hear of it from the render's thread.
    copy->d->sourceCacheObservation.stop();
    copy->d->sourceChangedObserver.remove();
    job.m_copy = std::move(copy);
    return job;
}

bool GX3LayerPreviews::finishTouchBarPreview(GX3Layer& layer, const TouchBarPreviewJob& job, const QImage& image)
{
    if (image.isNull())
        return false;
    QMutexLocker locker(&layer.d->previewMutex);
    if (job.m_ticket != layer.d->touchBarTicket || !layer.d->previewCache.contains(GX3Layer::key_touchBar))
        return false;
    layer.d->previewCache.insert(GX3Layer::key_touchBar, image);
    return true;
}

QImage GX3LayerPreviews::createTouchBarPreviewImage(GX3Layer& layer)
{
    TouchBarPreviewJob job = touchBarPreviewJob(layer);
    const QImage image = job.render();
    finishTouchBarPreview(layer, job, image);
    return image;
}

QImage GX3LayerPreviews::renderTouchBarPreview(GX3Layer& layer, const QSizeF& imageSize, double scale)
{
    Image picture(imageSize);
    // One pixel per point: the render may run off the main thread, where
    // the screens cannot be asked.
    ImageFocus focus = ImageAdditions::correctedLockFocus(picture);
    if (!focus)
        return QImage();
    QPainter& painter = *focus.painter();
    painter.fillRect(QRectF(QPointF(0, 0), imageSize), Qt::black);

    if (scale > 0.0) {
        const QPointF origin = layer.d->originPoint;
        const double inner = 2.0 * kThumbnailMargin;
        if (!layer.d->is3D) {
            painter.translate(kThumbnailMargin - origin.x() * scale, kThumbnailMargin - origin.y() * scale);
            GX3LayerExport::exportImageWithRect(layer, QRectF(origin.x() * scale, origin.y() * scale, imageSize.width() - inner,
                                       imageSize.height() - inner),
                                scale, CIImage(), &painter);
        } else {
            // Rendered at twice the resolution and drawn at half size, which
            // smooths the model's edges.
            const double doubled = 2.0 * scale;
            painter.scale(0.5, 0.5);
            painter.translate(inner - origin.x() * doubled, inner - origin.y() * doubled);
            GX3LayerExport::exportImageWithRect(layer, QRectF(origin.x() * doubled, origin.y() * doubled,
                                       2.0 * imageSize.width() - 2.0 * inner, 2.0 * imageSize.height() - 2.0 * inner),
                                doubled, CIImage(), &painter);
        }
    }
    focus.unlock();
    return picture.toQImage();
}
