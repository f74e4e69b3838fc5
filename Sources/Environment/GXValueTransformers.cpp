/*
 * Converts values between the form a model stores and the form a control shows, and registers the
 * converters by name. An incoming QVariant is first read as a number, integer, point or size by
 * the helpers at the top, then put through a short formula; the reverse method undoes it where the
 * class allows that. Two tables feed registerNamedValueTransformers(), which has to run before a
 * binding can look up these names. Most converters hold no state; the exceptions are the
 * process-wide unit provider and the match set of GXBooleanValueTransformer, each guarded by a
 * mutex.
 */
#include "Sources/Environment/GXValueTransformers.h"

#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The constants as the transformations are defined, in double precision.
constexpr double kTwoPi = 6.283185307179586;
// 270 degrees in radians, the offset that GXDegreeValueTransformer adds back on the way to
// degrees.
constexpr double kThreeHalvesPi = 4.71238898038469;
// 22.5 degrees in radians, the angle that the field of view scale shows as 0.
constexpr double kPiOverEight = 0.39269908169872414;
constexpr double kPi = 3.141592653589793;
constexpr double kLog10Of3 = 0.47712125471966244;

// Strings are left out on purpose: callers parse them separately or refuse them. Bool counts as a
// number, so true reads as 1.
bool isNumberType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The leading characters of a text that can make a number: white space is
// skipped, then the longest prefix that reads as one counts (C locale).
std::string numberPrefix(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    // Only the characters are filtered here, not their order, so "12-3mm" yields "12-3". The
    // callers stop at the point where the number ends, in this case after 12.
    std::string prefix;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-')
            prefix.push_back(char(c));
        else
            break;
    }
    return prefix;
}

// A text's leading number, 0 when it has none.
double leadingDouble(const QString& text)
{
    std::string prefix = numberPrefix(text);
    bool negative = false;
    size_t start = 0;
    // std::from_chars does not accept a leading plus, so the sign is taken off by hand and put
    // back at the end: "-12.5mm" is parsed as 12.5 and returned as -12.5.
    if (!prefix.empty() && (prefix[0] == '+' || prefix[0] == '-')) {
        negative = prefix[0] == '-';
        start = 1;
    }
    double value = 0;
    const char* first = prefix.data() + start;
    const auto [ptr, ec] = std::from_chars(first, prefix.data() + prefix.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        return negative ? -HUGE_VAL : HUGE_VAL;
    // Reached by texts without digits, such as "" or ".", which count as 0 and not as an error.
    if (ec != std::errc() || ptr == first)
        return 0.0;
    return negative ? -value : value;
}

// A text's leading whole number, 0 when it has none.
qint64 leadingInteger(const QString& text)
{
    // Parsing ends at the first character that is not a digit, so "3.9" gives 3 and "1e3" gives 1,
    // where leadingDouble() would give 1000.
    const std::string prefix = numberPrefix(text);
    size_t at = 0;
    bool negative = false;
    if (at < prefix.size() && (prefix[at] == '+' || prefix[at] == '-')) {
        negative = prefix[at] == '-';
        ++at;
    }
    qint64 value = 0;
    for (; at < prefix.size() && prefix[at] >= '0' && prefix[at] <= '9'; ++at) {
        value = value * 10 + (prefix[at] - '0');
        // Stopping one past INT_MAX keeps long digit strings from overflowing and still lets the
        // negative side reach INT_MIN: "-9999999999" becomes -2147483648, and without the sign the
        // final clamp gives 2147483647.
        if (value > INT_MAX) {
            value = qint64(INT_MAX) + 1;
            break;
        }
    }
    value = negative ? -value : value;
    return std::clamp<qint64>(value, INT_MIN, INT_MAX);
}

// The double value of an input, or nothing for an input that has no number
// (missing, or of a type that is neither number nor string).
std::optional<double> doubleValue(const QVariant& value)
{
    if (isNumberType(value))
        return value.toDouble();
    // A string yields a number in every case, 0 if it has no digits; only other types and missing
    // values end up as nothing.
    if (value.typeId() == QMetaType::QString)
        return leadingDouble(value.toString());
    return std::nullopt;
}

// The integer value of an input: numbers truncated toward zero (brought into
// range; not-a-number reads as 0), texts by their leading whole number,
// anything else 0.
qint64 integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    if (!isNumberType(value))
        return 0;
    const double number = value.toDouble();
    // Has to come before the clamp, which would pass not-a-number through to a conversion with no
    // defined result.
    if (std::isnan(number))
        return 0;
    // Clamped while still a double, since converting an out-of-range double to an integer is
    // undefined. -2.7 gives -2.
    return qint64(std::clamp(std::trunc(number), double(INT_MIN), double(INT_MAX)));
}

