// The gallery as the data source of its collection views: counts, item
// views, the sizes of items, headers and footers, the set headers and the
// Download All button.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Gallery/GXGallerySizes.h"
#include "Sources/Window/Gallery/GXTemplateSetHeaderView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kDataSourceItemIdentifier = QStringLiteral("CollectionViewItem");
const QString kDataSourceHeaderIdentifier = QStringLiteral("HeaderView");
// The header height worked out in referenceSizeForHeader is kept under this key, in the map the
// collection view holds for the section's identifier.
const QString kDataSourceHeaderHeightKey = QStringLiteral("headerHeight");

QString dataSourceTr(const char* text)
{
    return QCoreApplication::translate("GXTemplatesBrowserController", text);
}

// One physical pixel in logical units: a ratio of 2 gives 0.5, a ratio of 1 gives 1. With no
// primary screen the ratio counts as 1, and ratios below 1 are raised to 1, so the result is at
// most 1 and the division has no zero divisor.
double dataSourceDevicePixel()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    return 1.0 / std::max(1.0, ratio);
}

bool dataSourceIsPromo(const QVariantMap& section)
{
    return section.value(QStringLiteral("id")).toString() == GXGallerySectionData::kPromoSectionId;
}

// A section without the key yields an invalid variant, which reads as false, so ordinary sets need
// not carry the key.
bool dataSourceIsPlaceholder(const QVariantMap& section)
{
    return section.value(QStringLiteral("onDemandItem")).toBool();
}

// The fallback is for an absent key alone. A key that is present goes to the colour parser
// whatever its text is, so an empty string in the section does not select the fallback.
QColor dataSourceColor(const QVariantMap& section, const char* key, const QColor& fallback)
{
    const QString name = QString::fromLatin1(key);
    return section.contains(name) ? ColorAdditions::colorWithHexColorString(section.value(name).toString()) : fallback;
}

// Labels draw their text with WindowText and buttons with ButtonText, so both roles are set and
// one helper serves either kind of widget. Starting from the field's own palette leaves its other
// roles as they were.
void dataSourceSetTextColor(QWidget* field, const QColor& color)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    field->setPalette(palette);
}

} // namespace

// --- Lookups of the data source ---

bool GXTemplatesBrowserController::isPreviewStrip(GXTemplatesCollectionView* view) const
{
    // A strip is a view that is neither the grid nor the sidebar and that carries a preview index
    // path. A null view is no strip. Callers rely on a true answer before they dereference
    // previewIndexPath(), so the has_value() test must stay part of it.
    return view && view != m_collection && view != m_sidebar && view->previewIndexPath().has_value();
}

// A strip has one section of its own, so the section in its paths says nothing about the gallery's
// list. The section comes from the previewed path and the item is kept: in a strip that previews
// section 4, path 0.2 becomes 4.2. Paths of other views pass through unchanged.
GXIndexPath GXTemplatesBrowserController::mappedIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) const
{
    if (isPreviewStrip(view))
        return GXIndexPath{view->previewIndexPath()->section, path.item};
    return path;
}

// The description is either plain text or a map from language code to text. A map is read for the
// current language, then for "en", and gives empty text if it has neither. A value of another type
// returns before the AI note is considered, so such a section has no description at all.
QString GXTemplatesBrowserController::descriptionStringForSectionDesc(const QVariantMap& section) const
{
    const QVariant description = section.value(QStringLiteral("description"));
    QString text;
    if (description.typeId() == QMetaType::QString) {
        text = description.toString();
    } else if (description.typeId() == QMetaType::QVariantMap) {
        const QVariantMap languages = description.toMap();
        text = languages.value(GXEnvironment::languageCode(), languages.value(QStringLiteral("en"))).toString();
    } else {
        return QString();
    }
    std::optional<GXTemplatesError> error;
    // The call fills the error and the second operand reads it, so the order of the two matters: a
    // lookup that reports an error adds no note. Both texts go into one arg() call, which keeps a
    // percent sign and digit inside the description from being taken for a place marker.
    if (m_manager.isSetAI(section.value(QStringLiteral("id")).toString(), &error) && !error)
        text = QStringLiteral("%1 %2").arg(
            text, QCoreApplication::translate("GXTemplatesBrowserController",
                                              "Note: The set previews are generated using AI rendering."));
    return text;
}

