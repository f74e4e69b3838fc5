#include "Sources/SVG/ColorHexUtilities.h"

#include "Sources/Foundation/ColorAdditions.h"

namespace ColorHexUtilities {

std::optional<QColor> colorFromHexString(const QString& string)
{
    if (string.isEmpty() || string == QLatin1String("none") || !string.startsWith(QLatin1Char('#')))
        return std::nullopt;
    // The same reading as every other hexadecimal colour of the application:
    // one number, red in bits 16–23, so "#fff" is not expanded.
    return ColorAdditions::colorWithHexColorString(string);
}

} // namespace ColorHexUtilities
