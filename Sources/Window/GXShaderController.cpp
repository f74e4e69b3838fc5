/*
 * Builds and runs a browser page from which shading presets and a shading depth are applied to the
 * selected layers. The category pop-up decides which folder fills the grid, and each grid row is
 * turned into a reference string that is both written to layers and compared with what a layer
 * already holds. Data flows two ways: user actions write to the document inside an undo bracket,
 * while refreshes read the current layer back into the controls with signals blocked, so that
 * showing a value does not count as choosing it. The file list and the active category must stay
 * in step, because references are derived from the two together.
 */
#include "Sources/Window/GXShaderController.h"

#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3ShaderUnit.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GXShaderCalculator.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/GXStyleController.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used both as the grid's icon size and as the decoding size, so the two stay equal.
constexpr int kShaderBrowserIconSide = 65;

// A picture's thumbnail, its declared size checked before it is decoded.
QIcon shaderBrowserPictureIcon(const QString& file)
{
    // The reader can report the size from the header before any pixels are decoded. A file with no
    // readable size, or with a side over 16384, gets an empty icon: 20000 by 100 is refused for
    // its width alone.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > 16384 || size.height() > 16384)
        return QIcon();
    // Setting the scaled size before read() yields an image already at thumbnail size. Proportions
    // are kept, so 1300 by 650 comes out as 65 by 32.
    reader.setScaledSize(size.scaled(kShaderBrowserIconSide, kShaderBrowserIconSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

// The style controller becomes the QObject parent and must already be able to answer
// currentLayer(), since filling the first category at the end asks for it.
GXShaderController::GXShaderController(GXStyleController* styleController)
    : QObject(styleController), m_styleController(styleController)
{
    // Created without a parent, so it belongs to this object until it is placed in another widget.
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("shadingView"));
    auto* layout = new QVBoxLayout(m_view);
    m_categoryPopUp = new QComboBox(m_view);
    m_categoryPopUp->setObjectName(QStringLiteral("shadingCategoryPopUp"));
    // The visible text is localized, while the raw folder name travels as item data. Look-ups go
    // through that data and so do not depend on the language.
    for (const QString& name : categoryNames())
        m_categoryPopUp->addItem(name == customCategory ? StringAdditions::localizedString(QStringLiteral("Custom Materials"))
                                                        : StringAdditions::localizedIconTableString(name),
                                 name);
    layout->addWidget(m_categoryPopUp);
    m_grid = new QListWidget(m_view);
    m_grid->setObjectName(QStringLiteral("shadingBallGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(kShaderBrowserIconSide, kShaderBrowserIconSide));
    // A cell leaves 21 pixels across and 39 down beyond the 65-pixel icon, for spacing and the
    // caption.
    m_grid->setGridSize(QSize(86, 104));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid, 1);
    m_shapePopUp = new QComboBox(m_view);
    m_shapePopUp->setObjectName(QStringLiteral("shadingShapePopUp"));
    // The order matters: the index is written to the layers as the shape value and read back as an
    // index, so moving an entry would change what stored values mean.
    for (const char* shape : {"Ball", "Hill", "Cos"})
        m_shapePopUp->addItem(StringAdditions::localizedString(QString::fromLatin1(shape)));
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
    // activated fires for the user's choices only, not for setCurrentIndex, so a refresh that
    // moves the pop-up does not come back here.
    connect(m_categoryPopUp, &QComboBox::activated, this,
            [this](int index) { changeCategoryWithName(m_categoryPopUp->itemData(index).toString()); });
    // A ball picked by the pointer or the keys; the page's own selections
    // are made with the grid's signals blocked.
    connect(m_grid, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chooseBall(row);
    });
    // Must follow the creation of the grid and the shape pop-up, because loading a category
    // touches both.
    if (m_categoryPopUp->count() > 0)
        changeCategoryWithName(m_categoryPopUp->itemData(0).toString());
}

QStringList GXShaderController::categoryNames() const
{
    QStringList library;
    const QDir shaders(GXWorkspace::shadersPath());
    // The custom folder is skipped here because it is appended below; otherwise it would be listed
    // twice.
    for (const QString& name : shaders.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(QLatin1Char('.')) && name != customCategory)
            library.append(name);
    std::sort(library.begin(), library.end(), [](const QString& a, const QString& b) {
        return StringAdditions::localizedIconsCaseInsensitiveCompare(a, b) < 0;
    });
    return library + QStringList{environmentCategory, customCategory};
}

// A name the pop-up does not hold falls back to the first entry. The active category is set before
// loading, since both the folder and the references are taken from it.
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
    // The user's folder may have changed since it was last shown.
    const bool force = chosen != m_activeCategory || chosen == customCategory;
    m_activeCategory = chosen;
    loadItems(force);
}

// Without force the list and icons are kept and only the marked row is brought up to date, which
// spares re-reading the folder on each refresh.
void GXShaderController::loadItems(bool force)
{
    if (force) {
        m_items.clear();
        const QString folder = GXWorkspace::pathToShadersForCategory(m_activeCategory);
        // An empty path has to be caught first, because QDir would take it for the current
        // directory.
        QStringList names = folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files);
        names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // Assigned before the loop because referenceForItem reads it. Grid row n is always entry n
        // of this list, so a file without an icon still gets its row.
        m_items = names;
        // Keeps current-row changes during the refill from reaching chooseBall and altering the
        // document.
        const QSignalBlocker blocker(m_grid);
        m_grid->clear();
        GXShaderCalculator& calculator = GXShaderCalculator::sharedShaderCalculator();
        for (int row = 0; row < m_items.size(); ++row) {
            const QString& name = m_items.at(row);
            const QString file = QDir(folder).filePath(name);
            QIcon icon;
            // Lists show the preview a ball keeps; balls are never rendered here.
            if (QFileInfo(name).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
                const Image miniature = calculator.getMiniImageForXmlFile(referenceForItem(row));
                if (!miniature.isNull())
                    icon = QIcon(QPixmap::fromImage(miniature.toQImage()));
            } else {
                icon = shaderBrowserPictureIcon(file);
            }
            auto* item = new QListWidgetItem(icon, StringAdditions::localizedString(QFileInfo(name).completeBaseName()));
            item->setToolTip(QFileInfo(name).completeBaseName());
            m_grid->addItem(item);
        }
    }
    selectLayersBall();
}

