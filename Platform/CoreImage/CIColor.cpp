/*
 * Converts a colour between its stored sRGB components, QColor, text and the pixel that kernels
 * work with. The stored doubles are not range-checked: clamping happens on the way to QColor, and
 * non-finite values are replaced on the way to a pixel.
 */
#include "Platform/CoreImage/CIColor.h"

#include <QLocale>
#include <QStringList>

CIColor CIColor::colorWithQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return CIColor(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QColor CIColor::toQColor() const
{
    auto unit = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(m_red), unit(m_green), unit(m_blue), unit(m_alpha));
}

QString CIColor::stringRepresentation() const
{
    // 17 significant digits bring every finite double back unchanged, and the C locale fixes the
    // decimal point for colorWithString().
    const QLocale c = QLocale::c();
    return QStringList{c.toString(m_red, 'g', 17), c.toString(m_green, 'g', 17), c.toString(m_blue, 'g', 17),
                       c.toString(m_alpha, 'g', 17)}
        .join(QLatin1Char(' '));
}

CIColor CIColor::colorWithString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.size() > 4)
        return CIColor();
    const QLocale c = QLocale::c();
    // Alpha starts at 1, so "1 0 0" reads as opaque red.
    double v[4] = {0, 0, 0, 1};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = c.toDouble(parts[i], &ok);
        if (!ok)
            return CIColor();
    }
    return CIColor(v[0], v[1], v[2], v[3]);
}

CIFloat4 CIColor::workingPixel() const
{
    // NaN components would poison every pixel they touch: they count as 0.
    auto finite = [](double v) { return std::isfinite(v) ? float(v) : 0.0f; };
    const float a = finite(m_alpha);
    return CIFloat4{ciSrgbToLinear(finite(m_red)) * a, ciSrgbToLinear(finite(m_green)) * a,
                    ciSrgbToLinear(finite(m_blue)) * a, a};
}
