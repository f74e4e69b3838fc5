/*
 * Shows one picture from a list, or a looping GIF or MP4 animation, with overlay buttons and a
 * loading indicator on top. The content setters stop the old animation, replace the content and
 * finish with setLoading(false, 0), which goes through setImageIndex to start the frames and
 * repaint. image() picks the current frame or list entry, and paintEvent draws it under the veil,
 * the indicator and the border. A non-empty animation path decides which of the two sources
 * counts, so the setters clear the other one. Clicks and button presses leave as signals, while
 * navigation is reported to the delegate.
 */
#include "Sources/Controls/GXPreviewImageView.h"

#include "Platform/Media/AnimationFrames.h"
#include "Sources/Controls/ControlsLogging.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The radius runs to the middle of the stroke: 18 with a width of 7 covers 14.5 to 21.5 points
// from the centre.
constexpr double kPreviewRingRadius = 18;
constexpr double kPreviewRingWidth = 7;
constexpr double kPreviewDiscRadius = 23;
constexpr int kPreviewButtonSide = 30;
constexpr int kPreviewButtonMargin = 12;
constexpr int kPreviewPaintBandRows = 32;
const char* const kPreviewHideMark = "gxSuppressed";

// One of the bundle's pictures, taking its "@2x" file where a device pixel
// ratio above 1 asks for it; a missing picture is reported once per name.
QImage previewBundlePicture(const QString& name, double ratio)
{
    // Shared by all previews and unlocked, so calls must stay on one thread. The key includes
    // "@2x", which keeps the two sizes of a name apart.
    static QHash<QString, QImage> previewPictureCache;
    const bool doubled = ratio > 1;
    const QString key = doubled ? name + QStringLiteral("@2x") : name;
    const auto cached = previewPictureCache.constFind(key);
    if (cached != previewPictureCache.constEnd())
        return *cached;
    QString path = doubled ? GXWorkspace::pathForImageResource(key) : QString();
    QImage picture;
    if (!path.isEmpty()) {
        picture = QImage(path);
        // Marks the file as double density, so a picture of 56 pixels measures 28 points.
        picture.setDevicePixelRatio(2);
    }
    // Reached for a ratio of 1, and also when the "@2x" file is missing or unreadable; the plain
    // picture is then stored under the "@2x" key.
    if (picture.isNull()) {
        path = GXWorkspace::pathForImageResource(name);
        picture = path.isEmpty() ? QImage() : QImage(path);
    }
    if (picture.isNull())
        qCWarning(lcControls) << "the preview picture" << name << "is missing from the bundle";
    // A null picture is stored as well, which prevents a repeated search and a repeated warning
    // for the same key.
    previewPictureCache.insert(key, picture);
    return picture;
}

