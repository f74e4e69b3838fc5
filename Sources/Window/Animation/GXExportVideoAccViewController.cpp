/*
 * Builds the controls beside a movie export's save panel, turns their state into export settings
 * and plays a small animated preview of the document. The controls start from the stored options
 * and write them back when a format or resolution is picked and on exportOK. A preview takes the
 * document's data on the main thread, renders a copy on a pool thread, and sends its progress,
 * still and GIF back through a receiver object. The job and the accessory share an abort flag and
 * a running count, both reference counted because the job may outlive the accessory.
 */
#include "Sources/Window/Animation/GXExportVideoAccViewController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MovieWriter.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Animation/GXExportProgress.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// The custom height is 29 more than the normal one, exactly the height updateControlsWithTag gives
// the custom size row; change them together.
constexpr int kVideoAccTopHeight = 83;
constexpr int kVideoAccTopHeightCustom = 112;
constexpr int kVideoAccMargin = 18;
constexpr int kVideoAccBottomY = 20;
constexpr int kVideoAccControlsX = 200;
constexpr int kVideoAccRowHeight = 25;
constexpr int kVideoAccLabelWidth = 140;
constexpr int kVideoAccPreviewX = 12;
constexpr int kVideoAccPreviewY = 10;
constexpr int kVideoAccPreviewWidth = 176;
constexpr int kVideoAccPreviewHeight = 132;

// Room for the controls that updateControlsWithTag leaves visible: quality and transparency for
// QuickTime, the two check boxes for a GIF, quality alone for the rest.
int videoAccBottomHeight(qint64 formatTag)
{
    if (formatTag == GXExportVideoAccViewController::kFormatQuickTime)
        return 93;
    if (formatTag == GXExportVideoAccViewController::kFormatGIF)
        return 77;
    return 67;
}

// The key is read as Latin-1, so it must not hold characters beyond that.
QString videoAccText(const char* key)
{
    return StringAdditions::localizedString(QString::fromLatin1(key));
}

// Nothing is kept between calls; each caller asks the user defaults again.
QVariantMap videoAccRecentOptions()
{
    return GXWorkspace::userDefaults().dictionaryForKey(GXExportVideoAccViewController::kRecentExportVideoOptions);
}

// A label of the accessory's rows.
QLabel* videoAccRowLabel(const char* key, QWidget* parent, int y)
{
    auto* label = new QLabel(videoAccText(key), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label ends 8 short of the column where the controls begin, which keeps the right-aligned
    // text off them.
    label->setGeometry(0, y, kVideoAccLabelWidth - 8, kVideoAccRowHeight);
    return label;
}

// The preview job's progress receiver. Its calls come from the job's thread
// and are posted to the accessory on the main thread (dropped once the
// accessory has gone); the abort request is the accessory's, shared, and
// one request stops exactly one job at its next progress call.
class GXExportVideoPreviewProgress final : public QObject, public IProgressCallback
{
public:
    // Has to be made on the main thread: a queued call runs in the thread its context object
    // belongs to, and that object is this one.
    GXExportVideoPreviewProgress(GXExportVideoAccViewController* accessory,
                                 std::shared_ptr<std::atomic<bool>> aborting)
        : m_accessory(accessory)
        , m_aborting(std::move(aborting))
    {
    }

    bool shouldCancelForProgressIndication(double progress) override
    {
        // Only the display update is queued, so the job gets its answer without waiting for the
        // main thread.
        post([progress](GXExportVideoAccViewController* accessory) { accessory->showPreviewProgress(progress); });
        return m_aborting->exchange(false);
    }
    // Nothing to do, as the overlay is hidden by a progress of 1.0 and not by this call.
    void progressCompleted() override {}
    // The reason is not shown; a failed preview only takes its progress overlay away.
    void exportFailed(const QString&) override
    {
        post([](GXExportVideoAccViewController* accessory) { accessory->showPreviewProgress(1.0); });
    }
    void previewAnimationDataUpdated(const QByteArray& data) override
    {
        // Called directly and not posted, since the interface delivers this on the main thread.
        // The accessory may have been closed while the GIF was made.
        if (m_accessory)
            m_accessory->showPreviewAnimation(data);
    }
    void postStill(const QImage& still)
    {
        // The closure holds its own QImage, which shares the pixels, so the job can go on without
        // keeping the still alive.
        post([still](GXExportVideoAccViewController* accessory) { accessory->showPreviewStill(still); });
    }
    // Reads the flag without clearing it, unlike the progress call, which takes the request as it
    // answers.
    bool isAbortRequested() const { return m_aborting->load(); }

private:
    void post(std::function<void(GXExportVideoAccViewController*)> work)
    {
        QMetaObject::invokeMethod(
            this,
            [this, work = std::move(work)] {
                // Tested on the main thread, when the work runs and not when it is posted. The
                // accessory is a widget and is destroyed on that thread too, so it cannot go
                // between the test and the call.
                if (m_accessory)
                    work(m_accessory);
            },
            Qt::QueuedConnection);
    }

    QPointer<GXExportVideoAccViewController> m_accessory;
    // Shared and not a reference into the accessory, because the job may still read it after the
    // accessory has gone.
    std::shared_ptr<std::atomic<bool>> m_aborting;
};

} // namespace

