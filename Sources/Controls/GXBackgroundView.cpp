/*
 * Paints a panel with fill, border, image, separator lines, title and label, and can act as a
 * button. The setters for its looks store a value and call redisplay(), which repaints and emits
 * appearanceChanged(); paintEvent() then draws the stored values from back to front. Presses,
 * releases and the Space, Return and Enter keys go through send(), which looks up the stored
 * method name in the target at run time. Setting a mouse or mouse-down action also turns on
 * m_mouseDownResponds, the switch that decides whether the view tracks a press and takes keyboard
 * focus.
 */
#include "Sources/Controls/GXBackgroundView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include <algorithm>

GXBackgroundView::GXBackgroundView(QWidget* parent, Origin origin)
    : QWidget(parent)
{
    ControlAccessibility::install();
    if (origin == Origin::Code) {
        m_borderColor = ColorAdditions::accentColor();
    } else {
        // An interface file's instance has none of the defaults of code; only
        // its awakening sets the material.
        m_mouseDownCanMoveWindow = false;
        m_separatorWidth = 0;
        m_labelAlignment = 0;
        // paintEvent() draws nothing for any other value.
        m_visualEffectMaterial = 3;
    }
    updateFocusPolicy();
}

QColor GXBackgroundView::backgroundColor() const
{
    if (m_backgroundColor.isValid())
        return m_backgroundColor;
    return ControlSkin::colorByName(m_colorName);
}

void GXBackgroundView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    redisplay();
}

void GXBackgroundView::setColorName(const QString& name)
{
    // The name speaks again only once the explicit colour is gone.
    m_backgroundColor = QColor();
    m_colorName = name;
    redisplay();
}

QColor GXBackgroundView::separatorColor() const
{
    if (m_separatorColor.isValid())
        return m_separatorColor;
    // A null name falls through to the default colour; an empty but non-null one is still looked
    // up.
    if (!m_separatorColorName.isNull())
        return ControlSkin::colorByName(m_separatorColorName);
    return ColorAdditions::sharpSeparatorColor();
}

void GXBackgroundView::setSeparatorColor(const QColor& color)
{
    if (color == m_separatorColor)
        return;
    m_separatorColor = color;
    redisplay();
}

void GXBackgroundView::setSeparatorColorName(const QString& name)
{
    // Taken before the members are overwritten: the same name still counts as a change when an
    // explicit colour had covered it.
    const bool changed = name != m_separatorColorName || m_separatorColor.isValid();
    m_separatorColor = QColor();
    m_separatorColorName = name;
    if (changed)
        redisplay();
}

void GXBackgroundView::setSeparatorInset(double inset)
{
    // Both values indent horizontally: they shorten the top and the bottom line from the sides.
    // The vertical lines take no inset.
    m_separatorInsetTop = inset;
    m_separatorInsetBottom = inset;
    redisplay();
}

void GXBackgroundView::setDrawTopLine(bool draw)
{
    m_drawTopLine = draw;
    redisplay();
}

void GXBackgroundView::setDrawBottomLine(bool draw)
{
    m_drawBottomLine = draw;
    redisplay();
}

void GXBackgroundView::setDrawLeftLine(bool draw)
{
    m_drawLeftLine = draw;
    redisplay();
}

void GXBackgroundView::setDrawRightLine(bool draw)
{
    m_drawRightLine = draw;
    redisplay();
}

void GXBackgroundView::setDrawContainerSeparator()
{
    // In a view 300 wide without a title the line runs from 10.5 to 290.5 along the lower edge.
    // Each setter redisplays for itself, so appearanceChanged() goes out two or three times.
    setDrawBottomLine(true);
    setSeparatorInset(10);
    setSeparatorColorName(QStringLiteral("sharpBackgroundViewColor"));
}

void GXBackgroundView::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    redisplay();
}

void GXBackgroundView::setBordered(bool bordered)
{
    m_bordered = bordered;
    redisplay();
}

void GXBackgroundView::setRoundedEdge(quint64 edges)
{
    m_roundedEdge = edges;
    redisplay();
}

void GXBackgroundView::setBackgroundImage(const QImage& image)
{
    // cacheKey() tells image data apart, not pixels: a copy of the current image is skipped, an
    // equal picture loaded anew is taken as a change.
    if (image.cacheKey() == m_backgroundImage.cacheKey() && image.isNull() == m_backgroundImage.isNull())
        return;
    m_backgroundImage = image;
    redisplay();
}

void GXBackgroundView::setMouseAction(const char* method, QObject* target)
{
    m_mouseAction = {target, QByteArray(method), nullptr};
    m_mouseDownResponds = true;
    updateFocusPolicy();
}

void GXBackgroundView::setMouseDownAction(const char* method, QObject* target)
{
    m_mouseDownAction = {target, QByteArray(method), nullptr};
    m_mouseDownResponds = true;
    updateFocusPolicy();
}