// Takes integer points as well; any other input, a missing one included, reads as the origin.
QPointF pointValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QPointF || value.typeId() == QMetaType::QPoint)
        return value.toPointF();
    return QPointF(0, 0);
}

// Works as pointValue() does, with an empty 0 by 0 size as the fallback.
QSizeF sizeValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QSizeF || value.typeId() == QMetaType::QSize)
        return value.toSizeF();
    return QSizeF(0, 0);
}

// An input of a type that cannot carry a number is a mistake in a binding,
// not a value a user can type; it is reported and the control shows nothing.
void reportNoNumber(const QVariant& value)
{
    qCWarning(lcEnvironment).noquote()
        << QStringLiteral("Value (%1) does not respond to -floatValue.").arg(QString::fromLatin1(value.typeName()));
}

// An input without a number gives 0.0 directly and does not pass through the formula. With 1 - v,
// a missing value therefore gives 0, while the number 0 or a text without digits gives 1.
template <class Formula>
QVariant numeric(const QVariant& value, Formula formula)
{
    const std::optional<double> number = doubleValue(value);
    return number ? QVariant(formula(*number)) : QVariant(0.0);
}

QMetaType numberType()
{
    return QMetaType::fromType<double>();
}

QMetaType truthType()
{
    return QMetaType::fromType<bool>();
}

// The mutex guards the provider, which may be replaced while another thread is converting.
struct UnitProviderState
{
    QMutex mutex;
    GXMeasurementValueTransformer::UnitProvider provider;
};

UnitProviderState& unitProviderState()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
    // static objects are initialised.
    static UnitProviderState state;
    return state;
}

using Factory = ValueTransformer::Factory;

// Each call of the returned factory creates a new, independent transformer.
template <class T>
Factory make()
{
    return [] { return std::make_shared<T>(); };
}

// Used by both tables: className holds a class name in the first and the name used by bindings in
// the second.
struct ClassEntry
{
    QString className;
    Factory factory;
};

// The strings are lookup keys, so their spelling has to stay as it is, including
// "GX3FOVValueTranformer". Some classes here, such as GXSizeValueTransformer, have no entry in the
// table of binding names.
const std::vector<ClassEntry>& transformerClasses()
{
    static const std::vector<ClassEntry> classes = {
        {QStringLiteral("GXMeasurementValueTransformer"), make<GXMeasurementValueTransformer>()},
        {QStringLiteral("GX3FOVValueTranformer"), make<GX3FOVValueTranformer>()},
        {QStringLiteral("GXNormalizeNumberInvertValueTransformer"), make<GXNormalizeNumberInvertValueTransformer>()},
        {QStringLiteral("GXDegreeValueTransformer"), make<GXDegreeValueTransformer>()},
        {QStringLiteral("GXReferenceDegreeValueTransformer"), make<GXReferenceDegreeValueTransformer>()},
        {QStringLiteral("GXDirectDegreeValueTransformer"), make<GXDirectDegreeValueTransformer>()},
        {QStringLiteral("GXUnitRadianValueTransformer"), make<GXUnitRadianValueTransformer>()},
        {QStringLiteral("GXNumberValueTransformer"), make<GXNumberValueTransformer>()},
        {QStringLiteral("GXOriginValueTransformer"), make<GXOriginValueTransformer>()},
        {QStringLiteral("GXOriginXTransformer"), make<GXOriginXTransformer>()},
        {QStringLiteral("GXOriginYTransformer"), make<GXOriginYTransformer>()},
        {QStringLiteral("GXSizeValueTransformer"), make<GXSizeValueTransformer>()},
        {QStringLiteral("GXSizeWidthTransformer"), make<GXSizeWidthTransformer>()},
        {QStringLiteral("GXSizeHeightTransformer"), make<GXSizeHeightTransformer>()},
        {QStringLiteral("GXCartesianInverseTransformer"), make<GXCartesianInverseTransformer>()},
        {QStringLiteral("GXBooleanValueTransformer"), make<GXBooleanValueTransformer>()},
        {QStringLiteral("GXBooleanPref1ValueTransformer"), make<GXBooleanPref1ValueTransformer>()},
        {QStringLiteral("GXBooleanPref11ValueTransformer"), make<GXBooleanPref11ValueTransformer>()},
        {QStringLiteral("GXBooleanPref2ValueTransformer"), make<GXBooleanPref2ValueTransformer>()},
        {QStringLiteral("GXBooleanPref3ValueTransformer"), make<GXBooleanPref3ValueTransformer>()},
        {QStringLiteral("GXCubePowerTransformer"), make<GXCubePowerTransformer>()},
        {QStringLiteral("GXForthPowerTransformer"), make<GXForthPowerTransformer>()},
        {QStringLiteral("GXOneDevideToXTransformer"), make<GXOneDevideToXTransformer>()},
    };
    return classes;
}

