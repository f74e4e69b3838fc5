/*
 * Turns vector paths, fonts, paragraph alignments and styled text into keyed archives and back. A
 * coder for a value type pairs an encode lambda, which writes named keys, with a decode lambda,
 * which checks what it reads and returns a failure result instead of a partly built value. The
 * coders have to be registered before an archive is written or read, so the archiving and
 * unarchiving functions at the end trigger the one-time registration themselves. Reading then goes
 * through one shared template that applies an allow-list of classes and checks the type of the
 * root value. Styled text nests the other coders: its attribute dictionaries can hold fonts and
 * paragraph styles, which are decoded before the runs that refer to them are put together.
 */
#include "Sources/Core3/Content/Core3ArchiveCoders.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Core3/Content/GXShape.h"

#include <QFont>
#include <QFontDatabase>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// ---- Paths ------------------------------------------------------------------------------
//
// "NSWindingRule": 0 non-zero, 1 even-odd. "NSSegments": the elements in
// order, each one kind byte (0 move, 1 line, 2 curve, 3 close) followed by
// its points (1, 1, 3, 0) as pairs of little-endian doubles; a curve's
// points in the order first control point, second control point, end.

const QString kWindingRule = QStringLiteral("NSWindingRule");
const QString kSegments = QStringLiteral("NSSegments");
// Millions of elements, far more than any outline a layer stores; a larger
// block is refused before it becomes a path several times its size.
constexpr qsizetype kMaxSegmentBytes = qsizetype(64) * 1024 * 1024;

// Writes the bit pattern of the double, so the value survives exactly, and fixes the byte order
// whatever the host uses: 1.0 becomes 00 00 00 00 00 00 F0 3F.
void appendDouble(QByteArray& bytes, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[8];
    qToLittleEndian(bits, buffer);
    bytes.append(buffer, 8);
}

// Reads eight bytes without a bounds check; decodeSegments makes sure they are there first. The
// address need not be aligned, which matters because the kind bytes push the points to odd
// offsets.
double readDouble(const char* data)
{
    const quint64 bits = qFromLittleEndian<quint64>(data);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The numeric value of the element type goes into the archive as the kind byte, so reordering that
// enumeration would change the meaning of stored paths.
QByteArray encodeSegments(const BezierPath& path)
{
    QByteArray bytes;
    // An estimate of one kind byte and one 16-byte point per element. A curve needs 49 bytes and a
    // close only 1, so the array may still grow or stay partly unused.
    bytes.reserve(path.elementCount() * 17);
    for (const BezierPath::Element& element : path.elements()) {
        bytes.append(char(element.type));
        for (int i = 0; i < pointCount(element.type); ++i) {
            appendDouble(bytes, element.points[size_t(i)].x());
            appendDouble(bytes, element.points[size_t(i)].y());
        }
    }
    return bytes;
}

// Rebuilds a path by replaying its elements, and gives up at the first one that is malformed. An
// empty block is valid and gives an empty path. The winding rule is not part of the block; the
// caller sets it afterwards.
Result<BezierPath> decodeSegments(const QByteArray& bytes)
{
    using R = Result<BezierPath>;
    if (bytes.size() > kMaxSegmentBytes)
        return R::failure(QStringLiteral("NSBezierPath: %1 bytes of elements is more than a path may hold").arg(bytes.size()));
    BezierPath path;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype offset = 0;
    qsizetype index = 0;
    while (offset < size) {
        // Going through quint8 keeps the kind between 0 and 255. With a signed char, a byte such
        // as 0xFF would become -1, pass the upper limit test below and be cast to an element type
        // that does not exist.
        const int kind = int(quint8(data[offset++]));
        if (kind > int(BezierPathElement::ClosePath))
            return R::failure(QStringLiteral("NSBezierPath: unknown element kind %1 at element %2").arg(kind).arg(index));
        const auto type = BezierPathElement(kind);
        const int count = pointCount(type);
        // Checked before any point is read, since readDouble does not look at the end of the data.
        // A curve needs 48 bytes after its kind byte; a close needs none and passes even as the
        // very last byte.
        if (size - offset < qsizetype(count) * 16)
            return R::failure(QStringLiteral("NSBezierPath: element %1 is cut short").arg(index));
        QPointF points[3];
        for (int i = 0; i < count; ++i) {
            const double x = readDouble(data + offset);
            const double y = readDouble(data + offset + 8);
            offset += 16;
            if (!std::isfinite(x) || !std::isfinite(y))
                return R::failure(QStringLiteral("NSBezierPath: element %1 has a point that is not a number").arg(index));
            points[i] = QPointF(x, y);
        }
        // A line, curve or close continues from a current point, so the block has to open with a
        // move. The test comes after the points are read but before the path is touched.
        if (type != BezierPathElement::MoveTo && !path.hasCurrentPoint())
            return R::failure(QStringLiteral("NSBezierPath: element %1 comes before the first move").arg(index));
        switch (type) {
        case BezierPathElement::MoveTo:
            path.moveTo(points[0]);
            break;
        case BezierPathElement::LineTo:
            path.lineTo(points[0]);
            break;
        case BezierPathElement::CurveTo:
            // The archive stores the end point last while curveTo takes it first, hence index 2
            // before 0 and 1.
            path.curveTo(points[2], points[0], points[1]);
            break;
        case BezierPathElement::ClosePath:
            path.closePath();
            break;
        }
        ++index;
    }
    return path;
}

ArchiveCoder bezierPathCoder()
{
    ArchiveCoder coder;
    coder.className = QStringLiteral("NSBezierPath");
    coder.type = QMetaType::fromType<BezierPath>();
    coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
        const BezierPath path = value.value<BezierPath>();
        encoder.encodeInt(kWindingRule, path.windingRule() == WindingRule::EvenOdd ? 1 : 0);
        encoder.encodeBytes(kSegments, encodeSegments(path));
    };
    coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
        Result<qint64> rule = decoder.decodeInt(kWindingRule);
        if (!rule)
            return Result<QVariant>::failure(rule.error());
        // Any other number is refused rather than read as non-zero, because the comparison further
        // down would silently turn a 2 into the non-zero rule.
        if (*rule != 0 && *rule != 1)
            return Result<QVariant>::failure(QStringLiteral("NSBezierPath: unknown winding rule %1").arg(*rule));
        Result<QByteArray> bytes = decoder.decodeBytes(kSegments);
        if (!bytes)
            return Result<QVariant>::failure(bytes.error());
        Result<BezierPath> path = decodeSegments(*bytes);
        if (!path)
            return Result<QVariant>::failure(path.error());
        BezierPath result = std::move(path).value();
        result.setWindingRule(*rule == 1 ? WindingRule::EvenOdd : WindingRule::NonZero);
        return QVariant::fromValue(result);
    };
    return coder;
}