// A row out of range, including -1 for no current row, gives an empty string, which callers take
// as no choice. With category "Metal" and file "Gold.xml" the result is "Shaders/Metal/Gold.xml".
QString GXShaderController::referenceForItem(int row) const
{
    if (row < 0 || row >= m_items.size())
        return QString();
    const QString& name = m_items.at(row);
    if (m_activeCategory == environmentCategory)
        return QStringLiteral("Textures/") + environmentCategory + QLatin1Char('/') + name;
    if (m_activeCategory == customCategory) {
        const QString folder = GXPreferencesController::folderCustomShaders();
        const QString inData = QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Shaders/Custom"));
        // A custom folder pointed elsewhere is named by its absolute path.
        if (QFileInfo(folder).canonicalFilePath() != QFileInfo(inData).canonicalFilePath())
            return QDir(folder).filePath(name);
        return QStringLiteral("Shaders/Custom/") + name;
    }
    return QStringLiteral("Shaders/") + m_activeCategory + QLatin1Char('/') + name;
}

// Does nothing without a document, a selected layer or a valid row.
void GXShaderController::chooseBall(int row)
{
    GX3Document* document = m_styleController->document();
    const QList<GX3Layer*> layers = m_styleController->selectedLayers();
    const QString reference = referenceForItem(row);
    if (!document || layers.isEmpty() || reference.isEmpty())
        return;
    {
        // chooseBall can also be called directly, so it marks the row itself; unblocked, that
        // change would call it a second time.
        const QSignalBlocker blocker(m_grid);
        m_grid->setCurrentRow(row);
    }
    // Reads the grid's current row, so it must come after the row is set and before the shape is
    // taken. Pictures disable the pop-up and get shape 0; an index of -1 also becomes 0.
    updateShapePopUp();
    const int shape = m_shapePopUp->isEnabled() ? std::max(m_shapePopUp->currentIndex(), 0) : 0;
    // The four writes stay between the prepare and validate calls so that they form one undo step.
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
    const QString reference = referenceForItem(m_grid->currentRow());
    // A picture is recognised by its extension, or as an XML file that the calculator reports as
    // holding a custom image.
    const bool picture = !reference.isEmpty()
                         && (StringAdditions::hasImageExtention(reference)
                             || GXShaderCalculator::isCustomImageForXmlFile(reference));
    m_shapePopUp->setEnabled(!reference.isEmpty() && !picture);
}

