/*
 * Converts property lists between bytes and QVariant trees, in a binary and an XML form. read()
 * picks the reader by the first bytes: the binary reader follows object indexes through an offset
 * table, while XML goes through a scan first and to the stream reader when the scan gives nothing.
 * Writing starts from kindOf(), which sorts a QVariant into the kinds both writers handle; the XML
 * writer emits text as it walks, the binary writer collects numbered nodes and then serialises
 * them. Failures come back as a Result with a message, and the partly built value or output is
 * dropped.
 */
#include "Platform/Foundation/PropertyList.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/PropertyListXml.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Both formats are read by our own parsers rather than libplist's: the
// libplist 2.2 readers overflow the stack on deeply nested input, expand a
// binary list whose objects share references into an exponentially large
// tree, read XML reals through the C locale of the process (a comma-decimal
// desktop reads 0.5 as 0) and turn malformed integers, dates, base64 and
// dangling keys into quiet wrong values. Its writers store unsigned integers
// above INT64_MAX as -1, copy control characters into XML unescaped and keep
// dates in 32-bit seconds. The formats are small; owning them lets every
// bound below hold.

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;
// About +-9500 years around the reference date: well inside QDateTime and
// inside the four-digit years of the XML form.
constexpr double kMaxDateSeconds = 3.0e11;

// Turns stored seconds into a UTC date, rounded to the millisecond: 0.5 becomes 500 ms after the
// reference date. Both writers also call it just to test whether a date lies in the accepted
// range.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // NaN needs the isfinite() test, since it compares false with the limit and would otherwise
    // reach llround(), whose result for it is unspecified.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// The inverse of dateFromReferenceSeconds(). Dates before 2001 come out negative: the start of
// 1970 gives -978307200.
double referenceSecondsFromDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QString tooDeepMessage(int maxDepth)
{
    return QStringLiteral("nested deeper than %1 levels").arg(maxDepth);
}

QString tooManyMessage(qint64 maxElements)
{
    return QStringLiteral("more than %1 values").arg(maxElements);
}

// ---------------------------------------------------------------------------
// What a QVariant is, as a property-list value.

enum class Kind { Dict, Array, String, Integer, Unsigned, Real, Bool, Date, Data, Uid, Unsupported };

// Sorts a value by its exact stored type, so nothing is converted: a string holding "5" stays a
// string, and a bool is not taken for an integer. Both writers switch on the result, so a new kind
// needs a case in each of them.
Kind kindOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Dict;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        return Kind::Integer;
    // These unsigned types are handled as integers whatever they hold, since toLongLong() can
    // represent their whole range.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The value decides here, not the type: a quint64 of 5 is an ordinary integer, while 2^63
        // does not fit a qint64 and takes the separate unsigned form.
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? Kind::Unsigned
                                                                                  : Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QByteArray:
        return Kind::Data;
    default:
        // The id of this type is assigned at run time, so it cannot be a case label and is
        // compared here.
        if (value.metaType() == QMetaType::fromType<PlistUid>())
            return Kind::Uid;
        return Kind::Unsupported;
    }
}

QString unsupportedMessage(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("cannot write an empty value (property lists have no null)");
    return QStringLiteral("cannot write a value of type %1").arg(QString::fromLatin1(value.metaType().name()));
}

// Gives both dictionary types as a sorted map. A QVariantHash has no fixed iteration order, so
// writing it directly could give different bytes for equal values.
QVariantMap toMap(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return value.toMap();
}

// ---------------------------------------------------------------------------
// Binary reader.

class BinaryReader
{
public:
    // Keeps a bare pointer into the caller's bytes and no copy, so the array must outlive the
    // reader.
    BinaryReader(const QByteArray& data, const PropertyListLimits& limits)
        : m_data(reinterpret_cast<const uchar*>(data.constData())), m_size(data.size()), m_limits(limits)
    {
    }

    // The order matters: readTrailer() sets the sizes and bounds that every later access is
    // checked against, countReferences() sizes the per-object tables, and readObject() uses both.
    // A reader serves one document, as its totals and its shared values are not reset.
    Result<QVariant> read()
    {
        if (!readTrailer())
            return failure();
        countReferences();
        QVariant root;
        if (!readObject(m_top, 0, root))
            return failure();
        return root;
    }

private:
    // A finished object that is referred to more than once, with what its whole subtree added to
    // the totals, so that a reuse can be charged without walking it again.
    struct Shared
    {
        QVariant value;
        qint64 elements = 0;
        qint64 bytes = 0;
    };

    Result<QVariant> failure() const
    {
        return Result<QVariant>::failure(QStringLiteral("binary property list: ") + m_error);
    }

