#pragma once

#include "Platform/CoreImage/Engine/CINode.h"

#include <QImage>
#include <QPoint>

// Formats with a half or single float per channel.
bool isFloatFormat(QImage::Format f);

// A QImage as the start of a recipe: converted to the working space tile
// by tile (cheaper than holding a float copy of the whole picture).
class CIQImageNode : public CINode
{
public:
    CIQImageNode(const QImage& image, const QPoint& origin);

    void render(const CIPixelRect& destination, const CIPixelView& out, const CIPixelView* inputs) const override;
    bool isCheap() const override { return true; }

    // The same picture with its colours left sRGB-encoded, as the
    // linear-to-sRGB curve over this node would give them (within 2e-6)
    // without the round trip: 8-bit pictures only, null for the others.
    std::shared_ptr<const CIQImageNode> encodedValues() const;

private:
    enum class Storage { Srgb8, PremultipliedArgb8, Srgb16, SrgbFloat, LinearFloat };
    CIQImageNode(const CIQImageNode& other, bool encoded);
    QImage m_image;
    QPoint m_origin;
    Storage m_storage;
    bool m_encoded = false;
};
