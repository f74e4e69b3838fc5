// The AI wizard's history strip under the picture, its live-resize
// hiding, Copy of the shown result and the save commands.
#include "Sources/Window/AIWizard/GXAIWizardStrip.h"

#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAIWizard)

namespace {

const QString kStripItemIdentifier = QStringLiteral("CollectionViewItem");
const QString kStripPngType = QStringLiteral("image/png");
const QString kStripTiffType = QStringLiteral("image/tiff");
constexpr double kStripItemHeight = 54;
constexpr double kStripPictureCornerRadius = 16;
constexpr double kStripPreviewCornerRadius = 6;
// Room for the row of items (the layout puts it at y 23) and the scroll bar.
constexpr int kStripHeight = 104;
constexpr int kStripLiveResizeDelayMilliseconds = 100;

QColor stripPictureBackground()
{
    return QColor::fromRgbF(0.33f, 0.33f, 0.33f);
}

QColor stripEmptyItemBackground()
{
    return QColor::fromRgbF(0.12f, 0.12f, 0.12f);
}

// What Copy promises the clipboard: the wizard's kept picture as PNG and
// TIFF, encoded only when a reader asks. Without a kept picture (or once the
// wizard is gone) the types stay declared and no data is given.
class GXAIWizardCopyMimeData final : public QMimeData
{
public:
    explicit GXAIWizardCopyMimeData(GXAIWizardWindow* wizard)
        : m_wizard(wizard)
    {
    }

    QStringList formats() const override { return {kStripPngType, kStripTiffType}; }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        (void)type;
        const char* format = mimeType == kStripPngType ? "PNG" : (mimeType == kStripTiffType ? "TIFF" : nullptr);
        if (!format || !m_wizard)
            return {};
        const QImage picture = m_wizard->copyCachedImage();
        if (picture.isNull())
            return {};
        const QByteArray data = GXAIWizardPictures::encoded(picture, format);
        if (data.isEmpty())
            return {};
        return data;
    }

private:
    QPointer<GXAIWizardWindow> m_wizard;
};

} // namespace

// ---- Data source and delegate ---------------------------------------------------------------

GXAIWizardStripSource::GXAIWizardStripSource(GXAIWizardWindow& wizard)
    : QObject(&wizard)
    , m_wizard(wizard)
{
}

int GXAIWizardStripSource::numberOfSections(GXTemplatesCollectionView* view)
{
    (void)view;
    return 1;
}

int GXAIWizardStripSource::numberOfItemsInSection(GXTemplatesCollectionView* view, int section)
{
    (void)view;
    return section == 0 ? int(m_wizard.generateHistoryArray().size()) : 0;
}

QWidget* GXAIWizardStripSource::itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path)
{
    (void)view;
    return m_wizard.historyStripItemAtIndex(path.item);
}

QSizeF GXAIWizardStripSource::sizeForItem(GXTemplatesCollectionView* view, const GXIndexPath& path,
                                          const QSizeF& layoutSize)
{
    (void)view;
    (void)layoutSize;
    return m_wizard.sizeForGenerateHistoryItemAtIndex(path.item);
}

QSizeF GXAIWizardStripSource::referenceSizeForFooter(GXTemplatesCollectionView* view, int section,
                                                     const QSizeF& layoutSize)
{
    (void)view;
    (void)layoutSize;
    return section > 0 ? QSizeF(128, 24) : QSizeF();
}

void GXAIWizardStripSource::collectionViewDidCompleteLayout(GXTemplatesCollectionView* view)
{
    (void)view;
    m_wizard.historyStripDidCompleteLayout();
}

void GXAIWizardStripSource::collectionViewDidSelectItems(GXTemplatesCollectionView* view, bool same,
                                                         const QSet<GXIndexPath>& paths)
{
    (void)view;
    (void)same;
    if (paths.isEmpty())
        return;
    // The first selected item counts.
    const GXIndexPath first = *std::min_element(paths.cbegin(), paths.cend());
    m_wizard.historyStripDidSelectIndex(first.item);
}

// ---- The strip --------------------------------------------------------------------------------

