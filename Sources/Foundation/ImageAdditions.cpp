/*
 * Finds and converts the representations of a picture, draws it, makes scaled, tinted, blurred and
 * preview versions, and keeps template pictures by name. Most new pictures start as an empty Image
 * of the target size, which gets a painter through an ImageFocus, is drawn into and is unlocked
 * before it is returned. renderedPixels supplies plain pixels without touching its source, while
 * several functions taking a changeable Image add the bitmap they make to it, so that later calls
 * find it. The template functions share three process-wide tables that are kept in step.
 */
#include "Sources/Foundation/ImageAdditions.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/CoreImage/CIImageRep.h"
#include "Platform/CoreImage/CIPainterContext.h"
#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/BitmapAdditions.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Foundation/TemplateImageCache.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMimeDatabase>

#include <algorithm>
#include <cmath>

namespace ImageAdditions {

namespace {

// These names are compared with what a representation reports as its className(), so a different
// spelling here would make the lookups find nothing.
const QString kEPSImageRep = QStringLiteral("EPSImageRep");
const QString kPICTImageRep = QStringLiteral("PICTImageRep");
const QString kSVGImageRep = QStringLiteral("GXSVGImageRep");

// The picture drawn into exactly `pixels` pixels over transparency, whatever
// representations it has; the picture is not changed.
QImage renderedPixels(const Image& image, const QSize& pixels)
{
    // The product is formed in 64 bits, since two large int sides would overflow. Up to four times
    // the picture limit is allowed.
    if (image.isNull() || pixels.isEmpty() || image.representations().empty()
        || qint64(pixels.width()) * pixels.height() > Image::maximumPixelCount() * 4)
        return QImage();
    auto bitmap = std::make_shared<BitmapImageRep>(pixels.width(), pixels.height());
    if (bitmap->isNull())
        return QImage();
    // The bitmap takes the picture's size in points while keeping its own pixel count, so drawing
    // into a rectangle of image.size() fills it whole. A picture of 100 points on 200 pixels is
    // drawn at two pixels per point.
    bitmap->setSize(image.size());
    {
        // The focus ends with this block, so painting is finished before the pixels are moved out
        // below.
        ImageFocus focus(bitmap, false);
        if (!focus || !image.drawInRect(*focus.painter(), QRectF(QPointF(0, 0), image.size())))
            return QImage();
    }
    // Plain pixels: callers decide what size in points they stand for.
    QImage pixelsOut = std::move(bitmap->mutablePixels());
    pixelsOut.setDevicePixelRatio(1.0);
    return pixelsOut;
}

// One pixel per point, the size truncated.
QSize pointPixels(const Image& image)
{
    // A size of 99.9 by 40.5 points gives 99 by 40 pixels. A side below one point gives 0, which
    // renderedPixels refuses as empty.
    return QSize(int(image.size().width()), int(image.size().height()));
}

// Drops the error text: a failed result becomes a null picture, for callers that go on to try
// something else.
Image fromResult(const Result<Image>& result)
{
    return result ? result.value() : Image();
}

// A source of a fixed pixel size as the maximum side allows, never enlarged.
QSize fittedPixels(const QSize& source, double maximumSide)
{
    // Zero, a negative number and NaN all mean that there is no limit.
    if (source.isEmpty() || !(maximumSide > 0))
        return source;
    const int longer = std::max(source.width(), source.height());
    if (longer <= maximumSide)
        return source;
    // With a limit of 1000, 4000 by 3000 becomes 1000 by 750. For 5000 by 2 the short side would
    // round from 0.4 to 0 and is raised to 1, so that the target is not empty.
    const double scale = maximumSide / longer;
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

// Decodes a picture file scaled down so that its longer side is at most
// `maximumSide` pixels (0: full size), asking the decoder to scale while it
// reads where it can. Bitmap formats only.
Image scaledBitmapFromFile(const QString& path, double maximumSide)
{
    QImageReader reader(path);
    // The orientation stored in the file is applied on reading. A quarter turn swaps the sides but
    // leaves the longer one as long as before, so the limit holds either way.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return Image();
    const QByteArray format = reader.format().toLower();
    if (format == "svg" || format == "svgz" || format == "pdf")
        return Image();
    const QSize declared = reader.size();
    // The declared size is checked before decoding, so a picture that is too large is refused
    // before memory is taken for its pixels. A format that cannot tell its size beforehand is
    // refused as well.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > Image::maximumPixelCount())
        return Image();
    const QSize target = fittedPixels(declared, maximumSide);
    if (target != declared)
        reader.setScaledSize(target);
    QImage pixels;
    if (!reader.read(&pixels) || pixels.isNull())
        return Image();
    // Untagged pictures of up to 32 bits per pixel are taken as sRGB; deeper ones keep their
    // missing tag, as their values need not be sRGB.
    if (!pixels.colorSpace().isValid() && pixels.depth() <= 32)
        pixels.setColorSpace(QColorSpace::SRgb);
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied)
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(1.0);
    return Image::imageWithQImage(pixels);
}

// Template cache identity: the picture last stored under each name, valid
// while the cache still holds the pixels stored with it.
struct TemplateHandle
{
    Image image;
    // QImage::cacheKey() of the stored pixels. Copies of a QImage share the key and changed pixels
    // get a new one, so a differing key shows that this entry is out of date.
    qint64 pixelsKey = 0;
};

// Allocated once and not destroyed, so it can still be used while other static objects go away at
// exit. No lock guards the table, so callers must not use it from several threads at once.
QHash<QString, TemplateHandle>& templateHandles()
{
    static auto* handles = new QHash<QString, TemplateHandle>;
    return *handles;
}

// Renditions of a template for ratios other than the screen's, by name and
// ratio in hundredths.
QHash<QString, QHash<int, Image>>& templateRenditions()
{
    static auto* renditions = new QHash<QString, QHash<int, Image>>;
    return *renditions;
}

// Ratios are compared as whole hundredths, which avoids exact comparison of doubles: 1.5 gives
// 150, and both 2.0 and 2.001 give 200. The clamp keeps the rounded value within 1 to 10000.
int ratioKey(double ratio)
{
    return int(std::lround(std::clamp(ratio, 0.01, 100.0) * 100.0));
}

QImage templatePixels(const Image& image)
{
    // An existing bitmap is taken with its own pixels, whatever the screen's scale.
    if (const auto bitmap = image.firstBitmapRep())
        return bitmap->pixels();
    // Pictures without a bitmap are drawn for the screen: 18 by 18 points at scale 2 become 36 by
    // 36 pixels. The ratio set below makes them measure 18 points again.
    const double scale = Image::screenScale();
    QImage pixels = renderedPixels(image, QSize(int(image.size().width() * scale), int(image.size().height() * scale)));
    if (!pixels.isNull())
        pixels.setDevicePixelRatio(scale);
    return pixels;
}

} // namespace

// ---- Representations and file types ----------------------------------------------------

bool hasAlpha(const Image& image)
{
    for (const auto& rep : image.representations()) {
        const QString name = rep->className();
        // PDF, EPS and PICT count as having alpha whatever they report, since such drawings can
        // leave parts of their page unpainted.
        if (rep->hasAlpha() || name == PDFImageRep::kClassName || name == kEPSImageRep || name == kPICTImageRep)
            return true;
    }
    return false;
}

bool hasVectorRep(const Image& image)
{
    // A PICT representation does not count as a vector here, although hasAlpha treats it
    // specially.
    return pdfRep(image) || epsRep(image) || svgRep(image);
}

std::shared_ptr<ImageRepresentation> pdfRep(const Image& image)
{
    return repWithClassName(image, PDFImageRep::kClassName);
}

std::shared_ptr<ImageRepresentation> epsRep(const Image& image)
{
    return repWithClassName(image, kEPSImageRep);
}

std::shared_ptr<ImageRepresentation> svgRep(const Image& image)
{
    return repWithClassName(image, kSVGImageRep);
}

std::shared_ptr<ImageRepresentation> repWithClassName(const Image& image, const QString& className)
{
    // The first match in the picture's order is returned. It is the picture's own object and not a
    // copy, so a change to it shows in the picture.
    for (const auto& rep : image.representations()) {
        if (rep->className() == className)
            return rep;
    }
    return nullptr;
}

QSize bestRepresentationSize(const Image& image)
{
    const auto& reps = image.representations();
    if (reps.empty())
        return QSize(0, 0);
    // A vector has no natural pixel count, so 512 by 512 stands in for it. With a PDF first, a
    // bitmap of 1024 by 1024 behind it wins and one of 256 by 256 does not; at equal area the
    // earlier size stays.
    QSize best = hasVectorRep(image) ? QSize(512, 512) : reps.front()->pixelSize();
    for (std::size_t i = 1; i < reps.size(); ++i) {
        const QSize size = reps[i]->pixelSize();
        if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
            best = size;
    }
    return best;
}

const QStringList& imageFileTypesEx()
{
    // Built on the first call and kept. Each format is entered in lower and in upper case, so a
    // mixed spelling such as "Png" is not found by a plain lookup.
    static const QStringList types = [] {
        QStringList list;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) {
            for (const QString& type : {QString::fromLatin1(format).toLower(), QString::fromLatin1(format).toUpper()}) {
                if (!list.contains(type))
                    list.append(type);
            }
        }
        // Illustrator and SVG files are read by the application's own readers
        // and always close the list.
        const QStringList own = {QStringLiteral("ai"), QStringLiteral("AI"), QStringLiteral("svg"),
                                 QStringLiteral("SVG")};
        // Qt may already list svg through a plugin; removing it first keeps the list free of
        // duplicates.
        for (const QString& type : own)
            list.removeAll(type);
        list.append(own);
        return list;
    }();
    return types;
}

