/*
 * Paints sliders in three ways: through the desktop's style, from the skin's pictures, or with a
 * hue gradient as the track. The same cells answer where the knob is, and the slider uses that for
 * the mouse, so the knob width must match the way the knob is drawn. The skinned cell keeps the
 * current knob and bar rectangles as members: draw() sets the knob's, drawBar() sets the bar's,
 * and the later steps read both, so their order matters.
 */
#include "Sources/Controls/GXSliderCell.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

constexpr int kStyleRange = 10000;

QStyleOptionSlider styleOption(const GXSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = kStyleRange;
    option.sliderPosition = static_cast<int>(std::lround(slider.fraction() * kStyleRange));
    // Position and value are kept equal, so the style sees no difference between a dragged and a
    // settled knob.
    option.sliderValue = option.sliderPosition;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.tickPosition = QSlider::NoTicks;
    return option;
}

QString suffixFor(const GXSlider& slider)
{
    return slider.isEnabled() ? QString() : QStringLiteral("_disable");
}

} // namespace

double GXSliderCellBase::knobWidth(const GXSlider&) const
{
    return GXSliderCell::platformKnobWidth;
}

QRectF GXSliderCellBase::trackRect(const GXSlider& slider) const
{
    // Centred vertically: a slider 22 high has its track from 8 to 14.
    return QRectF(0, (slider.height() - 6) / 2.0, slider.width(), 6);
}

// The knob's left edge runs over the width minus the knob, so it stays inside the slider at both
// ends. With a width of 120, a knob of 20 and a fraction of 0.5 it covers 50 to 70.
// GXSlider::valueAt() reverses this, so change the two together.
QRectF GXSliderCellBase::knobRect(const GXSlider& slider) const
{
    const double width = knobWidth(slider);
    return QRectF(slider.fraction() * (slider.width() - width), 0, width, slider.height());
}

// ---- Native ---------------------------------------------------------------------------

double GXNativeSliderCell::knobWidth(const GXSlider& slider) const
{
    QStyleOptionSlider option = styleOption(slider);
    const int width = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).width();
    // A style that reports no handle gets the fixed width, so the knob can still be caught with
    // the mouse.
    return width > 0 ? width : GXSliderCell::platformKnobWidth;
}

void GXNativeSliderCell::draw(QPainter& painter, const GXSlider& slider)
{
    QStyleOptionSlider option = styleOption(slider);
    slider.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider);
}

// ---- Skinned ---------------------------------------------------------------------------

double GXSliderCell::knobWidth(const GXSlider& slider) const
{
    // Follows the same setting as draw(): with native controls the style paints the knob, so the
    // style must also give its width.
    return GXWorkspace::isNativeControls() ? GXNativeSliderCell::knobWidth(slider) : platformKnobWidth;
}

// Reaches from the bar's left end to the middle of the knob's picture. With the knob at 50 and a
// picture 20 wide it is 60 wide. The vertical place comes from the picture's height alone, not
// from the slider's: a height of 4 gives 6.5 + 2 = 8.5.
QRectF GXSliderCell::createBeforeKnobRect(double trackHeight, double knobImageWidth) const
{
    return QRectF(m_barRect.x(), 6.5 + trackHeight / 2.0, m_currentKnobRect.x() + knobImageWidth / 2.0, trackHeight);
}

// Starts where the filled part stops: on a bar 120 wide with the join at 60, the remaining 60.
QRectF GXSliderCell::createAfterKnobRect(double trackHeight, double knobImageWidth) const
{
    const double x = m_currentKnobRect.x() + knobImageWidth / 2.0;
    return QRectF(x, 6.5 + trackHeight / 2.0, m_barRect.width() - x, trackHeight);
}

void GXSliderCell::draw(QPainter& painter, const GXSlider& slider)
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // One of the two pictures is enough to count as a skin; with neither, the desktop's style
    // draws the slider instead of leaving it blank.
    const bool hasSkin = !ControlSkin::picture(QStringLiteral("GX_Slider_Knob"), ratio).isNull()
                         || !ControlSkin::picture(QStringLiteral("GX_Slider"), ratio).isNull();
    if (GXWorkspace::isNativeControls() || !hasSkin) {
        GXNativeSliderCell::draw(painter, slider);
        return;
    }
    // The knob is placed first so that the filled part ends under it.
    m_currentKnobRect = knobRect(slider);
    // The bar goes first: it records m_barRect, which drawKnob() reads, and the knob has to cover
    // the join between the two parts.
    drawBar(painter, slider, trackRect(slider));
    drawKnob(painter, slider, m_currentKnobRect);
}

