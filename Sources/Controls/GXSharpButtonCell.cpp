/*
 * Paints push buttons, check boxes and radio buttons in two ways. The native painters copy the
 * view's state into a style option and let the view's QStyle draw it; the skinned ones place
 * pictures for the painter's pixel ratio and write the caption themselves. State is read from the
 * view at each draw, so the painters hold only the push button's look settings. The view's
 * "titleColor" property colours the caption in all of them except the skinned push button, which
 * chooses its own colour.
 */
#include "Sources/Controls/GXSharpButtonCell.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

QStyleOptionButton optionFor(const QAbstractButton& view, const QRectF& frame)
{
    QStyleOptionButton option;
    // Must come first: it sets the rectangle, palette and state from the widget, and the lines
    // below replace or extend them.
    option.initFrom(&view);
    option.rect = frame.toRect();
    option.text = view.text();
    option.icon = view.icon();
    option.iconSize = view.iconSize();
    // Our palette in the desktop's drawing: the caption's theme colour while
    // enabled; a disabled control keeps the palette's disabled caption.
    const QColor title = view.property("titleColor").value<QColor>();
    // A view without the property gives an invalid colour, and the palette stays as it is. Both
    // text roles are set because styles commonly write push button captions with ButtonText and
    // check box or radio captions with WindowText.
    if (title.isValid())
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option.palette.setColor(group, QPalette::WindowText, title);
            option.palette.setColor(group, QPalette::ButtonText, title);
        }
    if (view.isDown())
        option.state |= QStyle::State_Sunken;
    // A checkable button carries exactly one of On and Off, so the style can draw its mark; a
    // plain button carries neither.
    if (view.isCheckable())
        option.state |= view.isChecked() ? QStyle::State_On : QStyle::State_Off;
    else
        option.state |= QStyle::State_Raised;
    return option;
}

} // namespace

void GXNativeButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    // The three native painters share this option and differ only in the control element they ask
    // the style for.
    QStyleOptionButton option = optionFor(view, frame);
    view.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &view);
}

void GXNativeCheckBoxCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    QStyleOptionButton option = optionFor(view, frame);
    view.style()->drawControl(QStyle::CE_CheckBox, &option, &painter, &view);
}

void GXNativeRadioButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    QStyleOptionButton option = optionFor(view, frame);
    view.style()->drawControl(QStyle::CE_RadioButton, &option, &painter, &view);
}

void GXSharpButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const bool enabled = view.isEnabled();
    // A checked button without toggleType looks the same as an unchecked one.
    const bool on = toggleType && view.isChecked();
    if (!borderless) {
        const QString suffix = enabled ? QString() : QStringLiteral("_Dis");
        QImage left = ControlSkin::picture(QStringLiteral("GXButton_L") + suffix, ratio);
        QImage middle = ControlSkin::picture(QStringLiteral("GXButton_M") + suffix, ratio);
        QImage right = ControlSkin::picture(QStringLiteral("GXButton_R") + suffix, ratio);
        if (enabled) {
            // Accent first, then the press darkens whatever the button shows.
            if (on) {
                const QColor accent = ColorAdditions::accentColor();
                left = ControlSkin::tinted(left, accent);
                middle = ControlSkin::tinted(middle, accent);
                right = ControlSkin::tinted(right, accent);
            }
            if (view.isDown()) {
                const QColor shade(0, 0, 0, 26); // black at alpha 0.1
                left = ControlSkin::tinted(left, shade);
                middle = ControlSkin::tinted(middle, shade);
                right = ControlSkin::tinted(right, shade);
            }
        }
        ControlSkin::drawThreePart(painter, frame, left, middle, right);
    }

    // The image beside the title.
    const QIcon icon = view.icon();
    if (!icon.isNull()) {
        // The offsets count from x 0, so the frame must start there, as the rect() passed by
        // GXSharpButton does. In a 100-point frame a 16-point icon on the right starts at 100 - 16
        // - 8 = 76. Any position other than 2 or 3, 0 included, centres the icon in the whole
        // frame.
        const QSize size = view.iconSize();
        QRectF imageRect = frame;
        if (imagePosition == 3)
            imageRect = QRectF(frame.width() - size.width() - 8, frame.top(), size.width(), frame.height());
        else if (imagePosition == 2)
            imageRect = QRectF(borderless ? 1 : 8, frame.top(), size.width(), frame.height());
        icon.paint(&painter, imageRect.toRect(), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }

    if (!view.text().isEmpty()) {
        // Disabled is tested first, so a disabled big title is grey and not white.
        QColor color = ColorAdditions::sharpTextColor();
        if (!enabled)
            color = QColor::fromRgbF(0.46, 0.46, 0.46);
        else if (bigFontSize)
            color = Qt::white;
        QRectF titleRect = frame;
        if (bigFontSize)
            titleRect.translate(0, -2);
        // Only the left edge moves in, by 8 points. Any alignment other than 0 centres the title
        // in the full frame.
        if (alignment == 0)
            titleRect.adjust(8, 0, 0, 0);
        // The caller goes on using this painter (GXSharpButton draws its focus ring with it), so
        // font and pen are put back.
        painter.save();
        painter.setFont(GXEnvironment::defaultFontWithSize(bigFontSize ? 13 : 11));
        painter.setPen(color);
        painter.drawText(titleRect, (alignment == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                         view.text());
        painter.restore();
    }
}

void GXSharpCheckButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage box = ControlSkin::picture(
        view.isChecked() ? QStringLiteral("GX_checkbox_checked") : QStringLiteral("GX_checkbox_unchecked"), ratio);
    const QSizeF boxSize = ControlSkin::pointSize(box);
    // Without a box picture the caption starts at the frame's left edge; with a 14-point box it
    // starts 14 + 4 = 18 points further right.
    qreal titleX = frame.left();
    if (!box.isNull()) {
        const QRectF boxRect(frame.left(), frame.top() + (frame.height() - boxSize.height()) / 2.0, boxSize.width(),
                             boxSize.height());
        painter.save();
        // The fade ends with restore(), so it touches the box only; a disabled caption has its own
        // grey.
        if (!view.isEnabled())
            painter.setOpacity(ColorAdditions::disabledColorFraction());
        painter.drawImage(ControlSkin::centerScanRect(boxRect, ratio), box);
        painter.restore();
        titleX += boxSize.width() + 4;
    }
    if (view.text().isEmpty())
        return;
    const QFont font = view.font();
    const QFontMetricsF metrics(font);
    // The height comes from the view's own font. In a 20-point view, 14-point text gets y = (20 -
    // 14) × 0.5 - 2 = 1.
    const qreal textHeight = metrics.height();
    // Centred on the view, two points higher, as the caption lines up with
    // the box.
    const qreal y = (view.height() - textHeight) * 0.5 - 2;
    // An enabled view without the property gives an invalid colour here, which setPen() below
    // replaces with the skin's text colour.
    const QColor colour = view.isEnabled() ? view.property("titleColor").value<QColor>()
                                           : QColor::fromRgbF(0.5, 0.5, 0.5);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour.isValid() ? colour : ColorAdditions::sharpTextColor());
    painter.drawText(QRectF(titleX, y, frame.right() - titleX, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     view.text());
    painter.restore();
}

void GXSharpRadioButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage mark = ControlSkin::picture(
        view.isChecked() ? QStringLiteral("GX_radio_on") : QStringLiteral("GX_radio_off"), ratio);
    const QSizeF markSize = ControlSkin::pointSize(mark);
    // The same layout as the check box: mark, 4 points of space, caption, with the caption moving
    // to the left edge if the picture is missing.
    qreal titleX = frame.left();
    if (!mark.isNull()) {
        const QRectF markRect(frame.left(), frame.top() + (frame.height() - markSize.height()) / 2.0,
                              markSize.width(), markSize.height());
        painter.save();
        if (!view.isEnabled())
            painter.setOpacity(ColorAdditions::disabledColorFraction());
        painter.drawImage(ControlSkin::centerScanRect(markRect, ratio), mark);
        painter.restore();
        titleX += markSize.width() + 4;
    }
    if (view.text().isEmpty())
        return;
    // The caption is always 11 points, measured and centred on the frame.
    const QFont font = GXEnvironment::defaultFontWithSize(11);
    // Since the size is fixed, a font set on the view does not reach this caption. In a 20-point
    // frame, 14-point text starts 3 points down, without the check box's lift of 2.
    const qreal textHeight = QFontMetricsF(font).height();
    const QRectF titleRect(titleX, frame.top() + (frame.height() - textHeight) * 0.5, frame.right() - titleX,
                           textHeight);
    const QColor colour = view.isEnabled() ? view.property("titleColor").value<QColor>()
                                           : QColor::fromRgbF(0.5, 0.5, 0.5);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour.isValid() ? colour : ColorAdditions::sharpTextColor());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, view.text());
    painter.restore();
}
