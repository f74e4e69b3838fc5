#include "Sources/Core3/Style2D/GX3GlowUnit.h"

#include "Sources/Foundation/ColorAdditions.h"

#include <cmath>

GX3GlowUnit::GX3GlowUnit(QObject* parent) : GX3Unit2D(parent) {}

GX3GlowUnit::~GX3GlowUnit() = default;

QColor GX3GlowUnit::defaultColor()
{
    return QColor::fromRgbF(1.0f, 0.78f, 0.0f, 1.0f);
}

QColor GX3GlowUnit::defaultTintColor()
{
    return QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f);
}

void GX3GlowUnit::setBlur(double blur)
{
    m_blur = unscaled(blur);
    emit blurChanged();
}

void GX3GlowUnit::setWidth(double width)
{
    m_width = width;
    emit widthChanged();
}

void GX3GlowUnit::setScaleFactor(double factor)
{
    const double before = scaleFactor();
    GX3Unit2D::setScaleFactor(factor);
    if (scaleFactor() != before)
        emit blurChanged();
}

QRectF GX3GlowUnit::extentBound(const QRectF& rect) const
{
    return grownByBlur(rect, blur());
}

void GX3GlowUnit::draw(QPainter&, const QRectF&, float, const QRectF&) const {}

QVariantMap GX3GlowUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    dict.insert(key_isGlow, m_isGlow);
    dict.insert(key_color, ColorAdditions::archiveWithColor(m_color));
    dict.insert(key_blur, m_blur);
    dict.insert(key_width, m_width);
    dict.insert(key_isTint, m_isTint);
    dict.insert(key_tintColor, ColorAdditions::archiveWithColor(m_tintColor));
    dict.insert(key_compositeOperation, m_compositeOperationIndex);
    return dict;
}

bool GX3GlowUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_isGlow, key_blur, key_width, key_isTint, key_compositeOperation}))
        return false;
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Stored directly: reading runs no cascade of notices.
    m_isGlow = dict.value(key_isGlow).toBool();
    m_color = ColorAdditions::colorWithArchive(dict.value(key_color));
    m_blur = dict.value(key_blur).toDouble();
    m_width = dict.value(key_width).toDouble();
    // Before build 527 the width was kept halved.
    if (buildVersion < 527.0)
        m_width *= 2.0;
    m_isTint = dict.value(key_isTint).toBool();
    m_tintColor = ColorAdditions::colorWithArchive(dict.value(key_tintColor));
    m_compositeOperationIndex = qint32(ModelProperty::integerValue(dict.value(key_compositeOperation)));
    // Before build 620 the blur and the width meant a blur of eight times
    // the radius spread by half the width; these are the same glow in
    // today's terms. The blur is compared as the single-precision value it
    // was stored as.
    if (buildVersion < 620.0) {
        const float b = float(m_blur);
        if (b > 0.0f) {
            const double blur = (m_blur * 8.0 + m_width * 0.5) * 0.125 * 2.0;
            m_width = (0.5 * m_width) / (double(b) * 8.0) * 100.0;
            m_blur = blur;
        } else {
            m_blur = m_width * 0.5 * 0.125;
            m_width = 100.0;
        }
    }
    // Builds 690 and 691 stored the blur scaled: fold the factor in.
    const double factor = scaleFactor();
    if (buildVersion >= 690.0 && buildVersion <= 691.0 && factor > 0.0) {
        m_blur *= factor;
        GX3Unit2D::setScaleFactor(1.0);
    }
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    return true;
}
