/*
 * Exercises value transformers from two sides: the conversions themselves and the registry that
 * finds them by name. Small subclasses supply a forward conversion or count their constructions,
 * so the tests can see which code ran and how many instances were made. The registry is reached
 * through static calls and keeps its entries from one test to the next, so a test that registers
 * names clears them again before it ends.
 */
#include "Platform/Foundation/ValueTransformer.h"

#include <gtest/gtest.h>

namespace {

// Defines only the forward direction: the base's reverse runs it.
class VtTestNegate : public ValueTransformer
{
public:
    QVariant transformedValue(const QVariant& value) const override { return -value.toDouble(); }
};

// Counts constructions in a static that lasts for the whole process, so a test has to compare
// against an earlier reading and not against a fixed number.
class VtTestCounted : public ValueTransformer
{
public:
    VtTestCounted() { ++made; }
    static inline int made = 0;
};

} // namespace

TEST(ValueTransformerTest, BaseDefaults)
{
    ValueTransformer identity;
    EXPECT_TRUE(identity.allowsReverseTransformation());
    EXPECT_FALSE(identity.transformedValueType().isValid());
    EXPECT_EQ(identity.transformedValue(5), QVariant(5));
    EXPECT_EQ(identity.reverseTransformedValue(QStringLiteral("x")), QVariant(QStringLiteral("x")));
    EXPECT_FALSE(identity.transformedValue(QVariant()).isValid());

    VtTestNegate negate;
    EXPECT_EQ(negate.transformedValue(2.0), QVariant(-2.0));
    // The subclass has no reverse of its own. The inherited one runs the forward negation again,
    // so 3.0 gives -3.0.
    EXPECT_EQ(negate.reverseTransformedValue(3.0), QVariant(-3.0));
}

TEST(ValueTransformerTest, RegistryByNameAndByClassName)
{
    auto negate = std::make_shared<VtTestNegate>();
    ValueTransformer::setValueTransformer(QStringLiteral("VtTestNegateTransformer"), negate);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(QStringLiteral("VtTestNegateTransformer")), negate);
    EXPECT_TRUE(ValueTransformer::valueTransformerNames().contains(QStringLiteral("VtTestNegateTransformer")));

    // Storing null under a name makes its look-up return null, the same answer as for a name that
    // was never registered.
    ValueTransformer::setValueTransformer(QStringLiteral("VtTestNegateTransformer"), nullptr);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(QStringLiteral("VtTestNegateTransformer")), nullptr);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(QStringLiteral("VtTestNeverRegistered")), nullptr);

    // A class name that is not registered makes and registers one shared
    // instance on first look-up.
    ValueTransformer::registerTransformerClass<VtTestCounted>(QStringLiteral("VtTestCounted"));
    // Read before the first look-up, because that is where the instance is made; two look-ups must
    // raise the count by one only.
    const int madeBefore = VtTestCounted::made;
    auto first = ValueTransformer::valueTransformerForName(QStringLiteral("VtTestCounted"));
    auto second = ValueTransformer::valueTransformerForName(QStringLiteral("VtTestCounted"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(VtTestCounted::made, madeBefore + 1);
    EXPECT_TRUE(ValueTransformer::valueTransformerNames().contains(QStringLiteral("VtTestCounted")));

    // A registered name wins over a class of the same name.
    auto named = std::make_shared<VtTestNegate>();
    ValueTransformer::setValueTransformer(QStringLiteral("VtTestCounted"), named);
    EXPECT_EQ(ValueTransformer::valueTransformerForName(QStringLiteral("VtTestCounted")), named);
    // Null is passed for both roles the name was given, instance and class.
    ValueTransformer::setValueTransformer(QStringLiteral("VtTestCounted"), nullptr);
    ValueTransformer::registerTransformerClass(QStringLiteral("VtTestCounted"), nullptr);
}

namespace {

// The negating transformer is known without registration and turns a
// boolean over both ways; a missing value shows as true.
TEST(ValueTransformerTest, NegateBooleanIsBuiltIn)
{
    const std::shared_ptr<ValueTransformer> negate = ValueTransformer::valueTransformerForName(QStringLiteral("NSNegateBoolean"));
    ASSERT_NE(negate, nullptr);
    EXPECT_TRUE(negate->allowsReverseTransformation());
    EXPECT_EQ(negate->transformedValueType(), QMetaType::fromType<bool>());
    struct Case
    {
        QVariant stored;
        bool shown;
    };
    // The reverse starts from the shown boolean, not from the stored value: 2 shows as false, and
    // false turns back into true, not into 2.
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{QVariant(), true}, Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(negate->transformedValue(c.stored), QVariant(c.shown));
        EXPECT_EQ(negate->reverseTransformedValue(c.shown), QVariant(!c.shown));
    }
}

} // namespace