// The names bindings use, in the order of registration.
const std::vector<ClassEntry>& namedTransformers()
{
    static const std::vector<ClassEntry> named = {
        {QStringLiteral("MeasurementValueTransformer"), make<GXMeasurementValueTransformer>()},
        {QStringLiteral("DegreeValueTransformer"), make<GXDegreeValueTransformer>()},
        {QStringLiteral("ReferenceDegreeValueTransformer"), make<GXReferenceDegreeValueTransformer>()},
        {QStringLiteral("DirectDegreeValueTransformer"), make<GXDirectDegreeValueTransformer>()},
        {QStringLiteral("CubePowerValueTransformer"), make<GXCubePowerTransformer>()},
        {QStringLiteral("UnitAngleValueTransformer"), make<GXUnitRadianValueTransformer>()},
        {QStringLiteral("BooleanPref1ValueTransformer"), make<GXBooleanPref1ValueTransformer>()},
        {QStringLiteral("BooleanPref11ValueTransformer"), make<GXBooleanPref11ValueTransformer>()},
        {QStringLiteral("BooleanPref2ValueTransformer"), make<GXBooleanPref2ValueTransformer>()},
        {QStringLiteral("BooleanPref3ValueTransformer"), make<GXBooleanPref3ValueTransformer>()},
        {QStringLiteral("BooleanMatchPositionValueTransformer"),
         [] {
             // The same class without a match set would accept any nonzero integer. With this set
             // 1 and 4 give true and 2 gives false.
             auto transformer = std::make_shared<GXBooleanValueTransformer>();
             transformer->setMatchSet(QList<double>{1, 4});
             return transformer;
         }},
        {QStringLiteral("OriginXTransformer"), make<GXOriginXTransformer>()},
        {QStringLiteral("OriginYTransformer"), make<GXOriginYTransformer>()},
        {QStringLiteral("SizeWidthTransformer"), make<GXSizeWidthTransformer>()},
        {QStringLiteral("SizeHeightTransformer"), make<GXSizeHeightTransformer>()},
        {QStringLiteral("CartesianInverseTransformer"), make<GXCartesianInverseTransformer>()},
        {QStringLiteral("OneDevideToXTransformer"), make<GXOneDevideToXTransformer>()},
    };
    return named;
}

} // namespace

// ---- Registration ----------------------------------------------------------------------------

namespace GXValueTransformers {

// The first table hands over factories, the second finished objects: each binding name gets one
// instance, created here. A further call creates new instances for the binding names.
void registerNamedValueTransformers()
{
    for (const ClassEntry& entry : transformerClasses())
        ValueTransformer::registerTransformerClass(entry.className, entry.factory);
    for (const ClassEntry& entry : namedTransformers())
        ValueTransformer::setValueTransformer(entry.className, entry.factory());
}

// Read straight from the table, so the names are available whether or not registration has taken
// place.
QStringList registeredNames()
{
    QStringList names;
    for (const ClassEntry& entry : namedTransformers())
        names.append(entry.className);
    return names;
}

QStringList classNames()
{
    QStringList names;
    for (const ClassEntry& entry : transformerClasses())
        names.append(entry.className);
    return names;
}

} // namespace GXValueTransformers

// ---- Measurement ----------------------------------------------------------------------------

QMetaType GXMeasurementValueTransformer::transformedValueType() const
{
    return numberType();
}

