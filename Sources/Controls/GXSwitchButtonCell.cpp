/*
 * Paints the on/off switch, either as shapes in the palette's colours or from skin pictures. Both
 * painters ask the view for the knob's left edge, fill the slot up to a seam that the knob then
 * covers, and draw the knob after the slot. The view's geometry in turn calls knobWidth on its
 * painter, which for the skin uses the same picture lookup as the drawing. If the centre fill or
 * the knob picture is missing, the skinned painter leaves the whole drawing to the shapes.
 */
#include "Sources/Controls/GXSwitchButtonCell.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The knob picture: "_light" in the light appearance, then "_s" while
// pressed; a missing variant falls back to the plain picture.
QImage knobPicture(qreal ratio, bool pressed)
{
    // Pressed in the light appearance, the order is "_light_s", "_light", then the plain name; in
    // the dark one it is "_s", then the plain name. The result is null only when none of them
    // exists.
    const QString light = GXEnvironment::isDarkAppearance() ? QString() : QStringLiteral("_light");
    for (const QString& suffix : {light + (pressed ? QStringLiteral("_s") : QString()), light, QString()}) {
        const QImage picture = ControlSkin::picture(QStringLiteral("GXSwitchButtonKnob") + suffix, ratio);
        if (!picture.isNull())
            return picture;
    }
    return QImage();
}

// The empty part of the slot: in the accent colour in tab mode, the
// backdrop's colour in the dark appearance, the "_light" pictures in the
// light one.
QImage emptyPicture(const QString& name, qreal ratio, bool tabMode)
{
    // Tab mode is tested first, so it wins over both appearances. In the light appearance a
    // missing "_light" picture leaves the plain one untinted.
    const QImage plain = ControlSkin::picture(name, ratio);
    if (tabMode)
        return ControlSkin::tinted(plain, ColorAdditions::accentColor());
    if (GXEnvironment::isDarkAppearance())
        return ControlSkin::tinted(plain, ColorAdditions::sharpBackgroundViewColor());
    const QImage light = ControlSkin::picture(name + QStringLiteral("_light"), ratio);
    return light.isNull() ? plain : light;
}

void drawPicture(QPainter& painter, const QRectF& rect, const QImage& picture)
{
    // The centre pieces can shrink to zero width when the knob rests at an end, and then nothing
    // is drawn.
    if (!picture.isNull() && !rect.isEmpty())
        painter.drawImage(rect, picture);
}

} // namespace

double GXNativeSwitchButtonCell::knobWidth(qreal, bool) const
{
    return GXSwitchButton::knobSize;
}

void GXNativeSwitchButtonCell::draw(QPainter& painter, const GXSwitchButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const double width = view.width();
    const double height = view.height();
    const double knob = knobWidth(ratio, view.isTracking());
    const double k = view.knobX(ratio);
    // The slot is at most 16 points high and centred: in a view of 42 by 24 it spans x 3 to 39 and
    // y 4 to 20.
    const double slotHeight = std::min(16.0, height);
    const QRectF slot(GXSwitchButton::margin, (height - slotHeight) * 0.5, width - 2 * GXSwitchButton::margin,
                      slotHeight);
    const QPalette& palette = view.palette();
    // When disabled, the fill takes the palette's Mid colour in place of the accent.
    const QColor accent = view.isEnabled() ? ColorAdditions::accentColor() : palette.color(QPalette::Mid);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath slotPath;
    slotPath.addRoundedRect(slot, slotHeight * 0.5, slotHeight * 0.5);
    painter.setBrush(view.isTabMode() ? accent : palette.color(QPalette::Mid));
    painter.drawPath(slotPath);
    // The filled part ends under the knob's centre.
    painter.save();
    // Clipping the full slot, not drawing a shorter one, keeps the left end round and the seam
    // straight. With the knob at 15 and 24 wide, the fill stops at 27. The restore below lifts the
    // clip, or the knob would be cut in half.
    painter.setClipRect(QRectF(0, 0, k + knob * 0.5, height));
    painter.setBrush(accent);
    painter.drawPath(slotPath);
    painter.restore();

    const QRectF knobRect(k, height - knob, knob, knob);
    QColor face = palette.color(QPalette::Button);
    if (view.isTracking())
        face = face.darker(115);
    painter.setBrush(face);
    painter.setPen(QPen(palette.color(QPalette::Dark), 1.0));
    // The half-point inset keeps the one-point outline inside the knob's square.
    painter.drawEllipse(knobRect.adjusted(0.5, 0.5, -0.5, -0.5));
    if (view.hasFocus())
        ControlSkin::drawFocusRing(painter, slot, slotHeight * 0.5);
}

