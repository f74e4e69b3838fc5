#include "Platform/Foundation/KeyValue.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/PropertyListValues.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QHash>
#include <QMetaProperty>
#include <QPointer>
#include <QSequentialIterable>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using PropertyListValues::isMap;

QString describe(const QObject* object)
{
    QString text = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(object->objectName());
    return text;
}

QString typeName(const QVariant& value)
{
    const char* name = value.metaType().name();
    return name ? QString::fromLatin1(name) : QStringLiteral("(none)");
}

Result<QStringList> splitPath(const QString& keyPath)
{
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    for (const QString& key : keys) {
        if (key.isEmpty())
            return Result<QStringList>::failure(QStringLiteral("malformed key path \"%1\"").arg(keyPath));
    }
    return keys;
}

QVariant mapValue(const QVariant& map, const QString& key)
{
    if (map.metaType().id() == QMetaType::QVariantHash)
        return map.toHash().value(key);
    return map.toMap().value(key);
}

QVariant mapWithValue(const QVariant& map, const QString& key, const QVariant& value)
{
    if (map.metaType().id() == QMetaType::QVariantHash) {
        QVariantHash hash = map.toHash();
        hash.insert(key, value);
        return hash;
    }
    QVariantMap copy = map.toMap();
    copy.insert(key, value);
    return copy;
}

bool holdsObjectPointer(const QVariant& value)
{
    return value.isValid() && (value.metaType().flags() & QMetaType::PointerToQObject);
}

template <class T>
Result<T> fail(const QString& message)
{
    return Result<T>::failure(message);
}

// The index of a property by key, remembered per class: every element of a
// long list asks the same question. Bounded, since keys can come from
// documents.
int keyValuePropertyIndex(const QMetaObject* meta, const QString& key)
{
    static QHash<std::pair<const QMetaObject*, QString>, int> indexes;
    const std::pair<const QMetaObject*, QString> entry(meta, key);
    const auto found = indexes.constFind(entry);
    if (found != indexes.cend())
        return *found;
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    if (indexes.size() >= 4096)
        indexes.clear();
    indexes.insert(entry, index);
    return index;
}

// The single-key look-ups of the walks below; the public entry points log.
Result<QVariant> readKey(const QObject* object, const QString& key)
{
    if (!object)
        return QVariant();
    const QMetaObject* meta = object->metaObject();
    const int index = keyValuePropertyIndex(meta, key);
    if (index >= 0)
        return meta->property(index).read(object);
    const QByteArray name = key.toUtf8();
    if (const auto* container = dynamic_cast<const KeyValueContainer*>(object))
        return container->valueForContainerKey(key);
    if (!name.isEmpty() && object->dynamicPropertyNames().contains(name))
        return object->property(name.constData());
    return fail<QVariant>(QStringLiteral("unknown key \"%1\" on %2").arg(key, describe(object)));
}

Status writeKey(QObject* object, const QString& key, const QVariant& value)
{
    if (!object)
        return Status::failure(QStringLiteral("no object to set \"%1\" on").arg(key));
    const QByteArray name = key.toUtf8();
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name.constData());
    if (index < 0) {
        if (auto* container = dynamic_cast<KeyValueContainer*>(object)) {
            container->setValueForContainerKey(key, value);
            return success();
        }
        if (!name.isEmpty() && object->dynamicPropertyNames().contains(name)) {
            object->setProperty(name.constData(), value);
            return success();
        }
        return Status::failure(QStringLiteral("unknown key \"%1\" on %2").arg(key, describe(object)));
    }
    QMetaProperty property = meta->property(index);
    if (!property.isWritable())
        return Status::failure(QStringLiteral("key \"%1\" of %2 is read-only").arg(key, describe(object)));
    if (!property.write(object, value))
        return Status::failure(QStringLiteral("key \"%1\" of %2 (%3) cannot take a value of type %4")
                                   .arg(key, describe(object), QString::fromLatin1(property.typeName()),
                                        typeName(value)));
    return success();
}

