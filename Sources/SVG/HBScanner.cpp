/*
 * Reads decimal numbers from one text by moving a single index, m_location. A read runs in stages:
 * numberExtent() finds where the number lies without moving, parseDouble() converts that slice,
 * and only then does scanDouble() move the index past it. scanFloat() narrows the result, and
 * scanPoint() chains two such reads with a separator step before each.
 */
#include "Sources/SVG/HBScanner.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isWhiteSpace(QChar c)
{
    // White space and line breaks, the characters a scanner skips by default.
    return c.isSpace();
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<double> parseDouble(QStringView text)
{
    // Only ASCII reaches here (digits, sign, point, exponent).
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (QChar c : text)
        ascii.push_back(char(c.unicode()));
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars leaves value untouched on this error, so the sign of the exponent decides:
    // "1e-400" gives 0, "1e400" gives nothing.
    if (error == std::errc::result_out_of_range) {
        // Too small to tell from zero reads as zero; too large is refused
        // rather than becoming infinite.
        bool negativeExponent = false;
        for (const char* p = begin; p != end; ++p) {
            if (*p == 'e' || *p == 'E') {
                negativeExponent = (p + 1 != end && p[1] == '-');
                break;
            }
        }
        if (negativeExponent)
            return 0.0;
        return std::nullopt;
    }
    // A conversion that stops early counts as a failure, so a number is never read in part.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

HBScanner::HBScanner(QString text)
    : m_text(std::move(text))
{
}

QString HBScanner::initialCharacter() const
{
    return m_text.isEmpty() ? QString() : QString(m_text.front());
}

QString HBScanner::currentCharacter() const
{
    return isAtEnd() ? QString() : QString(m_text[m_location]);
}

void HBScanner::conditionallyIncrement()
{
    // For "M10-5" the first call steps over M; after 10 is read the second call stays at the
    // minus, so the next number is -5.
    if (!isAtEnd() && m_text[m_location] != QLatin1Char('-'))
        ++m_location;
}

std::optional<std::pair<qsizetype, qsizetype>> HBScanner::numberExtent() const
{
    const qsizetype size = m_text.size();
    // Only a copy of the position advances, so callers can give up without undoing anything.
    qsizetype at = m_location;
    while (at < size && isWhiteSpace(m_text[at]))
        ++at;
    const qsizetype start = at;
    if (at < size && (m_text[at] == QLatin1Char('+') || m_text[at] == QLatin1Char('-')))
        ++at;
    qsizetype digits = 0;
    while (at < size && isDigit(m_text[at])) {
        ++at;
        ++digits;
    }
    if (at < size && m_text[at] == QLatin1Char('.')) {
        qsizetype fraction = at + 1;
        qsizetype fractionDigits = 0;
        while (fraction < size && isDigit(m_text[fraction])) {
            ++fraction;
            ++fractionDigits;
        }
        // "5." is a number; a lone "." is not.
        if (digits > 0 || fractionDigits > 0) {
            at = fraction;
            digits += fractionDigits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only when digits follow it ("5e" is 5 and an "e").
    if (at < size && (m_text[at] == QLatin1Char('e') || m_text[at] == QLatin1Char('E'))) {
        qsizetype exponent = at + 1;
        if (exponent < size && (m_text[exponent] == QLatin1Char('+') || m_text[exponent] == QLatin1Char('-')))
            ++exponent;
        if (exponent < size && isDigit(m_text[exponent])) {
            while (exponent < size && isDigit(m_text[exponent]))
                ++exponent;
            at = exponent;
        }
    }
    // The second index is one past the last character: from position 0, "  -1.5e3," gives 2 and 8.
    return std::make_pair(start, at);
}

std::optional<double> HBScanner::scanDouble()
{
    const auto extent = numberExtent();
    if (!extent)
        return std::nullopt;
    const auto value = parseDouble(QStringView(m_text).sliced(extent->first, extent->second - extent->first));
    if (!value)
        return std::nullopt;
    m_location = extent->second;
    return value;
}

std::optional<float> HBScanner::scanFloat()
{
    const qsizetype before = m_location;
    const auto value = scanDouble();
    if (!value)
        return std::nullopt;
    if (std::fabs(*value) > double(std::numeric_limits<float>::max())) {
        // scanDouble() has already moved the position, so it is put back. 1e39 ends here: it fits
        // a double but not a float.
        m_location = before;
        return std::nullopt;
    }
    return float(*value);
}

bool HBScanner::scanPoint(QPointF& point)
{
    conditionallyIncrement();
    const auto x = scanFloat();
    // A failed read leaves the position where the steps so far brought it; only the caller's point
    // stays unchanged.
    if (!x)
        return false;
    conditionallyIncrement();
    const auto y = scanFloat();
    if (!y)
        return false;
    point = QPointF(*x, *y);
    return true;
}
