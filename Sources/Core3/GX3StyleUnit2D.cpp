#include "Sources/Core3/GX3StyleUnit2D.h"

#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStyleUnit2D, "glyphex.style2d")

namespace {

// Archive flags are property-list booleans or numbers, never text.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

GX3StyleUnit2D::GX3StyleUnit2D(QObject* parent)
    : QObject(parent), m_colorizeColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f, 1.0f))
{
}

GX3StyleUnit2D::~GX3StyleUnit2D() = default;

void GX3StyleUnit2D::assignLayer(GX3Layer* layer)
{
    m_sizeObservation.stop();
    m_layer = layer;
    if (layer)
        m_sizeObservation = KeyValue::observe(layer, QStringLiteral("size"), [this](const QVariant&) {
            updateScaleFactor();
        });
}

GX3Layer* GX3StyleUnit2D::layer() const
{
    return static_cast<GX3Layer*>(m_layer.data());
}

void GX3StyleUnit2D::assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider)
{
    if (provider == m_dataProvider)
        return;
    m_dataProvider = std::move(provider);
    emit dataProviderChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::updateScaleFactor()
{
    if (GX3Layer* owner = layer())
        m_scaleFactor = owner->effectsScaleFactor();
}

void GX3StyleUnit2D::setCacheValid(bool valid)
{
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3StyleUnit2D::setCacheInvalidate()
{
    setCacheValid(false);
    if (GX3Layer* owner = layer())
        owner->invalidateTouchBarPreviewImage();
}

void GX3StyleUnit2D::setIsGlow(bool glow)
{
    if (m_isGlow == glow)
        return;
    m_isGlow = glow;
    emit isGlowChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setColorizeWithSolidColor(bool colorize)
{
    m_colorizeWithSolidColor = colorize;
    emit colorizeWithSolidColorChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setColorizeColor(const QColor& color)
{
    m_colorizeColor = color;
    emit colorizeColorChanged();
    setCacheInvalidate();
}

QVariantMap GX3StyleUnit2D::serialize() const
{
    QVariantMap dict{{key_fillWithSolidColor, m_colorizeWithSolidColor}};
    if (m_colorizeColor.isValid())
        dict.insert(key_colorizeColor, ColorAdditions::archiveWithColor(m_colorizeColor));
    return dict;
}

bool GX3StyleUnit2D::deserialize(const QVariantMap& dict, double)
{
    const QVariant flag = dict.value(key_fillWithSolidColor);
    if (flag.isValid() && !isNumber(flag)) {
        qCWarning(lcStyleUnit2D) << "2D style: unreadable" << key_fillWithSolidColor;
        return false;
    }
    const QVariant color = dict.value(key_colorizeColor);
    if (color.isValid() && color.typeId() != QMetaType::QByteArray && color.typeId() != QMetaType::QString) {
        qCWarning(lcStyleUnit2D) << "2D style: unreadable" << key_colorizeColor;
        return false;
    }
    // Read straight into the fields: reading an archive is no edit.
    if (flag.isValid()) {
        m_colorizeWithSolidColor = flag.toBool();
        emit colorizeWithSolidColorChanged();
    }
    if (color.isValid()) {
        m_colorizeColor = ColorAdditions::colorWithArchive(color);
        emit colorizeColorChanged();
    }
    return true;
}
