/*
 * Shows one picture in a tinted box and reports clicks, drops and menu requests through signals.
 * The picture comes from an image map, from a reference rendered to a cached thumbnail, or from an
 * image set directly, in that order of preference; setting a reference drops the image and the
 * reverse. Painting goes from box to picture, editor arrow and focus ring. The mouse handlers
 * share m_pressed, which lasts from press to release, and m_isTracking, which is the highlight. A
 * drop does not change the well: the receiver of the signal decides what to do with the picture.
 */
#include "Sources/Controls/GXSharpImageView.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/ControlsLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

// Picture types a drop may carry: TIFF, as the platform's wells take, and PNG,
// what desktops here put on the clipboard.
const QStringList& dropTypes()
{
    // The order counts: dropEvent() tries the types from first to last.
    static const QStringList types{QStringLiteral("image/tiff"), QStringLiteral("image/png")};
    return types;
}

QRectF fitted(const QSizeF& size, const QRectF& area)
{
    return GXToolBox::fitRectForSize(size, area, true);
}

} // namespace

GXSharpImageView::GXSharpImageView(QWidget* parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GXSharpImageView::setImageIndex(int index)
{
    // A negative index is ignored without a signal. The upper end is not checked here, since
    // shownPicture() has a fallback when the map yields no item.
    if (index < 0 || index == m_imageIndex)
        return;
    m_imageIndex = index;
    update();
    emit imageIndexChanged(index);
}

void GXSharpImageView::setDataRef(const QString& reference)
{
    // Dropped even when the reference is the same, so the last setter called decides what is
    // shown. The signal is sent only for a different reference.
    m_image = Image();
    if (reference != m_dataRef) {
        m_dataRef = reference;
        emit dataRefChanged(reference);
    }
    update();
}

void GXSharpImageView::setImage(const Image& image)
{
    m_image = image;
    // The reference has to go, because shownPicture() prefers it and would keep hiding the new
    // image.
    if (!m_dataRef.isEmpty()) {
        m_dataRef.clear();
        emit dataRefChanged(m_dataRef);
    }
    update();
}

void GXSharpImageView::setHiddenImage(bool hidden)
{
    if (hidden != m_hiddenImage) {
        m_hiddenImage = hidden;
        update();
    }
}

void GXSharpImageView::setRoundedCorners(bool rounded)
{
    if (rounded != m_roundedCorners) {
        m_roundedCorners = rounded;
        update();
    }
}

void GXSharpImageView::setAllowDragOperation(bool allow)
{
    m_allowDrag = allow;
    // Qt delivers drag events only to widgets that accept drops; the handlers test m_allowDrag as
    // well.
    setAcceptDrops(allow);
}

QColor GXSharpImageView::imageViewBackgroundColor() const
{
    // A fill set by the owner wins over both the dark and the light default.
    if (m_fillBackground.isValid())
        return m_fillBackground;
    if (GXEnvironment::isDarkAppearance())
        return QColor::fromRgbF(0.12, 0.12, 0.12);
    return ColorAdditions::colorWithHexColorString(QStringLiteral("0xD7D8D9"));
}

QImage GXSharpImageView::referencedThumbnail(qreal ratio) const
{
    // Painting asks for this each time, so the picture is loaded and scaled again only for another
    // reference or pixel ratio.
    if (m_dataRef == m_cachedDataRef && ratio == m_cachedRatio)
        return m_cacheThumbImage;
    // A reference names a picture of the library or a file of the container:
    // an absolute path or a way up leaves both and shows nothing.
    const bool leaves = QFileInfo(m_dataRef).isAbsolute()
                        || m_dataRef.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
    Image picture;
    // Both kinds of slash separate parts, and only a whole part counts: "a/../b" is refused, while
    // "a..b" is an ordinary name.
    if (leaves)
        qCWarning(lcControls).noquote() << "Image well reference refused, it leaves its folder:" << m_dataRef;
    else
        picture = GXWorkspace::loadImageByName(m_dataRef);
    if (picture.isNull() && !leaves) {
        // A file of the container, never one outside it.
        const Result<QString> path = ApplicationFolders::resolveInside(m_containerFolder, m_dataRef);
        // A path that resolves but names no file leaves the well empty without a warning; a
        // refused path or an unreadable picture is logged.
        if (!path) {
            qCWarning(lcControls).noquote() << "Image well reference refused:" << path.error();
        } else if (QFileInfo(path.value()).isFile()) {
            Result<Image> read = Image::imageWithContentsOfFile(path.value());
            if (read)
                picture = read.value();
            else
                qCWarning(lcControls).noquote() << "Image well picture unreadable:" << read.error();
        }
    }
    QImage thumbnail;
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (!picture.isNull() && !area.isEmpty()) {
        const QImage pixels = picture.toQImage(ratio);
        // Sized in device pixels: a 72 × 72 well leaves 64 × 64 points, which is 128 × 128 pixels
        // at ratio 2. The ratio is set before the painter opens, so drawing below is in points.
        thumbnail = QImage((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        thumbnail.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and the fitted picture may not cover all of them.
        thumbnail.fill(Qt::transparent);
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(ControlSkin::pointSize(pixels), QRectF(QPointF(0, 0), area.size())), pixels);
    }
    // A failed load is stored too, as a null image, so a bad reference is not tried and logged
    // again at every repaint.
    m_cachedDataRef = m_dataRef;
    m_cachedRatio = ratio;
    m_cacheThumbImage = thumbnail;
    return thumbnail;
}

QImage GXSharpImageView::shownPicture(qreal ratio) const
{
    // With a map the reference is never consulted; if the index yields no item, the directly set
    // image stands in.
    if (!m_imageMap.isNull()) {
        const QImage item = GXToolBox::imageAtIndex(m_imageIndex, m_imageMap, kItemSize);
        if (!item.isNull())
            return item;
        return m_image.isNull() ? QImage() : m_image.toQImage(ratio);
    }
    // Without a container folder a reference is not looked up at all, not even as a library name;
    // setDataRef() has emptied m_image, so the well then shows no picture.
    if (!m_containerFolder.isEmpty() && !m_dataRef.isEmpty()) {
        QImage thumbnail = referencedThumbnail(ratio);
        // The tint goes on the local copy, so the cached thumbnail stays untinted and can be used
        // again once the well is enabled.
        if (!thumbnail.isNull() && !isEnabled())
            thumbnail = ControlSkin::tinted(thumbnail, QColor::fromRgbF(0, 0, 0, 0.3));
        return thumbnail;
    }
    return m_image.isNull() ? QImage() : m_image.toQImage(ratio);
}

void GXSharpImageView::drawBox(QPainter& painter, const QColor& color, double alpha) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // A missing picture stays null, and each drawing step below skips it.
    const auto slice = [&](const char* name) {
        const QImage picture = ControlSkin::picture(QLatin1String(name), ratio);
        return picture.isNull() ? picture : ControlSkin::tinted(picture, color);
    };
    const QImage lb = slice("GX_box_LB"), l = slice("GX_box_L"), lt = slice("GX_box_LT");
    const QImage b = slice("GX_box_B"), t = slice("GX_box_T");
    const QImage rb = slice("GX_box_RB"), r = slice("GX_box_R"), rt = slice("GX_box_RT");
    // The corners keep their size while edges and interior stretch. With 6-point borders a 100 ×
    // 80 well has an interior of 88 × 68 starting at (6, 6).
    const double leftWidth = ControlSkin::pointSize(lb).width();
    const double rightWidth = ControlSkin::pointSize(rb).width();
    const double bottomHeight = ControlSkin::pointSize(b).height();
    const double topHeight = ControlSkin::pointSize(t).height();
    const double w = width(), h = height();
    QColor fill = color;
    fill.setAlphaF(alpha);
    // The interior (in the widget's y-down coordinates the top edge comes first).
    painter.fillRect(QRectF(leftWidth, topHeight, w - leftWidth - rightWidth, h - topHeight - bottomHeight), fill);
    painter.save();
    // Set after the interior is filled, whose colour already carries the alpha; with both, a
    // disabled well's 0.45 would become about 0.2 there.
    painter.setOpacity(alpha);
    // Draws one side: the corners at their own heights and the middle stretched over the height
    // between them.
    const auto column = [&](double x, double columnWidth, const QImage& bottom, const QImage& middle,
                            const QImage& top) {
        const double bottomH = ControlSkin::pointSize(bottom).height();
        const double topH = ControlSkin::pointSize(top).height();
        if (!top.isNull())
            painter.drawImage(QRectF(x, 0, columnWidth, topH), top);
        if (!middle.isNull())
            painter.drawImage(QRectF(x, topH, columnWidth, h - topH - bottomH), middle);
        if (!bottom.isNull())
            painter.drawImage(QRectF(x, h - bottomH, columnWidth, bottomH), bottom);
    };
    column(0, leftWidth, lb, l, lt);
    column(w - rightWidth, rightWidth, rb, r, rt);
    if (!b.isNull())
        painter.drawImage(QRectF(leftWidth, h - bottomHeight, w - leftWidth - rightWidth, bottomHeight), b);
    if (!t.isNull())
        painter.drawImage(QRectF(leftWidth, 0, w - leftWidth - rightWidth, topHeight), t);
    painter.restore();
}

void GXSharpImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const bool enabled = isEnabled();
    const QColor background = imageViewBackgroundColor();
    const double alpha = enabled ? 1.0 : 0.45;
    if (m_roundedCorners) {
        QColor fill = background;
        fill.setAlphaF(alpha);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 21, 21);
        painter.fillPath(box, fill);
    } else {
        drawBox(painter, background, alpha);
    }

    if (!m_hiddenImage) {
        QImage picture = shownPicture(ratio);
        if (!picture.isNull()) {
            // A light grey marks a press the well will act on, a stronger one a disabled well. A
            // disabled referenced picture already has the tint from shownPicture() beneath it.
            if (enabled && m_isTracking)
                picture = ControlSkin::tinted(picture, QColor::fromRgbF(0.3, 0.3, 0.3, 0.15));
            else if (!enabled)
                picture = ControlSkin::tinted(picture, QColor::fromRgbF(0.3, 0.3, 0.3, 0.5));
            const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
            painter.drawImage(fitted(ControlSkin::pointSize(picture), area), picture);
        }
    }

    if (m_editorMode && enabled) {
        QImage arrow = ControlSkin::picture(QStringLiteral("GX_box_arrow"), ratio);
        if (!arrow.isNull()) {
            arrow = ControlSkin::tinted(arrow, ColorAdditions::sharpAlternateTextColor());
            const QSizeF size = ControlSkin::pointSize(arrow);
            // Its origin, y up: (width − arrow width − 12, arrow height).
            QRectF place(width() - size.width() - 12, size.height(), size.width(), size.height());
            // Still in y-up coordinates, so this moves the arrow 5 points right and 5 points down.
            if (!m_imageMap.isNull())
                place.translate(5, -5);
            painter.drawImage(ControlSkin::toWidget(place, height()), arrow);
        }
    }
    // The ring follows the box: radius 21 matches the rounded background.
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), m_roundedCorners ? 21 : 4);
}

