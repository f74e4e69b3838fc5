#pragma once

#include "Sources/Filters/GXFilter.h"

#include <memory>

// The "Displacement" post effect (registered display name "Distortion"):
// shifts the coverage image's pixels by amounts read from a texture placed
// over it, softened and optionally inverted. The result is cut one pixel
// inside the image's extent and laid over opaque black.
//
// When tiling at a total texture scale above 1 it works on the image and
// texture reduced by that scale and scales the result back, which keeps the
// cost of the blur and the displacement independent of large scales.
//
// In fixed-tile mode the texture is used where it lies, unplaced: the side
// displacement effect makes one of these for itself (directly, not by name)
// and hands it a displacement picture already laid out over the image.
class GXDistortionFilter : public GXFilter
{
public:
    static inline const QString className = QStringLiteral("GXDistortionFilter");
    static inline const QString inputAmountKey = QStringLiteral("inputAmount");
    static inline const QString inputDetailsKey = QStringLiteral("inputDetails");

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXDistortionFilter();

    QStringList sortedKeys() const override;
    CIImage outputImage() override;

    // Set once by the owner; false at creation.
    bool fixedTileScale() const { return m_fixedTileScale; }
    void setFixedTileScale(bool fixed) { m_fixedTileScale = fixed; }

private:
    std::shared_ptr<CIFilter> m_affineTile;
    std::shared_ptr<CIFilter> m_gaussianBlur;
    std::shared_ptr<CIFilter> m_colorInvert;
    std::shared_ptr<CIFilter> m_displacement;
    bool m_fixedTileScale = false;
};