// An overlay button's picture at 1x and 2x, for the normal or the pressed
// look.
QIcon previewButtonIcon(const QString& name, bool pressed)
{
    const QString full = pressed ? name + QStringLiteral("_pressed") : name;
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        const QImage picture = previewBundlePicture(full, ratio);
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

QToolButton* makePreviewButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus where it was, so the arrow keys keep working in
    // a focused preview.
    button->setFocusPolicy(Qt::NoFocus);
    const QIcon normal = previewButtonIcon(name, false);
    const QIcon pressed = previewButtonIcon(name, true);
    button->setIcon(normal);
    // The icon is swapped by hand on press and release. The lambdas hold their own copies of the
    // icons, and the connections end with the button.
    QObject::connect(button, &QToolButton::pressed, button, [button, pressed] { button->setIcon(pressed); });
    QObject::connect(button, &QToolButton::released, button, [button, normal] { button->setIcon(normal); });
    button->setIconSize(QSize(kPreviewButtonSide - 2, kPreviewButtonSide - 2));
    button->setFixedSize(kPreviewButtonSide, kPreviewButtonSide);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

QColor previewWarmColor(double alpha)
{
    QColor color = ColorAdditions::warmHighlightColor();
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

GXPreviewImageView::GXPreviewImageView(QWidget* parent)
    : QWidget(parent)
    , m_animationTimer(new QTimer(this))
{
    // Without a focus policy a click would not give the view the focus, and keyPressEvent would
    // see no arrow keys.
    setFocusPolicy(Qt::ClickFocus);
    // Frames can differ in length, so each timeout starts the timer anew with the next frame's
    // duration.
    m_animationTimer->setSingleShot(true);
    connect(m_animationTimer, &QTimer::timeout, this, [this] { showNextAnimationFrame(); });
}

void GXPreviewImageView::makeOverlayButtons()
{
    // The four buttons are made together and once. Testing the zoom button therefore stands for
    // all of them, here and in updateControlButtonsLayout.
    if (m_zoomButton)
        return;
    m_zoomButton = makePreviewButton(this, QStringLiteral("zoom"));
    m_downloadButton = makePreviewButton(this, QStringLiteral("download"));
    m_editButton = makePreviewButton(this, QStringLiteral("edit"));
    m_playButton = makePreviewButton(this, QStringLiteral("animation_preview"));
    connect(m_zoomButton, &QToolButton::clicked, this, [this] { emit zoomButtonPressed(this); });
    connect(m_downloadButton, &QToolButton::clicked, this, [this] { emit downloadItemButtonPressed(this); });
    connect(m_editButton, &QToolButton::clicked, this, [this] { emit editButtonPressed(this); });
    connect(m_playButton, &QToolButton::clicked, this, [this] { emit playButtonPressed(this); });
    updateControlButtonsLayout();
}

void GXPreviewImageView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit mouseEntered(this);
}

void GXPreviewImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit mouseExited(this);
}

void GXPreviewImageView::setButtonSuppressed(QToolButton* button, bool suppressed)
{
    // Stores a mark on the button and changes nothing visible yet; the next
    // updateControlButtonsLayout reads it.
    if (button)
        button->setProperty(kPreviewHideMark, suppressed);
}

bool GXPreviewImageView::isButtonSuppressed(const QToolButton* button)
{
    return button && button->property(kPreviewHideMark).toBool();
}

void GXPreviewImageView::updateControlButtonsLayout()
{
    if (!m_zoomButton)
        return;
    // The figure is y up: y 12 lies near the bottom edge.
    const int right = width();
    // Qt counts y downwards, so the bottom margin is subtracted: a view 200 high puts the row at
    // 200 - 12 - 30 = 158.
    const int bottomRow = height() - kPreviewButtonMargin - kPreviewButtonSide;
    if (m_disableArrows)
        m_zoomButton->hide();
    else
        m_zoomButton->move(right - kPreviewButtonSide - kPreviewButtonMargin, bottomRow);
    // The play button needs both: no suppression mark on it and an allowed animation preview. It
    // sits in the top right corner, above the zoom button.
    const bool playHidden = isButtonSuppressed(m_playButton) || !m_allowAnimationPreview;
    m_playButton->setVisible(!playHidden);
    if (!playHidden)
        m_playButton->move(right - kPreviewButtonSide - kPreviewButtonMargin, kPreviewButtonMargin);
    m_zoomButton->show();
    m_zoomButton->setEnabled(!m_loading);
    m_downloadButton->setEnabled(!m_loading);
    m_downloadButton->setVisible(!isButtonSuppressed(m_downloadButton));
    m_editButton->setVisible(!isButtonSuppressed(m_editButton));
    m_zoomButton->setVisible(!isButtonSuppressed(m_zoomButton));
    // Asks isHidden, not isVisible, because isVisible is false for every child while the view
    // itself is not on screen, and the layout also runs then.
    QToolButton* first = !m_downloadButton->isHidden() ? m_downloadButton
                         : !m_editButton->isHidden()   ? m_editButton
                                                       : nullptr;
    if (first)
        first->move(kPreviewButtonMargin, bottomRow);
}

void GXPreviewImageView::setHighlight(bool highlight)
{
    m_highlight = highlight;
    updateControlButtonsLayout();
}

void GXPreviewImageView::setAnimating(bool animating)
{
    m_animating = animating;
    updateControlButtonsLayout();
}

void GXPreviewImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateControlButtonsLayout();
}

