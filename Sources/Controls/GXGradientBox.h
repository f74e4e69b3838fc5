#pragma once

#include <QColor>
#include <QString>

#include <vector>

// A small mutable colour ramp: stops (a colour at a coordinate in [0, 1]) in
// ascending order, and a lookup that interpolates linearly between the two
// stops around a coordinate. The lookup remembers the segment it used, so
// lookups at rising coordinates cost one comparison each.
//
// Not thread-safe: the lookup writes the remembered segment.
class GXGradientBox
{
public:
    struct Stop
    {
        QColor color; // sRGB
        double coord = 0;
    };

    static Stop objectForColor(const QColor& color, double coord);

    // Black at 0 and white at 1.
    GXGradientBox();
    // The ramp does not take the two colours: like every new ramp it starts
    // black at 0 and white at 1, which the caller then edits.
    GXGradientBox(const QColor& color1, const QColor& color2);

    // Back to black at 0 and white at 1.
    void removeAll();

    qsizetype count() const { return static_cast<qsizetype>(m_colors.size()); }
    // Invalid colour and 0 for an index that is not a stop's.
    QColor colorForIndex(qsizetype index) const;
    double coordForIndex(qsizetype index) const;

    // A stop already at that coordinate takes the colour; otherwise a new stop
    // goes in order.
    void addColor(const QColor& color, double coord);
    bool setColor(const QColor& color, qsizetype index);
    // False for a coordinate outside [0, 1] or an index that is not a stop's;
    // the stop lands in order and replaces the colour of one already there.
    bool changeCoord(qsizetype index, double coord);

    QColor colorForCoord(double x);

    // The segment of the last lookup (its first stop).
    qsizetype lastRequestIndex() const { return m_lastReqIndex; }

    QString description() const;

private:
    QColor interpolate(qsizetype a, double x) const;

    std::vector<Stop> m_colors;
    qsizetype m_lastReqIndex = 0;
};
