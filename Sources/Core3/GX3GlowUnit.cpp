/*
 * Holds the glow's settings and computes how far its blur spreads beyond a rectangle. The blur is
 * kept unscaled and multiplied by the scale factor on reading, so resizing changes the factor
 * alone. Colour and tint writes drop the cache flag, while blur, width and factor writes only emit
 * signals.
 */
#include "Sources/Core3/GX3GlowUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"

#include <cmath>

GX3GlowUnit::GX3GlowUnit(QObject* parent) : QObject(parent) {}

GX3GlowUnit::~GX3GlowUnit() = default;

void GX3GlowUnit::setBlur(double blur)
{
    // With factor 2, setting 10 stores 5 and blur() returns 10; factor 3 then gives 15. A zero
    // factor stores the value undivided, avoiding a division by zero.
    m_blur = m_scaleFactor != 0.0 ? blur / m_scaleFactor : blur;
    emit blurChanged();
}

void GX3GlowUnit::setWidth(double width)
{
    m_width = width;
    emit widthChanged();
}

void GX3GlowUnit::setScaleFactor(double factor)
{
    if (factor == m_scaleFactor)
        return;
    m_scaleFactor = factor;
    emit scaleFactorChanged();
    // The stored blur is untouched, but blur() is a product with the factor, so its observers must
    // hear of this too.
    emit blurChanged();
}

QRectF GX3GlowUnit::extentBound(const QRectF& rect) const
{
    // Measured on the blur itself, so the extent always matches what the
    // glow filter draws.
    const double radius = blur();
    // The negated comparison also catches NaN, which a plain radius <= 0 test would let through.
    if (!(radius > 0.0) || !std::isfinite(radius) || rect.isEmpty() || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return rect;
    const CIImage white = CIImage::imageWithColor(CIColor(1.0, 1.0, 1.0, 1.0))
                              .imageByCroppingToRect(QRectF(QPointF(0, 0), rect.size()));
    const auto blurFilter = CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"));
    if (!blurFilter)
        return rect;
    blurFilter->setDefaults();
    blurFilter->setValue(QVariant::fromValue(white), QStringLiteral("inputImage"));
    blurFilter->setValue(radius, QStringLiteral("inputRadius"));
    const QRectF blurred = blurFilter->outputImage().extent();
    // Half the growth goes to each side: a width of 100 blurred to 130 moves both edges out by 15.
    const double dx = (blurred.width() - rect.width()) / 2.0;
    const double dy = (blurred.height() - rect.height()) / 2.0;
    return rect.adjusted(-dx, -dy, dx, dy);
}

void GX3GlowUnit::setCacheValid(bool valid)
{
    if (valid == m_cacheValid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

// ---- Export -------------------------------------------------------------

void GX3GlowUnit::setColor(const QColor& color)
{
    m_color = color;
    setCacheInvalidate();
}

void GX3GlowUnit::setTintColor(const QColor& color)
{
    m_tintColor = color;
    setCacheInvalidate();
}

void GX3GlowUnit::setIsTint(bool tint)
{
    m_isTint = tint;
    setCacheInvalidate();
}
