/*
 * Reads and writes a binary stream of typed values, one colour at a time or, for reading, as a
 * whole object graph. Both read paths start alike: check the size, read the header, which fixes
 * the byte order, and require a root type of "@". The colour path then takes one flat object and
 * turns its numbers into a QColor; the graph path recurses through nested types into a list of
 * objects linked by index. Strings and classes are numbered as they are met, so everything must be
 * read strictly in stream order. The first error ends the read and travels up as a Result.
 */
#include "Platform/Foundation/SequentialArchive.h"

#include <QList>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

// The stream: a header (streamer version, the signature "streamtyped" for
// little-endian or "typedstream" for big-endian data, the system version),
// then groups of typed values, each group led by its type string. Numbers
// are one signed byte unless a marker byte says what follows; strings and
// classes are written once and referred to by number afterwards.

namespace SequentialArchive {

namespace {

// As signed bytes these markers are -127 to -122, so those six numbers have no one-byte form and
// need a longer one.
constexpr quint8 kInt16 = 0x81;
constexpr quint8 kInt32 = 0x82;
constexpr quint8 kReal = 0x83;
constexpr quint8 kNew = 0x84;
constexpr quint8 kNil = 0x85;
constexpr quint8 kEnd = 0x86;
// References count from this (signed) value.
constexpr qint64 kReferenceBase = -110;

// A colour archive is a few dozen bytes; anything much larger is not one.
constexpr qsizetype kMaxArchiveSize = 64 * 1024;
// Type strings fall under this limit too, which bounds how deeply brackets and braces within one
// group can make walkValue() recurse.
constexpr qsizetype kMaxStringLength = 1024;
// Eight named classes fit: they use depths 0 to 7, and the nil that ends the chain is read at
// depth 8. A ninth would push that nil to depth 9, which classChain() refuses.
constexpr int kMaxClassChain = 8;
// Applies to newObject() only; the graph walk counts against the caller's SequentialLimits
// instead.
constexpr int kMaxValues = 16;

const QByteArray kLittleEndianSignature = QByteArrayLiteral("streamtyped");
const QByteArray kBigEndianSignature = QByteArrayLiteral("typedstream");

// A cursor over the archive plus the two tables that references point into. The cursor only moves
// forward, and a failed read may leave it partway through an item, so after an error the reader is
// to be dropped, not resumed. One reader serves one archive: call readHeader() first, then
// sharedString() for the root type, then newObject() or walkGroup().
class StreamReader
{
public:
    explicit StreamReader(const QByteArray& data) : m_data(data) {}

    template <class T>
    using R = Result<T>;

    // Must run before any other read, because it sets the byte order that every multi-byte number
    // depends on, starting with the system version at its own end.
    Status readHeader()
    {
        R<quint8> version = byte();
        if (!version)
            return failure<Done>(version);
        if (*version != 3 && *version != 4)
            return Status::failure(QStringLiteral("Not a sequential archive (streamer version %1)").arg(*version));
        R<quint8> length = byte();
        if (!length)
            return failure<Done>(length);
        // Both signatures are 11 bytes long. A wrong length byte gives a text that matches
        // neither, or runs past the end and fails as truncated.
        R<QByteArray> signature = bytes(*length);
        if (!signature)
            return failure<Done>(signature);
        if (*signature == kLittleEndianSignature)
            m_bigEndian = false;
        else if (*signature == kBigEndianSignature)
            m_bigEndian = true;
        else
            return Status::failure(QStringLiteral("Not a sequential archive (no signature)"));
        // The value itself is not used; it is read to move the cursor to the first group, since it
        // may take one, three or five bytes.
        R<qint64> systemVersion = integer();
        if (!systemVersion)
            return failure<Done>(systemVersion);
        return success();
    }

