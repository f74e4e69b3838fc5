/*
 * Feeds a bitmap's pixels to the renderer, either copied into its output or lent in place.
 */
#include "Platform/CoreImage/Engine/CIBitmapNode.h"

CIBitmapNode::CIBitmapNode(const CIBitmap& bitmap, const QPoint& origin)
    : CINode(QRectF(origin.x(), origin.y(), bitmap.width(), bitmap.height()), {}), m_bitmap(bitmap)
{
    // The view is taken from the member, not the parameter, so it refers to the bitmap this node
    // keeps.
    if (!m_bitmap.isNull())
        m_view = CIPixelView{m_bitmap.row(0), m_bitmap.stride(),
                             CIPixelRect{origin.x(), origin.y(), m_bitmap.width(), m_bitmap.height()}};
}

void CIBitmapNode::render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView*) const
{
    out.sub(d).copyFrom(m_view);
}

bool CIBitmapNode::directView(const CIPixelRect& rect, CIPixelView& view) const
{
    if (m_view.isNull() || !m_view.rect.contains(rect))
        return false;
    // The view spans the whole bitmap, not just `rect`, so pixels must be located through the
    // view's own rectangle.
    view = m_view;
    return true;
}