// ---- Reading -------------------------------------------------------------

Result<QVariant> walk(const QVariant& value, const QStringList& keys, qsizetype index)
{
    if (index == keys.size())
        return value;
    if (KeyValue::isList(value)) {
        QVariantList values;
        const QVariantList elements = KeyValue::listElements(value);
        values.reserve(elements.size());
        for (const QVariant& element : elements) {
            Result<QVariant> result = walk(element, keys, index);
            if (!result)
                return result;
            values.append(std::move(result).value());
        }
        return QVariant(values);
    }
    if (isMap(value))
        return walk(mapValue(value, keys[index]), keys, index + 1);
    if (holdsObjectPointer(value)) {
        const QObject* object = KeyValue::objectFromValue(value);
        if (!object)
            return QVariant();
        Result<QVariant> next = readKey(object, keys[index]);
        if (!next)
            return next;
        return walk(*next, keys, index + 1);
    }
    if (!value.isValid())
        return QVariant();
    return fail<QVariant>(QStringLiteral("key \"%1\" cannot be looked up in a value of type %2")
                              .arg(keys[index], typeName(value)));
}

// ---- Writing -------------------------------------------------------------

Status setOnValue(const QVariant& holder, const QStringList& keys, qsizetype index, const QVariant& value);

Status setOnObject(QObject* object, const QStringList& keys, qsizetype index, const QVariant& value);

// Sets keys[index..] inside a map; gives the changed map, or an empty value
// when the map itself did not change (the write went into an object it holds).
Result<QVariant> setInMap(const QVariant& map, const QStringList& keys, qsizetype index, const QVariant& value)
{
    const QString& key = keys[index];
    if (index == keys.size() - 1)
        return mapWithValue(map, key, value);
    const QVariant inner = mapValue(map, key);
    if (isMap(inner)) {
        Result<QVariant> changed = setInMap(inner, keys, index + 1, value);
        if (!changed || !changed->isValid())
            return changed;
        return mapWithValue(map, key, *changed);
    }
    Status status = setOnValue(inner, keys, index + 1, value);
    if (!status)
        return fail<QVariant>(status.error());
    return QVariant();
}

// Whether an object on the way lets a write of the rest of the path through.
bool guardAccepts(const QObject* object, const QString& keyPath, const QVariant& value)
{
    const auto* guard = dynamic_cast<const KeyPathWriteGuard*>(object);
    return !guard || guard->acceptsKeyPathWrite(keyPath, value);
}

Status setOnObject(QObject* object, const QStringList& keys, qsizetype index, const QVariant& value)
{
    // A refusal is the object's own decision, not a failure of the write.
    if (!guardAccepts(object, keys.mid(index).join(QLatin1Char('.')), value))
        return success();
    const QString& key = keys[index];
    if (index == keys.size() - 1)
        return writeKey(object, key, value);
    Result<QVariant> next = readKey(object, key);
    if (!next)
        return Status::failure(next.error());
    if (isMap(*next)) {
        // Maps are values: change a copy and hand it back to the owner.
        Result<QVariant> changed = setInMap(*next, keys, index + 1, value);
        if (!changed)
            return Status::failure(changed.error());
        if (!changed->isValid())
            return success();
        return writeKey(object, key, *changed);
    }
    return setOnValue(*next, keys, index + 1, value);
}

Status setOnValue(const QVariant& holder, const QStringList& keys, qsizetype index, const QVariant& value)
{
    if (KeyValue::isList(holder)) {
        Status first = success();
        for (const QVariant& element : KeyValue::listElements(holder)) {
            Status status = setOnValue(element, keys, index, value);
            if (!status && first)
                first = status;
        }
        return first;
    }
    if (QObject* object = KeyValue::objectFromValue(holder))
        return setOnObject(object, keys, index, value);
    const QString prefix = keys.mid(0, index).join(QLatin1Char('.'));
    if (isMap(holder))
        return Status::failure(QStringLiteral("the map at \"%1\" belongs to no object and cannot be changed").arg(prefix));
    if (!holder.isValid() || holdsObjectPointer(holder))
        return Status::failure(QStringLiteral("nothing at \"%1\" to set \"%2\" on").arg(prefix, keys[index]));
    return Status::failure(QStringLiteral("key \"%1\" cannot be set in a value of type %2")
                               .arg(keys[index], typeName(holder)));
}

} // namespace

