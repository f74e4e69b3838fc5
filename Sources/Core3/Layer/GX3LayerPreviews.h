#pragma once

#include "Sources/Core3/Layer/GX3LayerPreviewJob.h"

#include <QImage>
#include <QSizeF>

class GX3Layer;

// The layer's two small pictures: the layers panel's preview and the thumbnail.
struct GX3LayerPreviews
{
    // ---- Previews ----
    //
    // Two small pictures of the layer, kept in the preview cache until the
    // content or a style changes: the layers panel's silhouette of the
    // content, and the thumbnail of the finished layer (style and effects,
    // on black). The thumbnail may be rendered on another thread while the
    // user goes on editing: it is drawn from a private copy of the layer
    // made on the main thread, so the live layer, its styles and their
    // observers see nothing of the render.

    // The layers panel's preview, in points.
    static constexpr double kPreviewWidth = 200.0;
    static constexpr double kPreviewHeight = 68.0;
    // The thumbnail shows the layer this high, or this wide when it would
    // be wider, with a margin on every side.
    static constexpr double kThumbnailHeight = 30.0;
    static constexpr double kThumbnailMaxWidth = 100.0;
    static constexpr double kThumbnailMargin = 6.0;

    // The layers panel's preview: the content's silhouette (outlines, or a
    // picture's opaque parts) in the secondary text colour, as large as fits
    // into 200 x 68 points and centred, at the screen's scale. Made on the
    // first request and cached, also when there is nothing to show (content
    // without outlines or without area): then it stays transparent. Never
    // null. Main thread.
    static QImage previewImage(GX3Layer& layer);

    // The thumbnail's size, one pixel per point: the layer's size times
    // min(30 / height, 100 / width), rounded, plus 6 on each side. A side
    // without length sets no limit; a layer without any gets the margins
    // alone (12 x 12).
    static QSizeF touchBarImageSize(const GX3Layer& layer);
    // The cached thumbnail; null when there is none. Never makes one.
    static QImage touchBarPreviewImage(const GX3Layer& layer);

    // One thumbnail render (GX3LayerPreviewJob.h); it draws its copy with
    // renderTouchBarPreview().
    using TouchBarPreviewJob = GX3LayerTouchBarPreviewJob;

    // Main thread: prepares a thumbnail render.
    static TouchBarPreviewJob touchBarPreviewJob(GX3Layer& layer);
    // Main thread: caches the job's image as the thumbnail, unless a style
    // of the layer was invalidated since the job was prepared (the image
    // shows the layer as it was) or a newer job is on its way. Answers
    // whether the image was cached.
    static bool finishTouchBarPreview(GX3Layer& layer, const TouchBarPreviewJob& job, const QImage& image);
    // Main thread: prepares, renders and caches the thumbnail at once, and
    // returns it (null when the layer cannot be copied).
    static QImage createTouchBarPreviewImage(GX3Layer& layer);

    // The thumbnail's scale (pixels per point) for a layer size.
    static double touchBarScaleForSize(const QSizeF& size);
    // The thumbnail drawn from a layer (a job's copy).
    static QImage renderTouchBarPreview(GX3Layer& layer, const QSizeF& imageSize, double scale);
};
