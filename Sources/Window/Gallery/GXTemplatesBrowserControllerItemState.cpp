// The gallery's lookups from index paths to its section list, the state of
// its designs that outlives a reload, the loading indicators with their
// one animation timer, the pictures filled when an item first paints, and
// the catalogue's progress reports.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QCursor>
#include <QEvent>
#include <QTimer>

#include <cmath>

namespace {

// These two sections stand for no set of the catalogue, so displayItemPicture does not ask for
// their properties ahead of need.
bool itemStateIsSpecialSection(const QString& setId)
{
    return setId == GXGallerySectionData::kLoadingSectionId || setId == GXGallerySectionData::kPromoSectionId;
}

} // namespace

// --- Lookups ---

std::optional<QVariantMap> GXTemplatesBrowserController::sectionDescAtIndexPath(const GXIndexPath& path) const
{
    const QList<QVariantMap> sections = m_data.currTemplates();
    // Section -1 is read as the first section, so a path -1.3 finds section 0. Other negative
    // values are refused, and the warning shows the section as it was passed in.
    const int section = path.section == -1 ? 0 : path.section;
    if (section < 0 || section >= sections.size()) {
        qCWarning(lcGallery, "section index %li out of bounds [0..%lu]", long(path.section),
                  (unsigned long)sections.size());
        return std::nullopt;
    }
    return sections.at(section);
}

std::optional<QVariantMap> GXTemplatesBrowserController::templateItemDescAtIndexPath(const GXIndexPath& path) const
{
    const std::optional<QVariantMap> section = sectionDescAtIndexPath(path);
    if (!section)
        return std::nullopt;
    // A section without an item list gives an empty one, so each index into a placeholder is
    // refused here.
    const QVariantList items = section->value(QStringLiteral("items")).toList();
    if (path.item < 0 || path.item >= items.size()) {
        qCWarning(lcGallery, "Template item %li out of bounds [0..%li]", long(path.item), long(items.size()));
        return std::nullopt;
    }
    return items.at(path.item).toMap();
}

std::optional<GXTemplateItem> GXTemplatesBrowserController::templateItemAtIndexPath(const GXIndexPath& path) const
{
    const QString setId = sectionDescAtIndexPath(path).value_or(QVariantMap()).value(QStringLiteral("id")).toString();
    const QString designId =
        templateItemDescAtIndexPath(path).value_or(QVariantMap()).value(QStringLiteral("id")).toString();
    // Both ids are needed to name a design. A placeholder may have a set id but has no items, so
    // it ends here with no value. Callers that expect such paths must handle the empty result.
    if (setId.isEmpty() || designId.isEmpty()) {
        qCWarning(lcGallery, "nil item at index path %li.%li", long(path.section), long(path.item));
        return std::nullopt;
    }
    return GXTemplateItem::templateItemWithSetId(setId, designId);
}

std::optional<GXIndexPath> GXTemplatesBrowserController::indexPathForDesignID(const QString& designId,
                                                                              const QString& setId) const
{
    // The search runs over the list shown at present, so the result is empty for a design that is
    // not in it, and a path found is good only until that list changes.
    return galleryIndexPathForDesign(m_data.currTemplates(), designId, setId);
}

GXTemplateCollectionViewItem* GXTemplatesBrowserController::templateCollectionViewItemAtIndexPath(
    GXTemplatesCollectionView* view, const GXIndexPath& path) const
{
    // Null for a null view, for a path at which the view holds no item, and for an item of another
    // class. Callers have to test the result.
    return view ? qobject_cast<GXTemplateCollectionViewItem*>(view->itemAtIndexPath(path)) : nullptr;
}

// The order of arguments differs from the getter: value, key, set, design here, against set,
// design, key there. They are all strings apart from the value, so the compiler does not catch a
// mix-up. An empty design id addresses the set as a whole, and callers pass an invalid variant to
// clear an entry.
void GXTemplatesBrowserController::setInstantStateObject(const QVariant& value, const QString& key,
                                                         const QString& setId, const QString& designId)
{
    m_instantState.setObject(value, key, setId, designId);
}

