/*
 * Shows one picture fitted or zoomed and turns mouse, wheel and focus events into panning,
 * drag-out and cursor changes. Each paint takes displayedImage(), plain or tinted, asks
 * currentSourceRect() which part to show and stretches that part over fitRect(). A running zoom
 * supplies its in-between rectangles through m_animatableSrcRect, which wins over both fit mode
 * and the zoom level. Panning changes only m_offset; a press first records the offset and scale
 * from which later moves are measured.
 */
#include "Sources/Controls/GXWizardImageView.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Wheel steps are read as lines; one notch is 120 eighths of a degree.
constexpr double kWizardWheelNotch = 120.0;
constexpr double kWizardWheelFactor = 5.0;
constexpr double kWizardLabelInset = 24.0;
constexpr double kWizardDragSide = 128.0;

// The picture's proportions fitted into the box, centred, never enlarged.
QRectF wizardFitRect(const QSizeF& picture, const QSizeF& box)
{
    // An empty picture has no proportions, so it takes the whole box, and the divisions below
    // never meet a zero side of the picture.
    if (picture.width() <= 0 || picture.height() <= 0)
        return QRectF(QPointF(0, 0), box);
    const double cw = std::min(picture.width(), box.width());
    const double ch = std::min(picture.height(), box.height());
    double width = 0;
    double height = 0;
    // A box wider in proportion than the picture is limited by height, otherwise by width. A 400 ×
    // 200 picture in a 300 × 300 box is limited by width: 300 × 150, placed at (0, 75). A 100 × 50
    // picture keeps its size and lands at (100, 125).
    if (box.height() > 0 && box.width() / box.height() > picture.width() / picture.height()) {
        height = ch;
        width = ch * picture.width() / picture.height();
    } else {
        width = cw;
        height = cw * picture.height() / picture.width();
    }
    return QRectF((box.width() - width) / 2, (box.height() - height) / 2, width, height);
}

// The picture's TIFF data, made when a reader asks for it.
class GXWizardImageMimeData final : public QMimeData
{
public:
    GXWizardImageMimeData(const QImage& image, const QString& dataRef)
        : m_picture(image)
        , m_ref(dataRef)
    {
    }

    QStringList formats() const override
    {
        QStringList types{QStringLiteral("image/tiff")};
        if (!m_ref.isEmpty())
            types << QStringLiteral("text/uri-list");
        return types;
    }

    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == QLatin1String("image/tiff")) {
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            m_picture.save(&buffer, "TIFF");
            return data;
        }
        // A URI list ends each entry with CR LF, even a single one.
        if (mimeType == QLatin1String("text/uri-list") && !m_ref.isEmpty())
            return QByteArray(m_ref.toUtf8() + "\r\n");
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    // A shared copy taken at construction, so a picture set on the view during a drag does not
    // change what is delivered.
    QImage m_picture;
    QString m_ref;
};

} // namespace

GXWizardImageView::GXWizardImageView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the open hand could not
    // follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

GXWizardImageView::~GXWizardImageView() = default;

// ---- Values ----------------------------------------------------------------------------

void GXWizardImageView::setImage(const QImage& image)
{
    // The cache key identifies the pixel data, so setting the same shared image again keeps the
    // tinted copy. An equal picture loaded separately has another key and counts as new.
    if (image.cacheKey() == m_image.cacheKey() && image.size() == m_image.size())
        return;
    m_image = image;
    // A null image marks the tinted copy as stale; tintedImage() builds it again at the next need.
    m_tintedImage = QImage();
    update();
}

void GXWizardImageView::setTintColor(const QColor& color)
{
    if (color == m_tintColor)
        return;
    m_tintColor = color;
    m_tintedImage = QImage();
    update();
}

QImage GXWizardImageView::tintedImage()
{
    if (m_tintedImage.isNull() && !m_image.isNull()) {
        // The conversion gives QPainter a format it can draw on, which an indexed picture, for
        // example, is not.
        QImage tinted = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (m_tintColor.isValid()) {
            QPainter painter(&tinted);
            // Source-atop keeps the picture's own alpha: transparent areas stay clear, and an
            // opaque tint replaces every colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(tinted.rect(), m_tintColor);
        }
        m_tintedImage = tinted;
    }
    return m_tintedImage;
}

