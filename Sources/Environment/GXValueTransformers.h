#pragma once

#include "Platform/Foundation/ValueTransformer.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <optional>

// The application's value transformers: they convert between a model value
// and what an inspector control shows (radians against degrees on a dial,
// dots against the document's unit, a linear slider against a logarithmic
// parameter, a mode number against a control's enabled state).
//
// Model and control values are QVariants. Numbers come back as double (float
// for the field-of-view transformer), truth values as bool, points as
// QPointF, sizes as QSizeF. An input "has a number" when it is a number, a
// bool or a string (a string is read by its leading number, C locale, 0 when
// it has none); the table of each class says what an input without one gives.
namespace GXValueTransformers {

// Registers one instance of each named transformer under its name (the
// application does this once at start-up, before any window is made), and
// makes every transformer class known by its class name so that a binding
// may name the class. "BooleanMatchPositionValueTransformer" matches 1 and 4.
void registerNamedValueTransformers();

// The registered names, in the order of registration.
QStringList registeredNames();
// The class names of all transformers.
QStringList classNames();

} // namespace GXValueTransformers

// Dots (72 to the inch) in the model against the current document's unit.
// A missing value gives a missing value; a value without a number is a
// programming error: it is logged and gives a missing value.
class GXMeasurementValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // The unit of the document of the main window (a cardUnits code), or
    // nothing when the main window shows no document. Set by the document
    // layer at start-up; without one the unit is points.
    using UnitProvider = std::function<std::optional<qint64>()>;
    static void setCurrentUnitProvider(UnitProvider provider);
    // Asked at every transformation.
    static qint64 currentUnit();
};

// A camera angle between π/8 and 7π/8 against 0..10; single precision.
class GX3FOVValueTranformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// 1 − v both ways.
class GXNormalizeNumberInvertValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Dial degrees to radians with 270 degrees at angle 0 (a light direction
// read as a compass). Results are not wrapped.
class GXDegreeValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Dial degrees to radians counted the other way: 360 is 0, 0 is 2π.
class GXReferenceDegreeValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Degrees to radians, plainly.
class GXDirectDegreeValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// A fraction of a turn in the model against degrees on the control.
class GXUnitRadianValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Numbers unchanged both ways; the base of the coordinate transformers.
class GXNumberValueTransformer : public ValueTransformer
{
public:
    // Put by the coordinate transformers into the coordinate they do not
    // carry; receivers leave that coordinate as it is.
    static double flagValue();
    QMetaType transformedValueType() const override;
};

// Reverse: one number edits both coordinates of a point.
class GXOriginValueTransformer : public GXNumberValueTransformer
{
public:
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// x of a point; back, the point (u, flagValue).
class GXOriginXTransformer : public GXOriginValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// y of a point; back, the point (flagValue, u).
class GXOriginYTransformer : public GXOriginValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Reverse: one number edits both dimensions of a size.
class GXSizeValueTransformer : public GXNumberValueTransformer
{
public:
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Width of a size; back, the size (u, flagValue).
class GXSizeWidthTransformer : public GXSizeValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Height of a size; back, the size (flagValue, u).
class GXSizeHeightTransformer : public GXSizeValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// A point mirrored through the origin, both ways.
class GXCartesianInverseTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Whether a mode number is one of a set, or without a set whether it is not
// 0. One way only.
class GXBooleanValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    bool allowsReverseTransformation() const override;
    QVariant transformedValue(const QVariant& value) const override;

    // Thread-safe: the instance is shared by every binding that names it.
    std::optional<QList<double>> matchSet() const;
    void setMatchSet(std::optional<QList<double>> numbers);

private:
    mutable QMutex m_mutex;
    std::optional<QList<double>> m_matchSet;
};

// Mode 4.
class GXBooleanPref1ValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    bool allowsReverseTransformation() const override;
    QVariant transformedValue(const QVariant& value) const override;
};

// Any mode but 3.
class GXBooleanPref11ValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    bool allowsReverseTransformation() const override;
    QVariant transformedValue(const QVariant& value) const override;
};

// Mode 2 or 3.
class GXBooleanPref2ValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    bool allowsReverseTransformation() const override;
    QVariant transformedValue(const QVariant& value) const override;
};

// Mode 1.
class GXBooleanPref3ValueTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    bool allowsReverseTransformation() const override;
    QVariant transformedValue(const QVariant& value) const override;
};

// A logarithmic slider: position log₃(v); back, 3^u. Values of 0 or less
// give the logarithm's results (−infinity, not-a-number) unchanged.
class GXCubePowerTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// v^10; back, u^0.1.
class GXForthPowerTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

// 1/v both ways; 0 gives +infinity.
class GXOneDevideToXTransformer : public ValueTransformer
{
public:
    QMetaType transformedValueType() const override;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