GXExportVideoAccViewController::GXExportVideoAccViewController(GX3Document* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_abortingExportVideo(std::make_shared<std::atomic<bool>>(false))
    , m_runningPreviews(std::make_shared<std::atomic<int>>(0))
{
    setObjectName(QStringLiteral("GXExportVideoAccessory"));
    // The controls must exist before the settings are put into them.
    buildControls();
    awakeFromSettings();
}

GXExportVideoAccViewController::~GXExportVideoAccViewController()
{
    // A running preview ends at its next step; what it posts is dropped.
    m_abortingExportVideo->store(true);
}

GX3Document* GXExportVideoAccViewController::document() const
{
    return m_document;
}

QFileDialog* GXExportVideoAccViewController::savePanel() const
{
    return m_savePanel;
}

void GXExportVideoAccViewController::setSavePanel(QFileDialog* panel)
{
    m_savePanel = panel;
}

// Leaves out the formats this system cannot encode, so the pop-up may be shorter than the
// workspace's list. A GIF needs no movie encoder and is always offered, HEVC asks for its own
// codec, and each remaining format depends on H.264.
QVariantList GXExportVideoAccViewController::offeredFormats()
{
    QVariantList offered;
    for (const QVariant& entry : GXWorkspace::exportVideoFormats()) {
        const qint64 tag = entry.toMap().value(QStringLiteral("tag")).toLongLong();
        const bool available = tag == kFormatGIF ? true
                               : tag == kFormatHEVC ? MovieWriter::isAvailable(MovieWriter::Codec::HEVC)
                                                    : MovieWriter::isAvailable(MovieWriter::Codec::H264);
        if (available)
            offered.append(entry);
    }
    return offered;
}

// ---- Controls ------------------------------------------------------------------------

void GXExportVideoAccViewController::buildControls()
{
    setMinimumWidth(kAccessoryWidth);

    m_exportVideoImageView = new QLabel(this);
    m_exportVideoImageView->setObjectName(QStringLiteral("exportVideoImageView"));
    m_exportVideoImageView->setAlignment(Qt::AlignCenter);
    // generatePreview fits the movie to this label's size, so these numbers also set how large the
    // preview is rendered.
    m_exportVideoImageView->setGeometry(kVideoAccPreviewX, kVideoAccPreviewY, kVideoAccPreviewWidth,
                                        kVideoAccPreviewHeight);

    // Made after the image label, so it lies above it. It is inset by 18 on both sides, which
    // leaves 140 of the 176 for the bar and the Cancel button.
    m_exportVideoProgressBackgroundView = new GXBackgroundView(this);
    m_exportVideoProgressBackgroundView->setCornerRadius(8);
    m_exportVideoProgressBackgroundView->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.7f));
    m_exportVideoProgressBackgroundView->setGeometry(kVideoAccPreviewX + 18, kVideoAccPreviewY + 36,
                                                     kVideoAccPreviewWidth - 36, 60);
    m_exportVideoProgressIndicator = new QProgressBar(m_exportVideoProgressBackgroundView);
    // An empty range makes the bar show activity without a fraction; the text field beside it
    // carries the percentage.
    m_exportVideoProgressIndicator->setRange(0, 0);
    m_exportVideoProgressIndicator->setTextVisible(false);
    m_exportVideoProgressIndicator->setGeometry(8, 8, kVideoAccPreviewWidth - 36 - 16, 14);
    m_exportVideoProgressTextField = new QLabel(m_exportVideoProgressBackgroundView);
    m_exportVideoProgressTextField->setStyleSheet(QStringLiteral("color: #525252"));
    m_exportVideoProgressTextField->setGeometry(8, 28, 60, 24);
    m_exportVideoCancelButton = new QPushButton(videoAccText("Cancel"), m_exportVideoProgressBackgroundView);
    m_exportVideoCancelButton->setGeometry(kVideoAccPreviewWidth - 36 - 8 - 64, 28, 64, 24);
    connect(m_exportVideoCancelButton, &QPushButton::clicked, this, [this] { abortExportVideo(true); });
    m_exportVideoProgressBackgroundView->hide();

    m_topContainerView = new QWidget(this);
    m_topContainerView->setGeometry(kVideoAccControlsX, 0, kAccessoryWidth - kVideoAccControlsX,
                                    kVideoAccTopHeight);
    videoAccRowLabel("Format:", m_topContainerView, 2);
    m_formatPopUpButton = new GXPopUpButton(m_topContainerView);
    m_formatPopUpButton->setGeometry(kVideoAccLabelWidth, 2, 190, kVideoAccRowHeight);
    videoAccRowLabel("Resolution:", m_topContainerView, 30);
    m_resolutionPopUpButton = new GXPopUpButton(m_topContainerView);
    m_resolutionPopUpButton->setGeometry(kVideoAccLabelWidth, 30, 190, kVideoAccRowHeight);
    videoAccRowLabel("Frames per Second:", m_topContainerView, 58);
    m_fpsTextField = new GXTextField(m_topContainerView);
    m_fpsTextField->setValidator(new QIntValidator(kMinimumFPS, kMaximumFPS, m_fpsTextField));
    m_fpsTextField->setGeometry(kVideoAccLabelWidth, 58, 60, 22);

    m_customSizeContainerView = new QWidget(this);
    videoAccRowLabel("Size:", m_customSizeContainerView, 2);
    m_widthTextField = new GXTextField(m_customSizeContainerView);
    // The lower bound is 0 here and in the height field. The smallest allowed side is applied only
    // when the size is read, in exportResolutionWithTag.
    m_widthTextField->setValidator(new QIntValidator(0, kMaximumCustomSide, m_widthTextField));
    m_widthTextField->setGeometry(kVideoAccLabelWidth, 2, 70, 22);
    auto* times = new QLabel(QStringLiteral("×"), m_customSizeContainerView);
    times->setAlignment(Qt::AlignCenter);
    times->setGeometry(kVideoAccLabelWidth + 70, 2, 20, 22);
    m_heightTextField = new GXTextField(m_customSizeContainerView);
    m_heightTextField->setValidator(new QIntValidator(0, kMaximumCustomSide, m_heightTextField));
    m_heightTextField->setGeometry(kVideoAccLabelWidth + 90, 2, 70, 22);

    m_bottomContainerView = new QWidget(this);
    m_qualityContainerView = new QWidget(m_bottomContainerView);
    m_qualityContainerView->setGeometry(0, 0, kAccessoryWidth - kVideoAccControlsX, 30);
    videoAccRowLabel("Quality:", m_qualityContainerView, 2);
    m_qualitySlider = new GXSlider(m_qualityContainerView);
    m_qualitySlider->setMinValue(0);
    m_qualitySlider->setMaxValue(1);
    m_qualitySlider->setGeometry(kVideoAccLabelWidth, 2, 190, 22);
    m_transparentBackgroundCheckBox = new GXCheckBox(m_bottomContainerView);
    m_loopCheckBox = new GXCheckBox(m_bottomContainerView);

    // The activated signal comes from the user's choice and not from setCurrentIndex. Code that
    // selects a format itself has to call the handler, as followTypedName does.
    connect(m_formatPopUpButton, &QComboBox::activated, this, [this] { formatPopUpButtonChanged(); });
    connect(m_resolutionPopUpButton, &QComboBox::activated, this, [this] { resolutionPopUpButtonChanged(); });
    // textEdited is not sent for setText, so the two fields can fill each other without calling
    // back and forth.
    connect(m_widthTextField, &QLineEdit::textEdited, this, [this] { customSizeEdited(true); });
    connect(m_heightTextField, &QLineEdit::textEdited, this, [this] { customSizeEdited(false); });
}