    // Keeps the first message: the innermost failure is the most exact, and callers further out
    // may report a vaguer one on the way back.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    // Does no bounds check itself; the caller must have checked the range, with has() or against
    // the trailer. With a size up to 8 nothing is shifted out.
    quint64 bigEndian(qint64 pos, int size) const
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | m_data[pos + i];
        return value;
    }

    // Object bytes lie between the header and the offset table.
    bool has(qint64 pos, quint64 length) const
    {
        // The length is compared with what is left rather than added to pos, so a huge length from
        // the file cannot wrap round and pass.
        return pos >= 8 && pos <= m_objectsEnd && length <= quint64(m_objectsEnd - pos);
    }

    bool readTrailer()
    {
        constexpr qint64 trailerSize = 32;
        // The smallest file is 42 bytes: 8 of header, one object byte, one offset byte and the
        // 32-byte trailer. The fixed reads from the trailer below rely on this.
        if (m_size < 8 + 1 + 1 + trailerSize)
            return fail(QStringLiteral("too short"));
        if (std::memcmp(m_data, "bplist00", 8) != 0)
            return fail(QStringLiteral("not in the supported binary format"));
        const qint64 trailer = m_size - trailerSize;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        const quint64 count = bigEndian(trailer + 8, 8);
        m_top = bigEndian(trailer + 16, 8);
        const quint64 table = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(QStringLiteral("bad offset or reference size"));
        // An offset table at 9 or later leaves at least one object byte after the 8-byte header,
        // and one before the trailer leaves room for an entry.
        if (table < 9 || table >= quint64(trailer))
            return fail(QStringLiteral("offset table outside the file"));
        // Divides rather than multiplies, so a huge count cannot overflow: 100 bytes of table with
        // 2-byte offsets allow 50 objects. This also bounds the per-object tables by the size of
        // the file.
        if (count == 0 || count > (quint64(trailer) - table) / quint64(m_offsetSize))
            return fail(QStringLiteral("object count does not fit the offset table"));
        if (m_top >= count)
            return fail(QStringLiteral("top object out of range"));
        m_objectCount = count;
        m_offsetTable = qint64(table);
        // The offset table begins where the objects end, so no object may reach into it.
        m_objectsEnd = qint64(table);
        return true;
    }

    // How often each object is referred to (saturating at 2), so that only
    // objects used more than once are kept for reuse. Malformed containers
    // are passed over here; reading them reports the error.
    void countReferences()
    {
        m_inPath.assign(m_objectCount, false);
        m_referenceCounts.assign(m_objectCount, 0);
        // The top object is referred to by the trailer, so it starts at one. If a container names
        // it as well, its count becomes two.
        m_referenceCounts[m_top] = 1;
        for (quint64 index = 0; index < m_objectCount; ++index) {
            // An 8-byte offset with its top bit set turns negative in this cast and is caught by
            // the test for offsets below 8.
            const qint64 offset = qint64(bigEndian(m_offsetTable + qint64(index) * m_offsetSize, m_offsetSize));
            if (offset < 8 || offset >= m_objectsEnd)
                continue;
            const int marker = m_data[offset];
            const int type = marker >> 4;
            if (type != 0xA && type != 0xD)
                continue;
            qint64 pos = offset + 1;
            quint64 count = 0;
            if (!readCount(pos, marker & 0xF, count))
                continue;
            // A dictionary holds a reference for the key and one for the value of each entry, so 3
            // entries take 6. The comparison comes before the doubling so that it cannot overflow;
            // a count that large becomes 0 and nothing is tallied for it.
            if (type == 0xD)
                count = count > quint64(m_objectsEnd) ? 0 : count * 2;
            if (count > quint64(m_objectsEnd) / quint64(m_refSize) || !has(pos, count * quint64(m_refSize)))
                continue;
            for (quint64 i = 0; i < count; ++i) {
                const quint64 ref = bigEndian(pos + qint64(i) * m_refSize, m_refSize);
                if (ref < m_objectCount && m_referenceCounts[ref] < 2)
                    ++m_referenceCounts[ref];
            }
        }
        // readCount() may have left a message for a broken container that is never reached from
        // the top object. As fail() keeps the first message, it would hide the real cause of a
        // later failure.
        m_error.clear();
    }

    // Reads a length and moves pos to the first byte after it. A low nibble of 0 to 14 is the
    // length itself and leaves pos alone; 15 means that an integer object follows. For example
    // 0xAF 0x10 0x14 is an array of 20, and pos ends up behind the 0x14.
    bool readCount(qint64& pos, int info, quint64& count)
    {
        if (info != 0xF) {
            count = quint64(info);
            return true;
        }
        if (!has(pos, 1))
            return fail(QStringLiteral("truncated length"));
        const int marker = m_data[pos];
        const int size = 1 << (marker & 0xF);
        if ((marker >> 4) != 0x1 || size > 8 || !has(pos + 1, quint64(size)))
            return fail(QStringLiteral("bad length"));
        count = bigEndian(pos + 1, size);
        pos += 1 + size;
        return true;
    }

    // Adds to the totals of the expanded tree and fails once a limit is passed. Called with one
    // element for a newly read object, with bytes for its text or data, and with a whole subtree's
    // totals for a reused one.
    bool countElement(qint64 elements, qint64 bytes)
    {
        m_elements += elements;
        m_bytes += bytes;
        if (m_elements > m_limits.maxElements)
            return fail(tooManyMessage(m_limits.maxElements));
        if (m_bytes > m_limits.maxBytes)
            return fail(QStringLiteral("expands to more than %1 bytes").arg(m_limits.maxBytes));
        return true;
    }

    // Reads the object with this index, and through readArray() and readDict() whatever it refers
    // to. The caller must pass an invalid QVariant in out, because a marker that no case handles
    // is recognised below by out still being invalid.
    bool readObject(quint64 index, int depth, QVariant& out)
    {
        if (index >= m_objectCount)
            return fail(QStringLiteral("reference %1 out of range").arg(index));
        if (const auto it = m_shared.constFind(index); it != m_shared.cend()) {
            // A value used again: shared, not copied, but counted for every
            // use so that the tree a caller walks stays within the limits.
            out = it->value;
            return countElement(it->elements, it->bytes);
        }
        // The flag is set while a container's members are being read, so meeting it again means a
        // cycle, such as array 3 listing object 3. The lookup above cannot answer for such an
        // object, since a container is kept there after it is complete.
        if (m_inPath[index])
            return fail(QStringLiteral("object %1 contains itself").arg(index));

        const qint64 offset = qint64(bigEndian(m_offsetTable + qint64(index) * m_offsetSize, m_offsetSize));
        if (offset < 8 || offset >= m_objectsEnd)
            return fail(QStringLiteral("offset of object %1 out of range").arg(index));
        const int marker = m_data[offset];
        const int info = marker & 0xF;
        qint64 pos = offset + 1;
        // Taken before the object counts itself, so the difference at the end covers the object
        // and its contents: an array of three integers comes to 4 elements.
        const qint64 elementsBefore = m_elements;
        const qint64 bytesBefore = m_bytes;
        if (!countElement(1, 0))
            return false;

        // The high nibble of the marker is the type and the low one a size or a variant.
        // Fixed-size values return at once and are not kept for reuse; text, data and containers
        // break out to the sharing step after the switch.
        switch (marker >> 4) {
        case 0x0:
            if (info == 0x8 || info == 0x9) {
                out = (info == 0x9);
                return true;
            }
            break;
        case 0x1:
            return readInteger(pos, info, out);
        case 0x2: {
            if (info == 2 && has(pos, 4)) {
                const quint32 bits = quint32(bigEndian(pos, 4));
                float value;
                // bigEndian() has already put the bits in the machine's order. Copying them is the
                // defined way to view them as a floating-point value.
                std::memcpy(&value, &bits, 4);
                out = double(value);
                return true;
            }
            if (info == 3 && has(pos, 8)) {
                const quint64 bits = bigEndian(pos, 8);
                double value;
                std::memcpy(&value, &bits, 8);
                out = value;
                return true;
            }
            return fail(QStringLiteral("bad real"));
        }
        case 0x3: {
            if (info != 3 || !has(pos, 8))
                return fail(QStringLiteral("bad date"));
            const quint64 bits = bigEndian(pos, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            const std::optional<QDateTime> date = dateFromReferenceSeconds(seconds);
            if (!date)
                return fail(QStringLiteral("date out of range"));
            out = *date;
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6:
            // The order of the two calls matters: readBytesOrText() sets m_pendingBytes, which is
            // then charged. No element is added, as the object has already counted itself.
            if (!readBytesOrText(marker >> 4, pos, info, out) || !countElement(0, m_pendingBytes))
                return false;
            break;
        case 0x8: {
            const int size = info + 1;
            if (!has(pos, quint64(size)))
                return fail(QStringLiteral("truncated reference value"));
            out = QVariant::fromValue(PlistUid{bigEndian(pos, size)});
            return true;
        }
        case 0xA:
            if (!readArray(index, pos, info, depth, out))
                return false;
            break;
        case 0xD:
            if (!readDict(index, pos, info, depth, out))
                return false;
            break;
        default:
            break;
        }
        // Reached with an invalid value by markers that no case filled in, such as 0x00. Property
        // lists have no null, so these are refused and not passed on as an empty value.
        if (!out.isValid())
            return fail(QStringLiteral("unsupported value (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0')));
        // An object with a single reference cannot be asked for again from the tree, so keeping it
        // would cost memory for nothing.
        if (m_referenceCounts[index] > 1)
            m_shared.insert(index, Shared{out, m_elements - elementsBefore, m_bytes - bytesBefore});
        return true;
    }

    // The size is two to the power of info: 0 is one byte, 3 is eight and 4 is sixteen.
    bool readInteger(qint64 pos, int info, QVariant& out)
    {
        if (info > 4)
            return fail(QStringLiteral("bad integer"));
        const int size = 1 << info;
        if (!has(pos, quint64(size)))
            return fail(QStringLiteral("truncated integer"));
        // Integers shorter than eight bytes are unsigned, so 0x10 0xFF is 255 and not -1. A full
        // eight bytes is read as signed.
        if (size < 8) {
            out = qint64(bigEndian(pos, size));
        } else if (size == 8) {
            out = qint64(bigEndian(pos, 8));
        } else {
            // Sixteen bytes: an unsigned value above INT64_MAX (high half
            // zero) or a sign-extended negative one. Anything wider is
            // refused rather than cut.
            const quint64 high = bigEndian(pos, 8);
            const quint64 low = bigEndian(pos + 8, 8);
            if (high == 0 && low > quint64(std::numeric_limits<qint64>::max()))
                out = low;
            else if (high == 0)
                out = qint64(low);
            else if (high == ~quint64(0) && (low >> 63))
                out = qint64(low);
            else
                return fail(QStringLiteral("integer wider than 64 bits"));
        }
        return true;
    }

    // Reads data (0x4), one-byte text (0x5) or UTF-16 text (0x6). The count is in units, so three
    // UTF-16 units take 6 bytes; the byte length is left in m_pendingBytes for the caller to
    // charge.
    bool readBytesOrText(int type, qint64 pos, int info, QVariant& out)
    {
        quint64 count = 0;
        if (!readCount(pos, info, count))
            return false;
        const quint64 unit = type == 0x6 ? 2 : 1;
        // The division comes first so that count * unit cannot overflow before has() sees it.
        if (count > quint64(m_objectsEnd) / unit || !has(pos, count * unit))
            return fail(QStringLiteral("truncated data or string"));
        const char* bytes = reinterpret_cast<const char*>(m_data + pos);
        m_pendingBytes = qint64(count * unit);
        if (type == 0x4) {
            out = QByteArray(bytes, qsizetype(count));
        } else if (type == 0x5) {
            out = QString::fromLatin1(bytes, qsizetype(count));
        } else {
            QString text(qsizetype(count), Qt::Uninitialized);
            QChar* chars = text.data();
            for (quint64 i = 0; i < count; ++i)
                chars[i] = QChar(char16_t((m_data[pos + 2 * i] << 8) | m_data[pos + 2 * i + 1]));
            // A surrogate without its partner is refused here, as such text has no valid UTF-8
            // form and could not be written as XML later.
            if (!isValidUtf16(text))
                return fail(QStringLiteral("invalid UTF-16 text"));
            out = text;
        }
        return true;
    }

    static bool isValidUtf16(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate()) {
                if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                    return false;
                // Steps over the low half, which has just been checked as part of its pair; the
                // next round would otherwise refuse it as a lone one.
                ++i;
            } else if (text[i].isLowSurrogate()) {
                return false;
            }
        }
        return true;
    }

    bool readReferences(qint64 pos, quint64 count, std::vector<quint64>& refs)
    {
        // Checked before the resize, so the memory asked for is bounded by bytes that are really
        // in the file and not by a count it claims.
        if (count > quint64(m_objectsEnd) / quint64(m_refSize) || !has(pos, count * quint64(m_refSize)))
            return fail(QStringLiteral("truncated array or dictionary"));
        refs.resize(count);
        for (quint64 i = 0; i < count; ++i)
            refs[i] = bigEndian(pos + qint64(i) * m_refSize, m_refSize);
        return true;
    }

    bool readArray(quint64 index, qint64 pos, int info, int depth, QVariant& out)
    {
        quint64 count = 0;
        std::vector<quint64> refs;
        if (!readCount(pos, info, count) || !readReferences(pos, count, refs))
            return false;
        // Depth is the number of containers around this one along the current read. With a limit
        // of 3, containers at depths 0, 1 and 2 are read and one at depth 3 is refused, while a
        // plain value at depth 3 still passes. This bounds the recursion of the reader.
        if (depth >= m_limits.maxDepth)
            return fail(tooDeepMessage(m_limits.maxDepth));
        m_inPath[index] = true;
        QVariantList list;
        list.reserve(qsizetype(count));
        for (quint64 ref : refs) {
            QVariant item;
            if (!readObject(ref, depth + 1, item))
                return false;
            list.append(std::move(item));
        }
        // Cleared once the members are done, because the same array may properly appear again
        // elsewhere. The early returns leave the flag set, which does no harm as the whole read
        // then fails.
        m_inPath[index] = false;
        out = list;
        return true;
    }

    bool readDict(quint64 index, qint64 pos, int info, int depth, QVariant& out)
    {
        quint64 count = 0;
        std::vector<quint64> refs;
        // The limit on count keeps count * 2 from overflowing. The message here shows up just for
        // that limit, since a failure inside the two calls has already recorded its own.
        if (!readCount(pos, info, count) || count > quint64(m_objectsEnd) / 2
            || !readReferences(pos, count * 2, refs))
            return fail(QStringLiteral("truncated dictionary"));
        if (depth >= m_limits.maxDepth)
            return fail(tooDeepMessage(m_limits.maxDepth));
        m_inPath[index] = true;
        QVariantMap map;
        for (quint64 i = 0; i < count; ++i) {
            QVariant key;
            QVariant value;
            // The references are stored as all keys and then all values: with 3 entries, the key
            // at refs[1] belongs to the value at refs[4]. Keys are objects as well, so each one
            // counts towards the element limit.
            if (!readObject(refs[i], depth + 1, key))
                return false;
            if (key.metaType().id() != QMetaType::QString)
                return fail(QStringLiteral("dictionary key is not a string"));
            if (!readObject(refs[count + i], depth + 1, value))
                return false;
            const QString name = key.toString();
            const qsizetype before = map.size();
            map.insert(name, std::move(value));
            // insert() replaces the value of an existing key, so an unchanged size shows a
            // duplicate without a second lookup.
            if (map.size() == before)
                return fail(QStringLiteral("duplicate key \"%1\"").arg(name.left(64)));
        }
        m_inPath[index] = false;
        out = map;
        return true;
    }

    const uchar* m_data;
    qint64 m_size;
    PropertyListLimits m_limits;
    int m_offsetSize = 0;
    int m_refSize = 0;
    // The number of entries in the offset table; valid object indexes run from 0 to one less.
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    qint64 m_offsetTable = 0;
    qint64 m_objectsEnd = 0;
    // Running totals over the tree as a caller would walk it, with a reused object counted again
    // at each use.
    qint64 m_elements = 0;
    qint64 m_bytes = 0;
    qint64 m_pendingBytes = 0;
    // Finished objects by index, filled for those whose reference count is above one.
    QHash<quint64, Shared> m_shared;
    std::vector<quint8> m_referenceCounts;
    // Marks the containers between the top object and the one being read.
    std::vector<bool> m_inPath;
    QString m_error;
};

} // namespace

