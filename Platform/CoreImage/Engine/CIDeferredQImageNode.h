#pragma once

#include "Platform/CoreImage/Engine/CIQImageNode.h"

#include <QImage>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>

// A QImage node whose picture is made on first render (ciImageDrawnOnFirstUse):
// once made it reads exactly as a CIQImageNode of that picture.
class CIDeferredQImageNode : public CINode
{
public:
    CIDeferredQImageNode(const QSize& size, const QPoint& origin, std::function<QImage()> make);

    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    bool isCheap() const override { return true; }

private:
    // The node of the made picture; null when it came out of another size.
    const CIQImageNode* made() const;

    QSize m_size;
    QPoint m_origin;
    mutable std::function<QImage()> m_make;
    mutable std::once_flag m_once;
    mutable std::unique_ptr<CIQImageNode> m_made;
};