// Sets defaults first and lets stored values replace them one by one. The resolutions are filled
// afterwards, and updateControls comes last because it reads both the chosen format and the chosen
// resolution.
void GXExportVideoAccViewController::awakeFromSettings()
{
    m_fillingControls = true;
    for (const QVariant& entry : offeredFormats()) {
        const QVariantMap format = entry.toMap();
        m_formatPopUpButton->addItem(format.value(QStringLiteral("title")).toString(),
                                     format.value(QStringLiteral("tag")).toLongLong());
        // The tag is the item's ordinary data; the file extension goes in the next role, where
        // formatPopUpButtonChanged and followTypedName look for it.
        m_formatPopUpButton->setItemData(m_formatPopUpButton->count() - 1, format.value(QStringLiteral("ext")),
                                         Qt::UserRole + 1);
    }
    m_formatPopUpButton->setCurrentIndex(0);
    m_fpsTextField->setText(QStringLiteral("25"));
    m_qualitySlider->setDoubleValue(0.8);
    m_transparentBackgroundCheckBox->setChecked(false);
    m_loopCheckBox->setChecked(true);
    m_transparentBackgroundCheckBox->setTitle(videoAccText("Transparent Background"));
    m_loopCheckBox->setTitle(videoAccText("Loop"));

    const QVariantMap recent = videoAccRecentOptions();
    if (!recent.isEmpty()) {
        // A stored format that is no longer offered, such as HEVC on a system without its encoder,
        // gives -1 and is raised to 0, the first entry.
        if (recent.contains(QStringLiteral("formatTag")))
            m_formatPopUpButton->setCurrentIndex(
                std::max(0, m_formatPopUpButton->findData(recent.value(QStringLiteral("formatTag")).toLongLong())));
        if (recent.contains(QStringLiteral("fps")))
            m_fpsTextField->setText(recent.value(QStringLiteral("fps")).toString());
        if (recent.contains(QStringLiteral("quality")))
            m_qualitySlider->setDoubleValue(recent.value(QStringLiteral("quality")).toDouble());
        // Read without testing for the key, because a missing value converts to false, the same as
        // the default set above.
        m_transparentBackgroundCheckBox->setChecked(recent.value(QStringLiteral("transparentBackground")).toBool());
        if (recent.contains(QStringLiteral("loopVideo")))
            m_loopCheckBox->setChecked(recent.value(QStringLiteral("loopVideo")).toBool());
    }
    m_fillingControls = false;
    fillExportVideoResolutions();
    updateControls();
}

