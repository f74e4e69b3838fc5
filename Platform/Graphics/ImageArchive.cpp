/*
 * Converts between pictures and two archive formats: keyed archives, read and written, and
 * sequential ones, which are read. Both readers check the archive's size, find the encoded bitmap
 * inside and pass its bytes to imageWithEncodedData, which checks the dimensions before and after
 * decoding. On the keyed path, coders registered with KeyedArchiver translate between archived
 * objects and the plain values ArchivedPicture and ArchivedBitmapRep, so they must be registered
 * before an archive is read or written. Failures travel back as the error of a Result.
 */
#include "Platform/Graphics/ImageArchive.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Graphics/BitmapImageRep.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <mutex>

namespace {

// These names are used for both writing and matching on reading, so changing one makes archives
// already written under the old name unreadable.
const QString kImageClass = QStringLiteral("NSImage");
const QString kBitmapClass = QStringLiteral("NSBitmapImageRep");
const QString kRepresentationsKey = QStringLiteral("NSReps");
const QString kBitmapDataKey = QStringLiteral("NSTIFFRepresentation");
const QString kSizeKey = QStringLiteral("NSSize");
const QString kFlagsKey = QStringLiteral("NSImageFlags");

// The flags a picture archived by the platform carries (cache by default,
// data retained); readers never rely on them.
constexpr qint64 kArchivedImageFlags = 0x20c00000;

// Parses "{w, h}", so "{128, 72.5}" gives 128 × 72.5. Text of another form, or a side that is
// zero, negative or above 1e6, gives a default QSizeF. That is invalid, which
// imageFromKeyedArchive takes as "keep the bitmap's own size".
QSizeF sizeFromString(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QSizeF();
    // The pattern admits character runs that are no numbers, such as "1e" or "--", so the
    // conversions have to report success themselves.
    bool okW = false, okH = false;
    const double w = match.captured(1).toDouble(&okW);
    const double h = match.captured(2).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 || w > 1e6 || h > 1e6)
        return QSizeF();
    return QSizeF(w, h);
}

// The inverse of sizeFromString. Twelve significant digits keep fractional points, and exponents
// that 'g' may produce are accepted by the parser's pattern.
QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width(), 0, 'g', 12).arg(size.height(), 0, 'g', 12);
}

// Both keyed entry points call this first. The once flag makes repeated or concurrent calls
// register the two coders a single time, and later callers wait until that registration has
// finished.
void registerImageCoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveCoder bitmap;
        bitmap.className = kBitmapClass;
        bitmap.classes = {kBitmapClass, QStringLiteral("NSImageRep"), QStringLiteral("NSObject")};
        bitmap.type = QMetaType::fromType<ArchivedBitmapRep>();
        bitmap.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            encoder.encodeBytes(kBitmapDataKey, value.value<ArchivedBitmapRep>().encoded);
        };
        bitmap.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<QByteArray> encoded = decoder.decodeBytes(kBitmapDataKey);
            if (!encoded)
                return Result<QVariant>::failure(encoded.error());
            return QVariant::fromValue(ArchivedBitmapRep{*encoded});
        };
        KeyedArchiver::registerCoder(std::move(bitmap));

        ArchiveCoder image;
        image.className = kImageClass;
        image.type = QMetaType::fromType<ArchivedPicture>();
        image.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const ArchivedPicture picture = value.value<ArchivedPicture>();
            encoder.encodeInt(kFlagsKey, kArchivedImageFlags);
            encoder.encodeString(kSizeKey, stringFromSize(picture.size));
            // An array of pairs [kind, representation], kind 0 the representation itself.
            encoder.encodeObject(kRepresentationsKey,
                                 QVariant(QVariantList{QVariant(QVariantList{
                                     QVariant(qint64(0)), QVariant::fromValue(ArchivedBitmapRep{picture.encoded})})}));
        };
        image.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            // The bitmap class is listed beside the array classes because the representations are
            // nested inside the arrays being decoded.
            const QStringList parts{kBitmapClass, QStringLiteral("NSArray"), QStringLiteral("NSMutableArray")};
            Result<QVariant> list = decoder.decodeObject(kRepresentationsKey, parts);
            if (!list)
                return Result<QVariant>::failure(list.error());
            if (list->typeId() != QMetaType::QVariantList)
                return Result<QVariant>::failure(QStringLiteral("NSImage: \"NSReps\" is no array"));
            const QVariantList representations = list->toList();
            ArchivedPicture picture;
            if (decoder.containsValueForKey(kSizeKey)) {
                Result<QString> size = decoder.decodeString(kSizeKey);
                // A size that can't be read doesn't fail the picture: the field stays invalid and
                // the bitmap's own size applies later.
                if (size)
                    picture.size = sizeFromString(*size);
            }
            for (const QVariant& entry : representations) {
                // A pair [kind, representation]; kind 0 holds the representation itself.
                const QVariantList pair = entry.toList();
                // The kind number is not examined. An entry that is not a list converts to an
                // empty one, so a representation stored directly, without a pair, is tested as it
                // stands. The first bitmap found wins, and other entries are passed over.
                const QVariant rep = pair.size() == 2 ? pair.at(1) : entry;
                if (rep.metaType() == QMetaType::fromType<ArchivedBitmapRep>()) {
                    picture.encoded = rep.value<ArchivedBitmapRep>().encoded;
                    return QVariant::fromValue(picture);
                }
            }
            return Result<QVariant>::failure(QStringLiteral("NSImage: no bitmap representation"));
        };
        KeyedArchiver::registerCoder(std::move(image));
    });
}

