/*
 * Shows one page of pictures in a grid and turns clicks, Return and the two side buttons into
 * delegate calls. The buttons do not change the page here; the delegate supplies entries through
 * setItems() and starts a transition itself. A transition is one animation running from 0 to 1:
 * each tick asks for a repaint, and paintEvent() works out both pages' places from its current
 * value. While it runs, clicks on buttons and cells are not reported. Painting and hit testing
 * both use gridMap(), so a click lands on the cell that is seen.
 */
#include "Sources/Controls/GXSlideView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>

GXSlideView::GXSlideView(QWidget* parent)
    : QWidget(parent)
{
    // Without a focus policy the view would get no key events, and Return could not choose a
    // slide.
    setFocusPolicy(Qt::StrongFocus);
    m_prev = new QPushButton(QStringLiteral("‹"), this);
    m_prev->setObjectName(QStringLiteral("slidePrevButton"));
    m_prev->setFlat(true);
    m_prev->setEnabled(false);
    m_next = new QPushButton(QStringLiteral("›"), this);
    m_next->setObjectName(QStringLiteral("slideNextButton"));
    m_next->setFlat(true);
    m_next->setEnabled(false);
    connect(m_prev, &QPushButton::clicked, this, [this] {
        if (m_delegate && !isAnimating())
            m_delegate->slideViewPrevScrollButton(this);
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_delegate && !isAnimating())
            m_delegate->slideViewNextScrollButton(this);
    });
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_animation, &QVariantAnimation::finished, this, &GXSlideView::finishTransition);
}

// gridMap() divides by both counts, so zero or negative ones become 1. The selected index is not
// adjusted; paintEvent() checks it against the new grid.
void GXSlideView::setGrid(int rows, int columns)
{
    m_rows = std::max(1, rows);
    m_columns = std::max(1, columns);
    update();
}

// Stores the index unchecked, and -1 clears the selection. The delegate is not told from here;
// only the mouse handlers do that.
void GXSlideView::selectItemAtIndex(int index)
{
    m_selectedIndex = index;
    update();
}

void GXSlideView::setItems(const QVariantList& items)
{
    m_items = items;
    update();
}

// Needs no repaint: this list is drawn only during a transition without pictures, whose ticks
// repaint anyway. Set it before animateLeft() or animateRight().
void GXSlideView::setConcurrentItems(const QVariantList& items)
{
    m_concurrentItems = items;
}

// Each side gives up one button column, and spacing surrounds every cell. A view 296 wide with 2
// columns has 240 left for the grid, so each cell is (240 - 3 * 8) / 2 = 108 wide; the cells start
// at 36 and 152.
std::vector<QRectF> GXSlideView::gridMap() const
{
    const double left = kButtonWidth;
    const double areaWidth = std::max(0.0, double(width()) - 2.0 * kButtonWidth);
    // In a view too small for its spacing the cells shrink to nothing instead of getting negative
    // sizes.
    const double cellWidth = std::max(0.0, (areaWidth - (m_columns + 1) * kCellSpacing) / m_columns);
    const double cellHeight = std::max(0.0, (double(height()) - (m_rows + 1) * kCellSpacing) / m_rows);
    std::vector<QRectF> cells;
    cells.reserve(size_t(m_rows * m_columns));
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column)
            cells.emplace_back(left + kCellSpacing + column * (cellWidth + kCellSpacing),
                               kCellSpacing + row * (cellHeight + kCellSpacing), cellWidth, cellHeight);
    }
    return cells;
}

