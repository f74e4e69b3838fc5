#include "Sources/Core3/GX3StyleUnit2D.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>


namespace {

// Archive flags are property-list booleans or numbers, never text.
using PropertyListValues::isNumber;
using PropertyListValues::isString;

bool isDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// The first key of the list whose value is there but of the wrong kind;
// empty when all are readable.
QString wrongKind(const QVariantMap& dict, const QStringList& keys, bool (*readable)(const QVariant&))
{
    for (const QString& key : keys) {
        const QVariant value = dict.value(key);
        if (value.isValid() && !readable(value))
            return key;
    }
    return {};
}

bool refuse(const char* what, const QString& key)
{
    qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: unreadable \"%2\"").arg(QLatin1String(what), key);
    return false;
}

// A number of the archive as a 32-bit integer: fractions cut off, values
// beyond the range held at its ends, NaN as 0.
qint32 int32Value(const QVariant& value)
{
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    if (number >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (number <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(number);
}

// A number of the archive, or the fallback when it is missing or not finite.
double finiteValue(const QVariant& value, double fallback)
{
    if (!value.isValid())
        return fallback;
    const double number = value.toDouble();
    return std::isfinite(number) ? number : fallback;
}

} // namespace

GX3StyleUnit2D::GX3StyleUnit2D(QObject* parent)
    : QObject(parent), m_colorizeColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f, 1.0f))
{
    // A change of the fill or the strokes is a change of the style's image;
    // the shadows and the glow are drawn by the canvas layer, which follows
    // those units.
    for (GX3Unit* unit : std::initializer_list<GX3Unit*>{m_gradientUnit.get(), m_strokeUnit.get(),
                                                          m_textureUnit.get(), m_maskUnit.get(),
                                                          m_shaderUnit.get(), m_pictureSprayUnit.get()})
        connect(unit, &GX3Unit::cacheValidChanged, this, [this](bool valid) {
            if (!valid)
                setCacheInvalidate();
        });
    m_shaderUnit->assignMaskUnit(m_maskUnit);
    connect(m_shadowUnit.get(), &GX3ShadowUnit::isShadowChanged, this, [this] {
        emit isShadowChanged();
        emit shadowStateChanged();
    });
    connect(m_glowUnit.get(), &GX3GlowUnit::isGlowChanged, this, [this] {
        emit isGlowChanged();
        emit shadowStateChanged();
    });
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
    // The units that draw the content's shape.
    m_gradientUnit->assignDataProvider(m_dataProvider);
    m_strokeUnit->assignDataProvider(m_dataProvider);
    m_textureUnit->assignDataProvider(m_dataProvider);
    m_shaderUnit->assignDataProvider(m_dataProvider);
    m_pictureSprayUnit->assignDataProvider(m_dataProvider);
    emit dataProviderChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::updateScaleFactor()
{
    GX3Layer* owner = layer();
    if (!owner)
        return;
    m_scaleFactor = owner->effectsScaleFactor();
    // The layer's size is archived in single precision, so a layer read
    // back measures a factor that differs from the one its units archived
    // in the last bits. Such a factor is the same factor: keeping the units'
    // own stops archives from drifting on every save.
    const auto sameFactor = [](double a, double b) {
        return std::abs(a - b) <= 1e-6 * std::max(std::abs(a), std::abs(b));
    };
    for (GX3Unit2D* unit : std::initializer_list<GX3Unit2D*>{m_gradientUnit.get(), m_strokeUnit.get(),
                                                              m_shadowUnit.get(), m_innerShadowUnit.get(),
                                                              m_glowUnit.get(), m_textureUnit.get(),
                                                              m_maskUnit.get(), m_shaderUnit.get(),
                                                              m_pictureSprayUnit.get()})
        if (!sameFactor(unit->scaleFactor(), m_scaleFactor))
            unit->setScaleFactor(m_scaleFactor);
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
    m_glowUnit->setIsGlow(glow);
}

qint32 GX3StyleUnit2D::shadowState() const
{
    if (isShadow())
        return 0;
    return isGlow() ? 1 : 2;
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

// ---- Units ------------------------------------------------------------------------

// ---- Fill ---------------------------------------------------------------------------

void GX3StyleUnit2D::setIsFill(bool fill)
{
    if (fill == m_isFill)
        return;
    m_isFill = fill;
    setCacheInvalidate();
}

void GX3StyleUnit2D::setFillType(qint32 type)
{
    // A layer made from a pasted picture is a picture filling its frame.
    if (GX3Layer* owner = layer(); owner && owner->tag() == GX3Layer::kTagConvertedPictureLayer && type != FillTexture)
        return;
    if (type == m_fillType)
        return;
    m_fillType = type;
    setCacheInvalidate();
}

// ---- Archive ------------------------------------------------------------------------

QVariantMap GX3StyleUnit2D::serialize() const
{
    QVariantMap dict{
        {key_fill, m_isFill},
        {key_fillingType, m_fillType},
        {key_maskUnit, m_maskUnit->serialize()},
        {key_gradientUnit, m_gradientUnit->serialize()},
        {key_textureUnit, m_textureUnit->serialize()},
        {key_shaderUnit, m_shaderUnit->serialize()},
        {key_strokeUnit, m_strokeUnit->serialize()},
        {key_shadowUnit, m_shadowUnit->serialize()},
        {key_innerShadowUnit, m_innerShadowUnit->serialize()},
        {key_glowUnit, m_glowUnit->serialize()},
        {key_pictureSprayUnit, m_pictureSprayUnit->serialize()},
        {key_fillWithSolidColor, m_colorizeWithSolidColor},
    };
    if (m_colorizeColor.isValid())
        dict.insert(key_colorizeColor, ColorAdditions::archiveWithColor(m_colorizeColor));
    return dict;
}

bool GX3StyleUnit2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (const QString key = wrongKind(dict, {key_fill, key_fillingType, key_fillWithSolidColor}, isNumber);
        !key.isEmpty())
        return refuse("2D style", key);
    if (const QString key = wrongKind(dict,
                                      {key_maskUnit, key_gradientUnit, key_textureUnit, key_shaderUnit, key_strokeUnit,
                                       key_shadowUnit, key_innerShadowUnit, key_glowUnit, key_pictureSprayUnit},
                                      isDictionary);
        !key.isEmpty())
        return refuse("2D style", key);

    // Read straight into the fields: reading an archive is no edit.
    m_isFill = dict.value(key_fill).toBool();
    m_fillType = int32Value(dict.value(key_fillingType));
    // Only the colour: the rest of the fill keeps its values.
    if (dict.contains(key_oldFillColor))
        m_gradientUnit->setTypeAndColor(m_gradientUnit->type(),
                                        ColorAdditions::colorWithArchive(dict.value(key_oldFillColor)));

    // Before build 776 a shading fill kept a different kind of mask here;
    // the layer turns that one into a post effect.
    if (dict.contains(key_maskUnit) && !(buildVersion < GX3Layer::kMaskConversionLimit && m_fillType == FillShading)
        && !m_maskUnit->deserialize(dict.value(key_maskUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_gradientUnit)
        && !m_gradientUnit->deserialize(dict.value(key_gradientUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_textureUnit)) {
        if (!m_textureUnit->deserialize(dict.value(key_textureUnit).toMap(), buildVersion))
            return false;
    } else {
        QVariantMap flat;
        for (const QString& key : {key_oldTextureDataRef, key_oldTextureAngle, key_oldTexturePhase,
                                   key_oldTextureType, key_oldTextureScale, key_oldTextureDataRefInPackage}) {
            if (dict.contains(key))
                flat.insert(key, dict.value(key));
        }
        if (!m_textureUnit->deserialize(flat, buildVersion))
            return false;
    }

    if (dict.contains(key_shaderUnit) && !m_shaderUnit->deserialize(dict.value(key_shaderUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_strokeUnit) && !m_strokeUnit->deserialize(dict.value(key_strokeUnit).toMap(), buildVersion))
        return false;
    // Old archives keep the drop shadow under flat keys of the style.
    QVariantMap shadow;
    if (dict.contains(key_shadowUnit)) {
        shadow = dict.value(key_shadowUnit).toMap();
    } else {
        for (const QString& key : {GX3ShadowUnit::key_color, GX3ShadowUnit::key_blur, GX3ShadowUnit::key_distance,
                                   GX3ShadowUnit::key_angle})
            if (dict.contains(key))
                shadow.insert(key, dict.value(key));
    }
    if (!m_shadowUnit->deserialize(shadow, buildVersion))
        return false;
    if (dict.contains(GX3ShadowUnit::key_isShadow) && !shadow.contains(GX3ShadowUnit::key_isShadow))
        m_shadowUnit->setIsShadow(dict.value(GX3ShadowUnit::key_isShadow).toBool());
    if (dict.contains(key_innerShadowUnit)
        && !m_innerShadowUnit->deserialize(dict.value(key_innerShadowUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_glowUnit) && !m_glowUnit->deserialize(dict.value(key_glowUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_pictureSprayUnit)
        && !m_pictureSprayUnit->deserialize(dict.value(key_pictureSprayUnit).toMap(), buildVersion))
        return false;

    if (dict.contains(key_fillWithSolidColor)) {
        m_colorizeWithSolidColor = dict.value(key_fillWithSolidColor).toBool();
        emit colorizeWithSolidColorChanged();
    }
    // A colour that cannot be read is white.
    if (dict.contains(key_colorizeColor)) {
        m_colorizeColor = ColorAdditions::colorWithArchive(dict.value(key_colorizeColor));
        emit colorizeColorChanged();
    }
    return true;
}

bool GX3StyleUnit2D::loadDataVersion2(const QVariantMap& dict)
{
    return deserialize(dict, GX3Layer::documentVersion_2_0);
}
