/*
 * Converts between a fraction and whole-percent text; neither direction keeps state, and only
 * reading limits the result to 0…1, so 2.5 is shown as 250% but that text reads back as 1.
 */
#include "Sources/Foundation/GXPercentNumberFormatter.h"

#include <cmath>
#include <limits>

QString GXPercentNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    const double percent = value.toDouble() * 100;
    // Truncated toward zero; out of range values show the nearest int.
    int whole = 0;
    // A NaN would pass through the clamp, and converting it to int is undefined, so it shows as
    // 0%.
    if (!std::isnan(percent)) {
        constexpr double limit = double(std::numeric_limits<int>::max());
        whole = int(std::trunc(std::clamp(percent, -limit, limit)));
    }
    return QString::number(whole) + QLatin1Char('%');
}

bool GXPercentNumberFormatter::getObjectValue(double* value, const QString& text, QString*) const
{
    if (!value)
        return false;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Anything past a few hundred clamps to 1 anyway, so stop counting there.
    qint64 whole = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        if (whole < 1'000'000)
            whole = whole * 10 + (text.at(i).unicode() - '0');
    }
    // The sign takes effect only here: "-5" gives -0.05 and is stored as 0, while "42.9%" gives
    // 0.42.
    const double fraction = double(negative ? -whole : whole) / 100;
    *value = std::clamp(fraction, 0.0, 1.0);
    return true;
}
