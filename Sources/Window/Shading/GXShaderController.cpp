/*
 * Drives the shading page: a category pop-up, a grid of ball files, shape, depth and relief
 * controls, and the way into the custom ball editor. A pick in the grid becomes key-path writes on
 * the document for the selected layers, and updateControls goes the other way, from the current
 * layer to the category and the marked ball. A grid row stands for m_items[row] inside
 * m_activeCategory, so the category must be set before loadItems runs, and the list loaded before
 * a row is turned into a reference. The editor reports back through sheetDidEnd, which applies the
 * ball and reloads the list.
 */
#include "Sources/Window/Shading/GXShaderController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXCustomShaderController.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QComboBox>
#include <QFrame>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used twice: as the grid's icon size and as the box that a picture's thumbnail is scaled into
// while it is read.
constexpr int kShaderBrowserIconSide = 65;
Q_LOGGING_CATEGORY(lcShadingBrowser, "glyphex.window.shading")

// Double and right clicks on the grid's balls, told to the page.
class GXShaderGridClicks : public QObject
{
public:
    // The page is also the QObject parent, so the filter is deleted together with it.
    explicit GXShaderGridClicks(GXShaderController* page) : QObject(page), m_page(page) {}

protected:
    // Sits on the grid's viewport, because an item view gets its mouse events there; the list
    // itself is the viewport's parent. Returning true keeps the event from the list.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* grid = viewport ? qobject_cast<QListWidget*>(viewport->parentWidget()) : nullptr;
        if (!grid)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto* click = static_cast<QMouseEvent*>(event);
            const QModelIndex index = grid->indexAt(click->position().toPoint());
            if (index.isValid())
                m_page->doubleClickItem(index.row());
            // A double click on a ball stops here, while one on empty ground goes on to the list.
            return index.isValid();
        }
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            auto* click = static_cast<QMouseEvent*>(event);
            const QModelIndex index = grid->indexAt(click->position().toPoint());
            if (index.isValid())
                m_page->rightMouseDownAtRow(index.row(), click->globalPosition().toPoint());
            // Swallowed even beside the balls. If the list saw the press it could make the row
            // current, and currentRowChanged would then apply that ball to the selected layers;
            // rightMouseDownAtRow marks the row itself with signals blocked.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    GXShaderController* m_page;
};

// Ends in a dot so that a property name can be appended directly, as in "...reliefMaskUnit." +
// "type". Both bindControls and reliefTextureGroupControlsView build their paths on it.
const QString kShaderReliefPath = QStringLiteral("selectedLayersController.selection.styleUnit2D.shaderUnit.reliefMaskUnit.");