// ---- Fonts: "NSName" the PostScript name, "NSSize" the point size. -------------------------

const QString kFontName = QStringLiteral("NSName");
const QString kFontSize = QStringLiteral("NSSize");
// Far beyond any text size the application offers; a larger number in an
// archive is damage, not a font size.
constexpr double kMaxFontSize = 16384.0;
// Counted in UTF-16 units, as it is compared with QString::size().
constexpr qsizetype kMaxFontNameLength = 1024;

// The result is empty only when the font has no family and no PostScript name is found either; the
// font coder refuses to encode that case.
QString postScriptNameOf(const QFont& font)
{
    // A font this system does not have keeps the name it was asked for, so
    // that saving a document on a machine without the font does not replace
    // it by the substitute the text system drew it with.
    if (!font.family().isEmpty() && !QFontDatabase::families().contains(font.family()))
        return font.family();
    const QString name = ApplicationFonts::postScriptName(font);
    return name.isEmpty() ? font.family() : name;
}

// QFont reports -1 points when its size was set in pixels. The pixel count is then used unchanged,
// so a 20 pixel font gives 20; the lower bound of 0 keeps the result within the range the decoder
// accepts.
double pointSizeOf(const QFont& font)
{
    return font.pointSizeF() > 0.0 ? font.pointSizeF() : double(std::max(font.pixelSize(), 0));
}