    // A string written once and referred to afterwards (type strings,
    // class names).
    R<QByteArray> sharedString()
    {
        R<quint8> head = byte();
        if (!head)
            return failure<QByteArray>(head);
        if (*head == kNil)
            return R<QByteArray>::failure(QStringLiteral("Sequential archive: missing string"));
        if (*head == kNew) {
            R<qint64> length = integer();
            if (!length)
                return failure<QByteArray>(length);
            // The length is a signed number from the stream, so a negative one has to be turned
            // away here as well as one that is too long.
            if (*length < 0 || *length > kMaxStringLength)
                return R<QByteArray>::failure(QStringLiteral("Sequential archive: string of length %1").arg(*length));
            R<QByteArray> text = bytes(*length);
            if (!text)
                return text;
            // Appending in reading order is what gives the string its number. Skipping it for any
            // string would shift every later reference.
            m_strings.append(*text);
            return text;
        }
        R<qint64> reference = integerAfter(*head);
        if (!reference)
            return failure<QByteArray>(reference);
        // The first string is number 0 and is written as -110, the single byte 0x92; 0x93 is -109
        // and means number 1. Bytes such as 0x90 (-112) give a negative index and are refused
        // below.
        const qint64 index = *reference - kReferenceBase;
        if (index < 0 || index >= m_strings.size())
            return R<QByteArray>::failure(QStringLiteral("Sequential archive: unknown string %1").arg(index));
        return m_strings.at(index);
    }

    // A class with its superclasses; answers the class's name.
    R<QByteArray> classChain(int depth = 0, QList<QByteArray>* names = nullptr)
    {
        if (depth > kMaxClassChain)
            return R<QByteArray>::failure(QStringLiteral("Sequential archive: class chain too long"));
        R<quint8> head = byte();
        if (!head)
            return failure<QByteArray>(head);
        // Nil in place of a class ends the chain. The empty name is a success, so callers that
        // need a class must test for it themselves.
        if (*head == kNil)
            return QByteArray();
        if (*head == kNew) {
            R<QByteArray> name = sharedString();
            if (!name)
                return name;
            R<qint64> version = integer();
            if (!version)
                return failure<QByteArray>(version);
            // The class takes its number after its name and version but before its superclass, so
            // a subclass has a lower number than a superclass first spelled out with it.
            m_objects.append(*name);
            // Only classes spelled out here reach `names`. One given by reference was added when
            // it was first read and is not repeated.
            if (names)
                names->append(*name);
            R<QByteArray> superclass = classChain(depth + 1, names);
            if (!superclass)
                return superclass;
            return name;
        }
        R<qint64> reference = integerAfter(*head);
        if (!reference)
            return failure<QByteArray>(reference);
        const qint64 index = *reference - kReferenceBase;
        // An empty entry is the number of an object, not of a class, so a reference to it cannot
        // stand where a class is expected.
        if (index < 0 || index >= m_objects.size() || m_objects.at(index).isEmpty())
            return R<QByteArray>::failure(QStringLiteral("Sequential archive: unknown class %1").arg(index));
        return m_objects.at(index);
    }

    // A new object: its class name, and the numbers of its typed values
    // in order (each group's type string spelled out in `types`).
    struct Object
    {
        QByteArray className;
        QByteArray types;
        std::vector<double> values;
    };

    // Reads one flat object whose values are all plain numbers. The groups "c" and "ffff", for
    // instance, end up as types "cffff" and five values. Nested objects, strings and arrays fail
    // in scalar(), so this is no substitute for walkObject().
    R<Object> newObject()
    {
        R<quint8> head = byte();
        if (!head)
            return failure<Object>(head);
        if (*head != kNew)
            return R<Object>::failure(QStringLiteral("Sequential archive: no object"));
        m_objects.append(QByteArray()); // the object's own number, not a class
        Object object;
        R<QByteArray> className = classChain();
        if (!className)
            return failure<Object>(className);
        object.className = *className;
        for (;;) {
            // Only a look ahead: unless the byte is the end marker it is the first byte of the
            // next type string, which sharedString() has to read itself.
            R<quint8> next = peek();
            if (!next)
                return failure<Object>(next);
            if (*next == kEnd) {
                ++m_position;
                return object;
            }
            R<QByteArray> types = sharedString();
            if (!types)
                return failure<Object>(types);
            for (const char type : *types) {
                // Counted over the whole object, not per group, so many short groups cannot get
                // round the limit.
                if (int(object.values.size()) >= kMaxValues)
                    return R<Object>::failure(QStringLiteral("Sequential archive: too many values"));
                R<double> value = scalar(type);
                if (!value)
                    return failure<Object>(value);
                object.types.append(type);
                object.values.push_back(*value);
            }
        }
    }


    // ---- A whole object graph ---------------------------------------------------