// ---------------------------------------------------------------------------
// The values of XML elements' text, the same for both XML readers.

namespace {

// Returns false so that a conversion can record its problem and leave in one statement, as fail()
// does for the readers.
bool refuse(QString& problem, const QString& message)
{
    problem = message;
    return false;
}

// A number's text in Latin-1, on the stack; false for longer or
// non-Latin-1 text, which no number is.
bool latinNumberText(QStringView text, QVarLengthArray<char, 64>& latin)
{
    // Copies the characters for from_chars(), which works on plain char. No terminating zero is
    // added, so callers must go by the size.
    latin.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == 0 || u > 0x7f)
            return false;
        latin[i] = char(u);
    }
    return true;
}

} // namespace

namespace PropertyListXml {

// Turns the XML spelling of a UID back into a PlistUid: a dictionary whose one entry is CF$UID
// with the integer 5 becomes PlistUid 5. With a second entry, a negative number or another type of
// value, it stays a dictionary.
QVariant dictionaryValue(QVariantMap map)
{
    if (map.size() == 1) {
        const QVariant uid = map.value(QStringLiteral("CF$UID"));
        if (uid.metaType().id() == QMetaType::LongLong && uid.toLongLong() >= 0)
            return QVariant::fromValue(PlistUid{quint64(uid.toLongLong())});
    }
    return map;
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after 0x, and the whole text
// must be used up. The sign is taken off first and the rest read as an unsigned magnitude, so
// "-0x10" gives -16 and the lowest qint64 needs no special case.
bool integerFromText(QStringView text, QVariant& out, QString& problem)
{
    QVarLengthArray<char, 64> latin;
    if (!latinNumberText(text, latin))
        return refuse(problem, QStringLiteral("bad integer \"%1\"").arg(text.left(64)));
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    bool negative = false;
    if (begin != end && (*begin == '-' || *begin == '+')) {
        negative = *begin == '-';
        ++begin;
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" is read as decimal, stops at the x and
    // is refused.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    quint64 magnitude = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
    // ptr must reach the end, or "12abc" would pass as 12. An ec other than the default also
    // covers numbers above 64 bits.
    if (begin == end || ec != std::errc() || ptr != end)
        return refuse(problem, QStringLiteral("bad integer \"%1\"").arg(text.left(64)));
    constexpr quint64 maxSigned = quint64(std::numeric_limits<qint64>::max());
    if (!negative) {
        // Above INT64_MAX the value stays a quint64, which kindOf() sorts as Unsigned, so it is
        // written back unchanged.
        out = magnitude > maxSigned ? QVariant(magnitude) : QVariant(qint64(magnitude));
    } else if (magnitude <= maxSigned + 1) {
        // The negation is done in unsigned arithmetic, where it cannot overflow. The magnitude
        // 2^63 is allowed for this sign alone and becomes the lowest qint64.
        out = qint64(0 - magnitude);
    } else {
        return refuse(problem, QStringLiteral("integer out of range \"%1\"").arg(text.left(64)));
    }
    return true;
}

// Takes the words for NaN and infinity in any case, then ordinary numbers. The words include those
// realText() writes, so such values survive a round trip through XML.
bool realFromText(QStringView text, QVariant& out, QString& problem)
{
    const auto is = [&](const char* word) {
        return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    for (const char* inf : {"inf", "+inf", "infinity", "+infinity"}) {
        if (is(inf)) {
            out = std::numeric_limits<double>::infinity();
            return true;
        }
    }
    if (is("-inf") || is("-infinity")) {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    QVarLengthArray<char, 64> latin;
    if (!latinNumberText(text, latin))
        return refuse(problem, QStringLiteral("bad real \"%1\"").arg(text.left(64)));
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    // from_chars() takes "." as the decimal point whatever locale the process runs in. A number
    // too large for a double, such as 1e999, sets ec and is refused rather than becoming infinity.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (begin == end || ec != std::errc() || ptr != end)
        return refuse(problem, QStringLiteral("bad real \"%1\"").arg(text.left(64)));
    out = value;
    return true;
}

bool dateFromText(const QString& text, QVariant& out, QString& problem)
{
    // "2001-01-01T00:00:00Z"; an offset or fraction from other writers
    // is accepted, a date without its zone is not.
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text without a zone is parsed as local time, so the same file would mean different moments
    // on differently set machines.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
        return refuse(problem, QStringLiteral("bad date \"%1\"").arg(text.left(64)));
    // Stored in UTC whatever offset was written: 12:00 at +02:00 becomes 10:00.
    out = date.toUTC();
    return true;
}

// Drops white space, which writers use to wrap and indent long data, and decodes the rest. Other
// characters outside ASCII are refused at once; wrong ASCII ones are left to the decoder, which is
// told to stop at an error.
bool dataFromText(const QString& text, QVariant& out, QString& problem)
{
    // Written in place: a picture's data runs to tens of thousands of characters.
    QByteArray base64(text.size(), Qt::Uninitialized);
    char* next = base64.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x7f) {
            if (c.isSpace())
                continue;
            return refuse(problem, QStringLiteral("bad base64 data"));
        }
        if (u == ' ' || (u >= '\t' && u <= '\r'))
            continue;
        *next++ = char(u);
    }
    // The buffer was sized for the whole text, and dropped characters leave an unset tail that
    // must not reach the decoder.
    base64.truncate(next - base64.data());
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return refuse(problem, QStringLiteral("bad base64 data"));
    out = decoded.decoded;
    return true;
}

} // namespace PropertyListXml

namespace {

// ---------------------------------------------------------------------------
// XML reader.

class XmlReader
{
public:
    XmlReader(const QByteArray& data, const PropertyListLimits& limits) : m_reader(data), m_limits(limits)
    {
        m_reader.setNamespaceProcessing(false);
        // Entity declarations are refused below; this is a second fence.
        m_reader.setEntityExpansionLimit(0);
    }

    Result<QVariant> read()
    {
        QVariant root;
        if (readDocument(root))
            return root;
        return Result<QVariant>::failure(QStringLiteral("XML property list: ") + m_error);
    }

private:
    // Keeps the first message and adds the line where the parser stands at that moment, so it
    // should be called before reading on.
    bool fail(const QString& message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            if (m_reader.lineNumber() > 0)
                m_error += QStringLiteral(" (line %1)").arg(m_reader.lineNumber());
        }
        return false;
    }

    // Also called when the input merely runs out, in which case the parser may hold no error of
    // its own.
    bool xmlError()
    {
        return fail(m_reader.hasError() ? m_reader.errorString() : QStringLiteral("unexpected end of document"));
    }

    // The next start or end element, skipping whitespace, comments and
    // processing instructions.
    bool nextTag()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                // White space between elements is layout. Other text there would be lost without
                // notice, as in an array with a bare word between two values.
                if (!m_reader.isWhitespace())
                    return fail(QStringLiteral("text outside a value"));
                break;
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("entity references are not accepted"));
            case QXmlStreamReader::DTD:
                return fail(QStringLiteral("misplaced document type"));
            case QXmlStreamReader::Invalid:
                return xmlError();
            default:
                break;
            }
        }
        return xmlError();
    }

    // Reads the prolog, one value with or without a plist element around it, and then the rest of
    // the input. Going on to the end matters, since broken XML after the value would otherwise go
    // unnoticed.
    bool readDocument(QVariant& root)
    {
        // Prolog: the document type may name an outside definition (it is
        // never fetched) but may not declare entities of its own.
        bool started = false;
        while (!started && !m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD:
                // The parser reports the document type as one token with its declarations, so they
                // are refused before any element could use them.
                if (!m_reader.entityDeclarations().isEmpty())
                    return fail(QStringLiteral("entity declarations are not accepted"));
                break;
            case QXmlStreamReader::StartElement:
                started = true;
                break;
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("entity references are not accepted"));
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return fail(QStringLiteral("text outside a value"));
                break;
            case QXmlStreamReader::Invalid:
                return xmlError();
            default:
                break;
            }
        }
        if (!started)
            return m_reader.hasError() ? xmlError() : fail(QStringLiteral("no value"));

        if (m_reader.name() == QLatin1String("plist")) {
            if (!nextTag())
                return false;
            if (m_reader.isEndElement())
                return fail(QStringLiteral("no value"));
            // readValue() ends on the value's own end element, so the next tag has to be the
            // closing plist tag; a start element there is a second value.
            if (!readValue(0, root) || !nextTag())
                return false;
            if (!m_reader.isEndElement())
                return fail(QStringLiteral("more than one value at the top"));
        } else if (!readValue(0, root)) {
            return false;
        }
        // Only whitespace, comments and processing instructions may follow.
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                return xmlError();
            // White space is let through before the test below, which would refuse any Characters
            // token.
            if (token == QXmlStreamReader::Characters && m_reader.isWhitespace())
                continue;
            if (token != QXmlStreamReader::Comment && token != QXmlStreamReader::ProcessingInstruction
                && token != QXmlStreamReader::EndDocument)
                return fail(QStringLiteral("content after the value"));
        }
        return true;
    }

    // The text of the current element. Not readElementText(): that passes an
    // undeclared entity by as nothing, and a value must not quietly lose text.
    // The buffer keeps its storage when nobody else holds it: keys and
    // numbers are read into one buffer without an allocation each.
    bool readText(QString& text)
    {
        if (!text.isEmpty())
            text.resize(0);
        // The text may arrive in several pieces, for example around a comment, and the pieces are
        // joined. On success the reader stands on the element's end tag, which is what readValue()
        // and readDict() expect.
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::Characters:
                if (text.capacity() == 0)
                    text = m_reader.text().toString();
                else
                    text += m_reader.text();
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement:
                return fail(QStringLiteral("element <%1> inside a value").arg(m_reader.name().left(64)));
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("entity references are not accepted"));
            case QXmlStreamReader::Invalid:
                return xmlError();
            default:
                break;
            }
        }
        return xmlError();
    }

    enum class Element { String, Integer, Real, True, False, Date, Data, Key, Unknown };

    static Element elementOf(QStringView name)
    {
        static const std::pair<const char*, Element> names[] = {
            {"string", Element::String}, {"integer", Element::Integer}, {"real", Element::Real},
            {"true", Element::True},     {"false", Element::False},     {"date", Element::Date},
            {"data", Element::Data},     {"key", Element::Key},
        };
        for (const auto& [text, element] : names) {
            if (name == QLatin1String(text))
                return element;
        }
        return Element::Unknown;
    }

    // The reader stands on a start element.
    bool readValue(int depth, QVariant& out)
    {
        // Counted before reading, so a document with too many values stops at the first one over
        // the limit.
        if (++m_elements > m_limits.maxElements)
            return fail(tooManyMessage(m_limits.maxElements));
        const QStringView name = m_reader.name();
        if (name == QLatin1String("dict"))
            return readDict(depth, out);
        if (name == QLatin1String("array"))
            return readArray(depth, out);
        const Element element = elementOf(name);
        if (element == Element::Key)
            return fail(QStringLiteral("key outside a dictionary"));
        // dict and array were handled above and are not in the table of elementOf(), so Unknown
        // here really is a name the format does not have.
        if (element == Element::Unknown)
            return fail(QStringLiteral("unknown element <%1>").arg(name.left(64)));

        // Strings keep their white space, as it is part of the value. They are read into a string
        // of their own and not into m_scratch, because the result would then share the buffer and
        // the next read could not reuse its storage.
        if (element == Element::String || element == Element::Data) {
            QString text;
            if (!readText(text))
                return false;
            if (element == Element::Data)
                return parseData(text, out);
            out = text;
            return true;
        }
        if (!readText(m_scratch))
            return false;
        // A view into m_scratch, valid until the next readText() on it. White space around numbers
        // and dates is ignored.
        const QStringView text = QStringView(m_scratch).trimmed();
        switch (element) {
        case Element::Integer:
            return parseInteger(text, out);
        case Element::Real:
            return parseReal(text, out);
        case Element::True:
        case Element::False:
            // The element's name is the value, so <true> may hold nothing but white space.
            if (!text.isEmpty())
                return fail(QStringLiteral("text inside <%1/>").arg(element == Element::True ? "true" : "false"));
            out = element == Element::True;
            return true;
        case Element::Date:
            return parseDate(text.toString(), out);
        default:
            return false;
        }
    }

    bool readArray(int depth, QVariant& out)
    {
        // The same depth rule as in the binary reader: the outermost container has depth 0, and a
        // container at maxDepth is refused before it recurses.
        if (depth >= m_limits.maxDepth)
            return fail(tooDeepMessage(m_limits.maxDepth));
        QVariantList list;
        while (true) {
            if (!nextTag())
                return false;
            if (m_reader.isEndElement())
                break;
            QVariant item;
            if (!readValue(depth + 1, item))
                return false;
            list.append(std::move(item));
        }
        out = list;
        return true;
    }

    bool readDict(int depth, QVariant& out)
    {
        if (depth >= m_limits.maxDepth)
            return fail(tooDeepMessage(m_limits.maxDepth));
        QVariantMap map;
        while (true) {
            if (!nextTag())
                return false;
            if (m_reader.isEndElement())
                break;
            if (m_reader.name() != QLatin1String("key"))
                return fail(QStringLiteral("dictionary value without a key"));
            // Keys count as elements too, so an entry with a plain value costs two.
            if (++m_elements > m_limits.maxElements)
                return fail(tooManyMessage(m_limits.maxElements));
            if (!readText(m_scratch))
                return false;
            // The key must be taken out of m_scratch before readValue() runs, as a number or a
            // nested key overwrites that buffer.
            const QString key = internedKey(m_scratch);
            if (!nextTag())
                return false;
            if (m_reader.isEndElement())
                return fail(QStringLiteral("key \"%1\" without a value").arg(key.left(64)));
            QVariant value;
            if (!readValue(depth + 1, value))
                return false;
            // A repeated key is refused, because insert() would silently drop the earlier value.
            if (map.contains(key))
                return fail(QStringLiteral("duplicate key \"%1\"").arg(key.left(64)));
            map.insert(key, std::move(value));
        }
        out = PropertyListXml::dictionaryValue(std::move(map));
        return true;
    }

    // The same few keys name the entries of every layer: one copy of each
    // is shared by all the dictionaries (a bounded number of them).
    QString internedKey(const QString& text)
    {
        const auto found = m_keys.constFind(text);
        if (found != m_keys.cend())
            return *found;
        // Copies the characters on purpose. Assigning text would share the storage of m_scratch,
        // and the next read would have to allocate a new buffer.
        QString key(text.constData(), text.size());
        // When the set is full, new keys are still returned but no longer remembered, so a
        // document with endless different keys costs nothing beyond its own dictionaries.
        if (m_keys.size() < kMaxInternedKeys)
            m_keys.insert(key);
        return key;
    }

    // This and the next three pass text to the conversions shared with PropertyListXml. Those know
    // nothing of the parser, so their problem goes through fail() here to gain the line number.
    bool parseInteger(QStringView text, QVariant& out)
    {
        QString problem;
        return PropertyListXml::integerFromText(text, out, problem) || fail(problem);
    }

    bool parseReal(QStringView text, QVariant& out)
    {
        QString problem;
        return PropertyListXml::realFromText(text, out, problem) || fail(problem);
    }

    bool parseDate(const QString& text, QVariant& out)
    {
        QString problem;
        return PropertyListXml::dateFromText(text, out, problem) || fail(problem);
    }

    bool parseData(const QString& text, QVariant& out)
    {
        QString problem;
        return PropertyListXml::dataFromText(text, out, problem) || fail(problem);
    }

    static constexpr qsizetype kMaxInternedKeys = 4096;

    QXmlStreamReader m_reader;
    PropertyListLimits m_limits;
    qint64 m_elements = 0;
    QString m_error;
    // Text of keys and numbers, read one at a time.
    QString m_scratch;
    QSet<QString> m_keys;
};

