#pragma once

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIColor.h"

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QRectF>
#include <QTransform>
#include <QVariantMap>

#include <memory>

class CINode;

// An image of the imaging engine: an immutable recipe for pixels, cheap to
// copy (copies share the recipe). Nothing is computed until a CIContext
// renders a rectangle of it. Coordinates: origin bottom-left, y up; pixel
// (i, j) covers [i, i+1) x [j, j+1). The extent may be infinite (a colour, a
// clamped or tiled image); outside its extent an image is transparent.
class CIImage
{
public:
    CIImage() = default;

    // An sRGB QImage, linearised on input (float formats whose colour space
    // is linear are taken as they are). Its bottom-left corner is placed at
    // `origin`.
    static CIImage imageWithQImage(const QImage& image, const QPoint& origin = QPoint());
    // Working-space pixels as they are (linear, premultiplied).
    static CIImage imageWithBitmap(const CIBitmap& bitmap, const QPoint& origin = QPoint());
    // An infinite image of one colour.
    static CIImage imageWithColor(const CIColor& color);
    static CIImage emptyImage() { return CIImage(); }

    static QRectF infiniteRect();
    static bool isInfinite(const QRectF& rect);

    bool isEmpty() const;
    QRectF extent() const;

    CIImage imageByCroppingToRect(const QRectF& rect) const;
    // Points map as QTransform::map does (x' = m11 x + m21 y + dx, ...), in
    // the y-up space: rotate(90) turns counter-clockwise. Sampled bilinearly.
    CIImage imageByApplyingTransform(const QTransform& transform) const;
    // Infinite: every point outside the extent takes the nearest edge pixel.
    CIImage imageByClampingToExtent() const;
    // The receiver over `background`, source-over.
    CIImage imageByCompositingOverImage(const CIImage& background) const;
    // The filter registered as `name` with its defaults, the receiver as
    // "inputImage" and `parameters` set on top; its "outputImage".
    CIImage imageByApplyingFilter(const QString& name, const QVariantMap& parameters = {}) const;

    // Two handles on one recipe.
    bool isSameImage(const CIImage& other) const { return m_node == other.m_node; }

    // The engine's side: the node that computes the pixels.
    const std::shared_ptr<const CINode>& node() const { return m_node; }
    static CIImage imageWithNode(std::shared_ptr<const CINode> node);

private:
    std::shared_ptr<const CINode> m_node;
};

Q_DECLARE_METATYPE(CIImage)
