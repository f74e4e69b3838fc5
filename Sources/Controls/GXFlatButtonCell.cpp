/*
 * Turns a button's name and state into a tinted picture and paints it, fitted into the frame. The
 * cell keeps no reference to the button: state is read afresh on each draw. A null image from the
 * lookup is the signal to let the widget style draw the button instead.
 */
#include "Sources/Controls/GXFlatButtonCell.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

QString GXFlatButtonCell::imageNameOf(const QAbstractButton& view)
{
    // A button without this property yields an invalid variant, hence an empty string, and its
    // text is used.
    const QString name = view.property("imageName").toString();
    return name.isEmpty() ? view.text() : name;
}

QImage GXFlatButtonCell::imageFor(const QAbstractButton& view, qreal ratio) const
{
    const QString name = imageNameOf(view);
    if (name.isEmpty())
        return QImage();
    const QImage picture = ControlSkin::picture(name, ratio);
    if (picture.isNull())
        return QImage();
    QImage base = ControlSkin::tinted(picture, ColorAdditions::sharpAlternateTextColor());
    if (sharpInversed)
        base = ControlSkin::tinted(base, ColorAdditions::sharpSelectionColor());
    // The order of these tests sets the priority: disabled, then pressed, then checked. A checked
    // button that is held down gets the darker accent, and a disabled one shows neither accent.
    if (!view.isEnabled())
        return ControlSkin::tinted(base, sharpInversed ? ColorAdditions::sharpTextColor()
                                                       : ColorAdditions::sharpSelectionColor());
    if (view.isDown())
        return ControlSkin::tinted(base, ColorAdditions::darkerColor(ColorAdditions::accentColor()));
    if (view.isChecked())
        return ControlSkin::tinted(base, ColorAdditions::accentColor());
    return base;
}

void GXFlatButtonCell::draw(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage image = imageFor(view, ratio);
    if (image.isNull()) {
        QStyleOptionButton option;
        option.initFrom(&view);
        option.rect = frame.toRect();
        option.text = view.text();
        option.features = QStyleOptionButton::Flat;
        // initFrom copies general widget state such as enabled and focus, but not pressed or
        // checked, so those are added by hand.
        if (view.isDown())
            option.state |= QStyle::State_Sunken;
        if (view.isChecked())
            option.state |= QStyle::State_On;
        view.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &view);
        return;
    }
    const QRectF rect =
        ControlSkin::centerScanRect(GXToolBox::fitRectForSize(ControlSkin::pointSize(image), frame, false), ratio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, image);
    painter.restore();
}