void GXAIWizardWindow::buildHistoryStrip(QBoxLayout* column)
{
    // The strip's own holder is its superview, so that the content is as
    // wide as the strip itself when the thumbnails fit.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("generateHistoryHolder"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The place stays while the strip hides during a resize.
    holder->setFixedHeight(kStripHeight);
    m_historyStrip = new GXTemplatesCollectionView(holder);
    m_historyStrip->setObjectName(QStringLiteral("generateHistoryScrollView"));
    m_historyStrip->setFixedHeight(kStripHeight);
    m_historyStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_historyStrip->palette();
    palette.setColor(QPalette::Base, stripPictureBackground());
    m_historyStrip->setPalette(palette);
    m_historyStrip->registerItem(kStripItemIdentifier, [](QWidget* parent) -> QWidget* {
        auto* item = new GXTemplateCollectionViewItem(parent);
        GXPreviewImageView* preview = item->multiImageView();
        preview->makeOverlayButtons();
        // The strip's thumbnails carry no edit, download or zoom buttons.
        for (QToolButton* button : {preview->editButton(), preview->downloadButton(), preview->zoomButton()})
            GXPreviewImageView::setButtonSuppressed(button, true);
        preview->updateControlButtonsLayout();
        return item;
    });
    auto layout = std::make_shared<GXCollectionViewCenterAlignedLayout>();
    layout->scrollDirection = GXCollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout->sectionInset = QMargins(16, 16, 20, 0);
    layout->useFrameContentSize = true;
    // Square thumbnails lie one scroll step (74) apart.
    layout->minimumInteritemSpacing = kHistoryScrollStep - kStripItemHeight;
    m_historyStrip->setCollectionViewLayout(std::move(layout));
    // A single click selects, as in the gallery's preview mode.
    m_historyStrip->setPreviewIndexPath(GXIndexPath{0, 0});
    m_stripSource = new GXAIWizardStripSource(*this);
    m_historyStrip->setDataSource(m_stripSource);
    m_historyStrip->setDelegate(m_stripSource);
    holderLayout->addWidget(m_historyStrip);
    column->addWidget(holder);

    m_liveResizeTimer = new QTimer(this);
    m_liveResizeTimer->setSingleShot(true);
    m_liveResizeTimer->setInterval(kStripLiveResizeDelayMilliseconds);
    connect(m_liveResizeTimer, &QTimer::timeout, this, [this] { showAndReloadGenerateHistoryCollectionView(); });

    // Copy and the save commands of the wizard window; a text view with the
    // focus keeps its own Copy.
    auto* copyShortcut = new QShortcut(QKeySequence::Copy, this);
    connect(copyShortcut, &QShortcut::activated, this, [this] {
        if (validateCommand("copy:"))
            copy();
    });
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { saveDocument(); });
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("imageViewMenu"));
    menu->addAction(tr("Copy to Clipboard"), this, [this] { copyToClipboard(); });
    QAction* exportAction = menu->addAction(tr("Export to File..."), this, [this] { saveDocumentTo(); });
    connect(menu, &QMenu::aboutToShow, this,
            [this, exportAction] { exportAction->setEnabled(validateCommand("saveDocumentTo:")); });
    m_imageView->setContextMenu(menu);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { clipboardDataChanged(); });
}

QSizeF GXAIWizardWindow::sizeForGenerateHistoryItemAtIndex(qint64 index) const
{
    const QList<QVariantMap>& history = const_cast<GXAIWizardWindow*>(this)->generateHistoryArray();
    if (index < 0 || index >= history.size())
        return QSizeF(kStripItemHeight, kStripItemHeight);
    const QVariantMap& entry = history.at(index);
    // The picture's proportions from its file's header: nothing is decoded
    // to lay the strip out.
    const QSize picture = historyResultSize(entry, entry.value(GX3Document::key_imageIndex).toLongLong());
    if (picture.isEmpty() || picture.height() <= 0)
        return QSizeF(kStripItemHeight, kStripItemHeight);
    return QSizeF(kStripItemHeight * picture.width() / picture.height(), kStripItemHeight);
}

GXTemplateCollectionViewItem* GXAIWizardWindow::historyStripItemAtIndex(qint64 index)
{
    const qint64 count = generateHistoryArray().size();
    if (index < 0 || index >= count) {
        qCWarning(lcAIWizard, "generateHistoryArray[%lli] out of bounds [0..%lli]", qlonglong(index),
                  qlonglong(count) - 1);
        return nullptr;
    }
    auto* item = qobject_cast<GXTemplateCollectionViewItem*>(
        m_historyStrip->makeItem(kStripItemIdentifier, GXIndexPath{0, int(index)}));
    if (item)
        fillHistoryStripItem(item, index);
    return item;
}