// A picture's thumbnail, its declared size checked before it is decoded.
QIcon shaderBrowserPictureIcon(const QString& file)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    // A picture whose size can't be told in advance, is empty or has a side above 16384 gets an
    // empty icon. Its cell still appears, with the title alone.
    if (!size.isValid() || size.isEmpty() || size.width() > 16384 || size.height() > 16384)
        return QIcon();
    // Scaling is asked for before read(), so the result already has its final size with the
    // proportions kept: 1300 x 1000 becomes 65 x 50.
    reader.setScaledSize(size.scaled(kShaderBrowserIconSide, kShaderBrowserIconSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

// Builds the widgets of the page and shows the first category at once. That last step reaches
// selectLayersBall, which asks the style controller for its current layer, so the style controller
// must be able to answer this while the page is still being constructed.
GXShaderController::GXShaderController(GXStyleController* styleController)
    : QObject(styleController), m_styleController(styleController)
{
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("shadingView"));
    auto* layout = new QVBoxLayout(m_view);
    m_categoryPopUp = new QComboBox(m_view);
    m_categoryPopUp->setObjectName(QStringLiteral("shadingCategoryPopUp"));
    // The item's text is translated but its data keeps the raw name. Lookups go through the data,
    // so they don't depend on the user's language.
    for (const QString& name : categoryNames())
        m_categoryPopUp->addItem(name == customCategory ? StringAdditions::localizedString(QStringLiteral("Custom Materials"))
                                                        : StringAdditions::localizedIconTableString(name),
                                 name);
    // The custom items exist only when the custom folder does.
    if (!GXPreferencesController::folderCustomShaders().isEmpty()
        && QDir().mkpath(GXPreferencesController::folderCustomShaders())) {
        m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
        m_categoryPopUp->addItem(StringAdditions::localizedString(customShadersDialogCommand), customShadersDialogCommand);
    } else {
        qCWarning(lcShadingBrowser) << "can't create folder for custom shader";
        // categoryNames lists the custom category without looking at the disk, so it has to be
        // taken out again when its folder can't be made.
        m_categoryPopUp->removeItem(m_categoryPopUp->findData(customCategory));
    }
    layout->addWidget(m_categoryPopUp);
    m_grid = new QListWidget(m_view);
    m_grid->setObjectName(QStringLiteral("shadingBallGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(kShaderBrowserIconSide, kShaderBrowserIconSide));
    m_grid->setGridSize(QSize(86, 104));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid, 1);
    m_grid->viewport()->installEventFilter(new GXShaderGridClicks(this));
    m_shapePopUp = new QComboBox(m_view);
    m_shapePopUp->setObjectName(QStringLiteral("shadingShapePopUp"));
    // The item's index is the shape number itself: chooseBall writes it as shaderShape and
    // selectLayersBall sets it from there. The order Ball, Hill, Cos must therefore stay in step
    // with the tags in shapePicture.
    for (int tag = 0; tag < 3; ++tag) {
        const char* tips[] = {"Ball", "Hill", "Cos"};
        const QString tip = StringAdditions::localizedString(QString::fromLatin1(tips[tag]));
        m_shapePopUp->addItem(QIcon(QPixmap::fromImage(shapePicture(tag, 32, m_view->palette().color(QPalette::Text)))),
                              tip);
        m_shapePopUp->setItemData(tag, tip, Qt::ToolTipRole);
    }
    layout->addWidget(m_shapePopUp);
    m_rotateSlider = new GXCircularSlider(m_view);
    m_rotateSlider->setObjectName(QStringLiteral("shadingRotateSlider"));
    layout->addWidget(m_rotateSlider);
    layout->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Depth")), m_view));
    m_depthSlider = new GXSlider(m_view);
    m_depthSlider->setMinValue(kMinimumDepth);
    m_depthSlider->setMaxValue(kMaximumDepth);
    layout->addWidget(m_depthSlider);
    connect(m_depthSlider, &GXSlider::action, this, &GXShaderController::depthControls);
    auto* relief = new QPushButton(StringAdditions::localizedString(QStringLiteral("Relief")), m_view);
    relief->setObjectName(QStringLiteral("shadingReliefButton"));
    m_reliefButton = relief;
    layout->addWidget(relief);
    connect(relief, &QPushButton::clicked, this, &GXShaderController::reliefTextureButton);

    // The relief pop-over: the picture group on top (made on first
    // showing), the scale and the amount below it.
    m_reliefPopover = new QFrame(m_view, Qt::Popup);
    m_reliefPopover->setObjectName(QStringLiteral("shadingReliefPopover"));
    static_cast<QFrame*>(m_reliefPopover.data())->setFrameShape(QFrame::StyledPanel);
    auto* popoverLayout = new QVBoxLayout(m_reliefPopover);
    popoverLayout->setContentsMargins(6, 6, 6, 6);
    popoverLayout->setSpacing(2);
    // Stays empty until reliefTextureGroupControlsView puts the picture group into it; its zero
    // margins keep the group flush with the rows below.
    m_reliefContainer = new QWidget(m_reliefPopover);
    m_reliefContainer->setLayout(new QVBoxLayout());
    m_reliefContainer->layout()->setContentsMargins(0, 0, 0, 0);
    popoverLayout->addWidget(m_reliefContainer);
    m_reliefScaleTitle = new QLabel(StringAdditions::localizedString(QStringLiteral("Scale")), m_reliefPopover);
    popoverLayout->addWidget(m_reliefScaleTitle);
    m_reliefScaleGroup = GXGroupControlView::groupControlsView(QSizeF(196, 24), -3.6, 0.8, true, m_reliefPopover);
    m_reliefScaleGroup->setObjectName(QStringLiteral("shadingReliefScale"));
    // Pins the group to the size it was made with, so the pop-over's layout can't stretch it. The
    // call is qualified so that the QWidget version runs.
    m_reliefScaleGroup->QWidget::setFixedSize(m_reliefScaleGroup->size());
    m_reliefScaleGroup->setCaption(m_reliefScaleTitle->text());
    popoverLayout->addWidget(m_reliefScaleGroup);
    popoverLayout->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Amount")), m_reliefPopover));
    m_reliefAmountGroup = GXGroupControlView::groupControlsView(QSizeF(196, 24), 0, 1, true, m_reliefPopover);
    m_reliefAmountGroup->setObjectName(QStringLiteral("shadingReliefAmount"));
    m_reliefAmountGroup->QWidget::setFixedSize(m_reliefAmountGroup->size());
    m_reliefAmountGroup->setCaption(StringAdditions::localizedString(QStringLiteral("Amount")));
    popoverLayout->addWidget(m_reliefAmountGroup);
    popoverLayout->addStretch(1);
    // QComboBox emits activated for a choice by the user, even of the item already shown, and not
    // for setCurrentIndex. Picking the same category or the editor command again therefore still
    // works, and changes made by the page don't loop back here.
    connect(m_categoryPopUp, &QComboBox::activated, this,
            [this](int index) { changeCategoryWithName(m_categoryPopUp->itemData(index).toString()); });
    // A ball picked by the pointer or the keys; the page's own selections
    // are made with the grid's signals blocked.
    connect(m_grid, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chooseBall(row);
    });
    if (m_categoryPopUp->count() > 0)
        changeCategoryWithName(m_categoryPopUp->itemData(0).toString());
}

// Draws the outline and a faint filling of a shape for the pop-up. Tag 0 is the ball, 1 the hill,
// and other values draw the cosine arch.
QImage GXShaderController::shapePicture(int tag, int side, const QColor& tint)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line grows with the picture but is at least one pixel wide: a side of 32 gives 2, a side
    // of 8 gives 1.
    painter.setPen(QPen(tint, std::max(1.0, side / 16.0)));
    // A margin of 15 percent on each side leaves room for the line. For a side of 32, m is 4.8 and
    // w is 22.4, so the shape runs from 4.8 to 27.2.
    const double m = side * 0.15, w = side - 2 * m;
    QPainterPath profile;
    if (tag == 0) {
        // "shad_circle": a round ball.
        profile.addEllipse(QRectF(m, m, w, w));
    } else if (tag == 1) {
        // "shad_triangle": a hill.
        profile.moveTo(m, side - m);
        profile.lineTo(side / 2.0, m);
        profile.lineTo(side - m, side - m);
        profile.closeSubpath();
    } else {
        // "shad_cos": one arch of the cosine.
        profile.moveTo(m, side - m);
        // Samples one full period in 32 steps. The bracket is 0 at t = 0, 1 at t = 0.5 and 0 again
        // at t = 1, and as y points down the arch rises from the bottom margin to the top one and
        // returns. The path is left open, so the base gets no line, though the brush still fills
        // down to it.
        for (int i = 0; i <= 32; ++i) {
            const double t = i / 32.0;
            profile.lineTo(m + t * w, side - m - w * (0.5 - 0.5 * std::cos(2 * 3.14159265358979 * t)));
        }
    }
    painter.setBrush(QColor(tint.red(), tint.green(), tint.blue(), 60));
    painter.drawPath(profile);
    return picture;
}