// A missing value gives an empty result silently, an unsuitable type gives one with a warning.
// This differs from numeric(), which turns both into 0.
QVariant GXMeasurementValueTransformer::transformedValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const std::optional<double> number = doubleValue(value);
    if (!number) {
        reportNoNumber(value);
        return {};
    }
    // The unit is looked up on each call, so the same input gives another result once the current
    // unit changes.
    return *number * GXWorkspace::convertDotToMeasurementUnits(currentUnit());
}

// Undoes transformedValue() only while the unit stays the same between the two calls, because no
// unit travels with the value.
QVariant GXMeasurementValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const std::optional<double> number = doubleValue(value);
    if (!number) {
        reportNoNumber(value);
        return {};
    }
    return GXWorkspace::convertToDotValue(*number, currentUnit());
}

// Replaces the provider for all instances; an empty one brings back the default unit of
// currentUnit().
void GXMeasurementValueTransformer::setCurrentUnitProvider(UnitProvider provider)
{
    UnitProviderState& state = unitProviderState();
    QMutexLocker lock(&state.mutex);
    state.provider = std::move(provider);
}

qint64 GXMeasurementValueTransformer::currentUnit()
{
    UnitProvider provider;
    {
        // The provider is copied under the lock and called after its release. QMutex is not
        // recursive, so a provider that itself reached setCurrentUnitProvider() would otherwise
        // deadlock.
        UnitProviderState& state = unitProviderState();
        QMutexLocker lock(&state.mutex);
        provider = state.provider;
    }
    // The default both when no provider is set and when the provider returns no unit.
    constexpr qint64 points = 3;
    if (!provider)
        return points;
    return provider().value_or(points);
}

// ---- Field of view ----------------------------------------------------------------------------

QMetaType GX3FOVValueTranformer::transformedValueType() const
{
    return QMetaType::fromType<float>();
}

QVariant GX3FOVValueTranformer::transformedValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const std::optional<double> number = doubleValue(value);
    if (!number) {
        reportNoNumber(value);
        return {};
    }
    // The input is narrowed to float first, the arithmetic runs in double and the result is
    // narrowed again. An angle of pi/8 gives 0, and 7 pi/8 gives (7 - 1) / 6 * 10 = 10.
    const double v = float(*number);
    return float(((v / kPiOverEight) - 1.0) / 6.0 * 10.0);
}

QVariant GX3FOVValueTranformer::reverseTransformedValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const std::optional<double> number = doubleValue(value);
    if (!number) {
        reportNoNumber(value);
        return {};
    }
    // The same scale backwards: 5 becomes (3 + 1) * pi/8, about 1.5708. Values outside 0 to 10 are
    // not clamped.
    const double u = float(*number);
    return float((u / 10.0 * 6.0 + 1.0) * kPiOverEight);
}

// ---- Plain numbers and angles ------------------------------------------------------------------

QMetaType GXNormalizeNumberInvertValueTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXNormalizeNumberInvertValueTransformer::transformedValue(const QVariant& value) const
{
    // The formula is its own inverse, so both directions use it: 0.25 gives 0.75 and 0.75 gives
    // 0.25.
    return numeric(value, [](double v) { return 1.0 - v; });
}

QVariant GXNormalizeNumberInvertValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    return numeric(value, [](double u) { return 1.0 - u; });
}

QMetaType GXDegreeValueTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXDegreeValueTransformer::transformedValue(const QVariant& value) const
{
    // Measures from 270 degrees: 270 gives 0, 360 gives pi/2 and 0 gives -3 pi/2. Results are not
    // wrapped into one turn.
    return numeric(value, [](double v) { return (v - 270.0) / 360.0 * kTwoPi; });
}

QVariant GXDegreeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Adds the 270 degrees back, so 0 gives 270 and pi/2 gives 360.
    return numeric(value, [](double u) { return (u + kThreeHalvesPi) * 360.0 / kTwoPi; });
}

QMetaType GXReferenceDegreeValueTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXReferenceDegreeValueTransformer::transformedValue(const QVariant& value) const
{
    // Reverses the direction of turning: 90 gives 3 pi/2. An input of 0 gives a full 2 pi, not 0.
    return numeric(value, [](double v) { return (360.0 - v) / 360.0 * kTwoPi; });
}

QVariant GXReferenceDegreeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Takes 3 pi/2 back to 90, and 0 to 360.
    return numeric(value, [](double u) { return (kTwoPi - u) * 360.0 / kTwoPi; });
}