void GXPreviewImageView::stopAnimation()
{
    // The timer stops before the frames go. The path is left alone, so each setter must set or
    // clear it itself.
    m_animationTimer->stop();
    m_animationFrames.clear();
    m_animationDurations.clear();
    m_animationFrame = 0;
}

bool GXPreviewImageView::isAnimationPlaying() const
{
    return m_animationTimer->isActive();
}

void GXPreviewImageView::showNextAnimationFrame()
{
    if (m_animationFrames.isEmpty())
        return;
    // The end of the animation starts it again: an endless loop.
    m_animationFrame = (m_animationFrame + 1) % int(m_animationFrames.size());
    // Frames and durations are appended in pairs, so the 100 ms default is just a fallback for a
    // missing entry.
    m_animationTimer->start(m_animationDurations.value(m_animationFrame, 100));
    update();
}

void GXPreviewImageView::setAnimatedImagePath(const QString& path)
{
    // Setting the same path again leaves a running animation undisturbed. The other setters clear
    // the path, so the same file can be loaded again after them.
    if (path == m_animatedImagePath)
        return;
    stopAnimation();
    m_animatedImagePath = path;
    m_images.clear();
    const QString extension = path.section(QLatin1Char('.'), -1).toLower();
    // Starts as a failure with an empty message, so an extension other than gif or mp4 gives no
    // frames and no warning, while a failed read logs its own message.
    Result<AnimationFrames> frames = Result<AnimationFrames>::failure(QString());
    if (extension == QLatin1String("gif"))
        frames = AnimationFrames::readGIF(path);
    else if (extension == QLatin1String("mp4"))
        frames = AnimationFrames::readMovie(path);
    if (frames) {
        for (const AnimationFrames::Frame& frame : frames.value().frames) {
            m_animationFrames << frame.image;
            m_animationDurations << frame.durationMilliseconds;
        }
    } else if (!frames.error().isEmpty()) {
        qCWarning(lcControls).noquote() << frames.error();
    }
    // Must follow the filling of the lists: setImageIndex, called from here, starts the timer only
    // if there are frames.
    setLoading(false, 0);
    m_allowAnimationPreview = true;
}

void GXPreviewImageView::setImagesList(const QList<QImage>& images)
{
    stopAnimation();
    m_animatedImagePath.clear();
    // The image index is kept, so a caller that wants the first picture of the new list has to set
    // index 0.
    m_images = images;
    setLoading(false, 0);
}

QImage GXPreviewImageView::imageAtIndex(unsigned index) const
{
    // Animation frames are not reachable by index; the result is null, without a warning.
    if (!m_animatedImagePath.isEmpty())
        return QImage();
    if (index >= unsigned(m_images.size())) {
        qCWarning(lcControls, "image index %u out of bounds [0...%lld]", index, qlonglong(m_images.size()) - 1);
        return QImage();
    }
    return m_images.at(index);
}

void GXPreviewImageView::setImage(const QImage& image)
{
    stopAnimation();
    m_animatedImagePath.clear();
    m_images.clear();
    // A null image leaves the list empty, which clears the view.
    if (!image.isNull())
        m_images << image;
    setLoading(false, 0);
}

QImage GXPreviewImageView::image() const
{
    // With an animation path set, the list is not consulted. If the file gave no frames, value()
    // returns a null image and no picture is painted.
    if (!m_animatedImagePath.isEmpty())
        return m_animationFrames.value(m_animationFrame);
    // An index past the end gives a null picture, since setImageIndex stores any number unchecked.
    return m_imageIndex < unsigned(m_images.size()) ? m_images.at(m_imageIndex) : QImage();
}

void GXPreviewImageView::setImageIndex(unsigned index)
{
    // This is where an animation first starts. A timer that is already active is left alone, so
    // repeated calls do not stretch the current frame.
    m_imageIndex = index;
    // An animated preview plays while it is shown.
    if (!m_animationFrames.isEmpty() && !m_animationTimer->isActive())
        m_animationTimer->start(m_animationDurations.value(m_animationFrame, 100));
    update();
}

