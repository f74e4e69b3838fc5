#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <QRectF>

// Puts an image onto a background (source over, premultiplied): the layer
// export's composition when no blend mode is chosen. The result covers the
// background's area; without a background there is nothing.
// "inputMaskImage" and "inputScale" are kept, not used.
class GXScreenColorFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXScreenColorFilter");
    static inline const QString inputScaleKey = QStringLiteral("inputScale");

    // The kernel file of the filter and the index of its kernel.
    static inline const QString kernelFile = QStringLiteral("GXScreenColorFilter");
    static constexpr int kernelIndex = 0;

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXScreenColorFilter();

    QVariant inputScale() const { return value(inputScaleKey); }
    void setInputScale(const QVariant& scale) { setValue(scale, inputScaleKey); }

    CIImage outputImage() override;

    // Each sampler reads the destination rectangle itself.
    static QRectF regionOfInt(int sampler, const QRectF& destination);

    // The kernel (image sampler, background sampler), built once per process.
    static CIKernel screenKernel();
};
