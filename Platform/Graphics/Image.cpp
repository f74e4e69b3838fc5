/*
 * Loads pictures, picks the representation that suits a drawing, draws it and keeps the table of
 * named pictures. An Image is a handle on a shared Data block, and copy() makes an independent
 * one. The loaders for files, bytes and pasteboards ask ImageRepresentationRegistry for a kind,
 * let it decode, then apply the pixel limit. Drawing chooses one representation by the device
 * pixels needed, converts from the picture's y-up points to the representation's top-left origin
 * and lets it paint. lockFocus and toQImage render other representations into a bitmap through
 * that same drawing path.
 */
#include "Platform/Graphics/Image.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsLogging.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScreen>

#include <algorithm>
#include <cmath>

// A handle without this block is the null picture: getters answer with empty values and setters do
// nothing.
struct Image::Data
{
    // In points, not pixels. Representations have their own sizes and are scaled to this one when
    // drawn.
    QSizeF size;
    bool flipped = false;
    // While this is false the alignment rectangle follows the size, including later changes to it.
    bool hasAlignmentRect = false;
    QRectF alignmentRect;
    QString name;
    // Order matters: firstBitmapRep takes the first bitmap in the list, and lockFocus and toQImage
    // build on that one.
    std::vector<std::shared_ptr<ImageRepresentation>> representations;
};

namespace {

// Pictures registered by name. Never released (pictures may still be asked
// for while the process winds down); main thread only.
QHash<QString, Image>& namedImages()
{
    static auto* table = new QHash<QString, Image>;
    return *table;
}

Result<Image> imageFromKind(const ImageRepresentationKind& kind, const QByteArray& data)
{
    Result<std::shared_ptr<ImageRepresentation>> rep = kind.fromData(data);
    if (!rep)
        return Result<Image>::failure(rep.error());
    // A kind can report success and still hand over a null pointer. Let through, it would become a
    // null picture inside a successful result.
    if (!rep.value())
        return Result<Image>::failure(QStringLiteral("The picture cannot be read."));
    return Image::imageWithRepresentation(std::move(rep).value());
}

// Refuses pictures above the pixel limit whatever kind made them.
Result<Image> checkedSize(Result<Image> image)
{
    if (!image)
        return image;
    for (const auto& rep : image->representations()) {
        // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
        if (qint64(rep->pixelsWide()) * rep->pixelsHigh() > Image::maximumPixelCount())
            return Result<Image>::failure(QStringLiteral("The picture is too large (%1 × %2 pixels).")
                                              .arg(rep->pixelsWide())
                                              .arg(rep->pixelsHigh()));
    }
    return image;
}

// PostScript is a programming language: reading it needs an interpreter,
// and none that is safe to run on files from outside is part of the
// application. EPS pictures are refused with a message that says so.
QString postScriptRefusal(const QString& what)
{
    return QStringLiteral("EPS pictures cannot be opened: “%1” needs a PostScript interpreter.").arg(what);
}

bool isPostScript(const QByteArray& data)
{
    // Plain PostScript, or the binary EPS header with a preview.
    return data.startsWith("%!PS") || data.startsWith(QByteArray("\xC5\xD0\xD3\xC6", 4));
}

} // namespace

Image::Image() = default;

Image::Image(std::shared_ptr<Data> d) : m_d(std::move(d)) {}

// Has a size but nothing to draw until a representation is added or lockFocus creates a bitmap.
Image::Image(const QSizeF& size) : m_d(std::make_shared<Data>())
{
    m_d->size = size;
}

Image Image::imageWithQImage(const QImage& pixels)
{
    if (pixels.isNull())
        return Image();
    return imageWithRepresentation(std::make_shared<BitmapImageRep>(pixels));
}

Image Image::imageWithRepresentation(std::shared_ptr<ImageRepresentation> representation)
{
    if (!representation)
        return Image();
    // The size has to be read here, before the next line moves the pointer away.
    Image image(representation->size());
    image.addRepresentation(std::move(representation));
    return image;
}

qint64 Image::maximumFileSize()
{
    // Far above any picture a design uses; a bound on what a hostile file
    // can make us read.
    return qint64(512) * 1024 * 1024;
}