QImage GXWizardImageView::displayedImage()
{
    return m_tintColor.isValid() ? tintedImage() : m_image;
}

void GXWizardImageView::setScaleToFit(bool fit)
{
    if (fit == m_scaleToFit)
        return;
    m_scaleToFit = fit;
    // Fit mode goes with level −1 and zoomed mode with level 0 or more. This switch jumps to its
    // level without animation. setScaleLevel() does not touch m_scaleToFit, so leave fit mode here
    // before choosing a level.
    if (fit) {
        m_offset = QPointF();
        m_scaleLevel = -1;
    } else {
        m_scaleLevel = 0;
    }
    update();
}

// Stores the offset as given. The mouse and wheel handlers pass theirs through clampedOffset()
// first; another caller must do its own limiting.
void GXWizardImageView::setOffset(const QPointF& offset)
{
    m_offset = offset;
    update();
}

QImage GXWizardImageView::checkeredBackgroundTile()
{
    // Grey squares at (0, 0) and (16, 16) of the y-up tile: bottom-left and
    // top-right, which in rows from the top are the lower-left and
    // upper-right quarters.
    QImage tile(32, 32, QImage::Format_RGB32);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    const QColor grey = QColor::fromRgbF(0.66f, 0.66f, 0.66f);
    painter.fillRect(QRect(0, 16, 16, 16), grey);
    painter.fillRect(QRect(16, 0, 16, 16), grey);
    return tile;
}

void GXWizardImageView::setLabel(const QString& richText)
{
    m_label = richText;
    m_labelImage = QImage();
    if (!richText.isEmpty()) {
        QTextDocument text;
        text.setDocumentMargin(0);
        text.setHtml(richText);
        // Narrowed to the width the text really uses, so that centring the image also centres the
        // text.
        text.setTextWidth(text.idealWidth());
        const QSizeF size = text.size();
        // Text without any extent leaves m_labelImage null: nothing is drawn and labelRect() is
        // empty.
        if (size.width() >= 1 && size.height() >= 1) {
            // Drawn at twice its size so that it stays sharp when scaled.
            QImage image(QSize(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2))),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Set before painting, so the painter works in text units. A text of 50 × 20 gets 100
            // × 40 pixels, while its device-independent size, which labelRect() uses, stays 50 ×
            // 20.
            image.setDevicePixelRatio(2);
            QPainter painter(&image);
            text.drawContents(&painter);
            painter.end();
            m_labelImage = image;
        }
    }
    update();
}

QRectF GXWizardImageView::labelRect() const
{
    if (m_labelImage.isNull())
        return {};
    const QRectF fit = fitRect();
    const QSizeF own = m_labelImage.deviceIndependentSize();
    // The label keeps at least 12 points free on each side of the picture and is never enlarged.
    // With a fit 200 wide, a 300 × 60 label shrinks to 176 × 35.2. A fit narrower than the inset
    // gives width 0.
    const double width = std::max(0.0, std::min(fit.width() - kWizardLabelInset, own.width()));
    const double height = own.width() > 0 ? own.height() * width / own.width() : 0;
    return QRectF(fit.center().x() - width / 2, fit.center().y() - height / 2, width, height);
}

QList<QWidget*> GXWizardImageView::controlSubviews() const
{
    QList<QWidget*> views;
    // A QPointer turns null when its widget is destroyed, so deleted controls drop out without the
    // caller telling the view.
    for (const QPointer<QWidget>& view : m_controlSubviews) {
        if (view)
            views << view.data();
    }
    return views;
}

void GXWizardImageView::setControlSubviews(const QList<QWidget*>& views)
{
    m_controlSubviews.clear();
    for (QWidget* view : views)
        m_controlSubviews << QPointer<QWidget>(view);
}

void GXWizardImageView::setAnimatableSrcRect(const std::optional<QRectF>& rect)
{
    m_animatableSrcRect = rect;
    update();
}

