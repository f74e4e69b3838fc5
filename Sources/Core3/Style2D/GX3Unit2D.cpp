/*
 * Holds what the 2D effect units share: a scale factor, a data provider, and the reading and
 * writing of declared properties. Both directions walk the table from unitProperties(), so a
 * property marked as archived needs no code here. Reading checks the declared values and the
 * factor first, then passes each value to its setter, and sets the factor last. A NaN factor cuts
 * the archive down to what the base class writes, so carryOverTo() hands such a factor to a copy
 * directly. The hasUnreadable helpers answer true for trouble, while refuseArchive() logs and
 * answers false.
 */
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include <QLoggingCategory>

#include <cmath>


GX3Unit2D::GX3Unit2D(QObject* parent) : GX3Unit(parent) {}

GX3Unit2D::~GX3Unit2D() = default;

void GX3Unit2D::setScaleFactor(double factor)
{
    // NaN is a value a unit may hold (it then archives its name only), and
    // NaN != NaN: compare bit for bit through the NaN test.
    if (m_scaleFactor == factor || (std::isnan(m_scaleFactor) && std::isnan(factor)))
        return;
    m_scaleFactor = factor;
    emit scaleFactorChanged();
}

void GX3Unit2D::assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider)
{
    // Compares the pointers, not the contents: the same provider given again leaves the cache flag
    // alone.
    if (provider == m_dataProvider)
        return;
    m_dataProvider = std::move(provider);
    setCacheInvalidateNoKVO();
}

QStringList GX3Unit2D::archiveKeys() const
{
    QStringList names;
    for (const ModelProperty::Descriptor& descriptor : unitProperties().descriptors())
        if (descriptor.isArchived())
            names.append(QString::fromLatin1(descriptor.name));
    return names;
}

QVariantMap GX3Unit2D::serializeKeys(const QStringList& names, const QStringList& mapKeys) const
{
    QVariantMap dict;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Looked up by name through Qt's property system; a name that is no property gives an
        // invalid value and is skipped.
        const QVariant value = property(names[i].toLatin1().constData());
        if (!value.isValid())
            continue;
        // With names {a, b} and mapKeys {x}, the value of a goes under "x" and that of b under
        // "b".
        dict.insert(i < mapKeys.size() ? mapKeys[i] : names[i], value);
    }
    return dict;
}

QVariantMap GX3Unit2D::serialize() const
{
    QVariantMap dict = GX3Unit::serialize();
    if (std::isnan(m_scaleFactor))
        return dict;
    dict.insert(key_effectScaleFactor, m_scaleFactor);
    // The declared properties go under their archive keys.
    const ModelProperty::Table& table = unitProperties();
    QStringList names;
    QStringList keys;
    for (const ModelProperty::Descriptor& descriptor : table.descriptors())
        if (descriptor.isArchived()) {
            names.append(QString::fromLatin1(descriptor.name));
            keys.append(descriptor.archiveKey);
        }
    // Merging replaces entries under equal keys, so a declared archive key that matched one
    // written above would win.
    dict.insert(serializeKeys(names, keys));
    return dict;
}

bool GX3Unit2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit::deserialize(dict, buildVersion))
        return false;
    const ModelProperty::Table& table = unitProperties();
    if (const QString key = table.unreadableKey(dict); !key.isEmpty())
        return refuseArchive(key);
    // NaN is allowed here: it reads as 1.
    const QVariant factor = dict.value(key_effectScaleFactor);
    // Text such as "abc" converts to 0, not NaN, so it still reaches the check and is refused. A
    // real NaN has to skip the check, which accepts finite numbers only.
    if (factor.isValid() && !std::isnan(factor.toDouble()) && hasUnreadableNumber(dict, {key_effectScaleFactor}))
        return false;
    for (const ModelProperty::Descriptor& descriptor : table.descriptors()) {
        if (!descriptor.isArchived() || !dict.contains(descriptor.archiveKey))
            continue;
        // Through the setter, with whatever invalidation it does.
        QVariant value = dict.value(descriptor.archiveKey);
        // The setter gets the declared type, whatever number type the archive used.
        value.convert(descriptor.type);
        setProperty(descriptor.name, value);
    }
    const double read = factor.isValid() ? factor.toDouble() : 1.0;
    // A virtual call: a unit that overrides the setter does its own invalidation here, after its
    // properties are in place.
    setScaleFactor(std::isnan(read) ? 1.0 : read);
    return true;
}

// For example 1e39 is a finite double but lies above the largest float, about 3.4e38, so it is
// refused.
bool GX3Unit2D::hasUnreadableNumber(const QVariantMap& dict, const QStringList& keys) const
{
    // Unit archives carry their numbers in single precision: a number that
    // is finite only as a double would overflow where it is stored.
    for (const QString& key : keys)
        if (dict.contains(key) && !PropertyListValues::finiteNumberAs<float>(dict.value(key)))
            return !refuseArchive(key);
    return false;
}

double GX3Unit2D::archivedScaleFactor(const QVariantMap& dict)
{
    const QVariant factor = dict.value(key_effectScaleFactor);
    if (!factor.isValid())
        return 1.0;
    const double read = factor.toDouble();
    return std::isnan(read) ? 1.0 : read;
}

bool GX3Unit2D::hasUnreadableString(const QVariantMap& dict, const QStringList& keys) const
{
    for (const QString& key : keys)
        if (dict.contains(key) && dict.value(key).typeId() != QMetaType::QString)
            return !refuseArchive(key);
    return false;
}

double GX3Unit2D::unscaled(double length) const
{
    const double factor = scaleFactor();
    // A length of 12 at factor 2 is stored as 6. An infinite factor also leaves the length as
    // given, where dividing would give 0.
    return factor != 0.0 && std::isfinite(factor) ? length / factor : length;
}

QRectF GX3Unit2D::grownByBlur(const QRectF& rect, double radius)
{
    // Written as a negated comparison so that a NaN radius also returns the rectangle unchanged.
    if (!(radius > 0.0) || !std::isfinite(radius) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return rect;
    // Only the size matters to the measurement, so the sample sits at the origin; the growth is
    // applied to the real position below.
    const QRectF blurred = CIImage::imageWithColor(CIColor(1, 1, 1, 1))
                               .imageByCroppingToRect(QRectF(QPointF(0, 0), rect.size()))
                               .imageByApplyingFilter(QStringLiteral("CIGaussianBlur"),
                                                      {{QStringLiteral("inputRadius"), radius}})
                               .extent();
    if (blurred.isEmpty() || CIImage::isInfinite(blurred))
        return rect;
    // If a 100 x 50 rectangle blurs to 124 x 74, both dx and dy are 12.
    const double dx = (blurred.width() - rect.width()) / 2.0;
    const double dy = (blurred.height() - rect.height()) / 2.0;
    return rect.adjusted(-dx, -dy, dx, dy);
}

bool GX3Unit2D::refuseArchive(const QString& key) const
{
    // Both texts go into one arg() call, so a "%1" inside the unit's name is not taken for a
    // placeholder.
    qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: unreadable \"%2\", archive refused").arg(name(), key);
    return false;
}

void GX3Unit2D::carryOverTo(GX3Unit& copy) const
{
    GX3Unit::carryOverTo(copy);
    auto* unit = qobject_cast<GX3Unit2D*>(&copy);
    if (!unit)
        return;
    unit->m_scaleFactorNeedsSetup = m_scaleFactorNeedsSetup;
    // The copy's setter is used, so an override in its class sees the change too.
    if (std::isnan(m_scaleFactor))
        unit->setScaleFactor(m_scaleFactor);
}
