#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Filters/GXFilter.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <array>
#include <map>
#include <optional>
#include <memory>
#include <vector>

// The picture spray fill of a 2D style: copies of a small picture (a leaf, a
// pebble, a flake) scattered over the content, one per cell of a grid and
// pass, each jittered in position, size and angle, optionally turned with the
// slope of the content, lit by a directional light, shadowed and tinted from
// a colour map. Later passes cover earlier ones.
//
// Two frames: the input frame of "inputImage" and "inputCache" (the content
// at scale 1, where the cell size is measured) and the output frame, the
// input frame scaled by "inputScale" s: the result covers (0, 0, W s, H s).
//
// The spray unit keeps one instance: setDefaults(), "inputCache", then
// intermediateCacheForRadius() for the normal map it passes back as
// "inputImage", then the other inputs, then outputImage(), which builds a
// recipe and renders nothing (except the shadows of an export, which are
// rendered to bitmaps to keep the recipe short).
//
// Placement is fixed: it draws its random values from a fixed random
// texture, so the same inputs give the same spray on every render and in
// every thread. An instance is plain state: one thread at a time.
class GXImageSprayFilter : public CIFilter
{
public:
    static inline const QString className = QStringLiteral("GXImageSprayFilter");

    // ---- Keys --------------------------------------------------------------

    static inline const QString inputCacheKey = QStringLiteral("inputCache");
    static inline const QString inputSprayMaterialKey = QStringLiteral("inputSprayMaterial");
    static inline const QString inputSprayMaterialNormalsKey = QStringLiteral("inputSprayMaterialNormals");
    static inline const QString inputCustomDistributionMapKey = QStringLiteral("inputCustomDistributionMap");
    static inline const QString inputColorizeMapKey = QStringLiteral("inputColorizeMap");
    static inline const QString inputAccumKey = QStringLiteral("inputAccum");
    static inline const QString inputLightMaterialKey = QStringLiteral("inputLightMaterial");
    static inline const QString inputCustomHeightMapKey = QStringLiteral("inputCustomHeightMap");

    static inline const QString inputCellSizeKey = QStringLiteral("inputCellSize");
    static inline const QString inputAngleKey = QStringLiteral("inputAngle");
    static inline const QString inputAngleTremKey = QStringLiteral("inputAngleTrem");
    static inline const QString inputPosTremKey = QStringLiteral("inputPosTrem");
    static inline const QString inputSizeTremKey = QStringLiteral("inputSizeTrem");
    static inline const QString inputPassNumberKey = QStringLiteral("inputPassNumber");
    static inline const QString inputOcclusionWeightKey = QStringLiteral("inputOcclusionWeight");
    static inline const QString inputHeightMapScaleKey = QStringLiteral("inputHeightMapScale");
    static inline const QString inputUseNormalsKey = QStringLiteral("inputUseNormals");
    static inline const QString inputUseMaterialCustomDistributionKey =
        QStringLiteral("inputUseMaterialCustomDistribution");
    static inline const QString inputCustomDistributionAngleKey = QStringLiteral("inputCustomDistributionAngle");
    static inline const QString inputCustomDistributionAngleOffsetKey =
        QStringLiteral("inputCustomDistributionAngleOffset");
    static inline const QString inputUseLightingKey = QStringLiteral("inputUseLighting");
    static inline const QString inputLightAngleKey = QStringLiteral("inputLightAngle");
    static inline const QString inputLightOffsetKey = QStringLiteral("inputLightOffset");
    static inline const QString inputLightAmountKey = QStringLiteral("inputLightAmount");
    static inline const QString inputLightGlosinessKey = QStringLiteral("inputLightGlosiness");
    static inline const QString inputLightAmbientColorKey = QStringLiteral("inputLightAmbientColor");
    static inline const QString inputLightDiffuseColorKey = QStringLiteral("inputLightDiffuseColor");
    static inline const QString inputLightSpecularColorKey = QStringLiteral("inputLightSpecularColor");
    static inline const QString inputUseShadowKey = QStringLiteral("inputUseShadow");
    static inline const QString inputShadowColorKey = QStringLiteral("inputShadowColor");
    static inline const QString inputShadowBlurKey = QStringLiteral("inputShadowBlur");
    static inline const QString inputShadowOffsetKey = QStringLiteral("inputShadowOffset");
    static inline const QString inputShadowAzimuthKey = QStringLiteral("inputShadowAzimuth");
    static inline const QString inputColorizeAmountKey = QStringLiteral("inputColorizeAmount");
    static inline const QString inputColorizeContrastKey = QStringLiteral("inputColorizeContrast");
    static inline const QString inputColorizePosterizeKey = QStringLiteral("inputColorizePosterize");
    static inline const QString inputScaleKey = QStringLiteral("inputScale");
    static inline const QString inputScreenModeKey = QStringLiteral("inputScreenMode");
    static inline const QString inputDrawDepthModeKey = QStringLiteral("inputDrawDepthMode");
    static inline const QString inputDrawForExportKey = QStringLiteral("inputDrawForExport");
    static inline const QString inputOneStepRenderModeKey = QStringLiteral("inputOneStepRenderMode");
    static inline const QString inputStepNumberKey = QStringLiteral("inputStepNumber");

