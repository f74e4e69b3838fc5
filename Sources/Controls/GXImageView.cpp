/*
 * Shows pictures from memory or from files, and adds a clickable view and a tinted icon view.
 * setPath only records the path; the first paint without a picture looks in the shared thumbnail
 * cache and otherwise calls requestThumbnail. A worker reads and shrinks the file, then hands the
 * result to the main thread, which fills the cache and repaints the view if it still shows that
 * path. Until then a placeholder is painted. GXClickImageView paints through the base class and
 * adds focus and the action signal.
 */
#include "Sources/Controls/GXImageView.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/ControlsLogging.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace {

// Thumbnails by "thumb_<path>@<ratio>", costed in kilobytes.
QCache<QString, QImage>& thumbnails()
{
    // QCache drops the least recently used entries once the total cost passes this limit. Limit
    // and costs must stay in the same unit.
    static QCache<QString, QImage> cache(int(GXImageView::kThumbnailCacheBytes / 1024));
    return cache;
}

// The ratio is part of the key, so a view moved to a screen of another density does not pick up a
// thumbnail made for the first one.
QString thumbnailKey(const QString& path, qreal ratio)
{
    return QStringLiteral("thumb_%1@%2").arg(path).arg(ratio);
}

// The file's picture scaled into `pixels` on reading, its proportions kept,
// within the picture limits; null when the file is not a picture.
QImage readThumbnail(const QString& path, const QSize& pixels, qreal ratio)
{
    if (QFileInfo(path).size() > Image::maximumFileSize())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    // The size comes from the file's header, so an oversized picture is refused before its pixels
    // are decoded. The product is taken in 64 bits: 50000 by 50000 would overflow an int. A format
    // that reports no size is refused too.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > Image::maximumPixelCount())
        return QImage();
    // A picture of 4000 by 3000 read for 200 by 200 pixels becomes 200 by 150. For a very narrow
    // picture, or a view without area, a side can fall to 0, which the next step replaces by 1 by
    // 1.
    QSize target = declared.scaled(pixels, Qt::KeepAspectRatio);
    if (target.isEmpty())
        target = QSize(1, 1);
    // Reading only ever shrinks; a smaller picture keeps its own pixels and is enlarged when
    // painted.
    if (target.width() < declared.width())
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    image.setDevicePixelRatio(ratio);
    return image;
}

// The smaller of the two scales wins, so the whole picture fits: 400 by 200 in a 100 by 100 area
// gives scale 0.25 and a 100 by 50 rectangle starting 25 down. Small pictures are enlarged the
// same way.
QRectF fittedRect(const QSizeF& size, const QRectF& area)
{
    if (size.isEmpty())
        return QRectF();
    const double scale = std::min(area.width() / size.width(), area.height() / size.height());
    const QSizeF scaled = size * scale;
    return QRectF(area.center() - QPointF(scaled.width(), scaled.height()) / 2.0, scaled);
}

} // namespace

GXImageView::GXImageView(QWidget* parent, Origin origin)
    : QWidget(parent)
    , m_resizeToFit(origin == Origin::InterfaceFile)
{
}

GXImageView::~GXImageView() = default;

