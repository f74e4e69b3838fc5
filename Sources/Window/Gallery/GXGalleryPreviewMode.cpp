// The gallery's preview mode: entering and leaving it, the large picture's
// geometry, moving from design to design and the Edit button's state.

#include "Sources/Window/Gallery/GXGalleryPreviewMode.h"

#include "Sources/Controls/GXCollectionViewLayouts.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXGalleryPreviewGeometry.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The strip height must agree with the one in the preview geometry, and the side of 39 with twice
// its half height of 19.5; otherwise picture, buttons and strip no longer line up.
constexpr int kPreviewModeBarHeight = 52;
constexpr int kPreviewModeStripHeight = 150;
constexpr int kPreviewModeSideButtonSide = 39;
constexpr int kPreviewModeSideButtonInset = 13;
const QString kPreviewModeItemIdentifier = QStringLiteral("CollectionViewItem");

QString previewModeTr(const char* text)
{
    // The texts are looked up under the gallery controller's translation context, so a translation
    // filed under this class's name would not be found.
    return QCoreApplication::translate("GXTemplatesBrowserController", text);
}

QToolButton* makePreviewSideButton(QWidget* parent, Qt::ArrowType arrow, int tag, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    // The click handler reads this property back to tell which way to move, so one handler serves
    // both buttons.
    button->setProperty("tag", tag);
    button->resize(kPreviewModeSideButtonSide, kPreviewModeSideButtonSide);
    return button;
}

} // namespace

