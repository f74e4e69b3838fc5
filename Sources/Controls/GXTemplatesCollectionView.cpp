/*
 * Shows sections of items in a scroll area and places widgets only for the elements in sight.
 * reloadData stores the data source's counts and runs the layout, which returns a frame for each
 * element; updateVisibleViews then gives widgets to the frames that meet the visible rectangle.
 * Widgets come from named reuse queues and return there when scrolled away. An event filter on
 * them brings mouse events to the collection, which finds the item and reports to the delegate.
 * Frames are in content coordinates, and widgets sit at the frame less the scroll offset.
 */
#include "Sources/Controls/GXTemplatesCollectionView.h"

#include "Sources/Controls/GXBackgroundView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Each view made by dequeue carries the name of its queue in this property, which is how enqueue
// finds the way back. Views handed over by the data source should therefore come from makeItem or
// makeSupplementaryView.
const char* const kTemplatesReuseQueueProperty = "gxTemplatesReuseQueue";
const QString kBlankHeaderIdentifier = QStringLiteral("BlankHeaderView");
const QString kBlankColorHeaderIdentifier = QStringLiteral("BlankColorHeaderView");

// The prefix keeps equal names of different sorts apart: "A" becomes "item/A" for an item and
// "decoration/A" for a decoration. The same name is the key of the factory and of the pool.
QString templatesItemQueueName(const QString& identifier)
{
    return QStringLiteral("item/") + identifier;
}

QString templatesSupplementaryQueueName(const QString& kind, const QString& identifier)
{
    return kind + QLatin1Char('/') + identifier;
}

QString templatesDecorationQueueName(const QString& kind)
{
    return QStringLiteral("decoration/") + kind;
}

// The blank headers come ready-made: plain panels.
QWidget* makeTemplatesBlankHeader(QWidget* parent)
{
    return new GXBackgroundView(parent);
}

// A disabled or hidden button does not count, so a click on a disabled one is handled as a click
// on the item around it.
bool templatesIsEnabledButton(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->isEnabled() && button->isVisible();
}

} // namespace

// The collection view as its layout sees it: counts and sizes from the data
// source, section objects from the delegate, the lists kept by the view.
class GXTemplatesCollectionView::LayoutHost : public GXCollectionViewLayoutHost
{
public:
    explicit LayoutHost(GXTemplatesCollectionView& view)
        : m_view(view)
    {
    }
    QSizeF frameSize() const override { return QSizeF(m_view.viewport()->size()); }
    QSizeF superviewFrameSize() const override
    {
        // A collection without a parent reports its own viewport size here.
        return m_view.parentWidget() ? QSizeF(m_view.parentWidget()->size()) : frameSize();
    }
    int numberOfSections() const override { return m_view.m_sections; }
    // value() yields 0 for a section outside the list, so a wrong section number looks empty.
    int numberOfItemsInSection(int section) const override { return m_view.m_itemCounts.value(section); }
    QSizeF sizeForItem(const GXIndexPath& path, const QSizeF& layoutSize) const override
    {
        // Without a data source the layout's own size comes back unchanged, and likewise for
        // headers and footers.
        return m_view.m_dataSource ? m_view.m_dataSource->sizeForItem(&m_view, path, layoutSize) : layoutSize;
    }
    QSizeF referenceSizeForHeader(int section, const QSizeF& layoutSize) const override
    {
        return m_view.m_dataSource ? m_view.m_dataSource->referenceSizeForHeader(&m_view, section, layoutSize)
                                   : layoutSize;
    }
    QSizeF referenceSizeForFooter(int section, const QSizeF& layoutSize) const override
    {
        return m_view.m_dataSource ? m_view.m_dataSource->referenceSizeForFooter(&m_view, section, layoutSize)
                                   : layoutSize;
    }
    std::optional<QVariantMap> sectionObjectAtIndexPath(const GXIndexPath& path) const override
    {
        // An empty optional tells the layout that the delegate does not answer at all, which
        // differs from an answer with an empty map.
        if (!m_view.answers(GXTemplatesCollectionViewDelegate::SectionObject))
            return std::nullopt;
        return m_view.m_delegate->collectionViewSectionObjectAtIndexPath(path);
    }
    QVariant representedObjectForIdentifier(const GXIndexPath& path) const override
    {
        return m_view.representedObjectForIdentifier(identifierForIndexPath(path));
    }
    std::optional<QSet<GXIndexPath>> selectionIndexPathSet() const override
    {
        return m_view.m_dataSource ? m_view.m_dataSource->selectionIndexPathSet() : std::nullopt;
    }
    void clearTrackingRects() override { m_view.clearTrackingRects(); }
    void clearAnchorRects() override { m_view.clearAnchorRects(); }
    void setTrackingMapArray(const QList<GXTrackingEntry>& entries) override { m_view.setTrackingMapArray(entries); }
    void setAnchorRectArray(const QList<GXAnchorEntry>& entries) override { m_view.setAnchorRectArray(entries); }
    void layoutDidComplete() override { m_view.layoutDidComplete(); }

private:
    GXTemplatesCollectionView& m_view;
};

