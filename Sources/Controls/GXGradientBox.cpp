/*
 * Keeps a colour ramp as a vector of stops sorted by coordinate and blends two neighbours to
 * answer a lookup. After the two starting stops, stops are placed by addColor(), which keeps the
 * order and holds one stop per coordinate; interpolate() depends on that, since two equal
 * coordinates would make it divide by zero. No method leaves the vector empty, so colorForCoord()
 * reads its ends unchecked. That lookup also writes m_lastReqIndex, a hint it compares with the
 * stops before using it.
 */
#include "Sources/Controls/GXGradientBox.h"

#include <QStringList>

GXGradientBox::Stop GXGradientBox::objectForColor(const QColor& color, double coord)
{
    return Stop{color.toRgb(), coord};
}

GXGradientBox::GXGradientBox()
    : GXGradientBox(Qt::black, Qt::white)
{
}

GXGradientBox::GXGradientBox(const QColor&, const QColor&)
{
    m_colors.reserve(2);
    removeAll();
}

void GXGradientBox::removeAll()
{
    m_colors.clear();
    m_colors.push_back(objectForColor(QColor::fromRgbF(0, 0, 0, 1), 0.0));
    m_colors.push_back(objectForColor(QColor::fromRgbF(1, 1, 1, 1), 1.0));
    m_lastReqIndex = 0;
}

QColor GXGradientBox::colorForIndex(qsizetype index) const
{
    return index >= 0 && index < count() ? m_colors[static_cast<size_t>(index)].color : QColor();
}

double GXGradientBox::coordForIndex(qsizetype index) const
{
    return index >= 0 && index < count() ? m_colors[static_cast<size_t>(index)].coord : 0.0;
}

void GXGradientBox::addColor(const QColor& color, double coord)
{
    // The range is not checked here, so the caller keeps the coordinate within [0, 1].
    const Stop stop = objectForColor(color, coord);
    for (auto it = m_colors.begin(); it != m_colors.end(); ++it) {
        if (it->coord == coord) {
            it->color = stop.color;
            return;
        }
        if (it->coord > coord) {
            // insert() invalidates the iterator, so the walk has to end here.
            m_colors.insert(it, stop);
            return;
        }
    }
    m_colors.push_back(stop);
}

bool GXGradientBox::setColor(const QColor& color, qsizetype index)
{
    if (index < 0 || index >= count())
        return false;
    m_colors[static_cast<size_t>(index)].color = color.toRgb();
    return true;
}

bool GXGradientBox::changeCoord(qsizetype index, double coord)
{
    // The negated range test also refuses a coordinate that is NaN.
    if (!(coord >= 0.0 && coord <= 1.0) || index < 0 || index >= count())
        return false;
    // The colour is copied out before erase() destroys its stop. Landing on another stop's
    // coordinate leaves the ramp one stop shorter.
    const QColor color = m_colors[static_cast<size_t>(index)].color;
    m_colors.erase(m_colors.begin() + index);
    addColor(color, coord);
    // The remembered segment may no longer exist.
    if (m_lastReqIndex > count() - 2)
        m_lastReqIndex = 0;
    return true;
}

QColor GXGradientBox::interpolate(qsizetype a, double x) const
{
    const Stop& first = m_colors[static_cast<size_t>(a)];
    const Stop& second = m_colors[static_cast<size_t>(a + 1)];
    const double c = first.coord;
    const double f = second.coord;
    // The weights add up to 1 and the nearer stop gets more: between stops at 0.2 and 0.6, x = 0.3
    // takes 0.75 of the first and 0.25 of the second.
    const double wa = (f - x) / (f - c);
    const double wb = (x - c) / (f - c);
    return QColor::fromRgbF(static_cast<float>(wa * first.color.redF() + wb * second.color.redF()),
                            static_cast<float>(wa * first.color.greenF() + wb * second.color.greenF()),
                            static_cast<float>(wa * first.color.blueF() + wb * second.color.blueF()),
                            static_cast<float>(wa * first.color.alphaF() + wb * second.color.alphaF()));
}

QColor GXGradientBox::colorForCoord(double x)
{
    if (x <= 0.0) {
        m_lastReqIndex = 0;
        return m_colors.front().color;
    }
    if (x >= 0.99) {
        m_lastReqIndex = 0;
        return m_colors.back().color;
    }
    // Outside the stops' span (an end stop moved inward) the nearest stop's
    // colour: no segment holds the coordinate.
    if (x <= m_colors.front().coord)
        return m_colors.front().color;
    if (x > m_colors.back().coord)
        return m_colors.back().color;

    // The remembered segment is tried first, then the one after it, and a scan from the start
    // comes last. An edit may have shifted the stops, so the index is brought into range and the
    // coordinates are compared again.
    qsizetype k = m_lastReqIndex;
    if (k < 0 || k > count() - 2)
        k = m_lastReqIndex = 0;
    const double c = coordForIndex(k);
    const double f = coordForIndex(k + 1);
    if (c < x && x <= f)
        return interpolate(k, x);
    if (k < count() - 2) {
        const double l = coordForIndex(k + 2);
        if (f < x && x <= l) {
            m_lastReqIndex = k + 1;
            return interpolate(k + 1, x);
        }
    }
    for (qsizetype i = 0; i + 1 < count(); ++i) {
        if (coordForIndex(i + 1) > x) {
            m_lastReqIndex = i;
            return interpolate(i, x);
        }
    }
    // x equals the last stop's coordinate.
    m_lastReqIndex = count() - 2;
    return interpolate(count() - 2, x);
}

QString GXGradientBox::description() const
{
    QStringList stops;
    for (const Stop& stop : m_colors)
        stops << QStringLiteral("(%1, %2)").arg(stop.color.name(QColor::HexArgb)).arg(stop.coord);
    return QStringLiteral("(") + stops.join(QStringLiteral(", ")) + QStringLiteral(")");
}