    struct Walk
    {
        // Borrowed from the caller and dereferenced without a test, so it must be set before the
        // walk starts and stay alive until it ends.
        const QSet<QByteArray>* allowed = nullptr;
        SequentialLimits limits;
        // In order of first appearance, with the root at 0. The list may reallocate while children
        // are being added, so the walk carries indices, not references or pointers, across
        // recursive calls.
        std::vector<SequentialObject> objects;
        // A running total for the whole archive, not for one object or group.
        qint64 values = 0;
    };

    // Every value of a group whose types are spelled in `types`; byte
    // arrays and objects met belong to the object `owner` (-1: the root
    // group).
    Status walkGroup(const QByteArray& types, int owner, int depth, Walk& walk)
    {
        // walkValue() moves `at` past each complete type, however many characters it has: "c[4f]"
        // is two rounds, from 0 to 1 and from 1 to 5.
        qsizetype at = 0;
        while (at < types.size()) {
            if (Status one = walkValue(types, at, owner, depth, walk); !one)
                return one;
        }
        return success();
    }

private:
    // Prefixes that modify a type but take up no bytes in the stream, so they are stepped over
    // before the type itself is looked at.
    static bool isQualifier(char c) { return c == 'r' || c == 'n' || c == 'N' || c == 'o' || c == 'O' || c == 'R' || c == 'V'; }

    // One value of the type that starts at types[at]; `at` moves past it.
    Status walkValue(const QByteArray& types, qsizetype& at, int owner, int depth, Walk& walk)
    {
        // Containers count as well as their contents: "[4f]" adds one for the array and four for
        // its elements.
        if (++walk.values > walk.limits.maxValues)
            return Status::failure(QStringLiteral("Sequential archive: too many values"));
        while (at < types.size() && isQualifier(types.at(at)))
            ++at;
        if (at >= types.size())
            return Status::failure(QStringLiteral("Sequential archive: incomplete type"));
        const char type = types.at(at++);
        switch (type) {
        case '@':
            return walkObject(owner, depth + 1, walk);
        case '#': {
            QList<QByteArray> names;
            R<QByteArray> name = classChain(0, &names);
            if (!name)
                return Status::failure(name.error());
            // Classes given by reference leave `names` empty and pass, as their names were checked
            // when they were first spelled out.
            return allowedClasses(names, walk);
        }
        case '*':
        case '%':
        case ':': {
            // sharedString() treats nil as an error, but a string value may well be nil, so that
            // case is taken out first.
            R<quint8> head = peek();
            if (!head)
                return Status::failure(head.error());
            if (*head == kNil) {
                ++m_position;
                return success();
            }
            R<QByteArray> text = sharedString();
            return text ? success() : Status::failure(text.error());
        }
        case '[':
            return walkArray(types, at, owner, depth, walk);
        case '{': {
            // "{name=fields}": the fields in order.
            while (at < types.size() && types.at(at) != '=' && types.at(at) != '}')
                ++at;
            // A structure with no "=", such as "{name}", has no fields; the loop below then finds
            // the closing brace at once.
            if (at < types.size() && types.at(at) == '=')
                ++at;
            while (at < types.size() && types.at(at) != '}') {
                // The index is shared with the recursive call, which leaves it at the next field
                // or at the closing brace.
                if (Status field = walkValue(types, at, owner, depth + 1, walk); !field)
                    return field;
            }
            if (at >= types.size())
                return Status::failure(QStringLiteral("Sequential archive: unterminated structure type"));
            ++at;
            return success();
        }
        default: {
            R<double> value = scalar(type);
            return value ? success() : Status::failure(value.error());
        }
        }
    }

