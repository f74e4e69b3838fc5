#include "Sources/Window/Animation/GXRecorderStrip.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXSavePanel.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Animation/GXExportProgress.h"
#include "Sources/Window/Animation/GXExportVideoAccViewController.h"
#include "Sources/Window/Animation/GXKeyframeLineView.h"
#include "Sources/Window/Animation/GXRecorderAnnotationPanel.h"
#include "Sources/Window/Animation/GXRecorderExport.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

const QColor kIconGrey = QColor::fromRgbF(0.32, 0.32, 0.32, 1.0);
const QColor kContentGrey = QColor::fromRgbF(0.79, 0.79, 0.79, 1.0);
constexpr int kButtonSize = 32;
constexpr int kButtonStep = 38;
// The four buttons sit in the content panel's right-hand room.
constexpr int kButtonsLeftFromRight = 155;
// The annotation panel keeps this distance from the canvas area's right edge
// and from the strip's top.
constexpr double kAnnotationMargin = 10;

GXIconButton* stripButton(QWidget* parent, const QString& image, const QString& toolTip)
{
    auto* button = new GXIconButton(parent);
    // Tag 111: the icon takes the button's own colour.
    button->setTag(111);
    button->setTextColor(kIconGrey);
    button->setImageName(image);
    button->setToolTip(toolTip);
    button->setFixedSize(kButtonSize, kButtonSize);
    // A click leaves the keys where they were (the canvas, whose arrow keys
    // nudge the selection); Tab still reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A y-up rectangle in a parent of that height, as a widget's geometry.
QRect widgetGeometry(const QRectF& frame, double parentHeight)
{
    // An empty line leaves the scroller no room at all.
    QRectF shown = frame;
    shown.setWidth(std::max(0.0, frame.width()));
    return FlippedCoordinates::toPainter(shown, parentHeight).toRect();
}

// The folder the last animation was exported to, for the next export's
// panel (as the platform's panels remember theirs).
QString& lastMovieExportFolder()
{
    static QString folder;
    return folder;
}

} // namespace

GXRecorderStrip::Frames GXRecorderStrip::layoutFrames(double lineWidth, qsizetype frameCount, const QRectF& splitBounds)
{
    Frames frames;
    double contentWidth = lineWidth + buttonsRoom + (frameCount != 0 ? framesRoom : 0);
    // A narrow window keeps the strip inside it; the line scrolls.
    contentWidth = std::min(contentWidth, splitBounds.width() - 20);
    frames.scrollView = QRectF(15, 4, contentWidth - (buttonsRoom + framesRoom), scrollViewHeight);
    frames.content = QRectF(20, 20, contentWidth, contentHeight);
    const QSizeF containerSize(contentWidth + 20, contentHeight + 20);
    frames.container = QRectF(QPointF(splitBounds.right() - containerSize.width() - 10, containerY), containerSize);
    frames.lineY = lineY;
    return frames;
}

