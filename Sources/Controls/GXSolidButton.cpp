/*
 * Paints a push button from stored colours, pictures and text, with no child widgets; press
 * tracking and clicks come from QAbstractButton. Setters store a value, and those that call
 * update() lead to paintEvent(), which layers background, image, title and focus ring in that
 * order. Title and image positions are worked out afresh from the current text, font size and
 * widget size, and the image's place depends on the title's width. A background colour and a
 * background picture exclude each other, and paintEvent() picks its route by which one is set.
 */
#include "Sources/Controls/GXSolidButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Sets the alpha outright whatever the colour had before; the colour is a copy, so the caller's
// stays as it was.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Pressed and disabled pictures are darkened by black at alpha 0.3.
QImage darkened(const QImage& image)
{
    // 0.3 × 255 is 76.5, rounded to 77.
    return ControlSkin::tinted(image, QColor(0, 0, 0, 77));
}

} // namespace

QColor GXSolidButton::progressColor()
{
    return withAlpha(ColorAdditions::colorWithHexColorString(QStringLiteral("0x2F1E65")), 0.4);
}

GXSolidButton::GXSolidButton(QWidget* parent)
    : GXSolidButton(QString(), parent)
{
}

GXSolidButton::GXSolidButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_backgroundColor(ColorAdditions::warmHighlightColor())
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setText(title);
}

void GXSolidButton::setBackgroundColor(const QColor& color)
{
    // Returning early is harmless for the picture: while a valid colour is held, no picture is.
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    // An invalid colour only removes the colour and leaves a picture in place.
    if (color.isValid())
        m_backgroundImage = QImage();
    update();
}

void GXSolidButton::setBackgroundImage(const QImage& image)
{
    if (image == m_backgroundImage)
        return;
    m_backgroundImage = image;
    if (!image.isNull())
        m_backgroundColor = QColor();
    update();
}

void GXSolidButton::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void GXSolidButton::setIsProgress(bool progress)
{
    m_isProgress = progress;
    update();
}