GXTemplatesCollectionView::GXTemplatesCollectionView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_layout(std::make_shared<GXCollectionViewCenterAlignedLayout>())
    , m_host(std::make_unique<LayoutHost>(*this))
    , m_activityTimer(new QTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Hover needs move events while no button is held, and Qt sends those only with mouse tracking
    // on.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // The timer ends the double-click period that the first release opens.
    m_activityTimer->setSingleShot(true);
    connect(m_activityTimer, &QTimer::timeout, this, [this] { m_userActivityPeriod = false; });
    // The two blank headers are registered for section headers only; asking for them under another
    // kind gives null unless an owner has registered that kind too.
    registerSupplementaryView(GXElementKindSectionHeader, kBlankHeaderIdentifier, makeTemplatesBlankHeader);
    registerSupplementaryView(GXElementKindSectionHeader, kBlankColorHeaderIdentifier, makeTemplatesBlankHeader);
}

GXTemplatesCollectionView::~GXTemplatesCollectionView() = default;

// The delegate names the calls it handles in a bit mask. A call that is not in the mask counts as
// absent, which lets pressAt fall back to another one.
bool GXTemplatesCollectionView::answers(GXTemplatesCollectionViewDelegate::Call call) const
{
    return m_delegate && (m_delegate->implementedCalls() & call);
}

void GXTemplatesCollectionView::setCollectionViewLayout(std::shared_ptr<GXCollectionViewFlowLayout> layout)
{
    // A null layout is allowed: runLayout then keeps no elements and an empty content size.
    m_layout = std::move(layout);
    invalidateLayout();
}

void GXTemplatesCollectionView::registerItem(const QString& identifier, ViewFactory factory)
{
    // Registering a name again replaces the factory, but views already in that pool are still
    // handed out first.
    m_factories.insert(templatesItemQueueName(identifier), std::move(factory));
}

void GXTemplatesCollectionView::registerSupplementaryView(const QString& kind, const QString& identifier,
                                                          ViewFactory factory)
{
    m_factories.insert(templatesSupplementaryQueueName(kind, identifier), std::move(factory));
}

void GXTemplatesCollectionView::registerDecorationView(const QString& kind, ViewFactory factory)
{
    m_factories.insert(templatesDecorationQueueName(kind), std::move(factory));
}