GXRecorderStrip::GXRecorderStrip(GXWindowController& window)
    : QObject(&window)
    , m_window(window)
{
    m_recordingButton = new GXIconButton;
    m_recordingButton->setTag(100);
    m_recordingButton->setImageName(QStringLiteral("GX_icon_recording"));
    m_recordingButton->setToolTip(tr("Create Animation"));
    m_recordingButton->setFixedSize(32, 32);
    connect(m_recordingButton, &QAbstractButton::clicked, this, [this] { recorderButton(m_recordingButton); });

    // The strip is shown while it is in the canvas area; it floats above the
    // canvas there.
    m_containerView = new QWidget(window.rightSplitView());
    m_containerView->setObjectName(QStringLiteral("recorderContainerView"));
    m_containerView->hide();
    m_contentView = new GXBackgroundView(m_containerView);
    m_contentView->setObjectName(QStringLiteral("recorderContentView"));
    m_contentView->setBackgroundColor(kContentGrey);
    m_contentView->setCornerRadius(10);
    m_contentView->setMouseAction("recorderContentViewMouseAction", this);
    // A click on the panel stops editing a key frame and leaves the keys
    // with the canvas.
    m_contentView->setFocusPolicy(Qt::TabFocus);
    m_scrollView = new GXSharpScrollView(m_contentView);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setPreferHorizontalScrolling(true);
    m_scrollView->setOverlayScrollers(true);
    // The content panel's grey shows through.
    m_scrollView->viewport()->setAutoFillBackground(false);
    // The line sits 12 points above the scroller's bottom: centred in its
    // height.
    m_scrollView->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollView->setWidgetResizable(false);
    m_lineView = new GXKeyframeLineView;
    m_lineView->setRecorderProvider([this] { return recorder(); });
    m_frameViewController = new GXKeyframeViewController(m_lineView);
    m_lineView->setFrameViewController(m_frameViewController);
    m_scrollView->setWidget(m_lineView);
    m_lineView->setAutoFillBackground(false);
    connect(m_lineView, &GXKeyframeLineView::keyframeClickedOn, this, &GXRecorderStrip::keyframeClickedOn);
    connect(m_lineView, &GXKeyframeLineView::removeKeyframeClickedOn, this, &GXRecorderStrip::removeKeyframeClickedOn);
    connect(m_lineView, &GXKeyframeLineView::keyframeLineViewDidChange, this,
            &GXRecorderStrip::keyframeLineViewDidChange);

    m_recordButton = stripButton(m_contentView, QStringLiteral("recorder_plus_icon"), tr("Add Keyframe"));
    m_loopButton = stripButton(m_contentView, QStringLiteral("recorder_loop_icon"), tr("Loop"));
    m_trashButton = stripButton(m_contentView, QStringLiteral("recorder_trash_icon"), tr("Clear"));
    m_saveButton = stripButton(m_contentView, QStringLiteral("GX_icon_share"), tr("Export Animation"));
    connect(m_recordButton, &QAbstractButton::clicked, this, [this] { recorderRecordButton(m_recordButton); });
    connect(m_loopButton, &QAbstractButton::clicked, this, [this] { recorderLoopButton(m_loopButton); });
    connect(m_trashButton, &QAbstractButton::clicked, this, [this] { recorderTrashButton(m_trashButton); });
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { recorderSaveButton(m_saveButton); });
    updateRecorderButtons();
}

GXRecorderStrip::~GXRecorderStrip()
{
    if (m_annotationPanel)
        delete m_annotationPanel.data();
}

void GXRecorderStrip::setDocument(GX3Document* document)
{
    if (m_document)
        disconnect(m_document->undoManager(), nullptr, this, nullptr);
    m_document = document;
    if (document) {
        // Undoing or redoing Clear gives the recorder another animation.
        connect(document->undoManager(), &UndoManager::didUndoChange, this, &GXRecorderStrip::recorderDidChange);
        connect(document->undoManager(), &UndoManager::didRedoChange, this, &GXRecorderStrip::recorderDidChange);
    }
    // The recording button is marked while the animation came with the file.
    GXRecorder* source = recorder();
    m_recordingButton->setMarkColor(source && source->isLoaded() ? QColor(Qt::red) : QColor());
    recorderDidChange();
}

GXRecorder* GXRecorderStrip::recorder() const
{
    return m_document ? m_document->recorder() : nullptr;
}

bool GXRecorderStrip::hasRecorderAnnotationPanel() const
{
    return m_annotationPanel != nullptr;
}

bool GXRecorderStrip::isRecorderPanelVisible() const
{
    return !m_containerView->isHidden();
}

bool GXRecorderStrip::isRecording() const
{
    GXRecorder* source = recorder();
    return source && source->isRecording();
}

GXRecorderAnnotationPanel* GXRecorderStrip::recorderAnnotationPanel()
{
    if (!m_annotationPanel)
        m_annotationPanel = new GXRecorderAnnotationPanel(GXWorkspace::userDefaults(), m_window.rightSplitView());
    return m_annotationPanel;
}

// ---- Opening and closing ----------------------------------------------------------

