#pragma once

#include "Platform/Foundation/Result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// An object that may refuse key-value writes. Every write by key or key path
// asks each object it passes through (the first object, and every object met
// on the way, list elements included) with the rest of the path from that
// object; a refused write is dropped there without a message and counts as
// done, the way a receiver that ignores a write behaves. Direct setter calls
// are not asked.
class KeyPathWriteGuard
{
public:
    virtual ~KeyPathWriteGuard() = default;
    virtual bool acceptsKeyPathWrite(const QString& keyPath, const QVariant& value) const = 0;
};

// An object whose keys are entries of its own rather than properties (a
// parameter dictionary). A key it has no Q_PROPERTY for is read, written and
// observed through these functions. observeContainerKey() calls `changed`
// after every change of `key` while `context` lives, and returns the
// connection that does so.
class KeyValueContainer
{
public:
    virtual ~KeyValueContainer() = default;
    virtual QVariant valueForContainerKey(const QString& key) const = 0;
    virtual void setValueForContainerKey(const QString& key, const QVariant& value) = 0;
    virtual QMetaObject::Connection observeContainerKey(const QString& key, QObject* context,
                                                        std::function<void()> changed) = 0;
};

// Key-value coding and observing over Qt properties.
//
// A key names a Q_PROPERTY of an object (or a dynamic property when reading,
// or an entry of a KeyValueContainer);
// a key path is keys joined by dots ("style2D.fillUnit.color"). Walking a
// path, each intermediate value is looked into by its kind:
// - an object (QObject*, or a pointer to a QObject subclass known to the
//   meta-type system): the next key is one of its properties;
// - a map (QVariantMap, QVariantHash): the next key indexes it; a missing
//   entry reads as an empty value;
// - a list (QVariantList, QList<QObject*>, or another list of object
//   pointers the meta-type system can iterate): the rest of the path is
//   applied to every element, so reading gives a QVariantList with one value
//   per element and writing sets every element;
// - an empty value or a null object: reading gives an empty value (nothing
//   at the end of the path), writing fails.
// The last key's value is returned as it is, whatever its kind.
//
// Reading an unknown key, writing an unknown or read-only property, or a
// value the property cannot take is reported as a failure with a message and
// logged under "glyphex.foundation"; it never throws.
//
// Main thread only, like the model it reaches.
class KeyValue
{
public:
    KeyValue() = delete;

    static Result<QVariant> valueForKey(const QObject* object, const QString& key);
    static Result<QVariant> valueForKeyPath(const QObject* object, const QString& keyPath);
    // The same walk from any value (an object, a map or a list in a QVariant).
    static Result<QVariant> valueForKeyPath(const QVariant& value, const QString& keyPath);

    static Status setValueForKey(QObject* object, const QString& key, const QVariant& value);
    // A map met on the way is copied, changed and written back through the
    // property that holds it, so the owner sees (and notifies) the change.
    static Status setValueForKeyPath(QObject* object, const QString& keyPath, const QVariant& value);

    // The object a value holds (QObject* or a registered subclass pointer),
    // or null.
    static QObject* objectFromValue(const QVariant& value);
    // Whether a value is a list that paths fan out over, and its elements.
    static bool isList(const QVariant& value);
    static QVariantList listElements(const QVariant& value);

    // An observation of one key path from one object. Destroying the handle
    // (or calling stop()) ends it; moving it keeps it alive. The callback
    // receives the path's new value (as valueForKeyPath would read it) every
    // time a property along the path announces a change through its NOTIFY
    // signal; when an intermediate object is replaced the observation moves
    // to the new one and no longer hears the old one. An intermediate object
    // that is destroyed is let go at once and the value delivered is empty;
    // when the first object is destroyed the observation simply ends.
    // Properties without a NOTIFY signal cannot be observed (logged once per
    // attachment). The callback may stop or destroy the observation.
    class Observation
    {
    public:
        Observation();
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();

        bool isActive() const;
        void stop();
        // The value the observation last saw at the end of the path.
        QVariant value() const;

        class Observer;

    private:
        friend class KeyValue;
        std::shared_ptr<Observer> m_observer;
    };

    using ObservationCallback = std::function<void(const QVariant& value)>;
    enum class Delivery { ChangesOnly, Initial };

    // With Delivery::Initial the callback is also called once, before
    // observe() returns, with the current value.
    [[nodiscard]] static Observation observe(QObject* object, const QString& keyPath,
                                             ObservationCallback callback,
                                             Delivery delivery = Delivery::ChangesOnly);
};
