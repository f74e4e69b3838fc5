#pragma once

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

// A short list of numbers handed to filters and kernels: a point, a
// rectangle (x, y, width, height), a colour matrix row. Up to four values,
// absent ones read as 0.
class CIVector
{
public:
    CIVector() = default;
    explicit CIVector(double x) : m_count(1), m_values{x, 0, 0, 0} {}
    CIVector(double x, double y) : m_count(2), m_values{x, y, 0, 0} {}
    CIVector(double x, double y, double z) : m_count(3), m_values{x, y, z, 0} {}
    CIVector(double x, double y, double z, double w) : m_count(4), m_values{x, y, z, w} {}

    static CIVector vectorWithPoint(const QPointF& p) { return CIVector(p.x(), p.y()); }
    static CIVector vectorWithRect(const QRectF& r) { return CIVector(r.x(), r.y(), r.width(), r.height()); }
    // "[x y z w]" as written by stringRepresentation(); missing or unreadable
    // numbers give an empty vector.
    static CIVector vectorWithString(const QString& text);

    int count() const { return m_count; }
    double valueAtIndex(int index) const { return index >= 0 && index < 4 ? m_values[size_t(index)] : 0.0; }
    double x() const { return m_values[0]; }
    double y() const { return m_values[1]; }
    double z() const { return m_values[2]; }
    double w() const { return m_values[3]; }

    QPointF pointValue() const { return QPointF(x(), y()); }
    QRectF rectValue() const { return QRectF(x(), y(), z(), w()); }
    QString stringRepresentation() const;

    bool operator==(const CIVector& other) const { return m_count == other.m_count && m_values == other.m_values; }

private:
    int m_count = 0;
    std::array<double, 4> m_values{0, 0, 0, 0};
};

Q_DECLARE_METATYPE(CIVector)
