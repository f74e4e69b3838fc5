/*
 * Rebuilds a QVariant tree from the object table of a keyed archive. KeyedUnarchiver checks the
 * archive's outer layout, then hands the root UID to a KeyedUnarchiverState, which lives for that
 * one archive. Its decodeReference checks range, class and limits, and passes records to their
 * registered coder; the coder reads members through ArchiveDecoder, which calls decodeReference
 * again for each reference. The state shared by these nested calls holds the finished objects, the
 * ones still in progress and the running totals that the limits are tested against.
 */
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "Platform/Foundation/ArchiveCoderRegistry.h"
#include "Platform/Foundation/PropertyList.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace {


// Used where a value may exceed the qint64 range, since reading such a value as signed would turn
// it negative.
bool isUnsignedType(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isRealType(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float;
}

// Numbers come back in the types the property-list reader produces.
QVariant normalisedNumber(const QVariant& value)
{
    // Bool is also an inline number, so it must leave here before the integer conversion would
    // make it 0 or 1.
    if (value.metaType().id() == QMetaType::Bool)
        return value;
    if (isRealType(value))
        return QVariant(value.toDouble());
    // Unsigned values stay unsigned only when qint64 cannot hold them: 7 becomes a qint64, while
    // 9223372036854775808 stays a quint64.
    if (isUnsignedType(value) && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return QVariant(value.toULongLong());
    return QVariant(value.toLongLong());
}

// Supplies the middle of error messages, as in "object 4 is an array, not an archived object".
QString describeValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<PlistUid>())
        return QStringLiteral("an object reference");
    if (ArchiveCoderRegistry::isInlineNumber(value))
        return QStringLiteral("a number");
    switch (value.metaType().id()) {
    case QMetaType::QString: return QStringLiteral("a string");
    case QMetaType::QByteArray: return QStringLiteral("data");
    case QMetaType::QVariantList: return QStringLiteral("an array");
    case QMetaType::QVariantMap: return QStringLiteral("a dictionary");
    case QMetaType::QDateTime: return QStringLiteral("a date");
    default: return QString::fromLatin1(value.metaType().name());
    }
}

} // namespace

// The whole decoding of one archive: the object table, the allow-list, the
// objects decoded so far (an object referred to twice is decoded once) and
// the bounds.
class KeyedUnarchiverState
{
public:
    // The object table and the allow-list are kept by reference, so both must outlive the state;
    // the limits are copied.
    KeyedUnarchiverState(const QVariantList& objects, const QStringList& allowed, const KeyedUnarchiverLimits& limits)
        : m_objects(objects), m_allowed(allowed), m_limits(limits)
    {
    }