QWidget* GXTemplatesCollectionView::dequeue(const QString& queue, const ViewFactory& factory)
{
    QList<QWidget*>& pool = m_reuseQueues[queue];
    // A reused view is hidden and still shows its former content, so whoever asked for it has to
    // fill it again.
    if (!pool.isEmpty())
        return pool.takeLast();
    if (!factory)
        return nullptr;
    QWidget* view = factory(viewport());
    if (!view)
        return nullptr;
    // Makes the viewport the parent even when the factory ignored its argument, since frames are
    // set in viewport coordinates.
    view->setParent(viewport());
    view->setProperty(kTemplatesReuseQueueProperty, queue);
    // The collection's own click model and hover see the pointer over its
    // views, whatever the views would do with it.
    QList<QWidget*> parts = view->findChildren<QWidget*>();
    parts << view;
    // Only children that exist now get the filter. Those added to the view later keep their mouse
    // events to themselves, so a factory should return a complete view.
    for (QWidget* part : std::as_const(parts)) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
    return view;
}

void GXTemplatesCollectionView::enqueue(QWidget* view)
{
    // The view remains a child of the viewport while it waits, so it must be hidden, and the
    // viewport still owns it. The caller has to take it out of m_visible, or it would be in use
    // and in the pool at once.
    view->hide();
    m_reuseQueues[view->property(kTemplatesReuseQueueProperty).toString()] << view;
}

QWidget* GXTemplatesCollectionView::makeItem(const QString& identifier, const GXIndexPath& path)
{
    (void)path;
    const QString queue = templatesItemQueueName(identifier);
    // Null when the pool is empty and no factory is registered under the name.
    return dequeue(queue, m_factories.value(queue));
}

QWidget* GXTemplatesCollectionView::makeSupplementaryView(const QString& kind, const QString& identifier,
                                                          const GXIndexPath& path)
{
    (void)path;
    const QString queue = templatesSupplementaryQueueName(kind, identifier);
    return dequeue(queue, m_factories.value(queue));
}

QWidget* GXTemplatesCollectionView::blankVibrancyHeaderViewOfKind(const QString& kind, const GXIndexPath& path)
{
    // The popover material becomes the window's flat colour.
    auto* view = qobject_cast<GXBackgroundView*>(makeSupplementaryView(kind, kBlankHeaderIdentifier, path));
    if (view) {
        view->setVisualEffectMaterial(6);
        view->setColorName(QStringLiteral("windowColor"));
    }
    return view;
}

QWidget* GXTemplatesCollectionView::blankColorHeaderViewOfKind(const QString& kind, const GXIndexPath& path)
{
    auto* view = qobject_cast<GXBackgroundView*>(makeSupplementaryView(kind, kBlankColorHeaderIdentifier, path));
    if (view)
        view->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    return view;
}

QWidget* GXTemplatesCollectionView::blankTransparentHeaderViewOfKind(const QString& kind, const GXIndexPath& path)
{
    // Uses the same pool as the coloured header, so a panel may come back from the other use; both
    // methods set their colour on every call for that reason.
    auto* view = qobject_cast<GXBackgroundView*>(makeSupplementaryView(kind, kBlankColorHeaderIdentifier, path));
    if (view)
        view->setBackgroundColor(QColor());
    return view;
}

void GXTemplatesCollectionView::reloadData()
{
    // A negative count is taken as 0. Without a data source there are no sections, so the loop
    // below does not touch the null pointer.
    m_sections = m_dataSource ? std::max(0, m_dataSource->numberOfSections(this)) : 0;
    m_itemCounts.clear();
    for (int section = 0; section < m_sections; ++section)
        m_itemCounts << std::max(0, m_dataSource->numberOfItemsInSection(this, section));
    // Every view is filled again.
    for (QWidget* view : std::as_const(m_visible))
        enqueue(view);
    // With the map empty, updateVisibleViews asks the data source for every element in sight. A
    // view left in it would be kept under its old key with its old content.
    m_visible.clear();
    // Runs at once, so the new views are in place when reloadData returns.
    runLayout();
}

