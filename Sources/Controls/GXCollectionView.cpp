/*
 * Shows a model as a grid or a centred flow of titled pictures and turns presses, drags, keys and
 * drops into calls on a GXCollectionViewDelegate. At most one layout object exists at a time,
 * m_grid or m_flow; the setters edit it, applyLayout() translates it into QListView's grid size,
 * icon size and viewport margins, and the item delegate reads the same size through itemSize().
 * setupLayout() or setupFlowLayout() has to run first, since without a layout object there is no
 * geometry to change. A left press that the delegate takes starts a tracking state, which a long
 * enough move ends as a drag and a release as a click. Presses and keys the delegate does not take
 * go on to QListView.
 */
#include "Sources/Controls/GXCollectionView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

// A press becomes a drag past this many points.
constexpr double kDragDistance = 10;
// Shared by the painted items and by the widget item at the end, so both keep the title in a band
// of the same height.
constexpr int kTitleHeight = 18;

QSize rounded(const QSizeF& size)
{
    return QSize(qRound(size.width()), qRound(size.height()));
}

// Every item of a grid or flow is the view's item size, whether its picture
// has come yet or not: a picture above, fitted and centred without
// distortion, its title in the bottom 18 points.
class GXCollectionItemDelegate : public QStyledItemDelegate
{
public:
    explicit GXCollectionItemDelegate(GXCollectionView* view)
        : QStyledItemDelegate(view), m_view(view)
    {
    }

    // Without a layout object itemSize() is an invalid size, which counts as empty, so the style's
    // own hint is used and paint() falls back in the same way.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSizeF item = m_view->itemSize();
        if (item.isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        return rounded(item);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_view->itemSize().isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The painter is shared with the items painted after this one, so the pen, brush, font and
        // render hints changed below must be restored.
        painter->save();
        const QRect frame = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.highlight());
            painter->drawRoundedRect(QRectF(frame).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        // With a title the picture keeps clear of the title band. In a 96 × 115 item it is 88 wide
        // and 115 - 18 - 6 = 91 high, covering rows 4 to 94, while the title starts at row 97. An
        // item too low for both gets a picture of height 0, which is then not drawn.
        const QRect picture = title.isEmpty() ? frame.adjusted(4, 4, -4, -4)
                                              : QRect(frame.x() + 4, frame.y() + 4, frame.width() - 8,
                                                      std::max(0, frame.height() - kTitleHeight - 6));
        const QVariant decoration = index.data(Qt::DecorationRole);
        QPixmap pixmap;
        if (decoration.canConvert<QPixmap>())
            pixmap = decoration.value<QPixmap>();
        else if (decoration.canConvert<QIcon>())
            pixmap = decoration.value<QIcon>().pixmap(picture.size());
        if (!pixmap.isNull() && !picture.isEmpty()) {
            // Fitting is done in device independent units, so a high-resolution pixmap is not laid
            // out at its raw pixel count. A 200 × 100 picture in an 88 × 91 box becomes 88 × 44
            // and sits 23.5 below the top of the box.
            const QSizeF own = pixmap.deviceIndependentSize();
            QSizeF fitted = own.scaled(picture.size(), Qt::KeepAspectRatio);
            // A small picture keeps its size; a larger one shrinks to fit.
            if (own.width() <= picture.width() && own.height() <= picture.height())
                fitted = own;
            const QRectF place(picture.x() + (picture.width() - fitted.width()) / 2.0,
                               picture.y() + (picture.height() - fitted.height()) / 2.0, fitted.width(),
                               fitted.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // The source rectangle is in the pixmap's own pixels, unlike the target, hence size()
            // here and not the device independent size.
            painter->drawPixmap(place, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
        }
        if (!title.isEmpty()) {
            // QRect::bottom() is the last row inside the rectangle, so the + 1 is what makes the
            // band end exactly on it: rows 97 to 114 of a 115 high item.
            const QRect line(frame.x() + 2, frame.bottom() - kTitleHeight + 1, frame.width() - 4, kTitleHeight);
            painter->setFont(option.font);
            painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(title, Qt::ElideMiddle, line.width()));
        }
        painter->restore();
    }

private:
    GXCollectionView* m_view;
};

} // namespace