// Library folders come first, sorted by their translated names, and the two fixed categories
// follow. If the shaders folder is missing, just the fixed two remain.
QStringList GXShaderController::categoryNames() const
{
    QStringList library;
    const QDir shaders(GXWorkspace::shadersPath());
    // A folder bearing the custom category's name is skipped because that category is appended at
    // the end and would otherwise be listed twice.
    for (const QString& name : shaders.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1Char('.')) && name != customCategory)
            library.append(name);
    std::sort(library.begin(), library.end(), [](const QString& a, const QString& b) {
        return StringAdditions::localizedIconsCaseInsensitiveCompare(a, b) < 0;
    });
    return library + QStringList{environmentCategory, customCategory};
}

// Shows a category by its raw name, or runs the editor command when that is the name. A name the
// pop-up doesn't hold falls back to the first entry.
void GXShaderController::changeCategoryWithName(const QString& name)
{
    int index = m_categoryPopUp->findData(name);
    if (index < 0)
        index = 0;
    {
        const QSignalBlocker blocker(m_categoryPopUp);
        m_categoryPopUp->setCurrentIndex(index);
    }
    const QString chosen = m_categoryPopUp->itemData(index).toString();
    // The command shares the pop-up with the categories but has no balls of its own, so it
    // branches off before loadItems.
    if (chosen == customShadersDialogCommand) {
        // The selected ball of the shown category, copied into the custom
        // folder unless it is a custom ball already.
        // The ball about to be selected counts as selected.
        const int row = m_grid->currentRow() >= 0 ? m_grid->currentRow() : m_pendingRow;
        // The folder and path must be worked out here, while m_activeCategory still names the
        // category whose rows are in the grid; it is overwritten just below.
        const QString folder = GXWorkspace::pathToShadersForCategory(m_activeCategory);
        const QString path = row >= 0 && row < m_items.size() && !folder.isEmpty()
                                 ? QDir(folder).filePath(m_items.at(row))
                                 : QString();
        const QString shown = m_activeCategory;
        // Records that the command is showing instead of a category. sheetDidEnd and
        // selectCellAndCategoryForPath test for this value to find the way back to a real
        // category.
        m_activeCategory = customShadersDialogCommand;
        editCustomMaterialAtPath(path);
        Q_UNUSED(shown);
        return;
    }
    // The user's folder may have changed since it was last shown.
    const bool force = chosen != m_activeCategory || chosen == customCategory;
    // Set before loading, because loadItems and referenceForItem both read the category from this
    // member.
    m_activeCategory = chosen;
    loadItems(force);
    if (chosen == customCategory) {
        // A custom category without a single .xml ball opens the editor straight away with no ball
        // named. Pictures in the folder don't count as balls here.
        const bool hasBall = std::any_of(m_items.cbegin(), m_items.cend(), [](const QString& item) {
            return item.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
        });
        if (!hasBall)
            editCustomMaterialAtPath(QString());
    }
}

// With force, reads the category's folder again and rebuilds the grid; without it, just marks the
// layer's ball anew. Grid and m_items are filled from the same loop, so row numbers agree between
// them.
void GXShaderController::loadItems(bool force)
{
    if (force) {
        m_items.clear();
        const QString folder = GXWorkspace::pathToShadersForCategory(m_activeCategory);
        QStringList names = folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files);
        names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
        // Sorted by file name, not by the translated title shown, so the order is the same in each
        // language.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // Must be filled before the loop below, since referenceForItem looks the row up in
        // m_items.
        m_items = names;
        // Blocked until the rebuilding is done, so that a changing current row can't reach
        // chooseBall and write to the layers.
        const QSignalBlocker blocker(m_grid);
        m_grid->clear();
        GXShaderCalculator& calculator = GXShaderCalculator::sharedShaderCalculator();
        for (int row = 0; row < m_items.size(); ++row) {
            const QString& name = m_items.at(row);
            const QString file = QDir(folder).filePath(name);
            QIcon icon;
            // Lists show the preview a ball keeps; balls are never rendered here.
            if (QFileInfo(name).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
                // Asked for by reference, the same string a layer stores, and not by file path. A
                // null miniature leaves the icon empty.
                const Image miniature = calculator.getMiniImageForXmlFile(referenceForItem(row));
                if (!miniature.isNull())
                    icon = QIcon(QPixmap::fromImage(miniature.toQImage()));
            } else {
                icon = shaderBrowserPictureIcon(file);
            }
            // completeBaseName cuts only the last suffix: "Blue.v2.xml" is titled "Blue.v2" before
            // translation. The tooltip keeps the untranslated name.
            auto* item = new QListWidgetItem(icon, StringAdditions::localizedString(QFileInfo(name).completeBaseName()));
            item->setToolTip(QFileInfo(name).completeBaseName());
            m_grid->addItem(item);
        }
    }
    selectLayersBall();
}