void GXRecorderStrip::recorderButton(QObject* sender)
{
    if (isRecorderPanelVisible())
        closeRecording(sender);
    else
        openRecording();
    updateRecorderButtons();
}

void GXRecorderStrip::openRecording()
{
    m_recordingButton->setImageName(QStringLiteral("GX_icon_recording_stop"));
    m_containerView->show();
    m_containerView->raise();
    layoutRecorderContentView();
    if (!GXWorkspace::userDefaults().boolForKey(GXRecorderAnnotationPanel::HideAnimationAnnotationPanelObject)) {
        GXRecorderAnnotationPanel* panel = recorderAnnotationPanel();
        QWidget* split = m_window.rightSplitView();
        // Its right edge 10 left of the canvas area's, its bottom 10 above
        // the strip's top.
        const QPointF corner(split->width() - panel->width() - kAnnotationMargin,
                             m_containerView->geometry().top() - kAnnotationMargin - panel->height());
        panel->move(corner.toPoint());
        panel->show();
        panel->raise();
    }
    m_recordingButton->setToolTip(tr("Close"));
}

void GXRecorderStrip::closeRecording(QObject* sender)
{
    stopRecording(sender);
    m_containerView->hide();
    m_recordingButton->setImageName(QStringLiteral("GX_icon_recording"));
    m_recordingButton->setToolTip(tr("Create Animation"));
}

void GXRecorderStrip::stopRecording(QObject* sender)
{
    if (m_annotationPanel && !m_annotationPanel->isHidden())
        m_annotationPanel->close();
    if (!m_document)
        return;
    m_document->stopRecording(sender);
    m_lineView->updateControls();
}

// ---- The buttons ------------------------------------------------------------------

void GXRecorderStrip::recorderRecordButton(QObject*)
{
    if (!m_document)
        return;
    m_document->addTimelinePoint(GXRecorder::defaultFrameDuration);
    m_lineView->setAllowEditing(true);
    m_lineView->arrangeLayout();
    layoutRecorderContentView();
    scrollLineToEnd();
    updateRecorderButtons();
}

void GXRecorderStrip::recorderLoopButton(QObject*)
{
    if (!m_document)
        return;
    scrollLineToEnd();
    m_document->addTimelineLoopPoint(GXRecorder::defaultFrameDuration);
    recorderDidChange();
}

void GXRecorderStrip::recorderTrashButton(QObject* sender)
{
    if (!m_document)
        return;
    stopRecording(sender);
    // One undo step, so that a click by mistake loses no key frame.
    GXUndoManager* undo = m_document->undoManager();
    undo->beginUndoGrouping();
    m_document->clearAnimationWithUndo();
    undo->endUndoGrouping();
    recorderDidChange();
}

void GXRecorderStrip::recorderSaveButton(QObject* sender)
{
    if (m_annotationPanel && !m_annotationPanel->isHidden())
        m_annotationPanel->close();
    if (m_document)
        m_window.createMovie(sender);
}