const QStringList& rasterImageFileTypes()
{
    static const QStringList types = [] {
        static const QStringList vector = {QStringLiteral("PDF"), QStringLiteral("EPS"), QStringLiteral("SVG"),
                                           QStringLiteral("AI")};
        QStringList list = ImageRepresentationRegistry::imageFileTypes();
        // Compared in upper case, so both spellings of a vector type are removed.
        list.removeIf([](const QString& type) { return vector.contains(type.toUpper()); });
        return list;
    }();
    return types;
}

Image imageNamedEx(const QString& name)
{
    if (name.isEmpty())
        return Image();
    Image image = Image::imageNamed(name);
    if (!image.isNull())
        return image;
    // The name is now read as a path inside the resources folder. It must lead to a regular file,
    // so the name of a folder gives a null picture.
    const Result<QString> path = ApplicationFolders::resolveInside(ApplicationFolders::bundleResourcesPath(), name);
    if (!path || !QFileInfo(path.value()).isFile())
        return Image();
    image = fromResult(Image::imageWithContentsOfFile(path.value()));
    if (!image.isNull())
        image.setName(name);
    return image;
}

Image bestImageFromPasteboard(const QMimeData& pasteboard)
{
    const QString pdfType = QStringLiteral("application/pdf");
    const QString tiffType = QStringLiteral("image/tiff");
    // The order is one of preference: PDF, TIFF, whatever Image itself accepts, and last Qt's own
    // image data. A format that is offered but cannot be read falls through to the next one.
    if (pasteboard.hasFormat(pdfType)) {
        if (Result<Image> pdf = Image::imageWithData(pasteboard.data(pdfType)))
            return pdf.value();
    }
    if (pasteboard.hasFormat(tiffType)) {
        if (Result<Image> tiff = Image::imageWithData(pasteboard.data(tiffType)))
            return tiff.value();
    }
    Image image;
    if (Image::canInitWithPasteboard(pasteboard))
        image = fromResult(Image::imageWithPasteboard(pasteboard));
    if (image.isNull() && pasteboard.hasImage())
        image = Image::imageWithQImage(qvariant_cast<QImage>(pasteboard.imageData()));
    if (image.isNull() || image.representations().empty())
        return Image();
    // Whatever the pasteboard held is handed on as pixels.
    const auto first = image.representations().front();
    // A first representation that is already a bitmap passes unchanged. Otherwise the picture is
    // drawn to pixels before that representation is removed, because afterwards there might be
    // nothing left to draw. The new bitmap takes over the size in points.
    if (!std::dynamic_pointer_cast<BitmapImageRep>(first)) {
        const QImage pixels = image.toQImage();
        if (pixels.isNull())
            return Image();
        image.removeRepresentation(first);
        auto bitmap = std::make_shared<BitmapImageRep>(pixels);
        bitmap->setSize(image.size());
        image.addRepresentation(bitmap);
    }
    return image;
}

