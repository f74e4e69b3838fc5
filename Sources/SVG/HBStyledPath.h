#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class HBGradient;
class QPainter;

// One shape of an SVG drawing: its outline in the file's user units (y axis
// pointing down, as in the file) carrying the stroke settings, its fill and
// stroke as read, and the recoloured fill while a recolouring is in force.
class HBStyledPath
{
public:
    // The outline gets the line width, miter limit, join and cap; a dash list
    // becomes its dash pattern with phase 0. Both changed colours start
    // cleared.
    static HBStyledPath styledPathWithBezierPath(BezierPath path, const std::optional<QColor>& fillColor,
                                                 const std::optional<QString>& fillColorURL, double fillOpacity,
                                                 const std::optional<QColor>& strokeColor, double strokeWeight,
                                                 const std::optional<std::vector<float>>& dashArray,
                                                 double miterLimit, LineCapStyle lineCapStyle,
                                                 LineJoinStyle lineJoinStyle,
                                                 const std::optional<QString>& identifier);

    const BezierPath& path() const { return m_path; }
    // None when the fill is "none" or a gradient reference.
    const std::optional<QColor>& fillColor() const { return m_fillColor; }
    // The id of the gradient that fills the shape.
    const std::optional<QString>& fillColorURL() const { return m_fillColorURL; }
    // Replaces the alpha of the solid fill when drawn.
    double fillOpacity() const { return m_fillOpacity; }
    const std::optional<QColor>& strokeColor() const { return m_strokeColor; }
    const std::optional<QString>& identifier() const { return m_identifier; }

    const std::optional<QColor>& changedFillColor() const { return m_changedFillColor; }
    void setChangedFillColor(const std::optional<QColor>& color) { m_changedFillColor = color; }
    const std::optional<QColor>& changedStrokeColor() const { return m_changedStrokeColor; }
    void setChangedStrokeColor(const std::optional<QColor>& color) { m_changedStrokeColor = color; }

    // Drawing into the painter's current coordinates (the drawing's user
    // units; see HBSVGDocument::drawInCurrentContext).
    //
    // Fill, then stroke. A changed fill colour is used as it is; the file's
    // fill colour is drawn with its alpha replaced by the fill opacity.
    void drawStyledPath(QPainter& painter) const;
    // The gradient across the outline's bounding box (linear: left to right;
    // radial: from the box's centre), then the stroke.
    void drawStyledPathWithGradient(QPainter& painter, const HBGradient& gradient) const;
    // Only with a line width above 0: in the changed fill colour while a
    // recolouring is in force, else in the stroke colour.
    void stroke(QPainter& painter) const;

    // The outline's bounding box; null without an outline.
    QRectF bounds() const;
    void applyTransform(const QTransform& transform);

private:
    HBStyledPath() = default;

    BezierPath m_path;
    std::optional<QColor> m_fillColor;
    std::optional<QString> m_fillColorURL;
    double m_fillOpacity = 1.0;
    std::optional<QColor> m_strokeColor;
    std::optional<QString> m_identifier;
    std::optional<QColor> m_changedFillColor;
    std::optional<QColor> m_changedStrokeColor;
};