    // "[<count><type>]": bytes for characters, else the elements in turn.
    Status walkArray(const QByteArray& types, qsizetype& at, int owner, int depth, Walk& walk)
    {
        qint64 count = 0;
        int digits = 0;
        while (at < types.size() && types.at(at) >= '0' && types.at(at) <= '9' && digits < 10) {
            count = count * 10 + (types.at(at) - '0');
            ++at;
            ++digits;
        }
        // Stopping at ten digits and refusing them keeps the count below one billion, so the sum
        // above cannot overflow.
        if (digits == 0 || digits >= 10)
            return Status::failure(QStringLiteral("Sequential archive: array without a usable count"));
        // Every element takes at least one byte of the stream.
        if (count > m_data.size() - m_position)
            return Status::failure(truncated());
        const qsizetype element = at;
        // Characters are stored raw, without markers, so they are taken in one piece. The whole
        // run counts as a single value towards the limit.
        if (at + 1 < types.size() && (types.at(at) == 'c' || types.at(at) == 'C') && types.at(at + 1) == ']') {
            R<QByteArray> raw = bytes(count);
            if (!raw)
                return Status::failure(raw.error());
            // With no owner the bytes are read past but not kept.
            if (owner >= 0)
                walk.objects[std::size_t(owner)].byteArrays.append(*raw);
            // Past the character type and the "]".
            at += 2;
            return success();
        }
        qsizetype end = element;
        // The type is walked again from `element` for every element. A count of 0 still needs one
        // round, without touching the stream, because that is how the closing bracket is found.
        for (qint64 i = 0; i < count || (count == 0 && i == 0); ++i) {
            qsizetype position = element;
            if (count == 0) {
                // Only the type is read past.
                if (Status skipped = skipType(types, position); !skipped)
                    return skipped;
            } else if (Status one = walkValue(types, position, owner, depth + 1, walk); !one) {
                return one;
            }
            end = position;
        }
        if (end >= types.size() || types.at(end) != ']')
            return Status::failure(QStringLiteral("Sequential archive: unterminated array type"));
        at = end + 1;
        return success();
    }

    // Past one type without reading values (the element type of an empty array).
    Status skipType(const QByteArray& types, qsizetype& at, int depth = 0) const
    {
        if (depth > 16)
            return Status::failure(QStringLiteral("Sequential archive: type nested too deeply"));
        while (at < types.size() && isQualifier(types.at(at)))
            ++at;
        if (at >= types.size())
            return Status::failure(QStringLiteral("Sequential archive: incomplete type"));
        const char type = types.at(at++);
        if (type == '[') {
            while (at < types.size() && types.at(at) >= '0' && types.at(at) <= '9')
                ++at;
            // One call only, as an array has a single element type; a structure below loops over
            // its fields.
            if (Status inner = skipType(types, at, depth + 1); !inner)
                return inner;
            if (at >= types.size() || types.at(at) != ']')
                return Status::failure(QStringLiteral("Sequential archive: unterminated array type"));
            ++at;
        } else if (type == '{') {
            while (at < types.size() && types.at(at) != '=' && types.at(at) != '}')
                ++at;
            if (at < types.size() && types.at(at) == '=')
                ++at;
            while (at < types.size() && types.at(at) != '}')
                if (Status field = skipType(types, at, depth + 1); !field)
                    return field;
            if (at >= types.size())
                return Status::failure(QStringLiteral("Sequential archive: unterminated structure type"));
            ++at;
        }
        return success();
    }

    // Reports the first name outside the caller's set. An empty list passes.
    Status allowedClasses(const QList<QByteArray>& names, const Walk& walk) const
    {
        for (const QByteArray& name : names)
            if (!walk.allowed->contains(name))
                return Status::failure(
                    QStringLiteral("Sequential archive: the class %1 is not allowed here").arg(QString::fromLatin1(name.left(64))));
        return success();
    }