// Lists the document's own size (tag 0), the presets and Custom, each with the size it gives for
// this document. It clears the pop-up first, so it can be called again, and then selects the
// stored resolution.
void GXExportVideoAccViewController::fillExportVideoResolutions()
{
    m_fillingControls = true;
    m_resolutionPopUpButton->clear();
    for (const QVariant& entry : GXWorkspace::exportVideoResolutions()) {
        const QVariantMap resolution = entry.toMap();
        const qint64 tag = resolution.value(QStringLiteral("tag")).toLongLong();
        const QSizeF size = exportResolutionWithTag(tag);
        const int width = int(size.width());
        const int height = int(size.height());
        if (tag == 0) {
            m_resolutionPopUpButton->addItem(
                videoAccText("Document (%1 x %2)").arg(width).arg(height), tag);
            m_resolutionPopUpButton->insertSeparator(m_resolutionPopUpButton->count());
        } else {
            // The title is the key for the translation. The temporary Latin-1 array lives until
            // the end of the whole expression, so its pointer is still valid during the call.
            m_resolutionPopUpButton->addItem(QStringLiteral("%1 (%2 x %3)")
                                                 .arg(videoAccText(resolution.value(QStringLiteral("title"))
                                                                        .toString()
                                                                        .toLatin1()
                                                                        .constData()))
                                                 .arg(width)
                                                 .arg(height),
                                             tag);
        }
    }
    m_resolutionPopUpButton->insertSeparator(m_resolutionPopUpButton->count());
    // The custom tag is not taken from the workspace's list but added here.
    // exportResolutionWithTag gives it a branch of its own.
    m_resolutionPopUpButton->addItem(videoAccText("Custom"), kResolutionCustom);
    const QVariantMap recent = videoAccRecentOptions();
    int index = 0;
    // An unknown tag falls back to the first entry, the document's size. saveRecentState does not
    // store the custom tag, so the pop-up starts on a preset or on the document's size.
    if (recent.contains(QStringLiteral("resolutionTag")))
        index = std::max(0, m_resolutionPopUpButton->findData(recent.value(QStringLiteral("resolutionTag")).toLongLong()));
    m_resolutionPopUpButton->setCurrentIndex(index);
    // Wide enough for its longest resolution ("Document (1920 x 1080)"),
    // the accessory widening with it.
    const int popUpWidth = std::max(190, ControlAdditions::popUpWidthFittingItems(*m_resolutionPopUpButton));
    m_resolutionPopUpButton->resize(popUpWidth, m_resolutionPopUpButton->height());
    // A pop-up 300 wide needs 140 + 300 + 4 = 444, and the accessory then at least 200 + 444 =
    // 644. Taking the larger of old and new means that a refill never narrows either.
    const int topWidth = std::max(m_topContainerView->width(), kVideoAccLabelWidth + popUpWidth + 4);
    m_topContainerView->resize(topWidth, m_topContainerView->height());
    setMinimumWidth(std::max(minimumWidth(), kVideoAccControlsX + topWidth));
    m_fillingControls = false;
}

void GXExportVideoAccViewController::updateControls()
{
    updateControlsWithTag(exportFormatTag(), exportResolutionTag() == kResolutionCustom);
}

