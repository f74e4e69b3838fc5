// The content and overlay buttons of the gallery's preview views (grid and
// strip items and the large preview), and the animated previews on hover.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"

#include <QCoreApplication>
#include <QToolButton>

namespace {

// The context is the controller's class name, so texts looked up in this free function share the
// controller's translations.
QString controllerPreviewTr(const char* text)
{
    return QCoreApplication::translate("GXTemplatesBrowserController", text);
}

} // namespace

// Sets a view's buttons, tooltip, dimming and, for the large preview, its picture from the state
// of the design at the path. Buttons are suppressed or released explicitly in each branch, because
// the same view may be passed again after its design's state or the search has changed.
void GXTemplatesBrowserController::updatePreviewImageView(GXPreviewImageView* view,
                                                          const std::optional<GXIndexPath>& path)
{
    if (!path) {
        // A saved document: no overlay buttons, no arrows.
        for (QToolButton* button : {view->editButton(), view->downloadButton(), view->zoomButton(), view->playButton()})
            GXPreviewImageView::setButtonSuppressed(button, true);
        view->setDisableArrows(true);
        view->updateControlButtonsLayout();
        return;
    }
    const std::optional<GXTemplateItem> design = templateItemAtIndexPath(*path);
    const std::optional<QVariantMap> section = sectionDescAtIndexPath(*path);
    const std::optional<QVariantMap> itemDesc = templateItemDescAtIndexPath(*path);
    // With neither a design, a section nor an item description at the path, the view keeps the
    // buttons and picture it has.
    if (!design && !section && !itemDesc)
        return;
    const QString setId = section ? section->value(QStringLiteral("id")).toString() : QString();
    const QString designId = itemDesc ? itemDesc->value(QStringLiteral("id")).toString() : QString();
    // An empty design id never counts as on disk, so the catalogue is asked for a path only with a
    // real id.
    const bool onDisk = !designId.isEmpty() && !m_manager.pathToDesign(designId, setId).isEmpty();
    const int state = m_manager.designState(designId, setId);
    // The large view and a dimmed view offer no Play button; others may.
    bool hidePlay = true;

    if (m_previewMode && view == m_previewMode->largePreviewView()) {
        // An item without an id gives a null image and so takes the same way as a preview that has
        // not arrived.
        const QImage preview = designId.isEmpty()
                                   ? QImage()
                                   : m_manager.previewByDesignId(designId, setId, QStringLiteral("Preview"), false);
        if (preview.isNull()) {
            // Without a picture the preview mode fills the view itself, and the spinner is not
            // touched here.
            m_previewMode->setPreviewImageView(view, *path);
        } else if (instantStateObject(setId, designId, GXGalleryInstantState::kStartingProgress).toBool()) {
            // A stored starting progress means work on this design is under way: the picture is
            // shown untinted while the spinner stays on.
            view->setImage(preview);
            view->setTintBackground(false);
            setLoadingSpinner(true, std::nullopt);
        } else {
            view->setImage(preview);
            // The spinner is turned off only if this view is loading, so a plain refresh does not
            // touch it.
            if (view->isLoading())
                setLoadingSpinner(false, std::nullopt);
        }
        // The toolbar carries the Edit button.
        for (QToolButton* button : {view->editButton(), view->zoomButton(), view->playButton()})
            GXPreviewImageView::setButtonSuppressed(button, true);
    } else {
        if (onDisk) {
            // Edit and Download exclude each other: a design on disk offers Edit, any other has
            // Edit suppressed.
            GXPreviewImageView::setButtonSuppressed(view->downloadButton(), true);
            GXPreviewImageView::setButtonSuppressed(view->editButton(), false);
        } else {
            GXPreviewImageView::setButtonSuppressed(view->editButton(), true);
            // Only state 2 offers the download. With state 2 the comparison is false and the
            // button is released; with state 1 or any other value it is suppressed.
            GXPreviewImageView::setButtonSuppressed(view->downloadButton(), state != 2);
        }
        GXPreviewImageView::setButtonSuppressed(view->zoomButton(), false);
        // These titles are the last resort for the tooltip, used when the design has no animation
        // and the catalogue gives no title of its own.
        const QString title = itemDesc ? itemDesc->value(QStringLiteral("title")).toString() : QString();
        const QString setTitle = section ? section->value(QStringLiteral("title")).toString() : QString();
        // The listing answers, so that a tooltip never starts a download.
        if (!designId.isEmpty() && m_manager.hasAnimationDesignID(designId, setId, nullptr))
            view->setToolTip(QString());
        else if (const QString known = m_manager.titleByDesignId(designId, setId); !known.isEmpty())
            view->setToolTip(known);
        else if (!title.isEmpty() && !setTitle.isEmpty())
            view->setToolTip(controllerPreviewTr("%1 from %2").arg(title, setTitle));
        else
            view->setToolTip(QString());
        // During a search, designs that do not match are dimmed and offer nothing.
        const QString search = m_data.sidebarSearchString();
        if (!search.isEmpty() && !m_manager.isDesignIDInSetRelevantToString(designId, setId, search)) {
            view->setDisabledView(true);
            for (QToolButton* button : {view->editButton(), view->zoomButton(), view->playButton(), view->downloadButton()})
                GXPreviewImageView::setButtonSuppressed(button, true);
        } else {
            // Lifts the dimming of an earlier search, since a view dimmed once would otherwise
            // stay so after the search text is cleared.
            view->setDisabledView(false);
            hidePlay = false;
        }
    }
    // The Play button is settled last, by one flag that only the undimmed grid or strip case
    // clears. The layout call after it then works on the final state of all four buttons.
    GXPreviewImageView::setButtonSuppressed(view->playButton(), hidePlay);
    view->updateControlButtonsLayout();
}

// --- Animated previews on hover ---

void GXTemplatesBrowserController::startAnimationPreview(GXPreviewImageView* view)
{
    // The view's represented object is its only link to a design, so a view that carries no index
    // path is left alone.
    if (!view->representedObject().canConvert<GXIndexPath>())
        return;
    const std::optional<GXTemplateItem> design = templateItemAtIndexPath(view->representedObject().value<GXIndexPath>());
    if (!design)
        return;
    // A path already set is kept, and the catalogue is asked only when there is none. An empty
    // answer leaves the view without an animation for now.
    if (view->animatedImagePath().isEmpty()) {
        // Fetched in the background when missing; its report fills the view.
        const QString animation = m_manager.animationByDesignId(design->designId, design->setId);
        if (!animation.isEmpty())
            view->setAnimatedImagePath(animation);
    }
    view->updateControlButtonsLayout();
}

void GXTemplatesBrowserController::stopAnimationPreview(GXPreviewImageView* view)
{
    // Only a view with an animation needs its still picture back; otherwise just the buttons are
    // laid out again.
    if (!view->animatedImagePath().isEmpty() && view->representedObject().canConvert<GXIndexPath>()) {
        if (const std::optional<GXTemplateItem> design =
                templateItemAtIndexPath(view->representedObject().value<GXIndexPath>()))
            view->setImage(thumbnailBySetId(design->setId, design->designId));
    }
    view->updateControlButtonsLayout();
}

void GXTemplatesBrowserController::playButton(GXPreviewImageView* view)
{
    // The animated path serves as the playing state, so no separate flag is kept.
    if (!view->animatedImagePath().isEmpty())
        stopAnimationPreview(view);
    else
        startAnimationPreview(view);
}
