#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <memory>

// The filters of the shading balls: the disc, the lighting kernels of the
// three ball shapes and the height maps of the shapes.
//
// The lighting model. Over the square of side `size`, (u, v) is a point in
// radii from the centre, r = |(u, v)|; the disc r < 1 carries a surface
// whose normal n follows the shape's profile z(r):
//   0 ball    z = sqrt(1 - r²)      n = (u, v, sqrt(1 - r²))
//   1 hill    z = (1 - r²)²         n ∝ (4 (1 - r²) u, 4 (1 - r²) v, 1)
//   2 cosine  z = (1 + cos πr) / 2  n ∝ (π/2 · sin(πr)/r · u, … v, 1)
// The light's direction is L = (cos e cos a, cos e sin a, sin e) for the
// azimuth a (counter-clockwise from +x, y up) and elevation e. A light
// adds  colour × max(n·L, 0)^shine × spot × 0.4 × edge × alpha  to the
// input, clamped to its alpha (premultiplied), where edge =
// clamp(4 n_z / border, 0, 1) dims it where the surface turns away from
// the viewer. Where a light would add less than 1/4096 to every channel
// (a sixteenth of an 8-bit step) the point is left as it is, so a shiny
// light costs only the cap it brightens. The brightest point is where the normal faces the light: on
// the ball at cos(e) × radius from the centre in the azimuth's direction,
// beyond the centre when e > π/2. A black light adds nothing; pixels
// outside the disc or transparent stay as they are, so passes chain.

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

// The lighting kernels of the balls: the input image with a light of
// "specColor" added for a surface over the square of side "size" (the
// lighting model above). "specShine" is the light's shininess, "spot" its
// strength and "border" how far towards the rim it reaches. Kernel 0 is the
// ball, 1 the hill, 2 the cosine profile.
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
    static constexpr int kernelCount = 3;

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

// The height maps of the ball shapes over the picture "circle" (a white
// disc): grey height times the picture's alpha, 1 at the top. Shape 0 the
// ball's dome, 1 and 2 the cone; any other shape logs "error num in
// ConusFilter" and gives an empty image. Each map is made once per
// process, whichever thread asks first, and shared by every instance.
class ConusFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("ConusFilter");
    static inline const QString inputNumberShapeKey = QStringLiteral("inputNumberShape");
    static inline const QString kernelFile = QStringLiteral("ConusFilter0");
    static inline const QString circlePictureName = QStringLiteral("circle");

    static const GXFilter::ClassDescription& description();
    ConusFilter();
    CIImage outputImage() override;
};
