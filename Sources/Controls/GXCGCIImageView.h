#pragma once

#include "Platform/CoreImage/CIImage.h"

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
// pointer's position, fitted into the view without distortion and centred,
// rendered through the imaging engine at the view's device pixel ratio
// (destRect). There is no GPU view on this platform: this one serves every
// machine.
class GXCGCIImageView : public QWidget
{
    Q_OBJECT
public:
    explicit GXCGCIImageView(QWidget* parent = nullptr);

    GXDepthMapPreview& preview() const { return *m_preview; }
    QPointF trackPoint() const { return m_trackPoint; }
    // 1 at the left and bottom edges, −1 at the right and top, 0 at the centre.
    static QPointF trackPointFor(const QPointF& widgetPoint, const QSizeF& size);
    // The drawing area in device pixels.
    QRectF destRect() const;
    static QRectF destRectFor(const QSizeF& bounds, qreal ratio);
    // Where a picture of that extent size is drawn (y-up points).
    static QRectF fittedRect(const QSizeF& extent, const QSizeF& bounds);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<GXDepthMapPreview> m_preview;
    QPointF m_trackPoint;
};
