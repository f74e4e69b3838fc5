// What a press, a double-click and hovering do to a gallery item, and the
// scroll requests carried out once the grid is laid out.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"

#include <QCursor>

#include <algorithm>

namespace {

QString selectionPathText(const GXIndexPath& path)
{
    // Gives a path as section and item for the log, for example "<2, 5>".
    return QStringLiteral("<%1, %2>").arg(path.section).arg(path.item);
}

} // namespace

// Works out the smallest move that brings the rectangle into view, each axis on its own. With 100
// to 500 visible across and a rectangle from 450 to 600, the right edge is past the view, so x
// becomes 600 - 400 = 200.
QPointF GXTemplatesBrowserController::scrollPointToShow(const QRectF& rect, const QRectF& visible, const QSizeF& content)
{
    // Starting from the present origin means an axis on which the rectangle already fits does not
    // move.
    QPointF point = visible.topLeft();
    // A rectangle at least as wide as the view cannot fit, so its left edge wins and its start is
    // what shows.
    if (rect.width() >= visible.width() || rect.left() < visible.left())
        point.setX(rect.left());
    else if (rect.right() > visible.right())
        point.setX(rect.right() - visible.width());
    if (rect.height() >= visible.height() || rect.top() < visible.top())
        point.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        point.setY(rect.bottom() - visible.height());
    // The inner maximum keeps the upper bound from going below zero, which std::clamp requires:
    // content 300 wide in a view of 400 gives the range 0 to 0.
    point.setX(std::clamp(point.x(), 0.0, std::max(0.0, content.width() - visible.width())));
    point.setY(std::clamp(point.y(), 0.0, std::max(0.0, content.height() - visible.height())));
    return point;
}

// Returns false without scrolling when the content is still too short, so a caller can keep its
// request for a later layout. Half a unit of rounding is allowed: with content 1000 high and 400
// visible the limit is 600, so 600.4 is scrolled to and 601 is refused.
bool GXTemplatesBrowserController::scrollCollectionViewToPoint(GXTemplatesCollectionView* view, const QPointF& point)
{
    // The layout is brought up to date first, because the limits below are taken from the content
    // size.
    view->layoutIfNeeded();
    const QRectF visible = view->visibleRect();
    const QSizeF content = view->contentSize();
    // A point the content does not reach yet is not scrolled to.
    if (point.y() > std::max(0.0, content.height() - visible.height()) + 0.5
        || point.x() > std::max(0.0, content.width() - visible.width()) + 0.5)
        return false;
    view->scrollToPoint(point);
    return true;
}

void GXTemplatesBrowserController::collectionViewWillSelectItemsAtIndexPath(GXTemplatesCollectionView* view,
                                                                           const GXIndexPath& path)
{
    if (view == m_sidebar)
        return;
    GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(view, path);
    if (!item) {
        qCWarning(lcGallery).noquote() << QStringLiteral("Mismatch type for collection view item [%1]").arg(selectionPathText(path));
        return;
    }
    // A loading item takes no marks on the press, and the matching check in
    // collectionViewDidSelectItems keeps it from being opened.
    if (item->multiImageView()->isLoading())
        return;
    // In the strip the mark moves only when the choice is made, in stripDidSelect, so a press
    // alone changes nothing there.
    if (!isPreviewStrip(view)) {
        item->setSelected(true);
        item->setHighlight(true);
    }
}

void GXTemplatesBrowserController::collectionViewDidSelectItems(GXTemplatesCollectionView* view, bool same,
                                                                const QSet<GXIndexPath>& paths)
{
    if (paths.isEmpty())
        return;
    // One path is handled per call; a set has no order, so callers cannot rely on which one is
    // taken if there are several.
    const GXIndexPath path = *paths.begin();
    if (view == m_sidebar) {
        sidebarSelected(path);
        return;
    }
    GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(view, path);
    if (!item) {
        qCWarning(lcGallery).noquote()
            << QStringLiteral("Select collection view item [%1] of mismatch type").arg(selectionPathText(path));
        return;
    }
    if (item->multiImageView()->isLoading())
        return;
    if (!same) {
        // The button went up elsewhere.
        item->setHighlight(false);
        // Both marks set on the press are taken back, and the grid gets the cursor's present
        // position in viewport coordinates, as the pointer has moved since the press.
        item->setSelected(false);
        m_collection->updateTrackingMap(m_collection->viewport()->mapFromGlobal(QCursor::pos()));
        return;
    }
    // The item was looked up with the view's own path, but the handlers below work on the
    // gallery's data and need the mapped one.
    const GXIndexPath mapped = mappedIndexPath(view, path);
    if (isPreviewStrip(view))
        stripDidSelect(view, item, mapped);
    else
        gridDidSelect(item, mapped);
}

