#include "Platform/Foundation/ValueTransformer.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Registration happens at start-up on the main thread, but look-ups may come
// from any thread that builds a binding, so the tables are locked.
// The platform's own transformer that turns a boolean over both ways; a
// missing value reads as false, so it shows as true.
class NegateBooleanValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override { return QMetaType::fromType<bool>(); }
    QVariant transformedValue(const QVariant& value) const override { return !value.toBool(); }
};

struct Registry
{
    Registry()
    {
        classes.insert(QStringLiteral("NSNegateBoolean"), [] { return std::make_shared<NegateBooleanValueTransformer>(); });
    }
    QMutex mutex;
    QHash<QString, std::shared_ptr<ValueTransformer>> byName;
    QHash<QString, ValueTransformer::Factory> classes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

ValueTransformer::~ValueTransformer() = default;

QMetaType ValueTransformer::transformedValueType() const
{
    return QMetaType();
}

bool ValueTransformer::allowsReverseTransformation() const
{
    return true;
}

QVariant ValueTransformer::transformedValue(const QVariant& value) const
{
    return value;
}

QVariant ValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    return transformedValue(value);
}

void ValueTransformer::setValueTransformer(const QString& name, std::shared_ptr<ValueTransformer> transformer)
{
    Registry& tables = registry();
    QMutexLocker lock(&tables.mutex);
    if (transformer)
        tables.byName.insert(name, std::move(transformer));
    else
        tables.byName.remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const QString& name)
{
    Registry& tables = registry();
    Factory factory;
    {
        QMutexLocker lock(&tables.mutex);
        if (auto found = tables.byName.constFind(name); found != tables.byName.constEnd())
            return *found;
        factory = tables.classes.value(name);
    }
    if (!factory) {
        qCWarning(lcFoundation) << "no value transformer named" << name;
        return nullptr;
    }
    // The factory runs unlocked: a transformer's constructor may look up
    // another transformer.
    std::shared_ptr<ValueTransformer> made = factory();
    if (!made) {
        qCWarning(lcFoundation) << "value transformer class" << name << "made no instance";
        return nullptr;
    }
    QMutexLocker lock(&tables.mutex);
    // Another thread may have registered the name meanwhile; keep the first.
    auto registered = tables.byName.constFind(name);
    if (registered != tables.byName.constEnd())
        return *registered;
    tables.byName.insert(name, made);
    return made;
}

QStringList ValueTransformer::valueTransformerNames()
{
    Registry& tables = registry();
    QMutexLocker lock(&tables.mutex);
    QStringList names = tables.byName.keys();
    names.sort();
    return names;
}

void ValueTransformer::registerTransformerClass(const QString& className, Factory factory)
{
    Registry& tables = registry();
    QMutexLocker lock(&tables.mutex);
    if (factory)
        tables.classes.insert(className, std::move(factory));
    else
        tables.classes.remove(className);
}
