#pragma once

#include "Sources/Window/Animation/GXExportProgress.h"

#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <optional>

class GX3Document;

// The in-house authoring actions that prepare a design's previews: a still
// preview with its thumbnail, and an animated preview (an animated GIF)
// stored in the document. The menu items that reach them exist only in a
// build configured with GLYPHEX_AUTHORING, and there only while the
// "GXTrevikEdition" setting is on; the logic itself is built always.
namespace GXAuthoringPreviews {

// Whether this build offers the authoring menu items.
bool isAuthoringBuild();
// Tests of the in-house parts stand in for either kind of build; nullopt
// gives the build's own answer back.
void setAuthoringBuildForTesting(std::optional<bool> authoring);

// The animated preview's pixel size for a document: 600 high while the
// width-to-height ratio lies strictly between 0.75 and 1.25, 800 below 0.75,
// 400 otherwise; the width the ratio times that; both cut to whole pixels.
// Empty for a size without area.
QSize previewAnimationSize(const QSizeF& documentSize);
constexpr double previewFramesPerSecond = 25.0;

// Renders the still preview and thumbnail now and stores them in the
// document, which is then edited.
void makeSnapshotPreviewData(GX3Document& document);

// The animated preview's own progress: it shows no sheet and shares no
// cancel with a movie export of the window. The data it is handed goes to
// the document (if still open), which only then counts as edited.
class PreviewProgress final : public IProgressCallback
{
public:
    explicit PreviewProgress(GX3Document* document);
    bool shouldCancelForProgressIndication(double progress) override;
    void progressCompleted() override;
    void previewAnimationDataUpdated(const QByteArray& data) override;
    // Stops the work at its next progress call.
    void cancel() { m_aborting.store(true); }
    double lastProgress() const { return m_lastProgress.load(); }
    bool isCompleted() const { return m_completed.load(); }

private:
    QPointer<GX3Document> m_document;
    std::atomic<bool> m_aborting{false};
    std::atomic<double> m_lastProgress{-1.0};
    std::atomic<bool> m_completed{false};
};

// Takes the document's archive and animation length here (the model belongs
// to the main thread), then loads them into a private document on a worker
// thread and exports it as an animated GIF of previewAnimationSize() at 25
// frames per second, opaque and looping. Null when the document has no
// usable size; else the progress, which outlives the work.
std::shared_ptr<PreviewProgress> makePreviewAnimationImage(GX3Document& document);

} // namespace GXAuthoringPreviews