// Shared by referenceSizeForHeader, which measures the description, and setHeaderView, which shows
// it. The two must use the same font, or the height reserved for the text no longer fits it.
QFont GXTemplatesBrowserController::descriptionFont() const
{
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    return font;
}

// The larger preview is tried first and the thumbnail second. A null image means that neither
// could be loaded, or that the path was empty, and the caller decides what that means:
// itemForIndexPath shows the document icon, sizeForItem passes on no size.
QImage GXTemplatesBrowserController::previewImageForTemplateAtPath(const QString& path) const
{
    if (path.isEmpty())
        return QImage();
    QImage image(path + QStringLiteral("/Quicklook/Preview.jpg"));
    if (image.isNull())
        image = QImage(path + QStringLiteral("/Quicklook/Thumbnail.jpg"));
    return image;
}

QImage GXTemplatesBrowserController::thumbnailBySetId(const QString& setId, const QString& designId) const
{
    // A set shipped in the bundle has small thumbnails beside its previews.
    const QString inBundle = GXWorkspace::pathToSetInBundle(setId);
    // The small picture is asked for only if the set has a bundle path and the file exists there.
    // If the manager still returns a null image, control falls through to the same default preview
    // that sets outside the bundle use, so the result is null only when that fails too.
    if (!inBundle.isEmpty()
        && QFileInfo(inBundle + QLatin1Char('/') + designId + QStringLiteral(".gyx4/Quicklook/Thumbnail.jpg")).isFile()) {
        const QImage thumbnail = m_manager.previewByDesignId(designId, setId, QStringLiteral("Thumbnail"));
        if (!thumbnail.isNull())
            return thumbnail;
    }
    return m_manager.previewByDesignId(designId, setId);
}

// --- Counts ---

int GXTemplatesBrowserController::numberOfSections(GXTemplatesCollectionView* view)
{
    // The sidebar's sections are fixed at three, and referenceSizeForFooter counts on it by
    // treating section 2 as the last. Both change together.
    if (view == m_sidebar)
        return 3;
    // The recent tab is tested before the template list is read, since that list does not describe
    // what the tab shows. A strip has one section, the previewed set.
    if (isRecentTabViewSelected() || isPreviewStrip(view))
        return 1;
    return int(m_data.currTemplates().size());
}

int GXTemplatesBrowserController::numberOfItemsInSection(GXTemplatesCollectionView* view, int section)
{
    if (view == m_sidebar)
        return sidebarItemCount(section);
    if (isRecentTabViewSelected())
        return section == 0 ? int(m_data.recentDocumentsItems().size()) : 0;
    const QList<QVariantMap> sections = m_data.currTemplates();
    // The section argument is ignored for a strip: the count comes from the set being previewed.
    // The previewed section is checked against the current list and gives zero items when it lies
    // outside.
    if (isPreviewStrip(view)) {
        const int previewed = view->previewIndexPath()->section;
        return previewed >= 0 && previewed < sections.size()
                   ? int(sections[previewed].value(QStringLiteral("items")).toList().size())
                   : 0;
    }
    // A promotion section has no cells, even if it carries an item list. It shows through its
    // header size alone.
    if (section < 0 || section >= sections.size() || dataSourceIsPromo(sections[section]))
        return 0;
    const QVariantMap& object = sections[section];
    // A list that is present decides the count, even when it is empty. Without one, a placeholder
    // gets a single cell to hold its spinner, and another section gets none until its items
    // arrive.
    if (object.contains(QStringLiteral("items")))
        return int(object.value(QStringLiteral("items")).toList().size());
    return dataSourceIsPlaceholder(object) ? 1 : 0;
}

// --- Items ---

