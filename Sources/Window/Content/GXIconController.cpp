/*
 * Drives a category pop-up and a grid of thumbnails, from which a caller takes one shape or icon
 * as a GXSourceElement. Choosing a category runs selectCategPopUp(), which refills the grid from
 * the tag and represented object kept on the pop-up item and, as a rule, saves the row in the user
 * defaults. start() builds the widgets and the pop-up and restores that row. Opened folders and
 * files go through the defaults too, since loadPopUp() makes their category from the stored paths.
 * Adding or removing a custom shape changes the folder on disk first and then reloads the grid
 * from it.
 */
#include "Sources/Window/Content/GXIconController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/CollectionAdditions.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXSourceMatrix.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcIconPicker, "glyphex.window.icons")

constexpr int kIconPickerTagRole = Qt::UserRole + 1;
// Holds the folder path of a category, or the list of files for kTagRecentFiles. It is null for
// the basic shapes and for the open item.
constexpr int kIconPickerObjectRole = Qt::UserRole + 2;
// Both ends of the size slider. changeCellsSize() derives its step from them, so a wider range
// also makes each zoom click bigger.
constexpr int kIconPickerMinimumSide = 32;
constexpr int kIconPickerMaximumSide = 128;

// Rebuilds the grid whenever the scroll view's visible area changes width.
class GXIconPickerResizeWatcher : public QObject
{
public:
    GXIconPickerResizeWatcher(GXSourceMatrix* matrix, QObject* parent) : QObject(parent), m_matrix(matrix) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_matrix)
            m_matrix->rebildingCells();
        return QObject::eventFilter(watched, event);
    }

private:
    // The grid belongs to the scroll area and can go before this watcher does; a resize that comes
    // late then finds null instead of a dangling pointer.
    QPointer<GXSourceMatrix> m_matrix;
};

// A missing folder counts as empty. Hidden entries count as content, so a folder holding nothing
// but a hidden file is not empty.
bool iconPickerFolderIsEmpty(const QString& folder)
{
    const QDir dir(folder);
    return !dir.exists() || dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

} // namespace

// The defaults are kept as a plain pointer and not deleted here, so an object passed in has to
// outlive the controller.
GXIconController::GXIconController(UserDefaults* defaults, QObject* parent)
    : GXContentBrowserController(parent), m_defaults(defaults ? defaults : &GXWorkspace::userDefaults())
{
}

GXIconController::~GXIconController()
{
    // A parent widget may have deleted the page already. The QPointer is null in that case and the
    // delete does nothing.
    delete m_view;
}