unsigned GXPreviewImageView::newIndexForNavigationButtonForward(bool forward) const
{
    // An empty list keeps index 0: there is no last picture to wrap to.
    const unsigned count = unsigned(m_images.size());
    if (count == 0)
        return 0;
    if (forward)
        return m_imageIndex + 1 >= count ? 0 : m_imageIndex + 1;
    // Index 0 wraps to the last picture. With three pictures, 1 gives 0 and 0 gives 2; a stale
    // index of 5 also gives 2, not 4.
    return m_imageIndex == 0 || m_imageIndex > count ? count - 1 : m_imageIndex - 1;
}

void GXPreviewImageView::navigationButton(int tag)
{
    unsigned index = m_imageIndex;
    // Tag 102 steps forward and 101 back. Another tag keeps the index, but the delegate is still
    // called, after the index has been stored.
    if (tag == 102)
        index = newIndexForNavigationButtonForward(true);
    else if (tag == 101)
        index = newIndexForNavigationButtonForward(false);
    setImageIndex(index);
    if (m_delegate)
        m_delegate->previewImageViewDidChangeImageIndex(this, index, m_representedObject);
}

double GXPreviewImageView::loadingFraction(double percentage)
{
    // Keeps the fractional part above 1, so a steadily growing value goes round again: 1.25 gives
    // 0.25 and 2 gives 0. Exactly 1 stays 1, which paintLoading draws as a full ring.
    if (percentage > 1) {
        double whole = 0;
        return std::modf(percentage, &whole);
    }
    return percentage;
}

std::array<double, 3> GXPreviewImageView::dotRadii(double fraction)
{
    const double v = 2 * fraction;
    std::array<double, 3> radii{};
    for (int i = 0; i < 3; ++i) {
        // The dots run through the same wave a third apart, the left one first. A dot grows while
        // p rises to 0.5 and shrinks after it, and the clamp keeps the radius between 2 and 4.5.
        // For a fraction of 0.25, v is 0.5 and p is about 0.507, 0.173 and -0.16, giving radii of
        // about 4.47, 2.87 and 2.
        const double p = (2.0 - i) / 3.0 + v - 0.66;
        const double t = p > 0.5 ? 1 - p : p;
        radii[i] = std::max(t, 0.0) * 5 + 2;
    }
    return radii;
}

void GXPreviewImageView::setLoading(bool loading, double percentage)
{
    m_loading = loading;
    m_loadingPercentage = loadingFraction(percentage);
    // The end of loading goes through setImageIndex, so that an animation waiting with its frames
    // begins to play.
    if (!loading)
        setImageIndex(m_imageIndex);
    // The zoom and download buttons are enabled or disabled by the loading state, so the layout
    // has to follow it.
    updateControlButtonsLayout();
    update();
}

void GXPreviewImageView::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    // An invalid colour removes the border by setting its width to 0.
    m_borderWidth = color.isValid() ? 2.0 : 0.0;
    update();
}

void GXPreviewImageView::setLayerBackgroundColor(const QColor& color)
{
    m_layerBackground = color;
    update();
}

void GXPreviewImageView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void GXPreviewImageView::setDisabledView(bool disabled)
{
    m_opacity = disabled ? 0.3 : 1.0;
    update();
}

void GXPreviewImageView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    const QRectF bounds = rect();
    // The opacity is set before this save and so outlasts the restore, dimming the indicator and
    // the border too. The rounded clip is set after it and ends with the restore.
    painter.save();
    // Square corners need no clip: the picture and the veil fill the bounds
    // exactly, and an antialiased clip path would take every picture off the
    // raster engine's rectangle-clipped paths.
    if (m_cornerRadius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(shape);
    }
    if (m_layerBackground.isValid())
        painter.fillRect(bounds, m_layerBackground);
    const QImage picture = image();
    if (!picture.isNull()) {
        // The picture is scaled in bands of a few dozen rows. The raster
        // engine hands a taller scaled fill to its worker threads and waits
        // for them; on a busy machine that wait, not the scaling, is most of
        // a frame. The bands give the same pixels, drawn on this thread.
        const int rows = height();
        for (int top = 0; top < rows; top += kPreviewPaintBandRows) {
            // Each band needs its own save and restore: band clips intersect the current clip, and
            // without the restore the second band would meet the first and leave nothing. A view
            // 100 high is drawn in bands of 32, 32, 32 and 4 rows.
            painter.save();
            painter.setClipRect(QRect(0, top, width(), std::min(kPreviewPaintBandRows, rows - top)), Qt::IntersectClip);
            painter.drawImage(bounds, picture);
            painter.restore();
        }
    }
    if (showsVeil())
        painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, 0.7f));
    painter.restore();
    if (m_loading)
        paintLoading(painter);
    if (m_borderColor.isValid() && m_borderWidth > 0) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // Insets the outline by half its width. A border of 2 moves in by 1 and lies wholly inside
        // the view, where its outer half would otherwise be cut off.
        const double half = m_borderWidth / 2;
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), m_cornerRadius, m_cornerRadius);
    }
}

