/*
 * Runs the AI wizard window, where a person sets prompt, size and style for a design and looks
 * through the generated pictures. The parameters stay with the opened document, while
 * setupDocument makes a private copy that is resized to the output size and rendered for the
 * preview. That copy is rebuilt on opening, on a size change and when the window is active again
 * after losing focus. m_historyIndex (entry shown), m_selectedIndexInProgress (entry being
 * generated) and m_isProgress tie the history, the floating controls and the progress display
 * together. showDialog has to come first, because without its document there are no parameters.
 */
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Controls/GXAIProgressView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIOutputSize.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAIWizard, "glyphex.window.aiwizard")

namespace {

// The archive version of the private copy's data.
constexpr double kWizardCopyArchiveVersion = 1094.0;
// The veil over a picture while the wizard has no result to show.
const QColor kWizardVeil = QColor::fromRgbF(0, 0, 0, 0.84f);

// Function-local static, built on the first call, so the order in which static objects are
// initialised does not matter. setDefaultService assigns through the returned reference, and a
// wizard reads it in its constructor.
GXAIWizardService& wizardDefaultService()
{
    static GXAIWizardService service;
    return service;
}

// The longer side in pixels for a width-to-height ratio. Ratios of 1.5 and 0.7 give 1536; anything
// outside the two open bands gives 2048, including the exact bound 1.25 and a square's 1.0.
int wizardLongSide(double ratio)
{
    return ((ratio > 1.25 && ratio < 1.75) || (ratio > 0.6 && ratio < 0.8)) ? 1536 : 2048;
}

// An invalid size, or one with a zero side, falls back to 1024 x 1024, so there is a picture to
// paint on even without a usable size. The format has no alpha, so transparent parts of whatever
// is drawn on it end up white.
QImage wizardWhitePicture(const QSize& size)
{
    QImage picture(size.isValid() && !size.isEmpty() ? size : QSize(1024, 1024), QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// A value that cannot be read as a picture gives a null QImage rather than an error;
// makeThumbnailsIfMissing leaves out the null thumbnails.
QImage wizardPictureOf(const QVariant& value)
{
    return value.value<QImage>();
}

// Room under the picture for the status line.
constexpr double kWizardStatusStrip = 52;

// The area of the picture and its floating controls; it tells the wizard
// when its size changes.
class GXAIWizardPreviewContainer : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by buildInterface once the image view and the floating buttons exist, since it uses
    // them. While it is empty, a resize moves no children.
    std::function<void()> relayout;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (relayout)
            relayout();
    }
};

} // namespace

// ---- Sizes ------------------------------------------------------------------------------

GXAIWizardWindow::OutputSizeChoice GXAIWizardWindow::outputSizeChoice(const QSizeF& designSize, int sizeType)
{
    // The service's size rule, shared with the request's preparation.
    const GXAIOutputSize rule = GXAIOutputSize::forDesign(designSize, sizeType);
    OutputSizeChoice choice;
    choice.size = rule.size;
    choice.additionalTitles = rule.additionalTitles;
    // The type the rule settled on, which need not be the one asked for; setupDocument stores it
    // in the parameters when the two differ.
    choice.selectedTag = rule.sizeType;
    return choice;
}

// Type 2 follows the design's orientation, type 3 is upright, and any other type is square. A 1500
// x 1000 design has ratio 1.5, so type 2 gives 1536 x 1024 and type 3 gives 1024 x 1536. A square
// design with type 2 counts as wide and gives 2048 x 1024. A height of zero is taken as ratio 1,
// which avoids the division.
QSize GXAIWizardWindow::pendingResultSize(const QSizeF& designSize, int sizeType)
{
    const double ratio = designSize.height() > 0 ? designSize.width() / designSize.height() : 1.0;
    const int longSide = wizardLongSide(ratio);
    if (sizeType == 2)
        return ratio < 0.8 ? QSize(1024, longSide) : QSize(longSide, 1024);
    if (sizeType == 3)
        return QSize(1024, longSide);
    return QSize(1024, 1024);
}

// Fits a preview into a 332 x 166 area by its shape: wide pictures get the full width, upright
// ones the full height. 1536 x 1024 becomes 332 x 221.3, so a wide result can be taller than 166;
// 1024 x 1536 becomes 110.7 x 166.
QSizeF GXAIWizardWindow::sourceImageSize(const QSizeF& previewSize)
{
    const double w = previewSize.width();
    const double h = previewSize.height();
    // Written as negated comparisons so that NaN is rejected along with zero and negative sides.
    // The returned default QSizeF is invalid, which lets a caller tell it from a real size.
    if (!(w > 0) || !(h > 0))
        return {};
    if (w == h)
        return QSizeF(166, 166);
    if (w > h)
        return QSizeF(332, 332 * h / w);
    return QSizeF(166 * w / h, 166);
}

// The prefix "Using seed: " is 12 characters long, so mid(12) keeps the digits alone: "Using seed:
// 42" yields "42". Only the first match in the log counts, and a log without one gives an empty
// string. A changed prefix needs a changed offset.
QString GXAIWizardWindow::seedFromLog(const QString& log)
{
    static const QRegularExpression pattern(QStringLiteral("Using seed: \\d+"));
    const QRegularExpressionMatch match = pattern.match(log);
    return match.hasMatch() ? match.captured(0).mid(12) : QString();
}

// ---- Service ------------------------------------------------------------------------------

void GXAIWizardWindow::setDefaultService(GXAIWizardService service)
{
    wizardDefaultService() = std::move(service);
}

const GXAIWizardService& GXAIWizardWindow::defaultService()
{
    return wizardDefaultService();
}

