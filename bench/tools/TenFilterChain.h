#pragma once

#include "Platform/CoreImage/CIFilter.h"

#include <cmath>

// The ten-filter chain the benchmarks render: the kind of chain a 2D style
// builds, with a large (recursive) and a small (direct) blur, a rotation,
// per-pixel colour work and a blend with the chain's own input.
//   CIColorControls -> CIHueAdjust -> CIGaussianBlur(8) -> CIToneCurve ->
//   CIColorMatrix -> CIAffineTransform(3 degrees about the centre) ->
//   CIOverlayBlendMode(over the input) -> CIGaussianBlur(1.5) ->
//   CIColorMonochrome -> CICrop(the input's extent)
inline CIImage tenFilterChain(const CIImage& input)
{
    auto step = [](const char* name, const CIImage& image, QVariantMap parameters) {
        parameters.insert(kCIInputImageKey, QVariant::fromValue(image));
        return CIFilter::filterWithName(QString::fromLatin1(name), parameters)->outputImage();
    };
    const QRectF e = input.extent();
    const QPointF c = e.center();
    CIImage i = step("CIColorControls", input, {{"inputSaturation", 1.2}, {"inputBrightness", 0.02}, {"inputContrast", 1.1}});
    i = step("CIHueAdjust", i, {{"inputAngle", 0.3}});
    i = step("CIGaussianBlur", i, {{"inputRadius", 8.0}});
    i = step("CIToneCurve", i, {{"inputPoint1", QVariant::fromValue(CIVector(0.25, 0.2))},
                                {"inputPoint3", QVariant::fromValue(CIVector(0.75, 0.8))}});
    i = step("CIColorMatrix", i, {{"inputAVector", QVariant::fromValue(CIVector(0, 0, 0, 0.9))}});
    i = step("CIAffineTransform", i,
             {{"inputTransform", QVariant::fromValue(QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotate(3)
                                                     * QTransform::fromTranslate(c.x(), c.y()))}});
    i = step("CIOverlayBlendMode", i, {{"inputBackgroundImage", QVariant::fromValue(input)}});
    i = step("CIGaussianBlur", i, {{"inputRadius", 1.5}});
    i = step("CIColorMonochrome", i, {{"inputIntensity", 0.3}});
    return step("CICrop", i, {{"inputRectangle", QVariant::fromValue(CIVector::vectorWithRect(e))}});
}
