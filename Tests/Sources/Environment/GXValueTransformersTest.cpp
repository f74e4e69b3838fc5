#include "Sources/Environment/GXValueTransformers.h"

#include "Platform/Foundation/Binding.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QPointF>
#include <QSizeF>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

constexpr double kPi = 3.141592653589793;
const double kInf = std::numeric_limits<double>::infinity();
const double kTransformerNaN = std::numeric_limits<double>::quiet_NaN();

class GXValueTransformersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GXValueTransformers::registerNamedValueTransformers(); }
    void TearDown() override { GXMeasurementValueTransformer::setCurrentUnitProvider({}); }

    static std::shared_ptr<ValueTransformer> named(const QString& name)
    {
        return ValueTransformer::valueTransformerForName(name);
    }
};

// Equal values of the same type; doubles within a relative 1e-12 (not-a-
// number equals itself), floats within 1e-6, points and sizes component-wise.
::testing::AssertionResult sameValue(const QVariant& actual, const QVariant& expected)
{
    auto near = [](double a, double b) {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        if (std::isinf(a) || std::isinf(b))
            return a == b;
        return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
    };
    if (actual.typeId() != expected.typeId())
        return ::testing::AssertionFailure() << "type " << actual.typeName() << " instead of " << expected.typeName();
    bool same = false;
    switch (expected.typeId()) {
    case QMetaType::Double:
        same = near(actual.toDouble(), expected.toDouble());
        break;
    case QMetaType::Float:
        // Single precision throughout.
        same = std::abs(actual.toFloat() - expected.toFloat()) <= 1e-6f * std::max(1.0f, std::abs(expected.toFloat()));
        break;
    case QMetaType::QPointF:
        same = near(actual.toPointF().x(), expected.toPointF().x()) && near(actual.toPointF().y(), expected.toPointF().y());
        break;
    case QMetaType::QSizeF:
        same = near(actual.toSizeF().width(), expected.toSizeF().width())
               && near(actual.toSizeF().height(), expected.toSizeF().height());
        break;
    default:
        same = actual == expected;
    }
    if (!same)
        return ::testing::AssertionFailure() << actual.toString().toStdString() << " ("
                                             << actual.toPointF().x() << ", " << actual.toPointF().y() << ")"
                                             << " instead of " << expected.toString().toStdString();
    return ::testing::AssertionSuccess();
}

enum class Way { Forward, Reverse };

struct Case
{
    const char* transformer; // a registered name or a class name
    Way way;
    QVariant input;
    QVariant expected;
};

QPointF p(double x, double y)
{
    return QPointF(x, y);
}