void GXPreviewImageView::paintLoading(QPainter& painter) const
{
    const QPointF centre(width() * 0.5, height() * 0.5);
    const double fraction = m_loadingPercentage;
    // A known progress draws the ring and ends here. Otherwise the spinner picture is used if it
    // is switched on, and the three dots if not.
    if (!m_indeterminate) {
        const QRectF ring(centre.x() - kPreviewRingRadius, centre.y() - kPreviewRingRadius, 2 * kPreviewRingRadius,
                          2 * kPreviewRingRadius);
        painter.setBrush(Qt::NoBrush);
        // The faint full ring stays visible as the track, also at a fraction of 0. Flat caps keep
        // the arc from reaching past its angles.
        painter.setPen(QPen(previewWarmColor(0.2), kPreviewRingWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(ring);
        if (fraction > 0) {
            // The ring's path starts at three o'clock and runs anticlockwise;
            // the stroke covers its last `fraction`.
            painter.setPen(QPen(previewWarmColor(1), kPreviewRingWidth, Qt::SolidLine, Qt::FlatCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. A
            // fraction of 0.25 starts at 0.75 × 360 × 16 = 4320, six o'clock, and spans 1440,
            // ending at three o'clock.
            if (fraction >= 1)
                painter.drawEllipse(ring);
            else
                painter.drawArc(ring, qRound((1 - fraction) * 360 * 16), qRound(fraction * 360 * 16));
        }
        return;
    }
    if (m_spinnerAnimation) {
        const QImage spinner =
            previewBundlePicture(QStringLiteral("ai_generate_progress"), painter.device()->devicePixelRatio());
        if (spinner.isNull())
            return;
        painter.save();
        painter.translate(centre);
        // A turn of (1 − fraction) × 2π, anticlockwise as the figure is y up.
        painter.rotate(-(1 - fraction) * 360);
        // The painter's origin now lies at the centre, so the box is shifted back by it. In a view
        // of 100 by 100 the box of 84 by 84 starts at (-42, -42) and turns about its own middle.
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        painter.drawImage(box.translated(-centre), spinner);
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tintBackground ? previewWarmColor(0.2) : QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.52f));
    painter.drawEllipse(centre, kPreviewDiscRadius, kPreviewDiscRadius);
    painter.setBrush(previewWarmColor(1));
    const std::array<double, 3> radii = dotRadii(fraction);
    // The outer dots reach at most 10 + 4.5 = 14.5 points from the centre, well within the disc of
    // 23.
    const double offsets[] = {-10, 0, 10};
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(centre + QPointF(offsets[i], 0), radii[i], radii[i]);
}

void GXPreviewImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Sent on the press, without waiting for the release.
    emit clicked(this);
}

void GXPreviewImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The base handler is not called for the left button, as it would forward to mousePressEvent.
    // A double click thus sends clicked once, for its first press, and then doubleClicked.
    emit doubleClicked(this);
}

void GXPreviewImageView::keyPressEvent(QKeyEvent* event)
{
    // The arrow keys leave the index unchanged and just tell the delegate the direction. They are
    // consumed even without a delegate, so a parent widget does not see them.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        if (m_delegate)
            m_delegate->previewImageViewDidNavigateForward(this, event->key() == Qt::Key_Right);
        return;
    }
    QWidget::keyPressEvent(event);
}
