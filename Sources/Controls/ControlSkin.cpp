/*
 * Finds, caches and draws the skin pictures that controls are painted with, and converts between
 * points, device pixels and y-up coordinates. A control asks devicePixelRatio() about its painter,
 * passes the ratio to picture(), then may tint the image or lay it out with drawThreePart(). The
 * state shared here is the picture map, which picture() fills and clearCache() empties.
 */
#include "Sources/Controls/ControlSkin.h"

#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ControlSkin {

namespace {

QHash<QString, QImage>& cache()
{
    // Built on first use. Nothing locks the map, so picture() and clearCache() must run on one
    // thread.
    static QHash<QString, QImage> pictures;
    return pictures;
}

QImage readPicture(const QString& name)
{
    const QString path = GXWorkspace::pathForImageResource(name);
    if (path.isEmpty())
        return QImage();
    QImage image(path);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

qreal devicePixelRatio(const QPainter& painter)
{
    // A widget rendered into an image paints through a redirection: the
    // engine's device is the surface that receives the pixels, while
    // device() answers the widget.
    if (const QPaintEngine* engine = painter.paintEngine()) {
        if (const QPaintDevice* surface = engine->paintDevice())
            return surface->devicePixelRatioF();
    }
    // Reached when the painter has no engine or the engine has no device; without any device the
    // ratio is 1.
    const QPaintDevice* device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

QImage picture(const QString& name, qreal ratio)
{
    if (name.isEmpty())
        return QImage();
    // Two renditions are drawn: one for ratio 1, one for every denser surface.
    const int rendition = ratio > 1.0 ? 2 : 1;
    // The key holds the rendition, not the ratio: ratios 1.25 and 3 both share "name#2".
    const QString key = name + QLatin1Char('#') + QString::number(rendition);
    auto found = cache().constFind(key);
    if (found != cache().constEnd())
        return *found;
    QImage image;
    if (rendition == 2) {
        image = readPicture(name + QStringLiteral("@2x"));
        if (!image.isNull())
            image.setDevicePixelRatio(2.0);
    }
    // Also reached when the "@2x" file is missing. The plain picture is then kept under the "#2"
    // key with ratio 1, so its size in points stays right.
    if (image.isNull()) {
        image = readPicture(name);
        if (!image.isNull())
            image.setDevicePixelRatio(1.0);
    }
    // A null result is kept too, so a missing picture is not searched for again until
    // clearCache().
    cache().insert(key, image);
    return image;
}

QSizeF pointSize(const QImage& picture)
{
    return picture.isNull() ? QSizeF() : QSizeF(picture.size()) / picture.devicePixelRatio();
}

void clearCache()
{
    cache().clear();
}

QImage tinted(const QImage& picture, const QColor& color)
{
    if (picture.isNull() || !color.isValid())
        return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The painter works in points because the result carries the picture's ratio; a 64-pixel image
    // of ratio 2 is filled as 32 points.
    painter.fillRect(QRectF(QPointF(0, 0), pointSize(result)), color);
    // The painter must let go of the image before it is returned.
    painter.end();
    return result;
}

void drawThreePart(QPainter& painter, const QRectF& frame, const QImage& left, const QImage& middle,
                   const QImage& right, qreal opacity)
{
    if (frame.isEmpty())
        return;
    // Each cap gets at most half the frame: caps of 8 points in a frame of 10 shrink to 5 each,
    // and the middle, now empty, is skipped.
    const qreal leftWidth = std::min(pointSize(left).width(), frame.width() / 2.0);
    const qreal rightWidth = std::min(pointSize(right).width(), frame.width() / 2.0);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!left.isNull())
        painter.drawImage(QRectF(frame.left(), frame.top(), leftWidth, frame.height()), left);
    if (!middle.isNull()) {
        const QRectF centre(frame.left() + leftWidth, frame.top(), frame.width() - leftWidth - rightWidth,
                            frame.height());
        if (!centre.isEmpty())
            painter.drawImage(centre, middle);
    }
    if (!right.isNull())
        painter.drawImage(QRectF(frame.right() - rightWidth, frame.top(), rightWidth, frame.height()), right);
    painter.restore();
}

QRectF centerScanRect(const QRectF& rect, qreal ratio)
{
    const qreal r = ratio > 0 ? ratio : 1.0;
    // Left and top round down, right and bottom up, so the rectangle never shrinks. At ratio 2,
    // edges 10.3 and 20.3 become 10 and 20.5.
    const qreal left = std::floor(rect.left() * r) / r;
    const qreal top = std::floor(rect.top() * r) / r;
    const qreal right = std::ceil(rect.right() * r) / r;
    const qreal bottom = std::ceil(rect.bottom() * r) / r;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void flipToYUp(QPainter& painter, qreal height)
{
    // The shift must come before the flip: with height 100, y 10 lands at 90. The caller saves and
    // restores the painter.
    painter.translate(0, height);
    painter.scale(1, -1);
}

QRectF toWidget(const QRectF& yUpRect, qreal height)
{
    return QRectF(yUpRect.x(), height - yUpRect.y() - yUpRect.height(), yUpRect.width(), yUpRect.height());
}

QString localized(const QString& key)
{
    if (key.isEmpty())
        return key;
    return StringAdditions::localizedString(key);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ring = ColorAdditions::accentColor();
    ring.setAlphaF(0.6);
    painter.setPen(QPen(ring, 2.0));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 points wide and centred on its path, so the inset of 1 keeps the ring inside
    // the rectangle.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QColor colorByName(const QString& name)
{
    if (name.isEmpty())
        return QColor();
    const std::optional<QColor> color = ColorAdditions::colorByName(name);
    return color ? *color : QColor();
}

} // namespace ControlSkin