// Lays out everything that depends on the format and on whether the size is custom. It can be
// called repeatedly, as each position is computed anew and not moved from the last one.
void GXExportVideoAccViewController::updateControlsWithTag(qint64 formatTag, bool customSize)
{
    // The heights: the top rows (with the custom size row or not), the
    // bottom container by format, and the margins.
    const int bottom = videoAccBottomHeight(formatTag);
    const int top = customSize ? kVideoAccTopHeightCustom : kVideoAccTopHeight;
    // For QuickTime this is 83 + 93 + 18 = 194, and with the custom size row 112 + 93 + 18 = 223.
    const int height = top + bottom + kVideoAccMargin;
    setFixedHeight(height);
    resize(std::max(width(), kAccessoryWidth), height);
    const int controlsWidth = kAccessoryWidth - kVideoAccControlsX;
    // The bottom container starts 2 above the end of the top rows whatever the format: for a
    // height of 194 that is 194 - 20 - 93 = 81. The custom row takes 81 to 110 when shown, and the
    // container then starts at 110.
    m_bottomContainerView->setGeometry(kVideoAccControlsX, height - kVideoAccBottomY - bottom, controlsWidth, bottom);
    m_customSizeContainerView->setGeometry(kVideoAccControlsX, kVideoAccTopHeight - 2, controlsWidth, 29);

    const bool gif = formatTag == kFormatGIF;
    // exportSettings follows the same rule and takes the transparency only for these two formats,
    // so a tick left in the hidden box has no effect.
    m_transparentBackgroundCheckBox->setVisible(formatTag == kFormatQuickTime || gif);
    m_loopCheckBox->setVisible(gif);
    m_qualityContainerView->setVisible(!gif);
    m_customSizeContainerView->setVisible(customSize);

    if (customSize) {
        // From the stored preset resolution, or nothing.
        const QVariantMap recent = videoAccRecentOptions();
        const QSizeF exact = recent.contains(QStringLiteral("resolutionTag"))
                                 ? exportResolutionWithTag(recent.value(QStringLiteral("resolutionTag")).toLongLong())
                                 : QSizeF(0, 0);
        m_widthTextField->setText(QString::number(int(exact.width())));
        m_heightTextField->setText(QString::number(int(exact.height())));
    }

    // The check boxes are placed from the bottom of their container: Loop at
    // 2, Transparent Background 8 above Loop for a GIF, else at 2.
    const QSize loopSize = m_loopCheckBox->sizeHint();
    const QSize transparentSize = m_transparentBackgroundCheckBox->sizeHint();
    const int loopY = 2;
    // Subtracting the offset and the height from the container's height turns a distance from the
    // lower edge into Qt's downward y. For a GIF with boxes 20 high, Loop lands at 77 - 2 - 20 =
    // 55 and the transparency box at 77 - 30 - 20 = 27.
    m_loopCheckBox->setGeometry(kVideoAccLabelWidth, bottom - loopY - loopSize.height(), loopSize.width(),
                                loopSize.height());
    const int transparentY = gif ? loopY + loopSize.height() + 8 : 2;
    m_transparentBackgroundCheckBox->setGeometry(kVideoAccLabelWidth, bottom - transparentY - transparentSize.height(),
                                                 transparentSize.width(), transparentSize.height());
}

// Gives the save panel the new format's filter and suffix, then adjusts the visible controls and
// stores the choice. Without a panel only the last two happen.
void GXExportVideoAccViewController::formatPopUpButtonChanged()
{
    if (m_fillingControls)
        return;
    const QString extension = m_formatPopUpButton->currentData(Qt::UserRole + 1).toString();
    if (m_savePanel && !extension.isEmpty()) {
        const QStringList files = m_savePanel->selectedFiles();
        const QString name = files.isEmpty() ? QString() : QFileInfo(files.first()).completeBaseName();
        m_savePanel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(m_formatPopUpButton->currentText(), extension));
        m_savePanel->setDefaultSuffix(extension);
        // Only the last extension is exchanged: "clip.v2.mov" becomes "clip.v2.mp4". While
        // followTypedName runs the name is left alone, because there it is the name that decides
        // the format.
        if (!name.isEmpty() && !m_followingName)
            m_savePanel->selectFile(name + QLatin1Char('.') + extension);
    }
    updateControls();
    saveRecentState();
}

// Makes the format and the typed name agree and returns the path to write. With MP4 selected,
// "clip.gif" switches the format to GIF and stays as it is, while "clip.v2" has no known extension
// and becomes "clip.v2.mp4".
QString GXExportVideoAccViewController::followTypedName(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const auto extensionAt = [this](int index) {
        return m_formatPopUpButton->itemData(index, Qt::UserRole + 1).toString();
    };
    // The selected format is tested before the list is searched. If two formats share an
    // extension, the search would otherwise switch to the first of them and lose the user's
    // choice.
    if (!suffix.isEmpty() && extensionAt(m_formatPopUpButton->currentIndex()).compare(suffix, Qt::CaseInsensitive) == 0)
        return path;
    for (int index = 0; !suffix.isEmpty() && index < m_formatPopUpButton->count(); ++index) {
        if (extensionAt(index).compare(suffix, Qt::CaseInsensitive) == 0) {
            // The flag keeps formatPopUpButtonChanged from renaming the panel's file. The handler
            // is called by hand because setCurrentIndex does not trigger it.
            m_followingName = true;
            m_formatPopUpButton->setCurrentIndex(index);
            formatPopUpButtonChanged();
            m_followingName = false;
            return path;
        }
    }
    const QString extension = extensionAt(m_formatPopUpButton->currentIndex());
    // Without an extension to add, or for a path that ends in a folder, there is nothing sensible
    // to append.
    if (extension.isEmpty() || info.fileName().isEmpty())
        return path;
    return path + QLatin1Char('.') + extension;
}

