#pragma once

#include <QImage>
#include <QRectF>

// What the canvas's display layer of a 3D layer asks of whoever draws it
// (the 3D style for the object, its glow unit for the halo). The display
// layer covers the visible part of the canvas; it asks on the main thread,
// while it is drawn, and waits for the answer.
class GXOpenGLLayerDelegate
{
public:
    virtual ~GXOpenGLLayerDelegate() = default;

    // The picture of `frame` (the display layer's frame in document
    // coordinates, y up) at `scale` pixels per point: first row on top,
    // premultiplied. A null picture shows nothing.
    virtual QImage renderForCALayer(const QRectF& frame, double scale) = 0;
};
