// Turning a chosen gallery item into an open document: a design on disk
// opens as a new untitled document read from its package, one that is not
// is downloaded first and opens when its download completes, a Recent item
// opens as the saved document; New Blank and Cancel.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

QString openingTr(const char* text)
{
    // The context is the controller's class name, so these texts are looked up beside the class's
    // other translations although this is a free function.
    return QCoreApplication::translate("GXTemplatesBrowserController", text);
}

QString openingPathText(const GXIndexPath& path)
{
    return QStringLiteral("<%1, %2>").arg(path.section).arg(path.item);
}

bool openingSamePath(const QString& a, const QString& b)
{
    // An empty path matches nothing, not even another empty one, so a document without a source is
    // never taken for a design without a path. The comparison is textual after cleaning:
    // "/a/b/../c" equals "/a/c", but links are not resolved.
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The screens' y-up figure: the primary screen's full height flips Qt's
// y-down frames.
double openingFlipHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0.0;
}

// The same formula converts both ways as long as the height stays the same. With height 900, a
// frame at y 100 and 300 high goes to 900 - 100 - 300 = 500, and 500 goes back to 100.
QRectF openingYUp(const QRectF& frame, double height)
{
    return QRectF(frame.x(), height - frame.y() - frame.height(), frame.width(), frame.height());
}

} // namespace

// Works in y-up coordinates, so y in the result is the bottom edge. For a visible area of 1440 by
// 900, a minimum of 600 by 400 and an aspect (height over width) of 0.75, the width is 864 and the
// height 0.75 * 864 + 136 = 784, under the cap of 855.
QRectF galleryDocumentWindowFrame(const QRectF& visibleFrame, const QSizeF& minimumSize, double aspect,
                                  const QRectF& galleryFrame)
{
    const QRectF& v = visibleFrame;
    double width = std::max(minimumSize.width(), 0.6 * v.width());
    double height = std::max(minimumSize.height(), std::min(aspect * width + 136, 0.95 * v.height()));
    double x = galleryFrame.x() + 20;
    // The height above is capped at 95 percent of the visible height, so this branch is reached
    // when the minimum height itself exceeds the visible area. The width then follows from the
    // height, and the window is centred on the screen instead of set off from the gallery. An
    // aspect of zero keeps the earlier width, which avoids a division by zero.
    if (height > v.height()) {
        height = std::max(minimumSize.height(), 0.9 * v.height());
        width = std::max(minimumSize.width(), std::min(aspect > 0 ? height / aspect : width, 0.95 * v.width()));
        x = v.x() + (v.width() - width) * 0.5;
    }
    // Centred on the gallery's height; a window taller than the gallery extends equally above and
    // below it.
    const double y = galleryFrame.y() + (galleryFrame.height() - height) * 0.5;
    return QRectF(x, y, width, height);
}

// --- Reading a design ---

Status GXTemplatesBrowserController::loadDesignAtPath(const QString& path, GX3Document& document)
{
    // Each step returns its own failure at once, so the document may be partly filled when this
    // fails. The caller must then discard it, as editItemAtIndexPath does by letting its
    // unique_ptr go out of scope.
    Result<GX3Document::PackageContents> contents = GX3Document::readPackageContents(path, kDocumentType);
    if (!contents)
        return Status::failure(contents.error());
    const Status resources = document.loadDocumentResourcesFromFileWrapper(contents->wrapper);
    if (!resources)
        return resources;
    if (!document.loadDocumentData(contents->dictionary))
        return Status::failure(openingTr("The design \"%1\" holds no layers this version can read.")
                                   .arg(QFileInfo(path).completeBaseName()));
    // Reached after both the resources and the layer data have loaded, so a failed read never gets
    // this last step.
    document.finishReadingPackage(contents->wrapper, contents->dictionary);
    return success();
}

// --- Opening ---

QString GXTemplatesBrowserController::documentPathForItem(const GXIndexPath& path) const
{
    // On the Recent tab the item number alone picks the entry, and the section is ignored. An
    // entry without a path gives an empty string, which editItemAtIndexPath treats as nothing to
    // open.
    if (isRecentTabViewSelected())
        return m_data.recentDocumentsItems().value(path.item).toMap().value(QStringLiteral("path")).toString();
    const std::optional<QVariantMap> section = sectionDescAtIndexPath(path);
    const std::optional<QVariantMap> item = templateItemDescAtIndexPath(path);
    if (!section || !item)
        return QString();
    return m_manager.pathToDesign(item->value(QStringLiteral("id")).toString(),
                                  section->value(QStringLiteral("id")).toString());
}