// ---------------------------------------------------------------------------
// XML writer.

class XmlWriter
{
public:
    // Builds the document in m_out while walking the value. On failure the partial text stays
    // behind in the writer and just the message is returned.
    Result<QByteArray> write(const QVariant& value)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        if (!writeValue(value, 0))
            return Result<QByteArray>::failure(QStringLiteral("XML property list: ") + m_error);
        m_out += "</plist>\n";
        return m_out;
    }

private:
    bool fail(const QString& message)
    {
        m_error = message;
        return false;
    }

    void indent(int depth) { m_out.append(depth, '\t'); }

    // XML 1.0 cannot carry most control characters, lone surrogates or the
    // two non-characters; refusing them is better than a file no reader
    // accepts.
    bool appendEscaped(const QString& text)
    {
        // The whole text is checked before anything is escaped, so a refused string adds nothing
        // to m_out.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                    return fail(QStringLiteral("text holds an unpaired surrogate"));
                ++i;
                continue;
            }
            if (QChar::isLowSurrogate(c))
                return fail(QStringLiteral("text holds an unpaired surrogate"));
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
                return fail(QStringLiteral("text holds character U+%1, which XML cannot carry")
                                .arg(int(c), 4, 16, QLatin1Char('0')));
        }
        QString escaped;
        escaped.reserve(text.size());
        for (QChar c : text) {
            switch (c.unicode()) {
            case '&': escaped += QLatin1String("&amp;"); break;
            case '<': escaped += QLatin1String("&lt;"); break;
            // The sequence "]]>" may not stand in XML text, and escaping each ">" rules it out.
            case '>': escaped += QLatin1String("&gt;"); break;
            // A reader turns a bare carriage return into a line feed.
            case '\r': escaped += QLatin1String("&#13;"); break;
            default: escaped += c; break;
            }
        }
        m_out += escaped.toUtf8();
        return true;
    }

    // Writes one value on lines of its own, indented by depth, and recurses for containers. A
    // false return means m_error is set and the output is incomplete.
    bool writeValue(const QVariant& value, int depth)
    {
        indent(depth);
        switch (kindOf(value)) {
        case Kind::Dict: {
            // The same rule as the XML reader applies with default limits, so a value is not
            // written deeper than that reader goes. It also bounds this recursion.
            if (depth >= PropertyListLimits{}.maxDepth)
                return fail(tooDeepMessage(PropertyListLimits{}.maxDepth));
            const QVariantMap map = toMap(value);
            if (map.isEmpty()) {
                m_out += "<dict/>\n";
                return true;
            }
            m_out += "<dict>\n";
            // A map iterates in key order, so equal dictionaries give equal text.
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                indent(depth + 1);
                m_out += "<key>";
                if (!appendEscaped(it.key()))
                    return false;
                m_out += "</key>\n";
                if (!writeValue(it.value(), depth + 1))
                    return false;
            }
            indent(depth);
            m_out += "</dict>\n";
            return true;
        }
        case Kind::Array: {
            if (depth >= PropertyListLimits{}.maxDepth)
                return fail(tooDeepMessage(PropertyListLimits{}.maxDepth));
            const QVariantList list = value.toList();
            if (list.isEmpty()) {
                m_out += "<array/>\n";
                return true;
            }
            m_out += "<array>\n";
            for (const QVariant& item : list) {
                if (!writeValue(item, depth + 1))
                    return false;
            }
            indent(depth);
            m_out += "</array>\n";
            return true;
        }
        case Kind::String:
            m_out += "<string>";
            if (!appendEscaped(value.toString()))
                return false;
            m_out += "</string>\n";
            return true;
        case Kind::Integer:
            m_out += "<integer>" + QByteArray::number(value.toLongLong()) + "</integer>\n";
            return true;
        case Kind::Unsigned:
            m_out += "<integer>" + QByteArray::number(value.toULongLong()) + "</integer>\n";
            return true;
        case Kind::Real:
            m_out += "<real>" + realText(value.toDouble()) + "</real>\n";
            return true;
        case Kind::Bool:
            m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Kind::Date: {
            const QDateTime date = value.toDateTime();
            // The range test comes before the year test below, which narrows it to the four digits
            // the text form has room for.
            if (!date.isValid() || !dateFromReferenceSeconds(referenceSecondsFromDate(date)))
                return fail(QStringLiteral("date out of range"));
            // The format keeps whole seconds.
            const QDateTime utc = date.toUTC();
            const QDate day = utc.date();
            if (day.year() < 1 || day.year() > 9999)
                return fail(QStringLiteral("date out of range"));
            m_out += "<date>" + utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "Z</date>\n";
            return true;
        }
        case Kind::Data:
            m_out += "<data>" + value.toByteArray().toBase64() + "</data>\n";
            return true;
        case Kind::Uid:
            // The form that dictionaryValue() recognises on reading: one CF$UID entry holding an
            // integer.
            m_out += "<dict><key>CF$UID</key><integer>" + QByteArray::number(value.value<PlistUid>().value)
                + "</integer></dict>\n";
            return true;
        case Kind::Unsupported:
            break;
        }
        return fail(unsupportedMessage(value));
    }

    static QByteArray realText(double value)
    {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        char buffer[32];
        // Gives the shortest digits that read back as the same double, so 0.1 is written as 0.1,
        // and with "." in any locale. The longest such text is 24 characters, which fits the
        // buffer.
        const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QByteArray(buffer, ptr - buffer);
    }

    QByteArray m_out;
    QString m_error;
};

