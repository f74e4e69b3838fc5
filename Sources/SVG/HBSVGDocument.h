#pragma once

#include "Platform/Foundation/Result.h"
#include "Sources/SVG/HBGradient.h"
#include "Sources/SVG/HBStyledPath.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class HBSVGParser;
class QPainter;

// One parsed SVG drawing: its shapes and gradients, view box and key colour.
// It draws itself upright, clipped to its box, and can be recoloured without
// losing the file's colours: every recolouring starts afresh from them and
// keeps its result beside them (the shapes' changed fill colours, the stops'
// changed colours), so recolourings never accumulate and a reset restores the
// drawing exactly.
class HBSVGDocument
{
public:
    // The hue delta that clears every recolouring.
    static constexpr double kResetDeltaHue = -100.0;

    // The drawing of SVG bytes; an error when they do not parse.
    static Result<HBSVGDocument> documentWithSVGData(const QByteArray& svgData);
    // The same for the bundle's resource "<name>.svg".
    static Result<HBSVGDocument> documentNamed(const QString& name);

    // The box the drawing occupies: the view box, or bounds() when the view
    // box's width and height are both 0.
    QRectF box() const;

    // Draws on a painter whose coordinates are y-up (see
    // FlippedCoordinates::setUpPainter): the box's region, upright, fills
    // (0, 0)–(box width, box height) and nothing outside it is drawn. Shapes
    // draw in document order; a shape whose gradient reference names no
    // gradient is not drawn at all.
    void drawInCurrentContext(QPainter& painter) const;

    // The union of the shapes' bounding boxes (outlines without elements add
    // nothing; stroke widths are not included); null without shapes.
    QRectF bounds() const;
    // The first gradient with the id, or null.
    const HBGradient* gradientAtURL(const QString& identifier) const;
    void applyTransform(const QTransform& transform);

    // Recolouring by deltas of hue, saturation and brightness, from the
    // file's colours: see HBColorShift::shiftedColor. A shape without a fill
    // colour (gradient-filled or "none") gets a fully transparent changed
    // colour, and strokes take the changed fill colour. A hue delta of
    // exactly kResetDeltaHue restores the file's colours instead.
    void changeFillWithDeltaHue(double deltaHue, double deltaSaturation, double deltaBrightness);
    // Proportional recolouring of the shapes (gradients untouched, no reset
    // value): see HBColorShift::proportionallyShiftedColor.
    void changeFillWithDeltaHuePartBrightnessPartSaturation(double deltaHue, double partBrightness,
                                                            double partSaturation);

    // Recolours so that the key colour becomes the given colour: every shape
    // shifts by the difference in hue, saturation and brightness between the
    // new colour and the file's key colour (each within -1..1). A drawing
    // without a key colour counts its key as black (hue, saturation and
    // brightness 0), so black shapes take the new colour. None restores the
    // file's colours.
    void setTheNewKeyColor(const std::optional<QColor>& color);
    const std::optional<QColor>& theNewKeyColor() const { return m_theNewKeyColor; }
    // The new key colour when one is set, else the file's key colour.
    std::optional<QColor> currentKeyColor() const;

    const std::vector<HBStyledPath>& hbSVGShapes() const { return m_shapes; }
    const std::vector<HBGradient>& hbSVGGradients() const { return m_gradients; }
    QRectF viewBox() const { return m_viewBox; }
    QSizeF size() const { return m_size; }
    const std::optional<QColor>& keyColor() const { return m_keyColor; }
    // The distinct fill colours of the shapes.
    const QList<QColor>& colors() const { return m_colors; }

    // Stored values only; recolouring neither reads nor writes them.
    double deltaHue() const { return m_deltaHue; }
    void setDeltaHue(double value) { m_deltaHue = value; }
    double deltaSaturation() const { return m_deltaSaturation; }
    void setDeltaSaturation(double value) { m_deltaSaturation = value; }
    double deltaBrightness() const { return m_deltaBrightness; }
    void setDeltaBrightness(double value) { m_deltaBrightness = value; }

private:
    HBSVGDocument() = default;
    static Result<HBSVGDocument> documentWithParser(HBSVGParser parser);

    std::vector<HBStyledPath> m_shapes;
    std::vector<HBGradient> m_gradients;
    QRectF m_viewBox;
    QSizeF m_size;
    std::optional<QColor> m_keyColor;
    std::optional<QColor> m_theNewKeyColor;
    QList<QColor> m_colors;
    double m_deltaHue = 0.0;
    double m_deltaSaturation = 0.0;
    double m_deltaBrightness = 0.0;
};