void GXAIWizardWindow::fillHistoryStripItem(GXTemplateCollectionViewItem* item, qint64 index)
{
    const QVariantMap entry = historyItemAtIndex(index);
    item->setSelected(false);
    item->setTitle(QString());
    const qint64 k = entry.value(GX3Document::key_imageIndex).toLongLong();
    const bool hasResult = k >= 0 && k < GX3Document::aiHistoryResultCount(entry);
    const QVariantList thumbnails = entry.value(kThumbnails).toList();
    QImage source = k >= 0 && k < thumbnails.size() ? thumbnails.at(k).value<QImage>() : QImage();
    if (source.isNull() && hasResult)
        source = stripThumbnail(entry, k, index);
    QImage shown;
    if (!source.isNull()) {
        shown = ImageAdditions::imageWithSize(Image::imageWithQImage(source), sizeForGenerateHistoryItemAtIndex(index),
                                              kStripPictureCornerRadius, stripPictureBackground())
                    .toQImage();
    }

    GXPreviewImageView* preview = item->multiImageView();
    preview->setImagesList(shown.isNull() ? QList<QImage>() : QList<QImage>{shown});
    // A dark tile under the spinner of an entry without a picture.
    preview->setLayerBackgroundColor(shown.isNull() ? stripEmptyItemBackground() : QColor());
    if (hasResult) {
        preview->setLoading(false, 0);
    } else {
        preview->setIndeterminate(true);
        preview->setSpinnerAnimation(true);
        preview->setLoading(true, m_progressClock.percentage());
    }
    preview->setCornerRadius(kStripPreviewCornerRadius);
    preview->setDisableArrows(true);
    preview->setBorderColor(index == m_historyIndex ? ColorAdditions::accentColor() : QColor());
    for (QToolButton* button : {preview->editButton(), preview->downloadButton(), preview->zoomButton()})
        GXPreviewImageView::setButtonSuppressed(button, true);
    preview->updateControlButtonsLayout();
}

QImage GXAIWizardWindow::stripThumbnail(const QVariantMap& entry, qint64 result, qint64 index)
{
    const QByteArray data = GX3Document::aiHistoryResultData(entry, result);
    if (data.isEmpty() || !m_origDoc) {
        // A result held decoded only: made from the picture itself.
        return GXAIWizardPictures::thumbnail(historyResult(entry, result));
    }
    // Made from the file on a worker, one at a time, for the items in
    // sight: a long history opens without decoding its pictures.
    const QSize box(int(GXAIWizardPictures::kThumbnailHeight * 8), int(GXAIWizardPictures::kThumbnailHeight));
    GXAIHistoryPictures& pictures = m_origDoc->aiHistoryPictures();
    const QImage made = pictures.thumbnail(data, box);
    if (made.isNull()) {
        QPointer<GXAIWizardWindow> self(this);
        pictures.requestThumbnail(data, box, this, [self, index](const QImage&) {
            if (self && index < self->generateHistoryArray().size())
                self->reloadHistoryStripItemAtIndex(index);
        });
    }
    return made;
}

void GXAIWizardWindow::reloadHistoryStripItemAtIndex(qint64 index)
{
    auto* item = qobject_cast<GXTemplateCollectionViewItem*>(m_historyStrip->itemAtIndexPath(GXIndexPath{0, int(index)}));
    if (item && index >= 0 && index < generateHistoryArray().size())
        fillHistoryStripItem(item, index);
}

void GXAIWizardWindow::historyStripDidSelectIndex(qint64 index)
{
    if (index < 0 || index >= generateHistoryArray().size())
        return;
    setHistoryIndex(index);
    m_historyStrip->reloadData();
}

void GXAIWizardWindow::historyStripDidCompleteLayout()
{
    if (m_reqCorrectReload) {
        m_reqCorrectReload = false;
        m_historyStrip->reloadData();
    } else if (m_reqHistoryScrollIndex != -1) {
        m_historyStrip->scrollToPoint(QPointF(double(m_reqHistoryScrollIndex) * kHistoryScrollStep, 0));
        m_reqHistoryScrollIndex = -1;
    }
}

void GXAIWizardWindow::historyStripWindowDidResize()
{
    // Qt tells no start or end of a live resize: the first resize hides the
    // strip, and 0.1 s without another one counts as its end.
    if (!m_historyStrip || !isVisible())
        return;
    m_historyStrip->hide();
    m_liveResizeTimer->start();
}

void GXAIWizardWindow::showAndReloadGenerateHistoryCollectionView()
{
    m_historyStrip->reloadData();
    m_historyStrip->show();
}

// ---- Copy ---------------------------------------------------------------------------------------

void GXAIWizardWindow::copy()
{
    // The shown result only: the blank picture of a running entry or of an
    // empty history is no result to copy.
    m_copyCachedImage = shownResultPicture();
    auto* data = new GXAIWizardCopyMimeData(this);
    m_copyData = data;
    QGuiApplication::clipboard()->setMimeData(data);
}

void GXAIWizardWindow::copyToClipboard()
{
    copy();
}

void GXAIWizardWindow::clipboardDataChanged()
{
    // Another owner took the clipboard: the promised picture is not needed.
    if (!m_copyData || QGuiApplication::clipboard()->mimeData() != m_copyData.data())
        m_copyCachedImage = QImage();
}

// ---- Saving -------------------------------------------------------------------------------------

void GXAIWizardWindow::saveDocument()
{
    if (!m_origDoc)
        return;
    // As the document window's Save: through the application's document
    // controller, which reports a failure.
    if (auto* window = dynamic_cast<GXWindowController*>(m_origDoc->windowController()))
        window->saveDocument(this);
}

void GXAIWizardWindow::saveDocumentTo()
{
    if (validateCommand("saveDocumentTo:"))
        exportResult();
}