QMetaType GXDirectDegreeValueTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXDirectDegreeValueTransformer::transformedValue(const QVariant& value) const
{
    // Plain degrees to radians, 180 to pi; the sign and any full turns are kept.
    return numeric(value, [](double v) { return v / 360.0 * kTwoPi; });
}

QVariant GXDirectDegreeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    return numeric(value, [](double u) { return u * 360.0 / kTwoPi; });
}

QMetaType GXUnitRadianValueTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXUnitRadianValueTransformer::transformedValue(const QVariant& value) const
{
    // The factors of pi cancel out, leaving 360 * v: a quarter turn of 0.25 gives 90. The result
    // is in degrees, in spite of the class name.
    return numeric(value, [](double v) { return 2.0 * v * kPi * 360.0 / kTwoPi; });
}

QVariant GXUnitRadianValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Inverse of the reduced form 360 * v, so 90 gives 0.25.
    return numeric(value, [](double u) { return u / 360.0; });
}

// ---- Coordinates -------------------------------------------------------------------------------

double GXNumberValueTransformer::flagValue()
{
    // Fills the component that a converter for a single coordinate has no number for. It is an
    // ordinary double, so nothing in the result tells it apart from a real coordinate of 99999.
    return 99999.0;
}

QMetaType GXNumberValueTransformer::transformedValueType() const
{
    return numberType();
}

// One number sets both coordinates, so 12 gives (12, 12); an input without a number gives the
// origin.
QVariant GXOriginValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const double u = doubleValue(value).value_or(0.0);
    return QPointF(u, u);
}

QVariant GXOriginXTransformer::transformedValue(const QVariant& value) const
{
    return pointValue(value).x();
}

// Only x is known here, so 12 gives (12, 99999) with the flag value standing in for y.
QVariant GXOriginXTransformer::reverseTransformedValue(const QVariant& value) const
{
    return QPointF(doubleValue(value).value_or(0.0), flagValue());
}

QVariant GXOriginYTransformer::transformedValue(const QVariant& value) const
{
    return pointValue(value).y();
}

// Mirror of GXOriginXTransformer: 12 gives (99999, 12).
QVariant GXOriginYTransformer::reverseTransformedValue(const QVariant& value) const
{
    return QPointF(flagValue(), doubleValue(value).value_or(0.0));
}

// Gives a square: 12 becomes 12 by 12, and an input without a number becomes 0 by 0.
QVariant GXSizeValueTransformer::reverseTransformedValue(const QVariant& value) const
{
    const double u = doubleValue(value).value_or(0.0);
    return QSizeF(u, u);
}

QVariant GXSizeWidthTransformer::transformedValue(const QVariant& value) const
{
    return sizeValue(value).width();
}

// The height is unknown here and carries the flag value, as y does in GXOriginXTransformer.
QVariant GXSizeWidthTransformer::reverseTransformedValue(const QVariant& value) const
{
    return QSizeF(doubleValue(value).value_or(0.0), flagValue());
}

QVariant GXSizeHeightTransformer::transformedValue(const QVariant& value) const
{
    return sizeValue(value).height();
}

// The number becomes the height and the flag value takes the width, so 12 gives 99999 by 12.
QVariant GXSizeHeightTransformer::reverseTransformedValue(const QVariant& value) const
{
    return QSizeF(flagValue(), doubleValue(value).value_or(0.0));
}

QMetaType GXCartesianInverseTransformer::transformedValueType() const
{
    return QMetaType::fromType<QPointF>();
}

QVariant GXCartesianInverseTransformer::transformedValue(const QVariant& value) const
{
    // Mirrors the point through the origin: (3, -4) gives (-3, 4). Doing it twice restores the
    // point, so the reverse method is the same.
    const QPointF point = pointValue(value);
    return QPointF(-point.x(), -point.y());
}

QVariant GXCartesianInverseTransformer::reverseTransformedValue(const QVariant& value) const
{
    const QPointF point = pointValue(value);
    return QPointF(-point.x(), -point.y());
}

// ---- Truth values ------------------------------------------------------------------------------

QMetaType GXBooleanValueTransformer::transformedValueType() const
{
    return truthType();
}

bool GXBooleanValueTransformer::allowsReverseTransformation() const
{
    // Many inputs lead to the same truth value, so the original number cannot be recovered.
    return false;
}