// ---- Drawing ----------------------------------------------------------------------------------

void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, const QRectF& fromRect,
                 QPainter::CompositionMode operation, qreal fraction, bool respectContextFlipped)
{
    if (respectContextFlipped && Image::isFlippedPainter(painter)) {
        // Locally y up again, so the plain drawing comes out upright with its
        // lower-left corner at the point.
        painter.save();
        // The origin moves to the point before the axis is turned, so the picture is drawn at (0,
        // 0) below; passing the point again would apply the offset twice.
        painter.translate(point);
        painter.scale(1, -1);
        image.drawAtPoint(painter, QPointF(0, 0), fromRect, operation, fraction);
        painter.restore();
        return;
    }
    image.drawAtPoint(painter, point, fromRect, operation, fraction);
}

void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, const QRectF& fromRect,
                 QPainter::CompositionMode operation, bool respectContextFlipped)
{
    drawAtPoint(image, painter, point, fromRect, operation, 1.0, respectContextFlipped);
}

void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, QPainter::CompositionMode operation,
                 qreal fraction, bool respectContextFlipped)
{
    drawAtPoint(image, painter, point, QRectF(QPointF(0, 0), image.size()), operation, fraction,
                respectContextFlipped);
}

void drawAtPoint(const Image& image, QPainter& painter, const QPointF& point, QPainter::CompositionMode operation,
                 bool respectContextFlipped)
{
    drawAtPoint(image, painter, point, operation, 1.0, respectContextFlipped);
}

void drawCenterAtPoint(const Image& image, QPainter& painter, const QPointF& center, double angle, qreal fraction)
{
    const QSizeF size = image.size();
    const QPointF half(size.width() / 2, size.height() / 2);
    painter.save();
    // Together the three moves turn the picture about its centre. For 100 by 50 points centred at
    // (200, 200), the origin goes to (150, 175), the turn happens at (200, 200), and the last move
    // goes back by (50, 25) along the turned axes.
    painter.translate(center - half);
    painter.translate(half);
    // Turning by −angle is clockwise in y-up coordinates for a positive angle.
    painter.rotate(-angle * 180.0 / M_PI);
    painter.translate(-half);
    image.drawInRect(painter, QRectF(QPointF(0, 0), size), QRectF(), QPainter::CompositionMode_SourceOver, fraction,
                     false);
    painter.restore();
}

// ---- Focus and new images -------------------------------------------------------------------

ImageFocus correctedLockFocus(Image& image)
{
    // Gives a painter on the picture's own pixels. An existing bitmap is painted over with its
    // content kept; otherwise a new one with one pixel per point is added. Callers must test the
    // result, since a null picture or a side below one point gives an empty focus.
    if (image.isNull())
        return ImageFocus();
    if (auto bitmap = image.firstBitmapRep())
        return ImageFocus(bitmap, image.isFlipped());
    const QSize pixels = pointPixels(image);
    if (image.representations().empty() && (image.size().width() == 0 || image.size().height() == 0))
        return ImageFocus();
    if (pixels.isEmpty())
        return ImageFocus();
    auto bitmap = std::make_shared<BitmapImageRep>(pixels.width(), pixels.height());
    if (bitmap->isNull())
        return ImageFocus();
    // The picture and the focus hold the same bitmap, so whatever is painted appears in the
    // picture without copying it back.
    image.addRepresentation(bitmap);
    return ImageFocus(bitmap, image.isFlipped());
}