// Finds a document that can be brought forward instead of opening the path again. The loop does
// not stop at the first hit, so the last matching document wins. The pointer stays owned by the
// document controller.
Document* GXTemplatesBrowserController::openDocumentForPath(const QString& path) const
{
    if (!m_documentController)
        return nullptr;
    Document* match = nullptr;
    for (Document* document : m_documentController->documents()) {
        // A document that has a file is compared by that file, and just on the Recent tab. On the
        // other tabs a saved document never stands in for the design, so choosing the design again
        // gives a new untitled one.
        if (!document->fileURL().isEmpty()) {
            if (isRecentTabViewSelected() && openingSamePath(document->fileURL(), path))
                match = document;
            continue;
        }
        auto* design = qobject_cast<GX3Document*>(document);
        if (!design || !openingSamePath(design->sourceURL(), path))
            continue;
        const GXUndoManager* undo = design->undoManager();
        // Both stacks must be empty: a document edited and then undone back still has something to
        // redo, so it counts as used and the design opens afresh. No undo manager counts as no
        // history.
        const bool unedited = !design->isDocumentEdited() && (!undo || (!undo->canUndo() && !undo->canRedo()));
        if (unedited)
            match = document;
    }
    return match;
}

void GXTemplatesBrowserController::presentGalleryError(const QString& message) const
{
    qCWarning(lcGallery).noquote() << message;
    // The log line above is written in any case; the user sees the message when a delegate is set.
    if (m_documentController && m_documentController->delegate())
        m_documentController->delegate()->presentError(message);
}

void GXTemplatesBrowserController::showNewDocument(Document* document)
{
    auto* design = qobject_cast<GX3Document*>(document);
    auto* window = design ? dynamic_cast<GXWindowController*>(design->windowController()) : nullptr;
    if (!window)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // One flip height serves all the conversions below. Reading it again between them could give
    // another value if the primary screen changed, and the frame would not convert back correctly.
    const double flip = openingFlipHeight();
    const QRectF visible = screen ? openingYUp(QRectF(screen->availableGeometry()), flip) : QRectF();
    const QSizeF size = design->size();
    // A canvas without width is treated as square, which avoids a division by zero.
    const double aspect = size.width() > 0 ? size.height() / size.width() : 1.0;
    const QRectF gallery = openingYUp(QRectF(frameGeometry()), flip);
    const QRectF frame = galleryDocumentWindowFrame(visible, QSizeF(window->minimumSize()), aspect, gallery);
    window->setGeometry(openingYUp(frame, flip).toRect());
    window->show();
    // Fitted to the canvas the window lays out at its new size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->zoomToFit(this);
    window->raise();
    window->activateWindow();
}

// Every way out goes through finishEditing, which stops the loading indicator; a new early return
// must call it too, or the indicator keeps running.
void GXTemplatesBrowserController::editItemAtIndexPath(const GXIndexPath& path)
{
    bool opened = false;
    const QString documentPath = documentPathForItem(path);
    if (documentPath.isEmpty()) {
        qCWarning(lcGallery).noquote() << QStringLiteral("no document path for item at index %1").arg(openingPathText(path));
        finishEditing(path, false);
        return;
    }
    if (Document* open = openDocumentForPath(documentPath)) {
        auto* design = qobject_cast<GX3Document*>(open);
        if (auto* window = design ? dynamic_cast<GXWindowController*>(design->windowController()) : nullptr) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        // Counts as opened even when the document found has no window to bring forward.
        finishEditing(path, true);
        return;
    }
    if (!m_documentController) {
        qCWarning(lcGallery) << "Failed to create untitled document";
        finishEditing(path, false);
        return;
    }
    std::unique_ptr<Document> made;
    if (isRecentTabViewSelected()) {
        Result<std::unique_ptr<Document>> read = m_documentController->makeDocumentWithContentsOfURL(documentPath, kDocumentType);
        if (!read) {
            presentGalleryError(read.error());
            finishEditing(path, false);
            return;
        }
        made = std::move(read).value();
    } else {
        Result<std::unique_ptr<Document>> untitled = m_documentController->makeUntitledDocumentOfType(kDocumentType);
        auto* design = untitled ? qobject_cast<GX3Document*>(untitled->get()) : nullptr;
        if (!design) {
            qCWarning(lcGallery) << "Failed to create untitled document";
            presentGalleryError(untitled ? openingTr("No new document could be made.") : untitled.error());
            finishEditing(path, false);
            return;
        }
        // openDocumentForPath later compares this path to recognise an untouched document made
        // from the same design.
        design->setSourceURL(documentPath);
        const Status loaded = loadDesignAtPath(documentPath, *design);
        if (!loaded) {
            // Nothing opens from a design that cannot be read.
            presentGalleryError(openingTr("The design \"%1\" could not be opened. %2")
                                    .arg(QFileInfo(documentPath).completeBaseName(), loaded.error()));
            finishEditing(path, false);
            return;
        }
        if (design->units() == GX3Document::kUnitsPoints)
            design->setUnits(2);
        // Done after the loading and the change of units, so neither can be undone by the user.
        // With the change count cleared as well, the new document passes the unedited test in
        // openDocumentForPath.
        if (GXUndoManager* undo = design->undoManager())
            undo->removeAllActions();
        design->updateChangeCount(Document::ChangeType::Cleared);
        // Skipped layers are reported but do not stop the opening, unlike a failed load.
        if (!design->skippedLayers().isEmpty())
            presentGalleryError(openingTr("Some layers of the design \"%1\" could not be read and were left out: %2.")
                                    .arg(QFileInfo(documentPath).completeBaseName(),
                                         design->skippedLayers().join(QStringLiteral(", "))));
        made = std::move(untitled).value();
    }
    // Ownership passes to the controller here; from now on the raw pointer it returns is used.
    Document* added = m_documentController->addDocument(std::move(made));
    showNewDocument(added);
    opened = true;
    finishEditing(path, opened);
}

