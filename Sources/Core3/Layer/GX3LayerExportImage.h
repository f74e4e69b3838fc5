#pragma once

#include <QRectF>

#include <optional>

class GX3Layer;
class CIImage;
class Image;
class QPainter;
class QRegion;
class QTransform;
class ZNLock;

// The pictures of a finished layer outside the live canvas.
struct GX3LayerExport
{
    // ---- Export image ----
    //
    // Every picture of a finished layer outside the live canvas: raster and
    // folder export, depth maps, PDF and EPS output, previews. Images are the
    // imaging engine's (include Platform/CoreImage/CIImage.h to use them),
    // pictures the platform's Image (Platform/Graphics/Image.h).

    // Drawing modes: what an export draws. The export side sets one just
    // before a call and puts 0 back right after it.
    static constexpr qint32 kDrawingModeWhole = 0;
    static constexpr qint32 kDrawingModeWithoutGlow = 3;
    static constexpr qint32 kDrawingModeGlowOnly = 4;
    static constexpr qint32 kDrawingModeDepthMap = 5;

    // Renders the layer with all its effects at `scale` output pixels per
    // document unit. Compose mode (`composeImage` not null): the layer placed
    // in output pixel space and composited over `composeImage` with its blend
    // mode; returns the new composite for the next layer. Direct mode
    // (`composeImage` null): the layer draws itself into `context`, whose
    // coordinates are output pixels with y up (an ImageFocus painter, or one
    // set up with FlippedCoordinates::setUpPainter), as vectors where it can
    // so that PDF output stays vector; returns null, except in depth-map mode
    // where it returns the depth image instead of drawing. The context's
    // state is left as it was found.
    //
    // `rect` is the output rectangle in pixels, used by 3D layers only. An
    // invisible layer returns `composeImage` as it is. A layer that has
    // nothing to draw (no size, no style, a scale that is not a positive
    // number) leaves the background unchanged too, so that a chain of layers
    // never loses what lies below. Any thread; all exports of the process
    // are serialised by renderLock().
    //
    // A 3D layer with something to show whose render fails is left out the
    // same way; `notRendered`, when given, is then set to true (and left
    // alone otherwise), so that a caller for which a missing layer is a
    // wrong picture (a movie frame) can stop instead.
    static CIImage exportImageWithRect(GX3Layer& layer, const QRectF& rect, double scale, const class CIImage& composeImage,
                                      class QPainter* context = nullptr, bool* notRendered = nullptr);

    // What a composition step changes (see exportComposedWithFootprint).
    struct Footprint
    {
        // Output pixels outside this rectangle are the background's own.
        QRectF changed;
        // Every picture of the layer is laid on by plain source-over: the
        // layer composed over a transparent background, then laid over any
        // background, gives that background composed with the layer.
        bool sourceOver = true;
    };
    // Compose mode of exportImageWithRect (`composeImage` not null), telling
    // also where the result can differ from `composeImage` and how the layer
    // is laid on, so that a caller may compose large documents layer by
    // layer over each layer's own area.
    // With `wanted` (output pixels), the result is right there only: the
    // layer's own picture is drawn only as far as those pixels need it.
    static CIImage exportComposedWithFootprint(GX3Layer& layer, const QRectF& rect, double scale,
                                               const class CIImage& composeImage, Footprint& footprint,
                                               bool* notRendered = nullptr, const QRegion* wanted = nullptr);
    // A layer's pictures are blended on sRGB-encoded values, as the canvas
    // blends them; a caller that lays pictures on by itself (see Footprint)
    // keeps its working picture in those values: blendingValues() takes an
    // export's picture to them, linearValues() back to the engine's light.
    static CIImage blendingValues(const class CIImage& image);
    static CIImage linearValues(const class CIImage& image);
    // The 2D style drawn into a new bitmap at `scale` pixels per point (one
    // bitmap pixel per image point, whatever the screen), covering the
    // style's drawing bounds with glow; its pixel (0, 0) is the bounds'
    // origin times the scale. In depth-map mode the style's depth picture.
    // Null for a 3D layer, empty bounds, or a bitmap too large to allocate.
    // With a region (bitmap pixels, y up from the bitmap's bottom-left),
    // only the pixels inside it are drawn, the others left transparent.
    static Image sampleImageWithScale(GX3Layer& layer, double scale);
    static Image sampleImageWithScale(GX3Layer& layer, double scale, const QRegion& within);
    // The output rectangle (at `scale` pixels per point) outside which a 2D
    // layer's composed pictures leave every pixel alone, reckoned without
    // drawing anything: empty for a layer that draws nothing, none for a
    // 3D layer (only its render tells).
    static std::optional<QRectF> composedReach(const GX3Layer& layer, double scale);
    // Whether the layer can be drawn as vectors into PDF or EPS output.
    static bool canBeVector(const GX3Layer& layer);
    // Whether the layer contributes to a depth map: every 3D layer, a 2D
    // layer whose style says so.
    static bool hasDepthMap(const GX3Layer& layer);
    // The process-wide recursive lock every visible layer's export holds from
    // start to end. Taken before the layer's own lock or the 3D-engine lock.
    static class ZNLock& renderLock();

private:
    // The 2D style's drawing bounds with every effect it shows, in points
    // around the layer's own rectangle at the origin.
    static QRectF drawingBounds2D(const GX3Layer& layer);
    // The layer's own pixels (from the drawing bounds' origin) into output
    // space.
    static QTransform placement2D(const GX3Layer& layer, const QRectF& bounds, double scale);
    static CIImage exportImage3D(GX3Layer& layer, const QRectF& rect, double scale, const CIImage& composeImage,
                                 QPainter* context, bool* notRendered, Footprint* footprint = nullptr);
    static CIImage exportImage2D(GX3Layer& layer, double scale, const CIImage& composeImage, QPainter* context,
                                 Footprint* footprint = nullptr, const QRegion* wanted = nullptr);
};
