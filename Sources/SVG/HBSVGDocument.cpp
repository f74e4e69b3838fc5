/*
 * Turns SVG bytes or a bundled resource into a document, then draws, measures, transforms and
 * recolours it. Both public factories meet in documentWithParser(), which runs the parser and
 * takes over its shapes and gradients, or returns a failure in place of a half-read drawing.
 * Setting a new key colour only works out deltas and leaves the recolouring to
 * changeFillWithDeltaHue().
 */
#include "Sources/SVG/HBSVGDocument.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/SVG/HBColorShift.h"
#include "Sources/SVG/HBSVGParser.h"


#include <QPainter>

Result<HBSVGDocument> HBSVGDocument::documentWithSVGData(const QByteArray& svgData)
{
    return documentWithParser(HBSVGParser(svgData));
}

Result<HBSVGDocument> HBSVGDocument::documentNamed(const QString& name)
{
    const QString path = ApplicationFolders::resourcePath(name + QStringLiteral(".svg"));
    if (path.isEmpty())
        return Result<HBSVGDocument>::failure(QStringLiteral("No SVG resource named %1").arg(name));
    // A file that cannot be opened is not noticed here: the parser keeps the reason and its
    // parse() then fails with it.
    return documentWithParser(HBSVGParser::parserWithSVGDocument(path));
}

Result<HBSVGDocument> HBSVGDocument::documentWithParser(HBSVGParser parser)
{
    if (!parser.parse())
        return Result<HBSVGDocument>::failure(QStringLiteral("Not a readable SVG drawing: %1").arg(parser.errorString()));
    HBSVGDocument document;
    document.m_viewBox = parser.viewBox();
    document.m_size = parser.viewBox().size();
    document.m_keyColor = parser.keyColor();
    // std::move only selects the getters that give their list away; each empties one member, so
    // the shapes are still there for the next line.
    document.m_gradients = std::move(parser).gradients();
    document.m_shapes = std::move(parser).paths();
    // Gathers the distinct fills in order of first appearance; shapes without a fill colour add
    // none.
    for (const HBStyledPath& shape : document.m_shapes) {
        if (shape.fillColor() && !document.m_colors.contains(*shape.fillColor()))
            document.m_colors.append(*shape.fillColor());
    }
    return document;
}

QRectF HBSVGDocument::box() const
{
    // This is also what the parser leaves when the root has no view box.
    if (m_viewBox.width() == 0.0 && m_viewBox.height() == 0.0)
        return bounds();
    return m_viewBox;
}