void GXSolidButton::setProgressPercentage(double fraction)
{
    // A fraction that is no number leaves the shade as it is.
    if (!std::isfinite(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Compared after clamping, so 1.5 on a button already at 1 sends no signal.
    if (fraction == m_progress)
        return;
    m_progress = fraction;
    update();
    emit progressChanged(fraction);
}

void GXSolidButton::setAlignment(int alignment)
{
    m_alignment = alignment;
    update();
}

void GXSolidButton::setImagePosition(int position)
{
    m_imagePosition = position;
    update();
}

void GXSolidButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QColor GXSolidButton::titleColor() const
{
    if (!isEnabled())
        return withAlpha(ColorAdditions::darkerColor(m_textColor), 0.45);
    // With a background colour set, the title keeps its colour during a press; it lights up only
    // over a picture or no background.
    if (isDown() && !m_backgroundColor.isValid())
        return ColorAdditions::highlightedColor(m_textColor);
    return m_textColor;
}

double GXSolidButton::titleSize() const
{
    // A font sized in pixels reports a point size of -1 and falls back to the default. Only the
    // size is taken from the widget's font.
    return testAttribute(Qt::WA_SetFont) && font().pointSizeF() > 0 ? font().pointSizeF() : defaultTitleSize;
}

QRectF GXSolidButton::titleRect() const
{
    const QFontMetricsF metrics(GXEnvironment::defaultFontWithSize(titleSize()));
    const double tw = metrics.horizontalAdvance(text());
    const double th = metrics.height();
    const double w = width();
    const double h = height();
    const double y = (h - th) * 0.5 - 1.0;
    if (m_alignment == 0)
        return QRectF(12.0, y, tw, th);
    if (m_alignment == 2) {
        // Title and image are centred as one block: at width 100, a 40 wide title with a 16 wide
        // image starts at (100 − 56) / 2 = 22.
        const double iw = m_imagePosition != 0 && !m_image.isNull() ? ControlSkin::pointSize(m_image).width() : 0.0;
        return QRectF((w - (tw + iw)) * 0.5, y, tw, th);
    }
    return QRectF(0.0, -1.0, tw, th);
}

QRectF GXSolidButton::imageRect() const
{
    const QSizeF size = ControlSkin::pointSize(m_image);
    const double iw = size.width();
    const double y = (height() - size.height()) * 0.5;
    const double tw = text().isEmpty() ? 0.0 : titleRect().width();
    double x = 0.0;
    if (m_imagePosition == 3) {
        // Left aligned, the image follows 8 points after the title, so a 40 wide title puts it at
        // 60. Centred at width 100 it starts at 70; the title ends at 62, which leaves a gap of
        // half the 16 point image. With no title the image itself is centred, at 42.
        if (tw != 0.0)
            x = m_alignment == 0 ? 12.0 + tw + 8.0 : m_alignment == 2 ? (width() - tw) * 0.5 + tw : 0.0;
        else
            x = (width() - iw) * 0.5;
    } else if (m_imagePosition == 2) {
        x = 8.0;
    }
    return QRectF(x, y, iw, size.height());
}

QSize GXSolidButton::sizeHint() const
{
    const QFontMetricsF metrics(GXEnvironment::defaultFontWithSize(titleSize()));
    // The 24 points are a 12 point margin on both sides, the same inset titleRect() uses for left
    // alignment. An advance of 40.3 rounds up to 41 and gives 65.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 24, 28);
}

void GXSolidButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QRectF frame(rect());
    const bool pressed = isDown();
    if (!m_backgroundImage.isNull()) {
        // Picture and shade are composed apart, so that the shade lies only
        // on the picture's own pixels.
        QImage layer((frame.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // The layer is sized in device pixels, 200 by 56 for a 100 by 28 button at ratio 2; this
        // lets the drawing below go on in widget coordinates.
        layer.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and leftovers would show around the picture.
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer is drawn onto the widget.
            QPainter compose(&layer);
            compose.drawImage(frame, pressed || !isEnabled() ? darkened(m_backgroundImage) : m_backgroundImage);
            if (m_isProgress) {
                compose.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                // Covers what is still to do: at width 100 and 0.25 done, the shade starts at 25
                // and is 75 wide, shrinking to nothing at 1.
                compose.fillRect(QRectF(frame.width() * m_progress, 0, frame.width() * (1.0 - m_progress),
                                        frame.height()),
                                 progressColor());
            }
        }
        painter.drawImage(frame, layer);
    } else if (m_backgroundColor.isValid() || m_outlineColor.isValid()) {
        if (m_backgroundColor.isValid()) {
            // The press is tested first; in label mode it falls through to the enabled test, so
            // the colour stays.
            const QColor fill = pressed && !m_labelMode ? ColorAdditions::highlightedColor(m_backgroundColor)
                              : isEnabled()             ? m_backgroundColor
                                                        : withAlpha(m_backgroundColor, 0.45);
            QPainterPath body;
            body.addRoundedRect(frame, m_cornerRadius, m_cornerRadius);
            painter.fillPath(body, fill);
        }
        if (m_outlineColor.isValid()) {
            const QColor outline = pressed && !m_labelMode ? ColorAdditions::highlightedColor(m_outlineColor)
                                 : !isEnabled()            ? withAlpha(m_outlineColor, 0.45)
                                                           : m_outlineColor;
            painter.setPen(QPen(outline, 2.0));
            painter.setBrush(Qt::NoBrush);
            // A 2 point pen straddles its path, so the 1 point inset keeps the whole outline
            // within the widget.
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), m_cornerRadius, m_cornerRadius);
        }
    }
    if (m_imagePosition != 0 && !m_image.isNull())
        painter.drawImage(imageRect(), pressed ? darkened(m_image) : m_image);
    if (!text().isEmpty()) {
        // The same font titleRect() measures with, so the text fits the rectangle it returns.
        painter.setFont(GXEnvironment::defaultFontWithSize(titleSize()));
        painter.setPen(titleColor());
        painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, frame.adjusted(1, 1, -1, -1), m_cornerRadius);
}

void GXSolidButton::keyPressEvent(QKeyEvent* event)
{
    // Keys not handled here go to the base class, which presses on Space.
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}
