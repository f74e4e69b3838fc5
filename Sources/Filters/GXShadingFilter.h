#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <QRectF>
#include <QVariant>

// The shading fill of a 2D style: lights the content's height field with a
// shading material, a picture of a lit ball. Normals are computed from the
// height field (disturbed by a relief texture when asked), softened by a
// blur that grows with the scale while keeping the shape's own sharp edge,
// and each normal, turned by the angle, picks the ball's colour at the point
// of the ball that faces the same way.
//
// The ball picture is read with its lower-left corner at the origin (as
// pictures load) and as a disc of the picture's width. "inputImageMask" and
// "inputDrawHightMap" are kept but not used.
class GXShadingFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXShadingFilter");
    static inline const QString inputImageMaskKey = QStringLiteral("inputImageMask");
    static inline const QString useReliefImageKey = QStringLiteral("useReliefImage");
    static inline const QString inputReliefImageKey = QStringLiteral("inputReliefImage");
    static inline const QString inputDrawHightMapKey = QStringLiteral("inputDrawHightMap");

    // The archive the two main kernels belong to, and their indices.
    static inline const QString kernelFile = QStringLiteral("Shading");
    static constexpr int normalsKernelIndex = 0;
    static constexpr int shaderKernelIndex = 2;

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();

    GXShadingFilter();

    CIImage outputImage() override;

    // The softening of the normals: min(scale / 20, 5).
    static double blurSigma(double scale);

    // Regions of interest: every sampler of the normals kernel reads one
    // pixel around the destination; the shader kernel reads the whole ball
    // picture (its extent as the user information, a QRectF) for sampler 1
    // and the destination for the others.
    QRectF regionOfInset1(int sampler, const QRectF& destination, const QVariant& userInfo) const;
    QRectF regionOfShader(int sampler, const QRectF& destination, const QVariant& userInfo) const;

    // The kernels (built once per process): the normal map of a height field
    // (sampler, scale, relief switch, relief sampler), the ball lookup
    // (normals, ball picture, scale, angle, ball width) and the composition
    // that keeps an image's colour under another image's alpha.
    static CIKernel normalsKernel();
    static CIKernel shaderKernel();
    static CIKernel composeKernel();
};
