/*
 * Delays making a picture until the first render, then hands every render to an ordinary image
 * node built from it. The extent comes from the size given up front, so nothing has to be drawn to
 * know it.
 */
#include "Platform/CoreImage/Engine/CIDeferredQImageNode.h"

#include "Platform/CoreImage/CIDeferredImage.h"

#include <utility>

CIDeferredQImageNode::CIDeferredQImageNode(const QSize& size, const QPoint& origin, std::function<QImage()> make)
    : CINode(QRectF(origin, size), {})
    , m_size(size)
    , m_origin(origin)
    , m_make(std::move(make))
{
}

const CIQImageNode* CIDeferredQImageNode::made() const
{
    // Concurrent renders wait here until one of them has made the picture.
    std::call_once(m_once, [this] {
        const QImage picture = m_make ? m_make() : QImage();
        // The drawing's captures go with it.
        m_make = nullptr;
        // A null or wrongly sized picture leaves m_made null, and render then fills with
        // transparent pixels.
        if (!picture.isNull() && picture.size() == m_size)
            m_made = std::make_unique<CIQImageNode>(picture, m_origin);
    });
    return m_made.get();
}

void CIDeferredQImageNode::render(const CIPixelRect& destination, const CIPixelView& out,
                                  const CIPixelView* inputs) const
{
    if (const CIQImageNode* node = made()) {
        node->render(destination, out, inputs);
        return;
    }
    out.fill(destination, CIFloat4{0, 0, 0, 0});
}

CIImage ciImageDrawnOnFirstUse(const QSize& size, std::function<QImage()> make, const QPoint& origin)
{
    if (size.isEmpty() || !make)
        return CIImage();
    return CIImage::imageWithNode(std::make_shared<CIDeferredQImageNode>(size, origin, std::move(make)));
}