QThreadPool* GXImageView::thumbnailPool()
{
    // A pool of its own, so that slow picture files cannot hold up work in the global pool, and at
    // most two are decoded at a time. It lives until the program ends.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// Views keep what they already show, since each holds its own QImage.
void GXImageView::clearThumbnailCache()
{
    thumbnails().clear();
}

void GXImageView::setPath(const QString& path)
{
    if (path == m_path)
        return;
    QString resolved = path;
    if (!path.isEmpty() && QFileInfo(path).isRelative()) {
        // A relative path is accepted only if it resolves inside the textures folder. A refused
        // one leaves the path empty, so the view shows the placeholder.
        const Result<QString> inside = ApplicationFolders::resolveInside(GXWorkspace::texturesFolder(), path);
        if (!inside) {
            qCWarning(lcControls).noquote() << QStringLiteral("!! Recover from relative path '%1'").arg(path)
                                            << "refused:" << inside.error();
            resolved.clear();
        } else {
            resolved = inside.value();
            qCInfo(lcControls).noquote() << QStringLiteral("!! Recover from relative path '%1'").arg(resolved);
        }
    }
    m_path = resolved;
    // Dropping the old picture is what makes the next paint look for the new one.
    m_image = QImage();
    update();
}

// The path stays as it is. While a picture is set, painting does not look at the cache; setting a
// null one lets the path's thumbnail come back.
void GXImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void GXImageView::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QRectF GXImageView::insetRect() const
{
    return QRectF(rect()).adjusted(m_inset.width(), m_inset.height(), -m_inset.width(), -m_inset.height());
}

void GXImageView::requestThumbnail()
{
    // Each paint without a picture comes here, so the requested path is remembered. It stays set
    // after a failed read, which keeps an unreadable file from being queued at every paint.
    if (m_path.isEmpty() || m_requestedPath == m_path)
        return;
    m_requestedPath = m_path;
    // Ratio and size are read here because the worker must not touch the widget. An inset area of
    // 100 by 80 at ratio 2 asks for 200 by 160 pixels.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (insetRect().size() * ratio).toSize();
    // The worker gets the path, never the view; a late answer for a path the
    // view no longer shows is dropped.
    const QString path = m_path;
    QPointer<GXImageView> view(this);
    // Answers come back to the main thread through an object made there,
    // which outlives every view.
    static QObject* const mainThread = new QObject;
    thumbnailPool()->start([view, path, pixels, ratio] {
        const QImage thumbnail = readThumbnail(path, pixels, ratio);
        if (thumbnail.isNull())
            return;
        // The cache is touched on the main thread alone and so needs no lock. The thumbnail is
        // stored even if the view is gone, for the next view of that path.
        QMetaObject::invokeMethod(mainThread, [view, path, thumbnail, ratio] {
            // The cache takes ownership of the new QImage. Its cost is at least 1, so even a tiny
            // thumbnail counts: 40000 bytes cost 39, and 500 bytes cost 1.
            thumbnails().insert(thumbnailKey(path, ratio), new QImage(thumbnail),
                                std::max<qsizetype>(1, thumbnail.sizeInBytes() / 1024));
            if (view && view->m_path == path) {
                view->m_image = thumbnail;
                view->update();
            }
        }, Qt::QueuedConnection);
    });
}

void GXImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QRectF inset = insetRect();
    if (m_image.isNull() && !m_path.isEmpty()) {
        // Copied out of the cache, as the entry behind the pointer may be evicted by a later
        // insertion. The copy shares its pixels.
        if (const QImage* cached = thumbnails().object(thumbnailKey(m_path, ratio)))
            m_image = *cached;
        else
            requestThumbnail();
    }
    const QSizeF pictureSize = ControlSkin::pointSize(m_image);
    if (m_image.isNull()) {
        QColor placeholder = ColorAdditions::sharpSelectionColor();
        placeholder.setAlphaF(0.8);
        painter.fillRect(inset, placeholder);
    } else if (m_roundedMask) {
        // The oval takes precedence over corner radius, fitting, background and mask image. The
        // picture is stretched to the inset rectangle, whatever its proportions.
        painter.save();
        QPainterPath oval;
        oval.addEllipse(inset);
        painter.setClipPath(oval);
        painter.drawImage(inset, m_image);
        painter.restore();
    } else {
        // Without fitting the picture covers the whole view and the inset plays no part.
        const QRectF drawing = m_resizeToFit ? fittedRect(pictureSize, inset) : QRectF(rect());
        if (m_cornerRadius != 0) {
            // Saved so that the rounded clip ends with this block and does not cut the selection
            // frame drawn below.
            painter.save();
            QPainterPath rounded;
            rounded.addRoundedRect(drawing, m_cornerRadius, m_cornerRadius);
            painter.setClipPath(rounded);
            if (m_fillBackground.isValid())
                painter.fillRect(rect(), m_fillBackground);
            if (m_resizeToFit) {
                painter.drawImage(drawing, m_image);
            } else {
                // A part of the picture with the view's proportions: the
                // middle of a wider picture, the bottom (y up) of a taller one.
                const double aspect = double(width()) / std::max(1, height());
                // The source rectangle counts in image pixels, not points. For a square view a 300
                // by 200 picture gives w = 200 from x = 50; a 200 by 300 one gives h = 200 from y
                // = 100, its lower part.
                const QSizeF px = m_image.size();
                QRectF source;
                if (px.width() / px.height() > aspect) {
                    const double w = aspect * px.height();
                    source = QRectF((px.width() - w) / 2.0, 0, w, px.height());
                } else {
                    const double h = px.width() / aspect;
                    source = QRectF(0, px.height() - h, px.width(), h);
                }
                painter.drawImage(drawing, m_image, source);
            }
            // Painted over the picture and within the same clip, so it gets the rounded corners
            // too.
            if (!m_maskImage.isNull())
                painter.drawImage(drawing, m_maskImage);
            painter.restore();
        } else {
            if (m_fillBackground.isValid())
                painter.fillRect(rect(), m_fillBackground);
            // With square corners nothing is cropped: the whole picture goes into the rectangle,
            // stretched when fitting is off.
            painter.drawImage(drawing, m_image);
            if (!m_maskImage.isNull())
                painter.drawImage(drawing, m_maskImage);
        }
    }
    // Without a picture there is no fitted rectangle to frame.
    if (m_selected && !m_image.isNull()) {
        QColor accent = ColorAdditions::accentColor();
        accent.setAlphaF(0.7);
        painter.setPen(QPen(accent, 2.0));
        painter.setBrush(Qt::NoBrush);
        const QRectF frame = fittedRect(pictureSize, inset);
        if (m_cornerRadius != 0)
            painter.drawRoundedRect(frame, m_cornerRadius, m_cornerRadius);
        else
            painter.drawRect(frame);
    }
}

// ---- GXClickImageView -----------------------------------------------------------------------

GXClickImageView::GXClickImageView(QWidget* parent, Origin origin)
    : GXImageView(parent, origin)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
}

void GXClickImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit action();
    else
        GXImageView::keyPressEvent(event);
}

void GXClickImageView::paintEvent(QPaintEvent* event)
{
    // The base class's painter has ended when this returns, which lets a second one open on the
    // same widget and puts the ring above the picture.
    GXImageView::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        ControlSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius());
    }
}

// A left press is kept from the base class, which would ignore it and let it pass to the parent;
// accepted here, the matching release comes to this view.
void GXClickImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        GXImageView::mousePressEvent(event);
}

void GXClickImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        GXImageView::mouseReleaseEvent(event);
        return;
    }
    // Releasing outside the view cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit action();
}

// ---- GXIconImageView ------------------------------------------------------------------------

GXIconImageView::GXIconImageView(const QString& imageName, QWidget* parent)
    : QWidget(parent)
    , m_imageName(imageName)
{
}

void GXIconImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // Asked for at each paint, so the icon follows the current text colour, view size and screen
    // ratio.
    const Image icon = GXWorkspace::templateImageNamed(m_imageName, ColorAdditions::sharpAlternateTextColor(),
                                                       QSizeF(size()), QStringLiteral("imageView"), ratio);
    if (icon.isNull())
        return;
    const QImage pixels = icon.toQImage(ratio);
    painter.drawImage(fittedRect(ControlSkin::pointSize(pixels), QRectF(rect())), pixels);
}
