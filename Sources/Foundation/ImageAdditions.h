#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QMimeData;

// The application's additions to images: questions about representations,
// the importable file types, upright and rotated drawing, drawing into an
// image at one pixel per point, new images (scaled, faded, tinted, over a
// colour, rounded, darkened and blurred, unmasked, file previews and
// thumbnails), bitmaps of a minimum size, conversions to pixels and to the
// imaging engine, and the process-wide cache of template images.
//
// Functions that say they add or remove a representation change the picture
// (every handle on it sees the change); all others leave it as it is. Nothing
// here raises: what cannot be made is a null Image, a null representation or
// an empty list. Drawing happens on the painter given, in its coordinates.
namespace ImageAdditions {

// ---- Representations and file types -----------------------------------------------

// True when any representation has alpha or is a PDF, EPS or PICT one.
bool hasAlpha(const Image& image);
// A PDF, EPS or SVG representation is present.
bool hasVectorRep(const Image& image);
std::shared_ptr<ImageRepresentation> pdfRep(const Image& image); // "PDFImageRep"
std::shared_ptr<ImageRepresentation> epsRep(const Image& image); // "EPSImageRep"
std::shared_ptr<ImageRepresentation> svgRep(const Image& image); // "GXSVGImageRep"
// The first representation whose class name is exactly `className`.
std::shared_ptr<ImageRepresentation> repWithClassName(const Image& image, const QString& className);
// The first representation's pixel size (512 × 512 when the picture has a
// vector representation), replaced by each later representation whose
// pixel area is strictly larger. 0 × 0 without representations.
QSize bestRepresentationSize(const Image& image);

// The file extensions accepted for import: those the image reader reads
// (each in lower and upper case), followed by "ai", "AI", "svg", "SVG".
// Made once.
const QStringList& imageFileTypesEx();
// The readable picture types in their order, without every type whose upper
// case is "PDF", "EPS", "SVG" or "AI". Made once.
const QStringList& rasterImageFileTypes();

// The picture registered under the name or the bundle's image resource of
// that name (Image::imageNamed); else the bundle's resource of exactly that
// file name, registered under the name. Null when none is found; names that
// leave the bundle's resources find nothing.
Image imageNamedEx(const QString& name);

// Null when the pasteboard holds no picture; else the PDF when there is one,
// else the TIFF, else the pasteboard's picture as a bitmap.
Image bestImageFromPasteboard(const QMimeData& pasteboard);

// ---- Drawing --------------------------------------------------------------------------

// The part `fromRect` of the picture with its lower-left corner at `point`.
// With `respectContextFlipped` on a painter whose coordinates grow
// downwards, the point is still the lower-left corner on the device and the
// picture stays upright; otherwise the picture is drawn as it is at the point.
void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, const QRectF& fromRect,
                 QPainter::CompositionMode operation, qreal fraction, bool respectContextFlipped);
void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, const QRectF& fromRect,
                 QPainter::CompositionMode operation, bool respectContextFlipped);
void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, QPainter::CompositionMode operation,
                 qreal fraction, bool respectContextFlipped);
void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, QPainter::CompositionMode operation,
                 bool respectContextFlipped);
// The whole picture centred on `center`, turned by `angle` radians
// (clockwise on a y-up painter for a positive angle), source over.
void drawCenterAtPoint(const Image& image, QPainter& painter, const QPointF& center, double angle,
                       qreal fraction = 1.0);

// ---- Focus and new images ---------------------------------------------------------------

// Drawing into the picture's first bitmap representation; without one, a new
// transparent sRGB bitmap of the size in points (truncated) in pixels is
// added, so drawing lands at one pixel per point on any screen. Invalid for a
// picture without representations whose width or height is 0. The focus ends
// with unlock() (correctedUnlockFocus) or when it is destroyed.
ImageFocus correctedLockFocus(Image& image);

// A new picture of `size` (reduced to the picture's aspect ratio when
// `proportionally` and the picture is not square) with the picture drawn
// into it at `fraction` opacity, smoothly; `flip` turns it upside down. The
// same size, fraction 1 and no flip give a copy. With `allowAnimation` and
// fraction 1, an animated bitmap (2 frames or more) is kept unscaled.
Image imageByScalingToSize(const Image& image, const QSizeF& size, qreal fraction, bool flip, bool proportionally,
                           bool allowAnimation);
Image imageByScalingToSize(const Image& image, const QSizeF& size);
Image imageByScalingToSize(const Image& image, const QSizeF& size, qreal fraction);
// The picture at its own size, drawn at `fraction` opacity.
Image imageByFadingToFraction(const Image& image, qreal fraction);

