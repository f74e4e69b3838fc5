/*
 * Builds a shape from an outline and its paint settings, then draws it with the fill below and the
 * stroke on top. Line width, miter limit, join, cap and dash are set on the outline itself, while
 * colours and opacity stay beside it. A changed fill colour takes over both the solid fill and the
 * stroke.
 */
#include "Sources/SVG/HBStyledPath.h"

#include "Sources/SVG/HBGradient.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

HBStyledPath HBStyledPath::styledPathWithBezierPath(BezierPath path, const std::optional<QColor>& fillColor,
                                                    const std::optional<QString>& fillColorURL, double fillOpacity,
                                                    const std::optional<QColor>& strokeColor, double strokeWeight,
                                                    const std::optional<std::vector<float>>& dashArray,
                                                    double miterLimit, LineCapStyle lineCapStyle,
                                                    LineJoinStyle lineJoinStyle,
                                                    const std::optional<QString>& identifier)
{
    HBStyledPath styled;
    styled.m_fillColor = fillColor;
    styled.m_fillColorURL = fillColorURL;
    styled.m_fillOpacity = fillOpacity;
    styled.m_strokeColor = strokeColor;
    styled.m_identifier = identifier;
    path.setLineWidth(strokeWeight);
    path.setMiterLimit(miterLimit);
    path.setLineJoinStyle(lineJoinStyle);
    path.setLineCapStyle(lineCapStyle);
    if (dashArray)
        path.setLineDash(std::vector<qreal>(dashArray->begin(), dashArray->end()), 0.0);
    styled.m_path = std::move(path);
    return styled;
}

void HBStyledPath::drawStyledPath(QPainter& painter) const
{
    std::optional<QColor> fill;
    if (m_changedFillColor) {
        fill = m_changedFillColor;
    } else if (m_fillColor) {
        fill = *m_fillColor;
        // The opacity replaces the colour's own alpha and is held to 0..1 first, so 1.5 draws as
        // opaque.
        fill->setAlphaF(float(std::clamp(m_fillOpacity, 0.0, 1.0)));
    }
    if (fill) {
        painter.save();
        painter.setBrush(*fill);
        m_path.fill(painter);
        painter.restore();
    }
    if (m_path.lineWidth() > 0.0)
        stroke(painter);
}

void HBStyledPath::drawStyledPathWithGradient(QPainter& painter, const HBGradient& gradient) const
{
    const QRectF box = m_path.bounds();
    // isNull() needs width and height both 0, so a flat outline, such as a horizontal line, still
    // passes.
    if (!box.isNull()) {
        painter.save();
        // The gradient is drawn across the whole box; the clip limits it to the outline.
        m_path.addClip(painter);
        if (gradient.gradientType() == QLatin1String("linearGradient"))
            gradient.nsGradient().drawInRect(painter, box, 0.0);
        else if (gradient.gradientType() == QLatin1String("radialGradient"))
            gradient.nsGradient().drawInRect(painter, box, QPointF(0.0, 0.0));
        // The clip must go before the stroke, or it would cut off the part of the line outside the
        // outline.
        painter.restore();
    }
    stroke(painter);
}

void HBStyledPath::stroke(QPainter& painter) const
{
    if (!(m_path.lineWidth() > 0.0))
        return;
    const std::optional<QColor>& color = m_changedFillColor ? m_changedFillColor : m_strokeColor;
    if (!color)
        return;
    painter.save();
    painter.setPen(QPen(*color));
    painter.setBrush(Qt::NoBrush);
    m_path.stroke(painter);
    painter.restore();
}

QRectF HBStyledPath::bounds() const
{
    return m_path.bounds();
}

void HBStyledPath::applyTransform(const QTransform& transform)
{
    // Changes the stored outline itself, so bounds() and both draw methods see the result and a
    // second call adds to the first.
    m_path.transformUsingAffineTransform(transform);
}
