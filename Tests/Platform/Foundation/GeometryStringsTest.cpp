/*
 * Checks the text forms of points, sizes and rectangles both ways: fixed strings for writing, a
 * round trip of extreme doubles under a German default locale, and a table of untidy inputs for
 * reading. The fixed strings are needed beside the round trip, which would also pass if writer and
 * reader shared a wrong format.
 */
#include "Platform/Foundation/GeometryStrings.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace GeometryStrings;

TEST(GeometryStrings, WritesThePlatformForms)
{
    EXPECT_EQ(stringFromPoint(QPointF(12.5, 3)), "{12.5, 3}");
    // Negative zero loses its sign.
    EXPECT_EQ(stringFromPoint(QPointF(-0.0, -1e-7)), "{0, -1e-07}");
    EXPECT_EQ(stringFromSize(QSizeF(600, 400)), "{600, 400}");
    EXPECT_EQ(stringFromRect(QRectF(1, 2, 3.25, 4)), "{{1, 2}, {3.25, 4}}");
    EXPECT_EQ(stringFromNumber(1e20), "1e+20");
}

// The shortest form that reads back to the same double, on any locale.
TEST(GeometryStrings, NumbersRoundTripExactlyWhateverTheLocale)
{
    const QLocale previous;
    // German has a decimal comma, so a writer that followed the locale would give "0,5" for 0.5.
    // The default holds for the whole process and is put back at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (double value : {0.1, 1.0 / 3.0, -2.5e-300, 123456.789, 1e15 + 0.5, std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::denorm_min()}) {
        EXPECT_EQ(pointFromString(stringFromPoint(QPointF(value, -value))), QPointF(value, -value));
        const QRectF rect(value, 1, 2, value);
        const QRectF back = rectFromString(stringFromRect(rect));
        EXPECT_EQ(back.x(), rect.x());
        EXPECT_EQ(back.height(), rect.height());
    }
    EXPECT_EQ(stringFromPoint(QPointF(0.5, 1.25)), "{0.5, 1.25}");
    QLocale::setDefault(previous);
}

// Reading takes the first numbers it finds, as the platform's reader does.
TEST(GeometryStrings, ReadingIsForgiving)
{
    struct Case
    {
        const char* text;
        double a, b;
    };
    // A number ends where it can no longer go on: "1.5.5" gives 1.5 and then .5, so the 2 is not
    // reached. 1e999 overflows to 0 but still takes the first place, while a lone "-" takes none
    // and 3 moves up.
    const Case cases[] = {
        {"{1, 2}", 1, 2},
        {"{1,2}", 1, 2},
        {"  { 1 ,\t2 }  ", 1, 2},
        {"1200:628", 1200, 628},
        {"{1e3, -2.5}", 1000, -2.5},
        {"{.5, -.25}", 0.5, -0.25},
        {"{+3, 4}", 3, 4},
        {"{7}", 7, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"{nan, inf}", 0, 0},
        {"{1e999, 2}", 0, 2},
        {"{1.5.5, 2}", 1.5, 0.5},
        {"{-, 3}", 3, 0},
        {"{12,5, 3}", 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pointFromString(QString::fromLatin1(c.text)), QPointF(c.a, c.b));
        EXPECT_EQ(sizeFromString(QString::fromLatin1(c.text)), QSizeF(c.a, c.b));
    }
    EXPECT_EQ(rectFromString("{{1, 2}, {3, 4}}"), QRectF(1, 2, 3, 4));
    EXPECT_EQ(rectFromString("{{1, 2}}"), QRectF(1, 2, 0, 0));
}

} // namespace
