/*
 * Keeps the nine effect units of a layer's 2D style in step with the layer, its content provider
 * and each other, and turns the whole style into a dictionary and back. Changes travel up: a
 * followed unit reports its cache invalid, the connection made in followUnit calls
 * setCacheInvalidate, and that tells listeners and the layer. The scale factor and the provider
 * travel down, from updateScaleFactor and assignDataProvider to the units. The setters refuse
 * null, and the rest relies on that by dereferencing the unit pointers unchecked. Reading an
 * archive does not invalidate, so a caller that wants a redraw invalidates afterwards, as
 * setProperties does.
 */
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAppropriateColor.h"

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

// Tests for the exact stored type, not for convertibility: toMap() on another type would quietly
// give an empty map, and the unit would be read as if all its entries were missing.
bool isUnitDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// The first key of the list whose value is there but of the wrong kind;
// empty when all are readable.
QString wrongUnitKind(const QVariantMap& dict, const QStringList& keys, bool (*readable)(const QVariant&))
{
    for (const QString& key : keys) {
        // A missing key gives an invalid value and passes: only a value that is there can be of
        // the wrong kind.
        const QVariant value = dict.value(key);
        if (value.isValid() && !readable(value))
            return key;
    }
    return {};
}

// Answers false so that a caller can log and fail in a single return statement.
bool refuseUnit(const char* what, const QString& key)
{
    qCWarning(lcStyle2D).noquote() << QStringLiteral("%1: unreadable \"%2\"").arg(QLatin1String(what), key);
    return false;
}