bool GXSharpImageView::hasActionReceiver() const
{
    // A well with nothing connected to action() shows no highlight and sends nothing when clicked.
    return isSignalConnected(QMetaMethod::fromSignal(&GXSharpImageView::action));
}

void GXSharpImageView::setTracking(bool tracking)
{
    // Mouse moves call this repeatedly; only a real change repaints.
    if (tracking != m_isTracking) {
        m_isTracking = tracking;
        update();
    }
}

void GXSharpImageView::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    // Ctrl-click is the right button's.
    if (event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))) {
        // Returns before m_pressed is set, so the release that follows a menu click does not send
        // action().
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    setTracking(hasActionReceiver());
}

void GXSharpImageView::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging out removes the highlight and dragging back restores it, as m_pressed holds until
    // the release.
    if (m_pressed)
        setTracking(hasActionReceiver() && rect().contains(event->position().toPoint()));
}

void GXSharpImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Cleared before action() is sent, so a slot finds the well at rest. A release outside cancels
    // the click.
    m_pressed = false;
    setTracking(false);
    if (rect().contains(event->position().toPoint()) && hasActionReceiver())
        emit action();
}

void GXSharpImageView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is consumed even without a receiver, so it does not travel on to the parent
        // widget.
        if (hasActionReceiver())
            emit action();
        return;
    case Qt::Key_Menu:
        // A key press has no pointer position, so the menu opens at the well's centre.
        showContextMenu(mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GXSharpImageView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling in the middle of a press cancels it: the later release finds m_pressed false
        // and sends nothing.
        if (!isEnabled()) {
            m_pressed = false;
            setTracking(false);
        }
        emit enabledChanged(isEnabled());
    }
}

