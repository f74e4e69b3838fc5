/*
 * Keeps a process-wide table from filter names to constructors and attributes, and implements the
 * input handling that filters share. Lookups make sure the built-ins are registered, then read the
 * table under a read-write lock; creating a filter runs its constructor after the lock is
 * released. Each instance holds its inputs as QVariants by key: setValue() here checks only the
 * key, and the typed readers decide at read time whether the stored type is usable.
 */
#include "Platform/CoreImage/CIFilter.h"

#include "Platform/CoreImage/CoreImageLogging.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <QColor>
#include <QHash>
#include <QLoggingCategory>
#include <QReadWriteLock>

namespace {

struct Registration
{
    // May be empty: isRegistered() then says true while filterWithName() returns nullptr.
    CIFilter::Constructor constructor;
    QVariantMap attributes;
};

struct Registry
{
    QReadWriteLock lock;
    QHash<QString, Registration> filters;
};

Registry& rawRegistry()
{
    // Never destroyed, so code that runs during static destruction can still use the registry.
    static Registry& instance = *new Registry;
    return instance;
}

} // namespace

CIFilter::CIFilter(const QString& name, const QStringList& inputKeys) : m_name(name), m_inputKeys(inputKeys) {}

CIFilter::~CIFilter() = default;

void CIFilter::registerFilterName(const QString& name, Constructor constructor, const QVariantMap& classAttributes)
{
    // The built-ins first, so that a registration of the application's can
    // replace one of them and is never replaced by it.
    CIBuiltInFilter::ensureRegistered();
    Registry& r = rawRegistry();
    QWriteLocker lock(&r.lock);
    r.filters.insert(name, Registration{std::move(constructor), classAttributes});
}

std::shared_ptr<CIFilter> CIFilter::filterWithName(const QString& name)
{
    // Comes before the lock: the built-ins reach the table through registerFilterName(), which
    // takes the write lock, and QReadWriteLock is not recursive by default.
    CIBuiltInFilter::ensureRegistered();
    Constructor constructor;
    {
        Registry& r = rawRegistry();
        QReadLocker lock(&r.lock);
        auto it = r.filters.constFind(name);
        if (it == r.filters.constEnd())
            return nullptr;
        // Copied out so that the call below runs unlocked; a constructor may then use the registry
        // itself, and a replacement registered meanwhile cannot destroy the function being run.
        constructor = it->constructor;
    }
    return constructor ? constructor(name) : nullptr;
}

std::shared_ptr<CIFilter> CIFilter::filterWithName(const QString& name, const QVariantMap& inputParameters)
{
    std::shared_ptr<CIFilter> filter = filterWithName(name);
    if (filter) {
        for (auto it = inputParameters.begin(); it != inputParameters.end(); ++it)
            filter->setValue(it.value(), it.key());
    }
    return filter;
}

bool CIFilter::isRegistered(const QString& name)
{
    CIBuiltInFilter::ensureRegistered();
    Registry& r = rawRegistry();
    QReadLocker lock(&r.lock);
    return r.filters.contains(name);
}

QStringList CIFilter::filterNamesInCategories(const QStringList& categories)
{
    CIBuiltInFilter::ensureRegistered();
    Registry& r = rawRegistry();
    QReadLocker lock(&r.lock);
    QStringList names;
    for (auto it = r.filters.constBegin(); it != r.filters.constEnd(); ++it) {
        const QStringList own = it->attributes.value(kCIAttributeFilterCategories).toStringList();
        // Stays true for an empty list, which therefore selects every filter; {kCICategoryBlur,
        // kCICategoryVideo} selects those that list both.
        bool all = true;
        for (const QString& c : categories)
            all = all && own.contains(c);
        if (all)
            names << it.key();
    }
    // QHash iterates in no fixed order.
    names.sort();
    return names;
}

QStringList CIFilter::filterNamesInCategory(const QString& category)
{
    return filterNamesInCategories(category.isEmpty() ? QStringList() : QStringList{category});
}

