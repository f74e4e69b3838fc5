#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

// The input continued without end: every pixel outside takes the value of
// the nearest pixel inside (infinite extent).
class CIClampNode : public CINode
{
public:
    explicit CIClampNode(CINodeRef input);

    // The input pixels that are repeated: those whose centres are inside its extent.
    const CIPixelRect& data() const { return m_data; }

    CIPixelRect regionOfInterest(int input, const CIPixelRect& destination) const override;
    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    const CINode* passThrough(const CIPixelRect& rect) const override;

private:
    CIPixelRect clampRect(const CIPixelRect& r) const;
    CIPixelRect m_data;
};