void GXBackgroundView::setMouseUpAction(const char* method, QObject* target, QObject* sender)
{
    // Unlike the two setters above, this one leaves m_mouseDownResponds alone: the action goes out
    // for a release the view did not track. The sender is handed to the method as its argument.
    m_mouseUpAction = {target, QByteArray(method), sender};
}

void GXBackgroundView::setMouseDownResponds(bool responds)
{
    m_mouseDownResponds = responds;
    updateFocusPolicy();
}

bool GXBackgroundView::isOpaque() const
{
    // Any corner radius leaves pixels in the corners unpainted, so what lies beneath must still be
    // drawn.
    return backgroundColor().isValid() && m_cornerRadius == 0;
}

QSizeF GXBackgroundView::titleSize() const
{
    if (m_title.isEmpty())
        return QSizeF();
    const QFontMetricsF metrics(GXEnvironment::defaultFontWithSize(10));
    return QSizeF(metrics.horizontalAdvance(m_title), metrics.height());
}

void GXBackgroundView::redisplay()
{
    update();
    emit appearanceChanged();
}

void GXBackgroundView::updateFocusPolicy()
{
    // Only a view that acts on presses is a control a keyboard user reaches.
    setFocusPolicy(m_mouseDownResponds ? Qt::StrongFocus : Qt::NoFocus);
}

void GXBackgroundView::send(const Action& action, QObject* argument)
{
    if (!action.target || action.method.isEmpty())
        return;
    // methodCount() includes inherited methods, and the first match by name with no parameter or
    // one QObject pointer is called; an overload taking an int, say, is passed over. The call is
    // direct, so it has finished when send() returns.
    const QMetaObject* meta = action.target->metaObject();
    // A target without the method is skipped without a word, as the
    // platform's responds-to test does.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != action.method)
            continue;
        if (method.parameterCount() == 0)
            method.invoke(action.target, Qt::DirectConnection);
        else if (method.parameterCount() == 1 && method.parameterMetaType(0).flags().testFlag(QMetaType::PointerToQObject))
            method.invoke(action.target, Qt::DirectConnection, Q_ARG(QObject*, argument));
        else
            continue;
        return;
    }
}