void GXRecorderStrip::scrollLineToEnd()
{
    QScrollBar* bar = m_scrollView->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

// ---- Callbacks --------------------------------------------------------------------

void GXRecorderStrip::keyframeClickedOn(GXSmartButton* keyframe)
{
    GXRecorder* source = recorder();
    if (!keyframe || !source)
        return;
    if (keyframe->tag() == source->indexOfEditingKeypoint()) {
        source->stopEditingKeypoint();
        m_lineView->updateControls();
        return;
    }
    m_document->editTimelinePointAtIndex(int(keyframe->tag()));
    m_lineView->updateControls();
    // The clicked key frame with one and a half of its width on either side.
    const QRect frame = keyframe->geometry();
    m_scrollView->ensureVisible(frame.center().x(), frame.center().y(), frame.width() * 2, 0);
    // The layers moved to the key point: the inspectors and the layers panel
    // follow.
    NotificationCenter::defaultCenter().post(GXLayersController::GXSelectionDidChange, m_window.editView());
    if (GXLayersPanelController* layers = m_window.layersPanelController())
        layers->updateControlsWithReloadData(true);
}

void GXRecorderStrip::removeKeyframeClickedOn(GXSmartButton* keyframe)
{
    GXRecorder* source = recorder();
    if (!keyframe || !source || keyframe->tag() <= 0)
        return;
    source->removeKeypoint(int(keyframe->tag()));
    // The animation is part of the file: closing now must ask to save.
    m_document->updateChangeCount(Document::ChangeType::Done);
    recorderDidChange();
}

void GXRecorderStrip::keyframeLineViewDidChange()
{
    if (m_document)
        m_document->updateChangeCount(Document::ChangeType::Done);
}

void GXRecorderStrip::recorderContentViewMouseAction(QObject*)
{
    if (GXRecorder* source = recorder())
        source->stopEditingKeypoint();
    m_lineView->updateControls();
}

// ---- Layout and states ------------------------------------------------------------

void GXRecorderStrip::recorderDidChange()
{
    m_lineView->arrangeLayout();
    if (isRecorderPanelVisible())
        layoutRecorderContentView();
    updateRecorderButtons();
}

void GXRecorderStrip::layoutRecorderContentView()
{
    m_lineView->arrangeLayout();
    QWidget* split = m_window.rightSplitView();
    const Frames frames = layoutFrames(m_lineView->width(), m_lineView->frameCount(), QRectF(split->rect()));
    m_containerView->setGeometry(widgetGeometry(frames.container, split->height()));
    m_contentView->setGeometry(widgetGeometry(frames.content, frames.container.height()));
    m_scrollView->setGeometry(widgetGeometry(frames.scrollView, frames.content.height()));
    // The scroller shows only while the line is wider than its room.
    const bool scrolls = m_lineView->width() > std::max(0.0, frames.scrollView.width());
    m_scrollView->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int buttonsLeft = int(frames.content.width()) - kButtonsLeftFromRight;
    const int buttonsTop = int(frames.content.height() - kButtonSize) / 2;
    const QList<GXIconButton*> buttons{m_recordButton, m_loopButton, m_trashButton, m_saveButton};
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->move(buttonsLeft + int(i) * kButtonStep, buttonsTop);
}

void GXRecorderStrip::updateRecorderButtons()
{
    GXRecorder* source = recorder();
    const bool closed = source && source->recorderClosed();
    const bool hasKeyframes = source && source->frameCount() > 0;
    const bool canAnimate = m_document != nullptr;
    m_recordButton->setEnabled(canAnimate && !closed);
    m_saveButton->setEnabled(canAnimate && hasKeyframes);
    m_loopButton->setEnabled(canAnimate && hasKeyframes && !closed);
    m_trashButton->setEnabled(source && (source->frameCount() > 0 || source->hasZeroFrame()));
}

// ---- The window's movie export ------------------------------------------------------

GXExportVideoAccViewController* GXWindowController::exportVideoAccViewController() const
{
    return qobject_cast<GXExportVideoAccViewController*>(m_exportVideoAccViewController.data());
}

QFileDialog* GXWindowController::movieExportPanel() const
{
    return qobject_cast<QFileDialog*>(m_movieExportPanel.data());
}

void GXWindowController::createMovie(QObject*)
{
    GX3Document* current = document();
    if (!current || current->recorder()->frameCount() == 0)
        return;
    if (m_movieExportPanel)
        return;
    current->stopRecording(nullptr);
    if (!(current->recorder()->duration() > 0)) {
        // A movie of one picture is not what the user asked for.
        auto* alert = new QMessageBox(QMessageBox::Information, tr("Export Animation"),
                                      tr("The animation has no length."), QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("GXEmptyAnimationAlert"));
        alert->setInformativeText(tr("Give its key frames a duration above zero, then export it again."));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
        return;
    }
    if (!m_exportVideoAccViewController)
        m_exportVideoAccViewController = new GXExportVideoAccViewController(current, this);
    GXExportVideoAccViewController* accessory = exportVideoAccViewController();
    accessory->hide();
    if (m_movieFileChooser) {
        accessory->fillExportVideoResolutions();
        accessory->updateControls();
        const QString file = m_movieFileChooser();
        if (!file.isEmpty()) {
            accessory->exportOK();
            startMovieExport(file);
        }
        return;
    }

    auto* panel = new GXSavePanel(this, tr("Export Animation"));
    panel->setObjectName(QStringLiteral("GXMovieExportPanel"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Where the last export went; else beside the document's package, never
    // inside it; else, for a document never saved, in the Documents folder.
    const QString remembered = lastMovieExportFolder();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        panel->setDirectory(remembered);
    else if (!current->fileURL().isEmpty())
        panel->setDirectory(QFileInfo(current->fileURL()).absolutePath());
    else
        panel->setDirectory(GXWorkspace::documentsFolder());
    m_movieExportPanel = panel;
    accessory->setSavePanel(panel);
    // The format follows a typed name that ends in one of its extensions.
    panel->setNameFollower([accessory = QPointer(accessory)](const QString& path) {
        return accessory ? accessory->followTypedName(path) : path;
    });
    const QVariantMap recent =
        GXWorkspace::userDefaults().dictionaryForKey(GXExportVideoAccViewController::kRecentExportVideoOptions);
    if (recent.contains(QStringLiteral("formatTag"))) {
        // Among the formats offered: one whose encoder is missing names no
        // file and allows no extension.
        QVariantMap format;
        for (const QVariant& entry : GXExportVideoAccViewController::offeredFormats())
            if (entry.toMap().value(QStringLiteral("tag")).toLongLong()
                == recent.value(QStringLiteral("formatTag")).toLongLong())
                format = entry.toMap();
        const QString extension = format.value(QStringLiteral("ext")).toString();
        if (!extension.isEmpty()) {
            panel->setNameFilter(
                QStringLiteral("%1 (*.%2)").arg(format.value(QStringLiteral("title")).toString(), extension));
            panel->setDefaultSuffix(extension);
            panel->selectFile(current->displayName() + QLatin1Char('.') + extension);
        }
    }
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    accessory->show();
    accessory->fillExportVideoResolutions();
    accessory->abortExportVideo(false);
    accessory->generatePreview();
    accessory->updateControls();
    connect(panel, &QDialog::finished, this, [this, panel, accessory = QPointer(accessory)](int result) {
        const QString file = panel->selectedFiles().value(0);
        // The accessory outlives the panel: it is the window's.
        if (accessory) {
            accessory->hide();
            accessory->setParent(this);
            accessory->hide();
            accessory->setSavePanel(nullptr);
        }
        if (result != QDialog::Accepted || file.isEmpty() || !accessory)
            return;
        lastMovieExportFolder() = QFileInfo(file).absolutePath();
        accessory->exportOK();
        startMovieExport(file);
    });
    panel->open();
}

void GXWindowController::startMovieExport(const QString& file)
{
    GX3Document* current = document();
    GXExportVideoAccViewController* accessory = exportVideoAccViewController();
    if (!current || !accessory)
        return;
    // The document's data and the animation's length are taken here, on
    // the main thread, before the job starts.
    const GXMovieExportSettings settings = accessory->exportSettings(current->recorder()->duration());
    const QByteArray archive = current->documentData();
    std::shared_ptr<GXExportProgress> progress = makeExportProgress();
    m_lastMovieExportProgress = progress;
    QThreadPool::globalInstance()->start([archive, settings, file, progress] {
        const QVariantMap dictionary = GXWorkspace::dictionaryFromXMLData(archive).toMap();
        // The copy belongs to this thread; the live document is never touched.
        GX3Document copy;
        copy.setWritesPreviews(false);
        if (dictionary.isEmpty() || !copy.loadDocumentData(dictionary)) {
            QMetaObject::invokeMethod(
                progress.get(),
                [progress] { progress->exportFailed(QObject::tr("The document could not be copied for the export.")); },
                Qt::QueuedConnection);
            return;
        }
        GXRecorderExport::exportAsMovieToFile(file, copy, settings, progress);
    });
}
