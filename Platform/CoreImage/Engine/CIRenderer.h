#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

#include <functional>

// Renders a rectangle of an image recipe.
//
// Plan: walk the graph from the output, giving every node the union of the
// rectangles its consumers read (regions of interest). Store the nodes worth
// storing (read by several consumers, global operations, or read with so
// much overlap between tiles that recomputing would cost more), each in a
// buffer of exactly its needed region, freed when its last reader is done.
// Everything else is computed tile by tile on all cores, each tile pulling
// just what it needs through the chain in per-thread scratch memory. When
// the stored buffers would take more than a budget, the rectangle is
// rendered in horizontal bands instead.
class CIRenderer
{
public:
    using TileSink = std::function<void(const CIPixelRect& tile, const CIPixelView& pixels)>;

    // `out` covers `rect`.
    static void renderInto(const CINodeRef& root, const CIPixelRect& rect, const CIPixelView& out);
    // Each finished tile goes to `sink`, possibly from several threads at once.
    static void renderTiles(const CINodeRef& root, const CIPixelRect& rect, const TileSink& sink);

    // Tunables, exposed for the benchmarks.
    static constexpr int kTileWidth = 256;
    static constexpr int kTileHeight = 64;
    static std::size_t storageBudget(const CIPixelRect& rect);
};