    // Handles the three forms an object can take: nil, a reference to something already numbered,
    // or a new object followed by its class and its groups up to the end marker. Only a new object
    // adds to the list; nil and references leave no trace in the owner's children.
    Status walkObject(int owner, int depth, Walk& walk)
    {
        // Structures and arrays raise the depth too, so an object inside an array counts as deeper
        // than one held directly.
        if (depth > walk.limits.maxDepth)
            return Status::failure(QStringLiteral("Sequential archive: objects nested too deeply"));
        R<quint8> head = byte();
        if (!head)
            return Status::failure(head.error());
        if (*head == kNil)
            return success();
        if (*head != kNew) {
            // A reference to an object or class read before.
            R<qint64> reference = integerAfter(*head);
            if (!reference)
                return Status::failure(reference.error());
            const qint64 index = *reference - kReferenceBase;
            // Any entry will do here, class or object, since both share the numbering;
            // classChain() is stricter and wants a class.
            if (index < 0 || index >= m_objects.size())
                return Status::failure(QStringLiteral("Sequential archive: unknown object %1").arg(index));
            return success();
        }
        if (qsizetype(walk.objects.size()) >= walk.limits.maxObjects)
            return Status::failure(QStringLiteral("Sequential archive: too many objects"));
        // The object takes its number before its class is read. In an archive with one new object,
        // the object is 0, its class 1 and the superclass 2; appending later would shift them all.
        m_objects.append(QByteArray());
        // Kept as an index because the groups read below may add objects and move the list in
        // memory.
        const int self = int(walk.objects.size());
        walk.objects.push_back(SequentialObject{});
        if (owner >= 0)
            walk.objects[std::size_t(owner)].children.push_back(self);
        QList<QByteArray> names;
        R<QByteArray> className = classChain(0, &names);
        if (!className)
            return Status::failure(className.error());
        if (className->isEmpty())
            return Status::failure(QStringLiteral("Sequential archive: an object without a class"));
        // Comes before any group is read, so no values are taken in for a class the caller did not
        // list. The superclasses must be listed too, not just the object's own class.
        if (Status allowed = allowedClasses(names, walk); !allowed)
            return allowed;
        // A class given by reference is not in `names`, so its own name is looked up separately.
        if (!walk.allowed->contains(*className))
            return allowedClasses({*className}, walk);
        walk.objects[std::size_t(self)].className = *className;
        for (;;) {
            R<quint8> next = peek();
            if (!next)
                return Status::failure(next.error());
            if (*next == kEnd) {
                ++m_position;
                return success();
            }
            R<QByteArray> types = sharedString();
            if (!types)
                return Status::failure(types.error());
            // This object becomes the owner of whatever its groups hold, which is how children and
            // byte arrays find their place.
            if (Status group = walkGroup(*types, self, depth, walk); !group)
                return group;
        }
    }

public:
private:
    // Carries an error message over to a Result of another type. Call it only with a failed
    // result: a good one has an empty message and would become a failure without a reason.
    template <class T, class U>
    static R<T> failure(const R<U>& result)
    {
        return R<T>::failure(result.error());
    }

    static QString truncated() { return QStringLiteral("Sequential archive: truncated data"); }

    R<quint8> peek() const
    {
        if (m_position >= m_data.size())
            return R<quint8>::failure(truncated());
        return quint8(m_data.at(m_position));
    }

    // The cursor moves only when there was a byte to read.
    R<quint8> byte()
    {
        R<quint8> value = peek();
        if (value)
            ++m_position;
        return value;
    }

    R<QByteArray> bytes(qint64 count)
    {
        // Compared with what is left rather than added to the position, so a huge count cannot
        // overflow. Without the test mid() would quietly return fewer bytes than asked for.
        if (count < 0 || count > m_data.size() - m_position)
            return R<QByteArray>::failure(truncated());
        QByteArray result = m_data.mid(m_position, qsizetype(count));
        m_position += qsizetype(count);
        return result;
    }

    // Reads a number of sizeof(T) bytes in the stream's byte order. The copy through memcpy is
    // needed because the bytes may not be aligned for T.
    template <class T>
    R<T> fixed()
    {
        R<QByteArray> raw = bytes(sizeof(T));
        if (!raw)
            return failure<T>(raw);
        T value;
        std::memcpy(&value, raw->constData(), sizeof(T));
        return m_bigEndian ? qFromBigEndian(value) : qFromLittleEndian(value);
    }

    R<qint64> integer()
    {
        R<quint8> head = byte();
        if (!head)
            return failure<qint64>(head);
        return integerAfter(*head);
    }

    // For callers that have already taken the first byte to see whether it was a marker. 0x05
    // gives 5, 0xFF gives -1, and 0x81 0xE8 0x03 gives 1000 in a little-endian stream.
    R<qint64> integerAfter(quint8 head)
    {
        switch (head) {
        case kInt16: {
            R<qint16> value = fixed<qint16>();
            return value ? R<qint64>(*value) : failure<qint64>(value);
        }
        case kInt32: {
            R<qint32> value = fixed<qint32>();
            return value ? R<qint64>(*value) : failure<qint64>(value);
        }
        // These markers begin something other than an integer. Letting them fall through to the
        // default would turn them into small negative numbers.
        case kReal:
        case kNew:
        case kNil:
        case kEnd:
            return R<qint64>::failure(QStringLiteral("Sequential archive: a number was expected"));
        default:
            return qint64(qint8(head));
        }
    }

    // Reads one number of the given type code as a double. The integer codes share one path,
    // because the stream's own marker, not the type, tells how many bytes follow.
    R<double> scalar(char type)
    {
        switch (type) {
        case 'c':
        case 'C':
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'q':
        case 'Q': {
            R<qint64> value = integer();
            return value ? R<double>(double(*value)) : failure<double>(value);
        }
        case 'f':
        case 'd': {
            R<quint8> head = byte();
            if (!head)
                return failure<double>(head);
            // A floating-point value without the real marker was written as a whole number: the
            // single byte 0x01 is 1.0. appendFloat() relies on this.
            if (*head != kReal) {
                R<qint64> value = integerAfter(*head);
                return value ? R<double>(double(*value)) : failure<double>(value);
            }
            if (type == 'f') {
                // Read as an unsigned integer so that the byte order is put right on the bits
                // first; only then are they taken as a float.
                R<quint32> bits = fixed<quint32>();
                if (!bits)
                    return failure<double>(bits);
                float value;
                std::memcpy(&value, &*bits, sizeof value);
                return double(value);
            }
            R<quint64> bits = fixed<quint64>();
            if (!bits)
                return failure<double>(bits);
            double value;
            std::memcpy(&value, &*bits, sizeof value);
            return value;
        }
        default:
            return R<double>::failure(QStringLiteral("Sequential archive: unsupported value type '%1'").arg(QChar::fromLatin1(type)));
        }
    }

    // A reference, not a copy: the archive must outlive the reader.
    const QByteArray& m_data;
    qsizetype m_position = 0;
    bool m_bigEndian = false;
    // Grows only when a new string is read; the position in the list is the number that references
    // use.
    QList<QByteArray> m_strings;
    // Objects and classes share one numbering; a class keeps its name.
    QList<QByteArray> m_objects;
};

// Brings a component into the range QColor takes: 1.2 becomes 1 and -0.1 becomes 0. NaN would pass
// through clamp() unchanged, so the caller rejects it beforehand.
float component(double value)
{
    return float(std::clamp(value, 0.0, 1.0));
}

// Small whole numbers are one byte; everything else a marked float.
void appendFloat(QByteArray& out, float value)
{
    // For 0 and 1 the whole number is exact and saves four bytes. Any other value, such as 0.5,
    // becomes 83 00 00 00 3F.
    if (value == 0.0f || value == 1.0f) {
        out.append(char(value == 1.0f ? 1 : 0));
        return;
    }
    out.append(char(kReal));
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint32 little = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The length is written as one byte that sharedString() reads as a signed number, so the text must
// not be longer than 127 bytes.
void appendNewString(QByteArray& out, const QByteArray& text)
{
    out.append(char(kNew));
    out.append(char(text.size()));
    out.append(text);
}

} // namespace

// The first number of the object selects the colour space and the rest are its components. Values
// 2, 1, 0, 0, 1 are device RGB with red at full and alpha 1. Every colour returned is in RGB form.
Result<QColor> colorFromArchivedData(const QByteArray& data)
{
    if (data.isEmpty())
        return Result<QColor>::failure(QStringLiteral("No colour data"));
    if (data.size() > kMaxArchiveSize)
        return Result<QColor>::failure(QStringLiteral("Sequential archive too large for a colour (%1 bytes)").arg(data.size()));
    StreamReader reader(data);
    if (Status header = reader.readHeader(); !header)
        return Result<QColor>::failure(header.error());
    Result<QByteArray> rootType = reader.sharedString();
    if (!rootType)
        return Result<QColor>::failure(rootType.error());
    if (*rootType != "@")
        return Result<QColor>::failure(QStringLiteral("Sequential archive: the root is not an object"));
    Result<StreamReader::Object> object = reader.newObject();
    if (!object)
        return Result<QColor>::failure(object.error());
    if (object->className != "NSColor")
        return Result<QColor>::failure(
            QStringLiteral("Sequential archive: a %1, not a colour").arg(QString::fromLatin1(object->className)));

    const std::vector<double>& v = object->values;
    if (v.empty())
        return Result<QColor>::failure(QStringLiteral("Sequential archive: colour without a colour space"));
    for (double value : v) {
        if (!std::isfinite(value))
            return Result<QColor>::failure(QStringLiteral("Sequential archive: colour component is not a number"));
    }
    const qint64 space = qint64(v[0]);
    // One more than the component count, because v[0] holds the space: RGB with alpha needs five
    // values. Extra values are ignored.
    auto need = [&](size_t count) { return v.size() >= count + 1; };
    switch (space) {
    case 1: // calibrated RGB
    case 2: // device RGB
        // Breaking out of the switch leads to the "too few components" failure at the end.
        if (!need(4))
            break;
        return QColor::fromRgbF(component(v[1]), component(v[2]), component(v[3]), component(v[4]));
    case 3: // calibrated white
    case 4: // device white
        if (!need(2))
            break;
        // White becomes grey by using the one level for red, green and blue; the second component
        // is alpha.
        return QColor::fromRgbF(component(v[1]), component(v[1]), component(v[1]), component(v[2]));
    case 5: // device CMYK
        if (!need(5))
            break;
        return QColor::fromCmykF(component(v[1]), component(v[2]), component(v[3]), component(v[4]), component(v[5]))
            .toRgb();
    default:
        return Result<QColor>::failure(QStringLiteral("Sequential archive: unsupported colour space %1").arg(space));
    }
    return Result<QColor>::failure(QStringLiteral("Sequential archive: colour space %1 with too few components").arg(space));
}

// Returns the objects as a flat list, root first, each naming its children by index. Empty data is
// not a special case: it fails in the header as truncated.
Result<std::vector<SequentialObject>> objectsFromArchivedData(const QByteArray& data, const QSet<QByteArray>& allowedClasses,
                                                              const SequentialLimits& limits)
{
    using R = Result<std::vector<SequentialObject>>;
    if (data.size() > limits.maxBytes)
        return R::failure(QStringLiteral("Sequential archive of %1 bytes is too large").arg(data.size()));
    StreamReader reader(data);
    if (Status header = reader.readHeader(); !header)
        return R::failure(header.error());
    Result<QByteArray> rootType = reader.sharedString();
    if (!rootType)
        return R::failure(rootType.error());
    if (*rootType != "@")
        return R::failure(QStringLiteral("Sequential archive: the root is not an object"));
    StreamReader::Walk walk;
    walk.allowed = &allowedClasses;
    walk.limits = limits;
    // The root group has no owner and starts at depth 0, so the root object itself is at depth 1.
    if (Status read = reader.walkGroup(*rootType, -1, 0, walk); !read)
        return R::failure(read.error());
    // A nil root reads without error but adds no object, so it has to be caught here for callers
    // to rely on having a first element.
    if (walk.objects.empty())
        return R::failure(QStringLiteral("Sequential archive: the root object is nil"));
    return std::move(walk.objects);
}

// Writes the little-endian form that colorFromArchivedData() reads back, always as device RGB with
// alpha. An invalid colour gives an empty array, which the reader refuses.
QByteArray archivedDataWithColor(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    QByteArray out;
    out.append(char(4));
    out.append(char(kLittleEndianSignature.size()));
    out.append(kLittleEndianSignature);
    // 1000 does not fit in a signed byte, so it goes out in the two-byte form: 81 E8 03.
    out.append(char(kInt16));
    const quint16 systemVersion = qToLittleEndian(quint16(1000));
    out.append(reinterpret_cast<const char*>(&systemVersion), sizeof systemVersion);

    // No string below is written twice, so each goes out in full and no reference numbers are
    // needed.
    appendNewString(out, QByteArrayLiteral("@"));
    out.append(char(kNew)); // the colour object
    out.append(char(kNew)); // its class, version 0
    appendNewString(out, QByteArrayLiteral("NSColor"));
    out.append(char(0));
    out.append(char(kNew)); // the superclass, version 0
    appendNewString(out, QByteArrayLiteral("NSObject"));
    out.append(char(0));
    out.append(char(kNil)); // end of the class chain
    // The colour space gets a group of its own ahead of the components, which makes it the first
    // value the reader sees.
    appendNewString(out, QByteArrayLiteral("c"));
    out.append(char(2)); // device RGB
    // Four values must follow in the order red, green, blue, alpha; the type string is the
    // reader's only guide to how many there are.
    appendNewString(out, QByteArrayLiteral("ffff"));
    appendFloat(out, rgb.redF());
    appendFloat(out, rgb.greenF());
    appendFloat(out, rgb.blueF());
    appendFloat(out, rgb.alphaF());
    out.append(char(kEnd));
    return out;
}

} // namespace SequentialArchive