// ---------------------------------------------------------------------------
// Binary writer.

class BinaryWriter
{
public:
    // Works in two passes, because references are written as object indexes whose byte size
    // depends on how many objects there are. flatten() numbers the objects and serialise() then
    // writes them.
    Result<QByteArray> write(const QVariant& value)
    {
        quint64 top = 0;
        if (!flatten(value, 0, top))
            return Result<QByteArray>::failure(QStringLiteral("binary property list: ") + m_error);
        return serialise(top);
    }

private:
    // One object of the file; its position in m_nodes is its index. Plain values use scalar and
    // containers use refs. A date's scalar is already the number of reference seconds.
    struct Node
    {
        Kind kind = Kind::Unsupported;
        QVariant scalar;
        std::vector<quint64> refs; // arrays: members; dictionaries: keys, then values
    };

    bool fail(const QString& message)
    {
        m_error = message;
        return false;
    }

    quint64 addString(const QString& text)
    {
        // Dictionary keys repeat throughout a document; store each once.
        const auto it = m_strings.constFind(text);
        if (it != m_strings.cend())
            return *it;
        const quint64 index = m_nodes.size();
        m_nodes.push_back(Node{Kind::String, text, {}});
        m_strings.insert(text, index);
        return index;
    }

    // Gives the value a node and returns its number in index. The depth limit also stops the
    // recursion.
    bool flatten(const QVariant& value, int depth, quint64& index)
    {
        const Kind kind = kindOf(value);
        if (kind == Kind::Unsupported)
            return fail(unsupportedMessage(value));
        if (kind == Kind::String) {
            index = addString(value.toString());
            return true;
        }
        // A container takes its index before its members do, so the top value gets index 0 and the
        // children follow their parent.
        index = m_nodes.size();
        m_nodes.push_back(Node{kind, {}, {}});
        if (kind == Kind::Array || kind == Kind::Dict) {
            if (depth >= PropertyListLimits{}.maxDepth)
                return fail(tooDeepMessage(PropertyListLimits{}.maxDepth));
            std::vector<quint64> refs;
            if (kind == Kind::Array) {
                const QVariantList list = value.toList();
                refs.reserve(list.size());
                for (const QVariant& item : list) {
                    quint64 child = 0;
                    if (!flatten(item, depth + 1, child))
                        return false;
                    refs.push_back(child);
                }
            } else {
                const QVariantMap map = toMap(value);
                // Sized in full beforehand, since the recursive call below writes its index
                // straight into an element, which must not move. With 3 entries, keys fill 0 to 2
                // and values 3 to 5.
                refs.resize(size_t(map.size()) * 2);
                size_t i = 0;
                for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
                    refs[i] = addString(it.key());
                    if (!flatten(it.value(), depth + 1, refs[map.size() + i]))
                        return false;
                }
            }
            // Looked up by index again: flattening the children added nodes, and the vector may
            // have moved, so a reference taken earlier would dangle. That is also why refs is
            // gathered in a local vector.
            m_nodes[index].refs = std::move(refs);
        } else if (kind == Kind::Date) {
            const QDateTime date = value.toDateTime();
            if (!date.isValid() || !dateFromReferenceSeconds(referenceSecondsFromDate(date)))
                return fail(QStringLiteral("date out of range"));
            m_nodes[index].scalar = referenceSecondsFromDate(date);
        } else {
            m_nodes[index].scalar = value;
        }
        return true;
    }

    // The sizes are powers of two, as integer objects require: 255 takes 1 byte, 256 takes 2 and
    // 65536 takes 4.
    static int bytesFor(quint64 value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFFULL)
            return 4;
        return 8;
    }

    void appendBigEndian(quint64 value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            m_out.append(char((value >> (8 * i)) & 0xFF));
    }

    void appendInteger(qint64 value)
    {
        // Non-negative values take the fewest bytes; negative ones are
        // always eight (the format reads shorter integers as unsigned).
        const int size = value < 0 ? 8 : bytesFor(quint64(value));
        // The marker holds the power of two and not the size, so 300 is written as 0x11 0x01 0x2C.
        const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        m_out.append(char(0x10 | power));
        appendBigEndian(quint64(value), size);
    }

    // The counterpart of readCount(): a count up to 14 fits the marker, and a larger one follows
    // as an integer object. 15 itself needs the long form, because that nibble is the sign for it.
    void appendMarker(int type, quint64 count)
    {
        if (count < 15) {
            m_out.append(char((type << 4) | int(count)));
        } else {
            m_out.append(char((type << 4) | 0xF));
            appendInteger(qint64(count));
        }
    }

    void appendDouble(int marker, double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        m_out.append(char(marker));
        appendBigEndian(bits, 8);
    }

    // Writes the header, the objects in index order, the offset table and the trailer. The order
    // of m_nodes must not change between flatten() and here, as the references are positions in
    // it.
    QByteArray serialise(quint64 top)
    {
        // Sized by the number of objects, which is above the highest index, so each reference
        // fits.
        const int refSize = bytesFor(m_nodes.size());
        std::vector<quint64> offsets;
        offsets.reserve(m_nodes.size());
        m_out = "bplist00";
        for (const Node& node : m_nodes) {
            // Taken before the object's first byte is written; the table needs the position of the
            // marker.
            offsets.push_back(quint64(m_out.size()));
            switch (node.kind) {
            case Kind::Bool:
                m_out.append(node.scalar.toBool() ? char(0x09) : char(0x08));
                break;
            case Kind::Integer:
                appendInteger(node.scalar.toLongLong());
                break;
            case Kind::Unsigned:
                // Sixteen bytes with a zero high half: the format's form of
                // an unsigned value above INT64_MAX.
                m_out.append(char(0x14));
                appendBigEndian(0, 8);
                appendBigEndian(node.scalar.toULongLong(), 8);
                break;
            case Kind::Real:
                appendDouble(0x23, node.scalar.toDouble());
                break;
            case Kind::Date:
                appendDouble(0x33, node.scalar.toDouble());
                break;
            case Kind::Data: {
                const QByteArray bytes = node.scalar.toByteArray();
                appendMarker(0x4, quint64(bytes.size()));
                m_out.append(bytes);
                break;
            }
            case Kind::String: {
                const QString text = node.scalar.toString();
                // Plain ASCII takes one byte a character. Otherwise the whole string is written as
                // UTF-16, and the count is in 16-bit units, so a character outside the basic plane
                // counts as two.
                const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
                if (ascii) {
                    appendMarker(0x5, quint64(text.size()));
                    m_out.append(text.toLatin1());
                } else {
                    appendMarker(0x6, quint64(text.size()));
                    for (QChar c : text)
                        appendBigEndian(c.unicode(), 2);
                }
                break;
            }
            case Kind::Uid: {
                const quint64 uid = node.scalar.value<PlistUid>().value;
                const int size = bytesFor(uid);
                // The low nibble holds the size less one: a UID of 300 takes two bytes and has the
                // marker 0x81.
                m_out.append(char(0x80 | (size - 1)));
                appendBigEndian(uid, size);
                break;
            }
            case Kind::Array:
                appendMarker(0xA, node.refs.size());
                for (quint64 ref : node.refs)
                    appendBigEndian(ref, refSize);
                break;
            case Kind::Dict:
                // The count is of entries, while refs holds a key and a value for each, hence the
                // halving.
                appendMarker(0xD, node.refs.size() / 2);
                for (quint64 ref : node.refs)
                    appendBigEndian(ref, refSize);
                break;
            case Kind::Unsupported:
                break;
            }
        }
        const quint64 tableOffset = quint64(m_out.size());
        // Each offset is smaller than that of the table, so a size that fits the table's own
        // offset fits them all.
        const int offsetSize = bytesFor(tableOffset);
        for (quint64 offset : offsets)
            appendBigEndian(offset, offsetSize);
        // The 32-byte trailer: 6 zero bytes, the two sizes, then the object count, the top index
        // and the table offset of 8 bytes each. readTrailer() picks these up at 6, 7, 8, 16 and
        // 24.
        m_out.append(6, '\0');
        m_out.append(char(offsetSize));
        m_out.append(char(refSize));
        appendBigEndian(m_nodes.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return m_out;
    }

    std::vector<Node> m_nodes;
    QHash<QString, quint64> m_strings;
    QByteArray m_out;
    QString m_error;
};

