// The AI wizard's generation road and the history of results it builds:
// Generate, the answers of the service, stepping through, deleting with
// undo, cancelling and dropping a request.

#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcAIWizard)

namespace {

// Black at 84 percent opacity, laid over the picture while the history holds a running
// placeholder.
const QColor kHistoryVeil = QColor::fromRgbF(0, 0, 0, 0.84f);

} // namespace

// Returns the document's own list by reference, so callers that append or remove change the
// document's history directly. Without a document they get a shared list that is emptied on each
// such call, so nothing put there lasts.
QList<QVariantMap>& GXAIWizardWindow::generateHistoryArray()
{
    static QList<QVariantMap> none;
    if (!m_origDoc) {
        none.clear();
        return none;
    }
    return m_origDoc->aiGeneratedHistoryArray();
}

// ---- Selection ----------------------------------------------------------------------------

QImage GXAIWizardWindow::historyResult(const QVariantMap& entry, qint64 index) const
{
    // With a document the lookup goes through it, as the entry may hold only encoded files.
    // Without one, only pictures stored in the entry itself can be found, and an index out of
    // range gives a null image.
    if (m_origDoc)
        return m_origDoc->aiHistoryResult(entry, index);
    const QVariantList pictures = entry.value(GX3Document::key_images).toList();
    return index >= 0 && index < pictures.size() ? pictures.at(index).value<QImage>() : QImage();
}

QSize GXAIWizardWindow::historyResultSize(const QVariantMap& entry, qint64 index) const
{
    if (m_origDoc)
        return m_origDoc->aiHistoryResultSize(entry, index);
    return historyResult(entry, index).size();
}

QVariantMap GXAIWizardWindow::historyItemAtIndex(qint64 index) const
{
    // The cast is needed because generateHistoryArray() is not const. The list is only read here,
    // and the entry is returned as a copy.
    const QList<QVariantMap>& history = const_cast<GXAIWizardWindow*>(this)->generateHistoryArray();
    // -1 means that nothing is selected and gives an empty entry quietly. Other indexes out of
    // range are logged as well.
    if (index == -1)
        return {};
    if (index < 0 || index >= history.size()) {
        qCWarning(lcAIWizard, "AI generated history index %lli out of bounds [0..%lli]", qlonglong(index),
                  qlonglong(history.size()) - 1);
        return {};
    }
    return history.at(index);
}

void GXAIWizardWindow::setHistoryIndex(qint64 index)
{
    // An unchanged index shows nothing new. Callers that replace or shift the entry under the same
    // index must call scheduleShowHistoryEntry() themselves.
    if (index == m_historyIndex)
        return;
    m_historyIndex = index;
    scheduleShowHistoryEntry();
    updateNavigationToolTips();
}

void GXAIWizardWindow::scheduleShowHistoryEntry()
{
    // Shown at the next turn of the loop, once, with the index then held.
    if (m_historyEntryShowPending)
        return;
    m_historyEntryShowPending = true;
    // The window is the timer's context, so the call is dropped if the window is destroyed first.
    // The flag is cleared before the entry is shown, so a request made during the showing is
    // queued again.
    QTimer::singleShot(0, this, [this] {
        m_historyEntryShowPending = false;
        showHistoryEntry();
    });
}