GXCollectionView::GXCollectionView(QWidget* parent)
    : QListView(parent)
{
    ControlAccessibility::install();
    // The mode comes first because it brings its own defaults for flow, wrapping, movement and
    // resizing, which the calls after it settle explicitly.
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // The gaps between items are part of the grid cell that applyLayout() sets, so no extra
    // spacing is added here.
    setSpacing(0);
    // These drop settings have to follow setMovement(): static movement turns off dragging and the
    // viewport's acceptance of drops.
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // With this policy right button presses reach mousePressEvent() instead of becoming context
    // menu events.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The view does not take ownership in setItemDelegate(); the parent passed to the constructor
    // is what gets the delegate deleted.
    setItemDelegate(new GXCollectionItemDelegate(this));
}

GXCollectionView::~GXCollectionView() = default;

// False without a delegate too, so a true answer also means that m_delegate may be dereferenced.
bool GXCollectionView::answers(GXCollectionViewDelegate::Call call) const
{
    return m_delegate && (m_delegate->implementedCalls() & call);
}

void GXCollectionView::setupCollectionView()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ColorAdditions::sharpBackgroundViewColor());
    setPalette(palette);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void GXCollectionView::setupLayout()
{
    setupCollectionView();
    // The other layout is dropped first, because the setters and applyLayout() look at m_grid
    // before m_flow and expect at most one of them.
    m_flow.reset();
    m_baseItemSize = GXWorkspace::isMojaveOrBetter() ? QSizeF(96, 115) : QSizeF(90, 108);
    m_grid = std::make_unique<GXCollectionViewGridLayout>();
    m_grid->margins = QMargins(8, 8, 8, 8);
    m_grid->minimumInteritemSpacing = 6;
    m_grid->minimumLineSpacing = 8;
    // Minimum and maximum are kept equal, so the items have one fixed size; itemSize() reports the
    // maximum.
    m_grid->minimumItemSize = m_baseItemSize;
    m_grid->maximumItemSize = m_baseItemSize;
    applyLayout();
}

void GXCollectionView::setupFlowLayout()
{
    setupCollectionView();
    m_grid.reset();
    m_flow = std::make_unique<GXCollectionViewCenterAlignedLayout>();
    m_flow->sectionInset = QMargins(8, 8, 0, 8);
    m_flow->itemSize = QSizeF(86, 104);
    applyLayout();
}

void GXCollectionView::setMargin(const QSizeF& margin)
{
    // The width goes to left and right, the height to top and bottom: (8, 4) gives 8, 4, 8, 4.
    // Fractions are rounded because QMargins holds integers.
    const QMargins margins(qRound(margin.width()), qRound(margin.height()), qRound(margin.width()),
                           qRound(margin.height()));
    if (m_grid)
        m_grid->margins = margins;
    else if (m_flow)
        m_flow->sectionInset = margins;
    applyLayout();
}

void GXCollectionView::setInteritemSpacing(double spacing)
{
    if (!m_grid)
        return;
    m_grid->minimumInteritemSpacing = spacing;
    applyLayout();
}

void GXCollectionView::setItemSize(const QSizeF& size)
{
    // Kept as the unscaled size from which setRepresentationMode() computes the larger ones.
    m_baseItemSize = size;
    if (m_grid) {
        m_grid->minimumItemSize = size;
        m_grid->maximumItemSize = size;
    } else if (m_flow) {
        m_flow->itemSize = QSizeF(86, 104);
    }
    applyLayout();
}

QSizeF GXCollectionView::itemSize() const
{
    if (m_grid)
        return m_grid->maximumItemSize;
    return m_flow ? m_flow->itemSize : QSizeF();
}

void GXCollectionView::setRepresentationMode(unsigned mode)
{
    mode = std::max(1u, mode);
    if (mode == m_representationMode)
        return;
    // The mode is remembered with any layout, but only a grid is resized by it.
    m_representationMode = mode;
    if (m_grid) {
        // A scaled item also covers the gaps it swallows, so it lines up with the normal columns.
        // For 96 × 115 items with spacing 6, mode 2 gives 96 * 2 + 6 = 198 by 230; with its own
        // gap that is 204, exactly two normal cells of 102.
        const QSizeF size(m_baseItemSize.width() * mode + m_grid->minimumInteritemSpacing * (mode - 1),
                          m_baseItemSize.height() * mode);
        m_grid->minimumItemSize = size;
        m_grid->maximumItemSize = size;
        applyLayout();
    }
}

