#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <memory>

// The filters of the shading balls that the light locator's preview uses.

// A filled disc: the circle inscribed in the square (0, 0)–(size, size) in
// "color", transparent outside, cropped to that square.
class GXCircleCreatorFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXCircleCreatorFilter");
    static inline const QString sizeKey = QStringLiteral("size");
    static inline const QString colorKey = QStringLiteral("color");
    static inline const QString kernelFile = QStringLiteral("CircleCreatorFilter");

    static const GXFilter::ClassDescription& description();
    GXCircleCreatorFilter();
    CIImage outputImage() override;
};

// The lighting kernels of the balls: the input image with a specular light
// of "specColor" added for a surface over the square of side "size". The
// light comes from "azimuth" (radians, counter-clockwise from +x, y up) at
// "elevation" (its point on the surface lies cos(elevation) of the radius
// from the centre); "specShine" is its shininess, "spot" its strength and
// "border" how far towards the rim it reaches. Transparent pixels stay
// transparent, so passes chain. Kernel 0 is the sphere.
class GXSpecularFilterNew : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXSpecularFilterNew");
    static inline const QString sizeKey = QStringLiteral("size");
    static inline const QString specColorKey = QStringLiteral("specColor");
    static inline const QString azimuthKey = QStringLiteral("azimuth");
    static inline const QString elevationKey = QStringLiteral("elevation");
    static inline const QString specShineKey = QStringLiteral("specShine");
    static inline const QString spotKey = QStringLiteral("spot");
    static inline const QString borderKey = QStringLiteral("border");
    static inline const QString kernelFile = QStringLiteral("SpecularFilterNew");
    // The kernels built here; the hill and cosine profiles come later.
    static constexpr int kernelCount = 1;

    static const GXFilter::ClassDescription& description();
    GXSpecularFilterNew();
    CIImage outputImage() override;

    int kernelNumber() const { return m_kernel; }
    // A number past the loaded kernels keeps the active one.
    void setKernelNumber(int number);

private:
    int m_kernel = 0;
};

// One light on an image: drives its own GXSpecularFilterNew with the
// shader file's angles (azimuth from the top, clockwise) turned into the
// kernel's, the shine scaled by 10 and the image's width as the size.
class CustomShaderFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("CustomShaderFilter");
    static inline const QString smpImageKey = QStringLiteral("smpImage");
    static inline const QString inputColorKey = QStringLiteral("inputColor");

    static const GXFilter::ClassDescription& description();
    CustomShaderFilter();
    CIImage outputImage() override;

    void setShapeNumber(int number) { m_specular->setKernelNumber(number); }
    // The filter it drives (tests read what it was handed).
    const GXSpecularFilterNew& specularFilter() const { return *m_specular; }

private:
    std::shared_ptr<GXSpecularFilterNew> m_specular;
};