void GXTemplatesBrowserController::finishEditing(const GXIndexPath& path, bool opened)
{
    // With a preview open, the indicator belongs to the large view, addressed by no path, and the
    // grid is not reloaded even after a successful opening.
    if (m_previewIndexPath) {
        setLoadingSpinner(false, std::nullopt);
        return;
    }
    // Stopped before the reloads below, while the path still names the item that was opened; a
    // refreshed Recent list may put another item there.
    setLoadingSpinner(false, path);
    if (!opened)
        return;
    if (isRecentTabViewSelected()) {
        m_data.refreshRecentDocuments(m_recentDocuments ? m_recentDocuments() : QStringList());
        reloadData();
    } else {
        m_collection->reloadData();
    }
}

// --- Downloading ---

bool GXTemplatesBrowserController::downloadDesignWithID(const QString& designId, const QString& setId, QObject* sender)
{
    // False means the design already has a path and nothing was started. True means a download was
    // requested, not that it has finished; designIsLoaded handles the end.
    if (!m_manager.pathToDesign(designId, setId).isEmpty())
        return false;
    // Without a sender the design is remembered, so that designIsLoaded opens it on completion. A
    // design already remembered is not replaced: if A is waiting and B is requested, A stays the
    // one to open.
    if (!sender && !m_activeDownloadTemplateItem)
        m_activeDownloadTemplateItem = GXTemplateItem::templateItemWithSetId(setId, designId);
    m_manager.downloadDesign(designId, setId);
    return true;
}

bool GXTemplatesBrowserController::downloadItemAtIndexPath(const GXIndexPath& path)
{
    const std::optional<GXTemplateItem> item = templateItemAtIndexPath(path);
    if (!item)
        return false;
    // The null sender is what marks this download as one to open when it completes.
    return downloadDesignWithID(item->designId, item->setId, nullptr);
}

void GXTemplatesBrowserController::downloadItemButton(GXPreviewImageView* view)
{
    if (!view->representedObject().canConvert<GXIndexPath>())
        return;
    const std::optional<GXTemplateItem> item = templateItemAtIndexPath(view->representedObject().value<GXIndexPath>());
    // Passing the view as sender keeps the design from being remembered for opening. When no
    // download starts, the view is left as it is.
    if (!item || !downloadDesignWithID(item->designId, item->setId, view))
        return;
    view->setHighlight(false);
    view->setIndeterminate(false);
    view->setTintBackground(true);
    view->setLoading(true, 0);
}

void GXTemplatesBrowserController::editButton(GXPreviewImageView* view)
{
    if (view->representedObject().canConvert<GXIndexPath>())
        editItemAtIndexPath(view->representedObject().value<GXIndexPath>());
}

void GXTemplatesBrowserController::previewEditButton()
{
    if (!m_previewIndexPath)
        return;
    // Copied because the opening runs later from a timer, when the member may have been reset or
    // point elsewhere.
    const GXIndexPath path = *m_previewIndexPath;
    GXPreviewImageView* large = loadingViewAt(std::nullopt);
    auto openSoon = [this, path, large] {
        if (large)
            large->setTintBackground(true);
        setLoading(true, std::nullopt, true, 0);
        // The indicator is drawn before the opening.
        QTimer::singleShot(0, this, [this, path] { editItemAtIndexPath(path); });
    };
    if (isRecentTabViewSelected()) {
        openSoon();
        return;
    }
    const std::optional<GXTemplateItem> item = templateItemAtIndexPath(path);
    if (!item)
        return;
    if (!m_manager.pathToDesign(item->designId, item->setId).isEmpty()) {
        openSoon();
        return;
    }
    // The opening follows in designIsLoaded, provided the preview still shows this item when the
    // download completes.
    if (downloadItemAtIndexPath(path)) {
        if (large)
            large->setTintBackground(true);
        setLoadingPercentage(true, std::nullopt, 0);
    }
}