// Makes the string a layer stores as pathToShaderFile, for example "Shaders/Metal/Gold.xml" for
// Gold.xml in a category Metal. selectLayersBall compares these strings exactly, so a change of
// form here must also be made in referenceForPath. A row outside the list gives an empty string.
QString GXShaderController::referenceForItem(int row) const
{
    if (row < 0 || row >= m_items.size())
        return QString();
    const QString& name = m_items.at(row);
    if (m_activeCategory == environmentCategory)
        return QStringLiteral("Textures/") + environmentCategory + QLatin1Char('/') + name;
    if (m_activeCategory == customCategory) {
        const QString folder = GXPreferencesController::folderCustomShaders();
        // The folders are compared by canonical path, which resolves links: a custom folder that
        // is a link to this place still gets the short form.
        const QString inData = QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Shaders/Custom"));
        // A custom folder pointed elsewhere is named by its absolute path.
        if (QFileInfo(folder).canonicalFilePath() != QFileInfo(inData).canonicalFilePath())
            return QDir(folder).filePath(name);
        return QStringLiteral("Shaders/Custom/") + name;
    }
    return QStringLiteral("Shaders/") + m_activeCategory + QLatin1Char('/') + name;
}

// Applies the ball of a row to the selected layers. Without a document, a selected layer or a
// valid row it leaves everything as it is.
void GXShaderController::chooseBall(int row)
{
    GX3Document* document = m_styleController->document();
    const QList<GX3Layer*> layers = m_styleController->selectedLayers();
    const QString reference = referenceForItem(row);
    if (!document || layers.isEmpty() || reference.isEmpty())
        return;
    {
        // The row may come from a caller other than the grid, so it is set here, blocked so that
        // it doesn't call chooseBall a second time.
        const QSignalBlocker blocker(m_grid);
        m_grid->setCurrentRow(row);
    }
    // Has to come before the shape is read, because the pop-up's enabled state tells whether this
    // ball takes a shape.
    updateShapePopUp();
    // A picture ball is stored with shape 0 whatever the pop-up shows: with Cos chosen, a drawn
    // ball gets 2 and a picture gets 0. The max turns the index -1 of an empty choice into 0.
    const int shape = m_shapePopUp->isEnabled() ? std::max(m_shapePopUp->currentIndex(), 0) : 0;
    // The writes sit between this call and validateViewAndControlsWithUndo, and the undo name is
    // set after both. Fill and fill type are written along with the ball, so a layer that had no
    // shading fill shows it too.
    document->prepareValidateViewAndControlsWithUndo();
    document->setValueWithKeyPathForLayersArray(true, QStringLiteral("styleUnit2D.isFill"), layers);
    document->setValueWithKeyPathForLayersArray(GX3StyleUnit2D::FillShading, QStringLiteral("styleUnit2D.fillType"),
                                                layers);
    document->setValueWithKeyPathForLayersArray(reference, QStringLiteral("styleUnit2D.shaderUnit.pathToShaderFile"),
                                                layers);
    document->setValueWithKeyPathForLayersArray(shape, QStringLiteral("styleUnit2D.shaderUnit.shaderShape"), layers);
    document->validateViewAndControlsWithUndo();
    document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_SHADER")));
}

void GXShaderController::updateShapePopUp()
{
    // With no current row the reference is empty and the pop-up is disabled. A picture may be an
    // image file or a ball file holding an image; neither takes a shape.
    const QString reference = referenceForItem(m_grid->currentRow());
    const bool picture = !reference.isEmpty()
                         && (StringAdditions::hasImageExtention(reference)
                             || GXShaderCalculator::isCustomImageForXmlFile(reference));
    m_shapePopUp->setEnabled(!reference.isEmpty() && !picture);
}

// The grid marks the current layer's ball when its fill is shading, a
// moment after the category shows (dropped when another category is shown
// by then); without a match it shows its top and selects nothing.
void GXShaderController::selectLayersBall()
{
    // Remembered first, because the code below may clear the current row and needs to know whether
    // the match was already marked.
    const int shown = m_grid->currentRow();
    // Also cancels a selection still waiting from an earlier call: its timer compares its row with
    // this member and gives up when they differ.
    m_pendingRow = -1;
    GX3Layer* layer = m_styleController->currentLayer();
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    if (style && style->fillType() == GX3StyleUnit2D::FillShading) {
        const QString current = style->shaderUnit()->pathToShaderFile();
        for (int row = 0; row < m_items.size(); ++row)
            if (referenceForItem(row) == current) {
                m_pendingRow = row;
                break;
            }
        const QSignalBlocker shapeBlocker(m_shapePopUp);
        // Clamped to the three entries of the pop-up, so a stored shape of 5 shows the last one,
        // 2. The shape is shown even when the layer's ball is not in this category.
        m_shapePopUp->setCurrentIndex(std::clamp(int(style->shaderUnit()->shaderShape()), 0, 2));
    }
    // When the layer's ball is already the current row, the grid is left alone. Otherwise the old
    // mark goes at once and the new one follows from the timer.
    if (m_pendingRow < 0 || m_pendingRow != shown) {
        const QSignalBlocker blocker(m_grid);
        m_grid->clearSelection();
        m_grid->setCurrentRow(-1);
    }
    if (m_pendingRow < 0) {
        m_grid->scrollToTop();
    } else if (m_pendingRow != shown) {
        // Category and file name are copied into the timer's function, because the list may be
        // rebuilt before it fires and a bare row could then mean another ball.
        const QString category = m_activeCategory;
        const QString item = m_items.at(m_pendingRow);
        // With the page as context object, the timer's function is not run once the page has been
        // destroyed.
        QTimer::singleShot(deferredSelectionMilliseconds, this, [this, category, item] {
            const int row = int(m_items.indexOf(item));
            // The row is looked up again by name and must still be the pending one. If row 3 was
            // waiting and a later call wants row 5, the first timer finds 3 and leaves, and the
            // second marks 5.
            if (m_activeCategory != category || row < 0 || row != m_pendingRow)
                return;
            const QSignalBlocker blocker(m_grid);
            m_grid->setCurrentRow(row);
            m_grid->scrollToItem(m_grid->item(row));
            updateShapePopUp();
        });
    }
    // The shape pop-up follows the layer's ball while the selection waits.
    const QString reference = m_pendingRow >= 0 ? referenceForItem(m_pendingRow) : QString();
    // The same test as in updateShapePopUp, repeated on the pending row, because the grid's
    // current row is still -1 until the timer has run.
    const bool picture = !reference.isEmpty()
                         && (StringAdditions::hasImageExtention(reference)
                             || GXShaderCalculator::isCustomImageForXmlFile(reference));
    m_shapePopUp->setEnabled(!reference.isEmpty() && !picture);
}