double GXSwitchButtonCell::knobWidth(qreal ratio, bool pressed) const
{
    const QImage knob = knobPicture(ratio, pressed);
    // Without a picture this is the width of the drawn knob, which is what then appears.
    return knob.isNull() ? GXSwitchButton::knobSize : ControlSkin::pointSize(knob).width();
}

void GXSwitchButtonCell::draw(QPainter& painter, const GXSwitchButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage fill = ControlSkin::picture(QStringLiteral("GXSwitchButtonSlotCenterFill"), ratio);
    const QImage knob = knobPicture(ratio, view.isTracking());
    // These two pictures decide alone; a missing end piece does not cause the switch to shapes.
    if (fill.isNull() || knob.isNull()) {
        GXNativeSwitchButtonCell().draw(painter, view);
        return;
    }
    const QColor accent = ColorAdditions::accentColor();
    const QImage left = ControlSkin::tinted(ControlSkin::picture(QStringLiteral("GXSwitchButtonSlotLeft"), ratio), accent);
    const QImage center = ControlSkin::tinted(fill, accent);
    const QImage empty = emptyPicture(QStringLiteral("GXSwitchButtonSlotCenterEmpty"), ratio, view.isTabMode());
    const QImage right = emptyPicture(QStringLiteral("GXSwitchButtonSlotRight"), ratio, view.isTabMode());

    // The slot's figures are y-up; every one is centred vertically, the
    // knob stands on the bottom edge.
    const double m = GXSwitchButton::margin;
    const double width = view.width();
    const double height = view.height();
    const QSizeF leftSize = ControlSkin::pointSize(left);
    const QSizeF centerSize = ControlSkin::pointSize(center);
    const QSizeF rightSize = ControlSkin::pointSize(right);
    // The end pieces take their bottom edge from the centre piece too, so they line up with it
    // when the heights are equal.
    const double y0 = (height - centerSize.height()) * 0.5;
    const double k = view.knobX(ratio);
    const auto widgetRect = [&](const QRectF& yUp) { return ControlSkin::toWidget(yUp, height); };

    drawPicture(painter, ControlSkin::centerScanRect(widgetRect(QRectF(m, y0, leftSize.width(), leftSize.height())), ratio),
                left);
    drawPicture(painter, widgetRect(QRectF(width - 2 * m - rightSize.width(), y0, rightSize.width(), rightSize.height())),
                right);
    // The fill stops one point before the empty part begins, and the knob hides the gap. With the
    // knob at 15 and a left piece 8 wide, the fill runs from 11 to 25 and the empty part starts at
    // 26, under a knob reaching from 15 to 39. At 0 the max keeps the width from going negative.
    drawPicture(painter,
                ControlSkin::centerScanRect(
                    widgetRect(QRectF(m + leftSize.width(), y0, std::max(0.0, k - 1), centerSize.height())), ratio),
                center);
    drawPicture(painter,
                widgetRect(QRectF(m + leftSize.width() + k, y0,
                                  std::max(0.0, (width - 2 * m) - k - rightSize.width() - leftSize.width()),
                                  centerSize.height())),
                empty);
    const QSizeF knobSize = ControlSkin::pointSize(knob);
    // The knob comes after the slot pieces because it has to cover their seam.
    drawPicture(painter, widgetRect(QRectF(k, 0, knobSize.width(), knobSize.height())), knob);
    if (view.hasFocus())
        ControlSkin::drawFocusRing(painter, widgetRect(QRectF(m, y0, width - 2 * m, centerSize.height())),
                                   centerSize.height() * 0.5);
}
