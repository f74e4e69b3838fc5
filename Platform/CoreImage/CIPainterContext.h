#pragma once

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <QRectF>
#include <QVariantMap>

class QPainter;

// An imaging-engine context that draws into a painter: a rectangle of an
// image is rendered at the destination's device pixels and drawn with the
// painter's composition mode, upright on the device (as Image::drawInRect
// with respectFlipped). The painter must outlive the context.
class CIPainterContext
{
public:
    CIPainterContext(QPainter& painter, const QVariantMap& options = {});

    QPainter& painter() const { return *m_painter; }
    const CIContext& context() const { return m_context; }
    QVariantMap options() const { return m_context.options(); }
    // The software-renderer option is set.
    bool isSoftwareRenderer() const;

    // `fromRect` of the image (engine coordinates) into `inRect` (painter
    // coordinates). False when nothing could be rendered.
    bool drawImage(const CIImage& image, const QRectF& inRect, const QRectF& fromRect) const;
    // `fromRect` at its own size with its lower-left corner at the point.
    bool drawImage(const CIImage& image, const QPointF& atPoint, const QRectF& fromRect) const;

private:
    QPainter* m_painter;
    CIContext m_context;
};