TEST_F(GXValueTransformersTest, Transformations)
{
    const Way F = Way::Forward;
    const Way R = Way::Reverse;
    const QVariant none;
    const QVariant date(QDateTime::fromSecsSinceEpoch(0));
    const Case cases[] = {
        // Compass dial: 270 degrees is angle 0; not wrapped.
        {"DegreeValueTransformer", F, 270.0, 0.0},
        {"DegreeValueTransformer", F, 90.0, -kPi},
        {"DegreeValueTransformer", F, 0.0, -3 * kPi / 2},
        {"DegreeValueTransformer", R, 0.0, 270.0},
        {"DegreeValueTransformer", R, -2 * kPi, -90.0},
        {"DegreeValueTransformer", F, none, 0.0},
        {"DegreeValueTransformer", F, date, 0.0},
        {"DegreeValueTransformer", F, QStringLiteral("90"), -kPi},
        {"ReferenceDegreeValueTransformer", F, 0.0, 2 * kPi},
        {"ReferenceDegreeValueTransformer", F, 360.0, 0.0},
        {"ReferenceDegreeValueTransformer", R, kPi, 180.0},
        {"ReferenceDegreeValueTransformer", R, none, 0.0},
        {"DirectDegreeValueTransformer", F, 180.0, kPi},
        {"DirectDegreeValueTransformer", F, -720.0, -4 * kPi},
        {"DirectDegreeValueTransformer", R, kPi / 2, 90.0},
        {"DirectDegreeValueTransformer", R, QStringLiteral("abc"), 0.0},
        {"UnitAngleValueTransformer", F, 0.25, 90.0},
        {"UnitAngleValueTransformer", R, 90.0, 0.25},
        {"UnitAngleValueTransformer", F, none, 0.0},
        // Logarithmic slider: 0 is 1, 1 is 3, −1 a third.
        {"CubePowerValueTransformer", F, 9.0, 2.0},
        {"CubePowerValueTransformer", F, 1.0, 0.0},
        {"CubePowerValueTransformer", F, 0.0, -kInf},
        {"CubePowerValueTransformer", F, -1.0, kTransformerNaN},
        {"CubePowerValueTransformer", R, -1.0, 1.0 / 3.0},
        {"CubePowerValueTransformer", R, 1.0, 3.0},
        {"CubePowerValueTransformer", R, none, 0.0},
        {"GXForthPowerTransformer", F, 2.0, 1024.0},
        {"GXForthPowerTransformer", R, 1024.0, 2.0},
        {"GXForthPowerTransformer", F, none, 0.0},
        {"OneDevideToXTransformer", F, 4.0, 0.25},
        {"OneDevideToXTransformer", F, 0.0, kInf},
        {"OneDevideToXTransformer", R, -0.5, -2.0},
        {"OneDevideToXTransformer", R, none, 0.0},
        {"GXNormalizeNumberInvertValueTransformer", F, 0.25, 0.75},
        {"GXNormalizeNumberInvertValueTransformer", R, 1.5, -0.5},
        {"GXNormalizeNumberInvertValueTransformer", F, none, 0.0},
        // Field of view: π/8 .. 7π/8 onto 0 .. 10, single precision.
        {"GX3FOVValueTranformer", F, kPi / 8, 0.0f},
        {"GX3FOVValueTranformer", F, 7 * kPi / 8, 10.0f},
        {"GX3FOVValueTranformer", R, 5.0, float(kPi / 2)},
        {"GX3FOVValueTranformer", F, none, none},
        {"GX3FOVValueTranformer", R, date, none},
        // Coordinates: one field edits one coordinate; the other is flagged.
        {"OriginXTransformer", F, p(12, 34), 12.0},
        {"OriginXTransformer", R, 12.0, p(12, 99999)},
        {"OriginXTransformer", F, none, 0.0},
        {"OriginXTransformer", F, 5.0, 0.0},
        {"OriginYTransformer", F, p(12, 34), 34.0},
        {"OriginYTransformer", R, 34.0, p(99999, 34)},
        {"SizeWidthTransformer", F, QSizeF(3, 4), 3.0},
        {"SizeWidthTransformer", R, 3.0, QSizeF(3, 99999)},
        {"SizeWidthTransformer", F, none, 0.0},
        {"SizeHeightTransformer", F, QSizeF(3, 4), 4.0},
        {"SizeHeightTransformer", R, 4.0, QSizeF(99999, 4)},
        {"GXOriginValueTransformer", F, 7.0, 7.0},
        {"GXOriginValueTransformer", R, 7.0, p(7, 7)},
        {"GXSizeValueTransformer", R, 7.0, QSizeF(7, 7)},
        {"GXNumberValueTransformer", F, 7.0, 7.0},
        {"GXNumberValueTransformer", R, 7.0, 7.0},
        {"CartesianInverseTransformer", F, p(3, -4), p(-3, 4)},
        {"CartesianInverseTransformer", R, p(-3, 4), p(3, -4)},
        {"CartesianInverseTransformer", F, none, p(0, 0)},
        // Mode numbers to truth values.
        {"BooleanMatchPositionValueTransformer", F, 1, true},
        {"BooleanMatchPositionValueTransformer", F, 4u, true},
        {"BooleanMatchPositionValueTransformer", F, 4.0, true},
        {"BooleanMatchPositionValueTransformer", F, 2, false},
        {"BooleanMatchPositionValueTransformer", F, 0, false},
        {"BooleanMatchPositionValueTransformer", F, none, false},
        {"BooleanMatchPositionValueTransformer", F, QStringLiteral("1"), false},
        {"GXBooleanValueTransformer", F, 2, true},
        {"GXBooleanValueTransformer", F, 0.5, false},
        {"GXBooleanValueTransformer", F, QStringLiteral("3"), true},
        {"GXBooleanValueTransformer", F, none, false},
        {"BooleanPref1ValueTransformer", F, 4, true},
        {"BooleanPref1ValueTransformer", F, 4.9, true},
        {"BooleanPref1ValueTransformer", F, 3, false},
        {"BooleanPref1ValueTransformer", F, none, false},
        {"BooleanPref11ValueTransformer", F, none, true},
        {"BooleanPref11ValueTransformer", F, 3, false},
        {"BooleanPref11ValueTransformer", F, QStringLiteral("3"), false},
        {"BooleanPref11ValueTransformer", F, 2, true},
        {"BooleanPref2ValueTransformer", F, 2, true},
        {"BooleanPref2ValueTransformer", F, 3, true},
        {"BooleanPref2ValueTransformer", F, 1, false},
        {"BooleanPref2ValueTransformer", F, none, false},
        {"BooleanPref3ValueTransformer", F, 1, true},
        {"BooleanPref3ValueTransformer", F, true, true},
        {"BooleanPref3ValueTransformer", F, 2, false},
        {"BooleanPref3ValueTransformer", F, kTransformerNaN, false},
        {"BooleanPref3ValueTransformer", F, 1e300, false},
        {"BooleanPref3ValueTransformer", F, none, false},
    };
    for (const Case& test : cases) {
        const QString name = QString::fromLatin1(test.transformer);
        const std::shared_ptr<ValueTransformer> transformer = named(name);
        ASSERT_NE(transformer, nullptr) << test.transformer;
        const QVariant result = test.way == Way::Forward ? transformer->transformedValue(test.input)
                                                         : transformer->reverseTransformedValue(test.input);
        EXPECT_TRUE(sameValue(result, test.expected))
            << test.transformer << (test.way == Way::Forward ? " forward " : " reverse ")
            << test.input.toString().toStdString();
    }
}

