/*
 * Opens a painter on a bitmap's own pixels, scaled to work in points, and ends it on unlock,
 * destruction or when another focus is moved in. Without a usable bitmap or size no painter is
 * made, and unlock then does nothing.
 */
#include "Platform/Graphics/ImageFocus.h"

#include "Platform/Graphics/BitmapImageRep.h"

#include <QPainter>

ImageFocus::ImageFocus(std::shared_ptr<BitmapImageRep> bitmap, bool flipped) : m_bitmap(std::move(bitmap))
{
    if (!m_bitmap || m_bitmap->isNull())
        return;
    m_size = m_bitmap->size();
    if (!(m_size.width() > 0) || !(m_size.height() > 0))
        return;
    QImage& pixels = m_bitmap->mutablePixels();
    // Our own transform maps points to pixels; Qt must not add the ratio on top.
    pixels.setDevicePixelRatio(1.0);
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&pixels)) {
        m_painter.reset();
        m_bitmap->setSize(m_size);
        return;
    }
    m_painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double sx = pixels.width() / m_size.width();
    const double sy = pixels.height() / m_size.height();
    if (flipped)
        m_painter->setTransform(QTransform::fromScale(sx, sy));
    else
        m_painter->setTransform(QTransform(sx, 0, 0, -sy, 0, pixels.height()));
}

ImageFocus::~ImageFocus()
{
    unlock();
}

// The source loses its painter, so its destructor doesn't end the drawing.
ImageFocus::ImageFocus(ImageFocus&& other) noexcept
    : m_bitmap(std::move(other.m_bitmap)), m_painter(std::move(other.m_painter)), m_size(other.m_size)
{
}

ImageFocus& ImageFocus::operator=(ImageFocus&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_bitmap = std::move(other.m_bitmap);
        m_painter = std::move(other.m_painter);
        m_size = other.m_size;
    }
    return *this;
}

void ImageFocus::unlock()
{
    if (!m_painter)
        return;
    m_painter->end();
    m_painter.reset();
    // Gives the pixels back their points-to-pixels ratio.
    if (m_bitmap)
        m_bitmap->setSize(m_bitmap->size());
}
