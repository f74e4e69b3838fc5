/*
 * Holds named parameters in a map and tells listeners about changes. setValue() is the announcing
 * path: it stores, emits valueChanged for the key, brings the pan point and its two text fields
 * into step, then flips the update trigger once. The bulk setters and removal change the map
 * silently, so observers registered through observeContainerKey() do not hear of them.
 */
#include "Sources/Filters/GXPropertyDict.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <charconv>
#include <cmath>

namespace {

using PropertyListValues::isNumber;

// The plain values a bulk set takes over: numbers, text, and geometry values.
bool isPlainValue(const QVariant& value)
{
    if (isNumber(value))
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QPointF:
    case QMetaType::QPoint:
    case QMetaType::QSizeF:
    case QMetaType::QSize:
    case QMetaType::QRectF:
    case QMetaType::QRect:
        return true;
    default:
        return false;
    }
}

} // namespace

GXPropertyDict::GXPropertyDict(QObject* parent) : QObject(parent) {}

GXPropertyDict::GXPropertyDict(const QVariantMap& dictionary, QObject* parent)
    : QObject(parent), m_mutDict(dictionary)
{
}

GXPropertyDict::~GXPropertyDict() = default;

// Carries over the values only: connections and the current trigger state stay with the original.
std::unique_ptr<GXPropertyDict> GXPropertyDict::copy() const
{
    return std::make_unique<GXPropertyDict>(m_mutDict);
}

QVariant GXPropertyDict::value(const QString& key) const
{
    return m_mutDict.value(key);
}

// Inserts before emitting, so a slot that reads the key back gets the new value. It does no pan
// syncing itself, which lets setValue() write the counterpart keys without recursing.
void GXPropertyDict::store(const QString& key, const QVariant& value)
{
    m_mutDict.insert(key, value);
    emit valueChanged(key);
}

void GXPropertyDict::setValue(const QString& key, const QVariant& value)
{
    // Such a write is dropped without a signal, so clearing a key takes removeObjectForKey().
    if (key.isEmpty() || !value.isValid() || value.isNull())
        return;
    store(key, value);
    // The offset lives as a point for the canvas and as two texts for the
    // inspector's fields; each write keeps the other form in step.
    if (key == key_pan) {
        // Archives hold the point as text.
        const QPointF pan = value.metaType().id() == QMetaType::QString
                                ? GeometryStrings::pointFromString(value.toString())
                                : value.toPointF();
        // A pan of (12.34, -5) gives the texts "12.3" and "-5.0"; key_pan itself keeps the
        // unrounded value.
        store(key_inputXPan, panText(pan.x()));
        store(key_inputYPan, panText(pan.y()));
    } else if (key == key_inputXPan || key == key_inputYPan) {
        // floatValue() already gives single-precision values.
        const QPointF pan(floatValue(m_mutDict.value(key_inputXPan)), floatValue(m_mutDict.value(key_inputYPan)));
        // The field not being written supplies its stored value, or 0 if it has none; the written
        // one is left as it was given.
        store(key_pan, pan);
    }
    // The flip carries the news, not the value. It comes last, once both pan forms agree, and
    // happens even if the value is unchanged.
    setUpdateTrigger(!m_updateTrigger);
}

void GXPropertyDict::removeObjectForKey(const QString& key)
{
    m_mutDict.remove(key);
}

void GXPropertyDict::setValuesWithoutBindingsForKeysWithDictionary(const QVariantMap& dictionary)
{
    // No pan syncing here: a dictionary with only one pan form leaves the other as it was. Keys it
    // lacks keep their values.
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        // Mask data goes under the texture key whatever its type, since this test precedes the
        // plain-value one.
        if (it.key() == key_inputMaskDataRef)
            m_mutDict.insert(key_inputTextureDataRef, it.value());
        else if (isPlainValue(it.value()))
            m_mutDict.insert(it.key(), it.value());
    }
}

QVariantMap GXPropertyDict::dictionaryForKeys(const QStringList& keys) const
{
    QVariantMap result;
    for (const QString& key : keys) {
        // Absent keys are left out of the result rather than given an invalid value.
        auto it = m_mutDict.constFind(key);
        if (it != m_mutDict.constEnd())
            result.insert(key, it.value());
    }
    return result;
}

void GXPropertyDict::setDictionary(const QVariantMap& dictionary)
{
    m_mutDict = dictionary;
}

void GXPropertyDict::setUpdateTrigger(bool trigger)
{
    m_updateTrigger = trigger;
    emit updateTriggerChanged(m_updateTrigger);
}

QMetaObject::Connection GXPropertyDict::observeContainerKey(const QString& key, QObject* context,
                                                            std::function<void()> changed)
{
    // Naming the context lets Qt drop the connection when that object is destroyed; the returned
    // handle can end it sooner.
    return connect(this, &GXPropertyDict::valueChanged, context,
                   [key, changed = std::move(changed)](const QString& changedKey) {
                       if (changedKey == key)
                           changed();
                   });
}

double GXPropertyDict::floatValue(const QVariant& value)
{
    if (isNumber(value))
        return double(value.toFloat());
    if (value.metaType().id() != QMetaType::QString)
        return 0.0;
    // The leading number of the text, as the pan fields write it; text that
    // does not start with one reads as 0.
    const QByteArray text = value.toString().trimmed().toLatin1();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // std::from_chars() rejects a leading plus, so it is stepped over.
    if (begin != end && *begin == '+')
        ++begin;
    float parsed = 0.0f;
    // Parsing ignores the locale and stops at the first unusable character: "12.5px" gives 12.5
    // and "1,5" gives 1.
    const auto [ptr, error] = std::from_chars(begin, end, parsed);
    // "1e50" overflows and reports an error, while "inf" and "nan" parse successfully and need the
    // finite check.
    if (error != std::errc() || !std::isfinite(parsed))
        return 0.0;
    return double(parsed);
}

QString GXPropertyDict::panText(double value)
{
    return QString::number(value, 'f', 1);
}