// ---- Key-value coding ----------------------------------------------------

QObject* KeyValue::objectFromValue(const QVariant& value)
{
    if (!holdsObjectPointer(value))
        return nullptr;
    return *static_cast<QObject* const*>(value.constData());
}

bool KeyValue::isList(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type.id() == QMetaType::QVariantList || type == QMetaType::fromType<QObjectList>())
        return true;
    // Objects and the built-in types, met at every step of every walk, never
    // are (of the built-in types only the variant list holds objects):
    // asking the conversion registry about them takes a lock each time.
    if (!type.isValid() || type.id() < QMetaType::User || (type.flags() & QMetaType::PointerToQObject))
        return false;
    // Other lists of object pointers (QList<Layer*>) take part once the
    // meta-type system can iterate them.
    if (!type.isValid() || !QMetaType::canConvert(type, QMetaType::fromType<QSequentialIterable>()))
        return false;
    if (type.id() == QMetaType::QStringList || type.id() == QMetaType::QByteArrayList)
        return false;
    const QSequentialIterable iterable = value.value<QSequentialIterable>();
    return iterable.metaContainer().valueMetaType().flags() & QMetaType::PointerToQObject;
}

QVariantList KeyValue::listElements(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type.id() == QMetaType::QVariantList)
        return value.toList();
    QVariantList elements;
    if (type == QMetaType::fromType<QObjectList>()) {
        const QObjectList objects = value.value<QObjectList>();
        elements.reserve(objects.size());
        for (QObject* object : objects)
            elements.append(QVariant::fromValue(object));
        return elements;
    }
    if (!isList(value))
        return elements;
    const QSequentialIterable iterable = value.value<QSequentialIterable>();
    for (const QVariant& element : iterable)
        elements.append(element);
    return elements;
}

Result<QVariant> KeyValue::valueForKey(const QObject* object, const QString& key)
{
    Result<QVariant> value = readKey(object, key);
    if (!value)
        qCWarning(lcFoundation).noquote() << value.error();
    return value;
}

Result<QVariant> KeyValue::valueForKeyPath(const QObject* object, const QString& keyPath)
{
    return valueForKeyPath(QVariant::fromValue(const_cast<QObject*>(object)), keyPath);
}

Result<QVariant> KeyValue::valueForKeyPath(const QVariant& value, const QString& keyPath)
{
    Result<QStringList> keys = splitPath(keyPath);
    if (!keys) {
        qCWarning(lcFoundation).noquote() << keys.error();
        return fail<QVariant>(keys.error());
    }
    Result<QVariant> result = walk(value, *keys, 0);
    if (!result) {
        const QString message = QStringLiteral("cannot read \"%1\": %2").arg(keyPath, result.error());
        qCWarning(lcFoundation).noquote() << message;
        return fail<QVariant>(message);
    }
    return result;
}

Status KeyValue::setValueForKey(QObject* object, const QString& key, const QVariant& value)
{
    if (!guardAccepts(object, key, value))
        return success();
    Status status = writeKey(object, key, value);
    if (!status)
        qCWarning(lcFoundation).noquote() << status.error();
    return status;
}

Status KeyValue::setValueForKeyPath(QObject* object, const QString& keyPath, const QVariant& value)
{
    Result<QStringList> keys = splitPath(keyPath);
    Status status = keys ? setOnValue(QVariant::fromValue(object), *keys, 0, value) : Status::failure(keys.error());
    if (status)
        return status;
    const QString message = QStringLiteral("cannot set \"%1\": %2").arg(keyPath, status.error());
    qCWarning(lcFoundation).noquote() << message;
    return Status::failure(message);
}