    // Decodes the object at an index of the table. The order of checks matters: range and class
    // come first, then the store of finished objects, then cycles and depth, and only then the
    // decoding itself. alsoAllowed widens the allow-list for this one object and is not passed on
    // to its members.
    Result<QVariant> decodeReference(quint64 uid, const QStringList& alsoAllowed)
    {
        using R = Result<QVariant>;
        // The null reference succeeds with an empty QVariant; it needs no allowed class and is not
        // counted.
        if (uid == 0)
            return QVariant();
        if (uid >= quint64(m_objects.size()))
            return R::failure(QStringLiteral("reference %1 out of range").arg(uid));
        const QVariant& object = m_objects.at(qsizetype(uid));

        QString className;
        const QVariantMap* record = nullptr;
        if (object.metaType().id() == QMetaType::QString) {
            className = QStringLiteral("NSString");
        } else if (ArchiveCoderRegistry::isInlineNumber(object)) {
            className = QStringLiteral("NSNumber");
        } else if (object.metaType().id() == QMetaType::QByteArray) {
            className = QStringLiteral("NSData");
        } else if (object.metaType().id() == QMetaType::QVariantMap) {
            // Points into the caller's table without copying the map, which is valid because the
            // table does not change while the state exists.
            record = static_cast<const QVariantMap*>(object.constData());
            Result<QString> name = classNameOf(*record, uid);
            if (!name)
                return R::failure(name.error());
            className = *name;
        } else {
            return R::failure(QStringLiteral("object %1 is %2, not an archived object").arg(uid).arg(describeValue(object)));
        }
        // Tested before the lookup of finished objects, so an object decoded earlier under a wider
        // alsoAllowed is still refused where its class is not permitted. The name comes from the
        // archive and may be very long, so the message takes 64 characters at most.
        if (!m_allowed.contains(className) && !alsoAllowed.contains(className))
            return R::failure(QStringLiteral("class \"%1\" is not allowed here").arg(className.left(64)));

        if (const auto it = m_decoded.constFind(uid); it != m_decoded.cend()) {
            // Shared, not copied; counted for every use so that the tree a
            // caller walks stays within the limits.
            if (!count(it->objects, it->bytes))
                return R::failure(m_limitError);
            return it->value;
        }
        // An object is in this set while its coder runs. If a member leads back to it, as with an
        // array that contains itself, decoding would never end.
        if (m_inProgress.contains(uid))
            return R::failure(QStringLiteral("object %1 refers back to itself").arg(uid));
        // The root is decoded at depth 0, so a limit of 128 admits depths 0 to 127. A string or
        // number first met at depth 128 fails too, because this test comes before the kinds are
        // told apart.
        if (m_depth >= m_limits.maxDepth)
            return R::failure(QStringLiteral("objects nested deeper than %1 levels").arg(m_limits.maxDepth));

        // The totals before this object; the differences taken at the end give the cost of its
        // whole subtree, itself included.
        const qint64 objectsBefore = m_objectCount;
        const qint64 bytesBefore = m_byteCount;
        QVariant value;
        if (!record) {
            // A QString holds two bytes per UTF-16 unit, so a string of 10 units counts as 20
            // bytes. Numbers count as an object but add no bytes.
            const qint64 bytes = object.metaType().id() == QMetaType::QString ? object.toString().size() * 2
                : object.metaType().id() == QMetaType::QByteArray             ? object.toByteArray().size()
                                                                              : 0;
            if (!count(1, bytes))
                return R::failure(m_limitError);
            value = ArchiveCoderRegistry::isInlineNumber(object) ? normalisedNumber(object) : object;
        } else {
            // Counted before the coder runs, so a large tree stops at the limit instead of being
            // built in full first.
            if (!count(1, 0))
                return R::failure(m_limitError);
            const std::shared_ptr<const ArchiveCoder> coder = ArchiveCoderRegistry::readerFor(className);
            if (!coder)
                return R::failure(QStringLiteral("no decoder for class \"%1\"").arg(className.left(64)));
            // Must happen before the coder is called, because the coder comes back into
            // decodeReference for its members. Both the mark and the depth are undone before the
            // result is looked at, so a failure leaves them balanced.
            m_inProgress.insert(uid);
            ++m_depth;
            ArchiveDecoder decoder(*this, *record, className);
            R decoded = coder->decode(decoder);
            --m_depth;
            m_inProgress.remove(uid);
            if (!decoded)
                return decoded;
            value = std::move(decoded).value();
        }
        // Stores the subtree's cost with the value. An array holding the same 10-unit string twice
        // costs 3 objects and 40 bytes, and each later reference to that array adds 3 and 40 again
        // without decoding anything.
        m_decoded.insert(uid, Decoded{value, m_objectCount - objectsBefore, m_byteCount - bytesBefore});
        return value;
    }

    // Accepts nothing but a UID, so a value stored inline where an object belongs is an error. The
    // text in where names the class and key for the message.
    Result<QVariant> decodeReferenceValue(const QVariant& reference, const QStringList& alsoAllowed,
                                          const QString& where)
    {
        if (reference.metaType() != QMetaType::fromType<PlistUid>())
            return Result<QVariant>::failure(where + QStringLiteral(" is %1, not an object reference").arg(describeValue(reference)));
        return decodeReference(reference.value<PlistUid>().value, alsoAllowed);
    }

private:
    // A finished object with what one use of it adds to the totals.
    struct Decoded
    {
        QVariant value;
        qint64 objects = 0;
        qint64 bytes = 0;
    };

