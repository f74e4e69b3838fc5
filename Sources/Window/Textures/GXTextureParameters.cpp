/*
 * Carries texture settings from one object to another through a small property list. Copying finds
 * the source object, reads its parameters by name and encodes them as XML; pasting decodes and
 * checks the data, then works out which values the target can take. Units and effects name the
 * same setting differently, so keys are matched by their position in parallel lists. Pasting only
 * returns a list of changes; setting them on the target is left to the caller.
 */
#include "Sources/Window/Textures/GXTextureParameters.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"
#include "Sources/Filters/GXPropertyDict.h"

#include <QMetaProperty>
#include <QPointF>
#include <QRegularExpression>

namespace GXTextureParameters {

namespace {

// The lists are built once and handed out by reference, so callers may keep the reference. An
// unknown list name gives a shared empty list.
const QStringList& keysOf(const QString& list)
{
    static const QMap<QString, QStringList> lists = textureParamInfoKeys();
    static const QStringList none;
    const auto found = lists.constFind(list);
    return found == lists.constEnd() ? none : found.value();
}

// The slot of the pasted key in the first list of `order` that holds it.
qsizetype slotOf(const QString& key, const QStringList& order)
{
    for (const QString& list : order)
        if (const qsizetype slot = keysOf(list).indexOf(key); slot >= 0)
            return slot;
    return -1;
}

QString lastComponent(const QString& keyPath)
{
    return keyPath.section(QLatin1Char('.'), -1);
}

// Decides by type alone. Bool counts as a number, so the inversion flags pass wherever numbers do.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// "{x, y}" with two finite numbers, nothing else.
std::optional<QPointF> strictPoint(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\{\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*,\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*\}$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The form also lets through text such as "{1e999, 0}", whose number no double can hold, so
    // the parsed result is checked as well.
    bool finite = false;
    const QPointF point = GeometryStrings::pointFromString(text, &finite);
    if (!finite)
        return std::nullopt;
    return point;
}

enum class Kind
{
    Unknown,
    String,
    Number,
    Point,
};

Kind kindOfType(int type)
{
    if (type == QMetaType::QString)
        return Kind::String;
    if (type == QMetaType::QPointF || type == QMetaType::QPoint)
        return Kind::Point;
    // Only the type of this default-made value matters; it is built to reuse the list of number
    // types above.
    if (isNumber(QVariant(QMetaType(type))))
        return Kind::Number;
    return Kind::Unknown;
}

// The kind of value `key` holds on the target.
Kind kindOfTarget(QObject* target, const QString& key)
{
    if (auto* dict = qobject_cast<GXPropertyDict*>(target)) {
        // The offset is a point even when the effect has no value for it yet, so it can still be
        // pasted where the lookup below would give Unknown.
        if (key == GXPropertyDict::key_pan)
            return Kind::Point;
        const QVariant current = dict->value(key);
        if (!current.isValid())
            return Kind::Unknown;
        // The effects keep their texture reference as text.
        if (current.typeId() == QMetaType::QString)
            return strictPoint(current.toString()) ? Kind::Point : Kind::String;
        return kindOfType(current.typeId());
    }
    const QMetaObject* meta = target->metaObject();
    // A property that is missing or read-only gives Unknown, which makes converted() drop the
    // pasted value.
    const int index = meta->indexOfProperty(key.toLatin1().constData());
    if (index < 0 || !meta->property(index).isWritable())
        return Kind::Unknown;
    return kindOfType(meta->property(index).metaType().id());
}

// The pasted value in the form the target key takes, or nothing.
std::optional<QVariant> converted(const QVariant& value, Kind kind)
{
    // Nothing is converted between text and numbers: the text "5" is refused for a number key.
    // Only a point may come as text, because encode() writes it that way: "{1, 2}" becomes the
    // point (1, 2).
    switch (kind) {
    case Kind::String:
        if (value.typeId() == QMetaType::QString)
            return value;
        return std::nullopt;
    case Kind::Number:
        if (isNumber(value))
            return value;
        return std::nullopt;
    case Kind::Point:
        if (value.typeId() == QMetaType::QPointF)
            return value;
        if (value.typeId() == QMetaType::QString)
            if (const std::optional<QPointF> point = strictPoint(value.toString()))
                return QVariant(*point);
        return std::nullopt;
    case Kind::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace

// Position carries the meaning here: slot 1 is the scale in every list and slot 3 the offset,
// whatever the key is called. A key moved or inserted in one list alone would make pastes write to
// the wrong setting. The colouring list has three more slots at its end, which the others lack.
QMap<QString, QStringList> textureParamInfoKeys()
{
    return {
        {unitKeys, {"dataRef", "textureScale", "textureAngle", "phase", "isInverse", "type"}},
        {textureUnitKeys, {"dataRef", "textureScale", "textureAngle", "transPhase", "isInverse", "type"}},
        {propertyDictKeys, {"inputTexture_dataRef", "inputScale", "inputRotation", "Pan", "inputInvert", "inputPlacement"}},
        {pictureSprayDistrMapUnitKeys,
         {"distrMapDataRef", "distrMapScale", "distrMapAngle", "distrMapPhase", "distrMapIsInverse", "distrMapPlacement"}},
        {pictureSprayColorizeUnitKeys,
         {"colorizeTextureDataRef", "colorizeTextureScale", "colorizeTextureAngle", "colorizeTexturePhase",
          "colorizeTextureIsInverse", "colorizeTexturePlacement", "colorizeTextureAmount", "colorizeTextureContrast",
          "colorizeTexturePosterize"}},
    };
}

// "fill.unit.dataRef" gives "fill.unit". A key path without a dot gives an empty path, which
// objectAtPath() takes as the root itself.
QString unitPath(const QString& keyPath)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : keyPath.left(dot);
}

QObject* objectAtPath(QObject* root, const QString& path)
{
    if (!root)
        return nullptr;
    if (path.isEmpty())
        return root;
    const Result<QVariant> value = KeyValue::valueForKeyPath(root, path);
    if (!value)
        return nullptr;
    QVariant found = *value;
    // A path through the selection reads one value per selected layer: the
    // first is the well's.
    if (found.typeId() == QMetaType::QVariantList) {
        const QVariantList values = found.toList();
        found = values.isEmpty() ? QVariant() : values.first();
    }
    // Gives null when the value found is not an object, including the invalid value left by an
    // empty list.
    return found.value<QObject*>();
}

QObject* copySource(const BindingInfo& info)
{
    // A unit named directly by the binding wins over the one its key path leads to.
    if (info.unitObject)
        return info.unitObject.data();
    return objectAtPath(info.observedObject.data(), unitPath(info.keyPath));
}

QObject* pasteTarget(const BindingInfo& info)
{
    // Goes by the observed object alone, so a binding that has only a unit object can be copied
    // from but gives no paste target.
    return info.observedObject ? objectAtPath(info.observedObject.data(), unitPath(info.keyPath)) : nullptr;
}

std::optional<QVariantMap> copiedParameters(QObject* source, const QString& keyPath)
{
    if (auto* unit = qobject_cast<GX3Unit2D*>(source)) {
        const QString map = lastComponent(keyPath);
        QString list = unitKeys;
        if (map == QLatin1String("distrMapDataRef"))
            list = pictureSprayDistrMapUnitKeys;
        else if (map == QLatin1String("colorizeTextureDataRef"))
            list = pictureSprayColorizeUnitKeys;
        // The names to read and the keys to write are separate lists walked by the same slot. They
        // differ for the texture unit, whose "transPhase" is stored under "phase", a key that
        // slotOf() can find when pasting.
        QStringList names = keysOf(list);
        const QStringList written = keysOf(list);
        const bool texture = unit->name() == QLatin1String("textureUnit");
        if (texture)
            names = keysOf(textureUnitKeys);
        QVariantMap copied;
        for (qsizetype slot = 0; slot < names.size(); ++slot) {
            QVariant value = unit->property(names[slot].toLatin1().constData());
            // The texture unit gives its offset as "transPhase", which it
            // computes rather than stores.
            if (texture && names[slot] == QLatin1String("transPhase"))
                value = unit->property("phase").toPointF() * 1000.0;
            // Properties the unit does not have read as invalid and are left out of the copy.
            if (value.isValid())
                copied.insert(written.value(slot, names[slot]), value);
        }
        return copied;
    }
    if (auto* dict = qobject_cast<GXPropertyDict*>(source))
        return dict->dictionaryForKeys(keysOf(propertyDictKeys));
    // Reached for a null source too, as both casts then give null.
    return std::nullopt;
}

// Points are written as text, which strictPoint() reads back on pasting; values that are neither
// point, text nor number are dropped. Without parameters the result is still a valid, empty
// dictionary. Empty bytes mean that writing failed, and decode() refuses those.
QByteArray encode(const std::optional<QVariantMap>& parameters)
{
    QVariantMap plain;
    if (parameters) {
        for (auto it = parameters->constBegin(); it != parameters->constEnd(); ++it) {
            const QVariant& value = it.value();
            if (value.typeId() == QMetaType::QPointF || value.typeId() == QMetaType::QPoint)
                plain.insert(it.key(), GeometryStrings::stringFromPoint(value.toPointF()));
            else if (value.typeId() == QMetaType::QString || isNumber(value))
                plain.insert(it.key(), value);
        }
    }
    const Result<QByteArray> data = PropertyList::writeXml(plain);
    return data ? *data : QByteArray();
}

Result<QVariantMap> decode(const QByteArray& data)
{
    using Failure = Result<QVariantMap>;
    if (data.isEmpty())
        return Failure::failure(QStringLiteral("no texture parameters"));
    // Checked before parsing, so oversized data costs no work.
    if (data.size() > maximumDataBytes)
        return Failure::failure(QStringLiteral("the texture parameters are larger than %1 bytes").arg(maximumDataBytes));
    PropertyList::Limits limits;
    limits.maxBytes = maximumDataBytes;
    limits.maxDepth = 2;
    // Room for the dictionary itself plus a key and a value for each entry: 10 entries would need
    // 21 elements.
    limits.maxElements = maximumEntries * 2 + 1;
    const Result<QVariant> read = PropertyList::read(data, limits);
    if (!read)
        return Failure::failure(read.error());
    if (read->typeId() != QMetaType::QVariantMap)
        return Failure::failure(QStringLiteral("the texture parameters are not a dictionary"));
    const QVariantMap root = read->toMap();
    // Keyed archives are property lists as well and carry this key at the top level. Testing for
    // it ahead of the values gives them a message of their own.
    if (root.contains(QStringLiteral("$archiver")))
        return Failure::failure(QStringLiteral("the texture parameters are a keyed archive"));
    if (root.size() > maximumEntries)
        return Failure::failure(QStringLiteral("more than %1 texture parameters").arg(maximumEntries));
    // One value of another kind, such as a nested list, refuses the whole dictionary; nothing is
    // pasted in part.
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QVariant& value = it.value();
        if (value.typeId() != QMetaType::QString && !isNumber(value))
            return Failure::failure(QStringLiteral("the texture parameter \"%1\" is of an unknown kind").arg(it.key()));
    }
    return root;
}

QList<QPair<QString, QVariant>> pasteChanges(const QVariantMap& parameters, QObject* target, const QString& keyPath)
{
    QList<QPair<QString, QVariant>> changes;
    if (!target)
        return changes;
    auto* dict = qobject_cast<GXPropertyDict*>(target);
    auto* unit = qobject_cast<GX3Unit2D*>(target);
    if (!dict && !unit)
        return changes;

    // An effect takes only the parameters it has.
    QStringList accepted;
    // Stays empty for a unit, which turns off the filter in the loop below and leaves the decision
    // to kindOfTarget(). An effect that keeps its offset as separate x and y values also accepts
    // the combined point.
    if (dict) {
        accepted = dict->dictionary().keys();
        if (accepted.contains(GXPropertyDict::key_inputXPan) && accepted.contains(GXPropertyDict::key_inputYPan))
            accepted.append(GXPropertyDict::key_pan);
    }
    QString targetList = propertyDictKeys;
    QStringList order{unitKeys, pictureSprayDistrMapUnitKeys, pictureSprayColorizeUnitKeys, propertyDictKeys};
    if (unit) {
        const QString map = lastComponent(keyPath);
        targetList = map == QLatin1String("distrMapDataRef")        ? pictureSprayDistrMapUnitKeys
                     : map == QLatin1String("colorizeTextureDataRef") ? pictureSprayColorizeUnitKeys
                                                                      : unitKeys;
        order = {propertyDictKeys, unitKeys, pictureSprayDistrMapUnitKeys, pictureSprayColorizeUnitKeys};
    }
    const QStringList& targets = keysOf(targetList);
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // The slot translates the key: "distrMapScale" is slot 1, which on an effect is
        // "inputScale". "colorizeTextureContrast" is slot 7, past the six keys of an effect, and
        // is skipped.
        const qsizetype slot = slotOf(it.key(), order);
        // The effects have no slots past the placement.
        if (slot < 0 || slot >= targets.size())
            continue;
        const QString key = targets[slot];
        if (!it.value().isValid() || (!accepted.isEmpty() && !accepted.contains(key)))
            continue;
        // A value of the wrong kind drops only its own entry; the others are still pasted.
        if (const std::optional<QVariant> value = converted(it.value(), kindOfTarget(target, key)))
            changes.append({key, *value});
    }
    // Effects whose offset comes in two parts start from the zero point.
    if (dict && accepted.contains(GXPropertyDict::key_pan) && !dict->value(GXPropertyDict::key_pan).isValid()) {
        // A pasted offset must stand, so the zero point is added only when the loop produced none.
        const bool pasted = std::any_of(changes.begin(), changes.end(),
                                        [](const auto& change) { return change.first == GXPropertyDict::key_pan; });
        if (!pasted)
            changes.append({GXPropertyDict::key_pan, QPointF(0, 0)});
    }
    return changes;
}

} // namespace GXTextureParameters
