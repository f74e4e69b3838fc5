#pragma once

#include "Platform/CoreImage/CIKernel.h"

#include <QString>

// The kernels of the picture spray, by the archive and indices the spray
// filter reads ("ImageSpray" 0 to 10), and its two short kernels of its own.
//
// What the kernels share (all of them compute it the same way, so that the
// cell map, the shadow and the drawing agree on every copy):
// - The grid of pass i: cells of the cell size c in the input frame, shifted
//   for every pass but the first by a random fraction of a cell.
// - The copy of a cell: centred in its cell, moved by up to half a cell times
//   the position jitter; its size is copySize cells times a random factor in
//   1 - size jitter .. 1; its angle the base angle plus up to half a turn
//   times the angle jitter, plus the slope's (or the custom distribution's)
//   direction when the copies follow it. A copy stays within one cell of its
//   own, so the nine neighbour draws of a pass draw every copy whole.
// - Random values come from the random texture, read as a table: four per
//   texel, texels picked by a hash of the cell, the pass and the purpose.
//
// Maps between the kernels (not pictures; channels premultiplied by the
// coverage a):
// - normal map and orientation map: (dx/2 + 1/2, dy/2 + 1/2, density, 1) * a,
//   (dx, dy) the direction the copies turn to (its length the strength),
//   density 0..1 the share of cells that get a copy;
// - cell map of a pass: the orientation map with the density replaced by the
//   decision for the copy whose centre lies in the pixel (1 drawn, 0 not).
//
// The drawing and shadow kernels take one argument beyond those the filter
// names: the material's extent (a vector), since a kernel here sees only the
// pixels of its samplers, not their images' extents.
namespace GXImageSprayKernels {

// Side of a copy in cells at size factor 1. A copy centred anywhere in its
// cell and turned any way then reaches at most 0.89 cells beyond the centre,
// inside the cells next to its own.
inline constexpr double copySize = 1.25;
// Cells smaller than this (in input-frame pixels), and cell sizes that are
// not numbers, draw nothing.
inline constexpr double minimumCellSize = 0.01;

// Declares "ImageSpray" 0 to 10 with the kernel loader (once).
void declare();

// (image) -> the colour kept, alpha 1 where it exceeds 1/32 (its fifth root
// above 1/2), else 0: a hard coverage mask. Built once per process.
CIKernel riseAlphaKernel();
// (image) -> the image with its colour multiplied by its alpha.
CIKernel premultiplyKernel();

} // namespace GXImageSprayKernels