    // Follows "$class" to the class record and returns its "$classname". The "$classes" chain is
    // not consulted, so both the allow-list and the choice of coder go by the object's own class
    // name.
    Result<QString> classNameOf(const QVariantMap& record, quint64 uid) const
    {
        using R = Result<QString>;
        const QVariant classReference = record.value(QStringLiteral("$class"));
        if (classReference.metaType() != QMetaType::fromType<PlistUid>())
            return R::failure(QStringLiteral("object %1 has no class").arg(uid));
        const quint64 classUid = classReference.value<PlistUid>().value;
        // Index 0 is "$null" and can never be a class record.
        if (classUid == 0 || classUid >= quint64(m_objects.size()))
            return R::failure(QStringLiteral("class reference of object %1 out of range").arg(uid));
        const QVariantMap classRecord = m_objects.at(qsizetype(classUid)).toMap();
        const QVariant name = classRecord.value(QStringLiteral("$classname"));
        // toMap gives an empty map for an entry of an unrelated type, so the entry's own type is
        // tested here as well as the name.
        if (m_objects.at(qsizetype(classUid)).metaType().id() != QMetaType::QVariantMap
            || name.metaType().id() != QMetaType::QString || name.toString().isEmpty())
            return R::failure(QStringLiteral("class record of object %1 is malformed").arg(uid));
        return name.toString();
    }

    // Adds to the running totals and tells whether they are still within the limits; reaching a
    // limit exactly is allowed. The message is never cleared, so once a limit is passed every
    // later call fails too, even if a coder ignores the first failure.
    bool count(qint64 objects, qint64 bytes)
    {
        m_objectCount += objects;
        m_byteCount += bytes;
        if (m_objectCount > m_limits.maxObjects)
            m_limitError = QStringLiteral("more than %1 objects").arg(m_limits.maxObjects);
        else if (m_byteCount > m_limits.maxBytes)
            m_limitError = QStringLiteral("expands to more than %1 bytes").arg(m_limits.maxBytes);
        return m_limitError.isEmpty();
    }

    const QVariantList& m_objects;
    // A short list, asked once per object: looked through, not hashed
    // (a small archive would spend more on building a set than on decoding).
    const QStringList& m_allowed;
    KeyedUnarchiverLimits m_limits;
    QHash<quint64, Decoded> m_decoded;
    // The objects whose coders are running now, from the root down to the current one.
    QSet<quint64> m_inProgress;
    int m_depth = 0;
    qint64 m_objectCount = 0;
    qint64 m_byteCount = 0;
    QString m_limitError;
};

// ---------------------------------------------------------------------------
// ArchiveDecoder

QString ArchiveDecoder::className() const
{
    return m_className;
}

// Tells a missing key from one that holds null or zero, which the decode methods below return
// alike.
bool ArchiveDecoder::containsValueForKey(const QString& key) const
{
    return m_record.contains(key);
}

QString ArchiveDecoder::wrongTypeMessage(const QString& key, QMetaType expected) const
{
    return QStringLiteral("%1: \"%2\" does not hold a %3")
        .arg(m_className, key.left(64), QString::fromLatin1(expected.name()));
}

// A missing key is not an error: it gives the same empty QVariant as a reference to "$null".
// Coders that require a member must check for it themselves.
Result<QVariant> ArchiveDecoder::decodeObject(const QString& key, const QStringList& alsoAllowed)
{
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return QVariant();
    return m_state.decodeReferenceValue(*it, alsoAllowed, QStringLiteral("%1: \"%2\"").arg(m_className, key.left(64)));
}

// Stops at the first element that fails. References to "$null" stay in the list as empty values,
// so positions match the archive; a missing key gives an empty list.
Result<QVariantList> ArchiveDecoder::decodeObjectList(const QString& key, const QStringList& alsoAllowed)
{
    using R = Result<QVariantList>;
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return QVariantList();
    const QString where = QStringLiteral("%1: \"%2\"").arg(m_className, key.left(64));
    if (it->metaType().id() != QMetaType::QVariantList)
        return R::failure(where + QStringLiteral(" is %1, not an array").arg(describeValue(*it)));
    const QVariantList references = it->toList();
    QVariantList values;
    values.reserve(references.size());
    for (const QVariant& reference : references) {
        Result<QVariant> value = m_state.decodeReferenceValue(reference, alsoAllowed, where);
        if (!value)
            return R::failure(value.error());
        values.append(std::move(value).value());
    }
    return values;
}

