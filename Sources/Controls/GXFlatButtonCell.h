#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QAbstractButton;
class QPainter;

// The painter of the flat image buttons, in both looks: a monochrome
// template picture of the bundle, named by the button's "imageName" or else
// its title, in the secondary text colour; grey while disabled, the darker
// accent while pressed and the accent while on. A button whose picture the
// bundle lacks is drawn as the desktop's flat button.
class GXFlatButtonCell
{
public:
    // Inverted colouring: the picture in the selection colour, the text
    // colour while disabled.
    bool sharpInversed = false;

    // The picture's name for a button: "imageName", else its title.
    static QString imageNameOf(const QAbstractButton& view);
    // The picture for the button's state at that ratio; null without one.
    QImage imageFor(const QAbstractButton& view, qreal ratio) const;
    void draw(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const;
};