// ---- Geometry --------------------------------------------------------------------------

QRectF GXWizardImageView::fitRectForViewBounds(const QRectF& bounds) const
{
    if (m_image.isNull())
        return bounds;
    return wizardFitRect(QSizeF(m_image.size()), bounds.size()).translated(bounds.topLeft());
}

QSizeF GXWizardImageView::drawImageSizeForScaleLevel(int level) const
{
    if (m_image.isNull())
        return {};
    const QRectF fit = fitRect();
    const double w = m_image.width();
    const double h = m_image.height();
    // The visible share k shrinks as the level rises; one factor for both sides keeps the
    // picture's proportions. A 1200 × 600 picture fitted into 600 × 300 has m = 0.005. Level 0
    // then gives k = 0.005 + 4 × 0.995 / 6 ≈ 0.668, so 802 × 401 is visible; level 3 gives about
    // 0.171, so 205 × 102.5.
    const double m = 0.01 * std::max(fit.width() / w, fit.height() / h);
    const double k = m + (4 - level) * (1 - m) / 6;
    return QSizeF(w * k, h * k);
}

QRectF GXWizardImageView::srcRectForScaleLevel(int level, const QSizeF& imageSize) const
{
    const QSizeF visible = drawImageSizeForScaleLevel(level);
    // Centred first, then moved against the offset: shifting the window left makes the picture
    // appear further right. For 1200 units with 802 visible, an offset of 100 starts the source at
    // 199 − 100 = 99.
    return QRectF((imageSize.width() - visible.width()) / 2 - m_offset.x(),
                  (imageSize.height() - visible.height()) / 2 - m_offset.y(), visible.width(), visible.height());
}

QRectF GXWizardImageView::currentSourceRect()
{
    const QImage shown = displayedImage();
    QRectF source;
    // An animated rectangle wins in both modes. Without one, fit mode shows the whole picture and
    // does not consult the level.
    if (m_scaleToFit && !m_animatableSrcRect)
        source = QRectF(QPointF(0, 0), QSizeF(shown.size()));
    else if (m_animatableSrcRect)
        source = *m_animatableSrcRect;
    else
        source = srcRectForScaleLevel(m_scaleLevel, QSizeF(shown.size()));
    // Cut down to whole picture pixels: a height of 102.5 becomes 102.
    return QRectF(std::floor(source.x()), std::floor(source.y()), std::floor(source.width()),
                  std::floor(source.height()));
}

double GXWizardImageView::panScale() const
{
    const QRectF fit = fitRect();
    const QSizeF visible = currDrawImageSize();
    if (fit.width() <= 0 || fit.height() <= 0)
        return 0;
    // With 802 × 401 units visible over 600 × 300 points the scale is about 1.337, so moving the
    // mouse by 30 points pans some 40 units and the picture stays under the pointer. An empty fit
    // gives 0, so that mouse movement adds nothing.
    return std::min(visible.width() / fit.width(), visible.height() / fit.height());
}

QPointF GXWizardImageView::offsetLimit() const
{
    const QSizeF visible = currDrawImageSize();
    // At this offset an edge of the picture meets the edge of the visible part: (1200 − 802) / 2 =
    // 199 puts the source's left side at 0.
    return QPointF((m_image.width() - visible.width()) / 2, (m_image.height() - visible.height()) / 2);
}

QPointF GXWizardImageView::clampedOffset(const QPointF& offset) const
{
    const QPointF limit = offsetLimit();
    // std::clamp requires the lower bound not to exceed the upper one; the absolute values ensure
    // that whatever the limit's sign.
    return QPointF(std::clamp(offset.x(), -std::abs(limit.x()), std::abs(limit.x())),
                   std::clamp(offset.y(), -std::abs(limit.y()), std::abs(limit.y())));
}

// ---- Zoom ------------------------------------------------------------------------------

