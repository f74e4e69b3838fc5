/*
 * Keeps typed settings in memory and mirrors them to an INI file through QSettings. A written
 * value is first reduced to a small set of canonical types, then kept in m_values and handed to
 * QSettings in a text form that loading turns back into the same type. Reads look in m_values
 * first and fall back to m_registered, and the typed accessors convert what they find. Both maps,
 * the QSettings object and the observer table share one non-recursive mutex. Writers therefore
 * work out under the lock whether the value a reader sees has changed, release it, and only then
 * announce the change to the signal and the callbacks.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/StoredValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Marks an entry as typed JSON. Byte arrays are themselves written as {"data":…} behind this
// prefix, so data that happens to begin with the same characters still comes back intact.
const QByteArray kValuePrefix = QByteArrayLiteral("gxvalue1:");

// Deep enough for any settings value; a deeper one is a mistake or a hostile
// file, and refusing it keeps the recursion bounded.
constexpr int kMaxDefaultsDepth = 64;

// Reduces a value to the canonical types by recursion, or gives nullopt. One unsupported element,
// an invalid QVariant included, refuses the whole container, so a list or map is never stored with
// parts left out.
std::optional<QVariant> normalized(const QVariant& value, int depth = 0)
{
    // The outermost value has depth 0, so a value inside 64 containers passes and one inside 65 is
    // refused. decoded() counts the same way, which keeps everything accepted here readable later.
    if (depth > kMaxDefaultsDepth)
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QByteArray:
        return value;
    // Widening matters for change detection as well as storage: differs() compares types, so an
    // int 5 kept as it is would look different from the qlonglong 5 read back from the file.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QVariant(value.toULongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return std::nullopt;
        // The file holds UTC, so converting now makes a date read in this run match the one read
        // after a restart.
        return QVariant(date.toUTC());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            auto item = normalized(element, depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() also turns a hash into a map, so both kinds end up as one type with sorted keys.
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            auto item = normalized(it.value(), depth + 1);
            if (!item)
                return std::nullopt;
            map.insert(it.key(), *item);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Gives the shortest text that parses back to exactly the same double, so 0.1 is written as "0.1"
// without losing precision.
QString doubleText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// `value` is normalised.
QJsonObject encoded(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return {{QStringLiteral("string"), value.toString()}};
    case QMetaType::Bool:
        return {{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::LongLong:
        // Written as text because a JSON number may pass through a double, which cannot hold
        // 9007199254740993 exactly; text keeps the full 64-bit range. The unsigned case below has
        // the same reason.
        return {{QStringLiteral("int"), QString::number(value.toLongLong())}};
    case QMetaType::ULongLong:
        return {{QStringLiteral("uint"), QString::number(value.toULongLong())}};
    case QMetaType::Double:
        return {{QStringLiteral("double"), doubleText(value.toDouble())}};
    case QMetaType::QByteArray:
        return {{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return {{QStringLiteral("date"), value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encoded(element));
        return {{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject dictionary;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            dictionary.insert(it.key(), encoded(it.value()));
        return {{QStringLiteral("dictionary"), dictionary}};
    }
    // Not reached for normalised input. The empty object given here would be rejected by
    // decoded(), which wants exactly one member.
    default:
        return {};
    }
}

// The inverse of encoded(), but strict, since the file may have been edited: an unknown type name,
// a payload of the wrong JSON kind or one bad element makes the whole value unreadable instead of
// partly right.
std::optional<QVariant> decoded(const QJsonValue& json, int depth = 0)
{
    if (depth > kMaxDefaultsDepth || !json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // The single member's name is the type and its value the payload; with two members it would be
    // unclear which one counts.
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue payload = object.begin().value();
    bool ok = false;

    if (type == QLatin1String("string") && payload.isString())
        return QVariant(payload.toString());
    if (type == QLatin1String("bool") && payload.isBool())
        return QVariant(payload.toBool());
    if (type == QLatin1String("int") && payload.isString()) {
        const qlonglong number = payload.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (type == QLatin1String("uint") && payload.isString()) {
        const qulonglong number = payload.toString().toULongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (type == QLatin1String("double") && payload.isString()) {
        const double number = payload.toString().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (type == QLatin1String("data") && payload.isString()) {
        // Aborting on errors matters: the lenient mode skips invalid characters and would return
        // different bytes without any sign of damage.
        auto data = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
        return data ? std::optional<QVariant>(QVariant(*data)) : std::nullopt;
    }
    if (type == QLatin1String("date") && payload.isString()) {
        const QDateTime date = QDateTime::fromString(payload.toString(), Qt::ISODateWithMs);
        return date.isValid() ? std::optional<QVariant>(QVariant(date.toUTC())) : std::nullopt;
    }
    if (type == QLatin1String("array") && payload.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : payload.toArray()) {
            auto item = decoded(element, depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    if (type == QLatin1String("dictionary") && payload.isObject()) {
        QVariantMap map;
        const QJsonObject dictionary = payload.toObject();
        // The names inside the payload are the user's own keys, not type names; only the value
        // under each is a typed object again. {"dictionary":{"int":{"bool":true}}} is a map with
        // the key "int" holding true.
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            auto item = decoded(it.value(), depth + 1);
            if (!item)
                return std::nullopt;
            map.insert(it.key(), *item);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// Strings stay plain text in the file; everything else carries its type.
QVariant settingsForm(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString)
        return value;
    // The boolean true becomes the byte array gxvalue1:{"bool":true}. Being a byte array, not a
    // string, is what lets fromSettingsForm() tell it from a user's string with the same text.
    return QVariant(kValuePrefix + QJsonDocument(encoded(value)).toJson(QJsonDocument::Compact));
}

// Undoes settingsForm(). Nullopt means the entry exists but cannot be understood, and loadAll()
// then skips it.
std::optional<QVariant> fromSettingsForm(const QVariant& raw)
{
    if (raw.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = raw.toByteArray();
        if (!bytes.startsWith(kValuePrefix))
            return raw; // data written by hand or by another program
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(kValuePrefix.size()), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return decoded(QJsonValue(document.object()));
    }
    // Strings pass through unchanged; other types the reader may deliver, such as a string list,
    // take the same canonical form as values set by the program.
    return normalized(raw);
}

// QSettings reads '/' and '\' as group separators; escaping them (and the
// escape character) lets a key hold any character.
QString settingsKey(const QString& key)
{
    QString escaped = key;
    // The percent sign must go first. "a/b" becomes "a%2Fb"; if '%' were replaced last, the new
    // escape would itself be escaped to "a%252Fb" and decode to the wrong key.
    escaped.replace(QLatin1Char('%'), QLatin1String("%25"));
    escaped.replace(QLatin1Char('/'), QLatin1String("%2F"));
    escaped.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return escaped;
}

QString keyFromSettings(const QString& stored)
{
    // Works on UTF-8 bytes, so characters outside ASCII, which settingsKey() leaves alone, survive
    // the round trip.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toUtf8()));
}

// The type is compared too because QVariant may treat numbers of different types as equal:
// replacing the integer 1 with the double 1.0 counts as a change.
bool differs(const QVariant& a, const QVariant& b)
{
    return a.metaType() != b.metaType() || a != b;
}

// The conversions of the typed accessors.

std::optional<qint64> integerFrom(const QVariant& value)
{
    // Truncates towards zero, so -2.9 gives -2. The limits are checked before the cast because
    // casting a double outside the integer range is undefined behaviour; NaN and infinity do not
    // convert.
    auto fromDouble = [](double number) -> std::optional<qint64> {
        if (!std::isfinite(number))
            return std::nullopt;
        // The literal is 2^63, one more than the largest qint64, which a double cannot represent.
        // Hence >=: a value equal to the literal must already be clamped.
        if (number >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    };
    bool ok = false;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Clamps instead of wrapping: 18446744073709551615 reads as 9223372036854775807, not as
        // -1.
        return static_cast<qint64>(std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    case QMetaType::Double:
        return fromDouble(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // Tried as an integer first so that long digit strings stay exact. Only then does the
        // double parse take "3.7" to 3 and "1e3" to 1000; "yes" fails both and leaves the choice
        // to the registered default.
        const qlonglong number = text.toLongLong(&ok);
        if (ok)
            return number;
        const double real = text.toDouble(&ok);
        return ok ? fromDouble(real) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Integers beyond 2^53 may be rounded here. boolForKey() also hands this function to
// StoredValues::boolFrom() as its numeric conversion.
std::optional<double> doubleFrom(const QVariant& value)
{
    bool ok = false;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Booleans read as "1" and "0", not as words. Data, dates and containers have no string form, so
// the accessor moves on to the registered default.
std::optional<QString> stringFrom(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
        return doubleText(value.toDouble());
    default:
        return std::nullopt;
    }
}

// For types without conversions: a value of another type counts as not convertible, which lets
// typedValue() try the registered default instead of returning an empty container straight away.
template <QMetaType::Type Type, class T>
std::optional<T> exactly(const QVariant& value)
{
    if (value.metaType().id() != Type)
        return std::nullopt;
    return value.value<T>();
}

// With organisation "Org" and application "App" the result is <config>/Org/App.conf; without an
// organisation the file lies directly in the config folder.
QString standardFilePath()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("glyphex");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    if (!organisation.isEmpty())
        folder += QLatin1Char('/') + organisation;
    return folder + QLatin1Char('/') + name + QStringLiteral(".conf");
}

} // namespace

// The path is computed once, when the static is built, so changing the application's names
// afterwards does not move the store. The language guarantees a single construction even when
// several threads call this at once.
UserDefaults& UserDefaults::standard()
{
    // Destroyed at exit, which writes what is still pending.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

namespace {

// The damaged file renamed beside itself ("<name>.damaged", numbered on when
// that is taken); empty when it could not be moved.
QString setAside(const QString& path)
{
    // Takes the first free name: ".damaged", then ".damaged-2" up to ".damaged-100", so earlier
    // damaged copies are not overwritten. A failed rename ends the search at once, without trying
    // further names.
    for (int number = 1; number <= 100; ++number) {
        const QString aside = path + (number == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(number));
        if (QFileInfo::exists(aside))
            continue;
        return QFile::rename(path, aside) ? aside : QString();
    }
    return QString();
}

} // namespace

// A file SettingsFile refuses (binary junk, a value cut short, a kind of
// value this store never writes) is set aside as "<file>.damaged" with a
// warning, and the settings start from their defaults.
UserDefaults::UserDefaults(const QString& settingsFilePath, QObject* parent)
    : QObject(parent)
{
    // On a first start the folder may not exist yet.
    QDir().mkpath(QFileInfo(settingsFilePath).absolutePath());
    m_settings = std::make_unique<QSettings>(settingsFilePath, SettingsFile::format());
    if (m_settings->status() == QSettings::FormatError) {
        // A damaged file never keeps the program from starting: it is kept
        // beside for the user, and the settings start from their defaults.
        m_settings.reset();
        // The QSettings object has to be gone before the rename, since its destructor syncs and
        // could touch the path again after the file was moved.
        const QString aside = setAside(settingsFilePath);
        if (aside.isEmpty())
            qCWarning(lcFoundation) << "The settings file is damaged and could not be set aside; the settings"
                                       " start from their defaults and changes are not kept:"
                                    << settingsFilePath;
        else
            qCWarning(lcFoundation) << "The settings file is damaged; it was set aside as" << aside
                                    << "and the settings start from their defaults";
        // After a successful move the path is free and this opens an empty store. If the move
        // failed, the same damaged file is opened again and the status check below reports it too.
        m_settings = std::make_unique<QSettings>(settingsFilePath, SettingsFile::format());
    }
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcFoundation) << "The settings file could not be read:" << settingsFilePath;
    loadAll();
}

// Takes no lock, so no other thread may still be using the store. Observation handles may outlive
// it: their QPointer is cleared and cancelling them then does nothing.
UserDefaults::~UserDefaults()
{
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

// Rebuilds m_values from QSettings. The mutex must be held, except in the constructor, where no
// other thread knows the object yet. An unreadable entry is left out of the map but not removed
// from the file.
void UserDefaults::loadAll()
{
    m_values.clear();
    const QStringList keys = m_settings->allKeys();
    for (const QString& stored : keys) {
        auto value = fromSettingsForm(m_settings->value(stored));
        if (!value) {
            qCWarning(lcFoundation) << "Ignoring an unreadable setting:" << stored;
            continue;
        }
        m_values.insert(keyFromSettings(stored), *value);
    }
}

// The caller must hold m_mutex; locking here would deadlock, because the mutex is not recursive.
QVariant UserDefaults::effectiveValue(const QString& key) const
{
    auto stored = m_values.constFind(key);
    if (stored != m_values.cend())
        return *stored;
    return m_registered.value(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QList<QString> changed;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            auto value = normalized(it.value());
            if (!value) {
                qCWarning(lcFoundation) << "Default of unsupported type not registered:" << it.key();
                continue;
            }
            // Compares what a reader sees before and after. If 12 is stored for a key, registering
            // 10 announces nothing; with nothing stored, the same call changes the reading and is
            // announced.
            const QVariant before = effectiveValue(it.key());
            m_registered.insert(it.key(), *value);
            if (differs(before, effectiveValue(it.key())))
                changed.append(it.key());
        }
    }
    // Called after the lock's scope has ended, as announce() takes the mutex itself.
    announce(changed);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return effectiveValue(key);
}

namespace {

// The stored value when it converts, else the registered default when that
// converts, else the type's empty value.
template <class T, class Convert>
T typedValue(const QVariantMap& values, const QVariantMap& registered, const QString& key, Convert convert)
{
    // Example: integerForKey() on a stored "yes" with a registered 4 gives 4, and without a
    // registered value 0. The stored "yes" is left untouched.
    auto stored = values.constFind(key);
    if (stored != values.cend()) {
        if (auto result = convert(*stored))
            return *result;
    }
    auto fallback = registered.constFind(key);
    if (fallback != registered.cend()) {
        if (auto result = convert(*fallback))
            return *result;
    }
    return T{};
}

} // namespace

QString UserDefaults::stringForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<QString>(m_values, m_registered, key, stringFrom);
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<qint64>(m_values, m_registered, key, integerFrom);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<double>(m_values, m_registered, key, doubleFrom);
}

// The lambda binds doubleFrom so that the conversion takes a single argument, as typedValue()
// expects.
bool UserDefaults::boolForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<bool>(m_values, m_registered, key,
                           [](const QVariant& value) { return StoredValues::boolFrom(value, doubleFrom); });
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<QVariantList>(m_values, m_registered, key, exactly<QMetaType::QVariantList, QVariantList>);
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<QVariantMap>(m_values, m_registered, key, exactly<QMetaType::QVariantMap, QVariantMap>);
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return typedValue<QByteArray>(m_values, m_registered, key, exactly<QMetaType::QByteArray, QByteArray>);
}

// The setters for single types come through here, so the checks apply to them too. A refused value
// leaves the previous one in place. An invalid QDateTime is refused, not treated as a removal,
// because the QVariant around it is valid.
void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (key.isEmpty()) {
        qCWarning(lcFoundation) << "A setting needs a key; value not stored";
        return;
    }
    if (!value.isValid()) {
        store(key, QVariant());
        return;
    }
    auto storable = normalized(value);
    if (!storable) {
        qCWarning(lcFoundation) << "Value of unsupported type not stored for" << key << value.metaType().name();
        return;
    }
    store(key, *storable);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant(static_cast<qlonglong>(value)), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    if (!key.isEmpty())
        store(key, QVariant());
}

// Expects a canonical value, or an invalid one to remove the key. Memory and QSettings change
// under one lock, so no reader sees them disagree. setValue() only queues the change; the file is
// written when QSettings syncs.
void UserDefaults::store(const QString& key, const QVariant& normalizedValue)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        const QVariant before = effectiveValue(key);
        if (normalizedValue.isValid()) {
            m_values.insert(key, normalizedValue);
            m_settings->setValue(settingsKey(key), settingsForm(normalizedValue));
        } else {
            m_values.remove(key);
            m_settings->remove(settingsKey(key));
        }
        // Judged by the value read, not by the write: removing a stored 12 above a default of 10
        // announces 10, while storing 10 over an unstored default of 10 announces nothing.
        changed = differs(before, effectiveValue(key));
    }
    if (changed)
        announce({key});
}

bool UserDefaults::synchronize()
{
    QList<QString> changed;
    bool ok = false;
    {
        QMutexLocker lock(&m_mutex);
        // Has to come before loadAll(): it writes pending changes and merges in those made by
        // others, so the reload does not lose this run's writes.
        m_settings->sync();
        ok = m_settings->status() == QSettings::NoError;
        const QVariantMap previous = m_values;
        loadAll();
        QSet<QString> keys;
        // The union of old and new keys is needed because a key deleted from the file is found
        // only in the old map and an added one only in the new.
        for (auto it = previous.cbegin(); it != previous.cend(); ++it)
            keys.insert(it.key());
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            keys.insert(it.key());
        for (const QString& key : keys) {
            // effectiveValue() can no longer give the old reading, as m_values is already
            // replaced, so it is rebuilt from the snapshot. The registered defaults cannot have
            // changed while the lock is held.
            const QVariant old = previous.contains(key) ? previous.value(key) : m_registered.value(key);
            if (differs(old, effectiveValue(key)))
                changed.append(key);
        }
    }
    if (!ok)
        qCWarning(lcFoundation) << "The settings file could not be written or read";
    announce(changed);
    return ok;
}

// Does not call back with the current value; only later changes are delivered. The returned handle
// must be kept, since destroying it ends the observation. Ids start at 1, which leaves 0 to mean
// "none" in a handle.
UserDefaults::Observation UserDefaults::observe(const QString& key, Callback callback)
{
    QMutexLocker lock(&m_mutex);
    const quint64 id = m_nextObserverId++;
    m_observers.emplace(id, Observer{key, std::make_shared<Callback>(std::move(callback))});
    return Observation(this, id);
}

void UserDefaults::removeObservation(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_observers.erase(id);
}

// Must be called without m_mutex held. Callbacks for a key run in the order they were registered,
// because the map is sorted by rising id.
void UserDefaults::announce(const QList<QString>& keys)
{
    for (const QString& key : keys) {
        // Copied out of the lock so that a callback may read, write, observe or
        // cancel without deadlock.
        std::vector<std::pair<quint64, std::shared_ptr<Callback>>> callbacks;
        QVariant value;
        {
            QMutexLocker lock(&m_mutex);
            // Read afresh, so if another thread has written in between, callbacks receive the
            // newer value and not the one that caused this announcement.
            value = effectiveValue(key);
            for (const auto& [id, observer] : m_observers) {
                if (observer.key == key)
                    callbacks.emplace_back(id, observer.callback);
            }
        }
        emit valueChanged(key);
        for (const auto& [id, callback] : callbacks) {
            // An earlier callback may have ended this observation.
            bool stillObserving = false;
            {
                QMutexLocker lock(&m_mutex);
                // Looked up again before each call and released before the callback runs. The
                // shared pointer in the list keeps the function alive even when it cancels its own
                // observation while running.
                stillObserving = m_observers.count(id) != 0;
            }
            // An empty std::function may have been registered; calling one would throw.
            if (stillObserving && *callback)
                (*callback)(value);
        }
    }
}

UserDefaults::Observation::Observation(UserDefaults* defaults, quint64 id)
    : m_defaults(defaults)
    , m_id(id)
{
}

// Zeroing the source's id keeps its destructor from ending the observation that now belongs to
// this handle.
UserDefaults::Observation::Observation(Observation&& other) noexcept
    : m_defaults(std::move(other.m_defaults))
    , m_id(std::exchange(other.m_id, 0))
{
    other.m_defaults.clear();
}

UserDefaults::Observation& UserDefaults::Observation::operator=(Observation&& other) noexcept
{
    // Without the self-check, moving a handle onto itself would cancel its own observation.
    // Otherwise the observation held so far is ended before the new one is taken over.
    if (this != &other) {
        cancel();
        m_defaults = std::move(other.m_defaults);
        other.m_defaults.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

UserDefaults::Observation::~Observation()
{
    cancel();
}

// May be called repeatedly: the cleared id makes later calls, including the destructor's, do
// nothing. A callback already running on another thread is not waited for.
void UserDefaults::Observation::cancel()
{
    if (m_defaults && m_id != 0)
        m_defaults->removeObservation(m_id);
    m_defaults.clear();
    m_id = 0;
}

// Also turns false when the store is destroyed first, because the QPointer then reads as null.
bool UserDefaults::Observation::isActive() const
{
    return m_defaults && m_id != 0;
}