// Stores a font as just a name and a size, so other properties such as underline are not kept.
// Decoding hands both to fontForPostScriptName, which picks a face present on the running system.
ArchiveCoder fontCoder()
{
    ArchiveCoder coder;
    coder.className = QStringLiteral("NSFont");
    coder.type = QMetaType::fromType<QFont>();
    coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
        const QFont font = value.value<QFont>();
        const QString name = postScriptNameOf(font);
        // Leaves before either key is written, since decoding rejects an empty name.
        if (name.isEmpty())
            return encoder.fail(QStringLiteral("NSFont: a font without a name"));
        encoder.encodeString(kFontName, name);
        encoder.encodeDouble(kFontSize, pointSizeOf(font));
    };
    coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
        using R = Result<QVariant>;
        Result<QString> name = decoder.decodeString(kFontName);
        if (!name)
            return R::failure(name.error());
        if (name->isEmpty() || name->size() > kMaxFontNameLength)
            return R::failure(QStringLiteral("NSFont: missing or overlong font name"));
        Result<double> size = decoder.decodeDouble(kFontSize);
        if (!size)
            return R::failure(size.error());
        // The finite test is needed on its own: NaN compares false with both limits and would slip
        // through. Zero is accepted here and later becomes the default point size.
        if (!std::isfinite(*size) || *size < 0.0 || *size > kMaxFontSize)
            return R::failure(QStringLiteral("NSFont: font size %1 out of range").arg(*size));
        return QVariant::fromValue(Core3ArchiveCoders::fontForPostScriptName(*name, *size));
    };
    return coder;
}

// ---- Paragraph styles: "NSAlignment" in the platform's numbering. ----------------------
//
// The model keeps a paragraph's alignment as Qt::Alignment under
// "NSParagraphStyle"; no alignment flag is the natural alignment.

const QString kAlignment = QStringLiteral("NSAlignment");
// These values are written to archives as they stand, so renumbering them would make stored
// paragraphs decode to a different alignment.
enum PlatformAlignment : qint64 { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// The flags are tested in a fixed order, so if several are set the first match wins: centre and
// left together give Center. Vertical flags are ignored, so a value holding only those gives
// Natural and they are lost in the archive.
qint64 platformAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return Center;
    if (alignment & Qt::AlignRight)
        return Right;
    if (alignment & Qt::AlignJustify)
        return Justified;
    if (alignment & Qt::AlignLeft)
        return Left;
    return Natural;
}

ArchiveCoder paragraphStyleCoder()
{
    ArchiveCoder coder;
    coder.className = QStringLiteral("NSParagraphStyle");
    coder.type = QMetaType::fromType<Qt::Alignment>();
    coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
        encoder.encodeInt(kAlignment, platformAlignment(value.value<Qt::Alignment>()));
    };
    coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
        // A style without the key counts as natural alignment, the same result as a stored 4. The
        // encoder writes the key in both cases, so this serves archives that leave it out.
        if (!decoder.containsValueForKey(kAlignment))
            return QVariant::fromValue(Qt::Alignment());
        Result<qint64> alignment = decoder.decodeInt(kAlignment);
        if (!alignment)
            return Result<QVariant>::failure(alignment.error());
        switch (*alignment) {
        case Left:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft));
        case Right:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight));
        case Center:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter));
        case Justified:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignJustify));
        case Natural:
            return QVariant::fromValue(Qt::Alignment());
        default:
            return Result<QVariant>::failure(QStringLiteral("NSParagraphStyle: unknown alignment %1").arg(*alignment));
        }
    };
    // Archives may name the mutable class instead; its contents go through the same decoding.
    coder.alsoDecodes = {QStringLiteral("NSMutableParagraphStyle")};
    return coder;
}

// ---- Styled text --------------------------------------------------------------------------
//
// "NSString" the characters; "NSAttributes" the distinct attribute
// dictionaries; "NSAttributeInfo" the runs in order, each as two unsigned
// LEB128 numbers: its length in UTF-16 units and the index of its dictionary.

const QString kString = QStringLiteral("NSString");
const QString kAttributes = QStringLiteral("NSAttributes");
const QString kAttributeInfo = QStringLiteral("NSAttributeInfo");

// Writes seven bits at a time, lowest first, with the high bit set on all but the last byte: 300
// becomes AC 02. The loop body runs before the test so that 0 still produces one byte.
void appendVarint(QByteArray& bytes, quint64 value)
{
    do {
        quint8 byte = quint8(value & 0x7f);
        value >>= 7;
        if (value)
            byte |= 0x80;
        bytes.append(char(byte));
    } while (value);
}