QVariantMap CIFilter::attributesForFilterName(const QString& name)
{
    CIBuiltInFilter::ensureRegistered();
    Registry& r = rawRegistry();
    QReadLocker lock(&r.lock);
    auto it = r.filters.constFind(name);
    if (it == r.filters.constEnd())
        return {};
    QVariantMap attributes = it->attributes;
    // Overwrites an entry of that key given at registration, and keeps the result non-empty, which
    // attributes() relies on to recognise a registered name.
    attributes.insert(kCIAttributeFilterName, name);
    return attributes;
}

QString CIFilter::localizedNameForFilterName(const QString& name)
{
    const QString display = attributesForFilterName(name).value(kCIAttributeFilterDisplayName).toString();
    return display.isEmpty() ? name : display;
}

QVariantMap CIFilter::attributes() const
{
    // Looked up by the current name: after setName() with an unregistered one, only the name entry
    // comes back.
    QVariantMap a = attributesForFilterName(m_name);
    if (a.isEmpty())
        a.insert(kCIAttributeFilterName, m_name);
    return a;
}

void CIFilter::setDefaults()
{
    const QVariantMap a = attributes();
    for (const QString& key : inputKeys()) {
        const QVariantMap input = a.value(key).toMap();
        // Stored directly, so an override of setValue() does not see defaults.
        if (input.contains(kCIAttributeDefault))
            m_values.insert(key, input.value(kCIAttributeDefault));
    }
}

void CIFilter::setValue(const QVariant& value, const QString& key)
{
    // Asks the virtual inputKeys(), so a subclass that overrides it also decides which keys are
    // accepted.
    if (!inputKeys().contains(key)) {
        qCWarning(lcCoreImage) << "filter" << m_name << "has no input" << key;
        return;
    }
    if (!value.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

QVariant CIFilter::valueForKey(const QString& key)
{
    if (key == kCIOutputImageKey)
        return QVariant::fromValue(outputImage());
    return m_values.value(key);
}

double CIFilter::numberValue(const QString& key, double fallback) const
{
    const QVariant v = m_values.value(key);
    if (!v.isValid())
        return fallback;
    // Convertible values count as numbers: the string "2.5" gives 2.5 and true gives 1, while
    // "abc" gives the fallback.
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

CIImage CIFilter::imageValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    // The type must match exactly: a stored QImage is not wrapped and gives an empty image.
    if (v.metaType() == QMetaType::fromType<CIImage>())
        return v.value<CIImage>();
    return CIImage();
}

CIColor CIFilter::colorValue(const QString& key, const CIColor& fallback) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType() == QMetaType::fromType<CIColor>())
        return v.value<CIColor>();
    if (v.metaType() == QMetaType::fromType<QColor>())
        return CIColor::colorWithQColor(v.value<QColor>());
    // Three components are read as an opaque colour; a fourth is the alpha.
    if (v.metaType() == QMetaType::fromType<CIVector>()) {
        const CIVector c = v.value<CIVector>();
        return CIColor(c.x(), c.y(), c.z(), c.count() >= 4 ? c.w() : 1.0);
    }
    return fallback;
}

CIVector CIFilter::vectorValue(const QString& key, const CIVector& fallback) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType() == QMetaType::fromType<CIVector>())
        return v.value<CIVector>();
    if (v.metaType() == QMetaType::fromType<QRectF>())
        return CIVector::vectorWithRect(v.toRectF());
    // QPoint and QRect are other types and give the fallback.
    if (v.metaType() == QMetaType::fromType<QPointF>())
        return CIVector::vectorWithPoint(v.toPointF());
    return fallback;
}

QTransform CIFilter::transformValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.metaType() == QMetaType::fromType<QTransform>())
        return v.value<QTransform>();
    // Unset or of another type: the identity, which moves nothing.
    return QTransform();
}

CIImage CIFilter::apply(const CIKernel& kernel, const QVariantList& arguments, const QRectF& extent,
                        const CIKernel::ROICallback& roi) const
{
    return kernel.applyWithExtent(extent, roi, arguments);
}