Image imageByScalingToSize(const Image& image, const QSizeF& requested, qreal fraction, bool flip,
                           bool proportionally, bool allowAnimation)
{
    if (image.isNull())
        return Image();
    const QSizeF own = image.size();
    // Nothing would change, so a copy spares the redrawing and keeps the representations as they
    // are.
    if (!flip && fraction == 1.0 && requested == own)
        return image.copy();
    QSizeF size = requested;
    // The longer side of the picture takes the requested length and the other follows: 400 by 200
    // asked for at 100 by 100 becomes 100 by 50. The request for the shorter side is not used.
    if (proportionally && own.width() != own.height() && own.width() > 0 && own.height() > 0) {
        if (own.width() > own.height())
            size = QSizeF(requested.width(), requested.width() / own.width() * own.height());
        else
            size = QSizeF(requested.height() / own.height() * own.width(), requested.height());
    }
    Image scaled(size);
    scaled.setFlipped(flip);
    // Frames are cloned and not redrawn, so a fade cannot be applied to them; with another
    // fraction an animated picture is drawn as a single one. The size in points of the new picture
    // is the one worked out above.
    if (allowAnimation && fraction == 1.0) {
        const auto best = image.bestRepresentationForRect(QRectF(QPointF(0, 0), own));
        const auto animated = std::dynamic_pointer_cast<BitmapImageRep>(best);
        if (animated && animated->frameCount() >= 2) {
            // Animated pictures keep their frames: scaling would keep only one.
            scaled.addRepresentation(animated->clone());
            return scaled;
        }
    }
    ImageFocus focus = correctedLockFocus(scaled);
    if (!focus)
        return scaled;
    focus->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Source mode writes the faded pixels in place of what is there, so their alpha lands in the
    // new bitmap unmixed.
    image.drawInRect(*focus.painter(), QRectF(QPointF(0, 0), size), QRectF(), QPainter::CompositionMode_Source,
                     fraction, false);
    focus.unlock();
    return scaled;
}

Image imageByScalingToSize(const Image& image, const QSizeF& size)
{
    return imageByScalingToSize(image, size, 1.0, false, true, true);
}

Image imageByScalingToSize(const Image& image, const QSizeF& size, qreal fraction)
{
    return imageByScalingToSize(image, size, fraction, false, true, true);
}

Image imageByFadingToFraction(const Image& image, qreal fraction)
{
    // The picture's own size is requested, so the fraction is all that can differ; a fraction of 1
    // ends in the plain copy.
    return imageByScalingToSize(image, image.size(), fraction, false, false, true);
}

Image imageWithTintColor(const Image& image, const QColor& color, const QSizeF& requested, double ratio)
{
    if (image.isNull())
        return Image();
    // The largest size the picture offers is used to ask for a representation, so that the tint
    // starts from a detailed one even when the result is small.
    const QSize best = bestRepresentationSize(image);
    const auto rep = image.bestRepresentationForRect(QRectF(0, 0, best.width(), best.height()));
    const QSizeF size = requested.isEmpty() ? image.size() : requested;
    Image tinted(size);
    if (!rep)
        return tinted;
    // A positive ratio sets the pixels per point of the result; otherwise lockFocus uses its own
    // default.
    ImageFocus focus = ratio > 0 ? tinted.lockFocus(ratio) : tinted.lockFocus();
    if (!focus)
        return tinted;
    const QRectF whole(QPointF(0, 0), size);
    Image::imageWithRepresentation(rep).drawInRect(*focus.painter(), whole, QRectF(),
                                                   QPainter::CompositionMode_SourceOver, 1.0, false);
    // With an invalid colour the picture keeps its own colours and is just redrawn at the size.
    if (color.isValid()) {
        // The colour takes the shape of the picture's opaque pixels.
        focus->setCompositionMode(QPainter::CompositionMode_SourceAtop);
        focus->fillRect(whole, color);
    }
    focus.unlock();
    return tinted;
}

Image imageTintedWithColor(const Image& image, const QColor& color)
{
    if (image.isNull())
        return Image();
    if (!color.isValid())
        return image.copy();
    const QSizeF size = image.size();
    // Writing a TIFF and reading it back flattens whatever representations there are into one
    // bitmap, so the filters below get the same kind of input from vectors and bitmaps. If that
    // fails, the caller gets a blank picture of the right size.
    const Result<Image> snapshot = Image::imageWithData(correctedTIFFRepresentation(image));
    Image tinted(size);
    if (!snapshot)
        return tinted;
    // This filter fills an unbounded plane with the colour; the rectangle given to drawImage at
    // the end limits it.
    const CIImage constant = filtered(QStringLiteral("CIConstantColorGenerator"),
                                      {{kCIInputColorKey, QVariant::fromValue(ColorAdditions::ciColor(color))}});
    // White at full intensity takes the hue out and leaves shades of grey.
    const CIImage mono = filtered(QStringLiteral("CIColorMonochrome"),
                                  {{kCIInputImageKey, QVariant::fromValue(ciImageFromQImage(snapshot->toQImage()))},
                                   {kCIInputColorKey, QVariant::fromValue(CIColor(1, 1, 1))},
                                   {kCIInputIntensityKey, 1.0}});
    // Multiplying keeps light and dark: white turns into the colour itself, black stays black, and
    // a grey of 0.5 times a component of 0.8 gives 0.4.
    const CIImage product = filtered(QStringLiteral("CIMultiplyCompositing"),
                                     {{kCIInputImageKey, QVariant::fromValue(constant)},
                                      {kCIInputBackgroundImageKey, QVariant::fromValue(mono)}});
    ImageFocus focus = tinted.lockFocus();
    if (!focus)
        return tinted;
    focus->setCompositionMode(QPainter::CompositionMode_Source);
    const QRectF whole(QPointF(0, 0), size);
    CIPainterContext(*focus.painter()).drawImage(product, whole, whole);
    focus.unlock();
    return tinted;
}

