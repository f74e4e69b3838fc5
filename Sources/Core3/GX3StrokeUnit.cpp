/*
 * Keeps an ordered list of stroke descriptions whose widths are multiplied by the scale factor
 * when read and divided by it in setWidthStroke. An edit changes the list first, then announces
 * the list and its total width, then clears the cache flag. A new scale factor leaves the stored
 * widths alone and announces only itself and the total.
 */
#include "Sources/Core3/GX3StrokeUnit.h"

GX3StrokeUnit::GX3StrokeUnit(QObject* parent) : QObject(parent)
{
    m_strokeList.append(defaultStrokeDesc1(1.0));
}

GX3StrokeUnit::~GX3StrokeUnit() = default;

void GX3StrokeUnit::setStrokeList(const QVariantList& list)
{
    if (list == m_strokeList)
        return;
    m_strokeList = list;
    emitListChanged();
    setCacheInvalidate();
}

QVariantMap GX3StrokeUnit::strokeAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_strokeList.size())
        return {};
    return m_strokeList.at(index).toMap();
}

void GX3StrokeUnit::addStroke(const QVariantMap& stroke)
{
    // The map goes in as given, so its width counts as a stored one: 3 at factor 2 shows as 6.
    m_strokeList.append(stroke);
    emitListChanged();
    setCacheInvalidate();
}

double GX3StrokeUnit::widthStrokeForIndex(qsizetype index) const
{
    return strokeAtIndex(index).value(key_width, 0.0).toDouble() * m_scaleFactor;
}

void GX3StrokeUnit::setWidthStroke(double width, qsizetype index)
{
    if (index < 0 || index >= m_strokeList.size())
        return;
    // This is a copy, so the edit counts only once written back; other keys survive. Width 10 at
    // factor 2 is stored as 5.
    QVariantMap stroke = m_strokeList.at(index).toMap();
    // A factor of 0 would make the stored width infinite; the width is then
    // kept as given.
    stroke.insert(key_width, m_scaleFactor != 0.0 ? width / m_scaleFactor : width);
    m_strokeList[index] = stroke;
    emitListChanged();
    setCacheInvalidate();
}

double GX3StrokeUnit::fullWidth() const
{
    double sum = 0.0;
    for (const QVariant& stroke : m_strokeList)
        sum += stroke.toMap().value(key_width, 0.0).toDouble();
    return sum * m_scaleFactor;
}

void GX3StrokeUnit::allParametresScale(double factor)
{
    for (qsizetype i = 0; i < m_strokeList.size(); ++i)
        setWidthStroke(widthStrokeForIndex(i) * factor, i);
}

void GX3StrokeUnit::setScaleFactor(double factor)
{
    if (factor == m_scaleFactor)
        return;
    m_scaleFactor = factor;
    emit scaleFactorChanged();
    emit fullWidthChanged();
}

QVariantMap GX3StrokeUnit::strokeWithColor(const QColor& color, double width)
{
    return {{key_color, color}, {key_width, width}};
}

QVariantMap GX3StrokeUnit::defaultStrokeDesc1(double factor)
{
    // Dividing cancels the later multiplication: factor 4 stores 0.25, which shows as 1.
    return strokeWithColor(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f), 1.0 / factor);
}

void GX3StrokeUnit::setCacheValid(bool valid)
{
    // While the flag is already false, further edits emit no cacheValidChanged.
    if (valid == m_cacheValid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3StrokeUnit::emitListChanged()
{
    emit strokeListChanged();
    emit fullWidthChanged();
}