void HBSVGDocument::drawInCurrentContext(QPainter& painter) const
{
    // Worked out once, as it may have to walk all shapes. For a box at (10, 20) sized 100 by 50
    // the offsets below are -10 and 70: the file's top left (10, 20) lands at (0, 50) and its
    // bottom right (110, 70) at (100, 0).
    const QRectF drawingBox = box();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The file's y axis points down: (x, y) of the file lands at
    // (x - left, height - (y - top)), so the box's region stands upright on
    // (0, 0)–(width, height) of the y-up painter.
    painter.setTransform(QTransform(1.0, 0.0, 0.0, -1.0, -drawingBox.x(), drawingBox.height() + drawingBox.y()),
                         true);
    // Set after the transform, because the box is in file coordinates. Intersecting keeps a clip
    // the caller has already set.
    painter.setClipRect(drawingBox, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    for (const HBStyledPath& shape : m_shapes) {
        if (shape.fillColorURL()) {
            // A reference to a gradient that does not exist hides the shape.
            if (const HBGradient* gradient = gradientAtURL(*shape.fillColorURL()))
                shape.drawStyledPathWithGradient(painter, *gradient);
        } else {
            shape.drawStyledPath(painter);
        }
    }
    painter.restore();
}

QRectF HBSVGDocument::bounds() const
{
    QRectF united;
    // Tells the first outline from the rest. Merging it with the initial null rectangle would pull
    // the union to the origin: a lone shape from (50, 50) to (60, 60) would give (0, 0) to (60,
    // 60).
    bool any = false;
    for (const HBStyledPath& shape : m_shapes) {
        if (shape.path().isEmpty())
            continue;
        const QRectF shapeBounds = shape.bounds();
        // Bounds of lines and points have no area but still count.
        united = any ? QRectF(QPointF(std::min(united.left(), shapeBounds.left()),
                                      std::min(united.top(), shapeBounds.top())),
                              QPointF(std::max(united.right(), shapeBounds.right()),
                                      std::max(united.bottom(), shapeBounds.bottom())))
                     : shapeBounds;
        any = true;
    }
    return united;
}

const HBGradient* HBSVGDocument::gradientAtURL(const QString& identifier) const
{
    for (const HBGradient& gradient : m_gradients) {
        // A gradient whose identifier is not set equals no string, so it is never found.
        if (gradient.identifier() == identifier)
            return &gradient;
    }
    return nullptr;
}

void HBSVGDocument::applyTransform(const QTransform& transform)
{
    // The view box and size stay as read, so box() can follow the moved shapes only when it falls
    // back to bounds().
    for (HBStyledPath& shape : m_shapes)
        shape.applyTransform(transform);
}

void HBSVGDocument::changeFillWithDeltaHue(double deltaHue, double deltaSaturation, double deltaBrightness)
{
    if (deltaHue == kResetDeltaHue) {
        for (HBStyledPath& shape : m_shapes)
            shape.setChangedFillColor(std::nullopt);
        for (HBGradient& gradient : m_gradients)
            gradient.resetChangedColors();
        // Going on would treat -100 as a real shift: a hue of 0.3 would become -99.7, wrap once to
        // -98.7 and be held at 0.
        return;
    }
    // Always from the file's colours, never from an earlier recolouring.
    for (HBStyledPath& shape : m_shapes)
        shape.setChangedFillColor(
            HBColorShift::shiftedColor(shape.fillColor(), deltaHue, deltaSaturation, deltaBrightness));
    for (HBGradient& gradient : m_gradients)
        gradient.changeColorsWithDeltaHue(deltaHue, deltaSaturation, deltaBrightness);
}

void HBSVGDocument::changeFillWithDeltaHuePartBrightnessPartSaturation(double deltaHue, double partBrightness,
                                                                       double partSaturation)
{
    // A brightness of 0.4 becomes 0.7 with a part of 0.5 (half of the remaining 0.6 added) and 0.2
    // with a part of -0.5.
    for (HBStyledPath& shape : m_shapes)
        shape.setChangedFillColor(HBColorShift::proportionallyShiftedColor(shape.fillColor(), deltaHue,
                                                                           partBrightness, partSaturation));
}

void HBSVGDocument::setTheNewKeyColor(const std::optional<QColor>& color)
{
    std::optional<QColor> newKey = color;
    // An invalid colour counts as none and so leads to the reset below.
    if (newKey && !newKey->isValid())
        newKey.reset();
    if (newKey)
        newKey = ColorAdditions::convertToNormalModel(*newKey);
    m_theNewKeyColor = newKey;
    if (!newKey) {
        changeFillWithDeltaHue(kResetDeltaHue, 0.0, 0.0);
        return;
    }
    // A drawing without a key colour shifts from black, so its black shapes
    // take the new colour.
    const QColor base = m_keyColor.value_or(QColor::fromRgbF(0.0f, 0.0f, 0.0f));
    // Measured from the file's key colour, not from an earlier new key, because the shapes shift
    // from their file colours too. With a key hue of 0.9 and a new hue of 0.1 the delta is -0.8; a
    // shape of hue 0.5 then goes to -0.3 and wraps to 0.7.
    const CIVector delta = ColorAdditions::colorDifference(base, *newKey);
    changeFillWithDeltaHue(delta.x(), delta.y(), delta.z());
}

std::optional<QColor> HBSVGDocument::currentKeyColor() const
{
    return m_theNewKeyColor ? m_theNewKeyColor : m_keyColor;
}