Result<QString> ArchiveDecoder::decodeString(const QString& key)
{
    using R = Result<QString>;
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return QString();
    // Some classes keep their text inline, others as a string object.
    if (it->metaType().id() == QMetaType::QString)
        return it->toString();
    // The two string classes are allowed here by name, so a coder can read its text even when the
    // caller's allow-list leaves strings out. A key holding neither a string nor a reference fails
    // inside this call.
    Result<QVariant> object = decodeObject(key, {QStringLiteral("NSString"), QStringLiteral("NSMutableString")});
    if (!object)
        return R::failure(object.error());
    if (object->isNull())
        return QString();
    // A record of an allowed class goes through its registered coder, which may return another
    // type, so the result is checked again.
    if (object->metaType().id() != QMetaType::QString)
        return R::failure(wrongTypeMessage(key, QMetaType::fromType<QString>()));
    return object->toString();
}

Result<QByteArray> ArchiveDecoder::decodeBytes(const QString& key)
{
    using R = Result<QByteArray>;
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return QByteArray();
    if (it->metaType().id() == QMetaType::QByteArray)
        return it->toByteArray();
    // Without this test decodeObject would still fail, but its message would ask for a reference
    // instead of naming the expected type.
    if (it->metaType() != QMetaType::fromType<PlistUid>())
        return R::failure(wrongTypeMessage(key, QMetaType::fromType<QByteArray>()));
    Result<QVariant> object = decodeObject(key, {QStringLiteral("NSData"), QStringLiteral("NSMutableData")});
    if (!object)
        return R::failure(object.error());
    if (object->isNull())
        return QByteArray();
    if (object->metaType().id() != QMetaType::QByteArray)
        return R::failure(wrongTypeMessage(key, QMetaType::fromType<QByteArray>()));
    return object->toByteArray();
}