// False for a number cut short or wider than 63 bits.
bool readVarint(const QByteArray& bytes, qsizetype& offset, quint64& value)
{
    value = 0;
    // Shifts run from 0 to 56, so at most nine bytes are read and the result fits a signed 64-bit
    // integer. On failure the offset has already moved and the value may be half filled, so
    // callers must drop both.
    for (int shift = 0; shift < 63; shift += 7) {
        if (offset >= bytes.size())
            return false;
        const quint8 byte = quint8(bytes.at(offset++));
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Joins the runs pairwise so that the merging of neighbours costs
// n log n, not n squared, however many runs an archive holds.
AttributedString joinRuns(const QString& string, const std::vector<AttributedString::Run>& runs, size_t from, size_t to)
{
    // The range is half open and must hold at least one run: an empty one would split into itself
    // without end. Five runs are divided into two and three, and so on down to single runs, so the
    // recursion depth grows only with the logarithm of their number.
    if (to - from == 1) {
        const AttributedString::Run& run = runs[from];
        return AttributedString(string.mid(run.start, run.length), run.attributes);
    }
    const size_t middle = from + (to - from) / 2;
    AttributedString left = joinRuns(string, runs, from, middle);
    left.append(joinRuns(string, runs, middle, to));
    return left;
}

// Text, dictionaries and run list depend on one another, so decoding reads the first two and then
// checks each run against the text length and the dictionary count before building anything.
ArchiveCoder attributedStringCoder()
{
    ArchiveCoder coder;
    coder.className = QStringLiteral("NSAttributedString");
    coder.type = QMetaType::fromType<AttributedString>();
    coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
        const AttributedString text = value.value<AttributedString>();
        QVariantList dictionaries;
        QByteArray info;
        for (const AttributedString::Run& run : text.runs()) {
            // Runs with equal attributes share a dictionary even when they are not neighbours.
            // Bold, plain, bold runs of 2, 1 and 1 units store two dictionaries and the run bytes
            // 02 00 01 01 01 00.
            qsizetype index = dictionaries.indexOf(QVariant(run.attributes));
            if (index < 0) {
                index = dictionaries.size();
                dictionaries.append(QVariant(run.attributes));
            }
            appendVarint(info, quint64(run.length));
            appendVarint(info, quint64(index));
        }
        encoder.encodeString(kString, text.string());
        encoder.encodeObjectList(kAttributes, dictionaries);
        encoder.encodeBytes(kAttributeInfo, info);
    };
    coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
        using R = Result<QVariant>;
        Result<QString> string = decoder.decodeString(kString);
        if (!string)
            return R::failure(string.error());
        Result<QVariantList> dictionaries = decoder.decodeObjectList(
            kAttributes, {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary")});
        if (!dictionaries)
            return R::failure(dictionaries.error());
        for (const QVariant& dictionary : *dictionaries) {
            if (dictionary.metaType() != QMetaType::fromType<QVariantMap>())
                return R::failure(QStringLiteral("NSAttributedString: attributes that are not a dictionary"));
            // An absent font gives an invalid variant and is fine. One of another type is refused
            // here, so code that later reads the attribute as a QFont does not get a default font
            // by conversion.
            const QVariant font = dictionary.toMap().value(AttributedString::fontAttributeName);
            if (font.isValid() && font.metaType() != QMetaType::fromType<QFont>())
                return R::failure(QStringLiteral("NSAttributedString: a font attribute that is not a font"));
        }
        Result<QByteArray> info = decoder.decodeBytes(kAttributeInfo);
        if (!info)
            return R::failure(info.error());

        std::vector<AttributedString::Run> runs;
        qsizetype offset = 0;
        quint64 covered = 0;
        const quint64 length = quint64(string->size());
        while (offset < info->size()) {
            quint64 runLength = 0;
            quint64 index = 0;
            if (!readVarint(*info, offset, runLength) || !readVarint(*info, offset, index))
                return R::failure(QStringLiteral("NSAttributedString: damaged run list"));
            // The count covered so far stays at or below the text length, so the subtraction
            // cannot wrap, whereas adding a huge run length to it could. Refusing empty runs also
            // means each accepted run advances through the text.
            if (runLength == 0 || runLength > length - covered)
                return R::failure(QStringLiteral("NSAttributedString: runs do not cover the text"));
            if (index >= quint64(dictionaries->size()))
                return R::failure(QStringLiteral("NSAttributedString: run refers to attributes %1 of %2")
                                      .arg(index)
                                      .arg(dictionaries->size()));
            // Only lengths are archived, so a run's start is the sum of those before it: lengths
            // 2, 1 and 1 start at 0, 2 and 3.
            runs.push_back({qsizetype(covered), qsizetype(runLength), dictionaries->at(qsizetype(index)).toMap()});
            covered += runLength;
        }
        // Catches a list that ends early, such as runs of 2 and 1 for a text of four units.
        if (covered != length)
            return R::failure(QStringLiteral("NSAttributedString: runs do not cover the text"));
        // Only an empty text gets here without runs, and joinRuns must not be called with none.
        if (runs.empty())
            return QVariant::fromValue(AttributedString());
        return QVariant::fromValue(joinRuns(*string, runs, 0, runs.size()));
    };
    coder.alsoDecodes = {QStringLiteral("NSMutableAttributedString")};
    return coder;
}

// Reads an archive whose root must be exactly a T. The allow-list alone cannot ensure that,
// because it also names classes that may only appear inside: an archived font passes the list for
// a text and is turned away by the type comparison.
template <class T>
Result<T> unarchiveOfType(const QByteArray& data, const QStringList& allowed, const char* what)
{
    registerCore3ArchiveCoders();
    Result<QVariant> value = KeyedUnarchiver::unarchive(data, allowed);
    if (!value)
        return Result<T>::failure(value.error());
    if (value->metaType() != QMetaType::fromType<T>())
        return Result<T>::failure(QStringLiteral("the archive does not hold %1").arg(QLatin1String(what)));
    return value->template value<T>();
}

} // namespace

// May be called any number of times and from several threads: the first call registers, and others
// arriving meanwhile wait until it is done. The archive functions in Core3ArchiveCoders call it
// directly or through unarchiveOfType.
void registerCore3ArchiveCoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KeyedArchiver::registerCoder(bezierPathCoder());
        KeyedArchiver::registerCoder(fontCoder());
        KeyedArchiver::registerCoder(paragraphStyleCoder());
        KeyedArchiver::registerCoder(attributedStringCoder());
        GXShape::registerArchiveCoder();
    });
}

