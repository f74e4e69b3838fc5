#pragma once

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"

#include <QImage>
#include <QRectF>

#include <memory>

// Between the application's pictures (Image, QImage) and the imaging engine.
// The engine's images have their origin at the bottom left; a QImage keeps
// its top row first: the conversions keep the picture upright, so the
// engine's pixel (0, 0) is the QImage's bottom-left pixel. Renders are 8-bit
// sRGB unless a function says otherwise. Empty and infinite extents give null
// results.

// A new picture of the rectangle's size holding the image as a CIImageRep:
// the whole extent scaled into it (the rectangle's origin is not used).
Image toNSImageFromRect(const CIImage& image, const QRectF& rect);
Image toNSImage(const CIImage& image);
// The same rendered once to pixels, through PNG (8-bit, straight alpha).
Image toNSImagePNGFromRect(const CIImage& image, const QRectF& rect);
Image toNSImagePNG(const CIImage& image);

// The extent rendered into w × h pixels (the extent's size truncated),
// 8-bit premultiplied RGBA tagged sRGB.
std::shared_ptr<BitmapImageRep> RGBABitmapImageRep(const CIImage& image);
// The same with the context's software-renderer option.
std::shared_ptr<BitmapImageRep> RGBABitmapImageRepSoftwareRender(const CIImage& image);
// New pictures holding those bitmaps.
Image toBitmapNSImage(const CIImage& image);
Image toBitmapNSImageSoftwareRenderer(const CIImage& image);
// The extent rendered into 32-bit float RGBA (premultiplied, linear light).
std::shared_ptr<BitmapImageRep> hdrGrayScaleBitmapImageRep(const CIImage& image);

// `fromRect` of the image scaled into `pixels` pixels through the context:
// the rectangle's bottom-left corner lands on the QImage's bottom-left pixel.
// Null for an empty or non-finite rectangle or a refused size.
QImage renderRectToPixels(const CIImage& image, const QRectF& fromRect, const QSize& pixels,
                          const CIContext& context = CIContext(),
                          QImage::Format format = QImage::Format_ARGB32_Premultiplied);

// An 8-bit QImage of the extent (w × h, the extent's size truncated).
QImage qImageFromCIImage(const CIImage& image);
// A QImage as an engine image with its bottom-left corner at the origin.
CIImage ciImageFromQImage(const QImage& pixels);

// Debugging aids: the first writes nothing; the second logs
// "debugQuickLookObject" and returns toNSImagePNG.
bool writeToDesktop(const CIImage& image);
Image debugQuickLookObject(const CIImage& image);
