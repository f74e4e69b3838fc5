#pragma once

#include "Platform/CoreImage/Engine/CIPixelRect.h"
#include "Platform/CoreImage/Engine/CIPixelView.h"
#include "Platform/CoreImage/Engine/CIRegionSource.h"

#include <QRectF>

#include <memory>
#include <vector>

class CINode;
using CINodeRef = std::shared_ptr<const CINode>;

// One step of an image recipe. Immutable once made and shared by every
// image built on it. The renderer asks each node which rectangle of each
// input it needs for a destination rectangle (regionOfInterest), computes
// those, and has the node fill the destination (render).
class CINode
{
public:
    CINode(const QRectF& extent, std::vector<CINodeRef> inputs);
    virtual ~CINode();
    CINode(const CINode&) = delete;
    CINode& operator=(const CINode&) = delete;

    const QRectF& extent() const { return m_extent; }
    // The pixels that can be non-zero: those the extent touches.
    const CIPixelRect& support() const { return m_support; }
    const std::vector<CINodeRef>& inputs() const { return m_inputs; }

    // The rectangle of input `input` read to make `destination`.
    virtual CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const;

    // Fills `destination` (inside support()) into `out`; inputs[k] holds at
    // least regionOfInterest(k, destination), zero outside its support.
    virtual void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const = 0;

    // Nodes that only make sense over whole regions (a recursive blur): the
    // renderer stores their result and calls renderRegion once per render.
    virtual bool isGlobal() const { return false; }
    virtual void renderRegion(const CIPixelRect& region, const CIPixelView& out, CIRegionSource& source) const;

    // Pixels already held (a bitmap): a view covering `rect`, when possible.
    virtual bool directView(const CIPixelRect& rect, CIPixelView& view) const;
    // The input that gives exactly this node's pixels over `rect` (a crop
    // that cuts nothing there), or nullptr.
    virtual const CINode* passThrough(const CIPixelRect& rect) const;
    // Recomputing is cheaper than storing (a constant colour, a conversion).
    virtual bool isCheap() const { return false; }
    // Input `input` is read with bounds checks that take whatever lies
    // outside the view as transparent: the renderer may then hand over only
    // the part of the region of interest where the input has pixels, seen
    // where they are held, instead of a copy padded with zeros (a large
    // displacement reads far past the image on every side).
    virtual bool readsInputClipped(int input) const;

private:
    QRectF m_extent;
    CIPixelRect m_support;
    std::vector<CINodeRef> m_inputs;
};
