#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>

// The depth-map preview of the export dialog: its inputs, set by the dialog,
// and the picture for a track point (each coordinate from −1 to 1, (0, 0) at
// the centre). The dialog's kernel makes the picture (renderer); without
// one there is none.
class GXDepthMapPreview
{
public:
    using Renderer = std::function<CIImage(const GXDepthMapPreview& preview, const QPointF& trackPoint)>;

    CIImage diffuseImage() const { return m_diffuseImage; }
    void setDiffuseImage(const CIImage& image) { m_diffuseImage = image; }
    CIImage depthMapImage() const { return m_depthMapImage; }
    void setDepthMapImage(const CIImage& image) { m_depthMapImage = image; }
    double depthValue() const { return m_depthValue; }
    void setDepthValue(double value) { m_depthValue = value; }
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }

    // An empty image when there is nothing to show.
    CIImage drawImageForTrackPoint(const QPointF& trackPoint) const
    {
        return m_renderer ? m_renderer(*this, trackPoint) : CIImage();
    }

private:
    CIImage m_diffuseImage;
    CIImage m_depthMapImage;
    double m_depthValue = 0;
    Renderer m_renderer;
};

// The preview view of the depth-map dialog: the preview's picture for the
// pointer's position, fitted into the view without distortion and centred.
// There is no GPU view on this platform: this one serves every machine.
//
// A frame is rendered through the imaging engine away from the main thread,
// one at a time, so the pointer keeps moving while it renders. Requests made
// while a frame renders are not queued: the latest one waits, replacing any
// that waited before it, and is rendered (for the track point of that
// moment) when the frame in hand is done.
class GXCGCIImageView : public QWidget
{
    Q_OBJECT
public:
    explicit GXCGCIImageView(QWidget* parent = nullptr);
    ~GXCGCIImageView() override;

    GXDepthMapPreview& preview() const { return *m_preview; }
    QPointF trackPoint() const { return m_trackPoint; }
    void setTrackPoint(const QPointF& trackPoint);
    // 1 at the left and bottom edges, −1 at the right and top, 0 at the centre.
    static QPointF trackPointFor(const QPointF& widgetPoint, const QSizeF& size);
    // The drawing area in device pixels.
    QRectF destRect() const;
    static QRectF destRectFor(const QSizeF& bounds, qreal ratio);
    // Where a picture of that extent size is drawn (y-up points).
    static QRectF fittedRect(const QSizeF& extent, const QSizeF& bounds);

    // Asks for a frame of the preview's current inputs at the current track
    // point (see above). The view asks by itself on each pointer move.
    void requestFrame();
    bool isRenderingFrame() const { return m_rendering; }
    bool hasWaitingFrame() const { return m_frameWaiting; }
    // The last rendered frame (null before the first, or when the preview
    // gives no picture) and the track point it was rendered for.
    QImage frame() const { return m_frame; }
    QPointF frameTrackPoint() const { return m_frameTrackPoint; }

signals:
    // A frame was rendered and is shown.
    void frameRendered();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startFrame();
    void finishFrame(const QImage& frame, const QPointF& trackPoint);

    std::unique_ptr<GXDepthMapPreview> m_preview;
    QPointF m_trackPoint;
    bool m_rendering = false;
    bool m_frameWaiting = false;
    QImage m_frame;
    QPointF m_frameTrackPoint;
};