void GXExportVideoAccViewController::resolutionPopUpButtonChanged()
{
    if (m_fillingControls)
        return;
    updateControls();
    saveRecentState();
}

// The argument tells which field was typed in; the other one is computed from the document's
// proportions.
void GXExportVideoAccViewController::customSizeEdited(bool width)
{
    if (!m_document)
        return;
    const QSizeF size = m_document->size();
    // Written as a negated comparison, so that a size that is not a number is turned away together
    // with zero and negative ones before the division.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const float ratio = float(size.width()) / float(size.height());
    // Results are cut to whole numbers and not rounded: for a 1920 × 1080 document a width of 1000
    // gives a height of 562, and typing 562 as the height gives 999. An empty field counts as 0
    // and sets the other to 0.
    if (width) {
        const int value = m_widthTextField->text().toInt();
        m_heightTextField->setText(QString::number(int(float(value) / ratio)));
    } else {
        const int value = m_heightTextField->text().toInt();
        m_widthTextField->setText(QString::number(int(ratio * float(value))));
    }
}

void GXExportVideoAccViewController::exportOK()
{
    saveRecentState();
}

// Writes a new dictionary in place of the old one; of the old entries only the resolution is
// carried over. Choosing Custom after 720 therefore leaves 720 stored, both for the next opening
// and for updateControlsWithTag to start the fields from.
void GXExportVideoAccViewController::saveRecentState()
{
    const QVariantMap stored = videoAccRecentOptions();
    QVariantMap options;
    if (stored.contains(QStringLiteral("resolutionTag")))
        options.insert(QStringLiteral("resolutionTag"), stored.value(QStringLiteral("resolutionTag")));
    options.insert(QStringLiteral("formatTag"), exportFormatTag());
    if (exportResolutionTag() != kResolutionCustom)
        options.insert(QStringLiteral("resolutionTag"), exportResolutionTag());
    options.insert(QStringLiteral("quality"), double(m_qualitySlider->doubleValue()));
    // Stored as typed; the limits are applied by exportFPS when the value is used.
    options.insert(QStringLiteral("fps"), m_fpsTextField->text());
    options.insert(QStringLiteral("transparentBackground"), transparentBackground());
    options.insert(QStringLiteral("loopVideo"), loopVideo());
    GXWorkspace::userDefaults().setObject(options, kRecentExportVideoOptions);
}

// ---- Readers ----------------------------------------------------------------------------

qint64 GXExportVideoAccViewController::exportFormatTag() const
{
    return m_formatPopUpButton->currentData().toLongLong();
}

// Without a selected entry the data converts to 0, which means the document's own size.
qint64 GXExportVideoAccViewController::exportResolutionTag() const
{
    return m_resolutionPopUpButton->currentData().toLongLong();
}

// The field's validator does not cover text set by code or an unfinished entry, so the limits are
// enforced again here. Text that is no number, including an empty field, counts as 25.
int GXExportVideoAccViewController::exportFPS() const
{
    bool ok = false;
    const int value = m_fpsTextField->text().trimmed().toInt(&ok);
    return std::clamp(ok ? value : 25, kMinimumFPS, kMaximumFPS);
}

float GXExportVideoAccViewController::exportQuality() const
{
    return float(std::clamp(m_qualitySlider->doubleValue(), 0.0, 1.0));
}

bool GXExportVideoAccViewController::transparentBackground() const
{
    return m_transparentBackgroundCheckBox->isChecked();
}

bool GXExportVideoAccViewController::loopVideo() const
{
    return m_loopCheckBox->isChecked();
}

// A preset tag is a height, and the result keeps the document's proportions inside a 16:9 frame of
// that height. At 720 the frame is 1280 wide: a 1000 × 1000 document gives 720 × 720, while one of
// 2000 × 1000 is limited by the width and gives 1280 × 640. Sides may be fractions; the callers
// cut them to integers.
QSizeF GXExportVideoAccViewController::exportResolutionWithTag(qint64 tag) const
{
    if (tag == kResolutionCustom) {
        const auto side = [](const GXTextField* field) {
            // An empty or unreadable field converts to 0 and is raised to the smallest side.
            return double(std::clamp(field->text().toInt(), kMinimumCustomSide, kMaximumCustomSide));
        };
        return QSizeF(side(m_widthTextField), side(m_heightTextField));
    }
    // Without a document this is Qt's invalid size with sides of -1. It is returned unchanged for
    // the presets as well, since there are no proportions to work with.
    const QSizeF size = m_document ? m_document->size() : QSizeF();
    if (tag == 0 || !(size.width() > 0) || !(size.height() > 0))
        return size;
    const float ratio = float(size.width()) / float(size.height());
    const float height = float(tag);
    const float wide = 16.0f / 9.0f;
    if (ratio > wide)
        return QSizeF(height * wide, height * wide / ratio);
    return QSizeF(height * ratio, height);
}