void GXAIWizardWindow::showHistoryEntry()
{
    // The range is tested here because the index can be stale or -1 by the time the timer fires.
    // historyItemAtIndex() would log a warning for a stale one.
    const QVariantMap entry =
        m_historyIndex >= 0 && m_historyIndex < generateHistoryArray().size() ? historyItemAtIndex(m_historyIndex)
                                                                              : QVariantMap();
    if (!entry.isEmpty()) {
        const qint64 k = entry.value(GX3Document::key_imageIndex).toLongLong();
        const QImage picture = historyResult(entry, k);
        if (!picture.isNull()) {
            m_imageView->setImage(picture);
            m_docSizeTextField->setText(QStringLiteral("%1 x %2 px").arg(picture.width()).arg(picture.height()));
        } else {
            // A running placeholder is not an empty entry, but it has no picture. A blank image of
            // the expected size stands in for it, using the requested size type while a request
            // runs and type 0 otherwise.
            const int type = m_currentParameters.value(QStringLiteral("size_type")).toInt();
            setupImage(QImage(), pendingResultSize(m_origDoc ? m_origDoc->size() : QSizeF(1, 1),
                                                   m_isProgress ? type : 0));
        }
        // The veil depends on a placeholder being in the history, not on it being the entry shown,
        // so finished pictures are dimmed too while one is there.
        m_imageView->setTintColor(m_selectedIndexInProgress != -1 ? kHistoryVeil : QColor());
        m_imageView->setLabel(QString());
    } else {
        setupEmptyPlaceholderImageWithSize(m_doc ? m_doc->size().toSize() : m_outputSize);
    }
    if (!m_imageView->scaleToFit())
        m_imageView->setScaleToFit(true);
    // The progress display shows while the shown entry is the running one.
    const bool running = m_isProgress && m_selectedIndexInProgress != -1 && m_selectedIndexInProgress == m_historyIndex;
    // The second condition is for stepping away from the running entry: the display is still on
    // then and has to be switched off with false.
    if (running || m_progressDisplayOn)
        startProgressAnimation(running);
    else
        layoutControlButtons();
    // The strip's border follows the shown entry.
    for (qint64 i = 0; i < generateHistoryArray().size(); ++i)
        reloadHistoryStripItemAtIndex(i);
    refreshInfoViewForHistoryEntry();
}

// Wraps around at both ends. With 5 entries, -1 gives 4 and 5 gives 0. With no entries the result
// is -1 or 0, neither of which is a valid position, so callers must still check the range before
// reading.
qint64 GXAIWizardWindow::validNavigateHistoryIndex(qint64 index) const
{
    const qint64 count = const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().size();
    if (index < 0)
        return count - 1;
    if (index >= count)
        return 0;
    return index;
}

void GXAIWizardWindow::navigateHistoryButton(int tag)
{
    // Tag 100 steps back and 200 steps forward. Other tags make no step, but the index is still
    // wrapped into range, so -1 becomes the last entry.
    const qint64 step = tag == 100 ? -1 : (tag == 200 ? 1 : 0);
    setHistoryIndex(validNavigateHistoryIndex(m_historyIndex + step));
    updateNavigationToolTips();
}

void GXAIWizardWindow::updateNavigationToolTips()
{
    const qint64 count = generateHistoryArray().size();
    if (count == 0) {
        m_nextButton->setToolTip(QString());
        m_previousButton->setToolTip(QString());
        return;
    }
    // Shows the index that a press would lead to, wrapped in the same way as the step itself.
    m_nextButton->setToolTip(QStringLiteral("%1 / %2").arg(validNavigateHistoryIndex(m_historyIndex + 1)).arg(count));
    m_previousButton->setToolTip(
        QStringLiteral("%1 / %2").arg(validNavigateHistoryIndex(m_historyIndex - 1)).arg(count));
}

QString GXAIWizardWindow::nextButtonToolTip() const
{
    return m_nextButton->toolTip();
}

QString GXAIWizardWindow::previousButtonToolTip() const
{
    return m_previousButton->toolTip();
}

void GXAIWizardWindow::reloadHistoryList()
{
    // One more reload once the strip has laid itself out.
    m_reqCorrectReload = true;
    m_historyStrip->reloadData();
    m_deleteButton->setEnabled(!generateHistoryArray().isEmpty());
    updateNavigationToolTips();
}

// ---- Delete and undo ------------------------------------------------------------------------

