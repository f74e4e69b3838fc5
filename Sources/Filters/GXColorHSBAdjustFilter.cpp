#include "Sources/Filters/GXColorHSBAdjustFilter.h"

#include "Platform/CoreImage/CIVector.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/ColorAdditions.h"

using GXFilterArguments::imageVariant;
using GXFilterArguments::toFloat;

const GXFilter::ClassDescription& GXColorHSBAdjustFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryNonSquarePixels},
        {
            A::unlisted(kCIInputImageKey),
            // Bare vectors, not attribute dictionaries: setDefaults() is the
            // filter's own.
            A::bare(inputHSBVectorKey, QVariant::fromValue(CIVector(0, 0, 0, 0))),
            A::bare(inputRectangleKey, QVariant::fromValue(CIVector::vectorWithRect(QRectF()))),
        },
    };
    return described;
}

GXColorHSBAdjustFilter::GXColorHSBAdjustFilter()
    : CIFilter(className, description().inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
}

void GXColorHSBAdjustFilter::setDefaults()
{
    setValue(QVariant::fromValue(CIVector(0, 1, 0, 0)), inputHSBVectorKey);
    setValue(QVariant::fromValue(CIVector::vectorWithRect(QRectF())), inputRectangleKey);
}

CIImage GXColorHSBAdjustFilter::outputImage()
{
    const CIVector hsb = vectorValue(inputHSBVectorKey);
    const double x = hsb.x(), y = hsb.y(), z = hsb.z(), w = hsb.w();

    // Each engine filter is made anew; only the inputs named here are set
    // on top of what it starts with.
    CIImage start = imageValue(kCIInputImageKey);
    if (w > 0) {
        // One reddish colour of varying brightness, which the hue turn then
        // carries to the wanted hue.
        const std::shared_ptr<CIFilter> monochrome = CIFilter::filterWithName(QStringLiteral("CIColorMonochrome"));
        if (!monochrome)
            return CIImage();
        monochrome->setValue(imageVariant(start), kCIInputImageKey);
        const CIColor reddish = ColorAdditions::ciColor(ColorAdditions::colorFromHSB(0.0f, 0.5f, 1.0f));
        monochrome->setValue(QVariant::fromValue(reddish), kCIInputColorKey);
        start = monochrome->outputImage();
    }

    const std::shared_ptr<CIFilter> hue = CIFilter::filterWithName(QStringLiteral("CIHueAdjust"));
    const std::shared_ptr<CIFilter> controls = CIFilter::filterWithName(QStringLiteral("CIColorControls"));
    if (!hue || !controls)
        return CIImage();
    hue->setValue(imageVariant(start), kCIInputImageKey);
    hue->setValue(QVariant(toFloat(x * 6.28)), kCIInputAngleKey);

    controls->setValue(imageVariant(hue->outputImage()), kCIInputImageKey);
    controls->setValue(QVariant(toFloat(y)), kCIInputSaturationKey);
    controls->setValue(QVariant(toFloat(z)), kCIInputBrightnessKey);
    controls->setValue(QVariant(1.0f), kCIInputContrastKey);
    return controls->outputImage();
}