void GXTemplatesCollectionView::invalidateLayout()
{
    // Several invalidations in a row post a single pass, because only the first finds the layout
    // valid.
    if (!m_layoutValid)
        return;
    m_layoutValid = false;
    // If layoutIfNeeded is called before the timer fires, the posted call finds a valid layout and
    // does nothing.
    QTimer::singleShot(0, this, [this] { layoutIfNeeded(); });
}

void GXTemplatesCollectionView::layoutIfNeeded()
{
    if (!m_layoutValid)
        runLayout();
}

void GXTemplatesCollectionView::runLayout()
{
    ++m_layoutPasses;
    // Set before the layout runs, so an invalidation that arrives during the pass posts another
    // one instead of being ignored.
    m_layoutValid = true;
    // Recorded before the scroll bars change: a bar that appears narrows the viewport, and
    // resizeEvent then sees a different width and lays out again.
    m_laidOutWidth = viewport()->width();
    // Scrolling works from this list without another pass, so an element the layout leaves out
    // stays missing until the next one.
    m_elements = m_layout ? m_layout->layoutAttributesForElementsInRect(*m_host, visibleRect()) : GXLayoutAttributesList();
    m_contentSize = m_layout ? m_layout->collectionViewContentSize(*m_host) : QSizeF();
    // Comes before the views, because a smaller range can move the scroll position from which they
    // are placed.
    updateScrollBars();
    updateVisibleViews();
    viewport()->update();
}

void GXTemplatesCollectionView::updateScrollBars()
{
    const QSize page = viewport()->size();
    verticalScrollBar()->setPageStep(page.height());
    horizontalScrollBar()->setPageStep(page.width());
    // Rounding up keeps the last fraction of a point within reach: content 1000.2 high in a page
    // of 600 gives a range of 0 to 401. Content smaller than the page gives 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentSize.height())) - page.height()));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentSize.width())) - page.width()));
}

QRectF GXTemplatesCollectionView::visibleRect() const
{
    return QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), QSizeF(viewport()->size()));
}

QPointF GXTemplatesCollectionView::scrollPoint() const
{
    return visibleRect().topLeft();
}

void GXTemplatesCollectionView::scrollToPoint(const QPointF& point)
{
    // Rounds to whole points, and the scroll bar limits the value to its range, so a point past
    // the end scrolls to the end. After a pending invalidation that range is still the old one
    // until layoutIfNeeded has run.
    horizontalScrollBar()->setValue(qRound(point.x()));
    verticalScrollBar()->setValue(qRound(point.y()));
}

void GXTemplatesCollectionView::updateVisibleViews()
{
    const QRectF visible = visibleRect();
    const QPointF offset = visible.topLeft();
    // These are pointers into m_elements, so the data source must not start a new layout from the
    // calls made below.
    QList<const GXCollectionViewExtraLayoutAttributes*> inSight;
    QSet<ElementKey> keys;
    for (const auto& element : std::as_const(m_elements)) {
        if (!element.frame.intersects(visible) || element.frame.isEmpty())
            continue;
        inSight << &element;
        // Category, kind and index path together identify a view from one update to the next.
        keys.insert(ElementKey{element.category, element.elementKind, element.indexPath});
    }
    // Views scrolled away go back to their queues first, so that the new
    // elements take them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        enqueue(it.value());
        it = m_visible.erase(it);
    }
    for (const GXCollectionViewExtraLayoutAttributes* element : std::as_const(inSight)) {
        const ElementKey key{element->category, element->elementKind, element->indexPath};
        QWidget* view = m_visible.value(key);
        if (!view) {
            switch (element->category) {
            case GXLayoutElementCategory::Item:
                view = m_dataSource ? m_dataSource->itemForIndexPath(this, element->indexPath) : nullptr;
                break;
            case GXLayoutElementCategory::SupplementaryView:
                view = m_dataSource ? m_dataSource->supplementaryView(this, element->elementKind, element->indexPath)
                                    : nullptr;
                break;
            case GXLayoutElementCategory::DecorationView: {
                const QString queue = templatesDecorationQueueName(element->elementKind);
                view = dequeue(queue, m_factories.value(queue));
                break;
            }
            }
            // Nothing is stored for an element without a view, so it is asked for again at the
            // next update.
            if (!view)
                continue;
            // The attributes are passed on only when a view comes into sight. One that stays in
            // sight through a new layout gets its new frame but not, for example, a new colour.
            if (auto* elementView = dynamic_cast<GXCollectionViewElementView*>(view))
                elementView->applyLayoutAttributes(*element);
            m_visible.insert(key, view);
        }
        // An element at y 500 with the view scrolled by 480 is placed at y 20. toAlignedRect grows
        // a fractional frame outwards to whole points.
        view->setGeometry(element->frame.translated(-offset).toAlignedRect());
        // Decorations go behind their siblings, so they do not cover the items they belong to.
        if (element->category == GXLayoutElementCategory::DecorationView)
            view->lower();
        // Needed for every new arrival, since views from a pool are hidden.
        view->show();
    }
}