void GXWizardImageView::setScaleLevel(int level)
{
    if (level == m_scaleLevel)
        return;
    const QImage shown = displayedImage();
    const QSizeF size(shown.size());
    // Taken before the level and the offset change, because srcRectForScaleLevel() reads m_offset.
    // Level −1 starts from the whole picture, as fit mode shows it.
    const QRectF start = m_scaleLevel == -1 ? QRectF(QPointF(0, 0), size) : srcRectForScaleLevel(m_scaleLevel, size);
    m_scaleLevel = level;
    // Each new level begins centred. The end rectangle below is computed with this zero offset.
    m_offset = QPointF();
    if (!m_zoomAnimation) {
        // One animation at a time: a change while it runs is shown when it
        // has ended.
        const QRectF end = srcRectForScaleLevel(level, size);
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(kZoomAnimationMilliseconds);
        animation->setEasingCurve(QEasingCurve::Linear);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // Start and end are captured by value, so a level change during the run does not bend the
        // path already under way.
        connect(animation, &QVariantAnimation::valueChanged, this, [this, start, end](const QVariant& value) {
            const double p = value.toDouble();
            setAnimatableSrcRect(QRectF(start.x() + (end.x() - start.x()) * p, start.y() + (end.y() - start.y()) * p,
                                        start.width() + (end.width() - start.width()) * p,
                                        start.height() + (end.height() - start.height()) * p));
        });
        connect(animation, &QVariantAnimation::finished, this,
                [this, animation] { zoomAnimationEnded(animation); });
        m_zoomAnimation = animation;
        // Set before the animation starts, so that the first paint still shows the old view and
        // not the new level.
        m_animatableSrcRect = start;
        animation->start();
    }
    update();
}

void GXWizardImageView::zoomAnimationEnded(QVariantAnimation* animation)
{
    if (animation == m_zoomAnimation) {
        m_zoomAnimation = nullptr;
        // Hands the choice back to the current mode and level, which may have changed while the
        // animation ran.
        m_animatableSrcRect.reset();
    }
    // This runs inside the animation's own finished signal, so deletion waits until control is
    // back in the event loop.
    animation->deleteLater();
    update();
}

// ---- Drawing ---------------------------------------------------------------------------

void GXWizardImageView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QImage shown = displayedImage();
    const QRectF fit = fitRect();
    // Aligned to the backing pixels.
    const double ratio = devicePixelRatioF();
    // Position and size are rounded in device pixels and converted back: at a ratio of 1.5, x =
    // 10.5 is 15.75 pixels, goes to 16 and returns as about 10.67.
    const QRectF destination(std::round(fit.x() * ratio) / ratio, std::round(fit.y() * ratio) / ratio,
                             std::round(fit.width() * ratio) / ratio, std::round(fit.height() * ratio) / ratio);
    if (!shown.isNull()) {
        if (m_drawCheckeredBackground)
            painter.fillRect(destination, QBrush(checkeredBackgroundTile()));
        const QRectF source = currentSourceRect();
        // The source is y up; the picture's rows run down.
        const QRectF rows(source.x(), shown.height() - source.y() - source.height(), source.width(), source.height());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        // Magnified pixels stay sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(destination, shown, rows);
        // Smoothing comes back for the label, which is drawn from a double-size image.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    // Drawn even without a picture; fitRect() is then the whole widget, and the label is centred
    // in that.
    if (!m_labelImage.isNull())
        painter.drawImage(labelRect(), m_labelImage);
}

// ---- Mouse and keys ----------------------------------------------------------------------

void GXWizardImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    m_pressPoint = event->position();
    // Moves are measured from these press values and not from the previous move, so dragging past
    // the limit and back returns to the same place.
    m_pressOffset = m_offset;
    m_pressScale = panScale();
    m_pressLimit = offsetLimit();
    // A press beside the picture is still tracked for focus on release, but mouseMoveEvent()
    // ignores its movement.
    m_pressInside = fitRect().contains(m_pressPoint);
    if (m_pressInside)
        updateCursor(m_pressPoint);
    event->accept();
}

void GXWizardImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (!m_tracking || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(point);
        return;
    }
    if (!m_pressInside)
        return;
    // The view's y runs down; the offset's runs up.
    const QPointF moved(point.x() - m_pressPoint.x(), m_pressPoint.y() - point.y());
    setOffset(clampedOffset(m_pressOffset + moved * m_pressScale));
    if (m_scaleToFit && !m_tintColor.isValid() && QLineF(m_pressPoint, point).length() > kDragOutThreshold) {
        // Cleared before the drag runs, so that further moves of the same press only set the
        // cursor and cannot start a second drag.
        m_tracking = false;
        // The picture fitted, up or down, into 128 × 128, from the view's
        // centre less 64 points.
        QSizeF dragSize(kWizardDragSide, kWizardDragSide);
        if (!m_image.isNull())
            dragSize = QSizeF(m_image.size()).scaled(dragSize, Qt::KeepAspectRatio);
        const QRectF box(QPointF(), dragSize);
        const QPointF corner = QRectF(rect()).center() - QPointF(kWizardDragSide / 2, kWizardDragSide / 2);
        const QRectF frame(corner, box.size());
        QMimeData* data = makeMimeData();
        // Whoever runs the drag takes charge of the data: QDrag owns it after setMimeData(), and a
        // custom starter receives the bare pointer, of which the view keeps no copy.
        if (m_dragStarter) {
            m_dragStarter(data, m_image, frame);
        } else {
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            if (!m_image.isNull()) {
                drag->setPixmap(QPixmap::fromImage(
                    m_image.scaled(box.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                // Keeps the pointer where it was relative to the frame. In a 600 × 400 view the
                // frame starts at (236, 136), so a press at the centre gives the hot spot (64,
                // 64).
                drag->setHotSpot((m_pressPoint - frame.topLeft()).toPoint());
            }
            drag->exec(Qt::CopyAction);
        }
        // With tracking off, the release handler will not report this press, so it is done here. A
        // view that already has the focus gets no focus-in event and must emit the signal itself;
        // otherwise setFocus() leads to focusInEvent().
        if (hasFocus())
            emit willBecomeFirstResponder(true);
        else
            setFocus(Qt::MouseFocusReason);
    }
}

void GXWizardImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    // Comes after tracking has ended, or the closed hand would stay.
    updateCursor(event->position());
    if (hasFocus())
        emit willBecomeFirstResponder(true);
    else
        setFocus(Qt::MouseFocusReason);
}

void GXWizardImageView::wheelEvent(QWheelEvent* event)
{
    if (!m_scaleToFit && !m_tintColor.isValid()) {
        // Pixel deltas are used as they come when the device supplies them; otherwise angles
        // become notches. One notch of 120 at a pan scale of 1.337 moves the offset by 1 × 1.337 ×
        // 5 ≈ 6.7 units.
        const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / kWizardWheelNotch
                                                           : QPointF(event->pixelDelta());
        const double s = panScale();
        setOffset(clampedOffset(m_offset + QPointF(delta.x() * s * kWizardWheelFactor,
                                                   -delta.y() * s * kWizardWheelFactor)));
    }
    // The base class ignores the event, so it goes on to the parent even after a pan.
    QWidget::wheelEvent(event);
}

void GXWizardImageView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is not owned: m_menu turns null when it is destroyed elsewhere.
    if (!m_menu || m_tintColor.isValid())
        return;
    m_menu->popup(event->globalPos());
}

void GXWizardImageView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    emit willBecomeFirstResponder(true);
}

void GXWizardImageView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    emit willBecomeFirstResponder(false);
}

void GXWizardImageView::updateCursor(const QPointF& position)
{
    if (m_scaleToFit) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // Checked before the hover test, so the closed hand stays while a drag runs over a control or
    // off the picture.
    if (m_tracking) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    bool overControl = false;
    for (QWidget* control : controlSubviews()) {
        // The controls share this view's parent and their geometry is in its coordinates, so the
        // pointer is mapped there first.
        if (control->isVisible() && control->geometry().contains(mapToParent(position).toPoint()))
            overControl = true;
    }
    setCursor(!overControl && fitRect().contains(position) ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void GXWizardImageView::setContextMenu(QMenu* menu)
{
    m_menu = menu;
}

QMimeData* GXWizardImageView::makeMimeData() const
{
    return new GXWizardImageMimeData(m_image, m_dataRef);
}