TEST_F(GXValueTransformersTest, MeasurementFollowsTheDocumentsUnit)
{
    const std::shared_ptr<ValueTransformer> transformer = named(QStringLiteral("MeasurementValueTransformer"));
    ASSERT_NE(transformer, nullptr);
    struct Case
    {
        std::optional<qint64> unit; // nothing: no document window
        double dots;
        double shown;
    };
    const Case cases[] = {
        {std::nullopt, 72, 72}, {3, 72, 72}, {2, 36, 36}, {1, 72, 1}, {1, 144, 2}, {0, 72, 25.4}, {4, 72, 2.54},
    };
    for (const Case& test : cases) {
        GXMeasurementValueTransformer::setCurrentUnitProvider([unit = test.unit] { return unit; });
        EXPECT_TRUE(sameValue(transformer->transformedValue(test.dots), test.shown)) << test.dots;
        EXPECT_TRUE(sameValue(transformer->reverseTransformedValue(test.shown), test.dots)) << test.shown;
    }
    GXMeasurementValueTransformer::setCurrentUnitProvider({});
    EXPECT_EQ(GXMeasurementValueTransformer::currentUnit(), 3);

    // A missing value stays missing; a value that carries no number is a
    // mistake that shows nothing; a text is read by its number.
    GXMeasurementValueTransformer::setCurrentUnitProvider([] { return std::optional<qint64>(1); });
    EXPECT_FALSE(transformer->transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer->reverseTransformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer->transformedValue(QDateTime::fromSecsSinceEpoch(0)).isValid());
    EXPECT_FALSE(transformer->transformedValue(QPointF(1, 2)).isValid());
    EXPECT_TRUE(sameValue(transformer->transformedValue(QStringLiteral("144")), 2.0));
    EXPECT_TRUE(sameValue(transformer->transformedValue(QStringLiteral(" 72.0pt")), 1.0));
}