QWidget* GXTemplatesCollectionView::itemAtIndexPath(const GXIndexPath& path) const
{
    // Items are looked up with an empty kind, so the layout has to leave the kind of an item
    // empty. Null for an item out of sight.
    return m_visible.value(ElementKey{GXLayoutElementCategory::Item, QString(), path});
}

QWidget* GXTemplatesCollectionView::supplementaryViewAt(const QString& kind, const GXIndexPath& path) const
{
    return m_visible.value(ElementKey{GXLayoutElementCategory::SupplementaryView, kind, path});
}

QList<QWidget*> GXTemplatesCollectionView::visibleItems() const
{
    QList<QWidget*> items;
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (it.key().category == GXLayoutElementCategory::Item)
            items << it.value();
    }
    return items;
}

std::optional<GXIndexPath> GXTemplatesCollectionView::indexPathForItemAtPoint(const QPointF& contentPoint) const
{
    // Searches the layout's frames, not the widgets, so it also finds items that are out of sight.
    // Where frames overlap the first in layout order wins, and a point in a gap finds nothing.
    for (const auto& element : m_elements) {
        if (element.isItem() && element.frame.contains(contentPoint))
            return element.indexPath;
    }
    return std::nullopt;
}

void GXTemplatesCollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A change of height alone keeps the layout and only updates the scroll range and the views in
    // sight.
    if (viewport()->width() != m_laidOutWidth || !m_layoutValid) {
        runLayout();
    } else {
        updateScrollBars();
        updateVisibleViews();
    }
}

void GXTemplatesCollectionView::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    // Scrolling moves the views in sight: the layout stays.
    updateVisibleViews();
    viewport()->update();
}

void GXTemplatesCollectionView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
}

bool GXTemplatesCollectionView::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // The viewport is not its own ancestor, so events sent to it directly go on as usual and
        // are not handled twice.
        if (!widget || !viewport()->isAncestorOf(widget))
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The mouse handlers expect viewport coordinates: a press at (5, 5) in a widget placed at
        // (100, 40) becomes (105, 45).
        const QPointF point = widget->mapTo(viewport(), mouse->position());
        QMouseEvent mapped(event->type(), point, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                           mouse->modifiers());
        // A button of a view (a header's Download All, an item's Edit) takes
        // its own clicks; the pointer moving over it still hovers the item.
        if (templatesIsEnabledButton(widget)) {
            // After the hover update the event still goes on to the button.
            if (event->type() == QEvent::MouseMove)
                mouseMoveEvent(&mapped);
            break;
        }
        if (event->type() == QEvent::MouseButtonPress)
            mousePressEvent(&mapped);
        else if (event->type() == QEvent::MouseButtonRelease)
            mouseReleaseEvent(&mapped);
        else if (event->type() == QEvent::MouseButtonDblClick)
            mouseDoubleClickEvent(&mapped);
        else
            mouseMoveEvent(&mapped);
        // Stops the event here, so the widget itself does not see it.
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- Tracking map, anchors, represented objects ---