void GXBackgroundView::paintEvent(QPaintEvent*)
{
    if (m_visualEffectMaterial != 3)
        return;
    const QColor fill = backgroundColor();
    const QColor separator = separatorColor();
    const bool hasFocusRing = hasFocus();
    if (!fill.isValid() && m_backgroundImage.isNull() && !separator.isValid() && !hasFocusRing)
        return;

    const qreal width = this->width();
    const qreal height = this->height();
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    painter.save();
    // From here to the matching restore y grows upwards: height is the top edge, 0 the bottom one.
    ControlSkin::flipToYUp(painter, height);

    QRectF box(0, 0, width, height);
    if (m_insetOffset > 0)
        box.adjust(m_insetOffset, m_insetOffset, -m_insetOffset, -m_insetOffset);

    // Radii up to half a point would round nothing a person sees.
    auto shapeOf = [this](const QRectF& rect) {
        QPainterPath path;
        if (m_cornerRadius > 0.5)
            path.addRoundedRect(rect, m_cornerRadius, m_cornerRadius);
        else
            path.addRect(rect);
        return path;
    };
    if (fill.isValid() || m_bordered) {
        painter.setRenderHint(QPainter::Antialiasing, m_cornerRadius > 0.5);
        if (fill.isValid())
            painter.fillPath(shapeOf(box), fill);
        // A pen 2 wide paints 1 to each side of its path, so the path lies 1 inside: in a box from
        // 0 to 100 the left border covers 0 to 2 and is not cut off.
        if (m_bordered && m_borderColor.isValid())
            painter.strokePath(shapeOf(box.adjusted(1, 1, -1, -1)), QPen(m_borderColor, 2.0));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    if (!m_backgroundImage.isNull() && m_placementMode <= 1) {
        painter.save();
        // Images and text are drawn in widget coordinates; in the flipped ones they would stand on
        // their heads.
        painter.resetTransform();
        const QRectF target = ControlSkin::toWidget(box, height);
        // Mode 0 repeats the image at its own size, mode 1 stretches it over the box, and modes
        // above 1 draw none.
        if (m_placementMode == 0) {
            painter.fillRect(target, QBrush(m_backgroundImage));
        } else {
            // Clearing first removes the fill, which would otherwise show through transparent
            // parts of the image.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(target, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, m_backgroundImage);
        }
        painter.restore();
    }

    const QSizeF titleSize = m_title.isEmpty() ? QSizeF(0, 0) : this->titleSize();
    const qreal tw = titleSize.width();
    const qreal th = titleSize.height();
    const qreal gap = m_title.isEmpty() ? 0.0 : tw + 8.0;
    auto drawTitleAt = [&](const QPointF& lowerLeft) {
        painter.save();
        painter.resetTransform();
        painter.setFont(GXEnvironment::defaultFontWithSize(10));
        painter.setPen(ColorAdditions::sharpTextColor());
        painter.drawText(ControlSkin::toWidget(QRectF(lowerLeft, titleSize), height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
        painter.restore();
    };
    if (separator.isValid()) {
        // Lines are filled as rectangles: a line of one device pixel then
        // covers exactly one row of the surface at any ratio.
        const qreal lineWidth = m_separatorWidth > 0 ? m_separatorWidth : ControlSkin::onePixel(ratio);
        // Crossing ends draw nothing: a view 15 wide with insets of 10 gives 10 to 5, which would
        // be a rectangle of negative width.
        auto line = [&](qreal x0, qreal x1, qreal y, qreal w) {
            if (x1 > x0)
                painter.fillRect(QRectF(x0, y - w / 2.0, x1 - x0, w), separator);
        };
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (m_drawTopLine) {
            const qreal y = height - th / 2.0 - lineWidth / 2.0;
            line(m_separatorInsetTop + gap, width - m_separatorInsetTop, y, lineWidth);
            if (!m_title.isEmpty())
                drawTitleAt(QPointF(12, y - th / 2.0));
        }
        if (m_drawBottomLine) {
            const qreal y = th / 2.0 + lineWidth / 2.0;
            line(0.5 + m_separatorInsetBottom + gap, width + 0.5 - m_separatorInsetBottom - gap - tw, y, lineWidth);
            if (!m_title.isEmpty())
                drawTitleAt(QPointF(4, y + th));
        }
        // The vertical lines are filled one point wide and over the full height, whatever
        // m_separatorWidth says.
        if (m_drawRightLine)
            painter.fillRect(QRectF(width - 1.0, 0, 1.0, height), separator);
        if (m_drawLeftLine)
            painter.fillRect(QRectF(-0.5, 0, 1.0, height), separator);
    }
    painter.restore();

    if (!m_label.isEmpty()) {
        QTextDocument caption;
        caption.setDefaultFont(GXEnvironment::defaultFont());
        if (Qt::mightBeRichText(m_label))
            caption.setHtml(m_label);
        else
            caption.setPlainText(m_label);
        QColor color = ColorAdditions::sharpAlternateTextColor();
        if (m_placeholderLabel)
            color = m_labelColor.isValid() ? m_labelColor : ColorAdditions::sharpSelectionColor();
        QTextCursor all(&caption);
        all.select(QTextCursor::Document);
        QTextCharFormat colour;
        colour.setForeground(color);
        // Merging changes the foreground alone, so bold or italic from the HTML stays.
        all.mergeCharFormat(colour);
        const qreal w = width - 16.0;
        caption.setDocumentMargin(0);
        caption.setTextWidth(w);
        const qreal h = caption.size().height() + 16.0;
        // In a view of 216 by 100 with text 40 high, w is 200 and h 56: alignment 2 puts the
        // rectangle at 8, 22, any other at 6, 44, its top at the view's upper edge.
        const QRectF yUp = m_labelAlignment == 2 ? QRectF((width - w) / 2.0, (height - h) / 2.0, w, h)
                                                 : QRectF(6, height - h, w, h);
        const QRectF rect = ControlSkin::toWidget(yUp, height);
        painter.save();
        painter.translate(rect.topLeft());
        caption.drawContents(&painter, QRectF(QPointF(0, 0), rect.size()));
        painter.restore();
    }
    if (hasFocusRing)
        ControlSkin::drawFocusRing(painter, rect(), std::max(3.0, m_cornerRadius));
}

void GXBackgroundView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDownResponds) {
        // The release action still wants to hear the release of this press.
        if (event->button() == Qt::LeftButton && m_mouseUpAction.target)
            event->accept();
        else
            event->ignore();
        return;
    }
    // Qt keeps the mouse with the view from press to release (an implicit
    // grab), so the release arrives here wherever it happens: no loop of our
    // own is needed.
    m_tracking = true;
    // Both actions fall between gestureStarted() and gestureEnded(), here as well as for the keys.
    emit gestureStarted();
    send(m_mouseDownAction, this);
}

void GXBackgroundView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_tracking && event->button() == Qt::LeftButton) {
        // The press's own tracking consumes the release: the click goes out
        // wherever the mouse is, and the release action does not.
        m_tracking = false;
        send(m_mouseAction, this);
        emit gestureEnded();
        return;
    }
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        send(m_mouseUpAction, m_mouseUpAction.argument);
}

void GXBackgroundView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // One key press stands for the whole click. Repeats are left out so that a held key acts once.
    if (m_mouseDownResponds && !event->isAutoRepeat()
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit gestureStarted();
        send(m_mouseDownAction, this);
        send(m_mouseAction, this);
        emit gestureEnded();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GXBackgroundView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus ring is painted in paintEvent(), so gaining or losing focus needs a repaint.
    update();
}

void GXBackgroundView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