GXShaderController::~GXShaderController()
{
    // The page may already have gone with the inspector's pane.
    delete m_view;
}

// Brings the page in line with the current layer. Without a layer that has a 2D style, the depth,
// category and rotation controls are disabled and the rest keeps what it showed.
void GXShaderController::updateControls(bool force)
{
    Q_UNUSED(force);
    GX3Layer* layer = m_styleController->currentLayer();
    const bool shown = layer && layer->styleUnit2D();
    m_depthSlider->setEnabled(shown);
    m_categoryPopUp->setEnabled(shown);
    // The test of shown must come first, as it protects the style pointer from being read when
    // there is none.
    m_rotateSlider->setEnabled(shown && layer->styleUnit2D()->fillType() == GX3StyleUnit2D::FillShading);
    if (!shown)
        return;
    // The category of the layer's ball, when its fill is shading.
    GX3StyleUnit2D* style = layer->styleUnit2D();
    // "Shaders/Metal/Gold.xml" splits into three parts, the middle one being the category. A fill
    // that isn't shading gives an empty list and so leaves the category as it is.
    const QStringList parts = style->fillType() == GX3StyleUnit2D::FillShading
                                  ? style->shaderUnit()->pathToShaderFile().split(QLatin1Char('/'))
                                  : QStringList();
    // The count alone is not enough: "/balls/Gold.xml" also has three parts, the first one empty.
    // Such a path doesn't name a category, so the ball is just looked for in the one shown.
    if (parts.size() == 3 && (parts.at(0) == QLatin1String("Shaders") || parts.at(0) == QLatin1String("Textures")))
        changeCategoryWithName(parts.at(1));
    else
        selectLayersBall();
    // Blocked so that showing the layer's depth can't come back through depthControls as a change
    // to the document.
    const QSignalBlocker blocker(m_depthSlider);
    m_depthSlider->setDoubleValue(layer->styleUnit2D()->shaderUnit()->depth());
}

// Writes the slider's depth to the selected layers and also turns their fill into shading, so
// moving the slider on a layer with another fill changes how it is filled.
void GXShaderController::depthControls()
{
    GX3Document* document = m_styleController->document();
    const QList<GX3Layer*> layers = m_styleController->selectedLayers();
    if (!document || layers.isEmpty())
        return;
    document->prepareValidateViewAndControlsWithUndo();
    document->setValueWithKeyPathForLayersArray(m_depthSlider->doubleValue(),
                                                QStringLiteral("styleUnit2D.shaderUnit.depth"), layers);
    document->setValueWithKeyPathForLayersArray(GX3StyleUnit2D::FillShading, QStringLiteral("styleUnit2D.fillType"),
                                                layers);
    document->validateViewAndControlsWithUndo();
    document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_FILL_TYPE")));
}

// ---- Relief pop-over --------------------------------------------------------------------

void GXShaderController::bindControls()
{
    using Set = GXStyleController::BindingOptionSet;
    const QString type = kShaderReliefPath + QStringLiteral("type");
    // A group's slider and number field each show and write the value.
    auto bindMembers = [this](GXGroupControlView* group, const QString& path, Set set) {
        // Goes through the group's direct children and binds those whose meta-object has a "value"
        // property, which leaves out labels and plain buttons. Slider and field then share one key
        // path.
        for (QObject* child : group->children()) {
            auto* member = qobject_cast<QWidget*>(child);
            if (member && member->metaObject()->indexOfProperty("value") >= 0)
                m_styleController->bindControl(member, "value", path, set);
        }
    };
    bindMembers(m_reliefScaleGroup, kShaderReliefPath + QStringLiteral("textureScale"), Set::Cube);
    bindMembers(m_reliefAmountGroup, kShaderReliefPath + QStringLiteral("opacity"), Set::Plain);
    // Scale means something only where the picture keeps its size.
    m_styleController->bindControl(m_reliefScaleGroup, "enabled", type, Set::FitOrTile);
    // The title is a separate widget from the group and needs a binding of its own to be enabled
    // and disabled with it.
    m_styleController->bindControl(m_reliefScaleTitle, "enabled", type, Set::FitOrTile);
}

bool GXShaderController::isReliefPopoverShown() const
{
    return m_reliefPopover && m_reliefPopover->isVisible();
}