// ---- Observing -----------------------------------------------------------

namespace {

struct PathNode;

// Listens, for every observation of the process, to the objects on observed
// paths: one connection per object and NOTIFY signal, and one to its
// destruction, however many paths run through it. Inspectors bind dozens of
// controls through the same long selection; one receiver per path and
// object made binding them cost more than everything else they do. Each
// listening node is entered under its object with a serial number. A slot may
// end whole observations: the hub touches no node it has not looked up again
// by object and serial after each call, so a node that went meanwhile is
// simply skipped.
//
// The NOTIFY signals reach the hub through a small relay per object, which
// knows its object: asking Qt for the sender walks every connection of the
// receiver, and the hub alone receives thousands of them.
class KeyValueSignalRelay;

class KeyValueObservationHub : public QObject
{
    Q_OBJECT

public:
    static KeyValueObservationHub& shared()
    {
        // Lives until the process ends: objects observed at exit still call it.
        static auto* hub = new KeyValueObservationHub;
        return *hub;
    }

    // Enters the node under the object; `signal` is the meta-method index of
    // the property's NOTIFY signal, or -1 to hear the destruction alone.
    quint64 attach(PathNode* node, QObject* object, const QMetaMethod& signal);
    void detach(QObject* object, quint64 serial);
    // The node listed under the object with the serial, if it still is.
    PathNode* listeningNode(QObject* object, quint64 serial) const;

    // A NOTIFY signal of the object, by its method index.
    void propertyChanged(QObject* object, int signal);

public slots:
    void objectDestroyed(QObject* object);

private:
    struct Listener
    {
        PathNode* node;
        quint64 serial;
        int signal;
    };
    struct Watched
    {
        bool dying = false;
        bool hearsDestroyed = false;
        QMetaObject::Connection destroyed;
        // Few per object: a list searched in order. The connections end
        // with the relay.
        std::vector<int> notifications;
        std::shared_ptr<KeyValueSignalRelay> relay;
        std::vector<Listener> listeners;
    };
    QHash<QObject*, Watched> m_watched;
    quint64 m_nextSerial = 0;
};

class KeyValueSignalRelay : public QObject
{
    Q_OBJECT

public:
    explicit KeyValueSignalRelay(QObject* watched)
        : m_watched(watched)
    {
    }

    static QMetaMethod changedSlot()
    {
        static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("changed()"));
        return slot;
    }

public slots:
    // The relay hears its own object only: the sender's signal is found
    // among a few connections.
    void changed() { KeyValueObservationHub::shared().propertyChanged(m_watched, senderSignalIndex()); }

private:
    QObject* m_watched;
};

// A value on the path and what hangs below it: `depth` is the index of the
// key to look it up with. Objects are listened to through the hub; one that
// dies is marked gone and never touched again (its address is kept only to
// leave the hub's list).
struct PathNode
{
    PathNode() = default;
    PathNode(const PathNode&) = delete;
    PathNode& operator=(const PathNode&) = delete;
    ~PathNode()
    {
        if (serial)
            KeyValueObservationHub::shared().detach(object, serial);
    }

    KeyValue::Observation::Observer* observer = nullptr;
    qsizetype depth = 0;
    QVariant value;
    bool isList = false;
    bool objectGone = false;
    QObject* object = nullptr;
    // The value at the end of the path when this object holds it: kept
    // here rather than in a node of its own.
    bool hasLeafValue = false;
    QVariant leafValue;
    // Non-zero while the hub lists this node under `object`.
    quint64 serial = 0;
    // The receiver of a key-value container's own change calls.
    std::unique_ptr<QObject> containerContext;
    // The elements of a list; the one value below anything else.
    std::vector<std::unique_ptr<PathNode>> children;
    std::unique_ptr<PathNode> next;
};

} // namespace