// Wraps a store in the set of functions the wizard calls. With no store the functions stay empty,
// which is why the wizard tests a function such as serveData before relying on it.
GXAIWizardService GXAIWizardWindow::serviceForStore(GXAIStore* store, QObject* context)
{
    GXAIWizardService service;
    if (!store)
        return service;
    // The functions may be copied and outlive both objects, so they hold guarded pointers that
    // turn null when the store or the context is destroyed, and test them on each call.
    QPointer<GXAIStore> client(store);
    QPointer<QObject> owner(context);
    service.serveData = [client, owner](const QVariantMap& request, GXAIWizardService::AnswerCallback result,
                                        GXAIWizardService::AnswerCallback error) {
        // With the store or the owner gone, the answer is an empty request id and neither callback
        // is called, so a caller has to look at the id as well.
        if (!client || !owner)
            return QString();
        return client->serveData(request, owner, std::move(result), std::move(error));
    };
    service.cancel = [client](const QString& id) {
        if (client)
            client->cancel(id);
    };
    service.closeTaskForRequestID = [client](const QString& id) {
        if (client)
            client->closeTaskForRequestID(id);
    };
    // Gives the first obstacle to generating, as text for the person: no store, then no valid
    // https address, then no access token. An empty string means that nothing stands in the way,
    // so a new check must come before that last return.
    service.unavailableReason = [client]() -> QString {
        if (!client)
            return QCoreApplication::translate("GXAIWizardWindow", "The AI service is not available.");
        if (!client->theURL().isValid() || client->theURL().scheme() != QLatin1String("https"))
            return QCoreApplication::translate("GXAIWizardWindow",
                                               "Set the AI service's https address (GLYPHEX_AI_SERVICE_URL or the "
                                               "GXAIServiceURL setting) to generate.");
        if (!client->hasAccessToken())
            return QCoreApplication::translate("GXAIWizardWindow",
                                               "Set the AI service's access token (GLYPHEX_AI_ACCESS_TOKEN or the "
                                               "GXAIAccessToken setting) to generate.");
        return QString();
    };
    // Needs no store, because it works on the document copy handed to it; the opened document is
    // not touched here.
    service.prepareRequest = [](GX3Document& copy, GX3Layer* layer, const QVariantMap& parameters) {
        return copy.prepareLayerForAIRequest(layer, parameters);
    };
    return service;
}

// The new service may be available where the old one was not, or the other way round, so the
// Generate button is checked again at once.
void GXAIWizardWindow::setService(GXAIWizardService service)
{
    m_service = std::move(service);
    validateGenerateButton();
}

// ---- Creation -----------------------------------------------------------------------------

