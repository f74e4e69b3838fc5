// The AI style presets as the wizard offers them: the style check box and
// picture of the side panel, the style browser (the presets, then a help
// tile), and in the in-house window the styles pop-up, a style picture from
// a file and saving a preset under a name with its version.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QIcon>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcAIWizard)

namespace {

// Keys of one preset's record. aiStyleDictVersion writes them and chooseStyle and the picture code
// read them back; a changed spelling would make value() give an empty variant for presets already
// stored.
const QString kStyleRecordVersion = QStringLiteral("version");
const QString kStyleRecordPrompt = QStringLiteral("prompt");
const QString kStyleRecordImageData = QStringLiteral("imageData");
const QString kStyleRecordProperties = QStringLiteral("properties");
// The "New Style" item of the styles pop-up.
constexpr int kNewStyleTag = 100;
// The style picture of the side panel and the picture kept in a preset.
constexpr double kStylePictureSide = 70;
constexpr double kStylePictureRadius = 16;
constexpr double kStyleRecordPictureSide = 160;
// The popover's size, set when it is built and again before it is shown.
constexpr int kStyleBrowserWidth = 330;
constexpr int kStyleBrowserHeight = 400;

// The style browser's rows over one list: the presets (section 0), a line
// break that starts the next section, the help tile (section 1) and the
// section's footer. It hears the clicks of its collection view.
class GXAIWizardStyleBrowserModel : public QAbstractListModel, public GXCollectionViewDelegate
{
public:
    // Preset and HelpTile rows carry a widget and answer clicks. The other two kinds exist for the
    // layout alone and stay disabled.
    enum class RowKind { Preset, SectionBreak, HelpTile, Footer };
    // The item counts within its section and is -1 for a break or a footer, so a row number and an
    // item number differ once the presets end.
    struct Row
    {
        RowKind kind;
        int section;
        int item;
    };

    // The view is the QObject parent and deletes the model with itself. The wizard is held by
    // reference and supplies the counts, tiles and sizes.
    GXAIWizardStyleBrowserModel(GXAIWizardWindow& wizard, GXCollectionView* view)
        : QAbstractListModel(view)
        , m_wizard(wizard)
        , m_view(view)
    {
    }

    // Rebuilds the rows from the wizard's counts, then gives each tile row its widget. With three
    // presets and two sections the rows are 0 to 2 for the presets, 3 for the break, 4 for the
    // help tile and 5 for its footer.
    void reload()
    {
        beginResetModel();
        m_rows.clear();
        for (int section = 0; section < m_wizard.numberOfStyleSections(); ++section) {
            // Without presets the list is still empty here, so no break is added and the help tile
            // becomes the first row.
            if (section > 0 && !m_rows.isEmpty())
                m_rows.append({RowKind::SectionBreak, section, -1});
            for (int item = 0; item < m_wizard.numberOfStyleItemsInSection(section); ++item)
                m_rows.append({section == 0 ? RowKind::Preset : RowKind::HelpTile, section, item});
            if (!GXAIWizardWindow::styleFooterSize(section).isEmpty())
                m_rows.append({RowKind::Footer, section, -1});
        }
        endResetModel();
        // The widgets come after endResetModel: a reset makes the view drop its index widgets, and
        // index() gives a valid index only for rows the model already counts.
        for (int row = 0; row < m_rows.size(); ++row) {
            const Row& entry = m_rows.at(row);
            if (entry.kind != RowKind::Preset && entry.kind != RowKind::HelpTile)
                continue;
            GXTextureBrowserCollectionViewItem* item = m_wizard.styleItemForIndexPath(entry.section, entry.item);
            item->resize(GXAIWizardWindow::styleItemSize(entry.section).toSize());
            // The view hears the clicks, as it does for drawn items.
            item->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The view takes ownership of the item here, which is why styleItemForIndexPath may
            // hand out a widget without a parent.
            m_view->setIndexWidget(index(row), item);
        }
    }

