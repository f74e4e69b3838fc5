#pragma once

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CIVector.h"

#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// A filter: named inputs set by key, and an output image built from them on
// request (a recipe: outputImage() computes no pixels). Filters are created
// by their registered name; the built-in filters and the application's own
// register the same way, with the attribute dictionary that inspectors read
// (per input: kCIAttributeClass, kCIAttributeType, kCIAttributeMin/Max,
// kCIAttributeSliderMin/Max, kCIAttributeDefault, kCIAttributeIdentity,
// kCIAttributeDisplayName).
//
// A filter instance is plain state: one thread at a time. The registry is
// safe to use from any thread.
class CIFilter
{
public:
    using Constructor = std::function<std::shared_ptr<CIFilter>(const QString& name)>;

    virtual ~CIFilter();

    // A new filter of the registered name, or nullptr. Built-in filters come
    // with their defaults set.
    static std::shared_ptr<CIFilter> filterWithName(const QString& name);
    static std::shared_ptr<CIFilter> filterWithName(const QString& name, const QVariantMap& inputParameters);
    // Registering a name again replaces the earlier registration.
    static void registerFilterName(const QString& name, Constructor constructor, const QVariantMap& classAttributes);
    static bool isRegistered(const QString& name);
    // Every registered name in the category (all names for an empty category), sorted.
    static QStringList filterNamesInCategory(const QString& category);
    static QStringList filterNamesInCategories(const QStringList& categories);
    // The display name, or the name itself when the filter gives none.
    static QString localizedNameForFilterName(const QString& name);
    static QVariantMap attributesForFilterName(const QString& name);

    // The registered name unless set otherwise (layers name their filters).
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // The filter's inputs, in declaration order.
    virtual QStringList inputKeys() const { return m_inputKeys; }
    QStringList outputKeys() const { return {kCIOutputImageKey}; }
    // The class attributes given at registration, with kCIAttributeFilterName.
    virtual QVariantMap attributes() const;

    // Each input with a kCIAttributeDefault gets it; the others are left alone.
    virtual void setDefaults();
    // An invalid QVariant unsets the input. Keys that are not inputs are
    // refused (logged, ignored).
    virtual void setValue(const QVariant& value, const QString& key);
    // An input's value (invalid when unset), or the output for kCIOutputImageKey.
    virtual QVariant valueForKey(const QString& key);
    QVariant value(const QString& key) const { return m_values.value(key); }

    // The result for the current inputs; an empty image when an input it
    // needs is missing.
    virtual CIImage outputImage() = 0;

protected:
    CIFilter(const QString& name, const QStringList& inputKeys);

    // Typed reads of inputs; an unset or unreadable number reads as 0.
    double numberValue(const QString& key, double fallback = 0.0) const;
    bool boolValue(const QString& key) const { return numberValue(key) != 0.0; }
    CIImage imageValue(const QString& key) const;
    CIColor colorValue(const QString& key, const CIColor& fallback = CIColor(0, 0, 0, 1)) const;
    CIVector vectorValue(const QString& key, const CIVector& fallback = CIVector()) const;
    QTransform transformValue(const QString& key) const;

    // Runs a kernel over `extent` (the variadic apply of filters).
    CIImage apply(const CIKernel& kernel, const QVariantList& arguments, const QRectF& extent,
                  const CIKernel::ROICallback& roi = {}) const;

private:
    QString m_name;
    QStringList m_inputKeys;
    QVariantMap m_values;
};