GXAIWizardWindow::GXAIWizardWindow(const QString& nibName, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_nibName(nibName)
    , m_service(wizardDefaultService())
{
    // Closing only hides the window. The object keeps its state and can be shown again, so whoever
    // created it stays responsible for deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("AIWizardWindow"));
    // A separate undo stack for the wizard. setupDocument attaches it to the parameter set, and
    // the wizard's Undo and Redo run on it.
    m_undoManager = new UndoManager(this);
    buildInterface();
    setWindowTitle(tr("AI Wizard"));
    resize(980, 700);
}

GXAIWizardWindow::~GXAIWizardWindow()
{
    // Answers still on their way find no wizard.
    m_liveRequest = 0;
    // The request is ended on the service's side too. The function is tested as well as the id,
    // because a service may have been set up without it.
    if (!m_requestId.isEmpty() && m_service.closeTaskForRequestID)
        m_service.closeTaskForRequestID(m_requestId);
    hideAnnotationPanel();
}

// The name given at creation decides the mode for the window's whole life. It selects parameter
// set 2 instead of 1, another arrangement of the floating controls and another progress indicator.
bool GXAIWizardWindow::isMasterWizardWindow() const
{
    return m_nibName == AIWizardMasterWindow;
}

const QString& GXAIWizardWindow::floatingControlStyle()
{
    // Calibrated white 0.18 at 55 % over the picture, white text.
    static const QString style = QStringLiteral(
        "QToolButton, QPushButton { background-color: rgba(46, 46, 46, 140); color: white; border: none;"
        " border-radius: 6px; } QToolButton:disabled, QPushButton:disabled { color: rgba(255, 255, 255, 90); }"
        " QToolButton:checked { color: #4aa3ff; } QToolButton::menu-indicator { image: none; }");
    return style;
}

// Builds the widgets and connects them; it needs no document, since the contents arrive with
// showDialog. The order matters in places: the floating buttons must exist before relayout is set,
// and the navigation row before the build methods that add to it.
void GXAIWizardWindow::buildInterface()
{
    auto* outer = new QHBoxLayout(this);

    auto* resultColumn = new QVBoxLayout;
    // The picture with its controls floating over it, placed by hand on
    // every change of the picture, the window size or the request state.
    auto* container = new GXAIWizardPreviewContainer(this);
    container->setObjectName(QStringLiteral("previewContainerBackgroundView"));
    container->setMinimumSize(480, 360 + kWizardStatusStrip);
    m_previewContainer = container;
    m_imageView = new GXWizardImageView(container);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setDrawCheckeredBackground(true);
    m_docSizeTextField = new QLabel(container);
    m_docSizeTextField->setObjectName(QStringLiteral("docSizeTextField"));
    m_docSizeTextField->setAlignment(Qt::AlignCenter);
    m_progressView = new GXAIProgressView(container);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->hide();
    // The buttons are children of the container, so their places are in its coordinates. Each gets
    // a fixed size of at least 30 x 30, which the layout later reads back, and stays hidden until
    // layoutControlButtonsForRect decides on its state.
    const auto floating = [container](const QString& name, const QString& text, const QString& tip) {
        auto* button = new QToolButton(container);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(false);
        button->setStyleSheet(floatingControlStyle());
        button->setFixedSize(button->sizeHint().expandedTo(QSize(30, 30)));
        button->hide();
        return button;
    };
    m_infoButton = floating(QStringLiteral("infoButton"), QStringLiteral("i"), tr("Parameters"));
    m_zoomOutButton = floating(QStringLiteral("zoomOutButton"), QStringLiteral("\u2212"), tr("Zoom Out"));
    m_zoomButton = floating(QStringLiteral("zoomButton"), QStringLiteral("+"), tr("Zoom In"));
    m_deleteButton = floating(QStringLiteral("clearHistoryButton"), QStringLiteral("\u2715"), tr("Delete"));
    m_saveButton = floating(QStringLiteral("saveButton"), QStringLiteral("\u2913"), tr("Export"));
    m_cutMaskButton = floating(QStringLiteral("cutMaskButton"), QStringLiteral("\u25d0"), tr("Remove Background"));
    m_cutMaskButton->setCheckable(true);
    // The picture takes the container except for the status strip below it: a container of 480 x
    // 412 leaves 480 x 360. The max keeps the height from going negative in a very low container.
    // The picture must be placed before the buttons, whose positions are derived from it.
    container->relayout = [this] {
        const QSize area = m_previewContainer->size();
        m_imageView->setGeometry(0, 0, area.width(), std::max(0, area.height() - int(kWizardStatusStrip)));
        layoutControlButtons();
    };
    resultColumn->addWidget(container, 1);
    buildHistoryStrip(resultColumn);
    auto* navigation = new QHBoxLayout;
    m_previousButton = new QPushButton(tr("Previous"), this);
    m_previousButton->setObjectName(QStringLiteral("previousButton"));
    m_nextButton = new QPushButton(tr("Next"), this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    navigation->addWidget(m_previousButton);
    navigation->addWidget(m_nextButton);
    navigation->addStretch(1);
    buildResultCommands(navigation);
    buildPanels(navigation);
    resultColumn->addLayout(navigation);
    m_progressTimer = new QTimer(this);
    // The tick drives the progress clock, the running entry in the strip and the status text. The
    // timer is only created here; startProgressAnimationTimer starts and stops it.
    m_progressTimer->setInterval(GXAIWizardProgressClock::kTickMilliseconds);
    connect(m_progressTimer, &QTimer::timeout, this, [this] { generateProgressAnimationTimer(); });
    outer->addLayout(resultColumn, 1);

    auto* side = new QVBoxLayout;
    m_documentPreview = new QLabel(this);
    m_documentPreview->setObjectName(QStringLiteral("documentPreviewImageView"));
    m_documentPreview->setFixedSize(240, 160);
    m_documentPreview->setAlignment(Qt::AlignCenter);
    side->addWidget(m_documentPreview);
    m_sizePopUp = new QComboBox(this);
    m_sizePopUp->setObjectName(QStringLiteral("sizeTypePopUpButton"));
    side->addWidget(m_sizePopUp);
    side->addWidget(new QLabel(tr("Prompt"), this));
    m_promptView = new QPlainTextEdit(this);
    m_promptView->setObjectName(QStringLiteral("promptTextView"));
    m_promptView->setFixedWidth(240);
    m_promptView->setMaximumHeight(120);
    side->addWidget(m_promptView);
    buildStyles(side);
    m_generateButton = new QPushButton(tr("Generate"), this);
    m_generateButton->setObjectName(QStringLiteral("generateButton"));
    side->addWidget(m_generateButton);
    buildInHouseParts(navigation, side);
    side->addStretch(1);
    outer->addLayout(side);

    // The wizard's own Undo, Redo and zoom, asked before they run.
    const struct
    {
        QKeySequence::StandardKey key;
        const char* action;
        void (GXAIWizardWindow::*perform)();
    } shortcuts[] = {{QKeySequence::Undo, "undo:", &GXAIWizardWindow::undo},
                     {QKeySequence::Redo, "redo:", &GXAIWizardWindow::redo},
                     {QKeySequence::ZoomIn, "zoomIn:", &GXAIWizardWindow::zoomIn},
                     {QKeySequence::ZoomOut, "zoomOut:", &GXAIWizardWindow::zoomOut}};
    for (const auto& entry : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(entry.key), this);
        const QByteArray action(entry.action);
        // Copied out of the table, because the table is local to this method while the connected
        // lambda lives as long as the shortcut.
        const auto perform = entry.perform;
        connect(shortcut, &QShortcut::activated, this, [this, action, perform] {
            if (validateCommand(action))
                (this->*perform)();
        });
    }
    connect(m_generateButton, &QPushButton::clicked, this, [this] { generateButton(); });
    connect(m_previousButton, &QPushButton::clicked, this, [this] { navigateHistoryButton(100); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { navigateHistoryButton(200); });
    // The command is checked again at the click, as with the shortcuts. The zoom buttons are
    // refreshed even when it was refused, so that they match the current zoom level.
    connect(m_zoomButton, &QToolButton::clicked, this, [this] {
        if (validateCommand("zoomIn:"))
            zoomIn();
        validateZoomControls();
    });
    connect(m_zoomOutButton, &QToolButton::clicked, this, [this] {
        if (validateCommand("zoomOut:"))
            zoomOut();
        validateZoomControls();
    });
    connect(m_deleteButton, &QToolButton::clicked, this,
            [this] { clearHistoryButton(QGuiApplication::keyboardModifiers()); });
    // activated is emitted for a person's choice only, not when setupDocument refills the list.
    // The item's data carries the size type; the row index does not, as rows count from 0 and
    // types from 1.
    connect(m_sizePopUp, &QComboBox::activated, this,
            [this](int index) { sizeTypePopUpMenuItemView(m_sizePopUp->itemData(index).toInt()); });
    // textChanged is also emitted when code replaces the text, so the places that fill this view
    // from the parameters block its signals first.
    connect(m_promptView, &QPlainTextEdit::textChanged, this, [this] { promptViewTextDidChange(m_promptView); });
    buildParameterControls();
}

// ---- Opening ------------------------------------------------------------------------------

void GXAIWizardWindow::showDialogForDocument(GX3Document* document, QWidget* modalForWindow)
{
    showDialog(document, modalForWindow);
}

// Opens the wizard on a document, or refreshes it when it is already visible. Returns 1 on success
// and -1000 when there is no document or the in-house window is not allowed in this build or mode.
// m_origDoc has to be set before anything reads a parameter, since parameterSet goes through it.
int GXAIWizardWindow::showDialog(GX3Document* document, QWidget* documentWindow)
{
    if (!document)
        return -1000;
    m_origDoc = document;
    m_documentWindow = documentWindow;
    // Without a service of its own the wizard uses the application's client.
    if (!m_service.serveData && document->aiStore())
        m_service = serviceForStore(document->aiStore(), this);
    GXWorkspace::userDefaults().setObject(m_nibName, RecentAIWindowNibName);
    // Taken before show(), which would make the answer true in any case. It separates a fresh
    // opening from a second call on an open wizard.
    const bool wasVisible = isVisible();
    // The in-house window belongs to the in-house mode of an authoring build.
    if (isMasterWizardWindow() && (!GXEnvironment::useTrevikEdition() || !GXAuthoringPreviews::isAuthoringBuild())) {
        qCWarning(lcAIWizard) << "AIWizardWindow - inconsistent content";
        return -1000;
    }
    setupDocument(document, sizeType());
    // Cleared before the window is activated, so that the activation does not build the same copy
    // a second time through windowDidBecomeKey.
    m_invalidateDocumentState = false;
    show();
    raise();
    activateWindow();

    // A style the store no longer holds is dropped.
    const QString styleName = parameters().value(GX3Document::key_styleName).toString();
    if (!styleName.isEmpty() && document->aiStore() && !document->aiStore()->aiStyles().contains(styleName)) {
        writeParameter(GX3Document::key_styleName, QString(), false);
        writeParameter(QStringLiteral("use_style"), false, false);
    }
    refreshStylePicture();

    // Only for a window that was hidden: jump to the newest entry, resume the progress display of
    // a request still running and fill the controls. On a wizard already open, this would pull the
    // person away from the entry being looked at.
    if (!wasVisible) {
        reflectEffectiveAppearance();
        if (!generateHistoryArray().isEmpty())
            setHistoryIndex(generateHistoryArray().size() - 1);
        if (m_selectedIndexInProgress != -1)
            startProgress();
        const QString shownPrompt = parameters().value(QStringLiteral("prompt")).toString();
        if (m_promptView->toPlainText() != shownPrompt) {
            // Without the blocker, filling the view would look like typing and reach
            // promptViewTextDidChange.
            const QSignalBlocker blocker(m_promptView);
            m_promptView->setPlainText(shownPrompt);
        }
        restoreParameters();
        makeThumbnailsIfMissing();
        m_reqHistoryScrollIndex = m_historyIndex;
        scheduleShowHistoryEntry();
    }
    reloadHistoryList();
    validateGenerateButton();
    windowDidBecomeKey();
    return 1;
}

void GXAIWizardWindow::showWindow()
{
    show();
    raise();
    activateWindow();
}

// Gives entries that hold their pictures in memory a list of small versions for the strip. The
// first entry answers for the whole list: if it has thumbnails, nothing is done, whatever the
// later entries hold.
void GXAIWizardWindow::makeThumbnailsIfMissing()
{
    QList<QVariantMap>& history = generateHistoryArray();
    if (history.isEmpty() || history.first().contains(kThumbnails))
        return;
    for (QVariantMap& item : history) {
        // Results kept as files get theirs when the strip shows them
        // (stripThumbnail): nothing is decoded here.
        if (!item.contains(GX3Document::key_images))
            continue;
        QVariantList thumbnails;
        for (const QVariant& value : item.value(GX3Document::key_images).toList()) {
            const QImage thumbnail = GXAIWizardPictures::thumbnail(wizardPictureOf(value));
            if (!thumbnail.isNull())
                thumbnails << thumbnail;
        }
        // Inserted even when empty, so that an entry whose pictures gave no thumbnail still
        // carries the key.
        item.insert(kThumbnails, thumbnails);
    }
}

// ---- Copy and snapshot ----------------------------------------------------------------------

GX3Document* GXAIWizardWindow::setupDocument(GX3Document* document, int type)
{
    // Rebuilds the private copy and everything that depends on its size: the size menu, the stored
    // size type, the output size, the placeholder and the preview. A null document changes nothing
    // and returns null. The returned copy stays owned by the wizard and is replaced on the next
    // call, so the pointer must not be kept.
    if (!document)
        return nullptr;
    // The copy is made by writing the document out and reading it back, so resizing it below
    // leaves the person's design as it is.
    const QByteArray data = document->documentDataWithLayers(document->layerPointers(), kWizardCopyArchiveVersion, false);
    auto copy = std::make_unique<GX3Document>();
    const int samplers = isMasterWizardWindow() ? 2 : 1;
    // The loaded flag is carried over to the copy explicitly, before the data is read in.
    copy->aiProperties(samplers)->setIsLoaded(document->aiProperties(samplers)->isLoaded());
    copy->loadDocumentData(GXWorkspace::dictionaryFromXMLData(data).toMap());
    m_doc = std::move(copy);
    // Edits made through the wizard's controls are undone in the wizard.
    document->aiProperties(samplers)->setUndoManager(m_undoManager);

    // Must come before the resize below: the choice depends on the design's own proportions, which
    // the copy takes over from the output size afterwards.
    const OutputSizeChoice choice = outputSizeChoice(m_doc->size(), type);
    {
        const QSignalBlocker blocker(m_sizePopUp);
        m_sizePopUp->clear();
        m_sizePopUp->addItem(QStringLiteral("1024 x 1024"), 1);
        for (qsizetype i = 0; i < choice.additionalTitles.size(); ++i)
            m_sizePopUp->addItem(choice.additionalTitles.at(i), int(i + 2));
        // The stored choice when offered, else the one additional size or
        // the square.
        const int tag = GXAIWizardLayout::sizeTypeTag(sizeType(), int(choice.additionalTitles.size()));
        m_sizePopUp->setCurrentIndex(m_sizePopUp->findData(tag));
    }
    // The rule may have settled on another type than the stored one. It is written without an undo
    // step, because it is no edit of the person's.
    if (choice.selectedTag != sizeType())
        writeParameter(QStringLiteral("size_type"), choice.selectedTag, false);
    m_outputSize = choice.size;
    m_doc->resizeDocument(QSizeF(m_outputSize));

    QList<QVariantMap>& history = generateHistoryArray();
    if (history.isEmpty())
        setupEmptyPlaceholderImageWithSize(m_outputSize);
    // Past the end (or unset) becomes the last entry, compared unsigned.
    const quint64 last = quint64(history.size()) - 1;
    // With three entries last is 2, so an index of 5 becomes 2, and so does -1, which turns into
    // the largest quint64. For an empty list last itself wraps round to that value, which is why
    // emptiness is tested as well.
    if (!history.isEmpty() && quint64(m_historyIndex) > last)
        setHistoryIndex(qint64(last));
    // A running request needs an entry of its own at the end of the history. If the list has none,
    // one is added here and becomes the entry in progress, so the strip has an item to animate.
    if (isRequestInProgress() && (history.isEmpty() || !history.last().contains(kInProgress))) {
        history.append(QVariantMap{{kInProgress, true}});
        m_selectedIndexInProgress = history.size() - 1;
        reloadHistoryList();
    }

    // Both ratios are rounded to float in the same way, so equal shapes compare equal with a plain
    // !=. A missing preview counts as -1, which no real output size can match.
    const double previewRatio = m_previewImage.isNull() || m_previewImage.height() == 0
                                    ? -1.0
                                    : double(float(double(m_previewImage.width()) / m_previewImage.height()));
    const double outputRatio = double(float(double(m_outputSize.width()) / m_outputSize.height()));
    // Rendering is skipped while the document's change count has not grown and the shape is the
    // same. Going from 1024 x 1024 to 1536 x 1024 changes the ratio from 1 to 1.5 and renders
    // again, even for an untouched design.
    if (!m_previewRendered || document->changeCount() > m_cachedDocumentPreviewChangeCount ||
        previewRatio != outputRatio)
        renderDocumentPreview();
    m_cachedDocumentPreviewChangeCount = document->changeCount();
    return m_doc.get();
}

// Renders the private copy on a white ground of the output size and shows it beside the prompt. If
// both attempts give no bitmap, the preview stays plain white and still counts as rendered, so it
// is not tried again until the design or its shape changes.
void GXAIWizardWindow::renderDocumentPreview()
{
    QImage bitmap;
    if (m_doc) {
        // The smaller of the two ratios sets the resolution, so neither side asks for more than
        // the output size. An output of 2048 x 1024 for a copy of 1024 x 1024 gives 1, hence a
        // resolution of 72.
        const double k = std::min(m_outputSize.width() / m_doc->size().width(),
                                  m_outputSize.height() / m_doc->size().height());
        for (int attempt = 0; attempt < 2 && bitmap.isNull(); ++attempt)
            bitmap = GX3DocumentExport::bitmapDocumentImageWithResolution(*m_doc, 72.0 * k);
    }
    QImage preview = wizardWhitePicture(m_outputSize);
    if (!bitmap.isNull()) {
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn into the full rectangle, which evens out small rounding differences between the
        // bitmap and the output size.
        painter.drawImage(QRectF(preview.rect()), bitmap);
    }
    m_previewImage = preview;
    m_previewRendered = true;
    // Only the label gets the reduced picture, fitted into 240 x 160; m_previewImage keeps the
    // full size.
    m_documentPreview->setPixmap(QPixmap::fromImage(
        preview.scaled(m_documentPreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_documentPreview->setEnabled(true);
}

// A null picture is replaced by a white one of the given size, kept in m_docImage; otherwise size
// is not used. Either way the picture ends up under the dark veil with the size text cleared, so
// this is for states without a result to show.
void GXAIWizardWindow::setupImage(const QImage& picture, const QSize& size)
{
    if (picture.isNull()) {
        m_docImage = wizardWhitePicture(size);
        m_imageView->setImage(m_docImage);
    } else {
        m_imageView->setImage(picture);
    }
    m_imageView->setTintColor(kWizardVeil);
    m_docSizeTextField->clear();
}

// Shown while the history is empty. The text depends on whether the document's AI properties are
// loaded: if so it invites the person to press Generate, otherwise it recommends the AI templates.
void GXAIWizardWindow::setupEmptyPlaceholderImageWithSize(const QSize& size)
{
    setupImage(QImage(), size);
    const bool loaded = m_origDoc && m_origDoc->hasAiProperties() && m_origDoc->aiProperties()->isLoaded();
    const QString family = GXEnvironment::defaultFontWithSize(18).family().toHtmlEscaped();
    QString label;
    if (loaded) {
        label = QStringLiteral("<div align=\"center\" style=\"font-family:'%1'; font-size:18pt; color:#cccccc\">%2</div>")
                    .arg(family, tr("Here you will see the AI generated result. Press Generate").toHtmlEscaped());
    } else {
        // The label is rich text, so the font name and the translations are escaped. They go into
        // one arg call, which fills the places in a single pass; a percent sign followed by a
        // digit in a translation is then not taken for a place.
        label = QStringLiteral("<div align=\"center\" style=\"font-family:'%1'; line-height:140%\">"
                               "<span style=\"font-size:18pt; color:#e6e6e6\">%2</span><br><br>"
                               "<span style=\"font-size:16pt; color:#808080\">%3</span></div>")
                    .arg(family, tr("Here you will see the AI generated result").toHtmlEscaped(),
                         tr("Note: We recommend using AI templates").toHtmlEscaped());
    }
    m_imageView->setLabel(label);
}

int GXAIWizardWindow::sizeType() const
{
    return parameters().value(QStringLiteral("size_type")).toInt();
}

// The type is stored first, because setupDocument reads it back for the menu. The rule in there
// may then replace it with a type that suits the design.
void GXAIWizardWindow::setSizeType(int type)
{
    writeParameter(QStringLiteral("size_type"), type, false);
    if (m_origDoc)
        setupDocument(m_origDoc, type);
}

// ---- Parameters ---------------------------------------------------------------------------

GXAIPropertyStorage* GXAIWizardWindow::parameterSet() const
{
    return m_origDoc ? m_origDoc->aiProperties(isMasterWizardWindow() ? 2 : 1) : nullptr;
}

// A snapshot taken on each call, empty without a document. Changing the returned map has no effect
// on the set; changes go through writeParameter.
QVariantMap GXAIWizardWindow::parameters() const
{
    GXAIPropertyStorage* set = parameterSet();
    return set ? set->serialize() : QVariantMap();
}

// Writes one parameter into the opened document's set. Keys are those of the serialized dictionary
// and are translated to property names; a key missing from the table is ignored without a message,
// so a new parameter needs its entry there.
void GXAIWizardWindow::writeParameter(const QString& key, const QVariant& value, bool undoable)
{
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return;
    // The dictionary's keys the wizard writes, as the set's properties.
    static const QHash<QString, QString> properties{{QStringLiteral("prompt"), QStringLiteral("aiPrompt")},
                                                    {QStringLiteral("size_type"), QStringLiteral("aiSizeType")},
                                                    {QStringLiteral("style_name"), QStringLiteral("aiStyleName")},
                                                    {QStringLiteral("use_style"), QStringLiteral("aiUseStyle")}};
    const QString property = properties.value(key);
    // An equal value is not written again, so it leaves no empty step in the undo stack.
    if (property.isEmpty() || set->property(property.toLatin1().constData()) == value)
        return;
    // Edits made through the wizard's controls are undone in the wizard;
    // what the wizard itself assigns is not recorded.
    if (undoable)
        set->setValueForKeyPath(property, value);
    else
        set->setProperty(property.toLatin1().constData(), value);
    // Keeps the prompt view in line with values set by code. The comparison matters: setPlainText
    // resets the cursor and the view's own undo history, which must not happen while the person
    // types the very text being stored.
    if (key == QLatin1String("prompt") && m_promptView->toPlainText() != value.toString()) {
        const QSignalBlocker blocker(m_promptView);
        m_promptView->setPlainText(value.toString());
    }
}

QString GXAIWizardWindow::prompt() const
{
    return parameters().value(QStringLiteral("prompt")).toString();
}

void GXAIWizardWindow::markParametersChanged()
{
    if (GXAIPropertyStorage* set = parameterSet())
        set->makeChanges();
}

void GXAIWizardWindow::markOwnerEdited()
{
    if (m_origDoc)
        m_origDoc->updateChangeCount(Document::ChangeType::Done);
}

// ---- Key state and size ------------------------------------------------------------------------

void GXAIWizardWindow::changeEvent(QEvent* event)
{
    // A hidden window is ignored, so only focus changes of an open wizard reach the two methods
    // below. Together they mark the copy as outdated on leaving and rebuild it on return.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (isActiveWindow())
        windowDidBecomeKey();
    else
        windowDidResignKey();
}

void GXAIWizardWindow::windowDidResignKey()
{
    // The person may now change the design in the document window.
    m_invalidateDocumentState = true;
}

// The copy is rebuilt only if the window lost focus since the last build, as the design can have
// changed in the meantime. The title is set each time, because the document may have been renamed.
void GXAIWizardWindow::windowDidBecomeKey()
{
    if (m_invalidateDocumentState && m_origDoc) {
        setupDocument(m_origDoc, sizeType());
        m_invalidateDocumentState = false;
    }
    if (m_origDoc)
        setWindowTitle(QStringLiteral("%1 - %2").arg(tr("AI Wizard"), m_origDoc->displayName()));
}

void GXAIWizardWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Once the window has room for the whole picture at its own size, zooming gains nothing and
    // the view returns to fit mode. A 1024 x 1024 picture goes back when the fit rectangle reaches
    // 1024 on both sides.
    if (!m_imageView->scaleToFit() && !m_imageView->image().isNull()) {
        const QRectF fit = m_imageView->fitRect();
        if (fit.width() >= m_imageView->image().width() && fit.height() >= m_imageView->image().height())
            m_imageView->setScaleToFit(true);
    }
    historyStripWindowDidResize();
}

// ---- Closing ----------------------------------------------------------------------------------

bool GXAIWizardWindow::isRequestInProgress() const
{
    // Needs both the flag and an id. Progress without an id does not hold up closing, but
    // windowWillClose still ends it, since it looks at the flag alone.
    return m_isProgress && !m_requestId.isEmpty();
}

void GXAIWizardWindow::performClose()
{
    // The document or the application is closing: a question asked now
    // decides for them too.
    if (isRequestInProgress())
        m_ownerClosePending = true;
    close();
}

// While a request runs, the close is refused and a question asked instead. A yes comes back
// through generationQuestionAnswered, which sets m_closingForced and closes again; this time the
// event passes.
void GXAIWizardWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingForced && isRequestInProgress()) {
        event->ignore();
        askGenerationQuestion();
        return;
    }
    // Reset at once, because the window object can be shown again and its next close has to ask
    // anew.
    m_closingForced = false;
    windowWillClose();
    QWidget::closeEvent(event);
}

// Clean-up for a close that really happens. The panel's "don't show" state is stored before the
// panel is hidden, and the request is ended before the progress display stops.
void GXAIWizardWindow::windowWillClose()
{
    storeAnnotationDontShowState();
    if (m_isProgress)
        closeAIRequest();
    stopProgress();
    hideAnnotationPanel();
}

void GXAIWizardWindow::askGenerationQuestion()
{
    showGenerationInProgressAnnotationPanel();
}

void GXAIWizardWindow::generationQuestionAnswered(bool closeWizard)
{
    // Copied and cleared before either branch, so that a later question does not inherit this
    // close request.
    const bool ownerPending = m_ownerClosePending;
    m_ownerClosePending = false;
    auto* delegate = dynamic_cast<GX3DocumentController*>(DocumentController::sharedDocumentController());
    const bool quitPending = delegate && delegate->isTerminationPending();
    if (!closeWizard) {
        // An application quit may be waiting for this answer, so a refusal has to be passed on to
        // it.
        if (delegate)
            delegate->replyToApplicationShouldTerminate(false);
        return;
    }
    // The request ends and the wizard closes; the document only when its
    // closing (or the application's quit) asked, and then through its own
    // question about unsaved changes.
    closeAIRequest();
    m_closingForced = true;
    close();
    if (quitPending) {
        delegate->replyToApplicationShouldTerminate(true);
    } else if (ownerPending && m_documentWindow) {
        // The document window is closed on the next turn of the event loop, after this close has
        // finished. The guarded pointer covers a window destroyed in between. This is skipped when
        // the application quits, since the reply above lets the quit carry on by itself.
        QPointer<QWidget> window = m_documentWindow;
        QTimer::singleShot(0, window, [window] {
            if (window)
                window->close();
        });
    }
}

// ---- Errors -----------------------------------------------------------------------------------

void GXAIWizardWindow::showAnnotation(const QString& title, const QString& message)
{
    showAiAnnotationPanel(true, title, message);
}

void GXAIWizardWindow::hideAnnotationPanel()
{
    showAiAnnotationPanel(false);
}

// Ends the progress display, returns to the last history entry and reports the error. An error
// with neither code nor detail, or one arriving while the window is hidden, opens no panel and is
// only logged.
void GXAIWizardWindow::handleError(const QVariantMap& error)
{
    stopProgress();
    validateGenerateButton();
    const QList<QVariantMap>& history = generateHistoryArray();
    // For an empty history this is -1, the value that means no entry is shown.
    setHistoryIndex(history.size() - 1);
    if (!history.isEmpty())
        reloadHistoryList();
    const QString code = error.value(QStringLiteral("code")).toString();
    const QString detail = error.value(QStringLiteral("detail")).toString();
    // A code of 500 gives the title "Error: 500"; without a code the title stays empty and the
    // detail stands alone.
    const QString title = code.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(tr("Error"), code);
    if ((!title.isEmpty() || !detail.isEmpty()) && isVisible())
        showAnnotation(title, detail);
    qCWarning(lcAIWizard) << "Error occured";
    qCWarning(lcAIWizard).noquote() << "Error code:" << code;
    qCWarning(lcAIWizard).noquote() << "Details:" << detail;
}

// ---- Undo and commands ----------------------------------------------------------------------

void GXAIWizardWindow::undo()
{
    if (m_undoManager->canUndo())
        m_undoManager->undo();
    // Undo changes the parameter set and not the text view, so the view is brought into line
    // afterwards; redo does the same.
    showPromptFromParameters();
}

void GXAIWizardWindow::redo()
{
    if (m_undoManager->canRedo())
        m_undoManager->redo();
    showPromptFromParameters();
}

void GXAIWizardWindow::showPromptFromParameters()
{
    const QString text = prompt();
    if (m_promptView->toPlainText() != text) {
        const QSignalBlocker blocker(m_promptView);
        m_promptView->setPlainText(text);
    }
}

// Tells whether a command may run now; the shortcuts and the zoom buttons ask it first. An unknown
// action is allowed, so a new command that has conditions must be added here.
bool GXAIWizardWindow::validateCommand(const QByteArray& action) const
{
    if (action == "undo:")
        return m_undoManager->canUndo();
    if (action == "redo:")
        return m_undoManager->canRedo();
    if (action == "zoomIn:")
        return m_imageView->scaleLevel() < GXWizardImageView::kMaxScaleLevel;
    if (action == "zoomOut:")
        return !m_imageView->scaleToFit();
    // The cast is needed because generateHistoryArray is not const; the list is only read here.
    if (action == "saveDocumentTo:")
        return !const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().isEmpty();
    return true;
}

// The first step only leaves fit mode, and later steps raise the level by one up to the maximum.
// zoomOut takes the same way back: it lowers the level to 0 and then returns to fit mode.
void GXAIWizardWindow::zoomIn()
{
    if (m_imageView->scaleToFit())
        m_imageView->setScaleToFit(false);
    else if (m_imageView->scaleLevel() < GXWizardImageView::kMaxScaleLevel)
        m_imageView->setScaleLevel(m_imageView->scaleLevel() + 1);
}

void GXAIWizardWindow::zoomOut()
{
    if (m_imageView->scaleToFit())
        return;
    if (m_imageView->scaleLevel() <= 0)
        m_imageView->setScaleToFit(true);
    else
        m_imageView->setScaleLevel(m_imageView->scaleLevel() - 1);
}

// ---- Floating controls ------------------------------------------------------------------------

QRectF GXAIWizardWindow::controlsPictureRect() const
{
    // The picture's place is moved from the image view's coordinates to the container's and then
    // converted with the container's height. The layout converts the frames back with the same
    // height, so the two must stay in step.
    const QRectF fit = m_imageView->fitRect().translated(QPointF(m_imageView->pos()));
    const QRectF up = FlippedCoordinates::toModel(fit, m_previewContainer->height());
    return up.translated(-kControlsOriginX, -kControlsOriginY);
}

void GXAIWizardWindow::layoutControlButtons()
{
    // The controls are disabled while progress is displayed or the shown entry is the one being
    // generated. The test for -1 matters: with no entry shown and no request, both indices can be
    // -1 and would count as equal.
    const bool disable = m_progressDisplayOn || (m_selectedIndexInProgress != -1 && m_selectedIndexInProgress == m_historyIndex);
    layoutControlButtonsForRect(controlsPictureRect(), disable);
}

void GXAIWizardWindow::layoutControlButtonsForRect(const QRectF& picture, bool disableControls)
{
    // Places, shows and enables the floating controls for a picture rectangle. GXAIWizardLayout
    // does the calculation from plain sizes and states; this method collects them and applies the
    // results. It has to run after anything that changes the picture, the zoom, the history or the
    // progress.
    if (!m_previewContainer || !m_imageView)
        return;
    const double height = m_previewContainer->height();
    const bool master = isMasterWizardWindow();
    const auto sizeOf = [](const QWidget* widget) { return QSizeF(widget->size()); };
    GXAIWizardLayout::ControlSizes sizes;
    sizes.info = sizeOf(m_infoButton);
    sizes.zoomOut = sizeOf(m_zoomOutButton);
    sizes.zoom = sizeOf(m_zoomButton);
    sizes.clear = sizeOf(m_deleteButton);
    sizes.save = sizeOf(m_saveButton);
    sizes.cutMask = sizeOf(m_cutMaskButton);
    // The buttons have fixed sizes, but the status text changes, so the label is measured by its
    // current size hint.
    sizes.status = QSizeF(m_docSizeTextField->sizeHint());
    // The in-house window's previous, next and set-preview buttons float
    // with them; the right-hand controls' places depend on their widths.
    const bool inHouseButtons = m_inHouseSetPreviewButton != nullptr;
    if (inHouseButtons) {
        sizes.previous = sizeOf(m_previousButton);
        sizes.next = sizeOf(m_nextButton);
        sizes.setPreview = sizeOf(m_inHouseSetPreviewButton);
    }
    const GXAIWizardLayout::ControlFrames frames =
        master ? GXAIWizardLayout::masterWindowFrames(picture, sizes)
               : GXAIWizardLayout::normalWindowFrames(picture, sizes, m_imageView->devicePixelRatioF());
    // Raised after each move, because the controls and the picture share a parent and have to stay
    // above it.
    const auto place = [height](QWidget* widget, const QRectF& frame) {
        widget->setGeometry(FlippedCoordinates::toPainter(frame, height).toRect());
        widget->raise();
    };
    place(m_infoButton, frames.info);
    place(m_zoomOutButton, frames.zoomOut);
    place(m_zoomButton, frames.zoom);
    place(m_deleteButton, frames.clear);
    place(m_saveButton, frames.save);
    place(m_cutMaskButton, frames.cutMask);
    place(m_docSizeTextField, frames.status);
    if (inHouseButtons) {
        place(m_previousButton, frames.previous);
        place(m_nextButton, frames.next);
        place(m_inHouseSetPreviewButton, frames.setPreview);
    }

    const QList<QVariantMap>& history = generateHistoryArray();
    // An index outside the history gives an empty entry, which counts as having no pictures rather
    // than reading past the end.
    const QVariantMap entry = m_historyIndex >= 0 && m_historyIndex < history.size() ? history.at(m_historyIndex)
                                                                                     : QVariantMap();
    GXAIWizardLayout::ControlsInput input;
    input.master = master;
    input.historyEmpty = history.isEmpty();
    input.disableControls = disableControls;
    const QRectF fit = m_imageView->fitRect();
    const QImage& shown = m_imageView->image();
    // True when either side of the picture exceeds its fitted size, meaning that fit mode shows it
    // reduced and zooming in reveals more.
    input.pictureLarger = !shown.isNull() && (shown.width() > fit.width() || shown.height() > fit.height());
    input.zoomLevel = m_imageView->scaleLevel();
    input.fitMode = m_imageView->scaleToFit();
    input.imagesInEntry = int(GX3Document::aiHistoryResultCount(entry));
    const GXAIWizardLayout::ControlStates states = GXAIWizardLayout::controlStates(input);
    const auto apply = [](QWidget* widget, const GXAIWizardLayout::ControlState& state) {
        widget->setVisible(state.visible);
        widget->setEnabled(state.enabled);
    };
    apply(m_infoButton, states.info);
    apply(m_zoomOutButton, states.zoomOut);
    apply(m_zoomButton, states.zoom);
    apply(m_deleteButton, states.clear);
    apply(m_saveButton, states.save);
    apply(m_cutMaskButton, states.cutMask);
    m_docSizeTextField->setVisible(states.status.visible);
    if (inHouseButtons) {
        apply(m_previousButton, states.previous);
        apply(m_nextButton, states.next);
        apply(m_inHouseSetPreviewButton, states.setPreview);
    }
    if (!master) {
        if (history.isEmpty())
            m_imageView->setControlSubviews({});
        else
            m_imageView->setControlSubviews(
                {m_deleteButton, m_infoButton, m_saveButton, m_zoomButton, m_zoomOutButton, m_cutMaskButton});
    }

    // A nonzero image index marks the entry's version without background: the button is shown
    // pressed and the checkerboard makes the transparency visible. A missing index reads as 0, the
    // plain picture.
    if (m_historyIndex != -1 && !entry.isEmpty()) {
        const bool masked = entry.value(GX3Document::key_imageIndex).toLongLong() != 0;
        m_cutMaskButton->setChecked(masked);
        m_imageView->setDrawCheckeredBackground(masked);
    }
    // m_isProgress comes from startProgressAnimationTimer, so the progress view gets its place
    // only in a layout made after that call.
    if (m_isProgress) {
        const QRectF square = GXAIWizardLayout::progressFrame(picture, fit, master);
        m_progressView->setGeometry(FlippedCoordinates::toPainter(square, height).toRect());
        m_progressView->raise();
    }
    layoutPanelsForControls();
}

// A light refresh after a zoom click: only the two enabled states change, while places and
// visibility stay with the full layout.
void GXAIWizardWindow::validateZoomControls()
{
    const GXAIWizardLayout::ZoomButtons zoom =
        GXAIWizardLayout::validatedZoomButtons(m_imageView->scaleLevel(), m_imageView->scaleToFit());
    m_zoomButton->setEnabled(zoom.zoomEnabled);
    m_zoomOutButton->setEnabled(zoom.zoomOutEnabled);
}

// ---- Progress display -------------------------------------------------------------------------

bool GXAIWizardWindow::isProgressTimerRunning() const
{
    return m_progressTimer->isActive();
}

void GXAIWizardWindow::startProgressAnimation(bool on)
{
    // Set first, because layoutControlButtons reads it when a resize arrives during the animation.
    m_progressDisplayOn = on;
    if (on) {
        // The picture turns into a dark silhouette under the screen-blended movie.
        m_imageView->setTintColor(QColor(0x1A, 0x1A, 0x1A));
        m_imageView->setLabel(QString());
        if (isMasterWizardWindow())
            startProgressIndicator(true);
        else
            m_progressView->start();
    } else {
        if (isMasterWizardWindow())
            startProgressIndicator(false);
        else
            m_progressView->stop();
        // An invalid colour takes the tint away, and with it the silhouette.
        m_imageView->setTintColor(QColor());
    }
    // Passes the new state directly instead of going through layoutControlButtons, so switching
    // off enables the controls even while the shown entry is still marked as the running one.
    layoutControlButtonsForRect(controlsPictureRect(), on);
    m_imageView->update();
}

// Sets m_isProgress, on which closing, the layout and the tick depend. Stopping also resets the
// clock, so the next request does not carry on from the old count. The Generate button is checked
// last, when the flag has its new value.
void GXAIWizardWindow::startProgressAnimationTimer(bool on)
{
    m_isProgress = on;
    if (on) {
        // A timer already running is left alone, since starting it again would restart its
        // interval and delay the next tick.
        if (!m_progressTimer->isActive())
            m_progressTimer->start();
    } else {
        m_progressTimer->stop();
        m_progressClock.reset();
    }
    validateGenerateButton();
}

// One tick of the timer. The clock advances even when another entry is being looked at, so the
// status is right when the person returns to the running one.
void GXAIWizardWindow::generateProgressAnimationTimer()
{
    m_progressClock.tick();
    const qint64 count = generateHistoryArray().size();
    if (m_selectedIndexInProgress != -1) {
        // The history can have become shorter than the stored index; this is logged and the strip
        // left alone, while the tick goes on.
        if (m_selectedIndexInProgress < count) {
            // Only the running entry's item is filled again.
            reloadHistoryStripItemAtIndex(m_selectedIndexInProgress);
        } else {
            qCWarning(lcAIWizard, "invalid item animation update at index %lli [0..%lli]",
                      qlonglong(m_selectedIndexInProgress), qlonglong(count) - 1);
        }
    }
    // The status label belongs to the entry on show, so progress text is written only while that
    // is the running entry. An empty optional from the clock leaves the present text in place.
    if (!m_isProgress || m_historyIndex != m_selectedIndexInProgress)
        return;
    if (const std::optional<QString> text = m_progressClock.statusText(isMasterWizardWindow()))
        m_docSizeTextField->setText(*text);
}
