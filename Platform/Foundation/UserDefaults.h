#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

// The user's settings: a persistent store of property-list values under string
// keys, with a volatile layer of registered defaults beneath it.
//
// Values are property-list values: strings, booleans, integers, doubles,
// byte arrays (QByteArray), dates (QDateTime) and arrays (QVariantList) and
// dictionaries (QVariantMap) of these, nested to any depth. A value is kept
// in the form it comes back in after the next start, so a reading never
// depends on whether the value was written in this run: integers become
// qlonglong (qulonglong for unsigned ones), floats double, string lists and
// hashes arrays and dictionaries, dates a UTC QDateTime. Other types, and
// invalid dates, are refused with a warning.
//
// Storage: QSettings over SettingsFile's INI text, never Qt's variant reader
// (<config>/<organisation>/<application>.conf). A string is stored as
// plain text so that the file stays readable; every other value is stored as
// a byte-array entry holding "gxvalue1:" and a JSON text that names each
// value's type ({"bool":true}, {"int":"12"}, {"double":"0.5"},
// {"data":"<base64>"}, {"date":"<ISO 8601 UTC with ms>"}, {"array":[…]},
// {"dictionary":{…}}, {"string":"…"} inside containers). A byte-array entry
// without that prefix (a hand-edited file) reads as plain data; an entry that
// cannot be decoded reads as missing, with a warning. Keys may hold any
// character; '%', '/' and '\' are escaped so that QSettings does not read
// them as groups.
//
// Reading a key gives the stored value, else the registered default, else an
// invalid QVariant. The typed accessors convert as the platform does
// (numbers, booleans and numeric strings convert among each other; "yes",
// "true", "no", "false" are booleans); a stored value that does not convert
// gives the registered default when that converts, else the type's zero or
// empty value.
//
// Changes are announced per key when the value read for the key changes:
// valueChanged(key), and the callbacks of observe(). They are delivered on
// the thread that made the change, after the store has been updated. The
// store itself may be used from any thread.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // Ends the observation when destroyed or cancelled; move-only.
    class Observation
    {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();

        void cancel();
        bool isActive() const;

    private:
        friend class UserDefaults;
        Observation(UserDefaults* defaults, quint64 id);
        QPointer<UserDefaults> m_defaults;
        quint64 m_id = 0;
    };

    using Callback = std::function<void(const QVariant& newValue)>;

    // The application's store, made on first use for the application's
    // organisation and name (set them before the first call).
    static UserDefaults& standard();

    // A store of its own in the given file; a damaged one is set aside.
    explicit UserDefaults(const QString& settingsFilePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const;

    // Adds to (and replaces in) the registered defaults; never written to disk.
    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    // An invalid value removes the key, as removeObjectForKey() does.
    void setObject(const QVariant& value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void setBool(bool value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes pending changes and reads changes made to the file by others
    // (announcing the keys they changed). False when the file could not be
    // written or read.
    bool synchronize();

    // Calls `callback` with the key's new value whenever it changes, until the
    // returned observation ends.
    [[nodiscard]] Observation observe(const QString& key, Callback callback);

signals:
    void valueChanged(const QString& key);

private:
    void store(const QString& key, const QVariant& normalizedValue);
    void announce(const QList<QString>& keys);
    QVariant effectiveValue(const QString& key) const;
    void loadAll();
    void removeObservation(quint64 id);

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_values;
    QVariantMap m_registered;
    struct Observer
    {
        QString key;
        std::shared_ptr<Callback> callback;
    };
    std::map<quint64, Observer> m_observers;
    quint64 m_nextObserverId = 1;
};