// Reads a number of any stored kind as qint64: a missing key gives 0, true gives 1, and a real
// loses its fraction, so 2.9 gives 2 and -2.9 gives -2.
Result<qint64> ArchiveDecoder::decodeInt(const QString& key)
{
    using R = Result<qint64>;
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return qint64(0);
    if (!ArchiveCoderRegistry::isInlineNumber(*it))
        return R::failure(wrongTypeMessage(key, QMetaType::fromType<qint64>()));
    if (isRealType(*it)) {
        // The platform's coder truncates a real read as an integer.
        const double value = it->toDouble();
        if (!std::isfinite(value) || value <= -9.3e18 || value >= 9.3e18)
            return R::failure(QStringLiteral("%1: \"%2\" is out of range").arg(m_className, key.left(64)));
        return qint64(value);
    }
    // An unsigned value above 9223372036854775807 would come out negative from toLongLong, so it
    // is refused.
    if (isUnsignedType(*it) && it->toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return R::failure(QStringLiteral("%1: \"%2\" is out of range").arg(m_className, key.left(64)));
    return it->toLongLong();
}

// Narrows the result of decodeInt and fails rather than wrapping: 2147483647 passes, 2147483648 is
// out of range.
Result<qint32> ArchiveDecoder::decodeInt32(const QString& key)
{
    Result<qint64> value = decodeInt(key);
    if (!value)
        return Result<qint32>::failure(value.error());
    if (*value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return Result<qint32>::failure(QStringLiteral("%1: \"%2\" is out of range").arg(m_className, key.left(64)));
    return qint32(*value);
}

Result<double> ArchiveDecoder::decodeDouble(const QString& key)
{
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return 0.0;
    if (!ArchiveCoderRegistry::isInlineNumber(*it))
        return Result<double>::failure(wrongTypeMessage(key, QMetaType::fromType<double>()));
    // Read as unsigned first, because 18446744073709551615 taken as signed would give -1.0.
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (isUnsignedType(*it))
        return double(it->toULongLong());
    return isRealType(*it) ? it->toDouble() : double(it->toLongLong());
}

Result<bool> ArchiveDecoder::decodeBool(const QString& key)
{
    const auto it = m_record.constFind(key);
    if (it == m_record.cend())
        return false;
    if (!ArchiveCoderRegistry::isInlineNumber(*it))
        return Result<bool>::failure(wrongTypeMessage(key, QMetaType::fromType<bool>()));
    // Compared as a real, since 0.25 would become 0 as an integer and read as false.
    if (isRealType(*it))
        return it->toDouble() != 0.0;
    // A negative integer wraps to a large unsigned value, which is still nonzero and reads as
    // true.
    return it->toULongLong() != 0;
}

// ---------------------------------------------------------------------------
// KeyedUnarchiver

Result<QVariant> KeyedUnarchiver::unarchive(const QByteArray& data, const QStringList& allowedClasses,
                                            const Limits& limits)
{
    PropertyListLimits plistLimits;
    // The same figure is applied twice: here to the property-list reader, and later, on its own
    // count, to the text and data of the decoded tree.
    plistLimits.maxBytes = limits.maxBytes;
    // The archive's own layout is flat: $objects > record > array of references.
    plistLimits.maxDepth = 8;
    Result<QVariant> archive = PropertyList::read(data, plistLimits);
    if (!archive)
        return Result<QVariant>::failure(QStringLiteral("keyed archive: ") + archive.error());
    // Returned as it is, because unarchivePropertyList adds the "keyed archive: " prefix to its
    // own errors.
    return unarchivePropertyList(*archive, allowedClasses, limits);
}

Result<QVariant> KeyedUnarchiver::unarchivePropertyList(const QVariant& archive, const QStringList& allowedClasses,
                                                        const Limits& limits)
{
    using R = Result<QVariant>;
    auto failure = [](const QString& message) { return R::failure(QStringLiteral("keyed archive: ") + message); };
    if (archive.metaType().id() != QMetaType::QVariantMap)
        return failure(QStringLiteral("not a keyed archive"));
    const QVariantMap map = archive.toMap();
    // A missing key yields an invalid QVariant, which does not equal the string, so it is refused
    // by the same test.
    if (map.value(QStringLiteral("$archiver")) != QVariant(QStringLiteral("NSKeyedArchiver")))
        return failure(QStringLiteral("not a keyed archive"));
    const QVariant version = map.value(QStringLiteral("$version"));
    // The version must be stored as an integer: 100000.0 is refused although it would convert to
    // the right number.
    if (!ArchiveCoderRegistry::isInlineNumber(version) || isRealType(version) || version.toLongLong() != 100000)
        return failure(QStringLiteral("unsupported archive version"));
    const QVariant objectsValue = map.value(QStringLiteral("$objects"));
    const QVariant top = map.value(QStringLiteral("$top"));
    if (objectsValue.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap)
        return failure(QStringLiteral("malformed archive"));
    // The state keeps a reference to this list, so it must be declared before the state and live
    // as long.
    const QVariantList objects = objectsValue.toList();
    // decodeReference treats UID 0 as null without looking at the table, which is right only if
    // the first entry really is "$null".
    if (objects.isEmpty() || objects.first() != QVariant(QStringLiteral("$null")))
        return failure(QStringLiteral("malformed object table"));
    const QVariant root = top.toMap().value(QStringLiteral("root"));
    if (root.metaType() != QMetaType::fromType<PlistUid>())
        return failure(QStringLiteral("no root object"));

    KeyedUnarchiverState state(objects, allowedClasses, limits);
    // The root gets no extra classes, so its class must be in the caller's list. A root UID of 0
    // succeeds with an empty QVariant.
    R result = state.decodeReference(root.value<PlistUid>().value, {});
    if (!result)
        return failure(result.error());
    return result;
}

// Meant to be passed as allowedClasses. Containers need their element classes listed too, since
// each member is checked by its own class name.
QStringList KeyedUnarchiver::propertyListClasses()
{
    return {QStringLiteral("NSString"), QStringLiteral("NSMutableString"), QStringLiteral("NSNumber"),
            QStringLiteral("NSData"),   QStringLiteral("NSMutableData"),   QStringLiteral("NSDate"),
            QStringLiteral("NSArray"),  QStringLiteral("NSMutableArray"),  QStringLiteral("NSDictionary"),
            QStringLiteral("NSMutableDictionary")};
}