Image imageWithBackgroundColor(const Image& image, const QColor& color)
{
    if (image.isNull())
        return Image();
    Image result(image.size());
    ImageFocus focus = correctedLockFocus(result);
    if (!focus)
        return result;
    const QRectF whole(QPointF(0, 0), image.size());
    // The background has to be painted before the picture. An invalid colour paints transparency,
    // so the picture then comes out without a background.
    focus->fillRect(whole, color.isValid() ? color : QColor(Qt::transparent));
    image.drawInRect(*focus.painter(), whole, QRectF(), QPainter::CompositionMode_SourceOver, 1.0, false);
    focus.unlock();
    return result;
}

Image unmaskedImage(const Image& image)
{
    if (image.isNull())
        return Image();
    // ciImage() takes a picture it may add a bitmap to, which the const argument does not allow,
    // hence the local one. In the filter below the alpha row is zero and the bias adds 1, so a
    // pixel of alpha 0.3 comes out as 0 × 0.3 + 1 = 1.
    Image source = image;
    // Alpha 1 under the colours: un-premultiplied, alpha replaced, premultiplied again.
    const CIImage opaque = filtered(QStringLiteral("CIColorMatrix"),
                                    {{kCIInputImageKey, QVariant::fromValue(ciImage(source))},
                                     {QStringLiteral("inputAVector"), QVariant::fromValue(CIVector(0, 0, 0, 0))},
                                     {QStringLiteral("inputBiasVector"), QVariant::fromValue(CIVector(0, 0, 0, 1))}});
    return toNSImage(opaque);
}

Image imageWithSize(const Image& image, const QSizeF& size, double cornerRadius, const QColor& backgroundColor)
{
    if (image.isNull())
        return Image();
    // Just the size of the fitted rectangle is used. The result is as large as the fitted picture
    // and not as the request, so it gets no margins.
    const QRectF fit = getFitRect(image.size(), size);
    const QSizeF fitted = fit.size();
    Image rounded(fitted);
    ImageFocus focus = rounded.lockFocus();
    if (!focus)
        return rounded;
    const QRectF whole(QPointF(0, 0), fitted);
    // The filled shape has to come first: SourceAtop draws where something is already painted, so
    // on an empty canvas the picture would not appear. It is thereby cut to the rounded corners,
    // and the fill shows through its translucent parts. Without a radius the background colour is
    // not used.
    if (cornerRadius != 0) {
        const QColor fill = backgroundColor.isValid() ? backgroundColor : QColor(0, 0, 0);
        const QPainterPath path = BezierPathGlyphexAdditional::bezierPathWithRect(whole, cornerRadius).toQPainterPath();
        focus->fillPath(path, fill);
        image.drawInRect(*focus.painter(), whole, QRectF(), QPainter::CompositionMode_SourceAtop, 1.0, false);
    } else {
        image.drawInRect(*focus.painter(), whole, QRectF(), QPainter::CompositionMode_SourceOver, 1.0, false);
    }
    focus.unlock();
    return rounded;
}

Image imageByApplyingDarkBlurEffect(const Image& image, double radius, const QSizeF& size)
{
    if (image.isNull())
        return Image();
    // Flattened as in imageTintedWithColor, but a failure gives a null picture here and not a
    // blank one.
    const Result<Image> snapshot = Image::imageWithData(correctedTIFFRepresentation(image));
    if (!snapshot)
        return Image();
    const CIImage source = ciImageFromQImage(snapshot->toQImage());
    // The blur spreads over the picture's edges and leaves them translucent; the black laid
    // beneath makes them opaque again.
    const CIImage blurred = filtered(QStringLiteral("CIGaussianBlur"),
                                     {{kCIInputImageKey, QVariant::fromValue(source)}, {kCIInputRadiusKey, radius}});
    const CIImage black = filtered(QStringLiteral("CIConstantColorGenerator"),
                                   {{kCIInputColorKey, QVariant::fromValue(CIColor(0, 0, 0))}});
    const CIImage over = filtered(QStringLiteral("CISourceOverCompositing"),
                                  {{kCIInputImageKey, QVariant::fromValue(blurred)},
                                   {kCIInputBackgroundImageKey, QVariant::fromValue(black)}});
    // The black plane has no bounds, so the result must be cut to a finite size before it can
    // become pixels. The cut starts at the origin and takes the requested size, so a size beyond
    // the picture's shows black there.
    const CIImage cropped = over.imageByCroppingToRect(QRectF(QPointF(0, 0), size));
    // Moves white to a grey of 0.32 and the other tones down with it, while black stays black.
    const CIImage darkened = filtered(QStringLiteral("CIWhitePointAdjust"),
                                      {{kCIInputImageKey, QVariant::fromValue(cropped)},
                                       {kCIInputColorKey, QVariant::fromValue(CIColor(0.32, 0.32, 0.32))}});
    const auto rep = CIImageRep::imageRepWithCIImage(darkened);
    return rep ? Image::imageWithRepresentation(rep) : Image();
}

Image imageFromCGImageRef(const QImage& pixels, Image destination, const QRectF& rect)
{
    // Without pixels the destination comes back unchanged, even when it is null itself.
    if (pixels.isNull())
        return destination;
    // A missing destination is made with one point per pixel of the source.
    if (destination.isNull())
        destination = Image(QSizeF(pixels.width(), pixels.height()));
    ImageFocus focus = correctedLockFocus(destination);
    if (focus) {
        QImage plain = pixels;
        // With a ratio of 2, a source 200 pixels wide would count as 100 points; resetting it on a
        // copy makes one pixel one point and leaves the caller's image alone.
        plain.setDevicePixelRatio(1.0);
        Image::imageWithQImage(plain).drawInRect(*focus.painter(), rect, QRectF(),
                                                 QPainter::CompositionMode_SourceOver, 1.0, false);
        focus.unlock();
    }
    return destination;
}