// Looks at the name without the version digits. A binary list of another version thus goes to the
// binary reader, which says so, and not to the XML parser with its unrelated errors.
bool looksBinary(const QByteArray& data)
{
    return data.startsWith("bplist");
}

} // namespace

bool PropertyList::isBinary(const QByteArray& data)
{
    return looksBinary(data);
}

Result<QVariant> PropertyList::read(const QByteArray& data, const Limits& limits)
{
    if (looksBinary(data))
        return readBinary(data, limits);
    return readXml(data, limits);
}

// Tests the size of the input here; the reader applies the same limit again to the expanded bytes,
// which shared objects can make larger than the file.
Result<QVariant> PropertyList::readBinary(const QByteArray& data, const Limits& limits)
{
    if (data.size() > limits.maxBytes)
        return Result<QVariant>::failure(
            QStringLiteral("binary property list: larger than %1 bytes").arg(limits.maxBytes));
    return BinaryReader(data, limits).read();
}

Result<QVariant> PropertyList::readXml(const QByteArray& data, const Limits& limits)
{
    if (data.size() > limits.maxBytes)
        return Result<QVariant>::failure(QStringLiteral("XML property list: larger than %1 bytes").arg(limits.maxBytes));
    // Gives empty or blank input a message of its own in place of a parser error.
    if (data.trimmed().isEmpty())
        return Result<QVariant>::failure(QStringLiteral("XML property list: empty"));
    // The scan yields a value or nothing, with no message. When it yields nothing the stream
    // reader starts again from the beginning, and it decides whether the document is wrong and
    // why.
    if (std::optional<QVariant> scanned = PropertyListXml::scan(data, limits))
        return std::move(*scanned);
    return PropertyListXml::readWithStreamReader(data, limits);
}

