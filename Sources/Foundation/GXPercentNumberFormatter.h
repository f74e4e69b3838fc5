#pragma once

#include <QString>
#include <QVariant>

// Shows a fraction as a whole percentage and reads one back: the opacity
// and ratio fields of the inspectors.
class GXPercentNumberFormatter
{
public:
    // The value times 100, truncated toward zero: 0.555 -> "55%".
    QString stringForObjectValue(const QVariant& value) const;

    // The text's leading integer (sign and digits, anything after them
    // ignored, no digits read as 0) divided by 100 and clamped to [0, 1].
    // Returns false without storing when `value` is null. No error
    // description is ever produced.
    bool getObjectValue(double* value, const QString& text, QString* errorDescription = nullptr) const;
};