// Works as a toggle: a visible pop-over is hidden, otherwise it is filled if needed, sized, placed
// and shown.
void GXShaderController::reliefTextureButton()
{
    if (isReliefPopoverShown()) {
        m_reliefPopover->hide();
        return;
    }
    // Called for its effect of making the group on first use; the pop-over would otherwise open
    // with its upper part empty.
    reliefTextureGroupControlsView();
    // The stored setting decides the height, so the pop-over opens as it was left, expanded or
    // not.
    const bool expanded = GXWorkspace::userDefaults().boolForKey(reliefExpandControlsKey);
    m_reliefPopover->setFixedSize(reliefPopoverWidth, expanded ? reliefPopoverExpandedHeight : reliefPopoverHeight);
    // At the button's right edge, kept on the screen (else at its left).
    QPoint at = m_reliefButton->mapToGlobal(QPoint(m_reliefButton->width(), 0));
    if (QScreen* screen = m_reliefButton->screen()) {
        const QRect free = screen->availableGeometry();
        // For example, with the button's right edge at 1800, a pop-over 220 wide and the screen's
        // free area ending at 1919, 2020 is too far, so the pop-over goes to the left of the
        // button instead.
        if (at.x() + m_reliefPopover->width() > free.right())
            at.setX(m_reliefButton->mapToGlobal(QPoint(0, 0)).x() - m_reliefPopover->width());
        // Limits y so that the bottom stays on the screen: free rows 0 to 1039 and a height of 400
        // allow 0 to 639. The inner max matters for a pop-over taller than the screen, since
        // std::clamp needs its lower bound not to exceed the upper one.
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - m_reliefPopover->height())));
    }
    m_reliefPopover->move(at);
    m_reliefPopover->show();
}

// Makes the picture group, connects it and binds it to the relief settings on the first call;
// later calls return the same group, so nothing is connected or bound twice.
GXGroupControlView* GXShaderController::reliefTextureGroupControlsView()
{
    if (m_reliefGroup)
        return m_reliefGroup;
    using Set = GXStyleController::BindingOptionSet;
    const bool expanded = GXWorkspace::userDefaults().boolForKey(reliefExpandControlsKey);
    // Made in the stored expanded state, which reliefTextureButton also uses for the pop-over's
    // height; the two must agree or the group won't fit.
    m_reliefGroup = GXGroupControlView::groupImageControlsView(expanded, QByteArrayLiteral("toggleExpandControls:"),
                                                               true, true, m_reliefContainer);
    m_reliefGroup->setObjectName(QStringLiteral("shadingReliefGroup"));
    m_reliefGroup->QWidget::setFixedSize(m_reliefGroup->size());
    m_reliefContainer->layout()->addWidget(m_reliefGroup);
    GXSharpImageView* well = m_reliefGroup->imageView();
    well->setContainerFolder(GXWorkspace::texturesFolder());
    connect(well, &GXSharpImageView::action, this, [this, well] { reliefTextureImageView(well); });
    if (QAbstractButton* expand = m_reliefGroup->expandControlsButton())
        connect(expand, &QAbstractButton::clicked, this, &GXShaderController::toggleExpandControls);
    if (GXStereoSlider* stereo = m_reliefGroup->stereoSlider())
        stereo->setMaxRadius(1000);

    const QString type = kShaderReliefPath + QStringLiteral("type");
    const QString angle = kShaderReliefPath + QStringLiteral("textureAngle");
    // Skips a null control, so the bindings below can be listed without asking for each one
    // whether the group has it.
    auto bind = [this](QObject* control, const QByteArray& property, const QString& path, Set set = Set::Plain) {
        if (control)
            m_styleController->bindControl(control, property, path, set);
    };
    // The angle has two controls, dial and number field, on one key path. The dial is bound with
    // the Direct option, the field with the plain one.
    bind(m_reliefGroup->circularSlider(), "value", angle, Set::Direct);
    bind(m_reliefGroup->rotationTextField(), "value", angle);
    bind(m_reliefGroup->stereoSlider(), "value", kShaderReliefPath + QStringLiteral("phase"));
    bind(m_reliefGroup->xPanTextField(), "value", kShaderReliefPath + QStringLiteral("phaseX"));
    bind(m_reliefGroup->yPanTextField(), "value", kShaderReliefPath + QStringLiteral("phaseY"));
    bind(well, "dataRef", kShaderReliefPath + QStringLiteral("dataRef"));
    if (GXCheckBox* inverse = m_reliefGroup->checkBoxButton()) {
        inverse->setTitle(StringAdditions::localizedString(QStringLiteral("Inverse")));
        bind(inverse, "value", kShaderReliefPath + QStringLiteral("isInverse"));
    }
    // The pop-up's choice is bound through a GXPopUpSelectedTag object and its selectedTag
    // property. The value goes to the same "type" path that the enabled bindings below follow, so
    // a new placement also decides which controls can be used.
    if (GXPopUpButton* placement = m_reliefGroup->placementPopupButton())
        bind(new GXPopUpSelectedTag(placement), "selectedTag", type);
    // Placement 4 (Tile) turns the picture; 1 (Fit) and 4 move it; 3
    // (Stretch) does neither.
    bind(m_reliefGroup->circularSlider(), "enabled", type, Set::Tiled);
    bind(m_reliefGroup->rotationTextField(), "enabled", type, Set::Tiled);
    bind(m_reliefGroup->stereoSlider(), "enabled", type, Set::FitOrTile);
    bind(m_reliefGroup->xPanTextField(), "enabled", type, Set::FitOrTile);
    bind(m_reliefGroup->yPanTextField(), "enabled", type, Set::FitOrTile);
    return m_reliefGroup;
}

