#pragma once

#include "Platform/CoreImage/CIPixel.h"

#include <QColor>
#include <QMetaType>
#include <QString>

// A colour handed to filters and kernels: sRGB components and alpha, not
// premultiplied, as a user picks them. Kernels receive it converted to the
// working space (linear light, premultiplied): workingPixel().
class CIColor
{
public:
    CIColor() = default;
    CIColor(double red, double green, double blue, double alpha = 1.0)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha)
    {
    }
    static CIColor colorWithQColor(const QColor& color);

    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }

    QColor toQColor() const;
    // "r g b a", read back by colorWithString().
    QString stringRepresentation() const;
    static CIColor colorWithString(const QString& text);

    CIFloat4 workingPixel() const;

    bool operator==(const CIColor& o) const
    {
        return m_red == o.m_red && m_green == o.m_green && m_blue == o.m_blue && m_alpha == o.m_alpha;
    }

private:
    double m_red = 0.0;
    double m_green = 0.0;
    double m_blue = 0.0;
    double m_alpha = 1.0;
};

Q_DECLARE_METATYPE(CIColor)