class KeyValue::Observation::Observer : public std::enable_shared_from_this<Observer>
{
public:
    Observer(QStringList keys, QString keyPath, ObservationCallback callback)
        : m_keys(std::move(keys)),
          m_keyPath(std::move(keyPath)),
          m_callback(std::move(callback)),
          m_lastIndexes(size_t(m_keys.size()), {nullptr, -1})
    {
    }

    void start(QObject* root)
    {
        m_root = std::make_unique<PathNode>();
        m_root->observer = this;
        m_root->value = QVariant::fromValue(root);
        m_active = true;
        build(*m_root);
    }

    void stop()
    {
        m_active = false;
        // The callback is kept until the observer goes: it may be the very
        // function that called stop().
        m_root.reset();
    }

    bool isActive() const { return m_active; }

    QVariant value() const { return m_active && m_root ? valueOf(*m_root) : QVariant(); }

    void deliver()
    {
        if (!m_active)
            return;
        // Keeps this observer alive if the callback drops the last handle.
        const std::shared_ptr<Observer> keepAlive = shared_from_this();
        m_callback(valueOf(*m_root));
    }

    void changed(PathNode& node)
    {
        if (!m_active || !node.object || node.objectGone)
            return;
        // Only what hangs below the changed property is read again; the rest
        // of the path is as it was.
        node.children.clear();
        node.next.reset();
        setBelow(node, readProperty(node));
        deliver();
    }

    void destroyed(PathNode& node)
    {
        if (!m_active)
            return;
        if (&node == m_root.get()) {
            stop();
            return;
        }
        node.objectGone = true;
        node.children.clear();
        node.next.reset();
        node.hasLeafValue = false;
        node.leafValue.clear();
        deliver();
    }

private:
    void build(PathNode& node)
    {
        node.children.clear();
        node.next.reset();
        node.hasLeafValue = false;
        node.leafValue.clear();
        node.containerContext.reset();
        if (node.serial) {
            KeyValueObservationHub::shared().detach(node.object, node.serial);
            node.serial = 0;
        }
        node.isList = false;
        node.object = nullptr;
        if (node.depth == m_keys.size())
            return;
        if (KeyValue::isList(node.value)) {
            node.isList = true;
            const QVariantList elements = KeyValue::listElements(node.value);
            node.children.reserve(size_t(elements.size()));
            for (const QVariant& element : elements)
                addChild(node, node.depth, element);
            return;
        }
        if (isMap(node.value)) {
            addChild(node, node.depth + 1, mapValue(node.value, m_keys[node.depth]));
            return;
        }
        QObject* object = KeyValue::objectFromValue(node.value);
        if (!object)
            return;
        node.object = object;
        attach(node);
        setBelow(node, readProperty(node));
    }

    // What an object's property holds: the rest of the path, or the value
    // at its end.
    void setBelow(PathNode& node, const QVariant& value)
    {
        node.children.clear();
        node.next.reset();
        if (node.depth + 1 == m_keys.size()) {
            node.leafValue = value;
            node.hasLeafValue = true;
            return;
        }
        node.hasLeafValue = false;
        node.leafValue.clear();
        addChild(node, node.depth + 1, value);
    }

    void addChild(PathNode& parent, qsizetype depth, const QVariant& value)
    {
        auto child = std::make_unique<PathNode>();
        child->observer = this;
        child->depth = depth;
        child->value = value;
        PathNode& added = *child;
        if (parent.isList)
            parent.children.push_back(std::move(child));
        else
            parent.next = std::move(child);
        build(added);
    }

    // The property index of the key at `depth` on a class: the elements of
    // a list are mostly of one class, so the last answer usually holds.
    int propertyIndex(const QMetaObject* meta, qsizetype depth) const
    {
        std::pair<const QMetaObject*, int>& last = m_lastIndexes[size_t(depth)];
        if (last.first != meta)
            last = {meta, keyValuePropertyIndex(meta, m_keys[depth])};
        return last.second;
    }