// Has to run after each change to the layout object, as QListView knows nothing of it. With
// neither layout set it does nothing.
void GXCollectionView::applyLayout()
{
    if (m_grid) {
        const QSizeF item = m_grid->maximumItemSize;
        // A cell is the item plus one gap in each direction: 96 × 115 with gaps 6 and 8 gives
        // cells of 102 × 123.
        setGridSize(rounded(QSizeF(item.width() + m_grid->minimumInteritemSpacing,
                                   item.height() + m_grid->minimumLineSpacing)));
        setIconSize(rounded(item));
        setViewportMargins(m_grid->margins);
    } else if (m_flow) {
        setGridSize(rounded(m_flow->itemSize));
        setIconSize(rounded(m_flow->itemSize));
        // Rows are centred: the spare width of a row is shared by both sides.
        const QMargins inset = m_flow->sectionInset;
        // Measured from the widget's own width, not the viewport's, because the viewport shrinks
        // with the margins set below and would feed the result back into the next pass.
        const int available = width() - inset.left() - inset.right() - 2 * frameWidth()
                              - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
        const int cell = std::max(1, gridSize().width());
        // At least one column, even when the view is narrower than a cell. With 392 points
        // available and cells of 86 there are 4 columns and 392 - 344 = 48 points to spare, 24 for
        // each side.
        const int columns = std::max(1, available / cell);
        const int spare = std::max(0, available - columns * cell);
        // The right side takes what the halving leaves over, so an odd spare width is not lost: 49
        // splits into 24 and 25.
        setViewportMargins(inset.left() + spare / 2, inset.top(), inset.right() + spare - spare / 2,
                           inset.bottom());
    }
}

void GXCollectionView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Only the flow's margins depend on the width; the grid's are fixed.
    if (m_flow)
        applyLayout();
}

void GXCollectionView::doItemsLayout()
{
    QListView::doItemsLayout();
    // Called from within the layout pass, after the items have their places, so a delegate that
    // calls doItemsLayout() directly from its callback comes back here.
    layoutDidComplete();
}

void GXCollectionView::layoutDidComplete()
{
    if (answers(GXCollectionViewDelegate::DidCompleteLayout))
        m_delegate->collectionViewDidCompleteLayout(this);
}

// ---- Mouse --------------------------------------------------------------------------------

void GXCollectionView::contextClick(const QModelIndex& item, const QPoint& globalPosition)
{
    if (answers(GXCollectionViewDelegate::RightMouseDown))
        m_delegate->collectionViewRightMouseDown(this, item, globalPosition);
}

void GXCollectionView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Ctrl-click is the right button's.
    if (event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))) {
        // QListView does not see a context click the delegate takes, so the click itself leaves
        // selection and current item alone.
        if (answers(GXCollectionViewDelegate::RightMouseDown))
            contextClick(indexAt(at), event->globalPosition().toPoint());
        else
            QListView::mousePressEvent(event);
        return;
    }
    // DidSelectItems decides who handles left clicks. Without it QListView selects as usual and no
    // tracking starts, so double clicks and drags are not reported by the mouse either.
    if (event->button() != Qt::LeftButton || !answers(GXCollectionViewDelegate::DidSelectItems)) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressPosition = at;
    // Held as a persistent index, so it follows its row if the model changes before the release
    // and turns invalid if the row is removed.
    m_pressed = indexAt(at);
    m_tracking = true;
    if (m_pressed.isValid() && answers(GXCollectionViewDelegate::WillSelectItem))
        m_delegate->collectionViewWillSelectItem(this, m_pressed);
}

void GXCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: tracked as a press whose release
    // also reports the double click.
    mousePressEvent(event);
    // The flag is raised only if the press is being tracked; a double click arrives after a full
    // press and release, so the delegate hears two clicks and then the double click.
    m_doubleClick = m_tracking;
}

void GXCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPointF moved = at - m_pressPosition;
    // The distance is measured in a straight line and has to exceed the limit: a move of (6, 8) is
    // exactly 10 and still a click, (8, 8) is about 11.3 and a drag.
    if (std::hypot(moved.x(), moved.y()) <= kDragDistance)
        return;
    // A press off the items can still begin a drag once the pointer has come over one. Until then
    // tracking goes on and each further move tries again.
    const QModelIndex item = m_pressed.isValid() ? QModelIndex(m_pressed) : indexAt(at);
    if (!item.isValid() || !answers(GXCollectionViewDelegate::DragItem))
        return;
    // Tracking ends before the delegate is called, since a drag may run its own event loop, and so
    // that a release after it is not reported as a click.
    m_tracking = false;
    m_doubleClick = false;
    m_delegate->collectionViewDragItem(this, item, m_pressPosition);
}

void GXCollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    const QModelIndex released = indexAt(event->position().toPoint());
    const QModelIndex pressed = m_pressed;
    const bool same = pressed.isValid() && released == pressed;
    // Relies on the DidSelectItems check made at the press, without which tracking would not have
    // started; the delegate therefore has to stay in place until the release.
    m_delegate->collectionViewDidSelectItems(this, same, pressed);
    if (m_doubleClick && answers(GXCollectionViewDelegate::DoubleClickItems))
        m_delegate->collectionViewDoubleClickItems(this, pressed);
    m_doubleClick = false;
}