Result<QVariant> PropertyListXml::readWithStreamReader(const QByteArray& data, const PropertyListLimits& limits)
{
    return XmlReader(data, limits).read();
}

Result<QVariant> PropertyList::readFile(const QString& path, const Limits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QVariant>::failure(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // Read at most one byte past the limit: the size a device reports is not
    // to be trusted (a pipe or a special file reports none).
    const QByteArray data = DeviceReading::readAtMost(file, limits.maxBytes);
    if (data.size() > limits.maxBytes)
        return Result<QVariant>::failure(QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limits.maxBytes));
    // The path is put in front of the message here, since read() sees bytes alone and cannot name
    // the file.
    Result<QVariant> result = read(data, limits);
    if (!result)
        return Result<QVariant>::failure(path + QStringLiteral(": ") + result.error());
    return result;
}

// The writers are temporaries made for one call, so no nodes, text or errors carry over to the
// next.
Result<QByteArray> PropertyList::write(const QVariant& value, Format format)
{
    if (format == Format::Binary)
        return BinaryWriter().write(value);
    return XmlWriter().write(value);
}

Status PropertyList::writeFile(const QString& path, const QVariant& value, Format format)
{
    // The bytes are complete before the path is touched, so a value that cannot be written leaves
    // an existing file as it was.
    const Result<QByteArray> data = write(value, format);
    if (!data)
        return Status::failure(data.error());
    const Status written = FileWriting::writeAtomically(path, *data);
    if (!written)
        return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, written.error()));
    return success();
}