namespace Core3ArchiveCoders {

// One class is enough, as a path is archived as a plain integer and a byte block with no objects
// inside.
QStringList bezierPathClasses()
{
    return {QStringLiteral("NSBezierPath")};
}

// Covers the text itself and what its attribute dictionaries may contain. An attribute value of a
// further class has to be added here as well as given a coder.
QStringList attributedStringClasses()
{
    QStringList classes = KeyedUnarchiver::propertyListClasses();
    classes << QStringLiteral("NSAttributedString") << QStringLiteral("NSMutableAttributedString")
            << QStringLiteral("NSFont") << QStringLiteral("NSColor") << QStringLiteral("NSParagraphStyle")
            << QStringLiteral("NSMutableParagraphStyle");
    return classes;
}

Result<QByteArray> archivedBezierPath(const BezierPath& path)
{
    registerCore3ArchiveCoders();
    return KeyedArchiver::archivedData(QVariant::fromValue(path));
}

Result<BezierPath> unarchiveBezierPath(const QByteArray& data)
{
    return unarchiveOfType<BezierPath>(data, bezierPathClasses(), "a path");
}

Result<QByteArray> archivedAttributedString(const AttributedString& text)
{
    registerCore3ArchiveCoders();
    return KeyedArchiver::archivedData(QVariant::fromValue(text));
}

Result<AttributedString> unarchiveAttributedString(const QByteArray& data)
{
    return unarchiveOfType<AttributedString>(data, attributedStringClasses(), "a text");
}

// Tries the faces registered by the application first, then the installed fonts. An unknown name
// is kept as the family, which lets postScriptNameOf return the same name when the document is
// saved again.
QFont fontForPostScriptName(const QString& postScriptName, double pointSize)
{
    QFont font;
    if (const auto face = ApplicationFonts::registeredFaceWithName(postScriptName)) {
        font = FontManager::fontWithFace(font, face->family, face->style);
    } else if (const auto installed = FontDescriptor::installedFontWithName(postScriptName);
               installed && QFontDatabase::styles(installed->family()).contains(installed->style())) {
        font = FontManager::fontWithFace(font, installed->family(), installed->style());
    } else {
        font.setFamily(postScriptName);
    }
    // Set after the face is chosen, so the size holds whichever branch supplied the font. QFont
    // needs a size above zero, so 0 or less is replaced by the default.
    font.setPointSizeF(pointSize > 0.0 ? pointSize : ApplicationFonts::defaultPointSize);
    return font;
}

} // namespace Core3ArchiveCoders
