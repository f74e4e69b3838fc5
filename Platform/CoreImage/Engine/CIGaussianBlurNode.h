#pragma once

#include "Platform/CoreImage/Engine/CIGaussianFilter.h"
#include "Platform/CoreImage/Engine/CINode.h"

// The Gaussian blur of an image, standard deviation sigma. The result
// reaches 3 sigma beyond the input's extent (what lies further is below
// 1/255 of the input). Small deviations are computed tile by tile with the
// direct kernel; larger ones over whole regions with the recursive filter:
// rows first, then columns in blocks, in horizontal strips so that the
// working memory stays bounded. A clamped input is read in place with its
// edge values continued exactly, not materialised past its edges.
class CIGaussianBlurNode : public CINode
{
public:
    CIGaussianBlurNode(CINodeRef input, double sigma);

    static QRectF blurredExtent(const QRectF& extent, double sigma);

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    bool isGlobal() const override { return m_filter.isRecursive(); }
    void renderRegion(const CIPixelRect& region, const CIPixelView& out, CIRegionSource& source) const override;

    // Working memory for the rows of one strip.
    static constexpr std::size_t kStripBytes = std::size_t(128) << 20;
    // Input rows made at a time when the input has to be computed: four
    // rows of the renderer's tiles.
    static constexpr int kFetchRows = 256;

private:
    CIGaussianFilter m_filter;
};