    // The row of an index path's item, or −1.
    int rowOf(int section, int item) const
    {
        // The kind is compared too, so a break or a footer never matches. After three presets,
        // section 1 item 0 gives row 4.
        for (int row = 0; row < m_rows.size(); ++row) {
            const Row& entry = m_rows.at(row);
            if (entry.section == section && entry.item == item
                && (entry.kind == RowKind::Preset || entry.kind == RowKind::HelpTile))
                return row;
        }
        return -1;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The size hint is the one role answered, because titles and pictures are drawn by the
        // index widgets.
        if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::SizeHintRole)
            return {};
        const Row& entry = m_rows.at(index.row());
        // A break or a footer takes a line of its own.
        const int line = std::max(1, m_view->viewport()->width() - 2 * m_view->spacing() - 1);
        // In a viewport 330 wide with a spacing of 5 the line is 330 - 10 - 1 = 319, which leaves
        // no room for a tile beside it.
        switch (entry.kind) {
        case RowKind::Preset:
        case RowKind::HelpTile:
            return GXAIWizardWindow::styleItemSize(entry.section).toSize();
        // The full width with no height: the next section starts on a new line and the break
        // itself adds no visible row.
        case RowKind::SectionBreak:
            return QSize(line, 0);
        case RowKind::Footer:
            return QSize(line, int(GXAIWizardWindow::styleFooterSize(entry.section).height()));
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return Qt::NoItemFlags;
        const RowKind kind = m_rows.at(index.row()).kind;
        // Enabled but not selectable: the chosen preset is marked by its widget's own selected
        // state, which styleItemForIndexPath sets.
        return kind == RowKind::Preset || kind == RowKind::HelpTile ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    int implementedCalls() const override { return DidSelectItems; }

    // Passes a click on to the wizard as section and item. A click without `same`, outside the
    // list, or on a break or footer does nothing.
    void collectionViewDidSelectItems(GXCollectionView*, bool same, const QModelIndex& pressed) override
    {
        if (!same || !pressed.isValid() || pressed.row() >= m_rows.size())
            return;
        // Copied, not referenced: choosing a preset reloads this model, and reload() clears m_rows
        // while the call below is still running.
        const Row entry = m_rows.at(pressed.row());
        if (entry.kind == RowKind::Preset || entry.kind == RowKind::HelpTile)
            m_wizard.styleCollectionViewDidSelect(entry.section, entry.item);
    }

private:
    GXAIWizardWindow& m_wizard;
    GXCollectionView* m_view;
    // Filled by reload() alone; the position in the list is the model's row number.
    QList<Row> m_rows;
};

// The model class has no Q_OBJECT, so dynamic_cast is needed where qobject_cast would not compile.
// Gives null for a null view or for one with another model, and the callers test for that.
GXAIWizardStyleBrowserModel* styleBrowserModelOf(GXCollectionView* view)
{
    return view ? dynamic_cast<GXAIWizardStyleBrowserModel*>(view->model()) : nullptr;
}

// The picture shown for a preset that has none of its own. The named images are tried first, then
// the window icon, and a plain grey square ends the chain, so the callers need no further
// fallback.
Image styleApplicationIcon()
{
    for (const QString& name : {QStringLiteral("AppIcon"), QStringLiteral("Icons/glyphex.png")}) {
        const Image icon = Image::imageNamed(name);
        if (!icon.isNull())
            return icon;
    }
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull())
        return Image::imageWithQImage(windowIcon.pixmap(128, 128).toImage());
    QImage blank(128, 128, QImage::Format_ARGB32_Premultiplied);
    blank.fill(QColor(128, 128, 128));
    return Image::imageWithQImage(blank);
}

// Builds the file dialog's filter from the readable types; png and jpg, for example, give
// "Pictures (*.png *.jpg)".
QString styleOpenPanelFilter()
{
    QStringList patterns;
    for (const QString& type : ImageAdditions::imageFileTypesEx())
        patterns << QStringLiteral("*.") + type;
    patterns.removeDuplicates();
    return QCoreApplication::translate("GXAIWizardWindow", "Pictures (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

// ---- The presets ---------------------------------------------------------------------------

GXAIStore* GXAIWizardWindow::styleStore() const
{
    // Null while no document is attached, so each caller tests the result and treats a missing
    // store as one without presets.
    return m_origDoc ? m_origDoc->aiStore() : nullptr;
}

// The preset names in display order. The browser's item numbers are positions in this list, so
// code that turns a number into a name, or a name into a number, has to go through here.
QStringList GXAIWizardWindow::aiStylesArray() const
{
    const GXAIStore* store = styleStore();
    if (!store)
        return {};
    QStringList names = store->aiStyles().keys();
    // The map's keys arrive in case-sensitive order. The stable sort keeps that order for names
    // that differ only in case, so "Alpha" stays before "alpha" on each call and the positions do
    // not move.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Empty data, data that cannot be decoded and a null picture all end in the application icon, so a
// damaged preset still has a tile that can be clicked.
Image GXAIWizardWindow::stylePictureFromData(const QByteArray& data)
{
    if (!data.isEmpty()) {
        Result<Image> picture = Image::imageWithData(data);
        if (picture && !picture.value().isNull())
            return picture.value();
    }
    return styleApplicationIcon();
}

void GXAIWizardWindow::showStylePicture(const Image& picture)
{
    // A null picture empties the view and is dealt with before the scaling, which needs a real
    // picture.
    if (picture.isNull()) {
        m_aiStyleImageView->setImage(Image());
        return;
    }
    m_aiStyleImageView->setImage(ImageAdditions::imageWithSize(
        picture, QSizeF(kStylePictureSide, kStylePictureSide), kStylePictureRadius));
}

// Keeps the stored prompt and the in-house window's text field the same; in the normal window
// there is no field and only the member changes.
void GXAIWizardWindow::setAiStylePrompt(const QString& prompt)
{
    m_aiStylePrompt = prompt;
    // Setting the same text again would move the cursor. setText does not emit textEdited, so this
    // does not come back as a change made by the user.
    if (m_aiStylePromptTextField && m_aiStylePromptTextField->text() != prompt)
        m_aiStylePromptTextField->setText(prompt);
}

// Applies a preset to the parameter set: the sampling values its record holds, then the name, the
// use flag and the picture. A value the record lacks leaves the current one alone, so an unknown
// name changes no sampling value. The prompt is left to the callers.
void GXAIWizardWindow::chooseStyle(const QString& name)
{
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return;
    const GXAIStore* store = styleStore();
    const QVariantMap record = store ? store->aiStyles().value(name).toMap() : QVariantMap();
    const QVariantMap properties = record.value(kStyleRecordProperties).toMap();
    // Samplers and schedulers are stored by name, not by number, so a preset still fits after its
    // table has been reordered. The third name in the table gives 2; a name that is not in it
    // gives 0.
    const auto positionIn = [](const QStringList& table, const QVariant& value) {
        const qsizetype position = table.indexOf(value.toString());
        return qulonglong(position < 0 ? 0 : position);
    };
    if (properties.contains(QStringLiteral("sampler_name_new")))
        set->setAiSamplerIndexNew(positionIn(GXAIPropertyStorage::aiSamplersArray(3),
                                             properties.value(QStringLiteral("sampler_name_new"))));
    if (properties.contains(QStringLiteral("scheduler_name")))
        set->setAiSchedulerIndex(
            positionIn(GXAIPropertyStorage::aiSchedulersArray(), properties.value(QStringLiteral("scheduler_name"))));
    if (properties.contains(QStringLiteral("sampling_steps")))
        set->setAiSamplingSteps(properties.value(QStringLiteral("sampling_steps")).toInt());
    if (properties.contains(QStringLiteral("guidance_scale")))
        set->setAiParam1(properties.value(QStringLiteral("guidance_scale")).toDouble());
    set->setAiStyleName(name);
    set->setAiUseStyle(true);
    showStylePicture(stylePictureFromData(record.value(kStyleRecordImageData).toByteArray()));
    // Called outright because the signal connections that would do it are made in
    // refreshStylePicture and may not exist yet.
    syncStyleControls();
}

// Brings the style controls in line with the current parameter set and its stored preset. It has
// to run after the set is exchanged, since the change signals are moved to the new set here.
void GXAIWizardWindow::refreshStylePicture()
{
    GXAIPropertyStorage* set = parameterSet();
    if (set != m_styleObservedSet) {
        // The old set can outlive the exchange; if it stayed connected, its changes would go on
        // driving these controls. The comparison above keeps repeated calls from stacking up
        // connections.
        for (const QMetaObject::Connection& connection : std::as_const(m_styleSetConnections))
            disconnect(connection);
        m_styleSetConnections.clear();
        m_styleObservedSet = set;
        // Undo and redo in the wizard change the set behind the controls.
        if (set) {
            m_styleSetConnections << connect(set, &GXAIPropertyStorage::aiUseStyleChanged, this,
                                             [this] { syncStyleControls(); })
                                  << connect(set, &GXAIPropertyStorage::aiStyleNameChanged, this,
                                             [this] { syncStyleControls(); });
        }
    }
    if (set) {
        const QString name = set->aiStyleName();
        const GXAIStore* store = styleStore();
        // A name without a stored preset shows the application icon.
        if (!name.isEmpty()) {
            // A missing preset gives an empty record, so the prompt is emptied as well.
            const QVariantMap record = store ? store->aiStyles().value(name).toMap() : QVariantMap();
            setAiStylePrompt(record.value(kStyleRecordPrompt).toString());
            showStylePicture(stylePictureFromData(record.value(kStyleRecordImageData).toByteArray()));
        }
    }
    if (isMasterWizardWindow())
        fillAiSTylesPopUpButton();
    syncStyleControls();
}

// Works one way, from the set to the controls, and writes nothing back. A missing set counts as
// style use being off.
void GXAIWizardWindow::syncStyleControls()
{
    const GXAIPropertyStorage* set = parameterSet();
    const bool useStyle = set && set->aiUseStyle();
    if (m_aiStyleCheckButton->isChecked() != useStyle) {
        // setChecked emits toggled; the blocker keeps a change that came from the set from being
        // announced as one made on the check box.
        const QSignalBlocker blocker(m_aiStyleCheckButton);
        m_aiStyleCheckButton->setChecked(useStyle);
    }
    // The picture opens the browser only while style use is on.
    if (!isMasterWizardWindow())
        m_aiStyleImageView->setEnabled(useStyle);
}

void GXAIWizardWindow::styleParameterChanged(QObject* sender)
{
    changeParameter(sender);
}

// Writes the flag through the key path, then makes sure a style is chosen. Switched on without a
// name, it takes the first preset in display order; with no presets at all it toggles the browser,
// where the help tile stands.
void GXAIWizardWindow::styleCheckButtonClicked(bool on)
{
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return;
    writeParameter(QStringLiteral("use_style"), on);
    if (on && set->aiStyleName().isEmpty()) {
        const QStringList names = aiStylesArray();
        if (!names.isEmpty())
            chooseStyle(names.first());
        else
            toggleAiStyleBrowserPanel(m_aiStyleImageView);
    }
    // The box ends up showing what the set holds, whatever the click asked for.
    syncStyleControls();
    styleParameterChanged(m_aiStyleCheckButton);
}

// Drops the name, the use flag, the prompt and the picture together. The sampling values an
// earlier preset brought in stay as they are.
void GXAIWizardWindow::clearStyleChoice()
{
    if (GXAIPropertyStorage* set = parameterSet()) {
        set->setAiStyleName(QString(QLatin1String("")));
        set->setAiUseStyle(false);
    }
    setAiStylePrompt(QString(QLatin1String("")));
    m_aiStyleImageView->setImage(Image());
    syncStyleControls();
}

// ---- The style browser ---------------------------------------------------------------------

int GXAIWizardWindow::numberOfStyleItemsInSection(int section) const
{
    // Has to agree with the length of aiStylesArray, whose positions serve as item numbers in
    // section 0. Without a store there are no presets, but the help tile remains.
    if (section == 0) {
        const GXAIStore* store = styleStore();
        return store ? int(store->aiStyles().size()) : 0;
    }
    return section == 1 ? 1 : 0;
}

// Three preset tiles fit a browser 330 wide, as 3 * 90 is 270 before spacing; a fourth would need
// 360.
QSizeF GXAIWizardWindow::styleItemSize(int section)
{
    return section == 0 ? QSizeF(90, 103) : QSizeF(196, 48);
}

// The empty size for section 0 is what tells the browser model to add no footer row there.
QSizeF GXAIWizardWindow::styleFooterSize(int section)
{
    return section > 0 ? QSizeF(128, 24) : QSizeF(0, 0);
}

QImage GXAIWizardWindow::styleHelpTilePicture()
{
    // The same size styleItemSize gives section 1; change both together, or the picture no longer
    // matches its tile.
    const QSizeF size(196, 48);
    // Drawn at the screen's pixel density: a ratio of 2 makes 392 by 96 pixels, while the painter
    // goes on working in 196 by 48 points.
    const double ratio = std::max(1.0, Image::screenScale());
    QImage tile((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    // A radius of 24 is half the height of 48, which makes both ends full half circles.
    rounded.addRoundedRect(QRectF(QPointF(0, 0), size), 24, 24);
    painter.fillPath(rounded, ColorAdditions::sharpContentViewColor());
    const QString text = tr("How to add style");
    const QFont font = GXEnvironment::defaultFontWithSize(16);
    // The height of the text once wrapped to the tile's width. Text 20 high starts at (48 - 20) /
    // 2 = 14.
    const double h = ValueAdditions::sizeForWidth(text, float(size.width()), float(size.height()), font).height();
    painter.setFont(font);
    painter.setPen(ColorAdditions::sharpAlternateTextColor());
    // Stands centred: the rectangle starts half the spare height down.
    painter.drawText(QRectF(0, (size.height() - h) / 2, size.width(), size.height()),
                     int(Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap), text);
    return tile;
}

// An empty resource path becomes an empty URL, which styleCollectionViewDidSelect reports in the
// log instead of opening.
QUrl GXAIWizardWindow::styleHelpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(styleHelpPage);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// Makes a new tile without a parent on each call; it belongs to the caller until it is handed to a
// view. Nothing updates a tile later, so a change of the chosen preset shows only after a reload.
GXTextureBrowserCollectionViewItem* GXAIWizardWindow::styleItemForIndexPath(int section, int index) const
{
    auto* item = new GXTextureBrowserCollectionViewItem;
    item->setObjectName(QStringLiteral("aiStyleItem_%1_%2").arg(section).arg(index));
    item->imageView()->setCornerRadius(kStylePictureRadius);
    // Titles stay readable on the browser's dark grey in either appearance.
    item->textField()->setFrame(false);
    item->textField()->setColorName(QStringLiteral("sharpSelectionTextColor"));
    if (section == 0) {
        const QStringList names = aiStylesArray();
        // A position past the end gives an untitled tile, not null, so the browser model can use
        // the result unchecked.
        if (index < 0 || index >= names.size())
            return item;
        const QString name = names.at(index);
        const GXAIStore* store = styleStore();
        const QVariantMap record = store ? store->aiStyles().value(name).toMap() : QVariantMap();
        item->setImageOnly(false);
        item->imageView()->setImage(stylePictureFromData(record.value(kStyleRecordImageData).toByteArray()).toQImage());
        item->textField()->setText(name);
        const GXAIPropertyStorage* set = parameterSet();
        item->setSelected(set && set->aiStyleName() == name);
        return item;
    }
    // The help text is painted into the picture, hence the empty title and the picture-only tile.
    item->setImageOnly(true);
    item->imageView()->setImage(styleHelpTilePicture());
    item->textField()->setText(QString());
    item->setSelected(false);
    return item;
}

// Handles a click in the browser. A preset is applied and the browser stays open for another try;
// the help tile opens the help page and closes the browser.
void GXAIWizardWindow::styleCollectionViewDidSelect(int section, int index)
{
    if (section == 0) {
        const QStringList names = aiStylesArray();
        if (index < 0 || index >= names.size())
            return;
        chooseStyle(names.at(index));
        // The tiles take their selected mark when they are made, so they are made anew to move it.
        reloadStyleBrowser();
        styleParameterChanged(m_aiStyleCollectionView);
        return;
    }
    if (section == 1) {
        const QUrl url = styleHelpPageUrl();
        if (url.isEmpty())
            qCWarning(lcAIWizard) << "The help page is missing from the resources:" << styleHelpPage;
        else if (!(m_styleHelpOpener ? m_styleHelpOpener(url) : QDesktopServices::openUrl(url)))
            qCWarning(lcAIWizard) << "Could not open the help page" << url.toString();
        // The browser is open when one of its tiles is clicked, so toggling closes it, also when
        // the page could not be opened.
        toggleAiStyleBrowserPanel(m_aiStyleImageView);
    }
}

void GXAIWizardWindow::reloadStyleBrowser()
{
    if (GXAIWizardStyleBrowserModel* model = styleBrowserModelOf(m_aiStyleCollectionView))
        model->reload();
}

bool GXAIWizardWindow::isStyleBrowserShown() const
{
    return m_aiStylePopover && m_aiStylePopover->isVisible();
}

// Shows the browser beside the sender, or hides it when it is already up. The contents are
// reloaded either way, so presets added since the last time appear.
void GXAIWizardWindow::toggleAiStyleBrowserPanel(QWidget* sender)
{
    // The in-house window also rereads the pop-up, the picture and the prompt from the store. A
    // name that has no stored preset leaves the picture and prompt alone.
    if (isMasterWizardWindow()) {
        fillAiSTylesPopUpButton();
        const GXAIPropertyStorage* set = parameterSet();
        const GXAIStore* store = styleStore();
        if (set && store && store->aiStyles().contains(set->aiStyleName())) {
            const QVariantMap record = store->aiStyles().value(set->aiStyleName()).toMap();
            showStylePicture(stylePictureFromData(record.value(kStyleRecordImageData).toByteArray()));
            setAiStylePrompt(record.value(kStyleRecordPrompt).toString());
        }
    }
    reloadStyleBrowser();
    if (m_aiStylePopover->isVisible()) {
        m_aiStylePopover->hide();
        return;
    }
    m_aiStylePopover->resize(kStyleBrowserWidth, kStyleBrowserHeight);
    if (sender)
        WindowAdditions::placePopover(*m_aiStylePopover, *sender, WindowAdditions::PopoverEdge::Beside);
    m_aiStylePopover->show();
    // The chosen preset in view.
    const GXAIPropertyStorage* set = parameterSet();
    // Without a set, or when the chosen name is not stored, the position is -1 and the list is not
    // scrolled.
    const qsizetype position = set ? aiStylesArray().indexOf(set->aiStyleName()) : -1;
    GXAIWizardStyleBrowserModel* model = styleBrowserModelOf(m_aiStyleCollectionView);
    if (position >= 0 && model) {
        const int row = model->rowOf(0, int(position));
        if (row >= 0) {
            // The reload leaves the layout to be done later; doing it now gives the row its final
            // place before scrollTo asks for it.
            m_aiStyleCollectionView->doItemsLayout();
            m_aiStyleCollectionView->scrollTo(model->index(row));
        }
    }
}

void GXAIWizardWindow::buildStyleBrowser()
{
    // A popup window also closes by itself on a click outside it, so whether it is open is read
    // from isVisible, not from a flag of our own.
    m_aiStylePopover = new QWidget(this, Qt::Popup);
    m_aiStylePopover->setObjectName(QStringLiteral("aiStylePopover"));
    auto* layout = new QVBoxLayout(m_aiStylePopover);
    layout->setContentsMargins(0, 0, 0, 0);
    m_aiStyleCollectionView = new GXCollectionView(m_aiStylePopover);
    m_aiStyleCollectionView->setObjectName(QStringLiteral("aiStyleCollectionView"));
    // Called before the settings below, so that where both set the same property the ones below
    // stand.
    m_aiStyleCollectionView->setupCollectionView();
    // The rows have different size hints; with uniform sizes the view would use one row's size for
    // all of them.
    m_aiStyleCollectionView->setUniformItemSizes(false);
    m_aiStyleCollectionView->setSpacing(5);
    m_aiStyleCollectionView->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_aiStyleCollectionView->setSelectionMode(QAbstractItemView::NoSelection);
    m_aiStyleCollectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_aiStyleCollectionView->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_aiStyleCollectionView->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.33f, 0.33f, 0.33f));
    m_aiStyleCollectionView->setPalette(palette);
    // One object serves as both the data model and the receiver of clicks, so it is passed to the
    // view twice.
    auto* model = new GXAIWizardStyleBrowserModel(*this, m_aiStyleCollectionView);
    m_aiStyleCollectionView->setModel(model);
    m_aiStyleCollectionView->setDelegate(model);
    layout->addWidget(m_aiStyleCollectionView);
    m_aiStylePopover->resize(kStyleBrowserWidth, kStyleBrowserHeight);
}

// ---- The side panel ------------------------------------------------------------------------

void GXAIWizardWindow::buildStyles(QBoxLayout* side)
{
    auto* row = new QHBoxLayout;
    m_aiStyleCheckButton = new GXCheckBox(tr("Style"), this);
    m_aiStyleCheckButton->setObjectName(QStringLiteral("aiStyleCheckButton"));
    m_aiStyleCheckButton->setCheckable(true);
    m_aiStyleImageView = new GXSharpImageView(this);
    m_aiStyleImageView->setObjectName(QStringLiteral("aiStyleImageView"));
    m_aiStyleImageView->setFixedSize(int(kStylePictureSide), int(kStylePictureSide));
    m_aiStyleImageView->setRoundedCorners(true);
    m_aiStyleImageView->setEditorMode(false);
    row->addWidget(m_aiStyleCheckButton);
    row->addStretch(1);
    row->addWidget(m_aiStyleImageView);
    side->addLayout(row);
    // clicked, not toggled: it follows the user's clicks only, so setChecked in syncStyleControls
    // does not lead back here.
    connect(m_aiStyleCheckButton, &QAbstractButton::clicked, this, [this](bool on) { styleCheckButtonClicked(on); });
    // The two windows differ in what a click on the picture does: here it picks a file, in the
    // normal window it toggles the browser. The pop-up, the name and prompt fields and the save
    // button are made in this branch alone, so shared code tests them for null.
    if (isMasterWizardWindow()) {
        connect(m_aiStyleImageView, &GXSharpImageView::action, this, [this] { showAiStyleChoosePreviewPanel(); });
        auto* form = new QFormLayout;
        m_aiStylesPopUpButton = new QComboBox(this);
        m_aiStylesPopUpButton->setObjectName(QStringLiteral("aiStylesPopUpButton"));
        m_aiStylesPopUpButton->setIconSize(QSize(64, 64));
        m_aiStyleNameTextField = new QLineEdit(this);
        m_aiStyleNameTextField->setObjectName(QStringLiteral("aiStyleNameTextField"));
        m_aiStylePromptTextField = new QLineEdit(this);
        m_aiStylePromptTextField->setObjectName(QStringLiteral("aiStylePromptTextField"));
        m_aiStyleSaveButton = new QPushButton(tr("Save Style"), this);
        m_aiStyleSaveButton->setObjectName(QStringLiteral("aiStyleSaveButton"));
        form->addRow(tr("Styles"), m_aiStylesPopUpButton);
        form->addRow(tr("Name"), m_aiStyleNameTextField);
        form->addRow(tr("Style Prompt"), m_aiStylePromptTextField);
        form->addRow(QString(), m_aiStyleSaveButton);
        side->addLayout(form);
        // activated reports only a choice made by the user. Code that calls setCurrentIndex has to
        // call the handler itself, as aiStyleSaveButton does.
        connect(m_aiStylesPopUpButton, &QComboBox::activated, this, [this](int index) {
            aiStyleChoosePopUpButton(m_aiStylesPopUpButton->itemData(index).toInt(),
                                     m_aiStylesPopUpButton->itemText(index));
        });
        // textEdited reports typing only, so text put in by setAiStylePrompt does not count as a
        // change of a parameter.
        connect(m_aiStylePromptTextField, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_aiStylePrompt = text;
            styleParameterChanged(m_aiStylePromptTextField);
        });
        connect(m_aiStyleSaveButton, &QPushButton::clicked, this, [this] { aiStyleSaveButton(); });
    } else {
        connect(m_aiStyleImageView, &GXSharpImageView::action, this,
                [this] { toggleAiStyleBrowserPanel(m_aiStyleImageView); });
        // Disabled until syncStyleControls finds style use switched on in the set.
        m_aiStyleImageView->setEnabled(false);
    }
    buildStyleBrowser();
}

// ---- The in-house window's styles ------------------------------------------------------------

void GXAIWizardWindow::fillAiSTylesPopUpButton()
{
    if (!m_aiStylesPopUpButton)
        return;
    // Clearing and refilling moves the current index several times; the blocker keeps those steps
    // from being announced.
    const QSignalBlocker blocker(m_aiStylesPopUpButton);
    m_aiStylesPopUpButton->clear();
    m_aiStylesPopUpButton->addItem(QStringLiteral("New Style"), kNewStyleTag);
    // The separator takes index 1, so the presets begin at 2, where the search below starts. A
    // preset named like the first item is therefore not confused with it.
    m_aiStylesPopUpButton->insertSeparator(1);
    const GXAIStore* store = styleStore();
    const QVariantMap styles = store ? store->aiStyles() : QVariantMap();
    for (const QString& name : aiStylesArray()) {
        const Image picture =
            stylePictureFromData(styles.value(name).toMap().value(kStyleRecordImageData).toByteArray());
        const QSizeF size = picture.size();
        // Scaled to a height of 64 in proportion: 200 by 100 becomes 128 by 64. A picture without
        // height gets a square, which avoids dividing by zero.
        const QSizeF scaled = size.height() > 0 ? QSizeF(64 * size.width() / size.height(), 64) : QSizeF(64, 64);
        const QImage icon = ImageAdditions::imageByScalingToSize(picture, scaled).toQImage();
        // The tag 0 marks a preset; aiStyleChoosePopUpButton treats any other tag as no preset.
        m_aiStylesPopUpButton->addItem(QIcon(QPixmap::fromImage(icon)), name, 0);
    }
    const GXAIPropertyStorage* set = parameterSet();
    const QString chosen = set ? set->aiStyleName() : QString();
    // Index 0, the "New Style" item, stays selected when no style is chosen or the chosen name is
    // not stored.
    int selected = 0;
    for (int i = 2; !chosen.isEmpty() && i < m_aiStylesPopUpButton->count(); ++i) {
        if (m_aiStylesPopUpButton->itemText(i) == chosen) {
            selected = i;
            break;
        }
    }
    m_aiStylesPopUpButton->setCurrentIndex(selected);
}

// Applies the item picked in the pop-up. The "New Style" tag, a title that is no longer stored or
// a missing parameter set clears the choice instead; in each case the change is reported.
void GXAIWizardWindow::aiStyleChoosePopUpButton(int tag, const QString& title)
{
    const GXAIStore* store = styleStore();
    const QVariantMap styles = store ? store->aiStyles() : QVariantMap();
    GXAIPropertyStorage* set = parameterSet();
    if (tag != 0 || !styles.contains(title) || !set) {
        clearStyleChoice();
    } else {
        chooseStyle(title);
        const QVariantMap record = styles.value(title).toMap();
        set->setAiStyleName(title);
        // chooseStyle does not touch the prompt, so it is filled in from the record here.
        setAiStylePrompt(record.value(kStyleRecordPrompt).toString());
        set->setAiUseStyle(true);
        showStylePicture(stylePictureFromData(record.value(kStyleRecordImageData).toByteArray()));
        syncStyleControls();
    }
    styleParameterChanged(m_aiStylesPopUpButton);
}

// Lets the user pick a style picture from a file. A chooser set on the wizard supplies the path in
// place of the dialog.
void GXAIWizardWindow::showAiStyleChoosePreviewPanel()
{
    // QFileDialog stands in for the sheet on the wizard window.
    const QString path = m_stylePictureChooser
                             ? m_stylePictureChooser()
                             : QFileDialog::getOpenFileName(this, tr("Choose Style Picture"), QString(),
                                                            styleOpenPanelFilter());
    GXAIPropertyStorage* set = parameterSet();
    // An empty path means the dialog was cancelled: the picture is removed and style use is
    // switched off.
    if (path.isEmpty()) {
        m_aiStyleImageView->setImage(Image());
        if (set)
            set->setAiUseStyle(false);
    } else {
        Result<Image> picture = Image::imageWithContentsOfFile(path);
        if (!picture || picture.value().isNull()) {
            // An unreadable file changes nothing.
            qCWarning(lcAIWizard).noquote() << "The style picture could not be read:" << path
                                            << (picture ? QString() : picture.error());
            QApplication::beep();
            return;
        }
        // Set at its own size, without the scaling of showStylePicture, since aiStyleDictVersion
        // reads the picture back from this view when a preset is saved.
        m_aiStyleImageView->setImage(picture.value());
        if (set)
            set->setAiUseStyle(true);
    }
    syncStyleControls();
    styleParameterChanged(m_aiStyleImageView);
}

// Builds the record to store from the picture view, the prompt and, on request, the sampling
// values. It needs both a picture and a prompt and gives an empty map without either, which
// aiStyleSaveButton takes as a removal.
QVariantMap GXAIWizardWindow::aiStyleDictVersion(quint64 version, bool includeProperties) const
{
    const Image picture = m_aiStyleImageView->image();
    if (picture.isNull())
        return {};
    const QImage fitted =
        ImageAdditions::imageWithSize(picture, QSizeF(kStyleRecordPictureSide, kStyleRecordPictureSide), 0)
            .toQImage();
    const QByteArray png = GXAIWizardPictures::encoded(fitted, "PNG");
    if (png.isEmpty() || m_aiStylePrompt.isEmpty())
        return {};
    QVariantMap record{{kStyleRecordImageData, png},
                       {kStyleRecordPrompt, m_aiStylePrompt},
                       {kStyleRecordVersion, qulonglong(version)}};
    const GXAIPropertyStorage* set = parameterSet();
    if (includeProperties && set) {
        // The counterpart of the lookup in chooseStyle: positions are turned into names. value()
        // gives an empty name for a position outside the table instead of failing.
        record.insert(kStyleRecordProperties,
                      QVariantMap{{QStringLiteral("sampler_name_new"),
                                   GXAIPropertyStorage::aiSamplersArray(3).value(qsizetype(set->aiSamplerIndexNew()))},
                                  {QStringLiteral("scheduler_name"),
                                   GXAIPropertyStorage::aiSchedulersArray().value(qsizetype(set->aiSchedulerIndex()))},
                                  {QStringLiteral("sampling_steps"), set->aiSamplingSteps()},
                                  {QStringLiteral("guidance_scale"), set->aiParam1()}});
    }
    return record;
}

void GXAIWizardWindow::aiStyleSaveButton()
{
    // Ends any editing first.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this)
        focus->clearFocus();
    // Read after the focus is cleared, so the name is the one left when editing ended.
    const QString name = m_aiStyleNameTextField ? m_aiStyleNameTextField->text() : QString();
    if (name.isEmpty()) {
        if (m_aiStyleNameTextField)
            m_aiStyleNameTextField->setFocus();
        QApplication::beep();
        return;
    }
    GXAIStore* store = styleStore();
    if (!store)
        return;
    const QVariantMap styles = store->aiStyles();
    // A new name starts at 1 and a stored version 3 becomes 4. A record without a version reads as
    // 0 and becomes 1.
    const quint64 version =
        styles.contains(name) ? styles.value(name).toMap().value(kStyleRecordVersion).toULongLong() + 1 : 1;
    const QVariantMap record = aiStyleDictVersion(version, true);
    if (!record.isEmpty()) {
        if (!store->addAIStyle(record, name, true)) {
            // A name that cannot name the preset's picture file.
            m_aiStyleNameTextField->setFocus();
            QApplication::beep();
            return;
        }
        fillAiSTylesPopUpButton();
        return;
    }
    // With no picture or no prompt there is nothing to store, so saving under this name removes
    // the preset that had it.
    store->removeAIStyleName(name);
    fillAiSTylesPopUpButton();
    if (m_aiStylesPopUpButton && m_aiStylesPopUpButton->count() > 0) {
        // setCurrentIndex does not emit activated, so the handler is called by hand. Item 0
        // carries the "New Style" tag, and the handler then clears the name, prompt and picture.
        m_aiStylesPopUpButton->setCurrentIndex(0);
        aiStyleChoosePopUpButton(m_aiStylesPopUpButton->itemData(0).toInt(), m_aiStylesPopUpButton->itemText(0));
    }
}