// A new picture of `size` (empty: the picture's own) showing the picture,
// filled with `color` where it is opaque (source atop); an invalid colour
// leaves it untinted. Its pixels are `ratio` per point (the ratio of the
// device it will be drawn on; 0: the screen's).
Image imageWithTintColor(const Image& image, const QColor& color, const QSizeF& size = QSizeF(), double ratio = 0);
// The picture's luminance multiplied by the colour, through the imaging
// engine; a copy for an invalid colour.
Image imageTintedWithColor(const Image& image, const QColor& color);
// A new picture of the same size: the colour, with the picture over it.
Image imageWithBackgroundColor(const Image& image, const QColor& color);
// The picture without its transparency: alpha set to 1 under its colours.
Image unmaskedImage(const Image& image);
// The picture fitted into `size` (its aspect ratio kept); with a radius, on
// a rounded rectangle of the background colour (invalid: opaque black), the
// corners left transparent; with radius 0, drawn alone.
Image imageWithSize(const Image& image, const QSizeF& size, double cornerRadius,
                    const QColor& backgroundColor = QColor(0, 0, 0));
// Blurred by `radius`, over black, cropped to (0, 0, size) and darkened.
Image imageByApplyingDarkBlurEffect(const Image& image, double radius, const QSizeF& size);
// The pixels drawn into `rect` of `destination`, or of a new picture of the
// pixels' size when `destination` is null; returns that picture.
Image imageFromCGImageRef(const QImage& pixels, Image destination, const QRectF& rect);
// A preview of the file fitted into `size`: the picture itself for
// pictures, else the file type's icon. With `asIcon` the preview sits
// framed in a canvas of exactly `size`. Null for an empty path or a missing
// file.
Image imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool asIcon);
// The first path whose picture loads.
Image imageFromPathArray(const QStringList& paths);
// A thumbnail of the picture file whose longer side is at most
// screen scale × the larger of the size's sides (never enlarged), decoded
// at that size where the format allows; one bitmap representation, the
// picture's size its pixel size. Null when the file gives no picture.
Image imageWithSourceURL(const QUrl& url, const QSizeF& thumbnailSize);

// ---- Bitmaps and conversions --------------------------------------------------------------

// The first bitmap representation, or null.
std::shared_ptr<BitmapImageRep> bitmapImageRep(const Image& image);
// bitmapImageRep, else a bitmap of the picture's pixels (not added).
std::shared_ptr<BitmapImageRep> bitmapImageRepNative(const Image& image);
// A bitmap of at least width × height pixels as the picture's first bitmap
// (reused and, premultiplied, its lower-left width × height cleared; or
// replaced by a new transparent one, non-premultiplied ARGB32 when
// `premultipliedAlpha` is false). The picture's size and alignment follow
// it. Logs "Warning! Image with multiple representations." for pictures of
// two or more representations.
std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinWidth(Image& image, quint32 width, quint32 height,
                                                           bool premultipliedAlpha = true);
std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinSize(Image& image, const QSizeF& size);
// The same, a new bitmap carrying no colour-space tag.
std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinWidth2(Image& image, quint32 width, quint32 height,
                                                            bool premultipliedAlpha);
// A new one-channel float bitmap of the picture's size (truncated): the
// picture's luminance, no alpha, linear. Held as RGBX32FPx4 with the three
// colour samples equal (Qt has no one-sample float format). Not added.
std::shared_ptr<BitmapImageRep> hdrGrayscaleImageRep(const Image& image);
// bitmapImageRep when there is one; else a bitmap made and added: for vector
// pictures a rendering whose longer side is 1024 points, else the picture's
// pixels.
std::shared_ptr<BitmapImageRep> bitmap(Image& image);
// The pixels of the first bitmap representation; else a bitmap of the
// picture's pixels is added and its pixels returned. Null when none can be made.
QImage cgImage(Image& image);
// The picture as an image of the imaging engine, from `bitmap`.
CIImage ciImage(Image& image);
// The same; options are accepted for callers that pass them.
CIImage ciImageWithOptions(Image& image, const QVariantMap& options);
// The picture captured at the screen scale s, into (size / s) points.
CIImage ciImage2(Image& image);
// TIFF data of the picture with as many pixels as it has points.
QByteArray correctedTIFFRepresentation(const Image& image);

// ---- Template-image cache (main thread) -----------------------------------------------------

// The picture cached under the name, or null. Successive calls give the same
// picture while the entry stands.
Image templateImageNamed(const QString& name);
// Caches the picture under the name, after removing every entry that holds
// it and the entry under the name.
void setTemplateName(const Image& image, const QString& name);
// The rendition for a device pixel ratio kept under the name, or null: the
// cache keeps one rendition of a name per ratio besides the screen's.
Image templateImageNamed(const QString& name, double ratio);
void setTemplateName(const Image& image, const QString& name, double ratio);
// Empties the cache, renditions for every ratio included (windows do so
// when their appearance changes).
void clearTemplateImagesCache();

// Debugging aid: writes nothing.
bool writeToDesktop(const Image& image, const QString& name = QString());

} // namespace ImageAdditions