    // ---- Kernels -------------------------------------------------------------

    // The kernel archive of the spray and the indices of the kernels it uses.
    static inline const QString kernelFile = QStringLiteral("ImageSpray");
    static constexpr int imageSprayKernelIndex = 0;
    static constexpr int makeNormalsKernelIndex = 1;
    static constexpr int makeAnglesIntencityKernelIndex = 3;
    static constexpr int fixTrevikNormalsKernelIndex = 4;
    static constexpr int newSprayKernel2Index = 7;
    static constexpr int newSprayKernelSenzaShadowIndex = 9;
    static constexpr int newSprayKernelShadowIndex = 10;

    // The nine cell neighbours in drawing order.
    static constexpr std::array<QPoint, 9> neighbours = {
        QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(0, 0),
        QPoint(1, 0),   QPoint(-1, 1), QPoint(0, 1),  QPoint(1, 1),
    };

    // The most passes one render draws: each pass adds nine or eighteen
    // steps to the recipe, so a pass number from a document or a preset
    // must not be able to grow it without end (the inspector offers 1 to 50).
    static constexpr int maximumPassCount = 50;
    // The shadow scale never goes below this (a blur of 0 would make it 0)
    // nor above the upper bound (a huge blur would divide the shadow image
    // down to nothing and loop long doubling it).
    static constexpr double minimumShadowScale = 1.0;
    static constexpr double maximumShadowScale = 65536.0;

    // ---- Class and instance -----------------------------------------------

    // The class as the catalogue registers it; its input keys come from here.
    static const GXFilter::ClassDescription& description();
    // Declares the kernels of the spray with the kernel loader (once).
    static void declareKernels();

    GXImageSprayFilter();

    // Clears "inputAccum", then applies the registered defaults.
    void setDefaults() override;

    // The normal map of "inputCache" for a height-field radius in pixels,
    // kept per radius: a redraw at the same content height reuses it. The
    // kept images belong to one content: to the generation set below, or,
    // while none is set, to the same "inputCache" image.
    CIImage intermediateCacheForRadius(double radius);
    // The generation the "inputCache" content was made from; a different
    // one drops every kept intermediate image. setDefaults() keeps it.
    void setContentGeneration(std::optional<quint64> generation);
    // How many intermediate images are kept now.
    size_t intermediateCacheCount() const { return m_intermediates.size(); }
    // Its argument, unchanged.
    CIImage normalsCacheFromImage(const CIImage& image) const { return image; }

    // The sprayed image; empty without "inputSprayMaterial".
    CIImage outputImage() override;