Image imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& size, bool asIcon)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || size.isEmpty())
        return Image();
    // Fractions are cut off, but a side stays at least 1, so 0.5 becomes 1 and the box cannot be
    // empty.
    const QSize box(std::max(1, int(size.width())), std::max(1, int(size.height())));

    // The picture itself, decoded small where the format allows; vector
    // pictures drawn at the preview's size.
    QImage preview;
    if (info.isFile()) {
        // The cheap way comes first: decoding to about the size needed. Vector files and whatever
        // else it refuses go through the general reader, which loads the picture in full.
        Image picture = scaledBitmapFromFile(path, std::max(box.width(), box.height()));
        if (picture.isNull())
            picture = fromResult(Image::imageWithContentsOfFile(path));
        if (!picture.isNull() && !picture.size().isEmpty()) {
            // The fitted sides are rounded and raised to at least 1, so a very long, thin picture
            // still has a row of pixels to show.
            const QRectF fit = getFitRect(picture.size(), QSizeF(box), picture.firstBitmapRep() == nullptr);
            preview = renderedPixels(picture, QSize(std::max(1, int(std::lround(fit.width()))),
                                                    std::max(1, int(std::lround(fit.height())))));
        }
    }
    // Folders get here as well as files that could not be read as pictures.
    if (preview.isNull()) {
        // No picture: the file type's icon from the desktop's theme.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        // The icon of the exact type is tried first and that of its general kind second; a theme
        // with neither gives a null picture.
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull())
            return Image();
        preview = icon.pixmap(box).toImage();
        if (preview.isNull())
            return Image();
        // The theme may deliver a pixmap with more pixels than the box on a dense screen. With the
        // ratio reset, its pixels are compared with the box and scaled down, keeping the
        // proportions.
        preview.setDevicePixelRatio(1.0);
        if (preview.size() != box)
            preview = preview.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (preview.format() != QImage::Format_ARGB32_Premultiplied)
        preview = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // This form keeps the preview's own proportions, so it can be smaller than the requested size
    // in one direction.
    if (!asIcon)
        return Image::imageWithQImage(preview);

    // As an icon: the preview centred on a canvas of exactly the size, with a
    // thin frame so that white pictures stand out from a white background.
    QImage canvas(box, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setColorSpace(QColorSpace::SRgb);
    {
        // The painter lives in its own block because it must finish before the canvas is handed
        // on.
        QPainter painter(&canvas);
        // Whole-number halves: a preview 75 wide in a box of 100 starts at 12 and leaves 13 on the
        // right.
        const QRect place((box.width() - preview.width()) / 2, (box.height() - preview.height()) / 2,
                          preview.width(), preview.height());
        painter.drawImage(place, preview);
        painter.setPen(QPen(QColor(0, 0, 0, 64), 1));
        // A one-pixel pen runs centred on its line, so moving the line in by half a pixel puts the
        // frame on the outermost pixels of the preview instead of between two rows.
        painter.drawRect(QRectF(place).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return Image::imageWithQImage(canvas);
}

Image imageFromPathArray(const QStringList& paths)
{
    // The first file that can be read wins; the errors of those before it are dropped.
    for (const QString& path : paths) {
        const Result<Image> image = Image::imageWithContentsOfFile(path);
        if (image)
            return image.value();
    }
    return Image();
}

Image imageWithSourceURL(const QUrl& url, const QSizeF& thumbnailSize)
{
    // Addresses that are not local files are refused, so nothing is fetched.
    if (!url.isLocalFile())
        return Image();
    const double scale = Image::screenScale();
    // The thumbnail size is in points: 128 by 96 at scale 2 allows a longer side of 256 pixels. A
    // size of zero sets no limit, and the picture is decoded in full.
    const double maximumSide = std::max(scale * thumbnailSize.width(), scale * thumbnailSize.height());
    return scaledBitmapFromFile(url.toLocalFile(), maximumSide);
}

// ---- Bitmaps and conversions -----------------------------------------------------------------

std::shared_ptr<BitmapImageRep> bitmapImageRep(const Image& image)
{
    // Looks without converting, so a picture that holds just vectors gives null.
    return image.firstBitmapRep();
}

std::shared_ptr<BitmapImageRep> bitmapImageRepNative(const Image& image)
{
    // Unlike bitmap(), this leaves the picture as it is: a bitmap made here belongs to the caller,
    // and another call makes a new one.
    if (auto bitmap = image.firstBitmapRep())
        return bitmap;
    const QImage pixels = image.toQImage();
    if (pixels.isNull())
        return nullptr;
    auto bitmap = std::make_shared<BitmapImageRep>(pixels);
    bitmap->setSize(image.size());
    return bitmap;
}

namespace {

// Makes sure the picture holds a bitmap of at least the given size and alpha kind to draw into.
// One that is large enough is reused; otherwise a new one takes its place, and the old content is
// not carried over.
std::shared_ptr<BitmapImageRep> minimumBitmap(Image& image, quint32 width, quint32 height, bool premultipliedAlpha,
                                              bool tagSrgb)
{
    if (image.isNull())
        return nullptr;
    if (image.representations().size() >= 2)
        qCWarning(lcFoundation) << "Warning! Image with multiple representations.";
    const auto existing = image.firstBitmapRep();
    if (existing && quint32(existing->pixelsWide()) >= width && quint32(existing->pixelsHigh()) >= height
        && existing->isPremultiplied() == premultipliedAlpha) {
        // A reused bitmap still holds its former pixels. For the premultiplied kind the requested
        // part is cleared, and what lies beyond it is left.
        if (premultipliedAlpha)
            BitmapAdditions::clearRect(existing->mutablePixels(), QRectF(0, 0, width, height));
        // The bitmap may be larger than the request, so this marks the part in use: asking for 100
        // by 80 from 256 by 256 marks 100 by 80.
        image.setAlignmentRect(QRectF(0, 0, width, height));
        return existing;
    }
    // The sides grow separately and do not shrink: 300 by 100 with a request for 200 by 200 gives
    // 300 by 200. A later request for either size then fits the same bitmap.
    const qint64 w = std::max<qint64>(existing ? existing->pixelsWide() : 0, width);
    const qint64 h = std::max<qint64>(existing ? existing->pixelsHigh() : 0, height);
    // The checks run in 64 bits before the sides are narrowed to int; a quint32 can exceed what
    // int holds.
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX || w * h > Image::maximumPixelCount() * 4)
        return nullptr;
    auto bitmap = std::make_shared<BitmapImageRep>(
        int(w), int(h), premultipliedAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (bitmap->isNull())
        return nullptr;
    // Without a colour space the values count as plain numbers, and no colour conversion is
    // applied to them.
    if (!tagSrgb)
        bitmap->mutablePixels().setColorSpace(QColorSpace());
    // The old bitmap goes first, so that firstBitmapRep() finds the new one from now on.
    if (existing)
        image.removeRepresentation(existing);
    image.addRepresentation(bitmap);
    image.setSize(bitmap->size());
    image.setAlignmentRect(QRectF(QPointF(0, 0), bitmap->size()));
    return bitmap;
}

} // namespace

std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinWidth(Image& image, quint32 width, quint32 height,
                                                           bool premultipliedAlpha)
{
    return minimumBitmap(image, width, height, premultipliedAlpha, true);
}

std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinSize(Image& image, const QSizeF& size)
{
    // Converting a negative, NaN or too large double to quint32 is undefined, so these become 0. A
    // side of 0 asks for nothing: an existing bitmap of the right kind meets it, and without one
    // the result is null.
    const auto side = [](double v) { return v > 0 && v < 4294967295.0 ? quint32(std::floor(v)) : 0u; };
    return bitmapImageRepWithMinWidth(image, side(size.width()), side(size.height()));
}

std::shared_ptr<BitmapImageRep> bitmapImageRepWithMinWidth2(Image& image, quint32 width, quint32 height,
                                                            bool premultipliedAlpha)
{
    // Differs from bitmapImageRepWithMinWidth in leaving a newly made bitmap without a colour
    // space. A reused one keeps the tag it has.
    return minimumBitmap(image, width, height, premultipliedAlpha, false);
}

std::shared_ptr<BitmapImageRep> hdrGrayscaleImageRep(const Image& image)
{
    const QSize pixels = pointPixels(image);
    const QImage drawn = renderedPixels(image, pixels);
    if (drawn.isNull())
        return nullptr;
    // Luminance in linear light of the picture over black (the bitmap has no
    // alpha, so what is transparent reads as black).
    QImage linear = drawn.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    // The weights below hold for linear light, so the conversion has to come before the sum.
    // Floats keep the dark tones that 8 bits would lose in linear form.
    linear.convertToColorSpace(QColorSpace::SRgbLinear);
    QImage gray(pixels, QImage::Format_RGBX32FPx4);
    if (gray.isNull())
        return nullptr;
    for (int y = 0; y < pixels.height(); ++y) {
        const float* in = reinterpret_cast<const float*>(linear.constScanLine(y));
        float* out = reinterpret_cast<float*>(gray.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Four floats make a pixel, so pixel 3 starts at index 12. The weights add up to 1:
            // white gives 1 and pure green 0.7152. As the colours are premultiplied,
            // half-transparent white counts as 0.5.
            const float value = 0.2126f * in[4 * x] + 0.7152f * in[4 * x + 1] + 0.0722f * in[4 * x + 2];
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = value;
            out[4 * x + 3] = 1.0f;
        }
    }
    gray.setColorSpace(QColorSpace::SRgbLinear);
    auto bitmap = std::make_shared<BitmapImageRep>(gray);
    // The fourth float is filler and must not be taken for transparency.
    bitmap->setAlpha(false);
    return bitmap;
}

std::shared_ptr<BitmapImageRep> bitmap(Image& image)
{
    // An existing bitmap is returned whatever its size, so the larger capture of vectors below
    // happens just when there is none.
    if (auto existing = image.firstBitmapRep())
        return existing;
    if (image.isNull() || image.representations().empty())
        return nullptr;
    std::shared_ptr<BitmapImageRep> made;
    if (hasVectorRep(image)) {
        // Vectors are captured large enough for any texture or mask use: the
        // longer side 1024 points.
        const QSizeF own = image.size();
        if (!(own.width() > 0) || !(own.height() > 0))
            return nullptr;
        // 600 by 300 has r = 2 and becomes 1024 by 512; 300 by 600 has r = 0.5 and becomes 512 by
        // 1024. A square takes the second form and becomes 1024 by 1024.
        const double r = own.width() / own.height();
        const QSizeF size = r > 1 ? QSizeF(1024, 1024 / r) : QSizeF(r * 1024, 1024);
        Image canvas(size);
        {
            // The focus must end with this block before the canvas's bitmap is taken out below.
            ImageFocus focus = canvas.lockFocus();
            if (!focus)
                return nullptr;
            image.drawInRect(*focus.painter(), QRectF(QPointF(0, 0), size), QRectF(),
                             QPainter::CompositionMode_SourceOver, 1.0, false);
        }
        made = canvas.firstBitmapRep();
    } else {
        const QImage pixels = renderedPixels(image, pointPixels(image));
        if (pixels.isNull())
            return nullptr;
        made = std::make_shared<BitmapImageRep>(pixels);
        made->setSize(image.size());
    }
    if (!made || made->isNull())
        return nullptr;
    // Kept in the picture, so the next call finds it and does not draw again.
    image.addRepresentation(made);
    return made;
}

QImage cgImage(Image& image)
{
    // Like bitmap(), but vectors are drawn at one pixel per point too. The result is added to the
    // picture, so the order of calls matters: a vector picture asked here first has that bitmap,
    // and bitmap() then finds it and skips its larger capture.
    if (const auto existing = image.firstBitmapRep())
        return existing->pixels();
    const QImage pixels = renderedPixels(image, pointPixels(image));
    if (pixels.isNull())
        return QImage();
    auto made = std::make_shared<BitmapImageRep>(pixels);
    made->setSize(image.size());
    image.addRepresentation(made);
    return made->pixels();
}

CIImage ciImage(Image& image)
{
    // May add a bitmap to the picture, as bitmap() does.
    const auto pixels = bitmap(image);
    if (!pixels)
        return CIImage();
    QImage plain = pixels->pixels();
    return ciImageFromQImage(plain);
}

CIImage ciImageWithOptions(Image& image, const QVariantMap& options)
{
    Q_UNUSED(options);
    return ciImage(image);
}

CIImage ciImage2(Image& image)
{
    // Draws afresh at one pixel per point on each call and adds nothing to the picture, in
    // contrast to ciImage().
    return ciImageFromQImage(renderedPixels(image, pointPixels(image)));
}

QByteArray correctedTIFFRepresentation(const Image& image)
{
    // The picture is drawn anew at one pixel per point, so the TIFF holds a single flat image even
    // when the picture has several representations.
    const QImage pixels = renderedPixels(image, pointPixels(image));
    if (pixels.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // Writing fails when Qt has no TIFF writer installed; callers see an empty array and must test
    // for it.
    if (!writer.write(pixels))
        return QByteArray();
    return data;
}

// ---- Template-image cache ---------------------------------------------------------------------

Image templateImageNamed(const QString& name)
{
    // The cache of pixels decides whether a name exists. The handles beside it remember the Image
    // those pixels came from, which lets the original picture be returned and not a mere wrapping
    // of its pixels.
    const QHash<QString, QImage>& cache = templateImageCache();
    QHash<QString, TemplateHandle>& handles = templateHandles();
    const auto found = cache.constFind(name);
    if (found == cache.constEnd()) {
        // The name has left the cache, so its handle would keep a picture alive for nothing.
        handles.remove(name);
        return Image();
    }
    const auto handle = handles.constFind(name);
    // Equal keys show that the cache still holds the pixels stored together with this picture.
    if (handle != handles.constEnd() && handle->pixelsKey == found->cacheKey())
        return handle->image;
    // Stored by someone who went round us: wrap the pixels once.
    const Image image = Image::imageWithQImage(found.value());
    handles.insert(name, TemplateHandle{image, found->cacheKey()});
    return image;
}

void setTemplateName(const Image& image, const QString& name)
{
    if (image.isNull() || name.isEmpty())
        return;
    const QImage pixels = templatePixels(image);
    if (pixels.isNull())
        return;
    QHash<QString, QImage>& cache = templateImageCache();
    QHash<QString, TemplateHandle>& handles = templateHandles();
    // A picture is cached under one name at most.
    for (auto it = cache.begin(); it != cache.end();) {
        const auto handle = handles.constFind(it.key());
        // The handle is trusted just while its key matches the cached pixels; an outdated one says
        // nothing about what is stored now.
        const bool samePicture = handle != handles.constEnd() && handle->pixelsKey == it->cacheKey()
                                 && handle->image.isSameImage(image);
        if (samePicture || it->cacheKey() == pixels.cacheKey()) {
            // The handle is removed while the iterator can still supply the name; erase() then
            // returns the next valid position.
            handles.remove(it.key());
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    cache.remove(name);
    cache.insert(name, pixels);
    // The cached copy shares the key of `pixels`, so the handle matches it at the next lookup.
    handles.insert(name, TemplateHandle{image, pixels.cacheKey()});
}

Image templateImageNamed(const QString& name, double ratio)
{
    // The screen's own ratio belongs to the main cache, with its handles. Other ratios are read
    // from the table of renditions; value() gives a null picture for an unknown name or ratio and
    // adds no entry.
    if (ratioKey(ratio) == ratioKey(Image::screenScale()))
        return templateImageNamed(name);
    return templateRenditions().value(name).value(ratioKey(ratio));
}

void setTemplateName(const Image& image, const QString& name, double ratio)
{
    if (ratioKey(ratio) == ratioKey(Image::screenScale())) {
        setTemplateName(image, name);
        return;
    }
    // A rendition replaces an earlier one of the same name and ratio. Unlike in the main cache,
    // one picture may stay here under several names.
    if (!image.isNull() && !name.isEmpty())
        templateRenditions()[name].insert(ratioKey(ratio), image);
}

void clearTemplateImagesCache()
{
    // The three tables are emptied together, so that no rendition for another ratio outlives the
    // main picture of its name.
    templateImageCache().clear();
    templateHandles().clear();
    templateRenditions().clear();
}

bool writeToDesktop(const Image& image, const QString& name)
{
    Q_UNUSED(image);
    Q_UNUSED(name);
    return false;
}

} // namespace ImageAdditions