void GXTemplatesBrowserController::configureItemPreview(GXPreviewImageView* preview)
{
    if (preview->property("galleryConfigured").toBool())
        return;
    preview->setProperty("galleryConfigured", true);
    preview->makeOverlayButtons();
    connect(preview, &GXPreviewImageView::downloadItemButtonPressed, this,
            [this](GXPreviewImageView* view) { downloadItemButton(view); });
    connect(preview, &GXPreviewImageView::editButtonPressed, this,
            [this](GXPreviewImageView* view) { editButton(view); });
    connect(preview, &GXPreviewImageView::zoomButtonPressed, this, [this](GXPreviewImageView* view) {
        // The path is read from the view when the button is pressed. Without a preview mode, or
        // for a view whose represented object is no index path, the press does nothing.
        if (m_previewMode && view->representedObject().canConvert<GXIndexPath>())
            m_previewMode->previewItemAtIndexPath(view->representedObject().value<GXIndexPath>());
    });
    connect(preview, &GXPreviewImageView::mouseEntered, this,
            [this](GXPreviewImageView* view) { startAnimationPreview(view); });
    connect(preview, &GXPreviewImageView::mouseExited, this,
            [this](GXPreviewImageView* view) { stopAnimationPreview(view); });
    connect(preview, &GXPreviewImageView::playButtonPressed, this,
            [this](GXPreviewImageView* view) { playButton(view); });
    // The picture is filled when the view first paints.
    preview->installEventFilter(this);
}