// Builds a fixed bar above a centre area that takes the remaining height. The large picture, the
// side buttons and the strip are children of the centre but in no layout, so
// layoutPreviewImageView() has to place them by hand. Qt's parent ownership deletes the widgets
// made here.
GXGalleryPreviewMode::GXGalleryPreviewMode(GXTemplatesBrowserController& gallery, QWidget* parent)
    : QWidget(parent)
    , m_gallery(gallery)
{
    setObjectName(QStringLiteral("previewContentView"));
    setProperty("containerItem", QStringLiteral("PREVIEW"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setFixedHeight(kPreviewModeBarHeight);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(16, 8, 16, 8);
    m_back = new QPushButton(previewModeTr("Back"), m_bar);
    m_back->setObjectName(QStringLiteral("previewBackButton"));
    m_windowTitle = new QLabel(m_bar);
    m_windowTitle->setObjectName(QStringLiteral("previewWindowTitle"));
    QFont bold = m_windowTitle->font();
    bold.setBold(true);
    m_windowTitle->setFont(bold);
    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    m_aiBadge = new QLabel(previewModeTr("AI Generated Image"), m_bar);
    m_aiBadge->setObjectName(QStringLiteral("aiGeneratedImageBadge"));
    m_aiBadge->hide();
    m_edit = new GXSolidButton(m_bar);
    m_edit->setObjectName(QStringLiteral("previewEditButton"));
    m_edit->setFixedHeight(28);
    bar->addWidget(m_back);
    bar->addSpacing(12);
    bar->addWidget(m_windowTitle);
    bar->addSpacing(8);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_aiBadge);
    bar->addSpacing(12);
    // The Edit button's width is set by hand, keeping its right edge.
    auto* editHolder = new QWidget(m_bar);
    // The holder keeps its 240 points in the bar whatever the button's width, so a longer caption
    // does not shift the neighbours. The button starts at 240 - 64 = 176, and later widths are
    // worked out from that right edge.
    editHolder->setFixedSize(240, 28);
    m_edit->setParent(editHolder);
    m_edit->setGeometry(editHolder->width() - 64, 0, 64, 28);
    bar->addWidget(editHolder);
    column->addWidget(m_bar);

    m_centreBackground = new QWidget(this);
    m_centreBackground->setObjectName(QStringLiteral("centreBackgroundView"));
    // Resizes of the centre reach eventFilter() through this, which is what keeps the hand-placed
    // children in position.
    m_centreBackground->installEventFilter(this);
    m_large = new GXPreviewImageView(m_centreBackground);
    m_large->setObjectName(QStringLiteral("largePreviewView"));
    m_large->makeOverlayButtons();
    m_large->setDelegate(this);
    m_previous = makePreviewSideButton(m_centreBackground, Qt::LeftArrow, kPreviousTag, "previewPreviousButton");
    m_next = makePreviewSideButton(m_centreBackground, Qt::RightArrow, kNextTag, "previewNextButton");
    m_strip = new GXTemplatesCollectionView(m_centreBackground);
    m_strip->setObjectName(QStringLiteral("previewStrip"));
    column->addWidget(m_centreBackground, 1);

    connect(m_back, &QPushButton::clicked, this, [this] { previewBackButton(); });
    connect(m_edit, &QAbstractButton::clicked, this, [this] { m_gallery.previewEditButton(); });
    for (QToolButton* side : {m_previous, m_next})
        connect(side, &QToolButton::clicked, this,
                [this, side] { previewNavigationButton(side->property("tag").toInt()); });
}

// The number of designs that navigation can move through. In the recent tab there is one flat
// list, so the section is ignored; elsewhere a section out of range counts as empty, which
// disables no "next" button by itself but holds the navigated item at 0.
int GXGalleryPreviewMode::itemCountOfSection(int section) const
{
    const QList<QVariantMap> sections = m_gallery.m_data.currTemplates();
    if (m_gallery.isRecentTabViewSelected())
        return int(m_gallery.m_data.recentDocumentsItems().size());
    if (section < 0 || section >= sections.size())
        return 0;
    return int(sections[section].value(QStringLiteral("items")).toList().size());
}

// Prepares the strip on the first preview only; later calls return at once. The gallery is both
// data source and delegate, so the strip asks it for the items it shows, and the item factory is
// registered before that source is attached.
void GXGalleryPreviewMode::setupStrip()
{
    if (m_stripReady)
        return;
    m_stripReady = true;
    auto layout = std::make_shared<GXCollectionViewCenterAlignedLayout>();
    layout->sectionInset = QMargins(20, 16, 20, 0);
    layout->scrollDirection = GXCollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout->useFrameContentSize = true;
    m_strip->setCollectionViewLayout(layout);
    m_strip->registerItem(kPreviewModeItemIdentifier,
                          [](QWidget* parent) { return new GXTemplateCollectionViewItem(parent); });
    m_strip->setDataSource(&m_gallery);
    m_strip->setDelegate(&m_gallery);
}

void GXGalleryPreviewMode::previewItemAtIndexPath(const GXIndexPath& path)
{
    const bool recent = m_gallery.isRecentTabViewSelected();
    // Recent documents have no section description, so every later use of section has to allow for
    // its absence.
    const std::optional<QVariantMap> section = recent ? std::nullopt : m_gallery.sectionDescAtIndexPath(path);
    // Leaves before any state is changed, so asking for an on-demand section keeps the present
    // view as it was.
    if (section && section->value(QStringLiteral("onDemandItem")).toBool())
        return;
    // The gallery, the strip and the large picture each hold the current path, and all three have
    // to be changed together. The gallery's copy is also what didShowPreview() checks, so it must
    // be set before that call.
    m_gallery.m_previewIndexPath = path;
    m_strip->setPreviewIndexPath(path);
    setupStrip();

    if (recent) {
        const QVariantMap document = m_gallery.m_data.recentDocumentsItems().value(path.item).toMap();
        m_large->setImage(m_gallery.previewImageForTemplateAtPath(document.value(QStringLiteral("path")).toString()));
    } else {
        setPreviewImageView(m_large, path);
    }
    // The large picture carries the path with it; previewNavigateForward() and
    // updateNavigationButtons() read the current position from here.
    m_large->setRepresentedObject(QVariant::fromValue(path));
    m_large->setDelegate(this);
    m_large->setDisableArrows(true);
    GXPreviewImageView::setButtonSuppressed(m_large->downloadButton(), true);
    m_gallery.updatePreviewImageView(m_large, recent ? std::nullopt : std::optional<GXIndexPath>(path));

    m_windowTitle->setText(previewModeTr("Preview"));
    m_title->setText(section ? section->value(QStringLiteral("title")).toString() : QString());
    // No path stands for a recent document, which has no design state to look up.
    updatePreviewControlsWithIndexPath(recent ? std::nullopt : std::optional<GXIndexPath>(path));
    std::optional<GXTemplatesError> error;
    const bool ai = section && m_gallery.m_manager.isSetAI(section->value(QStringLiteral("id")).toString(), &error);
    // The badge stays hidden when the lookup reports an error, even if it also answered yes.
    m_aiBadge->setVisible(ai && !error);

    // Into the container without animation, then what follows a swap.
    m_gallery.m_container->setCurrentWidget(this);
    // The strip is reloaded before didShowPreview(), which lays it out and looks for the current
    // item in it. The large picture is placed afterwards, and the side buttons are updated last
    // from the path stored on it.
    m_strip->reloadData();
    didShowPreview();
    layoutPreviewImageView();
    updateNavigationButtons();
    m_large->setFocus(Qt::OtherFocusReason);
}

// Gives the strip its size first, since both its layout and the scroll to the current item depend
// on the visible area. Without a preview path there is nothing to bring into sight.
void GXGalleryPreviewMode::didShowPreview()
{
    if (!m_gallery.m_previewIndexPath)
        return;
    m_large->setFocus(Qt::OtherFocusReason);
    const QSize centre = m_centreBackground->size();
    m_strip->setGeometry(0, centre.height() - kPreviewModeStripHeight, centre.width(), kPreviewModeStripHeight);
    m_strip->layoutIfNeeded();
    showStripItem(m_gallery.m_previewIndexPath->item, true);
}

void GXGalleryPreviewMode::previewBackButton()
{
    // The grid reloads out of preview mode, where it shows its items again.
    m_gallery.m_previewIndexPath.reset();
    m_gallery.m_container->setCurrentWidget(m_gallery.m_collection);
    // Focus moves once the grid is the container's current page.
    m_gallery.m_collection->setFocus(Qt::OtherFocusReason);
    m_gallery.reloadData();
}

// Shows the full preview if the manager has it, and otherwise the thumbnail with the spinner on. A
// path without a design leaves the earlier picture in place.
void GXGalleryPreviewMode::setPreviewImageView(GXPreviewImageView* view, const GXIndexPath& path)
{
    const std::optional<GXTemplateItem> design = m_gallery.templateItemAtIndexPath(path);
    if (!design)
        return;
    const QImage preview = m_gallery.m_manager.previewByDesignId(design->designId, design->setId,
                                                                 QStringLiteral("Preview"), false);
    if (!preview.isNull()) {
        view->setImage(preview);
        // The spinner is stopped only if this view is loading, so a preview found at once does not
        // touch it otherwise.
        if (view->isLoading())
            m_gallery.setLoadingSpinner(false, std::nullopt);
        return;
    }
    // The full preview is fetched and reported later.
    view->setImage(m_gallery.thumbnailBySetId(design->setId, design->designId));
    view->setTintBackground(false);
    m_gallery.setLoadingSpinner(true, std::nullopt);
}

// Places everything in the centre area. The geometry helpers answer y-up and are flipped here,
// while the strip is given directly in Qt's y-down coordinates.
void GXGalleryPreviewMode::layoutPreviewImageView()
{
    const QImage picture = m_large->imageAtIndex(m_large->keyIndex());
    const QSizeF centre = m_centreBackground->size();
    const double buttonY = galleryPreviewSideButtonY(centre.height());
    for (QToolButton* side : {m_previous, m_next}) {
        // In a centre of 1000 by 700 the y-up value of 405.5 flips to 700 - 405.5 - 39 = 255.5 and
        // rounds to 256; the next button's x is 1000 - 13 - 39 = 948.
        const QRectF upward(0, buttonY, side->width(), side->height());
        const int x = side == m_previous ? kPreviewModeSideButtonInset
                                         : int(centre.width()) - kPreviewModeSideButtonInset - side->width();
        side->move(x, qRound(galleryPreviewFlipped(upward, centre.height()).y()));
    }
    m_strip->setGeometry(0, int(centre.height()) - kPreviewModeStripHeight, int(centre.width()), kPreviewModeStripHeight);
    // Buttons and strip are already placed by now; without a picture there is no size to fit, so
    // the large view keeps its last frame.
    if (picture.isNull())
        return;
    const QSizeF natural = galleryPreviewNaturalSize(picture.size(), GXWorkspace::displayScalingFactor());
    const QRectF frame = galleryPreviewPictureFrame(natural, centre, m_centreBackground->devicePixelRatioF());
    m_large->setGeometry(galleryPreviewFlipped(frame, centre.height()).toAlignedRect());
}

// Works from the path stored on the large picture, so that path must be up to date before this is
// called.
void GXGalleryPreviewMode::updateNavigationButtons()
{
    const int item = m_large->representedObject().value<GXIndexPath>().item;
    const int section = m_large->representedObject().value<GXIndexPath>().section;
    const GXGalleryPreviewNavigation navigation = galleryPreviewNavigation(item, itemCountOfSection(section));
    m_previous->setEnabled(navigation.previousEnabled);
    m_next->setEnabled(navigation.nextEnabled);
}

void GXGalleryPreviewMode::previewNavigationButton(int tag)
{
    if (tag == kNextTag)
        previewNavigateForward(true);
    else if (tag == kPreviousTag)
        previewNavigateForward(false);
}

void GXGalleryPreviewMode::previewNavigateForward(bool forward)
{
    // Until a path has been stored on the picture there is no position to step from.
    if (!m_large->representedObject().canConvert<GXIndexPath>())
        return;
    const GXIndexPath current = m_large->representedObject().value<GXIndexPath>();
    // The step stays in the same section and stops at its ends: forward from item 4 of 5 gives 4
    // again, and the steps below then simply run for the same item.
    const GXIndexPath next{current.section,
                           galleryPreviewNavigatedItem(current.item, forward, itemCountOfSection(current.section))};
    const bool recent = m_gallery.isRecentTabViewSelected();
    m_gallery.m_previewIndexPath = next;
    m_strip->setPreviewIndexPath(next);
    m_large->setRepresentedObject(QVariant::fromValue(next));
    // The change handler below sets no picture for recent documents, so it is set here first; the
    // handler's layout needs its size.
    if (recent) {
        const QVariantMap document = m_gallery.m_data.recentDocumentsItems().value(next.item).toMap();
        m_large->setImage(m_gallery.previewImageForTemplateAtPath(document.value(QStringLiteral("path")).toString()));
    }
    previewImageViewDidChangeImageIndex(m_large, unsigned(next.item), QVariant::fromValue(next));
    updateNavigationButtons();
    updatePreviewControlsWithIndexPath(recent ? std::nullopt : std::optional<GXIndexPath>(next));
}

void GXGalleryPreviewMode::previewImageViewDidNavigateForward(GXPreviewImageView* view, bool forward)
{
    (void)view;
    // Navigation coming from the picture view takes the same route as the side buttons, so both
    // obey the same limits.
    previewNavigateForward(forward);
}

// Refreshes the picture, strip and buttons for a path without recording it as the current one; the
// buttons follow the path already stored on the large picture.
void GXGalleryPreviewMode::showPreviewedDesign(GXPreviewImageView* view, const GXIndexPath& path)
{
    previewImageViewDidChangeImageIndex(view, unsigned(path.item), QVariant::fromValue(path));
    updateNavigationButtons();
}

void GXGalleryPreviewMode::previewImageViewDidChangeImageIndex(GXPreviewImageView* view, unsigned index,
                                                               const QVariant& representedObject)
{
    const GXIndexPath path = representedObject.value<GXIndexPath>();
    const bool recent = m_gallery.isRecentTabViewSelected();
    // Only the large view is filled from the design here; a recent document's picture was set by
    // the caller.
    if (view == m_large && !recent)
        setPreviewImageView(m_large, path);
    m_gallery.updatePreviewImageView(view, recent ? std::nullopt : std::optional<GXIndexPath>(path));
    layoutPreviewImageView();
    const int count = itemCountOfSection(path.section);
    // The strip shows one section, numbered 0 whatever the design's own section is: item 4 of
    // section 2 is (0, 4) in the strip.
    setSelected(true, m_strip, GXIndexPath{0, int(index)}, count);
    if (m_gallery.m_previewIndexPath)
        showStripItem(int(index), true);
}

void GXGalleryPreviewMode::setSelected(bool selected, GXTemplatesCollectionView* strip, const GXIndexPath& path,
                                       int count)
{
    for (int k = 0; k < count; ++k)
        if (auto* item = qobject_cast<GXTemplateCollectionViewItem*>(strip->itemAtIndexPath({0, k})))
            item->setSelected(k == path.item ? selected : false);
}

// Brings strip item (item, 0) into sight with a quarter of its width on each side.
void GXGalleryPreviewMode::showStripItem(int item, bool widen)
{
    m_strip->layoutIfNeeded();
    QRectF rect;
    double margin = 0;
    if (QWidget* view = m_strip->itemAtIndexPath({0, item})) {
        // The view's geometry is relative to the visible area, so the visible corner is added to
        // get content coordinates, which the other two sources already use.
        rect = QRectF(view->geometry()).translated(m_strip->visibleRect().topLeft());
        margin = widen ? 0.25 * rect.width() : 0;
    } else if (const std::optional<GXTrackingEntry> tracking = m_strip->trackingMapItemAtIndex(item)) {
        // With no view for the item, the tracking entry's rectangle is taken as it is, with a
        // margin of 0.
        rect = tracking->trackingRect;
    } else {
        // The last source is the layout itself, which can give a frame for an item that has no
        // view. If it has no match either, rect stays null and the strip does not scroll.
        for (const auto& element : m_strip->layoutElements())
            if (element.isItem() && element.indexPath == GXIndexPath{0, item})
                rect = element.frame;
        margin = widen ? 0.25 * rect.width() : 0;
    }
    if (rect.isNull())
        return;
    // An item 80 wide at x 400 has a margin of 20, so the range from 380 to 500 is asked for.
    const QRectF wanted = rect.adjusted(-margin, 0, margin, 0);
    m_strip->scrollToPoint(GXTemplatesBrowserController::scrollPointToShow(wanted, m_strip->visibleRect(),
                                                                           m_strip->contentSize()));
}

// Sets the Edit button's caption, state and width together. Without a path, as for a recent
// document, it is an enabled "Edit"; with one, state 1 enables "Edit", state 2 enables "Download",
// and other states disable the button.
void GXGalleryPreviewMode::updatePreviewControlsWithIndexPath(const std::optional<GXIndexPath>& path)
{
    QString caption = previewModeTr("Edit");
    bool enabled = true;
    if (path) {
        const std::optional<GXTemplateItem> design = m_gallery.templateItemAtIndexPath(*path);
        const int state = design ? m_gallery.m_manager.designState(design->designId, design->setId) : 0;
        // A design whose state is not known yet keeps a disabled "Edit".
        caption = state == 2 ? previewModeTr("Download") : previewModeTr("Edit");
        enabled = state == 1 || state == 2;
        if (design) {
            // Starting is read as a boolean, but a download counts by the mere presence of a
            // value, so a stored progress of 0 also disables the button. The key has to be removed
            // for the button to come back.
            if (m_gallery.instantStateObject(design->setId, design->designId, GXGalleryInstantState::kStartingProgress)
                    .toBool())
                enabled = false;
            if (m_gallery.instantStateObject(design->setId, design->designId, GXGalleryInstantState::kDownloadingProgress)
                    .isValid())
                enabled = false;
        }
    }
    m_edit->setText(caption);
    m_edit->setEnabled(enabled);
    const double width = m_edit->fontMetrics().horizontalAdvance(caption);
    // The frame is worked out from the button's present one, so only its right edge carries over
    // between captions and the width can shrink again.
    m_edit->setGeometry(galleryPreviewEditButtonFrame(QRectF(m_edit->geometry()), width).toAlignedRect());
}

bool GXGalleryPreviewMode::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_centreBackground && event->type() == QEvent::Resize)
        layoutPreviewImageView();
    // The resize is observed but not consumed, so the centre widget still handles it itself.
    return QWidget::eventFilter(watched, event);
}
