#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

// One declaration per model property.
//
// A model object (a layer, a style unit) holds many plain parameters that
// inspectors, undo and animation reach by key path, that the archive
// writes and reads, and that observers watch. Each one needs a Qt
// property, a member with its default, a getter, a setter that stores and
// announces only a change, the change signal, and an entry in the archive
// writer, reader and announcement. GX_PROPERTY gives all of them from one
// line:
//
//     class GX3ShadowUnit : public QObject
//     {
//         Q_OBJECT
//         GX_MODEL_OBJECT(GX3ShadowUnit)
//         GX_PROPERTY(bool, isShadow, isShadow, setIsShadow, false, QString(),
//                     ModelProperty::InvalidatesCache)
//     public:
//         ...
//
// The arguments: type, property name (the key-value key; the signal is
// <name>Changed, the member m_<name>), getter, setter, default, archive key
// (empty: not archived) and flags. moc expands the macro like any other
// (its header is on the include path), so the Q_PROPERTY and the signal it
// declares are real: KeyValue, Binding and undo reach the property through
// the meta-object as they reach a hand-written one.
//
// GX_PROPERTY_CUSTOM takes the same arguments and leaves out the getter and
// the setter, for a property whose accessors do more (scaling, clamping,
// signals of dependent keys); the class declares and defines them itself.
// Switching between the two is one word.
//
// The macros end in the class's private part, as Q_OBJECT does. A type
// with a comma in it needs a type alias first.
//
// Every class that uses them names itself once with GX_MODEL_OBJECT; its
// modelProperties() then lists the declarations in declaration order, which
// drives the current-format archive writer and reader and the announcement
// of fields read from an archive. The list is filled while the program
// starts, so it is complete before main() runs.
namespace ModelProperty {

enum Flag : unsigned {
    NoFlags = 0,
    // Written and read by the current-format archive under its key.
    Archived = 1u << 0,
    // A value an animation may drive.
    Animatable = 1u << 1,
    // A change calls the object's setCacheInvalidate() (generated setters;
    // hand-written ones do it themselves).
    InvalidatesCache = 1u << 2,
    // Written in single precision (the archive format of older builds)
    // where that keeps the value, at full precision otherwise.
    SinglePrecision = 1u << 3,
};

// What the table knows of one property.
struct Descriptor
{
    // The property (key-value key), as in the Q_PROPERTY.
    const char* name = nullptr;
    // Empty when the property is not archived.
    QString archiveKey;
    unsigned flags = NoFlags;
    QMetaType type;
    QVariant defaultValue;
    // The stored value (the member, whatever the getter makes of it).
    QVariant (*stored)(const QObject* object) = nullptr;
    // Stores a value, converted to the member's type, without announcing it.
    void (*store)(QObject* object, const QVariant& value) = nullptr;
    // Emits the change signal.
    void (*announce)(QObject* object) = nullptr;

    bool isArchived() const { return (flags & Archived) && !archiveKey.isEmpty(); }
};

// The declarations of one class, in declaration order.
class Table
{
public:
    const std::vector<Descriptor>& descriptors() const { return m_descriptors; }
    // Null for a name that is not declared.
    const Descriptor* find(QStringView name) const;

    // The archived properties' stored values by archive key. Empty strings
    // are left out (reading them back gives the default, the empty string).
    QVariantMap archive(const QObject* object) const;
    // The archive key of the first archived property whose value is there
    // but of the wrong kind (numbers and flags must be finite numbers, in
    // single precision where written so; strings strings); empty when all
    // are readable. Readers check before anything changes.
    QString unreadableKey(const QVariantMap& dictionary) const;
    // Stores the archived properties the dictionary holds, without
    // announcing them; the others keep their values. Numbers beyond an
    // integer's range are held at its ends.
    void unarchive(QObject* object, const QVariantMap& dictionary) const;
    // Emits the change signal of every archived property: fields read
    // straight into the object are announced once reading is done.
    void announceArchived(QObject* object) const;