QWidget* GXTemplatesBrowserController::itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path)
{
    if (view == m_sidebar)
        return sidebarItem(view, path);
    // In preview mode the grid is out of the window.
    if (view == m_collection && m_previewIndexPath)
        return nullptr;
    // Two paths are in play from here on. The view's own path makes the item, while the mapped one
    // finds the section and the design, and is what the preview carries. For the grid they are
    // equal.
    const GXIndexPath mapped = mappedIndexPath(view, path);
    // An index outside the list gives an empty map, which is neither placeholder nor set, so the
    // code below runs on with its fallback colours.
    const QVariantMap section = sectionDescAtIndexPath(mapped).value_or(QVariantMap());
    auto* item = qobject_cast<GXTemplateCollectionViewItem*>(view->makeItem(kDataSourceItemIdentifier, path));
    if (!item)
        return nullptr;
    GXPreviewImageView* preview = item->multiImageView();
    configureItemPreview(preview);
    // Later steps find the design through this object: displayItemPicture at the first paint and
    // the zoom handler at a press. It must be the mapped path, because both look it up in the
    // gallery's own section list.
    preview->setRepresentedObject(QVariant::fromValue(mapped));
    preview->setProperty("galleryCollectionView", QVariant::fromValue(static_cast<QObject*>(view)));
    preview->setCornerRadius(4);
    // The view may have been used for another path, so highlight and selection are set afresh.
    // Selection is shown in strips alone, on the cell whose mapped path is the previewed one.
    item->setHighlight(false);
    preview->setHighlight(false);
    item->setSelected(isPreviewStrip(view) && m_previewIndexPath == mapped);

    if (isRecentTabViewSelected()) {
        // An index past the end gives an empty map and so an empty path.
        // previewImageForTemplateAtPath then returns a null image, and the cell falls back to the
        // document icon.
        const QVariantMap document = m_data.recentDocumentsItems().value(path.item).toMap();
        const QString documentPath = document.value(QStringLiteral("path")).toString();
        QImage picture = previewImageForTemplateAtPath(documentPath);
        if (picture.isNull())
            picture = QImage(GXWorkspace::pathForImageResource(QStringLiteral("DocIcon")));
        preview->setImage(picture);
        preview->setLoading(false, 0);
        // The picture is already set, so the paint filter must leave this view alone. With the
        // flag on, displayItemPicture would look the path up among the templates and could replace
        // the document's picture with a design's.
        preview->setProperty("galleryNeedsDisplay", false);
        preview->setToolTip(QString());
        item->setTitle(QFileInfo(documentPath).completeBaseName());
        // A recent document is already on disk, so download and zoom are suppressed and editing is
        // what remains.
        GXPreviewImageView::setButtonSuppressed(preview->downloadButton(), true);
        GXPreviewImageView::setButtonSuppressed(preview->editButton(), false);
        GXPreviewImageView::setButtonSuppressed(preview->zoomButton(), true);
        preview->setBorderColor(ColorAdditions::sharpAlternateTextColor());
        preview->updateControlButtonsLayout();
        return item;
    }
    if (dataSourceIsPlaceholder(section)) {
        item->setTitle(QString());
        preview->setBorderColor(QColor());
        preview->setImagesList({});
        // Spinning is switched on here directly because setLoadingSpinner looks the view up in the
        // grid, which may not hold this new item yet. That call is still needed: it puts the path
        // on the loading list and starts the timer.
        preview->setIndeterminate(true);
        setLoadingSpinner(true, mapped);
        GXPreviewImageView::setButtonSuppressed(preview->downloadButton(), true);
        GXPreviewImageView::setButtonSuppressed(preview->editButton(), true);
        GXPreviewImageView::setButtonSuppressed(preview->zoomButton(), true);
        preview->updateControlButtonsLayout();
        // A placeholder is flagged too, though it has no picture: its first paint leads to
        // displayItemPicture, which asks for the set's properties and so gets the placeholder
        // replaced.
        preview->setProperty("galleryNeedsDisplay", true);
        preview->update();
        return item;
    }
    // The set may bring its own colours. The selection colour goes to the item and the border
    // colour to the preview inside it, each with a fallback when the section lacks the key.
    item->setBorderColor(dataSourceColor(section, "selectionColor", ColorAdditions::accentColor()));
    preview->setBorderColor(dataSourceColor(section, "borderColor", ColorAdditions::sharpContentViewColor()));
    preview->setDisableArrows(false);
    preview->setTintBackground(true);
    item->setTitle(QString());
    // In a strip the cells serve for choosing a design, so all four buttons are suppressed. In the
    // grid, updatePreviewImageView settles the controls.
    if (isPreviewStrip(view)) {
        for (QToolButton* button : {preview->downloadButton(), preview->editButton(), preview->zoomButton(),
                                    preview->playButton()})
            GXPreviewImageView::setButtonSuppressed(button, true);
        preview->updateControlButtonsLayout();
    } else {
        updatePreviewImageView(preview, mapped);
    }
    // A view made again shows the indicator its design's state asks for.
    applyIndicatorFromState(preview, mapped);
    // Flag first, then a repaint request: the paint event reaches eventFilter, which loads the
    // picture. Cells that are laid out but not painted therefore cost no image loading here.
    preview->setProperty("galleryNeedsDisplay", true);
    preview->update();
    return item;
}

// --- Sizes ---

QSizeF GXTemplatesBrowserController::sizeForItem(GXTemplatesCollectionView* view, const GXIndexPath& path,
                                                 const QSizeF& layoutSize)
{
    (void)layoutSize;
    if (view == m_sidebar)
        return GXGallerySizes::kSidebarItemSize;
    const GXIndexPath mapped = mappedIndexPath(view, path);
    const double viewWidth = view->viewport()->width();
    const bool strip = isPreviewStrip(view);
    if (isRecentTabViewSelected()) {
        const QVariantList recent = m_data.recentDocumentsItems();
        // Stays without a value for an index outside the list and for a document whose picture
        // cannot be loaded. recentItemSize is handed that absence and settles the size.
        std::optional<QSizeF> preview;
        if (mapped.item >= 0 && mapped.item < recent.size()) {
            const QImage picture =
                previewImageForTemplateAtPath(recent[mapped.item].toMap().value(QStringLiteral("path")).toString());
            if (!picture.isNull())
                preview = QSizeF(picture.size());
        } else {
            qCWarning(lcGallery, "index or recent item %li out of bounds [0..%li]", long(mapped.item),
                      long(recent.size() - 1));
        }
        return GXGallerySizes::recentItemSize(preview, strip, viewWidth);
    }
    const QVariantMap section = sectionDescAtIndexPath(mapped).value_or(QVariantMap());
    if (dataSourceIsPlaceholder(section))
        return GXGallerySizes::kPlaceholderItemSize;
    // An index outside the items gives an empty id. No thumbnail is then looked up, and
    // designItemSize is told through its first argument that there is no design.
    const QString designId = templateItemDescAtIndexPath(mapped).value_or(QVariantMap()).value(QStringLiteral("id")).toString();
    const QString setId = section.value(QStringLiteral("id")).toString();
    std::optional<QSizeF> thumbnail;
    if (!designId.isEmpty()) {
        const QImage picture = thumbnailBySetId(setId, designId);
        if (!picture.isNull())
            thumbnail = QSizeF(picture.size());
    }
    // The section's "sizes" map holds sizes as text under the design's id. The parsed value
    // travels beside the thumbnail's size, either of which may be missing, and designItemSize
    // makes the choice.
    const std::optional<QSizeF> manifest =
        GXGallerySizes::sizeFromString(section.value(QStringLiteral("sizes")).toMap().value(designId).toString());
    return GXGallerySizes::designItemSize(!designId.isEmpty(), thumbnail, manifest,
                                          section.value(QStringLiteral("previewFitSize")).toFloat(), strip, viewWidth);
}

QSizeF GXTemplatesBrowserController::referenceSizeForHeader(GXTemplatesCollectionView* view, int section,
                                                            const QSizeF& layoutSize)
{
    (void)layoutSize;
    if (view == m_sidebar)
        return QSizeF();
    if (isRecentTabViewSelected())
        return GXGallerySizes::kRecentHeaderSize;
    if (isPreviewStrip(view))
        return QSizeF();
    const QList<QVariantMap> sections = m_data.currTemplates();
    // An index outside the list is logged and still gets a thin header, so the layout receives a
    // usable size.
    if (section < 0 || section >= sections.size()) {
        qCWarning(lcGallery, "section %li out of bounds [0..%lu]", long(section), (unsigned long)(sections.size() - 1));
        return GXGallerySizes::kThinHeaderSize;
    }
    const QVariantMap& object = sections[section];
    if (dataSourceIsPromo(object))
        return GXGallerySizes::promoHeaderSize(GXEnvironment::languageCode());
    if (dataSourceIsPlaceholder(object))
        return GXGallerySizes::kThinHeaderSize;
    const QString setId = object.value(QStringLiteral("id")).toString();
    // The text is measured at the width this function also returns for the header. Measuring at
    // another width would wrap the lines differently and make the height wrong.
    const double width = GXGallerySizes::setHeaderDescriptionWidth(view->viewport()->width());
    const QString text = descriptionStringForSectionDesc(object);
    // Empty text counts as height 0 instead of being measured, so a set without a description
    // reserves no line for it.
    const float description =
        text.isEmpty() ? 0.0f : ValueAdditions::heightForWidth(text, float(width), std::optional<QFont>(descriptionFont()));
    std::optional<GXTemplatesError> error;
    // The count is fetched before the error is read, as the left operand runs first. An error
    // hides the row even if a count came back, the same test setHeaderView uses to show it. The
    // two must agree, or the row gets no space or leaves a gap.
    const bool aiRow = m_manager.getStyleCountOfSetAI(setId, &error) > 0 && !error;
    const double height = GXGallerySizes::setHeaderHeight(m_manager.isSetAvailable(setId), aiRow, description);
    const QString key = GXTemplatesCollectionView::identifierForIndexPath(GXIndexPath{section, 0});
    // Read, changed and written back, so other entries kept under the same identifier survive. The
    // identifier is built from item 0 of the section.
    QVariantMap kept = view->representedObjectForIdentifier(key).toMap();
    kept.insert(kDataSourceHeaderHeightKey, float(height));
    view->setRepresentedObject(kept, key);
    return QSizeF(width, height);
}

QSizeF GXTemplatesBrowserController::referenceSizeForFooter(GXTemplatesCollectionView* view, int section,
                                                            const QSizeF& layoutSize)
{
    (void)layoutSize;
    // The first two sidebar sections are followed by a footer that sets them apart, and the last
    // one has none.
    if (view == m_sidebar)
        return section == 2 ? QSizeF() : GXGallerySizes::kSidebarFooterSize;
    const QList<QVariantMap> sections = m_data.currTemplates();
    if (isRecentTabViewSelected())
        return QSizeF();
    if (isPreviewStrip(view))
        return GXGallerySizes::kSetFooterSize;
    if (section < 0 || section >= sections.size())
        return QSizeF();
    if (dataSourceIsPlaceholder(sections[section]))
        return GXGallerySizes::kPlaceholderFooterSize;
    // Reached by ordinary sets and by promotion sections alike. Placeholders have already taken
    // their own footer size.
    return GXGallerySizes::kSetFooterSize;
}

// --- Headers ---

QWidget* GXTemplatesBrowserController::supplementaryView(GXTemplatesCollectionView* view, const QString& kind,
                                                         const GXIndexPath& path)
{
    if (view == m_sidebar)
        return kind == GXElementKindSectionFooter ? view->makeSupplementaryView(kind, QStringLiteral("FooterView"), path)
                                                  : nullptr;
    // An empty view in place of a header or footer. With a tinted window it is transparent so that
    // the tint shows through, otherwise it is filled with colour.
    auto blank = [&] {
        return GXWorkspace::isTintedWindowColor() ? view->blankTransparentHeaderViewOfKind(kind, path)
                                                  : view->blankColorHeaderViewOfKind(kind, path);
    };
    if (isRecentTabViewSelected() || kind != GXElementKindSectionHeader || isPreviewStrip(view))
        return blank();
    // The path needs no mapping here, because strips have already returned a blank view above.
    const QVariantMap section = sectionDescAtIndexPath(path).value_or(QVariantMap());
    // Placeholder and promotion sections get a blank header.
    if (dataSourceIsPromo(section) || dataSourceIsPlaceholder(section))
        return blank();
    if (QWidget* header = setHeaderView(view, kind, path))
        return header;
    qCWarning(lcGallery) << "Failed to make Blank Header View";
    return blank();
}

QWidget* GXTemplatesBrowserController::setHeaderView(GXTemplatesCollectionView* view, const QString& kind,
                                                     const GXIndexPath& path)
{
    // Null comes back when the view made for the identifier is not a set header. supplementaryView
    // then logs it and uses a blank view.
    auto* header = qobject_cast<GXTemplateSetHeaderView*>(view->makeSupplementaryView(kind, kDataSourceHeaderIdentifier, path));
    if (!header)
        return nullptr;
    // Laid out at the size the layout gives it.
    for (const auto& element : view->layoutElements())
        if (element.isHeader() && element.indexPath == path)
            header->resize(element.frame.size().toSize());
    const QVariantMap section = sectionDescAtIndexPath(path).value_or(QVariantMap());
    const QString setId = section.value(QStringLiteral("id")).toString();
    const QColor textColor = dataSourceColor(section, "textColor", ColorAdditions::sharpAlternateTextColor());
    // Read after the resize above, so that the separator spans the width the layout has given the
    // header.
    const double headerWidth = header->width();

    // Background and separator.
    if (GXWorkspace::isTintedWindowColor())
        header->setBackgroundColor(QColor());
    else
        header->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    QWidget* separator = header->separatorView();
    const double line = dataSourceDevicePixel();
    separator->setGeometry(QRectF(0, 0, headerWidth, std::max(1.0, line)).toAlignedRect());
    // The first section has nothing above it to be separated from.
    separator->setVisible(path.section != 0);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    separator->setPalette(separatorPalette);

    // The download button's look, whether or not the bar shows.
    GXSolidButton* button = header->downloadAllButton();
    button->setBackgroundColor(dataSourceColor(section, "buttonColor", ColorAdditions::warmHighlightColor()));
    button->setTextColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    button->setCornerRadius(16);
    // Replaced on each pass, while the click is connected once. The handler reads the object when
    // clicked, so a header used again for another set downloads the set it shows now.
    button->setRepresentedObject(section);
    if (!button->property("galleryConnected").toBool()) {
        button->setProperty("galleryConnected", true);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            downloadAllButton(button->representedObject().toMap());
        });
    }

    // Title and description.
    QString title = m_manager.titleBySetId(setId);
    // The manager's title comes first, and the section's own text is used when the manager has
    // none.
    if (title.isEmpty())
        title = section.value(QStringLiteral("title")).toString();
    dataSourceSetTextColor(header->titleTextField(), textColor);
    header->titleTextField()->show();
    header->titleTextField()->setText(title);
    QLabel* description = header->descriptionTextField();
    QColor descriptionColor = ColorAdditions::sharpAlternateTextColor();
    descriptionColor.setAlphaF(0.8f);
    description->setFont(descriptionFont());
    description->show();
    description->setText(descriptionStringForSectionDesc(section));
    dataSourceSetTextColor(description, dataSourceColor(section, "descriptionColor", descriptionColor));
    dataSourceSetTextColor(header->title2TextField(), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f));
    // The row starts hidden and is shown again further down if the set has AI styles. A header
    // used before for such a set would otherwise keep the old row.
    header->styleCountContainerView()->hide();

    // The download bar of a set not fully on disk.
    QWidget* bar = header->downloadBarView();
    if (m_manager.isSetAvailable(setId)) {
        bar->hide();
    } else {
        // The text is set before sizeHint() is read below, because the button's width depends on
        // it.
        button->setText(dataSourceTr("Download All"));
        // The title's width in the button's own title font, and 40 more.
        double buttonWidth = button->sizeHint().width() - 24 + 40;
        const double viewWidth = view->viewport()->width();
        double barContent = buttonWidth;
        if (viewWidth < barContent) {
            qCWarning(lcGallery, "Header view size %i exceed collection view bounds", int(barContent));
            barContent = viewWidth;
        }
        // Twenty on each side of the button: a size hint of 124 gives a button width of 140 and a
        // bar width of 180, and the button then starts at (180 - 140) * 0.5 = 20.
        const double barWidth = barContent + 40;
        // The frame is read, resized and written back through the matching pair of helpers, so the
        // bar keeps its origin while width and height change.
        QRectF barFrame = GXTemplateSetHeaderView::yUpFrame(bar);
        barFrame.setHeight(39);
        barFrame.setWidth(barWidth);
        GXTemplateSetHeaderView::setYUpFrame(bar, barFrame);
        GXTemplateSetHeaderView::setYUpFrame(button, QRectF((barWidth - buttonWidth) * 0.5, 3, buttonWidth, 34));
        header->title2TextField()->hide();
        bar->show();
        button->setEnabled(true);
        button->setToolTip(QString());
    }

    // The row of AI styles.
    QToolButton* info = header->aiInfoButton();
    if (!info->property("galleryConnected").toBool()) {
        info->setProperty("galleryConnected", true);
        connect(info, &QAbstractButton::clicked, this, [this, info] { aiInfoButton(info); });
    }
    info->setToolTip(dataSourceTr("About the AI styles"));
    header->aiInfoButton()->hide();
    std::optional<GXTemplatesError> error;
    const int styles = m_manager.getStyleCountOfSetAI(setId, &error);
    if (styles > 0 && !error) {
        QWidget* container = header->styleCountContainerView();
        container->show();
        header->aiInfoButton()->show();
        // aiInfoButton reads the set's id from this property when clicked, which lets the one
        // connection serve whichever set the header shows.
        header->aiInfoButton()->setProperty("setIdentifier", setId);
        QLabel* count = header->styleCountTextField();
        count->show();
        dataSourceSetTextColor(count, textColor);
        count->setText(QStringLiteral("+%1 %2").arg(styles).arg(dataSourceTr("Styles")));
        // The label must take its new size before its width is used. A count 60 wide puts the info
        // button at 68, and a button 16 wide makes the container 84 wide.
        count->adjustSize();
        count->move(0, (container->height() - count->height()) / 2);
        const int infoX = count->width() + 8;
        header->aiInfoButton()->move(infoX, header->aiInfoButton()->y());
        QRectF frame = GXTemplateSetHeaderView::yUpFrame(container);
        frame.setWidth(infoX + header->aiInfoButton()->width());
        GXTemplateSetHeaderView::setYUpFrame(container, frame);
    }
    // The bar and the row centred, the description below the title: the
    // header keeps them so at every later size.
    header->layoutFields();
    return header;
}