// Tells whether a TIFF signature, in either byte order, or a PNG signature stands at the position.
// Eight bytes are enough for the longest of them, and shorter data simply doesn't match.
// QByteArrayLiteral keeps the embedded zero bytes; as a plain C string, "MM\0*" would shrink to
// "MM" and match far more.
bool startsLikeBitmap(const QByteArray& bytes, qsizetype at)
{
    const QByteArray head = bytes.mid(at, 8);
    return head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*"))
           || head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

} // namespace

namespace ImageArchive {

Result<Image> imageWithEncodedData(const QByteArray& encoded)
{
    if (encoded.isEmpty())
        return Result<Image>::failure(QStringLiteral("Picture: no data"));
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size without decoding the pixels, so an oversized bitmap is turned
    // away before memory is allocated for it.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return Result<Image>::failure(QStringLiteral("Picture: unreadable bitmap"));
    // Both limits matter: 8192 × 2048 is exactly 16,777,216 pixels and passes, while 8192 × 8192
    // satisfies the side limit but has four times the allowed area.
    if (declared.width() > maximumSide || declared.height() > maximumSide
        || qint64(declared.width()) * declared.height() > maximumPixels)
        return Result<Image>::failure(
            QStringLiteral("Picture: %1 × %2 pixels is too large").arg(declared.width()).arg(declared.height()));
    Result<std::shared_ptr<BitmapImageRep>> rep = BitmapImageRep::imageRepWithData(encoded, maximumPixels);
    if (!rep)
        return Result<Image>::failure(rep.error());
    // The limits were applied to the declared size, so a decoded bitmap of another size is
    // rejected rather than accepted on a check that didn't cover it.
    if ((*rep)->pixels().size() != declared)
        return Result<Image>::failure(QStringLiteral("Picture: the bitmap is not the size it declares"));
    return Image::imageWithRepresentation(*rep);
}

Result<Image> imageFromKeyedArchive(const QByteArray& data)
{
    // Comes before parsing, so an oversized archive costs no decoding work.
    if (data.size() > maximumArchiveBytes)
        return Result<Image>::failure(QStringLiteral("Picture archive of %1 bytes is too large").arg(data.size()));
    registerImageCoders();
    KeyedUnarchiverLimits limits;
    limits.maxDepth = 16;
    limits.maxObjects = 4096;
    limits.maxBytes = maximumArchiveBytes;
    Result<QVariant> root = KeyedUnarchiver::unarchive(
        data,
        {kImageClass, kBitmapClass, QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"),
         QStringLiteral("NSNumber"), QStringLiteral("NSString"), QStringLiteral("NSData"), QStringLiteral("NSColor")},
        limits);
    if (!root)
        return Result<Image>::failure(root.error());
    // The class list also admits arrays, strings and other parts as objects, so a well-formed
    // archive may still have a root that isn't a picture.
    if (root->metaType() != QMetaType::fromType<ArchivedPicture>())
        return Result<Image>::failure(QStringLiteral("Picture archive: the root is no picture"));
    const ArchivedPicture picture = root->value<ArchivedPicture>();
    Result<Image> decoded = imageWithEncodedData(picture.encoded);
    if (!decoded)
        return decoded;
    Image image = *decoded;
    // Sets the size in points and leaves the pixel count alone: a 200 × 100 pixel bitmap archived
    // with "{100, 50}" comes back with two pixels per point.
    if (picture.size.isValid())
        image.setSize(picture.size);
    return image;
}

Result<QByteArray> keyedArchiveWithImage(const Image& image)
{
    if (image.isNull())
        return Result<QByteArray>::failure(QStringLiteral("Picture archive: no picture"));
    registerImageCoders();
    QImage pixels;
    // Prefers the stored bitmap, which keeps its full resolution. A picture without one, such as a
    // vector picture, is drawn at one pixel per point.
    if (std::shared_ptr<BitmapImageRep> rep = image.firstBitmapRep())
        pixels = rep->pixels();
    else
        pixels = image.toQImage();
    if (pixels.isNull())
        return Result<QByteArray>::failure(QStringLiteral("Picture archive: the picture has no pixels"));
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // LZW-compressed: a preview's file is read whenever a list shows it.
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);
    if (!writer.write(pixels))
        return Result<QByteArray>::failure(QStringLiteral("Picture archive: TIFF encoding failed"));
    // The size in points travels beside the TIFF, so reading restores it whatever the pixel
    // dimensions are.
    return KeyedArchiver::archivedData(QVariant::fromValue(ArchivedPicture{image.size(), tiff}));
}

Result<Image> imageFromSequentialArchive(const QByteArray& data)
{
    // The root object must be an NSImage; its bitmap representation keeps
    // the picture as the bytes of a TIFF (or PNG), a typed byte array of the
    // representation or of the data object inside it.
    if (data.size() > maximumArchiveBytes)
        return Result<Image>::failure(QStringLiteral("Picture archive of %1 bytes is too large").arg(data.size()));
    static const QSet<QByteArray> allowed{"NSImage",  "NSImageRep", "NSBitmapImageRep", "NSData",   "NSMutableData",
                                          "NSArray",  "NSMutableArray", "NSColor",       "NSObject"};
    SequentialArchive::SequentialLimits limits;
    limits.maxBytes = maximumArchiveBytes;
    limits.maxDepth = 16;
    limits.maxObjects = 4096;
    Result<std::vector<SequentialArchive::SequentialObject>> objects = SequentialArchive::objectsFromArchivedData(data, allowed, limits);
    if (!objects)
        return Result<Image>::failure(objects.error());
    // The root is expected as the first object of the list.
    if (objects->front().className != kImageClass.toLatin1())
        return Result<Image>::failure(QStringLiteral("Sequential archive: the root is no NSImage"));
    // The bitmap representations in stream order, each with what it holds.
    const std::vector<SequentialArchive::SequentialObject>& all = *objects;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].className != kBitmapClass.toLatin1())
            continue;
        // Searches breadth first from the representation through child indices, so its own byte
        // arrays are tried before those of a data object inside it. The reference taken below
        // points into the object list, not into this queue, and therefore survives the erase and
        // the insert.
        std::vector<int> pending{int(i)};
        while (!pending.empty()) {
            const SequentialArchive::SequentialObject& object = all[std::size_t(pending.front())];
            pending.erase(pending.begin());
            // The first array with a known signature decides the outcome: if it fails to decode,
            // that error is returned and no later candidate is tried.
            for (const QByteArray& bytes : object.byteArrays)
                if (startsLikeBitmap(bytes, 0))
                    return imageWithEncodedData(bytes);
            pending.insert(pending.end(), object.children.begin(), object.children.end());
        }
    }
    return Result<Image>::failure(QStringLiteral("Sequential archive: no bitmap in the NSImage"));
}

Result<Image> imageFromArchive(const QByteArray& data)
{
    // Property lists are recognised by their binary form or, after leading white space, by an XML
    // opening. Everything else goes to the sequential reader, so unrecognised data gets its error
    // from there.
    if (PropertyList::isBinary(data) || data.trimmed().startsWith("<?xml") || data.trimmed().startsWith("<plist"))
        return imageFromKeyedArchive(data);
    return imageFromSequentialArchive(data);
}

} // namespace ImageArchive