    void add(Descriptor descriptor) { m_descriptors.push_back(std::move(descriptor)); }

private:
    std::vector<Descriptor> m_descriptors;
};

// Adds a descriptor to a table while the program starts.
struct Registration
{
    Registration(Table& table, Descriptor descriptor) { table.add(std::move(descriptor)); }
};

// An archived number as an integer: fractions cut off, values beyond the
// range held at its ends (a double of 1e300 must not overflow), NaN as 0.
qint64 integerValue(const QVariant& value);

// A value as a property of type T takes it from an archive.
template <typename T>
T fromVariant(const QVariant& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value.toBool();
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        using Limits = std::numeric_limits<std::conditional_t<std::is_enum_v<T>, qint64, T>>;
        const qint64 number = integerValue(value);
        if constexpr (std::is_enum_v<T>)
            return T(number);
        else
            return T(std::clamp<qint64>(number, qint64(Limits::min()),
                                        std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)
                                            ? std::numeric_limits<qint64>::max()
                                            : qint64(Limits::max())));
    } else
        return value.value<T>();
}

// Stores a value when it differs from the current one; answers whether it
// did.
template <typename T>
bool assignIfChanged(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

// What a generated setter does after a change, by the flags.
template <unsigned Flags, typename Object>
void didChange(Object* object)
{
    if constexpr ((Flags & InvalidatesCache) != 0)
        object->setCacheInvalidate();
}

template <typename Object, typename T, T Object::*Member, void (Object::*Signal)()>
Descriptor describe(const char* name, const QString& archiveKey, unsigned flags, const T& defaultValue)
{
    Descriptor descriptor;
    descriptor.name = name;
    descriptor.archiveKey = archiveKey;
    descriptor.flags = flags;
    descriptor.type = QMetaType::fromType<T>();
    descriptor.defaultValue = QVariant::fromValue(defaultValue);
    descriptor.stored = [](const QObject* object) {
        return QVariant::fromValue(static_cast<const Object*>(object)->*Member);
    };
    descriptor.store = [](QObject* object, const QVariant& value) {
        static_cast<Object*>(object)->*Member = fromVariant<T>(value);
    };
    descriptor.announce = [](QObject* object) { emit(static_cast<Object*>(object)->*Signal)(); };
    return descriptor;
}

} // namespace ModelProperty

// Once per class, after Q_OBJECT.
#define GX_MODEL_OBJECT(Class)                                                                                         \
public:                                                                                                                \
    static const ::ModelProperty::Table& modelProperties() { return gxModelPropertyTable(); }                        \
                                                                                                                       \
private:                                                                                                               \
    using GXModelSelf = Class;                                                                                         \
    static ::ModelProperty::Table& gxModelPropertyTable()                                                             \
    {                                                                                                                  \
        static ::ModelProperty::Table table;                                                                           \
        return table;                                                                                                  \
    }

// The signal, the member and the table entry: what both forms share.
#define GX_PROPERTY_FIELD_(Type, name, defaultValue, archiveKey, flags)                                               \
Q_SIGNALS:                                                                                                             \
    void name##Changed();                                                                                              \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name = defaultValue;                                                                                      \
    static inline const ::ModelProperty::Registration gxModelProperty_##name{                                          \
        gxModelPropertyTable(),                                                                                        \
        ::ModelProperty::describe<GXModelSelf, Type, &GXModelSelf::m_##name, &GXModelSelf::name##Changed>(             \
            #name, archiveKey, flags, Type(defaultValue))};

#define GX_PROPERTY_CUSTOM(Type, name, getter, setter, defaultValue, archiveKey, flags)                                \
    Q_PROPERTY(Type name READ getter WRITE setter NOTIFY name##Changed)                                                \
    GX_PROPERTY_FIELD_(Type, name, defaultValue, archiveKey, flags)

#define GX_PROPERTY(Type, name, getter, setter, defaultValue, archiveKey, flags)                                       \
    Q_PROPERTY(Type name READ getter WRITE setter NOTIFY name##Changed)                                                \
    GX_PROPERTY_FIELD_(Type, name, defaultValue, archiveKey, flags)                                                    \
                                                                                                                       \
public:                                                                                                                \
    Type getter() const { return m_##name; }                                                                           \
    void setter(const Type& value)                                                                                     \
    {                                                                                                                  \
        if (::ModelProperty::assignIfChanged(m_##name, value)) {                                                       \
            emit name##Changed();                                                                                      \
            ::ModelProperty::didChange<(flags)>(this);                                                                 \
        }                                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:
