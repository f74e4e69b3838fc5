// What the gallery does on the catalogue's reports about sets, previews and
// animations, and how bursts of change requests become one reload.
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"

#include <QLineEdit>
#include <QTimer>

GXTemplatesBrowserController::PictureReport GXTemplatesBrowserController::pictureReportKind(const QImage& image)
{
    if (image.isNull())
        return PictureReport::LargePreview;
    const QString name = image.text(QStringLiteral("name"));
    const qsizetype stop = name.lastIndexOf(QLatin1Char('.'));
    if (stop < 0)
        return PictureReport::LargePreview;
    return name.mid(stop + 1).compare(QLatin1String("Preview"), Qt::CaseInsensitive) == 0 ? PictureReport::LargePreview
                                                                                         : PictureReport::Thumbnail;
}

void GXTemplatesBrowserController::scheduleReloadData()
{
    // A restarted timer: a burst of requests ends in one reload, 0.75 s after
    // the last; reloadData() stops it.
    m_scheduledReload->start();
}

bool GXTemplatesBrowserController::isReloadScheduled() const
{
    return m_scheduledReload && m_scheduledReload->isActive();
}

void GXTemplatesBrowserController::requestReloadData()
{
    // A zero timer runs once the events waiting now are handled; a running
    // one is left as it is, so later requests join it.
    if (m_requestedReload && !m_requestedReload->isActive())
        m_requestedReload->start();
}

bool GXTemplatesBrowserController::isReloadRequested() const
{
    return m_requestedReload && m_requestedReload->isActive();
}

void GXTemplatesBrowserController::theSetIDsUpdatedById(const QString& setId)
{
    (void)setId;
    auto sectionIds = [this] {
        QStringList ids;
        for (const QVariantMap& section : m_data.storeTemplates())
            ids << section.value(QStringLiteral("id")).toString();
        return ids;
    };
    const QStringList idsBefore = sectionIds();
    const int before = int(idsBefore.size());
    const int after =
        m_data.refreshCollectionDataWithTag(m_selectedCategoryTag, GXGallerySectionData::searchStrings(m_search->text()));
    // Placeholders whose set is now described take their description.
    bool described = false;
    const QList<QVariantMap> sections = m_data.storeTemplates();
    for (int i = 0; i < sections.size(); ++i) {
        if (!sections[i].value(QStringLiteral("onDemandItem")).toBool())
            continue;
        if (const auto properties = m_data.collectionPropertiesBySetID(sections[i].value(QStringLiteral("id")).toString())) {
            m_data.replaceSection(i, *properties);
            described = true;
        }
    }
    // The same number of sets can still be other sets (a placeholder gives
    // way to the set it stood for): the grid reloads then too.
    if (after == before && !described && sectionIds() == idsBefore)
        return;
    if (after != before)
        m_data.sortStore();
    m_data.reloadQuickSectionList();
    scheduleReloadData();
}

void GXTemplatesBrowserController::designAnimationUpdated(const QString& designId, const QString& setId, const QString& path)
{
    (void)path;
    const std::optional<GXIndexPath> at = indexPathForDesignID(designId, setId);
    if (!at)
        return;
    GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(m_collection, *at);
    if (!item)
        return;
    GXPreviewImageView* view = item->multiImageView();
    view->setAllowAnimationPreview(!m_manager.animationByDesignId(designId, setId).isEmpty());
    view->updateControlButtonsLayout();
}

void GXTemplatesBrowserController::designPreviewUpdated(const QString& designId, const QString& setId, const QImage& preview)
{
    const std::optional<GXIndexPath> at = indexPathForDesignID(designId, setId);
    if (!at)
        return;
    const bool large = pictureReportKind(preview) == PictureReport::LargePreview;
    // Only the design open in preview mode shows a large preview.
    if (large && m_previewMode && m_previewIndexPath && *m_previewIndexPath == *at) {
        if (GXPreviewImageView* view = m_previewMode->largePreviewView())
            m_previewMode->showPreviewedDesign(view, *at);
    }
    // Only an item on display changes; the layout runs again since an
    // item's size follows its picture.
    if (!preview.isNull())
        m_collection->invalidateLayout();
    GXTemplateCollectionViewItem* item = templateCollectionViewItemAtIndexPath(m_collection, *at);
    if (!item)
        return;
    GXPreviewImageView* view = item->multiImageView();
    if (large) {
        // The grid shows a design's preview while it has no thumbnail: the
        // item fills its picture from the catalogue again when it paints.
        if (!preview.isNull()) {
            view->setProperty("galleryNeedsDisplay", true);
            view->update();
        }
        return;
    }
    if (!preview.isNull())
        setLoading(false, *at, false, 0);
    updatePreviewImageView(view, *at);
    if (!preview.isNull())
        view->setImage(preview);
}