// Flips the stored setting and refits whatever already exists. Before the group is made, this
// changes just the setting and the pop-over's height, and the group later starts in the new state.
void GXShaderController::toggleExpandControls()
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const bool expand = !defaults.boolForKey(reliefExpandControlsKey);
    if (m_reliefGroup) {
        // The group was pinned with setFixedSize. Both limits must be lifted before the new
        // layout, or it would be held to its old size; it is pinned again afterwards.
        m_reliefGroup->setMinimumSize(0, 0);
        m_reliefGroup->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_reliefGroup->layoutWithShowExpandControls(expand);
        m_reliefGroup->QWidget::setFixedSize(m_reliefGroup->size());
    }
    if (m_reliefPopover) {
        m_reliefPopover->setFixedSize(reliefPopoverWidth, expand ? reliefPopoverExpandedHeight : reliefPopoverHeight);
        // A taller pop-over stays on the screen.
        if (QScreen* screen = m_reliefPopover->screen()) {
            // Just y is corrected, because the width is the same in both states.
            const QRect free = screen->availableGeometry();
            QPoint at = m_reliefPopover->pos();
            at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - m_reliefPopover->height())));
            m_reliefPopover->move(at);
        }
    }
    defaults.setBool(expand, reliefExpandControlsKey);
}

void GXShaderController::reliefTextureImageView(QWidget* sender)
{
    if (!sender)
        return;
    // Without a window controller of this type there is no shared texture browser to show, and the
    // click does nothing.
    auto* window = qobject_cast<GXWindowController*>(m_styleController->windowControllerObject());
    GXTextureBrowser* browser = window ? GXWindowController::sharedTextureBrowserForWindowController(window) : nullptr;
    if (!browser)
        return;
    // Right of the well, a little up and to the left.
    const QPoint at = sender->mapToGlobal(QPoint(sender->width(), 0)) + QPoint(-20, 10);
    browser->showTexturesOfKind(reliefItemsIdentifier, at, window, sender);
}

// ---- The custom ball editor ----------------------------------------------------------------

void GXShaderController::doubleClickItem(int row)
{
    // Balls of the other categories can't be edited in place, so a double click on them has no
    // effect here. The row is checked against the current list.
    if (m_activeCategory != customCategory || row < 0 || row >= m_items.size())
        return;
    editCustomMaterialAtPath(QDir(GXPreferencesController::folderCustomShaders()).filePath(m_items.at(row)));
}

void GXShaderController::rightMouseDownAtRow(int row, const QPoint& globalPosition)
{
    if (m_activeCategory != customCategory || row < 0 || row >= m_items.size())
        return;
    {
        // Marks the clicked ball without applying it: with signals let through, opening the menu
        // would already change the layers.
        const QSignalBlocker blocker(m_grid);
        m_grid->setCurrentRow(row);
    }
    // exec waits until the menu is closed, so the menu can live on the stack. The action keeps the
    // row by value, and doubleClickItem checks it again when it runs.
    QMenu menu(m_grid);
    QAction* edit = menu.addAction(StringAdditions::localizedString(QStringLiteral("Edit Custom Material")));
    connect(edit, &QAction::triggered, this, [this, row] { doubleClickItem(row); });
    menu.exec(globalPosition);
}

// Opens the editor on a ball. An empty path names no ball, a file seen in the custom category is
// opened by its name, and other files are first turned into a new ball in the custom folder.
void GXShaderController::editCustomMaterialAtPath(const QString& path)
{
    if (path.isEmpty()) {
        customShaderDialogWithTitle(QString());
        return;
    }
    const QString custom = GXPreferencesController::folderCustomShaders();
    // The pop-up decides, not the path. While it shows the editor command instead of the custom
    // category, the code goes on to make a copy.
    if (m_categoryPopUp->currentData().toString() == customCategory) {
        customShaderDialogWithTitle(QFileInfo(path).fileName());
        return;
    }
    // A library ball or a picture becomes a ball of the user's own, named
    // by its title as a plain file name.
    QString title = StringAdditions::localizedIconTableString(QFileInfo(path).completeBaseName());
    // The name is tried in three steps: the translated title, the file's own base name, and last
    // the fixed "Custom", so the new file has a usable name whatever the source is called.
    if (!GXCustomShaderLibrary::isPlainBallName(title))
        title = QFileInfo(path).completeBaseName();
    if (!GXCustomShaderLibrary::isPlainBallName(title))
        title = QStringLiteral("Custom");
    // The name must be unused, because QFile::copy refuses to replace an existing file. An empty
    // answer counts as a failure.
    const QString destination = StringAdditions::generateUniqueFileName(QDir(custom).filePath(title + QStringLiteral(".xml")));
    bool written = false;
    if (!destination.isEmpty()) {
        // A picture is loaded into a model and saved as a ball file, as its own bytes are not XML.
        // A ball file is copied unchanged.
        if (StringAdditions::hasImageExtention(path)) {
            GXCustomShaderModel picture;
            written = picture.openXMLFile(path) && picture.saveToXMLFile(destination);
        } else {
            written = QFile::copy(path, destination);
        }
    }
    // On failure the editor isn't opened, since there is no file for it to show.
    if (!written) {
        qCWarning(lcShadingBrowser) << "Error: Can't copy file to" << destination;
        return;
    }
    customShaderDialogWithTitle(QFileInfo(destination).fileName());
}

