#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace ColorHexUtilities {

// A colour written "#" followed by a hexadecimal number: red is bits 16–23,
// green 8–15, blue 0–7, alpha 1. The number is read as it stands, so short
// forms are not expanded ("#fff" is 0x000fff). None for an empty text, for
// "none" and for text that does not start with "#".
std::optional<QColor> colorFromHexString(const QString& string);

} // namespace ColorHexUtilities