// Starts from H.264 in a QuickTime file, and each format changes only what differs. The size and
// frame rate come through the reading methods above, so the limits on custom sides and frame rate
// are already applied.
GXMovieExportSettings GXExportVideoAccViewController::exportSettings(double movieDuration) const
{
    GXMovieExportSettings settings;
    const qint64 resolution = exportResolutionTag();
    const QSizeF size = exportResolutionWithTag(resolution);
    settings.width = int(size.width());
    settings.height = int(size.height());
    settings.fps = exportFPS();
    settings.quality = exportQuality();
    settings.loopVideo = loopVideo();
    settings.movieDuration = float(movieDuration);
    const qint64 format = exportFormatTag();
    QString codec = QStringLiteral("avc1");
    QString fileType = GXRecorderExport::fileTypeQuickTime;
    bool transparent = false;
    QString preset;
    switch (format) {
    case kFormatHEVC:
        codec = QStringLiteral("hvc1");
        break;
    case kFormatQuickTime:
    case kFormatGIF:
        // Transparency needs a codec with an alpha channel, so ticking the box replaces H.264 by
        // ProRes 4444. A GIF shares this branch and differs only in its file type.
        transparent = transparentBackground();
        if (transparent)
            codec = GXRecorderExport::codecProRes4444;
        if (format == kFormatGIF)
            fileType = GXRecorderExport::fileTypeGIF;
        break;
    case kFormatMP4:
        fileType = GXRecorderExport::fileTypeMPEG4;
        break;
    case kFormatM4V:
        fileType = GXRecorderExport::fileTypeM4V;
        // Only these three heights have a preset of their own. For the document's size, a custom
        // size or another height the text stays empty, and the attribute is left out below.
        if (resolution == 480)
            preset = QStringLiteral("AVAssetExportPresetAppleM4V480pSD");
        else if (resolution == 720)
            preset = QStringLiteral("AVAssetExportPresetAppleM4V720pHD");
        else if (resolution == 1080)
            preset = QStringLiteral("AVAssetExportPresetAppleM4V1080pHD");
        break;
    default:
        break;
    }
    settings.transparentBackground = transparent;
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoCodecKey, codec);
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoQualityKey, double(exportQuality()));
    settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, fileType);
    if (!preset.isEmpty())
        settings.writeToFileAttributes.insert(GXRecorderExport::key_AVAssetExportPreset, preset);
    return settings;
}

// ---- Preview ---------------------------------------------------------------------------

void GXExportVideoAccViewController::abortExportVideo(bool abort)
{
    // Passing false withdraws a request that no progress call has taken yet.
    m_abortingExportVideo->store(abort);
}

// A count and not a flag, because a new preview can be started while an earlier one is still
// ending.
bool GXExportVideoAccViewController::isPreviewRunning() const
{
    return m_runningPreviews->load() > 0;
}