void GXAIWizardWindow::removeHistoryItemAtIndex(qsizetype index)
{
    QList<QVariantMap>& history = generateHistoryArray();
    if (index < 0 || index >= history.size())
        return;
    // Copied before the removal, because the undo action needs the entry after it has left the
    // list.
    const QVariantMap item = history.at(index);
    QPointer<GXAIWizardWindow> self(this);
    // The undo puts the entry back through addHistoryItem(), which registers a removal in its
    // turn, so the step can be reversed again. The guarded pointer turns the action into nothing
    // once the window is gone.
    m_undoManager->registerUndoWithTarget(this, [self, item, index] {
        if (self)
            self->addHistoryItem(item, index);
    });
    history.removeAt(index);
    // Keeps the placeholder's index on the same entry. With the placeholder at 4, removing entry 1
    // moves it to 3, and removing entry 4 itself sets -1.
    if (m_selectedIndexInProgress == index)
        m_selectedIndexInProgress = -1;
    else if (m_selectedIndexInProgress > index)
        --m_selectedIndexInProgress;
    // Keeps the position where possible and steps back at the end: with entry 2 of three shown,
    // removing one leaves two and gives 1. An empty history gives -1.
    setHistoryIndex(history.isEmpty() ? -1 : std::min<qint64>(m_historyIndex, history.size() - 1));
    // Needed because the index may be unchanged while another entry has moved into its place. In
    // that case setHistoryIndex() returns without showing anything.
    scheduleShowHistoryEntry();
    markOwnerEdited();
    reloadHistoryList();
}

void GXAIWizardWindow::addHistoryItem(const QVariantMap& item, qsizetype index)
{
    QList<QVariantMap>& history = generateHistoryArray();
    // A placeholder comes back only while its request still runs; one whose
    // request has ended would wait for ever.
    if (item.contains(kInProgress) && (m_selectedIndexInProgress != -1 || m_liveRequest == 0))
        return;
    // The history may have become shorter since the action was registered. Index 5 with 3 entries
    // becomes 3, which appends.
    index = std::clamp<qsizetype>(index, 0, history.size());
    QPointer<GXAIWizardWindow> self(this);
    m_undoManager->registerUndoWithTarget(this, [self, index] {
        if (self)
            self->removeHistoryItemAtIndex(index);
    });
    history.insert(index, item);
    // A returning placeholder becomes the tracked one. Otherwise a placeholder at or after the
    // insertion point has moved up by one, and its index follows.
    if (item.contains(kInProgress))
        m_selectedIndexInProgress = index;
    else if (m_selectedIndexInProgress >= index)
        ++m_selectedIndexInProgress;
    // The shown position does not move back. Showing 1 and inserting at 4 shows the new entry,
    // while showing 4 and inserting at 1 stays at 4, which now holds the entry that was at 3.
    setHistoryIndex(std::min<qint64>(std::max<qint64>(m_historyIndex, index), history.size() - 1));
    scheduleShowHistoryEntry();
    markOwnerEdited();
    reloadHistoryList();
}

void GXAIWizardWindow::clearHistoryButton(Qt::KeyboardModifiers modifiers)
{
    QList<QVariantMap>& history = generateHistoryArray();
    if (history.isEmpty())
        return;
    // With Control held in the master window, the whole history goes at once and no undo is
    // registered. The ordinary press removes just the shown entry, through the path that can be
    // undone.
    if (isMasterWizardWindow() && (modifiers & Qt::ControlModifier)) {
        history.clear();
        m_selectedIndexInProgress = -1;
        setHistoryIndex(-1);
        markOwnerEdited();
        reloadHistoryList();
    } else if (m_historyIndex >= 0) {
        removeHistoryItemAtIndex(m_historyIndex);
    }
    // A request still running needs its placeholder, even if the user has just deleted it. With
    // one result and the placeholder, deleting the placeholder leaves one entry, then it is
    // appended again at index 1 and shown.
    if (m_isProgress && m_liveRequest != 0) {
        // The running request's placeholder is the last entry again.
        if (history.isEmpty() || !history.last().contains(kInProgress))
            history.append(QVariantMap{{kInProgress, true}});
        m_selectedIndexInProgress = history.size() - 1;
        setHistoryIndex(history.size() - 1);
        reloadHistoryList();
    }
}