QVariant GXTemplatesBrowserController::instantStateObject(const QString& setId, const QString& designId,
                                                          const QString& key) const
{
    return m_instantState.object(setId, designId, key);
}

// --- Loading indicators ---

GXPreviewImageView* GXTemplatesBrowserController::loadingViewAt(const std::optional<GXIndexPath>& path) const
{
    // An absent path stands for the large preview, a convention the setLoading family shares. With
    // a path the lookup goes to the grid alone, so cells of a strip are not found here.
    if (!path)
        return m_previewMode ? m_previewMode->largePreviewView() : nullptr;
    GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(m_collection, *path);
    return item ? item->multiImageView() : nullptr;
}

void GXTemplatesBrowserController::startLoadingAnimation()
{
    // One timer turns all the indicators. A second start while it runs must not create another, or
    // they would turn at twice the speed.
    if (m_loadingAnimationTimer)
        return;
    m_loadingAnimationTimer = new QTimer(this);
    m_loadingAnimationTimer->setInterval(kLoadingAnimationMilliseconds);
    connect(m_loadingAnimationTimer, &QTimer::timeout, this, [this] { loadingAnimationStep(); });
    m_loadingAnimationTimer->start();
}

void GXTemplatesBrowserController::stopLoadingAnimation()
{
    if (!m_loadingAnimationTimer)
        return;
    m_loadingAnimationTimer->stop();
    // The timer's own timeout leads here through loadingAnimationStep, so deleting it at once
    // would destroy the sender during its signal. Clearing the pointer lets the next start create
    // a new timer.
    m_loadingAnimationTimer->deleteLater();
    m_loadingAnimationTimer = nullptr;
}

void GXTemplatesBrowserController::setLoading(bool loading, const std::optional<GXIndexPath>& path, bool indeterminate,
                                              double percentage, bool tintBackground)
{
    GXPreviewImageView* view = loadingViewAt(path);
    if (loading) {
        // Spinning needs the timer. Known progress does not, so the path is first taken off the
        // list, which may stop the timer, and the old indicator is cleared. With no path that step
        // empties the whole list.
        if (indeterminate) {
            startLoadingAnimation();
        } else {
            invalidateLoadingItemAtIndexPath(path);
            if (view)
                view->setLoading(false, 0);
        }
        // Comes after the branch above, which may just have removed the path. The test keeps a
        // path from being listed twice.
        if (path && !m_loadingItems.contains(*path))
            m_loadingItems.append(*path);
        if (view) {
            // The kind of indicator and its tint are set before loading is switched on, so it
            // starts in the right form.
            view->setIndeterminate(indeterminate);
            view->setTintBackground(tintBackground);
            view->setLoading(true, percentage);
        }
        return;
    }
    // Off: the progress of the design whose indicator goes, the previewed
    // one for the large preview.
    const std::optional<GXIndexPath> design = path ? path : m_previewIndexPath;
    // The range is checked first because templateItemAtIndexPath logs a warning for a path outside
    // the list, which can happen after the list has shrunk. The progress entry is what gets
    // cleared; the starting flag is left to designLoading.
    if (design && design->section >= 0 && design->section < m_data.currTemplates().size()) {
        if (const std::optional<GXTemplateItem> item = templateItemAtIndexPath(*design))
            setInstantStateObject(QVariant(), GXGalleryInstantState::kDownloadingProgress, item->setId, item->designId);
    }
    if (view)
        view->setLoading(false, 0);
    invalidateLoadingItemAtIndexPath(path);
}

void GXTemplatesBrowserController::setLoading(bool loading, const std::optional<GXIndexPath>& path, bool indeterminate,
                                              double percentage)
{
    // The tint follows from the target: on for an item of the grid, off for the large preview,
    // which has no path.
    setLoading(loading, path, indeterminate, percentage, path.has_value());
}