TEST_F(GXValueTransformersTest, RegisteredByNameInOrder)
{
    struct Row
    {
        const char* name;
        bool (*isRightClass)(const ValueTransformer*);
    };
    const Row rows[] = {
        {"MeasurementValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXMeasurementValueTransformer); }},
        {"DegreeValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXDegreeValueTransformer); }},
        {"ReferenceDegreeValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXReferenceDegreeValueTransformer); }},
        {"DirectDegreeValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXDirectDegreeValueTransformer); }},
        {"CubePowerValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXCubePowerTransformer); }},
        {"UnitAngleValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXUnitRadianValueTransformer); }},
        {"BooleanPref1ValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXBooleanPref1ValueTransformer); }},
        {"BooleanPref11ValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXBooleanPref11ValueTransformer); }},
        {"BooleanPref2ValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXBooleanPref2ValueTransformer); }},
        {"BooleanPref3ValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXBooleanPref3ValueTransformer); }},
        {"BooleanMatchPositionValueTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXBooleanValueTransformer); }},
        {"OriginXTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXOriginXTransformer); }},
        {"OriginYTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXOriginYTransformer); }},
        {"SizeWidthTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXSizeWidthTransformer); }},
        {"SizeHeightTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXSizeHeightTransformer); }},
        {"CartesianInverseTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXCartesianInverseTransformer); }},
        {"OneDevideToXTransformer", [](const ValueTransformer* t) { return typeid(*t) == typeid(GXOneDevideToXTransformer); }},
    };
    const QStringList order = GXValueTransformers::registeredNames();
    ASSERT_EQ(order.size(), int(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(order[qsizetype(i)], QString::fromLatin1(rows[i].name));
        const std::shared_ptr<ValueTransformer> transformer = named(QString::fromLatin1(rows[i].name));
        ASSERT_NE(transformer, nullptr) << rows[i].name;
        EXPECT_TRUE(rows[i].isRightClass(transformer.get())) << rows[i].name;
        // One instance per name, shared by every binding that names it.
        EXPECT_EQ(named(QString::fromLatin1(rows[i].name)), transformer);
    }
    const QStringList registered = ValueTransformer::valueTransformerNames();
    for (const QString& name : order)
        EXPECT_TRUE(registered.contains(name)) << name.toStdString();

    // Only the named instance matches positions 1 and 4.
    auto match = std::dynamic_pointer_cast<GXBooleanValueTransformer>(named(QStringLiteral("BooleanMatchPositionValueTransformer")));
    ASSERT_NE(match, nullptr);
    ASSERT_TRUE(match->matchSet().has_value());
    EXPECT_EQ(*match->matchSet(), (QList<double>{1, 4}));
    auto plain = std::dynamic_pointer_cast<GXBooleanValueTransformer>(named(QStringLiteral("GXBooleanValueTransformer")));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->matchSet().has_value());

    // Every class can be named by its class name, and nothing else can.
    const QStringList classes = GXValueTransformers::classNames();
    EXPECT_EQ(classes.size(), 23);
    for (const QString& className : classes) {
        const std::shared_ptr<ValueTransformer> byClass = named(className);
        ASSERT_NE(byClass, nullptr) << className.toStdString();
        const bool oneWay = className.startsWith(QLatin1String("GXBoolean"));
        EXPECT_EQ(byClass->allowsReverseTransformation(), !oneWay) << className.toStdString();
    }
    EXPECT_EQ(named(QStringLiteral("GXNoSuchTransformer")), nullptr);
    EXPECT_EQ(GXNumberValueTransformer::flagValue(), 99999.0);
}

// A control and a model object for the binding below.
class MeasuredThing : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)

public:
    double width() const { return m_width; }
    void setWidth(double width)
    {
        if (width == m_width)
            return;
        m_width = width;
        emit widthChanged();
    }

signals:
    void widthChanged();

private:
    double m_width = 0;
};

TEST_F(GXValueTransformersTest, BindingsNameThem)
{
    GXMeasurementValueTransformer::setCurrentUnitProvider([] { return std::optional<qint64>(1); }); // inches
    MeasuredThing thing;
    thing.setWidth(144);
    QDoubleSpinBox field;
    field.setRange(-1000, 1000);
    field.setDecimals(4);
    Binding::Options options;
    options.valueTransformerName = QStringLiteral("MeasurementValueTransformer");
    Binding binding(&field, "value", &thing, QStringLiteral("width"), options, nullptr);
    EXPECT_EQ(field.value(), 2.0);
    field.setValue(3.0);
    EXPECT_DOUBLE_EQ(thing.width(), 216.0);

    // A one-way transformer makes a binding that never writes.
    Binding::Options oneWay;
    oneWay.valueTransformerName = QStringLiteral("BooleanPref1ValueTransformer");
    QCheckBox box;
    thing.setWidth(4);
    Binding readOnly(&box, "checked", &thing, QStringLiteral("width"), oneWay, nullptr);
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(readOnly.isWritable());
    box.setChecked(false);
    EXPECT_EQ(thing.width(), 4.0);
}

} // namespace

#include "GXValueTransformersTest.moc"
