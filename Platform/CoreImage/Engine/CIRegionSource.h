#pragma once

#include "Platform/CoreImage/Engine/CIPixelView.h"

class CINode;

// How a node that works on whole regions (a large blur) gets the pixels of
// a node it reads: computed on demand, tile by tile on all cores, or seen
// directly where they are already held.
class CIRegionSource
{
public:
    virtual ~CIRegionSource() = default;
    // `node`'s pixels over `rect` into `into` (which covers rect); zero
    // outside the node's extent.
    virtual void fetch(const CINode* node, const CIPixelRect& rect, const CIPixelView& into) = 0;
    // A view on pixels already held that covers `rect`, when there is one.
    virtual bool directView(const CINode* node, const CIPixelRect& rect, CIPixelView& view) = 0;
};