void GXTemplatesCollectionView::addTrackingRect(const QRectF& rect, const GXIndexPath& path)
{
    m_trackingRects << GXTrackingEntry{rect, path};
}

std::optional<GXTrackingEntry> GXTemplatesCollectionView::trackingMapItemAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_trackingRects.size())
        return std::nullopt;
    return m_trackingRects.at(index);
}

std::optional<GXIndexPath> GXTemplatesCollectionView::indexPathForTrackingPoint(const QPointF& point) const
{
    for (const auto& entry : m_trackingRects) {
        if (entry.trackingRect.contains(point))
            return entry.indexPath;
    }
    return std::nullopt;
}

void GXTemplatesCollectionView::updateTrackingMap(const QPoint& viewportPoint)
{
    if (!answers(GXTemplatesCollectionViewDelegate::DidHighlightItem))
        return;
    const QRectF visible = visibleRect();
    const QPointF point = visible.topLeft() + viewportPoint;
    // Every rectangle in sight is reported on each move, with true under the pointer and false
    // elsewhere. That is how an item learns that the pointer has left, and why the delegate must
    // put up with repeated calls.
    for (const auto& entry : std::as_const(m_trackingRects)) {
        if (entry.trackingRect.intersects(visible))
            m_delegate->collectionViewDidHighlightItem(this, entry.trackingRect.contains(point), entry.indexPath);
    }
}

void GXTemplatesCollectionView::addAnchorRect(const QRectF& rect, const GXIndexPath& path)
{
    m_anchorRects << GXAnchorEntry{rect, path, std::nullopt, std::nullopt};
}

std::optional<GXAnchorEntry> GXTemplatesCollectionView::anchorDictForIndexPath(const GXIndexPath& path) const
{
    for (const auto& entry : m_anchorRects) {
        if (entry.representedObject == path)
            return entry;
    }
    return std::nullopt;
}

QString GXTemplatesCollectionView::identifierForIndexPath(const GXIndexPath& path)
{
    // Section 2, item 5 gives "indexPath/2/5". An object stored under this form is the one the
    // layout gets for that index path.
    return QStringLiteral("indexPath/%1/%2").arg(path.section).arg(path.item);
}

void GXTemplatesCollectionView::setRepresentedObject(const QVariant& object, const QString& identifier)
{
    m_representedObjects.insert(identifier, object);
}

QVariant GXTemplatesCollectionView::representedObjectForIdentifier(const QString& identifier) const
{
    return m_representedObjects.value(identifier);
}

void GXTemplatesCollectionView::removeRepresentedObjectForIdentifier(const QString& identifier)
{
    m_representedObjects.remove(identifier);
}

std::optional<QString> GXTemplatesCollectionView::findRepresentedObject(const QVariant& object) const
{
    // Looks through the values one by one; if several are equal, the first in the map's order
    // gives the identifier.
    for (auto it = m_representedObjects.cbegin(); it != m_representedObjects.cend(); ++it) {
        if (it.value() == object)
            return it.key();
    }
    return std::nullopt;
}

void GXTemplatesCollectionView::layoutDidComplete()
{
    // The delegate is checked when the timer fires, not when it starts, as it may have been
    // replaced or removed meanwhile. Destroying the view cancels the call.
    QTimer::singleShot(50, this, [this] {
        if (answers(GXTemplatesCollectionViewDelegate::DidCompleteLayout))
            m_delegate->collectionViewDidCompleteLayout(this);
    });
}

// --- Clicks, hover and keys ---

