/*
 * Paints a toolbar button and turns presses and keys into clicks or an open menu. The setters only
 * store a value and ask for a repaint; paintEvent then draws backdrop, picture, title, mark and
 * focus ring in that order, so later parts lie on top. The picture comes from
 * drawingImageWithAlternateState, which takes its colour from iconColor and so from the tag. With
 * a menu set, a left press opens it and never reaches QAbstractButton, so no click is reported.
 * Both the menu and a finished click clear the mark through setMarkColor.
 */
#include "Sources/Controls/GXIconButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

GXIconButton::GXIconButton(QWidget* parent)
    : QAbstractButton(parent), m_accentColor(ColorAdditions::accentColor())
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    // The checked state lives in QAbstractButton; passing on toggled keeps bindings to the "value"
    // property informed however it changes.
    connect(this, &QAbstractButton::toggled, this, &GXIconButton::valueChanged);
}

void GXIconButton::setImageName(const QString& name)
{
    m_imageName = name;
    update();
}

void GXIconButton::setAlternateImageName(const QString& name)
{
    m_alternateImageName = name;
    update();
}

void GXIconButton::setImagePosition(int position)
{
    m_imagePosition = position;
    update();
}

void GXIconButton::setTag(qint64 tag)
{
    m_tag = tag;
    update();
}

void GXIconButton::setAccentColor(const QColor& color)
{
    m_accentColor = color;
    update();
}

// Listeners hear of real changes only: clearing a mark that is already invalid returns early, so
// the clearing after each click stays silent.
void GXIconButton::setMarkColor(const QColor& color)
{
    if (color == m_markColor)
        return;
    m_markColor = color;
    update();
    emit markColorChanged(color);
}

void GXIconButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void GXIconButton::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

// For tag 111 the colour may be invalid, as textColor starts unset; the picture is then drawn in
// its own colours.
QColor GXIconButton::iconColor() const
{
    switch (tag()) {
    case 100:
    case 110:
        return ColorAdditions::sharpToolbarTextColor();
    case 101:
        return ColorAdditions::sharpContextTextColor();
    case 111:
        return m_textColor;
    default:
        return ColorAdditions::sharpAlternateTextColor();
    }
}

// The alternate state changes one thing only: a named alternate picture keeps the tag's colour,
// while without one the normal picture takes the accent colour.
QImage GXIconButton::drawingImageWithAlternateState(bool alternate, qreal ratio) const
{
    const QString name = m_imageName.isEmpty() ? QString::fromLatin1(defaultImageName) : m_imageName;
    QColor color = iconColor();
    QString shown = name;
    if (alternate) {
        if (!m_alternateImageName.isEmpty())
            shown = m_alternateImageName;
        else
            color = m_accentColor;
    }
    const QImage picture = ControlSkin::picture(shown, ratio);
    if (picture.isNull() || !color.isValid())
        return picture;
    return ControlSkin::tinted(picture, color);
}

// On a button 28 wide the mark starts at x = 28 - 2 - 8 = 18 and y = 2.
QRectF GXIconButton::markRect() const
{
    return QRectF(width() - 2.0 - markSize, 2.0, markSize, markSize);
}

QSize GXIconButton::sizeHint() const
{
    return QSize(28, 28);
}

// popup returns at once, so callers go on while the menu is still open. A menu deleted elsewhere
// reads as none, since the pointer is guarded.
bool GXIconButton::showMenu()
{
    if (!m_menu)
        return false;
    m_menu->popup(mapToGlobal(QPoint(0, height())));
    return true;
}

void GXIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_backgroundColor.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backgroundColor);
        painter.drawEllipse(bounds);
    }
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // Being checked is not enough: without an alternate picture only tag 111 shows the on state,
    // in the accent colour.
    const bool alternate = isChecked() && (tag() == 111 || !m_alternateImageName.isEmpty());
    const QImage image = drawingImageWithAlternateState(alternate, ratio);
    if (!image.isNull()) {
        QImage shown = image;
        // Pressed: darkened, as every image button is.
        if (isDown())
            shown = ControlSkin::tinted(image, QColor(0, 0, 0, 77));
        // The rectangle is measured from the untinted picture, so pressing cannot move it.
        const QRectF target = ControlSkin::centerScanRect(
            GXToolBox::fitRectForSize(ControlSkin::pointSize(image), bounds, false), ratio);
        painter.drawImage(target, shown);
    }
    if (!text().isEmpty() && m_imagePosition != 0 && m_imagePosition != 1) {
        const QFont font = GXEnvironment::defaultFontWithSize(13.0);
        const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text());
        painter.setFont(font);
        painter.setPen(ColorAdditions::sharpToolbarTextColor());
        painter.drawText(QRectF((bounds.width() - size.width()) * 0.5, (bounds.height() - size.height()) * 0.5,
                                size.width(), size.height()),
                         Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (m_markColor.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_markColor);
        painter.drawEllipse(markRect());
    }
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, bounds.adjusted(1, 1, -1, -1));
}

// The button never goes down here, so the release that follows finds isDown false and leaves the
// mark to this method.
void GXIconButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_menu) {
        showMenu();
        setMarkColor(QColor());
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void GXIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base call, which resets the down state. A drag off the button has already
    // cleared it, so releasing outside keeps the mark.
    const bool tracked = isDown();
    QAbstractButton::mouseReleaseEvent(event);
    // A click clears the mark, after its action.
    if (tracked)
        setMarkColor(QColor());
}

void GXIconButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that a held key does not open the menu again and again.
    if (m_menu && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Down)) {
        showMenu();
        setMarkColor(QColor());
        event->accept();
        return;
    }
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}