void GXSlideView::drawItems(QPainter& painter, const QVariantList& items, const std::vector<QRectF>& gridMap) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Entries beyond the last cell are not drawn, and cells beyond the last entry stay empty.
    const qsizetype count = std::min<qsizetype>(items.size(), qsizetype(gridMap.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF cell = gridMap[size_t(i)];
        const QImage image = items.at(i).toMap().value(QStringLiteral("image")).value<QImage>();
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            continue;
        // The smaller ratio makes the whole picture fit. A 400 × 200 picture in a 108 × 88 cell
        // gets min(0.27, 0.44) = 0.27, so it is drawn 108 × 54 with 17 free above and below. Small
        // pictures are enlarged the same way.
        const double scale = std::min(cell.width() / image.width(), cell.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        const QRectF target(cell.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, image);
    }
}

void GXSlideView::setScrollPrev(bool enabled)
{
    m_prev->setEnabled(enabled);
}

void GXSlideView::setScrollNext(bool enabled)
{
    m_next->setEnabled(enabled);
}

bool GXSlideView::isScrollPrevEnabled() const
{
    return m_prev->isEnabled();
}

bool GXSlideView::isScrollNextEnabled() const
{
    return m_next->isEnabled();
}

bool GXSlideView::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Both pictures are drawn in the view's own coordinates, starting at its left edge and not at the
// first cell, so they should cover the view's full width.
void GXSlideView::animateImage(const QImage& image, const QImage& targetImage, int direction)
{
    m_fromImage = image;
    m_toImage = targetImage;
    startTransition(direction, kImageAnimationMilliseconds, true);
}

// The duration is in seconds, held between 0 and 10: 0.5 gives 500 ms, 12 gives 10000 ms.
void GXSlideView::animateLeft(double duration)
{
    startTransition(0, int(std::clamp(duration, 0.0, 10.0) * 1000.0), false);
}

void GXSlideView::animateRight(double duration)
{
    startTransition(1, int(std::clamp(duration, 0.0, 10.0) * 1000.0), false);
}

void GXSlideView::startTransition(int direction, int milliseconds, bool withImages)
{
    // Stopping an animation before its end emits no finished(), so a transition replaced by a new
    // one is not reported to the delegate.
    m_animation->stop();
    m_direction = direction;
    m_transitionWithImages = withImages;
    m_animation->setDuration(std::max(1, milliseconds));
    m_animation->start();
}

// The entry lists are not swapped here, so the next idle paint shows m_items again. update() only
// schedules that paint, which lets the delegate call setItems() with the new page first and avoid
// a flash of the old one.
void GXSlideView::finishTransition()
{
    m_fromImage = QImage();
    m_toImage = QImage();
    update();
    if (m_delegate)
        m_delegate->slideViewDidFinishTransition(this, m_direction);
}

int GXSlideView::itemIndexAt(const QPointF& point) const
{
    const std::vector<QRectF> cells = gridMap();
    // A cell without an entry counts as a miss, as do the gaps between cells.
    for (size_t i = 0; i < cells.size() && qsizetype(i) < m_items.size(); ++i) {
        if (cells[i].contains(point))
            return int(i);
    }
    return -1;
}

void GXSlideView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const std::vector<QRectF> cells = gridMap();
    if (isAnimating()) {
        // The outgoing page leaves on one side while the incoming one comes
        // in from the other: towards the next page both move left.
        const double progress = m_animation->currentValue().toDouble();
        // With direction 0, a width of 300 and progress 0.25, the shift is -75: the outgoing page
        // is drawn at -75 and the incoming one at -75 + 300 = 225.
        const double sign = m_direction == 0 ? -1.0 : 1.0;
        const double shift = sign * progress * width();
        painter.save();
        // Keeps the moving pages out of the two button columns.
        painter.setClipRect(QRectF(kButtonWidth, 0, std::max(0, width() - 2 * kButtonWidth), height()));
        if (m_transitionWithImages) {
            painter.drawImage(QPointF(shift, 0), m_fromImage);
            painter.drawImage(QPointF(shift - sign * width(), 0), m_toImage);
        } else {
            painter.translate(shift, 0);
            drawItems(painter, m_items, cells);
            // Translations add up, so this one is relative to the shift already applied.
            painter.translate(-sign * width(), 0);
            drawItems(painter, m_concurrentItems, cells);
        }
        painter.restore();
        return;
    }
    // The index may be stale after a change of grid or entries. The frame is drawn before the
    // pictures and reaches 3 points into the 8-point gap.
    if (m_selectedIndex >= 0 && size_t(m_selectedIndex) < cells.size() && m_selectedIndex < m_items.size()) {
        painter.setPen(QPen(palette().highlight(), 3));
        painter.drawRoundedRect(cells[size_t(m_selectedIndex)].adjusted(-3, -3, 3, 3), 4, 4);
    }
    drawItems(painter, m_items, cells);
}

void GXSlideView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_prev->setGeometry(0, 0, kButtonWidth, height());
    m_next->setGeometry(width() - kButtonWidth, 0, kButtonWidth, height());
}

void GXSlideView::mousePressEvent(QMouseEvent* event)
{
    const int index = itemIndexAt(event->position());
    // Passing the event to the base class leaves it unaccepted, so a parent widget can still use
    // it.
    if (index < 0 || isAnimating()) {
        QWidget::mousePressEvent(event);
        return;
    }
    selectItemAtIndex(index);
    if (m_delegate)
        m_delegate->slideViewDidSelectItem(this);
}

// Qt delivers an ordinary press first, so the delegate hears of the selection before the choice.
void GXSlideView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = itemIndexAt(event->position());
    if (index < 0 || isAnimating()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    selectItemAtIndex(index);
    if (m_delegate)
        m_delegate->slideViewDidChooseItem(this);
}

void GXSlideView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_selectedIndex >= 0
        && m_selectedIndex < m_items.size() && m_delegate) {
        m_delegate->slideViewDidChooseItem(this);
        return;
    }
    QWidget::keyPressEvent(event);
}