void GXShaderController::customShaderDialogWithTitle(const QString& title)
{
    GXCustomShaderController* editor = GXCustomShaderController::sharedCustomShaderController();
    // The editor is shared, so it may still be open for another page. It is ended with tag 0,
    // which doesn't apply the ball, before it is given a new callback.
    if (editor->isVisible())
        editor->close(0);
    // The shared editor may outlive the page, so the callback holds a guarded pointer and does
    // nothing once the page has gone.
    QPointer<GXShaderController> page(this);
    editor->showDialogWithDelegate(m_view ? m_view->window() : nullptr,
                                   [page](int code, const QString& path) {
                                       if (page)
                                           page->sheetDidEnd(code, path);
                                   },
                                   title);
}

// The counterpart of referenceForItem for a file path. It tries the custom folder, then the
// shaders and textures folders, and otherwise answers with the absolute path.
QString GXShaderController::referenceForPath(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString custom = QFileInfo(GXPreferencesController::folderCustomShaders()).canonicalFilePath();
    const QString inData = QFileInfo(QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Shaders/Custom")))
                               .canonicalFilePath();
    // The short form is right only when the custom folder is the one in the data folder; if it is
    // elsewhere, the tests below decide. The empty check keeps two missing folders, both with
    // empty canonical paths, from matching.
    if (!custom.isEmpty() && folder == custom && custom == inData)
        return QStringLiteral("Shaders/Custom/") + file.fileName();
    const QString shaders = QFileInfo(GXWorkspace::shadersPath()).canonicalFilePath();
    const QString textures = QFileInfo(GXWorkspace::texturesFolder()).canonicalFilePath();
    // The file's folder must lie directly in the shaders folder: "/data/Shaders/Metal/Gold.xml"
    // gives "Shaders/Metal/Gold.xml", while a file one level deeper doesn't match.
    if (!shaders.isEmpty() && QFileInfo(folder).absolutePath() == shaders)
        return QStringLiteral("Shaders/") + QFileInfo(folder).fileName() + QLatin1Char('/') + file.fileName();
    if (!textures.isEmpty() && QFileInfo(folder).absolutePath() == textures)
        return QStringLiteral("Textures/") + QFileInfo(folder).fileName() + QLatin1Char('/') + file.fileName();
    return file.absoluteFilePath();
}

void GXShaderController::sheetDidEnd(int returnCode, const QString& path)
{
    // Tag 1 means the user applied the ball. Its writes need a document, selected layers and a
    // path, but the list is refreshed even when one of them is missing.
    if (returnCode == GXCustomShaderController::applyTag) {
        GX3Document* document = m_styleController->document();
        const QList<GX3Layer*> layers = m_styleController->selectedLayers();
        if (document && !layers.isEmpty() && !path.isEmpty()) {
            // One step: the ball, a hue and a shape of its own.
            document->prepareValidateViewAndControlsWithUndo();
            document->setValueWithKeyPathForLayersArray(true, QStringLiteral("styleUnit2D.isFill"), layers);
            document->setValueWithKeyPathForLayersArray(GX3StyleUnit2D::FillShading,
                                                        QStringLiteral("styleUnit2D.fillType"), layers);
            document->setValueWithKeyPathForLayersArray(referenceForPath(path),
                                                        QStringLiteral("styleUnit2D.shaderUnit.pathToShaderFile"), layers);
            // Resets what the layer kept from its former ball; otherwise the new one would appear
            // with the old hue angle and shape.
            document->setValueWithKeyPathForLayersArray(0.0, QStringLiteral("styleUnit2D.shaderUnit.angleHue"), layers);
            document->setValueWithKeyPathForLayersArray(0, QStringLiteral("styleUnit2D.shaderUnit.shaderShape"), layers);
            document->validateViewAndControlsWithUndo();
            document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_SHADER")));
        }
        // Comes after the writes, because the reload marks the ball that the layer refers to by
        // then.
        selectCellAndCategoryForPath(path);
        return;
    }
    // Without applying, the list is reloaded just when the page still shows the custom balls or
    // the command. If the user has moved on to another category, it stays.
    const QString shown = m_categoryPopUp->currentData().toString();
    if (shown == customShadersDialogCommand || shown == customCategory || m_activeCategory == customShadersDialogCommand)
        selectCellAndCategoryForPath(path);
}

// Shows the category that a ball file belongs to and reloads it. The path only picks the category;
// which ball is marked depends on the current layer, through selectLayersBall.
void GXShaderController::selectCellAndCategoryForPath(const QString& path)
{
    QString category;
    if (!path.isEmpty()) {
        const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        // The custom folder may have any name on disk, so it is recognised by its place. Another
        // folder gives its own name: "/data/Shaders/Metal/Gold.xml" leads to "Metal".
        category = folder == QFileInfo(GXPreferencesController::folderCustomShaders()).canonicalFilePath()
                       ? customCategory
                       : QFileInfo(folder).fileName();
    }
    // An empty path or a folder unknown to the pop-up keeps the category shown before. The editor
    // command isn't a category, so the custom one takes its place.
    if (category.isEmpty() || m_categoryPopUp->findData(category) < 0)
        category = m_activeCategory == customShadersDialogCommand ? customCategory : m_activeCategory;
    const int index = m_categoryPopUp->findData(category);
    {
        const QSignalBlocker blocker(m_categoryPopUp);
        // findData gives -1 when the category was removed from the pop-up, as happens without a
        // custom folder; the max then selects the first entry.
        m_categoryPopUp->setCurrentIndex(std::max(index, 0));
    }
    // Read back from the pop-up and not taken from the local variable, so both agree even after
    // the fallback to the first entry.
    m_activeCategory = m_categoryPopUp->currentData().toString();
    // Forced, because the files in the folder may have changed while the category's name stayed
    // the same.
    loadItems(true);
}
