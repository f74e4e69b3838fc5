/*
 * Sizes, renders and stores a document's previews. The still pair is made at once on the live
 * document. The animated one runs in two halves: the caller's thread takes the archive and
 * duration, then a pool thread rebuilds a private copy from them and exports it. A shared
 * PreviewProgress links the halves, carrying progress and cancellation as well as the finished
 * data for the live document. The window commands at the end apply both to the current document
 * and do nothing without one.
 */
#include "Sources/Window/Document/GXAuthoringPreviews.h"

#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Animation/GXRecorderExport.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <cmath>

Q_LOGGING_CATEGORY(lcAuthoringPreviews, "glyphex.window.authoring")

namespace GXAuthoringPreviews {

namespace {
std::optional<bool> authoringBuildForTesting;
} // namespace

bool isAuthoringBuild()
{
    // Tests whether an override is present, not its value, so a stored false also wins over the
    // build flag.
    if (authoringBuildForTesting)
        return *authoringBuildForTesting;
#ifdef GLYPHEX_AUTHORING
    return true;
#else
    return false;
#endif
}

void setAuthoringBuildForTesting(std::optional<bool> authoring)
{
    authoringBuildForTesting = authoring;
}

QSize previewAnimationSize(const QSizeF& documentSize)
{
    const double width = documentSize.width();
    const double height = documentSize.height();
    // Written as !(x > 0) so that NaN is refused along with zero and negatives; infinity passes
    // that test and needs its own.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return {};
    const double ratio = width / height;
    // Both bounds are exclusive, so exactly 0.75 or 1.25 gets 400. For example, 1920 x 1080 has
    // ratio 1.78 and becomes 711 x 400, while 1000 x 2000 has ratio 0.5 and becomes 400 x 800.
    const double previewHeight = (ratio > 0.75 && ratio < 1.25) ? 600.0 : (ratio < 0.75 ? 800.0 : 400.0);
    const double previewWidth = ratio * previewHeight;
    // A sliver of a document would ask for an endless strip.
    if (!(previewWidth >= 1) || previewWidth > 65535)
        return {};
    return QSize(int(previewWidth), int(previewHeight));
}

void makeSnapshotPreviewData(GX3Document& document)
{
    const QVariantMap previews = document.previewDataCollection();
    document.setSnapshotPreviewData(previews.value(QStringLiteral("previewData")).toByteArray(),
                                    previews.value(QStringLiteral("thumbnailData")).toByteArray());
    // Storing the previews counts as an edit already; once is enough.
    if (!document.isDocumentEdited())
        document.updateChangeCount(Document::ChangeType::Done);
}

// ---- The animated preview -------------------------------------------------------------------

PreviewProgress::PreviewProgress(GX3Document* document)
    : m_document(document)
{
}

// Stores the value before answering, so lastProgress() still tells how far the work got when the
// answer is to cancel.
bool PreviewProgress::shouldCancelForProgressIndication(double progress)
{
    m_lastProgress.store(progress);
    return m_aborting.load();
}

// The worker's early returns don't come through here: after an archive that fails to load,
// isCompleted() stays false.
void PreviewProgress::progressCompleted()
{
    m_completed.store(true);
}

void PreviewProgress::previewAnimationDataUpdated(const QByteArray& data)
{
    // The QPointer turns null once the document is destroyed. Empty data leaves the stored
    // animation and the edited state as they were.
    if (!m_document || data.isEmpty())
        return;
    m_document->setPreviewAnimationData(data);
    m_document->updateChangeCount(Document::ChangeType::Done);
}

std::shared_ptr<PreviewProgress> makePreviewAnimationImage(GX3Document& document)
{
    const QSize size = previewAnimationSize(document.size());
    // An unusable size comes back as a default QSize, -1 by -1, which isEmpty() also covers.
    if (size.isEmpty()) {
        qCWarning(lcAuthoringPreviews) << "Animation preview: the document has no usable size" << document.size();
        return nullptr;
    }
    // Taken before the job is queued, so later edits don't reach the animation.
    const QByteArray archive = document.documentData();
    const double duration = document.recorder() ? document.recorder()->duration() : 0.0;
    auto progress = std::make_shared<PreviewProgress>(&document);
    // Everything is captured by value; the job's own reference keeps the progress alive even if
    // the caller drops it.
    QThreadPool::globalInstance()->start([archive, duration, size, progress] {
        const QVariantMap dictionary = GXWorkspace::dictionaryFromXMLData(archive).toMap();
        if (dictionary.isEmpty()) {
            qCWarning(lcAuthoringPreviews) << "Animation preview: the document's archive does not read back";
            return;
        }
        // The copy belongs to this thread from birth to death; the live
        // document is never touched here.
        GX3Document copy;
        copy.setWritesPreviews(false);
        if (!copy.loadDocumentData(dictionary)) {
            qCWarning(lcAuthoringPreviews) << "Animation preview: the document's archive does not load";
            return;
        }
        GXMovieExportSettings settings;
        settings.width = size.width();
        settings.height = size.height();
        settings.fps = previewFramesPerSecond;
        settings.quality = 1.0;
        settings.transparentBackground = false;
        settings.loopVideo = true;
        settings.movieDuration = duration;
        settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeGIF);
        GXRecorderExport::exportAsMovieToFile(QString(), copy, settings, progress);
    });
    return progress;
}

} // namespace GXAuthoringPreviews

// ---- The window's commands ------------------------------------------------------------------

void GXWindowController::makeShapshotPrevieData()
{
    if (GX3Document* current = document())
        GXAuthoringPreviews::makeSnapshotPreviewData(*current);
}

// Drops the returned progress, so the export runs on without a handle here to cancel it.
void GXWindowController::makePreviewAnimationImage()
{
    if (GX3Document* current = document())
        GXAuthoringPreviews::makePreviewAnimationImage(*current);
}
