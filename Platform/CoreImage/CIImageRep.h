#pragma once

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/ImageRepresentation.h"

// An imaging-engine image as an image representation: drawing renders the
// whole of its extent, scaled into the destination, at the destination's
// device pixels. Pixel size: the extent's size, truncated.
class CIImageRep : public ImageRepresentation
{
public:
    static inline const QString kClassName = QStringLiteral("CIImageRep");

    // Null for an empty or infinite image.
    static std::shared_ptr<CIImageRep> imageRepWithCIImage(const CIImage& image);

    QString className() const override { return kClassName; }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    std::shared_ptr<ImageRepresentation> clone() const override;

    const CIImage& ciImage() const { return m_image; }

private:
    explicit CIImageRep(const CIImage& image);
    CIImage m_image;
};