void GXTemplatesBrowserController::setLoadingPercentage(bool loading, const std::optional<GXIndexPath>& path,
                                                        double percentage)
{
    setLoading(loading, path, false, percentage);
}

void GXTemplatesBrowserController::setLoadingSpinner(bool loading, const std::optional<GXIndexPath>& path)
{
    setLoading(loading, path, true, 0);
}

void GXTemplatesBrowserController::invalidateLoadingItemAtIndexPath(const std::optional<GXIndexPath>& path)
{
    // No path means dropping all indicators from the list, and the timer with them, not just that
    // of the large preview.
    if (!path) {
        m_loadingItems.clear();
        stopLoadingAnimation();
        return;
    }
    if (m_loadingItems.isEmpty())
        return;
    m_loadingItems.removeAll(*path);
    GXPreviewImageView* large = loadingViewAt(std::nullopt);
    // The large preview is not on the list, so an empty list alone does not prove that nothing
    // turns. The timer stays while that view is loading.
    if (m_loadingAnimationTimer && m_loadingItems.isEmpty() && !(large && large->isLoading()))
        stopLoadingAnimation();
}

void GXTemplatesBrowserController::loadingAnimationStep()
{
    // Spinning indicators turn; a ring shows the progress the catalogue
    // reported and waits for the next report.
    const QList<QVariantMap> sections = m_data.currTemplates();
    bool spinning = false;
    // The calls in this loop change the views and not the list, which keeps the iteration valid.
    // Routing them through the controller's own setLoading could remove entries on the way.
    for (const GXIndexPath& path : std::as_const(m_loadingItems)) {
        if (path.section < 0 || path.section >= sections.size())
            continue;
        const QVariantMap& section = sections[path.section];
        // A listed path may have outlived a change of the sections. One that no longer fits is
        // skipped, while a placeholder counts as present although it has no items.
        const bool inSection = path.item < section.value(QStringLiteral("items")).toList().size()
                               || section.value(QStringLiteral("onDemandItem")).toBool();
        if (!inSection)
            continue;
        GXPreviewImageView* view = loadingViewAt(path);
        if (!view)
            continue;
        // On the recent tab the same index paths stand for documents, so an indicator left from
        // the templates is switched off.
        if (isRecentTabViewSelected()) {
            view->setLoading(false, 0);
        } else if (view->isLoading() && view->indeterminate()) {
            // While spinning, the percentage serves as the position of the turn and moves on by a
            // fixed step at each tick. A ring with real progress does not enter this branch and
            // keeps its value.
            view->setLoading(true, view->loadingPercentage() + kLoadingAnimationStep);
            spinning = true;
        }
    }
    // Handled apart from the loop because the large preview has no index path on the list.
    if (m_previewIndexPath) {
        GXPreviewImageView* large = loadingViewAt(std::nullopt);
        if (large && large->isLoading() && large->indeterminate()) {
            large->setLoading(true, large->loadingPercentage() + kLoadingAnimationStep);
            spinning = true;
        }
    }
    // The timer runs only while something spins.
    if (!spinning)
        stopLoadingAnimation();
}

void GXTemplatesBrowserController::highlightCurrentItem()
{
    const QPoint viewport = m_collection->viewport()->mapFromGlobal(QCursor::pos());
    // The cursor goes from the screen to the viewport and then to the scrolled content: at (30,
    // 40) in the viewport, with the content scrolled down by 500, the point looked up is (30,
    // 540).
    const std::optional<GXIndexPath> path =
        m_collection->indexPathForTrackingPoint(m_collection->visibleRect().topLeft() + QPointF(viewport));
    if (!path)
        return;
    if (GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(m_collection, *path))
        item->multiImageView()->setHighlight(true);
}

