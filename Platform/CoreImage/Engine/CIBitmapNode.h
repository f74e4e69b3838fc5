/*
 * Declares a node without inputs that places a bitmap at an integer origin.
 */
#pragma once

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/Engine/CINode.h"

#include <QPoint>

// Working-space pixels held in memory: read in place.
class CIBitmapNode : public CINode
{
public:
    CIBitmapNode(const CIBitmap& bitmap, const QPoint& origin);

    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    bool directView(const CIPixelRect& rect, CIPixelView& view) const override;
    bool isCheap() const override { return true; }

private:
    // m_view points into this bitmap's pixels, so replacing the bitmap would require rebuilding
    // the view.
    CIBitmap m_bitmap;
    CIPixelView m_view;
};