void GXTemplatesCollectionView::pressAt(const QPoint& viewportPoint)
{
    setFocus(Qt::MouseFocusReason);
    const std::optional<GXIndexPath> path = indexPathForItemAtPoint(visibleRect().topLeft() + viewportPoint);
    // Kept for the release, which must follow the same mode as its press even if the delegate
    // opens or closes the preview in between.
    m_pressWasInPreviewMode = m_previewIndexPath.has_value() || m_selectsOnEveryClick;
    m_pressedIndexPath = path;
    if (m_pressWasInPreviewMode) {
        // In this mode a single press selects. The plain mouse-down call is the fallback, for a
        // press beside the items or a delegate that does not handle WillSelectItems.
        if (path && answers(GXTemplatesCollectionViewDelegate::WillSelectItems))
            m_delegate->collectionViewWillSelectItemsAtIndexPath(this, *path);
        else if (answers(GXTemplatesCollectionViewDelegate::MouseDownCollectionView))
            m_delegate->mouseDownCollectionView(this);
        return;
    }
    // Outside preview mode only a double click selects. The first press just notes the item, the
    // first release opens the period, a second press on the same item sends WillSelect and the
    // second release sends DidSelect. A single click sends neither.
    if (!m_userActivityPeriod) {
        m_activeIndexPath = path;
    } else if (path && path == m_activeIndexPath && answers(GXTemplatesCollectionViewDelegate::WillSelectItems)) {
        m_delegate->collectionViewWillSelectItemsAtIndexPath(this, *m_activeIndexPath);
    }
}

void GXTemplatesCollectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    pressAt(event->position().toPoint());
    event->accept();
}

void GXTemplatesCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first: the
    // double-click period decides.
    mousePressEvent(event);
}

void GXTemplatesCollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const std::optional<GXIndexPath> up = indexPathForItemAtPoint(visibleRect().topLeft() + event->position());
    if (m_pressWasInPreviewMode) {
        // A press beside the items sends nothing here. The flag tells whether the pointer was let
        // go over the item it pressed.
        if (m_pressedIndexPath && answers(GXTemplatesCollectionViewDelegate::DidSelectItems))
            m_delegate->collectionViewDidSelectItems(this, up == m_pressedIndexPath, {*m_pressedIndexPath});
        return;
    }
    // The period is counted from the first release, not from the press.
    if (!m_userActivityPeriod) {
        m_userActivityPeriod = true;
        m_activityTimer->start(QApplication::doubleClickInterval());
    } else if (m_activeIndexPath && answers(GXTemplatesCollectionViewDelegate::DidSelectItems)) {
        // Reports the item of the first press, with false if this release is over another item or
        // none.
        m_delegate->collectionViewDidSelectItems(this, up == m_activeIndexPath, {*m_activeIndexPath});
    }
}

void GXTemplatesCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    // While a button is held, moves arrive from outside the viewport too; those leave the
    // highlights as they are.
    if (viewport()->rect().contains(event->position().toPoint()))
        updateTrackingMap(event->position().toPoint());
}

void GXTemplatesCollectionView::keyPressEvent(QKeyEvent* event)
{
    // The flag is false for Up and true for Down, and true for Home and false for End. These four
    // keys are accepted even when the delegate does not handle them, so they do not scroll the
    // area; other keys keep the scroll area's behaviour.
    switch (event->key()) {
    case Qt::Key_Up:
        if (answers(GXTemplatesCollectionViewDelegate::DidNavigateUpward))
            m_delegate->collectionViewDidNavigateUpward(this, false);
        break;
    case Qt::Key_Down:
        if (answers(GXTemplatesCollectionViewDelegate::DidNavigateUpward))
            m_delegate->collectionViewDidNavigateUpward(this, true);
        break;
    case Qt::Key_Home:
        if (answers(GXTemplatesCollectionViewDelegate::DidNavigateBeginning))
            m_delegate->collectionViewDidNavigateBeginning(this, true);
        break;
    case Qt::Key_End:
        if (answers(GXTemplatesCollectionViewDelegate::DidNavigateBeginning))
            m_delegate->collectionViewDidNavigateBeginning(this, false);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