void GXTemplatesBrowserController::designIsLoaded(const QString& designId, const QString& setId, const QString& path,
                                                  const std::optional<GXTemplatesError>& error)
{
    (void)path;
    // The progress states are cleared for failed downloads as well, and before any reload below.
    setInstantStateObject(false, GXGalleryInstantState::kStartingProgress, setId, designId);
    setInstantStateObject(false, GXGalleryInstantState::kStartingProgress, setId, QString());
    setInstantStateObject(QVariant(), GXGalleryInstantState::kDownloadingProgress, setId, designId);
    if (error)
        qCWarning(lcGallery).noquote() << "Design download failed:" << designId << error->description;

    const std::optional<GXIndexPath> found = indexPathForDesignID(designId, setId);
    if (!found) {
        // Another tab, category or search shows: every indicator stops.
        for (QWidget* visible : m_collection->visibleItems())
            if (auto* item = qobject_cast<GXTemplateCollectionViewItem*>(visible))
                if (item->multiImageView()->representedObject().canConvert<GXIndexPath>())
                    setLoadingSpinner(false, item->multiImageView()->representedObject().value<GXIndexPath>());
        reloadData();
        return;
    }
    const GXTemplateItem finished = GXTemplateItem::templateItemWithSetId(setId, designId);
    // Worked out before the remembered item is reset further down, since the decision to open
    // depends on it.
    const bool wanted = m_activeDownloadTemplateItem && m_activeDownloadTemplateItem->isEqualTo(finished);
    if (m_previewIndexPath) {
        // While previewing, a finished download opens if it is the previewed item, whether or not
        // it was the one remembered. The preview's controls are updated first.
        if (found == m_previewIndexPath) {
            if (GXPreviewImageView* large = loadingViewAt(std::nullopt))
                large->setLoading(false, 0);
            if (m_previewMode)
                m_previewMode->updatePreviewControlsWithIndexPath(m_previewIndexPath);
            if (!error)
                editItemAtIndexPath(*m_previewIndexPath);
        }
        m_activeDownloadTemplateItem.reset();
        return;
    }
    setLoadingSpinner(false, *found);
    // Whether the item is in sight, before its section is made anew.
    bool inSight = false;
    // An item partly inside the viewport counts as in sight. One scrolled fully out, or without a
    // view, does not, and its design will not open by itself.
    if (QWidget* view = m_collection->itemAtIndexPath(*found))
        inSight = view->isVisible() && m_collection->viewport()->rect().intersects(view->geometry());
    m_collection->reloadData();
    m_activeDownloadTemplateItem.reset();
    if (error) {
        highlightCurrentItem();
        return;
    }
    if (wanted) {
        if (inSight) {
            // Looked up again because the reload may have changed the item's position; if it is no
            // longer listed, nothing opens.
            if (const std::optional<GXIndexPath> now = indexPathForDesignID(designId, setId))
                editItemAtIndexPath(*now);
        }
        return;
    }
    highlightCurrentItem();
}

// --- New Blank, Cancel, visibility ---

void GXTemplatesBrowserController::newBlankDocumentButton()
{
    if (!m_documentController)
        return;
    Result<std::unique_ptr<Document>> made = m_documentController->makeUntitledDocumentOfType(kDocumentType);
    if (!made)
        return;
    Document* added = m_documentController->addDocument(std::move(made).value());
    // A tutorials fetch still running is cancelled before the gallery is hidden.
    if (isTutorialsTabViewSelected())
        m_tutorialsFetcher->cancel();
    hide();
    auto* design = qobject_cast<GX3Document*>(added);
    if (auto* window = design ? dynamic_cast<GXWindowController*>(design->windowController()) : nullptr) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void GXTemplatesBrowserController::cancelButton()
{
    // Going through close rather than hide lets the window's close event run, the same way
    // setGalleryVisible puts the gallery away.
    close();
}

void GXTemplatesBrowserController::setGalleryVisible(bool visible)
{
    if (visible) {
        show();
        raise();
        activateWindow();
    } else {
        close();
    }
}
