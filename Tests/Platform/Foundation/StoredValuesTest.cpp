/*
 * Pins how numberFrom, integerFrom and boolFrom turn a stored QVariant into a real number, a whole
 * number or a flag, with std::nullopt for a value that cannot be read as one. Infinities and NaN
 * count as no number by default. boolFrom also takes a number reader as its second argument, and
 * the last checks pass one that lets such values through.
 */
#include "Platform/Foundation/StoredValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using StoredValues::boolFrom;
using StoredValues::integerFrom;
using StoredValues::numberFrom;

// The preferences and the workspace's export settings read their stored
// values with these readers; where the two used to differ, the table pins
// the answer they now share.
TEST(StoredValues, NumbersOfEveryKindAndNumericText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        std::optional<double> expected;
    } cases[] = {
        {QVariant(true), 1.0},
        {QVariant(false), 0.0},
        {QVariant(int(-3)), -3.0},
        {QVariant(qlonglong(7)), 7.0},
        {QVariant(qulonglong(8)), 8.0},
        {QVariant(2.5), 2.5},
        {QVariant(1.5f), 1.5},
        // Short and long kinds count as numbers too (the preferences did not
        // read them before).
        {QVariant::fromValue<short>(4), 4.0},
        {QVariant::fromValue<ushort>(5), 5.0},
        {QVariant::fromValue<long>(6), 6.0},
        {QVariant::fromValue<ulong>(9), 9.0},
        {QVariant(QStringLiteral(" 0.25 ")), 0.25},
        {QVariant(QStringLiteral("1,5")), std::nullopt},
        {QVariant(QStringLiteral("twelve")), std::nullopt},
        {QVariant(inf), std::nullopt},
        {QVariant(std::nan("")), std::nullopt},
        {QVariant(QStringLiteral("inf")), std::nullopt},
        {QVariant(QVariantList{1}), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberFrom(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(StoredValues, WholeNumbersTruncateAndSaturate)
{
    EXPECT_EQ(integerFrom(QVariant(qlonglong(-42))), -42);
    EXPECT_EQ(integerFrom(QVariant(2.9)), 2);
    // Truncation goes towards zero; rounding down would give -3.
    EXPECT_EQ(integerFrom(QVariant(-2.9)), -2);
    EXPECT_EQ(integerFrom(QVariant(QStringLiteral("12"))), 12);
    // The largest qint64 is about 9.2e18, and a plain C++ cast of 1e300 would be undefined, so the
    // nearest limit is expected.
    EXPECT_EQ(integerFrom(QVariant(1e300)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(integerFrom(QVariant(-1e300)), std::numeric_limits<qint64>::min());
    EXPECT_EQ(integerFrom(QVariant(QStringLiteral("many"))), std::nullopt);
}

TEST(StoredValues, FlagsFromWordsAndNumbers)
{
    // Words match without regard to case or outer blanks, and other text is tried as a number:
    // "0.0" is false, "2" is true, and "maybe" is neither.
    const struct
    {
        QVariant value;
        std::optional<bool> expected;
    } cases[] = {
        {QVariant(QStringLiteral(" YES ")), true},
        {QVariant(QStringLiteral("true")), true},
        {QVariant(QStringLiteral("No")), false},
        {QVariant(QStringLiteral("FALSE")), false},
        {QVariant(QStringLiteral("0.0")), false},
        {QVariant(QStringLiteral("2")), true},
        {QVariant(QStringLiteral("maybe")), std::nullopt},
        {QVariant(qlonglong(0)), false},
        {QVariant(-1.0), true},
        {QVariant(true), true},
        {QVariant(std::numeric_limits<double>::infinity()), std::nullopt},
        {QVariant(QVariantMap()), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boolFrom(c.value), c.expected) << c.value.toString().toStdString();

    // Another number reader decides what counts as a number; not a number is
    // never a flag.
    const auto anyDouble = [](const QVariant& value) -> std::optional<double> { return value.toDouble(); };
    // Infinity is not zero, so it is true once the reader accepts it. NaN is not zero either, yet
    // must still give no flag.
    EXPECT_EQ(boolFrom(QVariant(std::numeric_limits<double>::infinity()), anyDouble), true);
    EXPECT_EQ(boolFrom(QVariant(std::nan("")), anyDouble), std::nullopt);
    EXPECT_EQ(boolFrom(QVariant(QStringLiteral("no")), anyDouble), false);
}

} // namespace