// A number of the archive as a 32-bit integer: fractions cut off, values
// beyond the range held at its ends, NaN as 0.
qint32 int32Value(const QVariant& value)
{
    const double number = value.toDouble();
    // NaN must be caught before the range tests: it compares false with both ends and would reach
    // the cast, which is undefined for it. The range tests guard the cast in the same way. So 3.9
    // gives 3, -3.9 gives -3 and 3e9 gives 2147483647.
    if (std::isnan(number))
        return 0;
    if (number >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (number <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(number);
}

} // namespace

// The units already exist here, made by the member initialisers. Each setter gets a copy of the
// slot's own pointer, so it stores the same unit again and adds only the connections and the
// shared mask. There is no layer yet, so the invalidations reach no preview.
GX3StyleUnit2D::GX3StyleUnit2D(QObject* parent)
    : QObject(parent), m_colorizeColor(QColor::fromRgbF(0.0f, 0.0f, 1.0f, 1.0f))
{
    // Every unit goes through its setter, so the style follows each one it
    // must from the start. The mask comes first: the shading fill takes it.
    setMaskUnit(m_maskUnit);
    setGradientUnit(m_gradientUnit);
    setTextureUnit(m_textureUnit);
    setShaderUnit(m_shaderUnit);
    setStrokeUnit(m_strokeUnit);
    setShadowUnit(m_shadowUnit);
    setInnerShadowUnit(m_innerShadowUnit);
    setGlowUnit(m_glowUnit);
    setPictureSprayUnit(m_pictureSprayUnit);
}

GX3StyleUnit2D::~GX3StyleUnit2D() = default;

// A style that was refused halfway is destroyed with the local pointer, so the caller gets either
// a fully read style or null.
std::unique_ptr<GX3StyleUnit2D> GX3StyleUnit2D::withDictionary(const QVariantMap& dict)
{
    auto style = std::make_unique<GX3StyleUnit2D>();
    if (!style->deserialize(dict, GXEnvironment::buildVersion()))
        return nullptr;
    return style;
}

void GX3StyleUnit2D::assignLayer(GX3Layer* layer)
{
    // The old observations end before the pointer changes, so a size change of the previous layer
    // can no longer rescale the units. With a null layer the method ends after this, and the last
    // factor stays in force.
    m_sizeObservation.stop();
    m_envelopeKindObservation.stop();
    m_envelopeFactorObservation.stop();
    m_layer = layer;
    if (!layer)
        return;
    // The observed value is ignored: the size and both envelope entries feed one factor, which
    // updateScaleFactor asks the layer for afresh.
    const auto update = [this](const QVariant&) { updateScaleFactor(); };
    m_sizeObservation = KeyValue::observe(layer, QStringLiteral("size"), update);
    m_envelopeKindObservation =
        KeyValue::observe(layer, QStringLiteral("dataProvider2D.transformUnit.transformType"), update);
    m_envelopeFactorObservation =
        KeyValue::observe(layer, QStringLiteral("dataProvider2D.transformUnit.factor1"), update);
}

// The weak pointer is typed QObject and clears itself when the layer is destroyed, so callers must
// test for null. The unchecked cast holds because assignLayer stores a GX3Layer there.
GX3Layer* GX3StyleUnit2D::layer() const
{
    return static_cast<GX3Layer*>(m_layer.data());
}

void GX3StyleUnit2D::assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider)
{
    // The same provider again is no change: nothing is handed out, signalled or invalidated.
    if (provider == m_dataProvider)
        return;
    m_dataProvider = std::move(provider);
    // The units that draw the content's shape.
    m_gradientUnit->assignDataProvider(m_dataProvider);
    m_strokeUnit->assignDataProvider(m_dataProvider);
    m_textureUnit->assignDataProvider(m_dataProvider);
    m_shaderUnit->assignDataProvider(m_dataProvider);
    m_pictureSprayUnit->assignDataProvider(m_dataProvider);
    m_glowUnit->assignDataProvider(m_dataProvider);
    emit dataProviderChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::updateScaleFactor()
{
    GX3Layer* owner = layer();
    if (!owner)
        return;
    // The style takes the new factor even where the units keep theirs, so the two may differ in
    // the last bits.
    m_scaleFactor = owner->effectsScaleFactor();
    // The layer's size is archived in single precision, so a layer read
    // back measures a factor that differs from the one its units archived
    // in the last bits. Such a factor is the same factor: keeping the units'
    // own stops archives from drifting on every save.
    const auto sameFactor = [](double a, double b) {
        // The tolerance is relative, one millionth of the larger magnitude. For a unit at 2.0, a
        // layer factor of 2.0000001 counts as the same and is not passed on, while 2.00001 is. Two
        // zeros are equal too, which is why the comparison is "at most" and not "less than".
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
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

// The common last step of edits to the style. Callers store their new value first, because
// listeners to cacheValidChanged run inside this call and may read the style back. Without a
// layer, only the flag and its signal remain.
void GX3StyleUnit2D::setCacheInvalidate()
{
    setCacheValid(false);
    if (GX3Layer* owner = layer())
        owner->invalidateTouchBarPreviewImage();
}

// The style's own isGlowChanged is not emitted here: it comes back from the unit through the
// connection made in setGlowUnit.
void GX3StyleUnit2D::setIsGlow(bool glow)
{
    m_glowUnit->setIsGlow(glow);
}

// Computed from the two units on each call, with the drop shadow taking precedence: with both on
// the answer is 0, and the glow counts only while the shadow is off. Both setShadowUnit and
// setGlowUnit therefore signal shadowStateChanged.
qint32 GX3StyleUnit2D::shadowState() const
{
    if (isShadow())
        return 0;
    return isGlow() ? 1 : 2;
}

// There is no test for an equal value: storing the same setting again still signals and
// invalidates. The same goes for setColorizeColor.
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

bool GX3StyleUnit2D::acceptsUnit(const GX3Unit* unit, const char* setter)
{
    if (unit)
        return true;
    qCWarning(lcStyle2D, "%s: no unit, the style keeps its own", setter);
    return false;
}

// The reference is the connection field of the place being filled, so the old unit is let go
// exactly where the new one is noted. Left connected, a replaced unit still held elsewhere, by
// undo for instance, would go on invalidating this style.
void GX3StyleUnit2D::followUnit(QMetaObject::Connection& observation, GX3Unit2D& unit)
{
    disconnect(observation);
    unit.assignDataProvider(m_dataProvider);
    // Connected after the provider is handed over, so a notice the unit gives on receiving it is
    // not heard here; the setters invalidate once themselves. Only the change to invalid is passed
    // up, since a unit turning valid says nothing about the style's picture.
    observation = connect(&unit, &GX3Unit::cacheValidChanged, this, [this](bool valid) {
        if (!valid)
            setCacheInvalidate();
    });
}

// The pattern the followed units share: store, follow, announce, invalidate. The unit is in place
// before the signal, so a listener that reads gradientUnit() gets the new one. Setting the same
// unit twice leaves one connection, because followUnit disconnects first.
void GX3StyleUnit2D::setGradientUnit(std::shared_ptr<GX3GradientUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setGradientUnit"))
        return;
    m_gradientUnit = std::move(unit);
    followUnit(m_unitObservations.gradient, *m_gradientUnit);
    emit gradientUnitChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setTextureUnit(std::shared_ptr<GX3TextureUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setTextureUnit"))
        return;
    m_textureUnit = std::move(unit);
    followUnit(m_unitObservations.texture, *m_textureUnit);
    emit textureUnitChanged();
    setCacheInvalidate();
}

// Together with setMaskUnit this keeps one mask between the style and its shading fill, whichever
// of the two is replaced first. A change to either setter must keep that pairing.
void GX3StyleUnit2D::setShaderUnit(std::shared_ptr<GX3ShaderUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setShaderUnit"))
        return;
    m_shaderUnit = std::move(unit);
    // A shading fill taken from another style would still relieve with
    // that style's mask.
    m_shaderUnit->assignMaskUnit(m_maskUnit);
    followUnit(m_unitObservations.shader, *m_shaderUnit);
    emit shaderUnitChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setStrokeUnit(std::shared_ptr<GX3StrokeUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setStrokeUnit"))
        return;
    m_strokeUnit = std::move(unit);
    followUnit(m_unitObservations.stroke, *m_strokeUnit);
    emit strokeUnitChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setPictureSprayUnit(std::shared_ptr<GX3PictureSprayUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setPictureSprayUnit"))
        return;
    m_pictureSprayUnit = std::move(unit);
    followUnit(m_unitObservations.pictureSpray, *m_pictureSprayUnit);
    emit pictureSprayUnitChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setMaskUnit(std::shared_ptr<GX3MaskUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setMaskUnit"))
        return;
    m_maskUnit = std::move(unit);
    // The shading fill relieves with the mask the style shows, not with
    // the one replaced.
    if (m_shaderUnit)
        m_shaderUnit->assignMaskUnit(m_maskUnit);
    followUnit(m_unitObservations.mask, *m_maskUnit);
    emit maskUnitChanged();
    setCacheInvalidate();
}

void GX3StyleUnit2D::setShadowUnit(std::shared_ptr<GX3ShadowUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setShadowUnit"))
        return;
    m_shadowUnit = std::move(unit);
    // This connection carries the unit's switch, not its cacheValid. isShadow and shadowState are
    // read from the unit, so its switch signal has to be repeated as the style's own for listeners
    // that follow only the style.
    disconnect(m_unitObservations.shadowSwitch);
    m_unitObservations.shadowSwitch = connect(m_shadowUnit.get(), &GX3ShadowUnit::isShadowChanged, this, [this] {
        emit isShadowChanged();
        emit shadowStateChanged();
    });
    emit shadowUnitChanged();
    // Emitted without comparing the switches of the old and new unit, so listeners must expect
    // notices that bring no new value.
    emit isShadowChanged();
    emit shadowStateChanged();
    setCacheInvalidate();
}

// No switch is passed on here: isInnerShadow is a property without a notify signal. Setting the
// unit already held announces nothing but still invalidates.
void GX3StyleUnit2D::setInnerShadowUnit(std::shared_ptr<GX3InnerShadowUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setInnerShadowUnit"))
        return;
    if (unit != m_innerShadowUnit) {
        m_innerShadowUnit = std::move(unit);
        emit innerShadowUnitChanged();
    }
    setCacheInvalidate();
}

void GX3StyleUnit2D::setGlowUnit(std::shared_ptr<GX3GlowUnit> unit)
{
    if (!acceptsUnit(unit.get(), "setGlowUnit"))
        return;
    m_glowUnit = std::move(unit);
    disconnect(m_unitObservations.glowSwitch);
    // The glow's switch also moves shadowState: with the drop shadow off, turning the glow on
    // takes it from 2 to 1. With the shadow on it stays 0, though the signal is still sent.
    m_unitObservations.glowSwitch = connect(m_glowUnit.get(), &GX3GlowUnit::isGlowChanged, this, [this] {
        emit isGlowChanged();
        emit shadowStateChanged();
    });
    emit glowUnitChanged();
    emit isGlowChanged();
    emit shadowStateChanged();
    setCacheInvalidate();
}

namespace {

// The unit as the class a place takes; null for another class.
template <class Unit>
std::shared_ptr<Unit> unitAs(const std::shared_ptr<GX3Unit>& unit)
{
    // The runtime check comes first because static_pointer_cast checks nothing. The result shares
    // ownership with the pointer passed in, so no second owner count arises for the same object.
    return qobject_cast<Unit*>(unit.get()) ? std::static_pointer_cast<Unit>(unit) : nullptr;
}

} // namespace

// Gives the unit itself, not a copy: the caller shares it with the style, and edits through it
// change the style. An empty name matches nothing, whatever the units answer.
std::shared_ptr<GX3Unit> GX3StyleUnit2D::unitNamed(const QString& name) const
{
    const std::shared_ptr<GX3Unit> units[] = {m_gradientUnit, m_textureUnit, m_shaderUnit,
                                              m_strokeUnit,   m_shadowUnit,  m_innerShadowUnit,
                                              m_glowUnit,     m_maskUnit,    m_pictureSprayUnit};
    for (const std::shared_ptr<GX3Unit>& unit : units)
        if (!name.isEmpty() && unit->name() == name)
            return unit;
    return nullptr;
}

bool GX3StyleUnit2D::setUnit(const std::shared_ptr<GX3Unit>& unit)
{
    // Each place takes its own class only: a unit whose name is right but
    // whose class is not would be drawn as something it is not.
    const auto place = [&unit]<class Unit>(void (GX3StyleUnit2D::*setter)(std::shared_ptr<Unit>),
                                           GX3StyleUnit2D* style) {
        // Unit is deduced from the setter's parameter, so the class check cannot drift from what
        // the setter takes. A gradient unit that named itself "strokeUnit" would be tried as
        // GX3StrokeUnit, come back null here and be refused before any setter runs.
        std::shared_ptr<Unit> typed = unitAs<Unit>(unit);
        if (!typed)
            return false;
        (style->*setter)(std::move(typed));
        return true;
    };
    if (!unit)
        return false;
    const QString name = unit->name();
    // The name only selects the candidate place; the class check in place() then decides.
    if (name == GX3GradientUnit::unitName)
        return place(&GX3StyleUnit2D::setGradientUnit, this);
    if (name == GX3TextureUnit::unitName)
        return place(&GX3StyleUnit2D::setTextureUnit, this);
    if (name == GX3ShaderUnit::unitName)
        return place(&GX3StyleUnit2D::setShaderUnit, this);
    if (name == GX3StrokeUnit::unitName)
        return place(&GX3StyleUnit2D::setStrokeUnit, this);
    if (name == GX3ShadowUnit::unitName)
        return place(&GX3StyleUnit2D::setShadowUnit, this);
    if (name == GX3InnerShadowUnit::unitName)
        return place(&GX3StyleUnit2D::setInnerShadowUnit, this);
    if (name == GX3GlowUnit::unitName)
        return place(&GX3StyleUnit2D::setGlowUnit, this);
    if (name == GX3MaskUnit::unitName)
        return place(&GX3StyleUnit2D::setMaskUnit, this);
    if (name == GX3PictureSprayUnit::unitName)
        return place(&GX3StyleUnit2D::setPictureSprayUnit, this);
    return false;
}

QList<std::shared_ptr<GX3Unit>> GX3StyleUnit2D::copyEssentialUnits() const
{
    QList<std::shared_ptr<GX3Unit>> copies;
    // The strokes and the picture spray are not among the copies. Each copy is owned by its list
    // entry, and since the entries keep the base type, setUnit is the way to put one into another
    // style.
    for (const GX3Unit* unit : std::initializer_list<const GX3Unit*>{
             m_gradientUnit.get(), m_textureUnit.get(), m_shaderUnit.get(), m_shadowUnit.get(),
             m_innerShadowUnit.get(), m_glowUnit.get(), m_maskUnit.get()})
        copies.append(std::shared_ptr<GX3Unit>(unit->copy()));
    return copies;
}

QVariantMap GX3StyleUnit2D::sampleEffectDictionary() const
{
    switch (m_fillType) {
    case FillColor:
    case FillGradient:
        return m_gradientUnit->serialize();
    case FillTexture:
        return m_textureUnit->serialize();
    case FillShading:
        return m_shaderUnit->serialize();
    // Also reached by numbers outside the enum: m_fillType is a plain integer, and deserialize
    // stores whatever number the archive holds.
    default:
        return {};
    }
}

// ---- Fill ---------------------------------------------------------------------------

void GX3StyleUnit2D::setIsFill(bool fill)
{
    // Unlike the colourise setters, an equal value ends here, without signal or redraw.
    if (fill == m_isFill)
        return;
    m_isFill = fill;
    setCacheInvalidate();
    // The inspector's FILL switch follows the flag, undo included.
    emit isFillChanged();
}

// Without a layer the picture restriction cannot apply, so any type is taken. The number is not
// checked against the enum.
void GX3StyleUnit2D::setFillType(qint32 type)
{
    // A layer made from a pasted picture is a picture filling its frame.
    if (GX3Layer* owner = layer(); owner && owner->tag() == GX3Layer::kTagConvertedPictureLayer && type != FillTexture)
        return;
    if (type == m_fillType)
        return;
    // fillType is a property without a notify signal, so the cacheValidChanged sent by the
    // invalidation is the only notice of the change.
    m_fillType = type;
    setCacheInvalidate();
}

// ---- Archive ------------------------------------------------------------------------

QVariantMap GX3StyleUnit2D::serialize() const
{
    // The scale factor, the cache flag, the availability flags and the editors' permission flags
    // are left out. A new entry here needs its counterpart in deserialize, including the check of
    // its kind.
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
    // An invalid colour gets no entry, and a style reading the archive then keeps the colour it
    // has.
    if (m_colorizeColor.isValid())
        dict.insert(key_colorizeColor, ColorAdditions::archiveWithColor(m_colorizeColor));
    return dict;
}

// Works in two stages. The kinds of all the style's current entries are checked before the first
// field is written, so a wrong kind at this level changes nothing. After that the units are read
// one by one, and a unit that refuses its dictionary ends the reading with the earlier parts
// already taken. The order matters: the fill type must be known before the mask is considered.
bool GX3StyleUnit2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (const QString key = wrongUnitKind(dict, {key_fill, key_fillingType, key_fillWithSolidColor}, isNumber);
        !key.isEmpty())
        return refuseUnit("2D style", key);
    if (const QString key = wrongUnitKind(dict,
                                      {key_maskUnit, key_gradientUnit, key_textureUnit, key_shaderUnit, key_strokeUnit,
                                       key_shadowUnit, key_innerShadowUnit, key_glowUnit, key_pictureSprayUnit},
                                      isUnitDictionary);
        !key.isEmpty())
        return refuseUnit("2D style", key);

    // Read straight into the fields: reading an archive is no edit.
    m_isFill = dict.value(key_fill).toBool();
    // A missing entry reads as 0, the colour fill. A number outside the enum is kept as it is.
    m_fillType = int32Value(dict.value(key_fillingType));
    // Only the colour: the rest of the fill keeps its values.
    if (dict.contains(key_oldFillColor))
        m_gradientUnit->setColor(ColorAdditions::colorWithArchive(dict.value(key_oldFillColor)));
    // A texture of the application's own set, named by where it lies in it,
    // shown in its own colours.
    static const QString texturesMarker = QStringLiteral("@TEXTURES@");
    const QString oldTextureRef = dict.value(key_oldTextureDataRef).toString();
    // A texture unit dictionary takes precedence: with one present, the flat reference is not
    // looked at.
    const bool enclosedTexture = !dict.contains(key_textureUnit) && oldTextureRef.startsWith(texturesMarker);
    if (enclosedTexture) {
        // The marker stands for the textures folder: what follows it is a
        // name inside that folder, not a path of this machine.
        QString name = oldTextureRef.mid(texturesMarker.size());
        // Strips every leading slash, so that the rest is a relative name:
        // "@TEXTURES@/Wood/oak.png" loses its ten-character marker, then the slash, and becomes
        // "Wood/oak.png".
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        m_textureUnit->setDataRef(name);
        // The key colour is worked out from the unit's texture, so the reference has to be set
        // before this.
        m_textureUnit->setKeyColor(ImageAppropriateColor::appropriateColor(m_textureUnit->texture()));
    }

    // Before build 776 a shading fill kept a different kind of mask here;
    // the layer turns that one into a post effect.
    if (dict.contains(key_maskUnit) && !(buildVersion < GX3Layer::kMaskConversionLimit && m_fillType == FillShading)) {
        // Build 775 with fill type 2 skips this block; build 775 with fill type 0, or build 776
        // with any type, reads the mask.
        if (!m_maskUnit->deserialize(dict.value(key_maskUnit).toMap(), buildVersion))
            return false;
        // Stays untouched when the mask block is skipped, and so keeps its earlier value.
        m_isMaskAvailable = m_maskUnit->isMask();
    }
    // Read after the old flat colour, so where an archive has both, the dictionary has the last
    // word.
    if (dict.contains(key_gradientUnit)
        && !m_gradientUnit->deserialize(dict.value(key_gradientUnit).toMap(), buildVersion))
        return false;
    if (dict.contains(key_textureUnit)) {
        if (!m_textureUnit->deserialize(dict.value(key_textureUnit).toMap(), buildVersion))
            return false;
    } else {
        // Only keys that are present are copied, so the unit can tell a missing entry from an
        // empty one. The unit is asked to read even when nothing was gathered.
        QVariantMap flat;
        for (const QString& key : {key_oldTextureDataRef, key_oldTextureAngle, key_oldTexturePhase,
                                   key_oldTextureType, key_oldTextureScale, key_oldTextureDataRefInPackage}) {
            if (dict.contains(key))
                flat.insert(key, dict.value(key));
        }
        // The marked reference names no file: read as it stands it would
        // drop the texture just found for the default one.
        if (enclosedTexture)
            flat.insert(key_oldTextureDataRef, m_textureUnit->dataRef());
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
        // Chosen as a whole: with a shadow dictionary present, the flat colour, blur, distance and
        // angle are not consulted.
        shadow = dict.value(key_shadowUnit).toMap();
    } else {
        for (const QString& key : {GX3ShadowUnit::key_color, GX3ShadowUnit::key_blur, GX3ShadowUnit::key_distance,
                                   GX3ShadowUnit::key_angle})
            if (dict.contains(key))
                shadow.insert(key, dict.value(key));
    }
    if (!m_shadowUnit->deserialize(shadow, buildVersion))
        return false;
    m_isShadowAvailable = m_shadowUnit->isShadow();
    // The flat switch is not among the four keys gathered above, so it is applied separately. A
    // switch inside the shadow dictionary takes precedence over it.
    if (dict.contains(GX3ShadowUnit::key_isShadow) && !shadow.contains(GX3ShadowUnit::key_isShadow))
        m_shadowUnit->setIsShadow(dict.value(GX3ShadowUnit::key_isShadow).toBool());
    // Without an entry the inner shadow keeps its values.
    if (dict.contains(key_innerShadowUnit)
        && !m_innerShadowUnit->deserialize(dict.value(key_innerShadowUnit).toMap(), buildVersion))
        return false;
    // Taken whether or not there was an entry; without one it repeats the state the unit already
    // had. It is a snapshot: switching the effect later leaves it alone. The glow's flag below
    // works the same way.
    m_isInnerShadowAvailable = m_innerShadowUnit->isInnerShadow();
    if (dict.contains(key_glowUnit) && !m_glowUnit->deserialize(dict.value(key_glowUnit).toMap(), buildVersion))
        return false;
    m_isGlowAvailable = m_glowUnit->isGlow();
    if (dict.contains(key_pictureSprayUnit)
        && !m_pictureSprayUnit->deserialize(dict.value(key_pictureSprayUnit).toMap(), buildVersion))
        return false;

    // These two fields announce themselves so that bound controls follow, but the cache flag is
    // left to the caller.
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

// The fixed build number steers the version tests: as build 162 lies below 776, a mask entry
// beside a shading fill is passed over.
bool GX3StyleUnit2D::loadDataVersion2(const QVariantMap& dict)
{
    return deserialize(dict, GX3Layer::documentVersion_2_0);
}

void GX3StyleUnit2D::setProperties(const QVariantMap& dict)
{
    // The result is not reported, and the invalidation follows either way. It is needed because
    // deserialize writes the fields directly, without the setters that would invalidate.
    deserialize(dict, GXEnvironment::buildVersion());
    setCacheInvalidate();
}