void GXTemplatesBrowserController::aiInfoButton(QAbstractButton* button)
{
    const QString setId = button->property("setIdentifier").toString();
    if (setId.isEmpty())
        return;
    // The button works as a toggle: a click while the popover is showing closes it and does no
    // more.
    if (m_aiInfoPopover && m_aiInfoPopover->isVisible()) {
        m_aiInfoPopover->close();
        return;
    }
    std::optional<GXTemplatesError> error;
    // Counted again at the click, since the popover names the number and the header may have been
    // set up earlier. Without styles, or on an error, nothing opens.
    const int styles = m_manager.getStyleCountOfSetAI(setId, &error);
    if (styles <= 0 || error)
        return;
    // Built at the first use and kept. Later clicks change the label's text and position the same
    // popover anew, with the gallery as its parent.
    if (!m_aiInfoPopover) {
        auto* popover = new GXPopoverContentView(this);
        popover->setObjectName(QStringLiteral("aiInfoPopover"));
        popover->setWindowFlags(Qt::Popup);
        popover->setOpaqueView(true);
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(16, 12, 16, 12);
        m_aiInfoLabel = new QLabel(popover);
        m_aiInfoLabel->setObjectName(QStringLiteral("aiInfoTextField"));
        m_aiInfoLabel->setTextFormat(Qt::PlainText);
        m_aiInfoLabel->setWordWrap(true);
        m_aiInfoLabel->setFixedWidth(kAIInfoTextWidth);
        layout->addWidget(m_aiInfoLabel);
        m_aiInfoPopover = popover;
    }
    QString title = m_manager.titleBySetId(setId);
    if (title.isEmpty())
        title = setId;
    // Both values are filled in by a single arg() call, so a title that itself contains a place
    // marker is shown as it is.
    m_aiInfoLabel->setText(dataSourceTr("%1 comes with %2 styles for the AI wizard.").arg(title, QString::number(styles)));
    // The popover is fitted to its new text before it is placed, so that the placement works with
    // the final size.
    m_aiInfoPopover->adjustSize();
    WindowAdditions::placePopover(*m_aiInfoPopover, *button, WindowAdditions::PopoverEdge::Below);
    m_aiInfoPopover->show();
}

void GXTemplatesBrowserController::downloadAllButton(const QVariantMap& section)
{
    const QString setId = section.value(QStringLiteral("id")).toString();
    if (setId.isEmpty())
        return;
    // The flag stored for the set as a whole, with an empty design id. designLoading raises it on
    // a negative report and clears it on the next report with real progress, so clicks in between
    // do not ask for the set again.
    if (instantStateObject(setId, QString(), GXGalleryInstantState::kStartingProgress).toBool())
        return;
    m_manager.downloadSet(setId);
}

std::optional<QSet<GXIndexPath>> GXTemplatesBrowserController::selectionIndexPathSet()
{
    return std::nullopt;
}

int GXTemplatesBrowserController::implementedCalls() const
{
    return SectionObject | DidHighlightItem | DidSelectItems | WillSelectItems | DidCompleteLayout | DidNavigateUpward
        | DidNavigateBeginning;
}

std::optional<QVariantMap> GXTemplatesBrowserController::collectionViewSectionObjectAtIndexPath(const GXIndexPath& path)
{
    // Strict where sectionDescAtIndexPath is lenient: section -1 is refused here instead of being
    // read as the first, and nothing is logged.
    const QList<QVariantMap> sections = m_data.currTemplates();
    if (path.section < 0 || path.section >= sections.size())
        return std::nullopt;
    return sections.at(path.section);
}