// ---- Generate ---------------------------------------------------------------------------------

bool GXAIWizardWindow::isGenerateAllowed() const
{
    // Without a document or either of the two callbacks that start a request, the button stays
    // off, even for cancelling. A service that gives no unavailableReason callback counts as
    // available.
    if (!m_origDoc || !m_service.serveData || !m_service.prepareRequest)
        return false;
    // While a request runs the button cancels, once the request has its
    // identifier; when idle the service must be able to take a request.
    const bool available = m_isProgress || !m_service.unavailableReason || m_service.unavailableReason().isEmpty();
    return GXAIWizardLayout::isGenerateAllowed(m_isProgress, !m_requestId.isEmpty(), isMasterWizardWindow(), available);
}

void GXAIWizardWindow::validateGenerateButton()
{
    if (!m_generateButton)
        return;
    const GXAIWizardLayout::GenerateButtonLook look =
        GXAIWizardLayout::generateButtonLook(m_isProgress, !m_requestId.isEmpty());
    m_generateButton->setText(look.title);
    m_generateButton->setProperty("backgroundImageName", look.backgroundImage);
    // mid(2) drops the leading "0x", so 0x525252 becomes #525252 in the style sheet. An empty
    // colour clears the sheet and brings back the normal look.
    m_generateButton->setStyleSheet(look.backgroundColor.isEmpty()
                                        ? QString()
                                        : QStringLiteral("QPushButton { background-color: #%1; color: white; }")
                                              .arg(look.backgroundColor.mid(2)));
    m_generateButton->setEnabled(isGenerateAllowed());
    // Stays empty when there is nothing to report, which clears the tooltip left by an earlier
    // state.
    QString why;
    if (!m_service.serveData || !m_service.prepareRequest)
        why = tr("The AI service is not available.");
    else if (!m_isProgress && m_service.unavailableReason)
        why = m_service.unavailableReason();
    m_generateButton->setToolTip(why);
}

void GXAIWizardWindow::startProgress()
{
    startProgressAnimationTimer(true);
}

// Ends the progress display and takes the placeholder out of the history. The shown index is left
// as it was and may now lie past the end, so the caller has to set it again, as receiveResult()
// does.
void GXAIWizardWindow::stopProgress()
{
    startProgressAnimationTimer(false);
    if (m_progressDisplayOn)
        startProgressAnimation(false);
    QList<QVariantMap>& history = generateHistoryArray();
    if (!history.isEmpty() && history.last().contains(kInProgress))
        history.removeLast();
    // A placeholder elsewhere (moved by an edit) goes too.
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [](const QVariantMap& item) { return item.contains(kInProgress); }),
                  history.end());
    m_selectedIndexInProgress = -1;
    validateGenerateButton();
}

