#pragma once

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIKernel.h"

#include <QSizeF>

#include <optional>

// What the application's filter chains need around an image.

// The output of the named filter from its defaults and `inputs`; an empty
// image when no filter has the name.
CIImage filtered(const QString& name, const QVariantMap& inputs);

// Turned `degrees` clockwise about the centre of the square (0, 0, s, s), s
// being the smaller side of the extent, and cropped to that square. Only
// the extent's size counts, not its origin.
CIImage imageAfterRotate(const CIImage& image, double degrees);

// The image centred on a margin of background colour (opaque black when
// none): a (width + dx) x (height + dy) rectangle at the origin with the
// image moved by (dx/2, dy/2) over it.
CIImage expandedWithFactor(const CIImage& image, const QSizeF& factor, const std::optional<CIColor>& background);

// `kernel` over the image's extent with one argument, a clamping sampler of
// the image; each destination rectangle reads the same rectangle.
CIImage imageByApplyingKernel(const CIImage& image, const CIKernel& kernel);

// The image's chain rendered once into 8-bit sRGB pixels and started anew
// from them, at the origin: filters applied afterwards read those pixels,
// not the whole chain. The bitmap is w x h, the extent's size truncated.
CIImage renderedImage(const CIImage& image);
// The same; every render of the engine runs on the processor.
CIImage softwareRenderedImage(const CIImage& image);
// The same at 16-bit floating-point precision (linear, premultiplied).
CIImage hdrGrayScaleRendered(const CIImage& image);

// One white pixel at the origin, the same object on every call: a neutral input.
CIImage image1x1();