QMenu* GXSharpImageView::contextMenu()
{
    // One menu serves every well without its own. It is built on first use, which also fixes the
    // language of its titles, and is never deleted.
    static QMenu* shared = [] {
        auto* menu = new QMenu;
        for (const auto& [title, command] : {std::pair{"Copy", "copyTextureParamInfo"},
                                             std::pair{"Paste", "pasteTextureParamInfo"}}) {
            auto* item = menu->addAction(ControlSkin::localized(QLatin1String(title)));
            // Nothing is connected here; the item only carries its command name for whoever
            // handles the menu.
            item->setProperty("action", QByteArray(command));
        }
        return menu;
    }();
    return shared;
}

QMenu* GXSharpImageView::menu() const
{
    return m_menu ? m_menu : contextMenu();
}

void GXSharpImageView::showContextMenu(const QPoint& globalPosition)
{
    if (!m_editorMode || !isEnabled())
        return;
    QMenu* shown = menu();
    // Sent before the menu opens, so a directly connected slot can prepare the menu, which may be
    // shared, for this well. popup() does not wait for a choice.
    emit contextMenuRequested(shown, globalPosition);
    shown->popup(globalPosition);
}

void GXSharpImageView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only the offered formats are checked here; the data is decoded at the drop. Ignoring the
    // event tells Qt that this well takes no drop.
    const bool picture = data && std::any_of(dropTypes().begin(), dropTypes().end(),
                                             [data](const QString& type) { return data->hasFormat(type); });
    if (m_allowDrag && picture) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GXSharpImageView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!m_allowDrag || !data) {
        event->ignore();
        return;
    }
    for (const QString& type : dropTypes()) {
        if (!data->hasFormat(type))
            continue;
        // Read under the picture limits; the well keeps its own picture.
        Result<Image> image = Image::imageWithData(data->data(type));
        // An unreadable picture does not end the drop: if the TIFF fails, the PNG is tried, and
        // the first readable one is sent.
        if (!image) {
            qCWarning(lcControls).noquote() << "Dropped picture unreadable:" << image.error();
            continue;
        }
        emit completeDragOperationWithContent(this, image.value());
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // Reached when no offered type could be read, so the drag source learns that nothing was
    // taken.
    event->ignore();
}