// Clears the old preview, collects on the main thread what the job needs and starts it. The
// closure deliberately captures no pointer to the accessory or its document; it reaches the
// accessory only through the receiver.
void GXExportVideoAccViewController::generatePreview()
{
    stopPreviewMovie();
    m_exportVideoImageView->clear();
    if (!m_document)
        return;
    const QSizeF documentSize = m_document->size();
    if (!(documentSize.width() > 0) || !(documentSize.height() > 0))
        return;
    const QSizeF fit = getFitRect(documentSize, QSizeF(m_exportVideoImageView->size())).size();
    const QSize size(int(fit.width()), int(fit.height()));
    // The sides were cut to integers, so a very long and thin document can end up with a side of
    // 0, and no preview is made.
    if (size.width() < 1 || size.height() < 1)
        return;
    // The document's data and length are taken here, on the main thread.
    const QByteArray archive = m_document->documentData();
    const double duration = m_document->recorder()->duration();
    auto* receiver = new GXExportVideoPreviewProgress(this, m_abortingExportVideo);
    // The last reference may be dropped on the pool thread, while the receiver belongs to the main
    // thread. deleteLater posts the deletion there, behind the updates already queued, so those
    // still run first.
    std::shared_ptr<GXExportVideoPreviewProgress> progress(receiver,
                                                           [](GXExportVideoPreviewProgress* p) { p->deleteLater(); });
    std::shared_ptr<std::atomic<int>> running = m_runningPreviews;
    // Raised before the job is started, so isPreviewRunning is already true while the job waits
    // for a free thread.
    running->fetch_add(1);
    QThreadPool::globalInstance()->start([archive, size, duration, progress, running] {
        // Lowers the count in its destructor, so each early return below is covered as well as the
        // normal end.
        struct Done
        {
            std::shared_ptr<std::atomic<int>> running;
            ~Done() { running->fetch_sub(1); }
        } done{running};
        const QVariantMap dictionary = GXWorkspace::dictionaryFromXMLData(archive).toMap();
        // The job renders its own document, rebuilt from the archive, so the user can go on
        // editing the original meanwhile.
        GX3Document copy;
        copy.setWritesPreviews(false);
        // Data that cannot be loaded ends the job before its first progress call, so the overlay
        // does not appear at all.
        if (dictionary.isEmpty() || !copy.loadDocumentData(dictionary))
            return;
        // The call with 0 brings up the progress overlay, and it also takes an abort made before
        // the job got its thread.
        if (progress->shouldCancelForProgressIndication(0))
            return;
        // The first frame is sent ahead, so the user sees a picture while the animation is still
        // being made.
        const QImage still = GXRecorderExport::renderFrameAtTime(copy, size, 0, kPreviewFramesPerSecond, duration, true);
        if (!still.isNull())
            progress->postStill(still);
        if (progress->isAbortRequested())
            return;
        // These settings are fixed and ignore the controls: whatever format is chosen, the preview
        // is a looping, opaque GIF at full quality.
        GXMovieExportSettings settings;
        settings.width = size.width();
        settings.height = size.height();
        settings.fps = kPreviewFramesPerSecond;
        settings.quality = 1.0;
        settings.transparentBackground = false;
        settings.loopVideo = true;
        settings.movieDuration = float(duration);
        settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeGIF);
        GXRecorderExport::exportAsMovieToFile(QString(), copy, settings, progress);
    });
}

// A value of 0 or less opens the overlay, one below 1 changes the text, and 1 or more hides it.
// The last may arrive more than once, which does no harm to an overlay already hidden.
void GXExportVideoAccViewController::showPreviewProgress(double progress)
{
    if (progress <= 0) {
        m_exportVideoProgressIndicator->setRange(0, 0);
        m_exportVideoProgressTextField->setText(QStringLiteral("0%"));
        m_exportVideoProgressBackgroundView->show();
        m_exportVideoProgressBackgroundView->raise();
    } else if (progress < 1) {
        m_exportVideoProgressTextField->setText(
            QStringLiteral("%1%").arg(GXExportProgress::percentForProgress(progress)));
    } else {
        // A range that is not empty ends the bar's busy animation.
        m_exportVideoProgressIndicator->setRange(0, 1);
        m_exportVideoProgressBackgroundView->hide();
    }
}

void GXExportVideoAccViewController::showPreviewStill(const QImage& still)
{
    // The still and the GIF are delivered separately, so a still that comes late must not replace
    // a running animation.
    if (m_previewMovie)
        return;
    m_exportVideoImageView->setPixmap(QPixmap::fromImage(still));
}

void GXExportVideoAccViewController::showPreviewAnimation(const QByteArray& data)
{
    stopPreviewMovie();
    m_previewData = data;
    // QMovie reads from its device while it plays, so the buffer has to stay open and alive as
    // long as the movie does; stopPreviewMovie ends both.
    m_previewBuffer = new QBuffer(this);
    m_previewBuffer->setData(m_previewData);
    m_previewBuffer->open(QIODevice::ReadOnly);
    m_previewMovie = new QMovie(m_previewBuffer, QByteArray("gif"), this);
    m_exportVideoImageView->setMovie(m_previewMovie);
    m_previewMovie->start();
}

// The label lets go of the movie before it is deleted, and the movie goes before the buffer it
// reads from. Both pointers are reset, so calling this without a movie or twice in a row does
// nothing.
void GXExportVideoAccViewController::stopPreviewMovie()
{
    if (m_previewMovie) {
        m_previewMovie->stop();
        m_exportVideoImageView->setMovie(nullptr);
        delete m_previewMovie;
        m_previewMovie = nullptr;
    }
    delete m_previewBuffer;
    m_previewBuffer = nullptr;
}

// A spontaneous hide comes from the window system, for instance when the window is minimised; the
// preview goes on through that.
void GXExportVideoAccViewController::hideEvent(QHideEvent* event)
{
    // The panel closes, whatever the answer: the preview stops at its next
    // step and the animation stops playing.
    if (!event->spontaneous()) {
        abortExportVideo(true);
        stopPreviewMovie();
    }
    QWidget::hideEvent(event);
}