void GXTemplatesBrowserController::stripDidSelect(GXTemplatesCollectionView* strip, GXTemplateCollectionViewItem* item,
                                                  const GXIndexPath& path)
{
    // The controller and the strip are given the new path before the large view is refreshed, so
    // both already agree on the design being shown.
    m_previewIndexPath = path;
    strip->setPreviewIndexPath(path);
    // One design is marked in the strip.
    for (QWidget* visible : strip->visibleItems())
        if (auto* other = qobject_cast<GXTemplateCollectionViewItem*>(visible))
            other->setSelected(other == item);
    if (m_previewMode) {
        if (GXPreviewImageView* large = m_previewMode->largePreviewView()) {
            // The represented object changes together with the picture, since
            // startAnimationPreview and stopAnimationPreview find the design through it.
            large->setRepresentedObject(QVariant::fromValue(path));
            m_previewMode->showPreviewedDesign(large, path);
        }
    }
    // The strip shows the item with a quarter of its width on each side.
    const QRectF frame = QRectF(item->geometry()).translated(strip->visibleRect().topLeft());
    // An item 200 wide at x 1000 asks for 950 to 1250, so part of each neighbour shows. For the
    // first item the left side would be -50, which scrollPointToShow clamps to 0.
    const QRectF wanted = frame.adjusted(-0.25 * frame.width(), 0, 0.25 * frame.width(), 0);
    strip->scrollToPoint(scrollPointToShow(wanted, strip->visibleRect(), strip->contentSize()));
    if (m_previewMode)
        m_previewMode->updatePreviewControlsWithIndexPath(isRecentTabViewSelected() ? std::nullopt
                                                                                     : std::optional<GXIndexPath>(path));
}

// A click in the grid edits, downloads or previews, depending on the design's state. Recent
// documents and items without a design go straight to editing.
void GXTemplatesBrowserController::gridDidSelect(GXTemplateCollectionViewItem* item, const GXIndexPath& path)
{
    auto unmark = [item] {
        item->setHighlight(false);
        item->setSelected(false);
    };
    // The Recent tab skips the lookup, because its paths stand for documents and could otherwise
    // match an unrelated design.
    const std::optional<GXTemplateItem> design = isRecentTabViewSelected() ? std::nullopt : templateItemAtIndexPath(path);
    if (!design) {
        unmark();
        editItemAtIndexPath(path);
        return;
    }
    switch (m_manager.designState(design->designId, design->setId)) {
    // State 1 opens the design at once; the marks go first so that the item is not left selected
    // behind the editor.
    case 1:
        unmark();
        editItemAtIndexPath(path);
        break;
    case 2:
        // Marks and progress change only if the download was really started; otherwise the item
        // stays as the press left it.
        if (downloadItemAtIndexPath(path)) {
            unmark();
            GXPreviewImageView* preview = item->multiImageView();
            preview->setIndeterminate(false);
            preview->setTintBackground(true);
            // Progress starts at a definite 0, which is why the indeterminate style is switched
            // off beforehand.
            preview->setLoading(true, 0);
        }
        break;
    default:
        // The set's properties have not come yet: its preview.
        if (m_previewMode)
            m_previewMode->previewItemAtIndexPath(path);
        break;
    }
}

void GXTemplatesBrowserController::collectionViewDidHighlightItem(GXTemplatesCollectionView* view, bool highlight,
                                                                  const GXIndexPath& path)
{
    if (view == m_sidebar)
        return;
    const std::optional<QVariantMap> section =
        isRecentTabViewSelected() ? std::nullopt : sectionDescAtIndexPath(mappedIndexPath(view, path));
    // Items of the promo section do not react to hovering.
    if (section && section->value(QStringLiteral("id")).toString() == GXGallerySectionData::kPromoSectionId)
        return;
    // On the Recent tab the highlight is always switched off, even when the pointer enters.
    if (GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(view, path))
        item->multiImageView()->setHighlight(isRecentTabViewSelected() ? false : highlight);
}

// Carries out at most one kind of scroll request per layout, in a fixed order: the requested set,
// then the referenced set, then the saved scroll position. A later kind waits for another layout
// while an earlier one is pending.
void GXTemplatesBrowserController::collectionViewDidCompleteLayout(GXTemplatesCollectionView* view)
{
    // The scroll requests are the grid's: the preview strip and the sidebar
    // finish layouts too, and must leave them for the grid's. A grid hidden
    // behind the preview keeps the layout of its old size; the requests wait
    // until it shows again.
    if (view != m_collection || !m_collection->isVisible())
        return;
    if (!m_requestScrollSetID.isEmpty()) {
        // An empty design id looks up the set itself. If the set is not in the data yet, the
        // request is kept for the next layout.
        const std::optional<GXIndexPath> first = indexPathForDesignID(QString(), m_requestScrollSetID);
        if (!first)
            return;
        const QList<GXAnchorEntry> anchors = m_collection->anchorRects();
        if (first->section < anchors.size())
            scrollCollectionViewToPoint(m_collection, anchors.at(first->section).anchorRect.topLeft());
        // This request is dropped after one try, even if the section has no anchor yet or the
        // point was out of reach.
        m_requestScrollSetID.clear();
        return;
    }
    if (!m_refScrollSetID.isEmpty()) {
        const std::optional<GXIndexPath> first = indexPathForDesignID(QString(), m_refScrollSetID);
        if (!first)
            return;
        // Unlike the request above, this one is kept until the section can be selected. Each
        // failed try scrolls to the last known anchor, and the next finished layout tries again.
        if (selectSectionAtIndex(first->section)) {
            m_refScrollSetID.clear();
        } else if (!m_collection->anchorRects().isEmpty()) {
            // The layout reaches further from the last anchor.
            scrollCollectionViewToPoint(m_collection, m_collection->anchorRects().last().anchorRect.topLeft());
        }
        return;
    }
    // The position is forgotten only once it was reached; while the content is too short it stays
    // for a later layout.
    if (m_forwardScrollValue && scrollCollectionViewToPoint(m_collection, *m_forwardScrollValue))
        m_forwardScrollValue.reset();
}