void GXAIWizardWindow::generateButton()
{
    // The same button starts and cancels: while a request runs, a press goes to the cancel path
    // and nothing below is reached.
    if (m_isProgress) {
        performCancelGenerate();
        return;
    }
    if (!isGenerateAllowed() || !m_origDoc || !m_doc)
        return;
    // The seed goes only when its use is on: no proposed value.
    QVariantMap parameters = parameterSet()->serializeUsingSeed(QString());
    // An empty prompt is accepted when a style is in use or when the document has this message
    // switched off. Otherwise the panel explains and no request is made.
    const bool useStyle = parameters.value(QStringLiteral("use_style")).toBool();
    if (parameters.value(QStringLiteral("prompt")).toString().isEmpty() && !m_origDoc->aiDontShowEmptyPromptError() &&
        !useStyle) {
        showAiAnnotationPanel(true, tr("Prompt Missing"),
                              tr("Note: Enter a prompt that clearly describes the expected outcome. "
                                 "This will improve the AI results."),
                              QStringLiteral("GXDontShowEmptyPromptError"));
        return;
    }
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    if (isMasterWizardWindow())
        parameters.insert(QStringLiteral("trevik_edition"), true);
    if (!m_previewImage.isNull())
        parameters.insert(GX3Document::key_imageData, GXAIWizardPictures::encoded(m_previewImage, "JPEG", 95));
    // Kept for the history entry that receiveResult() builds later. The encoded preview goes out
    // with the request but is removed here, so that entry's parameters do not carry the image
    // bytes.
    m_currentParameters = parameters;
    m_currentParameters.remove(GX3Document::key_imageData);

    const QVariantMap request = m_service.prepareRequest(*m_doc, m_doc->layerAtReversedIndex(0), parameters);
    if (isMasterWizardWindow())
        appendToLogView(QStringLiteral("Generate AI image with parameters:\n%1\n").arg(inHouseLoggedRequest(request)));
    // A new number for each request. The callbacks compare it with m_liveRequest, so a late answer
    // to an earlier or dropped request is ignored.
    const quint64 token = ++m_requestCounter;
    QPointer<GXAIWizardWindow> self(this);
    // Answers come on any thread; they are heard on this one, and only
    // while this request is still the wizard's.
    auto onResult = [self, token](const QVariantMap& answer) {
        QMetaObject::invokeMethod(qApp, [self, token, answer] {
            if (self && self->m_liveRequest == token)
                self->receiveResult(answer);
        }, Qt::QueuedConnection);
    };
    // The request is marked as ended before the error is handled, so a second answer to it is no
    // longer heard. For a result, receiveResult() does this itself.
    auto onError = [self, token](const QVariantMap& answer) {
        QMetaObject::invokeMethod(qApp, [self, token, answer] {
            if (self && self->m_liveRequest == token) {
                self->m_liveRequest = 0;
                self->handleError(answer);
            }
        }, Qt::QueuedConnection);
    };
    // Set before the service is called, and left set when no identifier comes back. The error
    // queued by a failed start must still match this number to be handled.
    m_liveRequest = token;
    const QString identifier = m_service.serveData(request, onResult, onError);
    if (identifier.isEmpty()) {
        // The error callback already queued says why.
        qCWarning(lcAIWizard) << "Failed to request generate process";
        return;
    }
    m_requestId = identifier;
    startProgress();
    QList<QVariantMap>& history = generateHistoryArray();
    // The placeholder holds nothing but the kInProgress key, by which stopProgress() and
    // clearHistoryButton() recognise it. It is appended last and selected, so the wizard moves to
    // the running entry.
    history.append(QVariantMap{{kInProgress, true}});
    m_selectedIndexInProgress = history.size() - 1;
    setHistoryIndex(history.size() - 1);
    scheduleShowHistoryEntry();
    reloadHistoryList();
}

void GXAIWizardWindow::performCancelGenerate()
{
    // Without an identifier there is nothing to cancel. That is also the state after a first
    // cancel, so a second press does nothing.
    if (m_requestId.isEmpty())
        return;
    // m_liveRequest is left set, unlike in closeAIRequest(), so the service's answer to the cancel
    // still reaches this window and can end the progress.
    if (m_service.cancel)
        m_service.cancel(m_requestId);
    // The local task runs on until the service's answer to the cancel.
    m_requestId.clear();
    validateGenerateButton();
}

// Drops the request without waiting for an answer. Clearing m_liveRequest makes callbacks that are
// already queued fail their number test, so neither a result nor an error is handled afterwards.
void GXAIWizardWindow::closeAIRequest()
{
    if (!m_requestId.isEmpty() && m_service.closeTaskForRequestID)
        m_service.closeTaskForRequestID(m_requestId);
    m_requestId.clear();
    // Whatever answer is still on its way is not heard.
    m_liveRequest = 0;
}