void GXSliderCell::drawBar(QPainter& painter, const GXSlider& slider, const QRectF& track)
{
    m_barRect = track;
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QString suffix = suffixFor(slider);
    const double knobImageWidth = ControlSkin::pointSize(ControlSkin::picture(QStringLiteral("GX_Slider_Knob"), ratio)).width();
    const QImage filled = ControlSkin::picture(QStringLiteral("GX_Slider_Filled") + suffix, ratio);
    const QImage unfilled = ControlSkin::picture(QStringLiteral("GX_Slider") + suffix, ratio);
    // Only the plain pictures size the track: the state variants follow them.
    const double filledHeight = ControlSkin::pointSize(ControlSkin::picture(QStringLiteral("GX_Slider_Filled"), ratio)).height();
    const double unfilledHeight = ControlSkin::pointSize(ControlSkin::picture(QStringLiteral("GX_Slider"), ratio)).height();
    // At the minimum the filled part is left out, since its rectangle would still be half a knob
    // wide. The unfilled part is left out at the maximum for the same reason. Only the outer ends
    // get cap pictures; the inner ends meet under the knob.
    if (slider.doubleValue() != slider.minValue())
        ControlSkin::drawThreePart(painter, createBeforeKnobRect(filledHeight, knobImageWidth),
                                   ControlSkin::picture(QStringLiteral("GX_Slider_L_Filled") + suffix, ratio), filled, filled);
    if (slider.doubleValue() != slider.maxValue())
        ControlSkin::drawThreePart(painter, createAfterKnobRect(unfilledHeight, knobImageWidth), unfilled, unfilled,
                                   ControlSkin::picture(QStringLiteral("GX_Slider_R") + suffix, ratio));
}

void GXSliderCell::drawKnob(QPainter& painter, const GXSlider& slider, const QRectF& knob)
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    QImage image = ControlSkin::picture(QStringLiteral("GX_Slider_Knob") + suffixFor(slider), ratio);
    // A skin without a picture for the disabled state uses the plain knob, and the grey tint below
    // still marks it as disabled.
    if (image.isNull())
        image = ControlSkin::picture(QStringLiteral("GX_Slider_Knob"), ratio);
    if (image.isNull())
        return;
    const QSizeF size = ControlSkin::pointSize(image);
    if (!slider.isEnabled())
        image = ControlSkin::tinted(image, QColor::fromRgbF(0.5, 0.5, 0.5));
    const double trackWidth = m_barRect.width();
    // Corrects for a picture wider or narrower than the knob's rectangle. On a bar 120 wide with a
    // knob of 20 and a picture of 24, the far position 100 becomes 100 * 116 / 120 = 96.67, cut to
    // 96, so the picture ends at 120. Position 0 stays 0.
    const double x = trackWidth > 0 ? knob.x() * (trackWidth - (size.width() - knob.width())) / trackWidth : knob.x();
    painter.drawImage(QRectF(std::trunc(x), std::trunc(knob.y()) + 4, size.width(), size.height()), image);
}

// ---- Hue ---------------------------------------------------------------------------------

double GXColorSliderCell::knobWidth(const GXSlider& slider) const
{
    return GXWorkspace::isNativeControls() ? GXNativeSliderCell::knobWidth(slider) : platformKnobWidth;
}

// The hue track is drawn under native controls as well; only the knob depends on that setting.
void GXColorSliderCell::draw(QPainter& painter, const GXSlider& slider)
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    m_barRect = trackRect(slider);
    m_currentKnobRect = knobRect(slider);
    // One point lower and thinner than the plain track: in a slider 22 high it starts at 9 and is
    // 5 high.
    const QRectF track(m_barRect.x(), m_barRect.y() + 1, m_barRect.width(), m_barRect.height() - 1);

    // The gradient takes the rounded shape through source-in, on a layer of
    // its own so that nothing under the slider is touched.
    QImage layer((track.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is drawn as an image.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), track.size()), 4.0, 4.0);
        // Source-in keeps only this shape's coverage, so the blue vanishes under the gradient. If
        // the gradient picture cannot be loaded, the track stays blue.
        layerPainter.fillPath(rounded, QColor(0, 0, 255));
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const QImage hue = ControlSkin::picture(QStringLiteral("hue_gradient"), ratio);
        if (!hue.isNull()) {
            layerPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            layerPainter.drawImage(QRectF(QPointF(0, 0), track.size()), hue);
        }
    }
    painter.save();
    // Fades the track alone; restore() brings back the earlier opacity before the knob is drawn.
    painter.setOpacity(slider.isEnabled() ? 1.0 : 0.5);
    painter.drawImage(track.topLeft(), layer);
    painter.restore();

    if (GXWorkspace::isNativeControls()) {
        QStyleOptionSlider option = styleOption(slider);
        // Asking for the handle only keeps the style's groove from covering the hue track.
        option.subControls = QStyle::SC_SliderHandle;
        slider.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider);
        return;
    }
    const QImage knob = ControlSkin::picture(QStringLiteral("GX_Slider_Knob") + suffixFor(slider), ratio);
    const QImage image = knob.isNull() ? ControlSkin::picture(QStringLiteral("GX_Slider_Knob"), ratio) : knob;
    if (image.isNull())
        return;
    const QSizeF size = ControlSkin::pointSize(image);
    const double trackWidth = m_barRect.width();
    // The same correction for the picture's width as in GXSliderCell::drawKnob(), but a disabled
    // knob gets no grey tint here.
    const double x = trackWidth > 0
                         ? m_currentKnobRect.x() * (trackWidth - (size.width() - m_currentKnobRect.width())) / trackWidth
                         : m_currentKnobRect.x();
    painter.drawImage(QRectF(std::trunc(x), std::trunc(m_currentKnobRect.y()) + 4, size.width(), size.height()), image);
}
