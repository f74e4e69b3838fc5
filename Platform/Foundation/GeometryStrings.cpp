#include "Platform/Foundation/GeometryStrings.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace GeometryStrings {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isNumberChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')
        || c == QLatin1Char('+') || c == QLatin1Char('-');
}

// A number starts at a digit, at a point before a digit, or at a sign before
// either. Letters are never a start, so "nan" and "inf" are not numbers here.
bool startsNumber(const QString& text, qsizetype i)
{
    const qsizetype n = text.size();
    auto digitOrPointDigit = [&](qsizetype j) {
        return j < n
            && (isDigit(text[j]) || (text[j] == QLatin1Char('.') && j + 1 < n && isDigit(text[j + 1])));
    };
    if (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))
        return digitOrPointDigit(i + 1);
    return digitOrPointDigit(i);
}

// The first `count` numbers of the text, in order; missing ones are 0.
// `finite`, when given, is cleared when one of them was out of range.
std::vector<double> scanNumbers(const QString& text, int count, bool* finite = nullptr)
{
    std::vector<double> numbers;
    numbers.reserve(count);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && int(numbers.size()) < count) {
        if (!startsNumber(text, i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && isNumberChar(text[end]))
            ++end;
        // from_chars takes no leading '+'.
        const qsizetype begin = text[i] == QLatin1Char('+') ? i + 1 : i;
        const QByteArray latin = text.mid(begin, end - begin).toLatin1();
        double value = 0;
        const auto [ptr, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value,
                                               std::chars_format::general);
        if (ec != std::errc() || !std::isfinite(value)) {
            value = 0;
            if (finite)
                *finite = false;
        }
        numbers.push_back(value);
        i = begin + qMax<qsizetype>(1, ptr - latin.constData());
    }
    numbers.resize(count, 0.0);
    return numbers;
}

} // namespace

QString stringFromNumber(double value)
{
    if (value == 0)
        value = 0; // "-0" reads back the same, but nobody wants to see it.
    char buffer[32];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buffer, ptr - buffer);
}

QString stringFromPoint(const QPointF& point)
{
    return QLatin1Char('{') + stringFromNumber(point.x()) + QLatin1String(", ") + stringFromNumber(point.y())
        + QLatin1Char('}');
}

QString stringFromSize(const QSizeF& size)
{
    return QLatin1Char('{') + stringFromNumber(size.width()) + QLatin1String(", ")
        + stringFromNumber(size.height()) + QLatin1Char('}');
}

QString stringFromRect(const QRectF& rect)
{
    // The origin, whichever corner it is in the caller's coordinates.
    return QLatin1Char('{') + stringFromPoint(QPointF(rect.x(), rect.y())) + QLatin1String(", ") + stringFromSize(rect.size())
        + QLatin1Char('}');
}

QPointF pointFromString(const QString& text)
{
    const std::vector<double> n = scanNumbers(text, 2);
    return QPointF(n[0], n[1]);
}

QPointF pointFromString(const QString& text, bool* finite)
{
    *finite = !text.contains(QLatin1String("nan"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("inf"), Qt::CaseInsensitive);
    const std::vector<double> n = scanNumbers(text, 2, finite);
    return QPointF(n[0], n[1]);
}

QSizeF sizeFromString(const QString& text)
{
    const std::vector<double> n = scanNumbers(text, 2);
    return QSizeF(n[0], n[1]);
}

QRectF rectFromString(const QString& text)
{
    const std::vector<double> n = scanNumbers(text, 4);
    return QRectF(n[0], n[1], n[2], n[3]);
}

} // namespace GeometryStrings
