#pragma once

#include <QImage>
#include <QSizeF>

#include <memory>

class GX3Layer;

// GX3Layer::TouchBarPreviewJob, made by GX3Layer::touchBarPreviewJob().
// One thumbnail render: a copy of the layer taken on the main thread
// with the thumbnail's view of it (no turn; in 2D no glow and no drop
// shadow). render() may then run on any thread, one at a time; it
// touches only the copy. Destroy the job on the main thread: the copy's
// objects belong to it.
class GX3LayerTouchBarPreviewJob
{
public:
    GX3LayerTouchBarPreviewJob();
    GX3LayerTouchBarPreviewJob(GX3LayerTouchBarPreviewJob&& other) noexcept;
    GX3LayerTouchBarPreviewJob& operator=(GX3LayerTouchBarPreviewJob&& other) noexcept;
    ~GX3LayerTouchBarPreviewJob();

    // Whether there is a copy to draw (copying can fail).
    bool isValid() const { return m_copy != nullptr; }
    QSizeF size() const { return m_size; }
    // The thumbnail: the layer drawn over opaque black, its frame
    // starting 6 pixels in from the lower-left corner. Null without a
    // copy.
    QImage render();

private:
    friend class GX3Layer;
    friend struct GX3LayerPreviews;
    std::unique_ptr<GX3Layer> m_copy;
    QSizeF m_size;
    double m_scale = 0.0;
    quint64 m_ticket = 0;
};