    QVariant readProperty(const PathNode& node) const
    {
        const QMetaObject* meta = node.object->metaObject();
        const int index = propertyIndex(meta, node.depth);
        if (index >= 0)
            return meta->property(index).read(node.object);
        if (const auto* container = dynamic_cast<const KeyValueContainer*>(node.object))
            return container->valueForContainerKey(m_keys[node.depth]);
        return node.object->property(m_keys[node.depth].toUtf8().constData());
    }

    void attach(PathNode& node)
    {
        KeyValueObservationHub& hub = KeyValueObservationHub::shared();
        const QString& key = m_keys[node.depth];
        const QMetaObject* meta = node.object->metaObject();
        const int index = propertyIndex(meta, node.depth);
        if (index < 0) {
            node.serial = hub.attach(&node, node.object, QMetaMethod());
            if (auto* container = dynamic_cast<KeyValueContainer*>(node.object)) {
                node.containerContext = std::make_unique<QObject>();
                const std::weak_ptr<Observer> observer = weak_from_this();
                PathNode* listening = &node;
                container->observeContainerKey(key, node.containerContext.get(), [observer, listening] {
                    if (const std::shared_ptr<Observer> alive = observer.lock())
                        alive->changed(*listening);
                });
                return;
            }
            qCWarning(lcFoundation).noquote() << QStringLiteral("observing \"%1\": unknown key \"%2\" on %3")
                                                   .arg(m_keyPath, key, describe(node.object));
            return;
        }
        const QMetaProperty property = meta->property(index);
        if (!property.hasNotifySignal()) {
            node.serial = hub.attach(&node, node.object, QMetaMethod());
            // Once per class and key: a selection of many objects would
            // otherwise repeat it for each of them at every binding.
            static QSet<std::pair<const QMetaObject*, QString>> told;
            if (!property.isConstant() && told.size() < 4096 && !told.contains({meta, key})) {
                told.insert({meta, key});
                qCWarning(lcFoundation).noquote()
                    << QStringLiteral("observing \"%1\": key \"%2\" of %3 announces no changes")
                           .arg(m_keyPath, key, describe(node.object));
            }
            return;
        }
        node.serial = hub.attach(&node, node.object, property.notifySignal());
    }

    QVariant valueOf(const PathNode& node) const
    {
        if (node.depth == m_keys.size())
            return node.value;
        if (node.objectGone)
            return QVariant();
        if (node.isList) {
            QVariantList values;
            values.reserve(qsizetype(node.children.size()));
            for (const auto& child : node.children)
                values.append(valueOf(*child));
            return values;
        }
        if (node.hasLeafValue)
            return node.leafValue;
        if (!node.next)
            return QVariant();
        return valueOf(*node.next);
    }

    QStringList m_keys;
    QString m_keyPath;
    ObservationCallback m_callback;
    std::unique_ptr<PathNode> m_root;
    bool m_active = false;
    mutable std::vector<std::pair<const QMetaObject*, int>> m_lastIndexes;
};