qint64 Image::maximumPixelCount()
{
    return BitmapImageRep::maximumPixelCount();
}

Result<Image> Image::imageWithContentsOfFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return Result<Image>::failure(QStringLiteral("There is no picture file at “%1”.").arg(path));
    // Checked before opening, so an oversized file is refused without reading any of it.
    if (info.size() > maximumFileSize())
        return Result<Image>::failure(QStringLiteral("The picture file “%1” is too large.").arg(info.fileName()));
    const QString extension = info.suffix().toLower();
    if (extension == QLatin1String("eps") || extension == QLatin1String("epsf") || extension == QLatin1String("ps"))
        return Result<Image>::failure(postScriptRefusal(info.fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<Image>::failure(
            QStringLiteral("The picture file “%1” cannot be read: %2").arg(info.fileName(), file.errorString()));
    const QByteArray data = DeviceReading::readAtMost(file, maximumFileSize());
    // The file may have grown since its size was asked for, so what was actually read is measured
    // too.
    if (data.size() > maximumFileSize())
        return Result<Image>::failure(QStringLiteral("The picture file “%1” is too large.").arg(info.fileName()));

    // The extension names the kind; a file whose bytes say otherwise (a JPEG
    // saved as .png) is read as what its bytes are.
    QString firstError;
    if (const auto kind = ImageRepresentationRegistry::kindForFileType(extension)) {
        Result<Image> image = checkedSize(imageFromKind(*kind, data));
        if (image)
            return image;
        firstError = image.error();
        // A second attempt is worth making when the bytes point to another kind. With the same
        // kind, or none, the first error stands.
        const auto byData = ImageRepresentationRegistry::kindForData(data);
        if (!byData || byData->className == kind->className)
            return image;
    }
    Result<Image> image = imageWithData(data);
    // If both attempts fail, the error from the kind the extension named is the one reported. With
    // an unknown extension there is no such error, and the second one goes out.
    if (!image && !firstError.isEmpty())
        return Result<Image>::failure(firstError);
    return image;
}

Result<Image> Image::imageWithData(const QByteArray& data)
{
    if (data.isEmpty())
        return Result<Image>::failure(QStringLiteral("The picture is empty."));
    if (data.size() > maximumFileSize())
        return Result<Image>::failure(QStringLiteral("The picture is too large."));
    const auto kind = ImageRepresentationRegistry::kindForData(data);
    if (!kind) {
        // Asked after no registered kind has claimed the bytes; it chooses the message, since the
        // picture is refused either way.
        if (isPostScript(data))
            return Result<Image>::failure(postScriptRefusal(QStringLiteral("The picture")));
        return Result<Image>::failure(QStringLiteral("The picture's format is not one that can be read."));
    }
    return checkedSize(imageFromKind(*kind, data));
}

bool Image::canInitWithPasteboard(const QMimeData& pasteboard)
{
    return ImageRepresentationRegistry::kindForPasteboard(pasteboard) != nullptr;
}

Result<Image> Image::imageWithPasteboard(const QMimeData& pasteboard)
{
    const auto kind = ImageRepresentationRegistry::kindForPasteboard(pasteboard);
    if (!kind)
        return Result<Image>::failure(QStringLiteral("The pasteboard holds no picture."));
    Result<std::shared_ptr<ImageRepresentation>> rep = kind->fromPasteboard(pasteboard);
    if (!rep)
        return Result<Image>::failure(rep.error());
    if (!rep.value())
        return Result<Image>::failure(QStringLiteral("The pasteboard's picture cannot be read."));
    // Pasteboard pictures come under the same pixel limit as those from files.
    return checkedSize(imageWithRepresentation(std::move(rep).value()));
}

Image Image::imageNamed(const QString& name)
{
    if (name.isEmpty())
        return Image();
    QHash<QString, Image>& table = namedImages();
    const auto found = table.constFind(name);
    // Later requests get the picture already loaded, not a second reading of the file.
    if (found != table.constEnd())
        return found.value();

    // An image resource of the bundle: the name as it is when it has a
    // readable extension, else the name with each readable extension.
    const QString folder = ApplicationFolders::bundleResourcesPath();
    if (folder.isEmpty())
        return Image();
    const QStringList types = ImageRepresentationRegistry::imageFileTypes();
    QStringList candidates;
    // With png and jpg readable, in that order, "logo" tries logo.png and logo.jpg, while
    // "logo.png" tries logo.png, logo.png.png and logo.png.jpg.
    if (types.contains(QFileInfo(name).suffix().toLower()))
        candidates.append(name);
    for (const QString& type : types)
        candidates.append(name + QLatin1Char('.') + type);
    for (const QString& candidate : candidates) {
        const Result<QString> path = ApplicationFolders::resolveInside(folder, candidate);
        // Ends the whole search, unlike a missing or unreadable file, which moves on to the next
        // candidate.
        if (!path)
            return Image(); // the name leaves the bundle
        if (!QFileInfo(path.value()).isFile())
            continue;
        Result<Image> image = imageWithContentsOfFile(path.value());
        if (!image) {
            qCWarning(lcGraphicsImage) << "Bundle image could not be read:" << candidate << image.error();
            continue;
        }
        Image loaded = image.value();
        // Naming it puts it in the table, where the next call finds it. Failures are not
        // remembered, so an unknown name is searched for again on every call.
        loaded.setName(name);
        return loaded;
    }
    return Image();
}

double Image::screenScale()
{
    // Screens belong to a GUI application. A process with a plain core application, or none yet,
    // gets 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

Image Image::copy() const
{
    if (!m_d)
        return Image();
    // This copies the list of pointers, so both pictures share their representations until the
    // loop below clones them.
    auto d = std::make_shared<Data>(*m_d);
    // A name belongs to one picture. If the copy kept it, renaming the copy would take the
    // original's entry out of the table.
    d->name.clear();
    for (auto& rep : d->representations)
        rep = rep->clone();
    return Image(std::move(d));
}

QSizeF Image::size() const
{
    return m_d ? m_d->size : QSizeF();
}

// Changes the size in points and leaves the pixels alone, so the same representations are drawn
// larger or smaller.
void Image::setSize(const QSizeF& size)
{
    if (m_d)
        m_d->size = size;
}

bool Image::isFlipped() const
{
    return m_d && m_d->flipped;
}

// Passed on to the focus by lockFocus. drawInRect does not consult it and goes by the painter's
// orientation.
void Image::setFlipped(bool flipped)
{
    if (m_d)
        m_d->flipped = flipped;
}

QRectF Image::alignmentRect() const
{
    if (!m_d)
        return QRectF();
    return m_d->hasAlignmentRect ? m_d->alignmentRect : QRectF(QPointF(0, 0), m_d->size);
}

void Image::setAlignmentRect(const QRectF& rect)
{
    if (!m_d)
        return;
    m_d->hasAlignmentRect = true;
    m_d->alignmentRect = rect;
}

QString Image::name() const
{
    return m_d ? m_d->name : QString();
}

bool Image::setName(const QString& name)
{
    if (!m_d)
        return false;
    QHash<QString, Image>& table = namedImages();
    if (!name.isEmpty()) {
        // A name held by another picture is refused and nothing changes; giving a picture the name
        // it already has succeeds.
        const auto holder = table.constFind(name);
        if (holder != table.constEnd() && !holder->isSameImage(*this))
            return false;
    }
    // Comes before the name changes, because the old name is the key. Otherwise the picture could
    // still be found under it.
    if (!m_d->name.isEmpty())
        table.remove(m_d->name);
    m_d->name = name;
    // The table keeps its own handle, so a named picture stays alive until it is renamed. An empty
    // name just takes it out.
    if (!name.isEmpty())
        table.insert(name, *this);
    return true;
}

const std::vector<std::shared_ptr<ImageRepresentation>>& Image::representations() const
{
    // Static, so that the reference returned for a null picture stays valid.
    static const std::vector<std::shared_ptr<ImageRepresentation>> none;
    return m_d ? m_d->representations : none;
}

void Image::addRepresentation(std::shared_ptr<ImageRepresentation> representation)
{
    if (!m_d || !representation)
        return;
    m_d->representations.push_back(std::move(representation));
}

void Image::removeRepresentation(const std::shared_ptr<ImageRepresentation>& representation)
{
    if (!m_d)
        return;
    auto& reps = m_d->representations;
    // Compares pointers, not contents, and removes every entry that refers to this very object.
    reps.erase(std::remove(reps.begin(), reps.end(), representation), reps.end());
}

std::shared_ptr<BitmapImageRep> Image::firstBitmapRep() const
{
    for (const auto& rep : representations()) {
        if (auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(rep))
            return bitmap;
    }
    return nullptr;
}

// Prefers the smallest bitmap with enough pixels, then the first vector, then the largest bitmap.
// For 100 by 100 points at scale 2, bitmaps 100, 200 and 400 pixels square lead to the 200 one. A
// single representation is returned untested.
std::shared_ptr<ImageRepresentation> Image::bestRepresentationForRect(const QRectF& rect,
                                                                      const QTransform& transform) const
{
    const auto& reps = representations();
    if (reps.empty())
        return nullptr;
    if (reps.size() == 1)
        return reps.front();
    // Under a rotation this is the bounding box of the turned rectangle, so it asks for somewhat
    // more pixels than the picture covers.
    const QSizeF needed = transform.mapRect(rect).size();
    std::shared_ptr<ImageRepresentation> smallestCovering, largest, vector;
    for (const auto& rep : reps) {
        if (rep->isVector()) {
            if (!vector)
                vector = rep;
            continue;
        }
        const qint64 area = qint64(rep->pixelsWide()) * rep->pixelsHigh();
        if (!largest || area > qint64(largest->pixelsWide()) * largest->pixelsHigh())
            largest = rep;
        // The small allowance absorbs rounding in the transform: a need of 200.0000001 pixels is
        // still met by 200.
        if (rep->pixelsWide() + 1e-6 >= needed.width() && rep->pixelsHigh() + 1e-6 >= needed.height()
            && (!smallestCovering || area < qint64(smallestCovering->pixelsWide()) * smallestCovering->pixelsHigh()))
            smallestCovering = rep;
    }
    if (smallestCovering)
        return smallestCovering;
    if (vector)
        return vector;
    return largest;
}

bool Image::isFlippedPainter(const QPainter& painter)
{
    // Device y grows downwards, so a positive determinant means the painter's axes are not
    // mirrored. A y-up painter with scale (1, -1) has determinant -1, and rotation leaves the sign
    // alone.
    return painter.deviceTransform().determinant() > 0;
}

bool Image::drawInRect(QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                       QPainter::CompositionMode operation, qreal fraction, bool respectFlipped) const
{
    if (!m_d || rect.isEmpty() || !painter.isActive())
        return false;
    const QSizeF size = m_d->size;
    // Negated comparisons refuse NaN as well; both values are divisors below.
    if (!(size.width() > 0) || !(size.height() > 0))
        return false;
    const QRectF from = fromRect.isEmpty() ? QRectF(QPointF(0, 0), size) : fromRect;
    // Measures the whole picture at the scale the part is drawn at. A 50 by 50 part of a 100 by
    // 100 picture drawn into 200 by 200 device pixels needs a representation of 400 by 400.
    const auto rep = bestRepresentationForRect(QRectF(QPointF(0, 0), size),
                                               QTransform::fromScale(rect.width() / from.width(),
                                                                     rect.height() / from.height())
                                                   * painter.deviceTransform());
    if (!rep)
        return false;

    // The part in the representation's terms: its own points, top-left
    // origin (the picture's are bottom-left, y up).
    const double rx = rep->size().width() / size.width();
    const double ry = rep->size().height() / size.height();
    // In y-up coordinates bottom() is the part's upper edge. With a picture 100 high, a
    // representation 200 high and a part from y 10 to 40, the source starts at (100 - 40) * 2 =
    // 120 and is 60 high.
    const QRectF source(from.x() * rx, (size.height() - from.bottom()) * ry, from.width() * rx, from.height() * ry);

    painter.save();
    painter.setCompositionMode(operation);
    // Multiplied, so that an opacity already set on the painter still counts.
    painter.setOpacity(painter.opacity() * fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Representations draw top edge at rect.top(), which is upright on a
    // painter growing downwards. Elsewhere the picture's bottom goes to the
    // lower y of `rect`: mirror `rect` onto itself.
    if (!(respectFlipped && isFlippedPainter(painter))) {
        // Together the two steps map y to top + bottom - y. A rectangle from 20 to 50 sends 20 to
        // 50 and 50 to 20, so it covers the same place upside down.
        painter.translate(0, rect.top() + rect.bottom());
        painter.scale(1, -1);
    }
    const bool drawn = rep->drawRectInRect(painter, source, rect);
    painter.restore();
    return drawn;
}

bool Image::drawAtPoint(QPainter& painter, const QPointF& point, const QRectF& fromRect,
                        QPainter::CompositionMode operation, qreal fraction) const
{
    if (!m_d)
        return false;
    const QRectF from = fromRect.isEmpty() ? QRectF(QPointF(0, 0), m_d->size) : fromRect;
    // The target has the size of the part itself, so one point of the picture covers one unit of
    // the painter.
    return drawInRect(painter, QRectF(point, from.size()), from, operation, fraction, false);
}

ImageFocus Image::lockFocus()
{
    return lockFocus(screenScale());
}

ImageFocus Image::lockFocus(double ratio)
{
    if (!m_d)
        return ImageFocus();
    // An existing bitmap is drawn on at its own resolution; ratio plays no part then.
    if (auto bitmap = firstBitmapRep())
        return ImageFocus(bitmap, m_d->flipped);
    const QSizeF size = m_d->size;
    if (!(size.width() >= 1) || !(size.height() >= 1))
        return ImageFocus();
    const double scale = std::isfinite(ratio) && ratio > 0 ? ratio : screenScale();
    // Fractions of a pixel are cut off: 10.5 points at scale 1.5 give 15 pixels, not 15.75.
    auto bitmap = std::make_shared<BitmapImageRep>(int(size.width() * scale), int(size.height() * scale));
    if (bitmap->isNull())
        return ImageFocus();
    // Gives the bitmap the picture's size in points, so its extra pixels mean resolution and not a
    // larger picture.
    bitmap->setSize(size);
    // Drawing goes over the picture as it is, and the drawn bitmap then
    // stands for the whole picture.
    if (!m_d->representations.empty()) {
        {
            // The inner block ends this focus before the bitmap is given to the one returned
            // below.
            ImageFocus seed(bitmap, false);
            // Has to happen before the old representations are cleared, since they are the source.
            // The bitmap is not in the list yet, so it cannot be chosen as its own source.
            drawInRect(*seed.painter(), QRectF(QPointF(0, 0), size));
        }
        m_d->representations.clear();
    }
    m_d->representations.push_back(bitmap);
    return ImageFocus(bitmap, m_d->flipped);
}

QImage Image::toQImage(double scale) const
{
    if (!m_d)
        return QImage();
    // Returned with the pixels it has; scale matters when there is no bitmap and one must be
    // rendered.
    if (const auto bitmap = firstBitmapRep())
        return bitmap->pixels();
    const QSizeF size = m_d->size;
    if (m_d->representations.empty() || !(scale > 0))
        return QImage();
    const int w = int(size.width() * scale);
    const int h = int(size.height() * scale);
    // The product is taken in 64 bits, and rendering may use up to four times the pixel count
    // allowed for a loaded picture.
    if (w < 1 || h < 1 || qint64(w) * h > maximumPixelCount() * 4)
        return QImage();
    // Not added to the picture, unlike the bitmap lockFocus makes, so a later call renders afresh
    // at its own scale.
    auto bitmap = std::make_shared<BitmapImageRep>(w, h);
    if (bitmap->isNull())
        return QImage();
    bitmap->setSize(size);
    {
        // The focus goes out of scope before the pixels are read below.
        ImageFocus focus(bitmap, false);
        if (!focus || !drawInRect(*focus.painter(), QRectF(QPointF(0, 0), size)))
            return QImage();
    }
    return bitmap->pixels();
}