    // The shared random texture: "Random.png" of the bundle's resources
    // brought to its stored values (linear-to-sRGB) and rendered once, or,
    // when the bundle holds none, a texture of the same kind made from a
    // fixed seed. Values are read pixel by pixel as a table.
    static CIImage randomImage();

    // ---- The recipe, step by step (also what the tests check) ------------

    // Passes drawn for "inputPassNumber": rounded to the nearest whole
    // number, at most maximumPassCount; 0 for anything below 0.5 or unreadable.
    static int passCount(double passNumber);

    // One drawing step of outputImage(): pass i, neighbour j (index into
    // neighbours), with or without the shadow kernel, the first flag of the
    // shadowless kernel and the depth value handed to the kernel.
    struct Draw
    {
        int pass = 0;
        int neighbour = 0;
        bool withShadow = false;
        bool first = false;
        float depth = 0.0f;
    };
    // The drawing steps in order: every pass (or only `stepNumber` in
    // one-step mode) times the nine neighbours. The shadow kernel draws when
    // shadows are on, in the last nine passes, except the very first draw.
    // In depth mode the depth rises from 0 with the drawing order (j / 9U +
    // i / U); otherwise it is -5 + j / 9U, below zero.
    static std::vector<Draw> drawSchedule(double passNumber, bool oneStepMode, int stepNumber, bool depthMode,
                                          bool useShadow);

    // The shadow scale k: for export 1, doubled while blur / k > 8; on
    // screen blur / 2. Kept within minimumShadowScale..maximumShadowScale.
    static double shadowScale(double blur, bool forExport);

    // The light factor: max(1 - amount / 30, 0.001) with lighting, else 0.
    static double lightFactor(bool useLighting, double lightAmount);

    // The five points of the material's tone curve under a colour map, for
    // "inputColorizeContrast" c: g = 0.45 c; more contrast for g > 0.
    static std::array<QPointF, 5> colorizeToneCurvePoints(double contrast);

    // Regions of interest of the four drawing kernels, by sampler index.
    // `cellMapExtent` is the extent of the pass's cell map (the user
    // information), `materialExtent` that of "inputSprayMaterial",
    // `randomExtent` that of the random texture. The material, its normals
    // and the random texture are read whole, the accumulator at the
    // destination; the cell map and the colour map only within two cells of
    // the destination (brought to the input frame), and the shadow image only
    // under the destination moved back by the shadow offset, at 1/k: what
    // the kernels reach, and no more, so that a large render can be made in
    // bands without every band computing every cell map and shadow whole.
    struct RegionContext
    {
        QRectF cellMapExtent;
        QRectF materialExtent;
        QRectF randomExtent;
        double scale = 1.0;       // output frame / input frame
        double cellSize = 50.0;   // in the input frame
        double shadowScale = 1.0; // k
        QPointF shadowOffset;     // output-frame offset of the shadows
    };
    static QRectF regionOfMaterial(int sampler, const QRectF& destination, const RegionContext& c);
    static QRectF regionOfMaterialSenzaShadow(int sampler, const QRectF& destination, const RegionContext& c);
    static QRectF regionOfMaterial2(int sampler, const QRectF& destination, const RegionContext& c);
    static QRectF regionOfMaterial3(int sampler, const QRectF& destination, const RegionContext& c);

private:
    QVariant raw(const QString& key, const QVariant& fallback) const;
    float single(const QString& key) const;
    CIImage makeIntermediate(const CIImage& cache, double radius);

    std::shared_ptr<CIFilter> m_heightField;
    std::shared_ptr<CIFilter> m_blur;
    std::shared_ptr<CIFilter> m_linearToSRGB;

    // Intermediate images by radius, for the content below.
    std::map<double, CIImage> m_intermediates;
    std::optional<quint64> m_intermediatesGeneration;
    CIImage m_intermediatesContent;
};