// --- Pictures ---

bool GXTemplatesBrowserController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        auto* preview = qobject_cast<GXPreviewImageView*>(watched);
        if (preview && preview->property("galleryNeedsDisplay").toBool()) {
            // Cleared before the picture is set, because setting it can cause another paint, which
            // would find the flag still on and load the picture again. The event is then passed
            // on, so the view paints itself as usual.
            preview->setProperty("galleryNeedsDisplay", false);
            displayItemPicture(preview);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GXTemplatesBrowserController::displayItemPicture(GXPreviewImageView* view)
{
    if (!view->representedObject().canConvert<GXIndexPath>())
        return;
    const GXIndexPath path = view->representedObject().value<GXIndexPath>();
    std::optional<QVariantMap> section = sectionDescAtIndexPath(path);
    if (!section)
        return;
    const QString setId = section->value(QStringLiteral("id")).toString();
    // Used when there is nothing to show yet. In preview mode the view is set directly, since the
    // lookup by path would search the grid. Otherwise the path goes on the loading list and the
    // timer is started.
    auto spinningPlaceholder = [&] {
        view->setBorderColor(section->value(QStringLiteral("onDemandItem")).toBool() ? QColor()
                                                                                      : ColorAdditions::sharpContentViewColor());
        view->setImagesList({});
        view->setIndeterminate(true);
        if (m_previewIndexPath)
            view->setLoading(true, 0);
        else
            setLoadingSpinner(true, path);
    };

    if (section->value(QStringLiteral("onDemandItem")).toBool()) {
        if (!setId.isEmpty()) {
            // Once the set's properties are known they replace its entry in the store list, the
            // quick list is rebuilt, and a reload brings the real cells. Until then the cell keeps
            // spinning. Without a set id there is nothing to ask for.
            if (const std::optional<QVariantMap> described = m_data.collectionPropertiesBySetID(setId)) {
                const QList<QVariantMap> store = m_data.storeTemplates();
                for (int i = 0; i < store.size(); ++i)
                    if (store[i].value(QStringLiteral("id")).toString() == setId)
                        m_data.replaceSection(i, *described);
                m_data.reloadQuickSectionList();
                updatePreviewImageView(view, std::nullopt);
                view->setImagesList({});
                scheduleReloadData();
                return;
            }
        }
        spinningPlaceholder();
        return;
    }

    const QString designId = templateItemDescAtIndexPath(path).value_or(QVariantMap()).value(QStringLiteral("id")).toString();
    if (section->value(QStringLiteral("demandProperties")).toBool()) {
        const QList<QVariantMap> store = m_data.storeTemplates();
        for (int i = 0; i < store.size(); ++i) {
            if (store[i].value(QStringLiteral("id")).toString() != setId)
                continue;
            QVariantMap asked = store[i];
            // The mark is removed from the stored section before the properties are asked for, so
            // that later paints of the set's items do not repeat the request. The answer is not
            // needed at this point.
            asked.remove(QStringLiteral("demandProperties"));
            m_data.replaceSection(i, asked);
        }
        m_data.reloadQuickSectionList();
        (void)m_data.collectionPropertiesBySetID(setId);
    } else if (path.item == 0) {
        // The next set's properties are asked for ahead of need.
        const QList<QVariantMap> sections = m_data.currTemplates();
        // Painting item 0 of section 2 asks for the properties of section 3, provided that section
        // has no items yet, has an id and is neither the loading nor the promotion section. Tying
        // this to the first item keeps the other cells from repeating it.
        if (path.section + 1 < sections.size()) {
            const QVariantMap& next = sections[path.section + 1];
            const QString nextId = next.value(QStringLiteral("id")).toString();
            if (!next.contains(QStringLiteral("items")) && !itemStateIsSpecialSection(nextId) && !nextId.isEmpty())
                (void)m_manager.propertiesBySetId(nextId);
        }
    }

    const QImage thumbnail = thumbnailBySetId(setId, designId);
    if (thumbnail.isNull()) {
        spinningPlaceholder();
        return;
    }
    // Animation is offered outside preview mode, and only for a design that has one.
    view->setAllowAnimationPreview(!m_previewIndexPath && !m_manager.animationByDesignId(designId, setId).isEmpty());
    view->setImage(thumbnail);
    view->updateControlButtonsLayout();
    // Applied after the picture, so a spinner left from the time without a thumbnail goes away
    // unless the design is still being loaded.
    applyIndicatorFromState(view, path);
    view->setBorderColor(ColorAdditions::sharpContentViewColor());
}

// The indicator of an item's view as its design's state says, on that
// view (a view being made is not yet the collection view's item).
void GXTemplatesBrowserController::applyIndicatorFromState(GXPreviewImageView* view, const GXIndexPath& path)
{
    // When the path names no design, both states count as absent and the code below switches the
    // indicator off.
    const std::optional<GXTemplateItem> design = templateItemAtIndexPath(path);
    const QString setId = design ? design->setId : QString();
    const QString designId = design ? design->designId : QString();
    const bool starting =
        design && instantStateObject(setId, designId, GXGalleryInstantState::kStartingProgress).toBool();
    const QVariant progress =
        design ? instantStateObject(setId, designId, GXGalleryInstantState::kDownloadingProgress) : QVariant();
    // The starting flag wins over stored progress. Validity is tested and not the value, so
    // progress of 0 still shows an empty ring. A spinner keeps the view's present position, which
    // avoids a jump when the state is applied again.
    if (starting || progress.isValid()) {
        view->setIndeterminate(starting);
        view->setTintBackground(true);
        view->setLoading(true, starting ? view->loadingPercentage() : progress.toDouble());
        if (!m_loadingItems.contains(path))
            m_loadingItems.append(path);
        if (starting)
            startLoadingAnimation();
        return;
    }
    view->setLoading(false, 0);
    if (m_loadingItems.contains(path))
        invalidateLoadingItemAtIndexPath(path);
}

// --- Progress reports ---

void GXTemplatesBrowserController::designLoading(const QString& designId, const QString& setId, float process)
{
    // A negative value means that loading has begun without a known amount: -1 raises the starting
    // flags and shows a spinner, while 0.4 clears them and shows a ring at 0.4. The flag for the
    // whole set is kept as well, because downloadAllButton tests it. State is stored before any
    // view is looked up, so designs not on screen have it when their items are made.
    if (process < 0) {
        if (!designId.isEmpty())
            setInstantStateObject(true, GXGalleryInstantState::kStartingProgress, setId, designId);
        setInstantStateObject(true, GXGalleryInstantState::kStartingProgress, setId, QString());
    } else {
        setInstantStateObject(QVariant(), GXGalleryInstantState::kStartingProgress, setId, designId);
        setInstantStateObject(QVariant(), GXGalleryInstantState::kStartingProgress, setId, QString());
        setInstantStateObject(double(process), GXGalleryInstantState::kDownloadingProgress, setId, designId);
    }
    const std::optional<GXIndexPath> path = indexPathForDesignID(designId, setId);
    if (m_previewIndexPath) {
        // In preview mode the previewed design alone is updated on screen. Reports for others
        // leave just their stored state, which applyIndicatorFromState reads once their views are
        // made again. The negative value is raised to 0 before it reaches the view.
        if (path == m_previewIndexPath) {
            setLoading(true, std::nullopt, process < 0, std::max(0.0f, process));
            if (m_previewMode)
                m_previewMode->updatePreviewControlsWithIndexPath(m_previewIndexPath);
        }
        return;
    }
    if (path) {
        setLoading(true, path, process < 0, std::max(0.0f, process));
        return;
    }
    // A design outside the grid: the gallery reloads, not once per report.
    m_progressReload->request();
}