// ---- Keys ---------------------------------------------------------------------------------

void GXCollectionView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // QListView moves the current item first, so the delegate hears of the new one. At an
        // edge, where nothing moves, the same item is reported again.
        QListView::keyPressEvent(event);
        // The keyboard's click: on the item it moved to.
        if (currentIndex().isValid() && answers(GXCollectionViewDelegate::DidSelectItems))
            m_delegate->collectionViewDidSelectItems(this, true, currentIndex());
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid() && answers(GXCollectionViewDelegate::DoubleClickItems)) {
            m_delegate->collectionViewDoubleClickItems(this, currentIndex());
            return;
        }
        break;
    case Qt::Key_Menu:
        if (answers(GXCollectionViewDelegate::RightMouseDown)) {
            // visualRect() is in viewport coordinates, so the viewport does the mapping to the
            // screen. With no current item the menu position is the middle of the viewport.
            const QRect place = currentIndex().isValid() ? visualRect(currentIndex()) : viewport()->rect();
            contextClick(currentIndex(), viewport()->mapToGlobal(place.center()));
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

// ---- Drops --------------------------------------------------------------------------------

Qt::DropAction GXCollectionView::offeredOperation(const QDropEvent* event) const
{
    return dragOperationFor(event->source(), event->possibleActions());
}

Qt::DropAction GXCollectionView::dragOperationFor(const QObject* source, Qt::DropActions possible) const
{
    // The source is null for a drag from another application. The first test matters then: without
    // a delegate the cast also yields null, and the two would compare equal and refuse the drag.
    // The cast is dynamic because a delegate need not be a QObject.
    if (source && (source == this || source == viewport() || source == dynamic_cast<const QObject*>(m_delegate)))
        return Qt::IgnoreAction;
    const Qt::DropActions allowed = m_defaultDragOperation & possible;
    // The first match wins, in the order copy, move, link: with copy and link as the default and a
    // source that allows move and link, the result is link. The default operation starts as none,
    // so nothing is offered until it is set.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if (allowed & action)
            return action;
    return Qt::IgnoreAction;
}

void GXCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    const Qt::DropAction action = offeredOperation(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // accept() keeps the action chosen here, where acceptProposedAction() would put the source's
    // proposal back.
    event->setDropAction(action);
    event->accept();
}

void GXCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    // Worked out anew for each move and not passed to QListView, whose own handler would ask the
    // model whether it can take the drop.
    const Qt::DropAction action = offeredOperation(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void GXCollectionView::dropEvent(QDropEvent* event)
{
    // Only a delegate that takes the data makes the drop succeed.
    if (answers(GXCollectionViewDelegate::AcceptDrop)
        && m_delegate->collectionViewAcceptDrop(this, event->mimeData(), 0, 0)) {
        event->setDropAction(offeredOperation(event));
        event->accept();
        return;
    }
    event->ignore();
}

// ---- Item ---------------------------------------------------------------------------------

GXTextureBrowserCollectionViewItem::GXTextureBrowserCollectionViewItem(QWidget* parent)
    : QWidget(parent)
    , m_imageView(new GXImageView(this, GXImageView::Origin::InterfaceFile))
    , m_textField(new GXTextField(this))
{
    m_textField->setUseAlternateTextColor(true);
    m_textField->setReadOnly(true);
    m_textField->setAlignment(Qt::AlignHCenter);
    setImageOnly(false);
}

// Serves as the item's layout step as well: the constructor calls it for the first placement and
// resizeEvent() repeats it with the stored flag. At a height of 115 the picture gets 97 points and
// the title starts at 97; below 18 points the picture's height stays at 0.
void GXTextureBrowserCollectionViewItem::setImageOnly(bool imageOnly)
{
    m_imageOnly = imageOnly;
    m_textField->setVisible(!imageOnly);
    // y down: the title's 18 points are at the bottom.
    m_imageView->setGeometry(imageOnly ? rect() : QRect(0, 0, width(), std::max(0, height() - kTitleHeight)));
    m_textField->setGeometry(0, std::max(0, height() - kTitleHeight), width(), kTitleHeight);
}

void GXTextureBrowserCollectionViewItem::setSelected(bool selected)
{
    m_imageView->setSelected(selected);
    m_textField->setSelected(selected);
}

void GXTextureBrowserCollectionViewItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setImageOnly(m_imageOnly);
}