// The grid marks the current layer's ball when its fill is shading.
void GXShaderController::selectLayersBall()
{
    const QSignalBlocker blocker(m_grid);
    // Cleared first, so a layer whose reference is not in the shown category leaves no row marked.
    m_grid->clearSelection();
    m_grid->setCurrentRow(-1);
    GX3Layer* layer = m_styleController->currentLayer();
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    if (style && style->fillType() == GX3StyleUnit2D::FillShading) {
        const QString current = style->shaderUnit()->pathToShaderFile();
        for (int row = 0; row < m_items.size(); ++row)
            if (referenceForItem(row) == current) {
                m_grid->setCurrentRow(row);
                break;
            }
        const QSignalBlocker shapeBlocker(m_shapePopUp);
        // Keeps the index within the three entries: a stored 7 shows as 2. For other fills the
        // pop-up keeps its last choice, which the next chosen ball will use.
        m_shapePopUp->setCurrentIndex(std::clamp(int(style->shaderUnit()->shaderShape()), 0, 2));
    }
    updateShapePopUp();
}

// The QPointer turns null when a parent destroys the widget, and deleting null does nothing. The
// child controls are plain pointers that die with the view, so the other methods need it alive.
GXShaderController::~GXShaderController()
{
    // The page may already have gone with the inspector's pane.
    delete m_view;
}

void GXShaderController::updateControls(bool force)
{
    Q_UNUSED(force);
    GX3Layer* layer = m_styleController->currentLayer();
    const bool shown = layer && layer->styleUnit2D();
    m_depthSlider->setEnabled(shown);
    m_categoryPopUp->setEnabled(shown);
    m_rotateSlider->setEnabled(shown && layer->styleUnit2D()->fillType() == GX3StyleUnit2D::FillShading);
    if (!shown)
        return;
    // The category of the layer's ball, when its fill is shading.
    GX3StyleUnit2D* style = layer->styleUnit2D();
    // "Shaders/Metal/Gold.xml" splits into three parts with the category in the middle. An
    // absolute path starts with an empty part, so it fails the test below and the shown category
    // stays.
    const QStringList parts = style->fillType() == GX3StyleUnit2D::FillShading
                                  ? style->shaderUnit()->pathToShaderFile().split(QLatin1Char('/'))
                                  : QStringList();
    // Both branches end in selectLayersBall, the first by way of loadItems, so the marked row is
    // refreshed either way.
    if (parts.size() == 3 && (parts.at(0) == QLatin1String("Shaders") || parts.at(0) == QLatin1String("Textures")))
        changeCategoryWithName(parts.at(1));
    else
        selectLayersBall();
    // Showing the layer's depth must not come back as the slider's action, which would write to
    // the document.
    const QSignalBlocker blocker(m_depthSlider);
    m_depthSlider->setDoubleValue(layer->styleUnit2D()->shaderUnit()->depth());
}

void GXShaderController::depthControls()
{
    GX3Document* document = m_styleController->document();
    const QList<GX3Layer*> layers = m_styleController->selectedLayers();
    if (!document || layers.isEmpty())
        return;
    document->prepareValidateViewAndControlsWithUndo();
    document->setValueWithKeyPathForLayersArray(m_depthSlider->doubleValue(),
                                                QStringLiteral("styleUnit2D.shaderUnit.depth"), layers);
    // Changing the depth also switches layers with another fill type to shading.
    document->setValueWithKeyPathForLayersArray(GX3StyleUnit2D::FillShading, QStringLiteral("styleUnit2D.fillType"),
                                                layers);
    document->validateViewAndControlsWithUndo();
    document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_FILL_TYPE")));
}
