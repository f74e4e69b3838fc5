#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class KeyedArchiverState;
class KeyedUnarchiverState;

// Writes the keyed values of one object into its record of a keyed archive.
// A coder that cannot write its value calls fail(); the archiver then
// reports the first failure instead of producing an archive.
class ArchiveEncoder
{
public:
    // A reference to another archived object; a null QVariant writes the
    // archive's null object.
    void encodeObject(const QString& key, const QVariant& value);
    // An array of references, the way collections store their members.
    void encodeObjectList(const QString& key, const QVariantList& values);
    void encodeString(const QString& key, const QString& value) { encodeObject(key, QVariant(value)); }

    // Values stored inline in the record.
    void encodeInt(const QString& key, qint64 value);
    void encodeDouble(const QString& key, double value);
    void encodeBool(const QString& key, bool value);
    void encodeBytes(const QString& key, const QByteArray& value);

    void fail(const QString& message);

private:
    friend class KeyedArchiverState;
    ArchiveEncoder(KeyedArchiverState& state, QVariantMap& record) : m_state(state), m_record(record) {}
    KeyedArchiverState& m_state;
    QVariantMap& m_record;
};

// Reads the keyed values of one object record. Every accessor checks the
// stored type; a missing key gives the type's zero value (a null QVariant
// for objects), the way archives written by older versions expect.
class ArchiveDecoder
{
public:
    // The archived class name of the record being decoded.
    QString className() const;
    bool containsValueForKey(const QString& key) const;

    // Decodes a referenced object. Its class must be in the caller's
    // allow-list or in `alsoAllowed`; a missing key or the null object gives
    // a null QVariant.
    Result<QVariant> decodeObject(const QString& key, const QStringList& alsoAllowed = {});
    // An array of references (see ArchiveEncoder::encodeObjectList); a null
    // member stays a null QVariant.
    Result<QVariantList> decodeObjectList(const QString& key, const QStringList& alsoAllowed = {});
    // A string stored inline or referenced (plain or mutable); it needs no
    // allow-list entry.
    Result<QString> decodeString(const QString& key);

    // Decodes a referenced object that must hold a T (for example
    // decodeObjectOfType<QPointF>("point", {"NSValue"})).
    template <class T>
    Result<T> decodeObjectOfType(const QString& key, const QStringList& alsoAllowed = {})
    {
        Result<QVariant> object = decodeObject(key, alsoAllowed);
        if (!object)
            return Result<T>::failure(object.error());
        if (object->isNull())
            return T{};
        if (object->metaType() != QMetaType::fromType<T>())
            return Result<T>::failure(wrongTypeMessage(key, QMetaType::fromType<T>()));
        return object->template value<T>();
    }

    // Inline values. Numbers convert between integer, real and boolean the
    // way the platform's coder does; anything else is an error.
    Result<qint64> decodeInt(const QString& key);
    // Out of the 32-bit range is an error, not a wrapped value.
    Result<qint32> decodeInt32(const QString& key);
    Result<double> decodeDouble(const QString& key);
    Result<bool> decodeBool(const QString& key);
    // Data stored inline (encodeBytes) or referenced (plain or mutable).
    Result<QByteArray> decodeBytes(const QString& key);

private:
    friend class KeyedUnarchiverState;
    ArchiveDecoder(KeyedUnarchiverState& state, const QVariantMap& record, const QString& className)
        : m_state(state), m_record(record), m_className(className) {}
    QString wrongTypeMessage(const QString& key, QMetaType expected) const;

    KeyedUnarchiverState& m_state;
    const QVariantMap& m_record;
    QString m_className;
};

// How one archived class is written and read. Register with
// KeyedArchiver::registerCoder; the latest registration for a class name or
// a type wins.
struct ArchiveCoder
{
    // The archived class name ("$classname"), e.g. "GXPosition".
    QString className{};
    // "$classes": the class and its superclasses, most derived first. Empty
    // means { className, "NSObject" }.
    QStringList classes{};
    // The QVariant type this coder writes, e.g. QMetaType::fromType<QColor>().
    QMetaType type{};
    // Optional: when several coders write the same type, the one whose
    // `accepts` answers true for the value is chosen.
    std::function<bool(const QVariant&)> accepts{};
    // Optional: without it the coder only reads.
    std::function<void(const QVariant& value, ArchiveEncoder& encoder)> encode{};
    std::function<Result<QVariant>(ArchiveDecoder& decoder)> decode{};
    // Further class names that `decode` reads (mutable variants, subclasses
    // that archive the same keys). Each must still be allowed by the caller.
    QStringList alsoDecodes{};
};