void GXAIWizardWindow::receiveResult(const QVariantMap& result)
{
    const QVariantList images = result.value(QStringLiteral("images")).toList();
    const QString log = result.value(QStringLiteral("log")).toString();
    if (images.isEmpty()) {
        // An answer without images is reported as an error with code 501 and the log as its
        // detail. The method then goes on, so the placeholder is still removed and the last
        // remaining entry shown, but no new entry is added.
        handleError({{QStringLiteral("code"), QStringLiteral("501")}, {QStringLiteral("detail"), log}});
        qCWarning(lcAIWizard).noquote() << "Error occured, Log:" << log;
    }
    // Must come before the new entry is appended, so that the result takes the place the
    // placeholder leaves at the end of the list.
    stopProgress();
    m_requestId.clear();
    m_liveRequest = 0;
    QList<QVariantMap>& history = generateHistoryArray();
    if (!images.isEmpty()) {
        // A log without a seed records none.
        const QString seed = seedFromLog(log);
        QVariantList pictures;
        for (const QVariant& value : images) {
            const QImage picture = value.value<QImage>();
            if (picture.isNull())
                continue;
            // Each returned picture gives two results, the unmasked one first and then the picture
            // as it came. Two images give four results, with 0 and 1 from the first image. Null
            // images are skipped.
            pictures << GXAIWizardPictures::unmasked(picture) << picture;
        }
        QVariantList thumbnails;
        QVariantList pngs;
        for (const QVariant& value : std::as_const(pictures)) {
            const QImage picture = value.value<QImage>();
            thumbnails << GXAIWizardPictures::thumbnail(picture);
            const QByteArray png = GXAIWizardPictures::encoded(picture, "PNG");
            // A picture that fails to encode leaves this list shorter than the list of pictures,
            // which the count test below detects.
            if (!png.isEmpty())
                pngs << png;
        }
        // These are the parameters as they were when the request was made, so changes in the
        // wizard since then do not alter the record. The seed comes from the answer's log.
        QVariantMap parameters = m_currentParameters;
        parameters.insert(QStringLiteral("seed"), seed);
        QVariantMap item{{GX3Document::key_params, parameters},
                         {GX3Document::key_imagesData, pngs},
                         {GX3Document::key_imageIndex, quint64(0)},
                         {kThumbnails, thumbnails}};
        // The files alone are enough only if there is one for each picture and a document to hold
        // the decoded images. With four pictures and three files the indexes would no longer
        // match.
        if (pngs.size() == pictures.size() && m_origDoc) {
            // The history keeps the files; the pictures just made are the
            // document's decoded ones for as long as its budget keeps them.
            for (qsizetype i = 0; i < pictures.size(); ++i)
                m_origDoc->aiHistoryPictures().insert(pngs.at(i).toByteArray(), pictures.at(i).value<QImage>());
        } else {
            // The fallback stores the decoded pictures in the entry itself, under the key that
            // historyResult() reads when there is no document.
            item.insert(GX3Document::key_images, pictures);
        }
        // Keeps a reduced copy of the preview image with the result, scaled to the size that
        // sourceImageSize() gives.
        if (!m_previewImage.isNull()) {
            const QSizeF size = sourceImageSize(QSizeF(m_previewImage.size()));
            item.insert(GX3Document::key_srcImage,
                        m_previewImage.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        history.append(item);
        markOwnerEdited();
        markParametersChanged();
    }
    // Selects the new entry or, after an answer without images, the last one left. An empty
    // history gives -1.
    setHistoryIndex(history.size() - 1);
    m_reqHistoryScrollIndex = m_historyIndex;
    // Needed because the index often stays the same: a placeholder shown at 3 is replaced by the
    // result at 3, and setHistoryIndex() then returns early.
    scheduleShowHistoryEntry();
    reloadHistoryList();
    if (isMasterWizardWindow())
        appendToLogView(log + QLatin1Char('\n'));
    else
        qCInfo(lcAIWizard).noquote() << log;
    // Draws attention to the window in the taskbar or dock if the user is working in another one
    // when the answer comes.
    QApplication::alert(this);
}