// Builds the page once; while it exists, further calls return at once. Methods that need the
// widgets can therefore call this first without knowing whether start() has run.
void GXIconController::loadView()
{
    if (m_view)
        return;
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("IconView"));
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(m_view);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 6, 4, 6);
    topRow->setSpacing(2);
    m_popUp = new QComboBox(top);
    m_popUp->setObjectName(QStringLiteral("categPopUpButton"));
    // Never narrower than its longest category, as categories come, go and
    // change their titles: the zoom controls beside it give way instead.
    m_popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const auto fitCategories = [this] { m_popUp->setMinimumWidth(ControlAdditions::popUpWidthFittingItems(*m_popUp)); };
    // Listening to the model catches the new title set in addButton() as well as the items of
    // loadPopUp(). With the pop-up as context object, the connections end with it.
    connect(m_popUp->model(), &QAbstractItemModel::rowsInserted, m_popUp, fitCategories);
    connect(m_popUp->model(), &QAbstractItemModel::rowsRemoved, m_popUp, fitCategories);
    connect(m_popUp->model(), &QAbstractItemModel::dataChanged, m_popUp, fitCategories);
    topRow->addWidget(m_popUp, 1);
    m_zoomOut = new QToolButton(top);
    m_zoomOut->setObjectName(QStringLiteral("zoomOutButton"));
    m_zoomOut->setText(QStringLiteral("−"));
    m_zoomOut->setToolTip(tr("Smaller"));
    m_slider = new QSlider(Qt::Horizontal, top);
    m_slider->setRange(kIconPickerMinimumSide, kIconPickerMaximumSide);
    // Set before valueChanged is connected further down, so this first value does not resize the
    // grid. It matches the initial value of m_sideCells.
    m_slider->setValue(64);
    m_slider->setMaximumWidth(90);
    // In a narrow panel the slider gives way, down to nothing, so that the
    // category pop-up keeps room for its longest category and the zoom
    // buttons never lie over it.
    m_slider->setMinimumWidth(0);
    m_zoomIn = new QToolButton(top);
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setToolTip(tr("Larger"));
    for (QToolButton* button : {m_zoomOut, m_zoomIn})
        button->setFixedWidth(22);
    topRow->addWidget(m_zoomOut);
    topRow->addWidget(m_slider);
    topRow->addWidget(m_zoomIn);
    layout->addWidget(top);

    m_scroll = new QScrollArea(m_view);
    m_scroll->setObjectName(QStringLiteral("catalogScrollView"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not stretch the grid along with itself, so a change of the visible area
    // reaches the grid through the watcher installed below.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_matrix = new GXSourceMatrix();
    m_scroll->setWidget(m_matrix);
    m_scroll->viewport()->installEventFilter(new GXIconPickerResizeWatcher(m_matrix, m_scroll));
    layout->addWidget(m_scroll, 1);

    m_footer = new QWidget(m_view);
    m_footer->setObjectName(QStringLiteral("footerContainerView"));
    auto* footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(6, 3, 6, 3);
    m_addButton = new QPushButton(tr("Add"), m_footer);
    m_addButton->setToolTip(tr("Add the selected layer's outline to Custom Shapes"));
    m_removeButton = new QPushButton(tr("Remove"), m_footer);
    m_removeButton->setToolTip(tr("Move the selected custom shape to the Trash"));
    footerRow->addWidget(m_addButton);
    footerRow->addWidget(m_removeButton);
    footerRow->addStretch(1);
    layout->addWidget(m_footer);

    // QComboBox emits activated for a choice by the user, not for setCurrentIndex(). Code here can
    // thus move the current row without loading a category twice or opening the panel again.
    connect(m_popUp, qOverload<int>(&QComboBox::activated), this, [this](int index) { selectCategPopUp(index); });
    connect(m_matrix, &GXSourceMatrix::action, this, [this] { updateControls(); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { addButton(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeButton(); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { changeCellsSize(0); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { changeCellsSize(1); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { changeCellsSize(-1); });
    // An empty pop-up is what tells start() that the categories are still to be loaded.
    m_popUp->clear();
}

QWidget* GXIconController::view() const
{
    return m_view;
}

void GXIconController::setWindowController(QObject* controller)
{
    // An object that is not a GXWindowController becomes null here; addButton() then finds no
    // canvas and returns false.
    m_windowController = qobject_cast<GXWindowController*>(controller);
}

QObject* GXIconController::windowController() const
{
    return m_windowController;
}

void GXIconController::addCategory(const QString& title, int tag, const QVariant& represented)
{
    m_popUp->addItem(title);
    const int index = m_popUp->count() - 1;
    m_popUp->setItemData(index, tag, kIconPickerTagRole);
    m_popUp->setItemData(index, represented, kIconPickerObjectRole);
}

// Separators carry no tag, and their invalid variant converts to 0, the same value the plain
// folder categories have. -1 means there is no such row, or no pop-up yet.
int GXIconController::tagAt(int index) const
{
    return m_popUp && index >= 0 && index < m_popUp->count() ? m_popUp->itemData(index, kIconPickerTagRole).toInt() : -1;
}

QVariant GXIconController::representedObjectAt(int index) const
{
    return m_popUp && index >= 0 && index < m_popUp->count() ? m_popUp->itemData(index, kIconPickerObjectRole) : QVariant();
}

// Separators have an empty title and are skipped, as they would otherwise match tag 0. The first
// match wins, so the search is exact only for tags given to a single item; for 0 it stops at the
// first library folder, row 3.
int GXIconController::indexOfTag(int tag) const
{
    for (int i = 0; m_popUp && i < m_popUp->count(); ++i)
        if (tagAt(i) == tag && !m_popUp->itemText(i).isEmpty())
            return i;
    return -1;
}

// Rebuilds the pop-up from the disk and the defaults. The first item added to an empty combo box
// becomes current, so callers that want another row must set it afterwards. The saved category is
// a row position, so changing the order of the items here changes what an index already saved will
// open.
void GXIconController::loadPopUp()
{
    loadView();
    m_popUp->clear();
    addCategory(tr("Smart Shapes"), kTagBasicShapes, QVariant());
    const QString custom = GXWorkspace::folderCustomIcons();
    addCategory(iconPickerFolderIsEmpty(custom) ? tr("Custom Shapes...") : tr("Custom Shapes"), kTagCustomShapes, custom);
    m_popUp->insertSeparator(m_popUp->count());
    const QString shapesFolder = GXWorkspace::contentPath() + QStringLiteral("/Shapes/");
    addCategory(StringAdditions::localizedIconTableString(QStringLiteral("Stains")), 0, GXWorkspace::shapesPaintPath());
    addCategory(StringAdditions::localizedIconTableString(QStringLiteral("Watercolor")), kTagWatercolor,
                shapesFolder + QStringLiteral("Watercolor"));
    addCategory(StringAdditions::localizedIconTableString(QStringLiteral("Hand Drawn")), 0,
                GXWorkspace::shapesHanddrawnPath());
    addCategory(StringAdditions::localizedIconTableString(QStringLiteral("Badges")), 0,
                shapesFolder + QStringLiteral("Badges"));
    m_popUp->insertSeparator(m_popUp->count());

    struct Art
    {
        QString title;
        QString path;
    };
    // Rows 0 to 7 are taken by now: two categories, a separator, four library folders, a
    // separator. With three icon-art folders, these get rows 8 to 10, the next separator 11, and
    // the recent item, if there is one, 12.
    QList<Art> art;
    const QDir iconArt(iconartPath());
    for (const QString& name : iconArt.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        art.append({StringAdditions::localizedIconTableString(name), iconArt.filePath(name)});
    // The directory listing is ordered by folder name, but the pop-up shows localized titles,
    // whose order can differ.
    std::sort(art.begin(), art.end(),
              [](const Art& a, const Art& b) { return a.title.compare(b.title, Qt::CaseInsensitive) < 0; });
    for (const Art& folder : art)
        addCategory(folder.title, 0, folder.path);
    m_popUp->insertSeparator(m_popUp->count());

    // The folder or files the user opened, while they are still there.
    const QString folder = m_defaults->stringForKey(key_recentCustomFolder);
    // A stored folder takes precedence over stored files even when it has gone from the disk, and
    // then neither is offered. This is why openPanelDidEnd() removes one key whenever it writes
    // the other.
    if (m_defaults->objectForKey(key_recentCustomFolder).isValid()) {
        if (QDir::isAbsolutePath(folder) && StringAdditions::isFolder(folder))
            addCategory(QFileInfo(folder).fileName(), kTagRecentFolder, folder);
    } else {
        QStringList files;
        for (const QVariant& file : m_defaults->arrayForKey(key_recentCustomFiles))
            if (file.typeId() == QMetaType::QString && QDir::isAbsolutePath(file.toString())
                && QFileInfo::exists(file.toString()))
                files.append(file.toString());
        if (!files.isEmpty()) {
            // The category is named after the folder that holds the first file: /Art/Birds/owl.png
            // gives "Birds". A file directly under the root gives an empty name, hence the
            // fallback title.
            const QString parent = QFileInfo(QFileInfo(files.first()).absolutePath()).fileName();
            addCategory(parent.isEmpty() ? tr("Custom Folder") : parent, kTagRecentFiles, files);
        }
    }
    addCategory(StringAdditions::localizedIconTableString(QStringLiteral("Custom Folder...")), kTagOpen, QVariant());
}

void GXIconController::start()
{
    loadView();
    // Only a start with an empty pop-up loads the categories and restores the saved row. A later
    // start keeps the current row and just refills the grid.
    if (m_popUp->count() == 0) {
        loadPopUp();
        const qint64 index = m_defaults->integerForKey(key_recentCategoryIndex);
        // The folders may have changed since the row was saved, so it can be out of range or a
        // separator now. If it has become the open item, row 0 is taken instead: the open item has
        // no represented object, and the grid would show the basic shapes under its title.
        if (index >= 0 && index < m_popUp->count() && !m_popUp->itemText(int(index)).isEmpty())
            m_popUp->setCurrentIndex(tagAt(int(index)) == kTagOpen ? 0 : int(index));
    }
    layoutPanel();
    fillFromSelectedItem();
}

// Folders and files the user opened bypass loadMatrixForPath(), so they load as typeFinder
// whatever the folder is called. A null represented object turns into an empty path, which leads
// to the basic shapes.
void GXIconController::fillFromSelectedItem()
{
    const int index = m_popUp->currentIndex();
    const int tag = tagAt(index);
    const QVariant represented = representedObjectAt(index);
    if (tag == kTagRecentFolder)
        m_matrix->loadImagesForPath(represented.toString(), GXSourceMatrix::typeFinder);
    else if (tag == kTagRecentFiles)
        m_matrix->loadImageArray(represented.toStringList(), GXSourceMatrix::typeFinder);
    else
        loadMatrixForPath(represented.toString());
    m_matrix->rebildingCells();
}

// The loading type comes from the path alone, not from kTagWatercolor. Only the last path
// component is compared, with case, so renaming the library folder would change how its files are
// loaded.
void GXIconController::loadMatrixForPath(const QString& folder)
{
    loadView();
    if (folder.isEmpty())
        m_matrix->loadImagesForPath(QString(), GXSourceMatrix::typeBasicShapes);
    else if (QFileInfo(folder).fileName() == QLatin1String("Watercolor"))
        m_matrix->loadImagesForPath(folder, GXSourceMatrix::typeFinder);
    else
        m_matrix->loadImagesForPath(folder, GXSourceMatrix::typeIcons);
    m_matrix->rebildingCells();
}

void GXIconController::selectCategPopUp(int index)
{
    loadView();
    if (index < 0 || index >= m_popUp->count())
        return;
    m_popUp->setCurrentIndex(index);
    const int tag = tagAt(index);
    // The open item is never saved as the recent category, because openPanelDidEnd() needs the
    // earlier row to return to on Cancel.
    if (tag == kTagOpen) {
        showOpenPanel();
        return;
    }
    fillFromSelectedItem();
    // With no custom shapes yet, choosing their category tries at once to add the selected layer's
    // outline. The row is not saved in this case.
    if (tag == kTagCustomShapes && iconPickerFolderIsEmpty(GXWorkspace::folderCustomIcons()))
        addButton();
    else
        m_defaults->setInteger(index, key_recentCategoryIndex);
    layoutPanel();
    updateControls();
}

void GXIconController::showOpenPanel()
{
    if (m_openPanel) {
        m_openPanel(this);
        return;
    }
    QStringList patterns;
    for (const QString& type : ImageAdditions::imageFileTypesEx())
        patterns.append(QStringLiteral("*.") + type);
    // The answer may come after the controller has been deleted; the QPointer is null then and the
    // answer is dropped.
    QPointer<GXIconController> self(this);
    GXFolderChooser::open(m_view, GXFolderChooser::Mode::FolderOrFiles,
                          tr("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))), [self](const QStringList& chosen) {
                              if (self)
                                  self->openPanelDidEnd(chosen);
                          });
}

void GXIconController::openPanelDidEnd(const QStringList& chosen)
{
    loadView();
    if (chosen.isEmpty()) {
        // Only the pop-up has to be set back: selectCategPopUp() returned before it touched the
        // grid, which still shows the earlier category.
        const qint64 index = m_defaults->integerForKey(key_recentCategoryIndex);
        if (index >= 0 && index < m_popUp->count())
            m_popUp->setCurrentIndex(int(index));
        return;
    }
    if (chosen.size() == 1 && StringAdditions::isFolder(chosen.first())) {
        const QString folder = QFileInfo(chosen.first()).absoluteFilePath();
        m_matrix->loadImagesForPath(folder, GXSourceMatrix::typeFinder);
        m_matrix->rebildingCells();
        m_defaults->removeObjectForKey(key_recentCustomFiles);
        m_defaults->setObject(folder, key_recentCustomFolder);
        // loadPopUp() reads the keys written just above, so it has to follow them. It also resets
        // the current row, so the new category is looked up by its tag afterwards and saved under
        // its new position.
        loadPopUp();
        const int index = indexOfTag(kTagRecentFolder);
        m_popUp->setCurrentIndex(index);
        m_defaults->setInteger(index, key_recentCategoryIndex);
    } else {
        QStringList absolute;
        for (const QString& item : chosen)
            absolute.append(QFileInfo(item).absoluteFilePath());
        const QStringList files =
            CollectionAdditions::listFilesWithExtensions(absolute, ImageAdditions::imageFileTypesEx(), false);
        m_matrix->loadImageArray(files, GXSourceMatrix::typeFinder);
        m_defaults->setObject(QVariant(absolute), key_recentCustomFiles);
        m_defaults->removeObjectForKey(key_recentCustomFolder);
        loadPopUp();
        const int index = indexOfTag(kTagRecentFiles);
        m_popUp->setCurrentIndex(index);
        m_defaults->setInteger(index, key_recentCategoryIndex);
    }
    layoutPanel();
    updateControls();
}

// Follows the chain from window to canvas, selected layer, data source and outlines, and joins the
// outlines into a single path. A missing link or an empty outline ends quietly with false; only
// trouble with saving is reported.
bool GXIconController::addButton()
{
    GXView* canvas = m_windowController ? m_windowController->editView() : nullptr;
    GX3Layer* layer = canvas ? canvas->selectedLayer() : nullptr;
    GX3DataSource* source = layer ? layer->dataSource() : nullptr;
    const auto outlines = source ? source->bezierPathArray() : nullptr;
    const std::optional<BezierPath> outline = outlines ? outlines->unionPath() : std::nullopt;
    if (!outline || outline->isEmpty())
        return false;
    const QByteArray pdf = BezierPathGlyphexAdditional::pdfData(*outline);
    if (pdf.isEmpty())
        return false;
    const QString folder = GXWorkspace::folderCustomIcons();
    const QVariant last = m_defaults->objectForKey(key_customIconLastIndex);
    // Numbering goes on after the last saved index: 4 gives 5, while no saved value, or a negative
    // one, gives 1. The search starts there and returns the number it settled on in `used`.
    const quint64 start = last.isValid() ? quint64(std::max<qint64>(0, m_defaults->integerForKey(key_customIconLastIndex))) + 1 : 1;
    quint64 used = 0;
    const QString path =
        StringAdditions::nextMatchingFilenameForIndex(folder + QStringLiteral("/Custom Icon.pdf"), start, &used);
    // QSaveFile does not create missing folders, so the folder must exist before the file is
    // opened.
    if (path.isEmpty() || !StringAdditions::createDirectoriesWithAttributes(folder)) {
        reportFailure(tr("The custom shape could not be saved."));
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() puts in place. The order of the
    // conditions keeps commit() from running after a short write, so no half-written shape appears
    // in the folder.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        reportFailure(tr("The custom shape could not be saved: %1").arg(file.errorString()));
        return false;
    }
    const int index = indexOfTag(kTagCustomShapes);
    if (index >= 0)
        m_popUp->setItemText(index, tr("Custom Shapes"));
    m_matrix->loadImagesForPath(folder, GXSourceMatrix::typeIcons);
    m_matrix->rebildingCells();
    updateControls();
    // Stored only after the file has been committed, so a failed attempt does not use up a number.
    m_defaults->setInteger(qint64(used), key_customIconLastIndex);
    return true;
}

void GXIconController::removeButton()
{
    GXSourceCell* cell = m_matrix ? m_matrix->selectedCell() : nullptr;
    if (!cell || cell->iconPath().isEmpty())
        return;
    const QString folder = GXWorkspace::folderCustomIcons();
    const QString path = cell->iconPath();
    // The selected cell can belong to another category, so its path must lie inside the custom
    // folder. Comparing canonical paths also refuses the folder itself, even when it is reached
    // through a link.
    if (!ApplicationFolders::isInside(folder, path) || QFileInfo(path).canonicalFilePath() == QFileInfo(folder).canonicalFilePath()) {
        reportFailure(tr("Only custom shapes can be removed."));
        return;
    }
    const Result<QString> moved = StringAdditions::moveFileToUserTrash(path);
    if (!moved)
        reportFailure(tr("\"%1\" could not be moved to the Trash: %2").arg(QFileInfo(path).fileName(), moved.error()));
    // Runs after a failed move as well, so the grid shows what is really in the folder.
    m_matrix->loadImagesForPath(folder, GXSourceMatrix::typeIcons);
    m_matrix->rebildingCells();
    updateControls();
}

// Each failure is logged; a reporter, when set, replaces the message box. open() returns at once,
// so the box lives on the heap and deletes itself when closed.
void GXIconController::reportFailure(const QString& message)
{
    qCWarning(lcIconPicker).noquote() << message;
    if (m_reportFailure) {
        m_reportFailure(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Custom Shapes"), message, QMessageBox::Ok, m_view);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Shows the footer for the custom shapes only, judged by the pop-up's current row, so it has to be
// called after that row changes.
void GXIconController::layoutPanel()
{
    if (!m_footer)
        return;
    m_footer->setVisible(tagAt(m_popUp->currentIndex()) == kTagCustomShapes);
}

void GXIconController::updateControls()
{
    if (m_removeButton)
        m_removeButton->setEnabled(m_matrix && m_matrix->selectedCell());
}

void GXIconController::setThumbnailSize(double value)
{
    const int side = int(std::lround(value));
    m_sideCells = side;
    // Rebuilding the grid is skipped when the rounded side is the one it already has. The grid
    // must exist by now, so loadView() comes first.
    if (side != int(std::lround(m_matrix->cellSize().width())))
        setSourceMatrixSide(side);
}

void GXIconController::setSourceMatrixSide(int side)
{
    m_matrix->setCellSize(QSizeF(side, side));
    m_matrix->rebildingCells();
}

void GXIconController::changeCellsSize(int direction)
{
    loadView();
    if (direction == 0) {
        setThumbnailSize(m_slider->value());
        return;
    }
    // The range of 96 makes a step of 6.4. From 64, zooming in gives 70.4, kept as 70, and zooming
    // out gives 57.6, kept as 58; from 125, zooming in gives 131.4, clamped to 128.
    const double step = double(m_slider->maximum() - m_slider->minimum()) / 15;
    double value = m_slider->value() + direction * step;
    value = std::clamp(value, double(m_slider->minimum()), double(m_slider->maximum()));
    setThumbnailSize(value);
    // Without the blocker, moving the slider would emit valueChanged and run changeCellsSize(0)
    // for a size that has just been applied.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(value)));
}

std::optional<GXSourceElement> GXIconController::selectedElement()
{
    GXSourceCell* cell = m_matrix ? m_matrix->selectedCell() : nullptr;
    if (!cell)
        return std::nullopt;
    const QString path = cell->iconPath();
    // A cell without a file is identified by its title. Files in the two custom folders keep their
    // full path, others their short path; when that is empty, the element is still returned, with
    // a null value.
    if (path.isEmpty())
        return GXSourceElement(header(), cell->title());
    if (ApplicationFolders::isInside(GXWorkspace::folderCustomIcons(), path)
        || ApplicationFolders::isInside(GXPreferencesController::folderCustomTextIcons(), path))
        return GXSourceElement(header(), path);
    const QString shortPath = cell->shortIconPath();
    return GXSourceElement(header(), shortPath.isEmpty() ? QVariant() : QVariant(shortPath));
}
