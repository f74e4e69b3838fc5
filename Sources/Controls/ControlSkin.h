#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;
class QWidget;

// What every control of the application shares: the skin pictures of the
// bundle at the device pixel ratio of the surface being painted, tinting,
// three-part drawing, pixel alignment, the y-up flip of views that are not
// flipped, localised titles and the focus ring.
namespace ControlSkin {

// The ratio of device pixels to points of the surface the painter draws on
// (a screen, an image of ratio 2, a printer): never the primary screen's,
// so that a picture rendered for another surface stays sharp.
qreal devicePixelRatio(const QPainter& painter);

// The bundle picture `name` for that ratio: "<name>@2x" where the ratio is
// above 1 and such a picture exists, else "<name>"; its devicePixelRatio says
// how many of its pixels make one point. Null when the bundle has neither.
// Kept once per name and ratio.
QImage picture(const QString& name, qreal ratio);
// Its size in points (empty for a null picture).
QSizeF pointSize(const QImage& picture);
// Forgets every kept picture (tests that switch bundles).
void clearCache();

// Every opaque pixel takes the colour, keeping its coverage: the colour is
// laid over the picture in the source-atop mode, so a translucent colour
// darkens or lightens what is there.
QImage tinted(const QImage& picture, const QColor& color);

// A horizontal three-part picture across `frame`: the caps at their own
// width, the middle stretched between them, all three as high as the frame.
void drawThreePart(QPainter& painter, const QRectF& frame, const QImage& left, const QImage& middle,
                   const QImage& right, qreal opacity = 1.0);

// The rectangle grown to whole device pixels (the platform's centerScanRect).
QRectF centerScanRect(const QRectF& rect, qreal ratio);
// The width of one device pixel in points.
inline qreal onePixel(qreal ratio) { return ratio > 0 ? 1.0 / ratio : 1.0; }

// Turns the painter so that y grows upwards from the bottom of a view of
// that height: figures of views that are not flipped are then drawn as given.
void flipToYUp(QPainter& painter, qreal height);
// A y-up rectangle of such a view in the widget's own (y-down) coordinates;
// text must be drawn unflipped there.
QRectF toWidget(const QRectF& yUpRect, qreal height);

// The main bundle's translation of a title; an untranslated title as it is.
QString localized(const QString& key);

// The keyboard-focus ring around `rect`, in the accent colour, in both looks.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius = 3.0);

// Colour names of the theme, resolved at drawing time; an unknown name or
// none gives an invalid colour.
QColor colorByName(const QString& name);

} // namespace ControlSkin