namespace {

quint64 KeyValueObservationHub::attach(PathNode* node, QObject* object, const QMetaMethod& signal)
{
    Watched& watched = m_watched[object];
    if (!watched.hearsDestroyed) {
        watched.destroyed = connect(object, &QObject::destroyed, this, &KeyValueObservationHub::objectDestroyed);
        watched.hearsDestroyed = true;
    }
    const int signalIndex = signal.isValid() ? signal.methodIndex() : -1;
    if (signalIndex >= 0
        && std::find(watched.notifications.cbegin(), watched.notifications.cend(), signalIndex)
               == watched.notifications.cend()) {
        if (!watched.relay)
            watched.relay = std::make_shared<KeyValueSignalRelay>(object);
        connect(object, signal, watched.relay.get(), KeyValueSignalRelay::changedSlot());
        watched.notifications.push_back(signalIndex);
    }
    const quint64 serial = ++m_nextSerial;
    watched.listeners.push_back(Listener{node, serial, signalIndex});
    return serial;
}

PathNode* KeyValueObservationHub::listeningNode(QObject* object, quint64 serial) const
{
    const auto found = m_watched.constFind(object);
    if (found == m_watched.cend())
        return nullptr;
    for (const Listener& listener : found->listeners) {
        if (listener.serial == serial)
            return listener.node;
    }
    return nullptr;
}

void KeyValueObservationHub::detach(QObject* object, quint64 serial)
{
    const auto found = m_watched.find(object);
    if (found == m_watched.end())
        return;
    std::vector<Listener>& listeners = found->listeners;
    const auto it = std::find_if(listeners.begin(), listeners.end(),
                                 [serial](const Listener& listener) { return listener.serial == serial; });
    if (it == listeners.end())
        return;
    listeners.erase(it);
    if (!listeners.empty() || found->dying)
        return;
    // Nobody listens to the object any more.
    disconnect(found->destroyed);
    m_watched.erase(found);
}

void KeyValueObservationHub::propertyChanged(QObject* object, int signal)
{
    const auto found = m_watched.constFind(object);
    if (found == m_watched.cend())
        return;
    std::vector<quint64> serials;
    for (const Listener& listener : found->listeners) {
        if (listener.signal == signal)
            serials.push_back(listener.serial);
    }
    // A call may end any observation: each node is looked up again first.
    for (const quint64 serial : serials) {
        PathNode* node = listeningNode(object, serial);
        if (!node)
            continue;
        const std::shared_ptr<KeyValue::Observation::Observer> observer = node->observer->shared_from_this();
        observer->changed(*node);
    }
}

void KeyValueObservationHub::objectDestroyed(QObject* object)
{
    const auto found = m_watched.find(object);
    if (found == m_watched.end())
        return;
    // The entry stays while the observers hear of it, so that the nodes
    // that earlier calls end are known to be gone.
    found->dying = true;
    std::vector<quint64> serials;
    for (const Listener& listener : found->listeners) {
        serials.push_back(listener.serial);
        listener.node->objectGone = true;
    }
    for (const quint64 serial : serials) {
        PathNode* node = listeningNode(object, serial);
        if (!node)
            continue;
        const std::shared_ptr<KeyValue::Observation::Observer> observer = node->observer->shared_from_this();
        observer->destroyed(*node);
    }
    const auto left = m_watched.find(object);
    if (left == m_watched.end())
        return;
    for (const Listener& listener : left->listeners)
        listener.node->serial = 0;
    m_watched.erase(left);
}

} // namespace

KeyValue::Observation::Observation() = default;

KeyValue::Observation::Observation(Observation&& other) noexcept = default;

KeyValue::Observation& KeyValue::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        stop();
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

KeyValue::Observation::~Observation()
{
    stop();
}

bool KeyValue::Observation::isActive() const
{
    return m_observer && m_observer->isActive();
}

void KeyValue::Observation::stop()
{
    if (m_observer) {
        std::shared_ptr<Observer> observer = std::move(m_observer);
        observer->stop();
    }
}

QVariant KeyValue::Observation::value() const
{
    return m_observer ? m_observer->value() : QVariant();
}

KeyValue::Observation KeyValue::observe(QObject* object, const QString& keyPath, ObservationCallback callback,
                                        Delivery delivery)
{
    Observation observation;
    Result<QStringList> keys = splitPath(keyPath);
    if (!keys) {
        qCWarning(lcFoundation).noquote() << QStringLiteral("cannot observe: %1").arg(keys.error());
        return observation;
    }
    if (!object || !callback) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("cannot observe \"%1\" without an object and a callback").arg(keyPath);
        return observation;
    }
    observation.m_observer = std::make_shared<Observation::Observer>(*keys, keyPath, std::move(callback));
    observation.m_observer->start(object);
    if (delivery == Delivery::Initial)
        observation.m_observer->deliver();
    return observation;
}

#include "KeyValue.moc"