QVariant GXBooleanValueTransformer::transformedValue(const QVariant& value) const
{
    // Works on a copy, so a set replaced meanwhile does not affect this call. Without a set, the
    // integer part decides: 0.5 gives false and the text "2" gives true.
    const std::optional<QList<double>> numbers = matchSet();
    if (!numbers)
        return integerValue(value) != 0;
    // Set membership compares numbers by value; a text is not a number.
    if (!isNumberType(value))
        return false;
    // No truncation takes place here: with 4 in the set, the integer 4 matches and 4.5 does not.
    return numbers->contains(value.toDouble());
}

std::optional<QList<double>> GXBooleanValueTransformer::matchSet() const
{
    QMutexLocker lock(&m_mutex);
    return m_matchSet;
}

// Passing nothing brings back the nonzero test, whereas an empty list matches no value at all.
void GXBooleanValueTransformer::setMatchSet(std::optional<QList<double>> numbers)
{
    QMutexLocker lock(&m_mutex);
    m_matchSet = std::move(numbers);
}

QMetaType GXBooleanPref1ValueTransformer::transformedValueType() const
{
    return truthType();
}

bool GXBooleanPref1ValueTransformer::allowsReverseTransformation() const
{
    return false;
}

QVariant GXBooleanPref1ValueTransformer::transformedValue(const QVariant& value) const
{
    // Fractions are cut off first, so 4.9 matches as well, and so does the text "4".
    return integerValue(value) == 4;
}

QMetaType GXBooleanPref11ValueTransformer::transformedValueType() const
{
    return truthType();
}

bool GXBooleanPref11ValueTransformer::allowsReverseTransformation() const
{
    return false;
}

QVariant GXBooleanPref11ValueTransformer::transformedValue(const QVariant& value) const
{
    // A missing value reads as 0 and therefore gives true.
    return integerValue(value) != 3;
}

QMetaType GXBooleanPref2ValueTransformer::transformedValueType() const
{
    return truthType();
}

bool GXBooleanPref2ValueTransformer::allowsReverseTransformation() const
{
    return false;
}

QVariant GXBooleanPref2ValueTransformer::transformedValue(const QVariant& value) const
{
    const qint64 mode = integerValue(value);
    // Truncation makes this the range from 2 up to, but not including, 4.
    return mode == 2 || mode == 3;
}

QMetaType GXBooleanPref3ValueTransformer::transformedValueType() const
{
    return truthType();
}

bool GXBooleanPref3ValueTransformer::allowsReverseTransformation() const
{
    return false;
}

QVariant GXBooleanPref3ValueTransformer::transformedValue(const QVariant& value) const
{
    // The boolean true reads as 1 and matches.
    return integerValue(value) == 1;
}

// ---- Powers ------------------------------------------------------------------------------------

QMetaType GXCubePowerTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXCubePowerTransformer::transformedValue(const QVariant& value) const
{
    // Logarithm to base 3: 9 gives 2 and 1 gives 0. The number 0 gives minus infinity and a
    // negative one not-a-number; neither is caught here.
    return numeric(value, [](double v) { return std::log10(v) / kLog10Of3; });
}

QVariant GXCubePowerTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Takes 2 back to 9; the result is above 0 for ordinary inputs, even negative ones.
    return numeric(value, [](double u) { return std::pow(3.0, u); });
}

QMetaType GXForthPowerTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXForthPowerTransformer::transformedValue(const QVariant& value) const
{
    // Raises to the tenth power, whatever the class name suggests: 2 gives 1024. The even exponent
    // drops the sign, so -2 gives 1024 too.
    return numeric(value, [](double v) { return std::pow(v, 10.0); });
}

QVariant GXForthPowerTransformer::reverseTransformedValue(const QVariant& value) const
{
    // Tenth root, 1024 to 2. A negative input gives not-a-number, and a negative original comes
    // back positive.
    return numeric(value, [](double u) { return std::pow(u, 0.1); });
}

QMetaType GXOneDevideToXTransformer::transformedValueType() const
{
    return numberType();
}

QVariant GXOneDevideToXTransformer::transformedValue(const QVariant& value) const
{
    // 4 gives 0.25. The number 0 gives infinity in floating point, while a missing input gives 0
    // through numeric().
    return numeric(value, [](double v) { return 1.0 / v; });
}

QVariant GXOneDevideToXTransformer::reverseTransformedValue(const QVariant& value) const
{
    // The reciprocal is its own inverse, so 0.25 gives 4 again.
    return numeric(value, [](double u) { return 1.0 / u; });
}
