#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Converts between a model value and the value a control shows (radians on
// the model side against degrees on a dial, say). Bindings name the
// transformer they use; instances are shared by every binding that names them
// and so should keep no per-use state.
//
// An empty QVariant plays "no value" on both sides.
class ValueTransformer
{
public:
    ValueTransformer() = default;
    virtual ~ValueTransformer();
    ValueTransformer(const ValueTransformer&) = delete;
    ValueTransformer& operator=(const ValueTransformer&) = delete;

    // The type of the transformed (control-side) values; an invalid QMetaType
    // when the transformer does not say.
    virtual QMetaType transformedValueType() const;
    // Whether reverseTransformedValue() may be used; true unless overridden.
    virtual bool allowsReverseTransformation() const;
    // Model value -> control value; the base returns the value unchanged.
    virtual QVariant transformedValue(const QVariant& value) const;
    // Control value -> model value; the base runs the forward transformation.
    virtual QVariant reverseTransformedValue(const QVariant& value) const;

    // Known to every registry without registration: "NSNegateBoolean", which
    // turns a boolean over both ways.
    // The process-wide registry. Setting a null transformer removes the name.
    static void setValueTransformer(const QString& name, std::shared_ptr<ValueTransformer> transformer);
    // The transformer registered under `name`; when none is, but a class of
    // that name is known (registerTransformerClass), an instance is made,
    // registered under the class name and returned. Null when neither.
    static std::shared_ptr<ValueTransformer> valueTransformerForName(const QString& name);
    static QStringList valueTransformerNames();

    // Makes a transformer class known by its class name so that bindings can
    // name the class instead of a registered instance.
    using Factory = std::function<std::shared_ptr<ValueTransformer>()>;
    static void registerTransformerClass(const QString& className, Factory factory);
    template <class T>
    static void registerTransformerClass(const QString& className)
    {
        registerTransformerClass(className, [] { return std::make_shared<T>(); });
    }
};
