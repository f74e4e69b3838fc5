/*
 * Shows the style packages of a chosen folder as a flow of thumbnails and lets the user pick, drag
 * out, add and delete them. loadView() builds the widgets and has to run before the calls that use
 * the pop-up and the list. A chosen folder fills m_templateItems, and the list rows follow in the
 * same order, so a row number is also an index into the items. Thumbnails come later: the delegate
 * asks for a missing one while painting, the loader reads it, and the result goes into a
 * process-wide cache before a repaint. Styles made from the open document and from dropped layers
 * are both saved by addDocument().
 */
#include "Sources/Window/Content/GXTemplatesController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QImageReader>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcTemplatesPage, "glyphex.window.templates")

namespace pb = GXPasteboardTypes;

const QStringList kTemplateExtensions{QStringLiteral("gyxstyle"), QStringLiteral("gyx3"), QStringLiteral("gyx4")};
// The path role holds a folder on a pop-up entry and a package on a list row. A list row without a
// path is drawn as plain text.
constexpr int kTemplatesPathRole = Qt::UserRole + 1;
constexpr int kTemplatesTagRole = Qt::UserRole + 2;

bool isTemplatePackage(const QString& path)
{
    // Only the name is tested, so folders and files both pass: "Blue.v2.GYXSTYLE" has the suffix
    // "gyxstyle" and is accepted.
    return kTemplateExtensions.contains(QFileInfo(path).suffix().toLower());
}

// Thumbnails decoded once per package ("folder:name"), kept for the process
// so that scrolling and reloading reuse them.
QHash<QString, QImage>& templateThumbnailCache()
{
    // The hash has no lock. The loader's work function therefore only reads the file and returns
    // the picture, and storing it is left to the callback.
    static QHash<QString, QImage> cache;
    return cache;
}

QString templateThumbnailKey(const QString& packagePath)
{
    const QFileInfo info(packagePath);
    // "/a/Cards/Blue.gyxstyle" gives "Cards:Blue.gyxstyle".
    return QStringLiteral("%1:%2").arg(info.dir().dirName(), info.fileName());
}

// Reads a package's thumbnail, decoded at most at `size`; any thread.
QImage readTemplateThumbnail(const QString& packagePath, const QSize& size)
{
    const QString thumbnail = GXTemplatesController::thumbnailPathForTemplate(packagePath);
    if (thumbnail.isEmpty())
        return QImage();
    return GXThumbnailLoader::readScaledPicture(thumbnail, size);
}

// The cached thumbnail, read now when it is not there yet (the drag image).
QImage templateThumbnail(const QString& packagePath)
{
    const QString name = templateThumbnailKey(packagePath);
    QHash<QString, QImage>& cache = templateThumbnailCache();
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    const QImage picture = readTemplateThumbnail(packagePath, QSize());
    // A null picture is stored too, so a package without a thumbnail is not looked up again at the
    // next drag.
    cache.insert(name, picture);
    return picture;
}

// Draws a template's thumbnail, read when the item first shows, or its
// name when it has none.
class GXTemplatesItemDelegate : public QStyledItemDelegate
{
public:
    using Request = std::function<void(const QString& path, const QSize& size)>;
    GXTemplatesItemDelegate(Request request, QObject* parent)
        : QStyledItemDelegate(parent), m_request(std::move(request))
    {
    }

    // An item is in one of three states: not in the cache (asked for now), cached as null (the
    // name is drawn) or cached with a picture.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString path = index.data(kTemplatesPathRole).toString();
        // The "More Templates..." row has no path and is left to the standard drawing.
        if (path.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const auto found = templateThumbnailCache().constFind(templateThumbnailKey(path));
        if (found == templateThumbnailCache().constEnd()) {
            // Until the thumbnail arrives: a faint box of the item's size.
            painter->fillRect(QRectF(option.rect).adjusted(2, 2, -2, -2), QColor(128, 128, 128, 40));
            // The request is repeated on each repaint until the picture is there;
            // requestThumbnail() drops the repeats.
            m_request(path, option.rect.size());
            return;
        }
        const QImage picture = *found;
        if (picture.isNull()) {
            painter->drawText(option.rect, Qt::AlignCenter, QFileInfo(path).completeBaseName());
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The item's size hint comes from the thumbnail's own proportions, so the picture can fill
        // the rect without a separate aspect fit.
        painter->drawImage(QRectF(option.rect).adjusted(2, 2, -2, -2), picture);
        painter->restore();
    }

private:
    Request m_request;
};

// The list of templates: a flow of thumbnails that drags templates out and
// takes layers dropped in (while the page lets it).
class GXTemplatesListWidget : public QListWidget
{
public:
    explicit GXTemplatesListWidget(GXTemplatesController* owner, QWidget* parent)
        : QListWidget(parent), m_owner(owner)
    {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setSpacing(0);
        // Rows differ in height, as each follows its template's proportions; uniform sizes would
        // lay them all out like the first.
        setUniformItemSizes(false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // This has to come after setMovement(), because Static movement switches dragging and
        // dropping off in a QListView.
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(false);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }

    // Set by updateControls(), and true only while My Styles is the chosen category.
    bool acceptsLayers = false;

protected:
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem* item = currentItem();
        if (!item)
            return;
        const int index = row(item);
        const QRect frame = visualItemRect(item);
        const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        // The grab point as fractions of the item, x from the left and y from the bottom. In a 100
        // × 50 frame at (10, 20), a cursor at (35, 30) gives 0.25 and 1 - 10/50 = 0.8. An empty
        // frame counts as grabbed in the middle, which also avoids a division by zero.
        const QPointF grab(frame.width() > 0 ? double(at.x() - frame.x()) / frame.width() : 0.5,
                           frame.height() > 0 ? 1 - double(at.y() - frame.y()) / frame.height() : 0.5);
        QMimeData* data = m_owner->dragDataForIndex(index, grab);
        // Null comes back for the "More Templates..." row and for a package that cannot be read;
        // no drag starts then.
        if (!data)
            return;
        auto* drag = new QDrag(this);
        // The drag object takes ownership of the data.
        drag->setMimeData(data);
        const QImage thumbnail = templateThumbnail(item->data(kTemplatesPathRole).toString());
        if (!thumbnail.isNull())
            drag->setPixmap(QPixmap::fromImage(thumbnail.scaled(frame.size(), Qt::KeepAspectRatio)));
        // A copy, wherever it lands: dragging a template out never removes it.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }

    bool acceptable(const QDropEvent* event) const
    {
        // The source test keeps a template dragged within this list from being saved again as a
        // new style.
        return acceptsLayers && event->source() != this && event->mimeData()
               && event->mimeData()->hasFormat(pb::GlyphexLayerPBoardType);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (acceptable(event))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (acceptable(event))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (acceptable(event) && m_owner->acceptDrop(*event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    // Not owned. The controller's destructor deletes the view that holds this list.
    GXTemplatesController* m_owner;
};

// The archive of a template package, read through the document's checks.
QVariantMap templateArchive(const QString& packagePath)
{
    const Result<GX3Document::PackageContents> contents =
        GX3Document::readPackageContents(packagePath, GX3Document::documentType);
    if (!contents) {
        // A failure is only logged. Callers see an empty map and must treat it as a package
        // without contents.
        qCWarning(lcTemplatesPage).noquote() << QStringLiteral("Template \"%1\": %2").arg(packagePath, contents.error());
        return {};
    }
    return contents->dictionary;
}

} // namespace

GXTemplatesController::GXTemplatesController(UserDefaults* defaults, QObject* parent)
    : GXContentBrowserController(parent), m_defaults(defaults ? defaults : &GXWorkspace::userDefaults())
{
}

GXTemplatesController::~GXTemplatesController()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    // loadView() creates the view without a parent, so it is freed here.
    delete m_view;
}

QWidget* GXTemplatesController::view() const
{
    return m_view;
}

void GXTemplatesController::setWindowController(QObject* controller)
{
    // An object of another class leaves the pointer null, and addTemplate() then has no document
    // to save from.
    m_windowController = qobject_cast<GXWindowController*>(controller);
}

QObject* GXTemplatesController::windowController() const
{
    return m_windowController;
}

void GXTemplatesController::loadView()
{
    // A repeated call does nothing, which lets addTemplate() call this first without checking.
    if (m_isLoaded)
        return;
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("TemplatesView"));
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QWidget(m_view);
    m_top = top;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 6, 6, 6);
    m_popUp = new QComboBox(top);
    topRow->addWidget(m_popUp, 1);
    layout->addWidget(top);
    m_bar = new QWidget(m_view);
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(6, 0, 6, 3);
    m_addButton = new QPushButton(tr("Add"), m_bar);
    m_addButton->setToolTip(tr("Save the design as a new style in My Styles"));
    m_deleteButton = new QPushButton(tr("Delete"), m_bar);
    m_deleteButton->setToolTip(tr("Move the selected style to the Trash"));
    barRow->addWidget(m_addButton);
    barRow->addWidget(m_deleteButton);
    barRow->addStretch(1);
    layout->addWidget(m_bar);
    auto* list = new GXTemplatesListWidget(this, m_view);
    // A view does not take ownership of its delegate, so the list is made its parent.
    list->setItemDelegate(new GXTemplatesItemDelegate(
        [this](const QString& path, const QSize& size) { requestThumbnail(path, size); }, list));
    m_list = list;
    layout->addWidget(m_list, 1);

    // The user's own templates decide, once, whether the page offers its
    // top area and editing bar.
    const QDir mine(GXWorkspace::getSandboxCustomStylesPath());
    m_customStyles = false;
    for (const QString& name : mine.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        m_customStyles = m_customStyles || isTemplatePackage(name);
    loadCategories();
    qint64 index = 0;
    // The remembered category is used only when the user has own styles; otherwise the page starts
    // on the first entry.
    if (m_customStyles && m_defaults->objectForKey(key_recentCategoryIndex).isValid())
        index = std::max<qint64>(0, m_defaults->integerForKey(key_recentCategoryIndex));
    // Folders may have gone since the index was stored: 9 with five entries becomes 4. The pop-up
    // holds at least "My Styles", so the result is not negative.
    index = std::min<qint64>(index, m_popUp->count() - 1);
    // An entry without text is the separator, which cannot be a category. With three folders it
    // sits at index 3, and a stored 3 becomes 2.
    if (m_popUp->itemText(int(index)).isEmpty() && index > 0)
        --index;
    m_popUp->setCurrentIndex(int(index));
    chooseTemplatesAtPath(currentFolderPath());

    // activated comes only from the user's choice, so setCurrentIndex() calls in this class
    // neither reload the list nor change the remembered category.
    connect(m_popUp, qOverload<int>(&QComboBox::activated), this, [this](int index) { categoryPopUp(index); });
    // The pick hangs on the click and not on the selection, so moving through the list by keyboard
    // only refreshes the buttons.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectItemAtIndex(m_list->row(item)); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateControls(); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { addTemplate(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteTemplate(); });
    m_isLoaded = true;
    updateControls();
}

void GXTemplatesController::loadCategories()
{
    m_popUp->clear();
    const QDir library(GXWorkspace::styleTemplatePath());
    QStringList folders = library.exists() ? library.entryList(QDir::Dirs | QDir::NoDotAndDotDot) : QStringList();
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : folders) {
        m_popUp->addItem(StringAdditions::localizedString(name));
        // The entry shows the localized name, while the path keeps the name on disk.
        m_popUp->setItemData(m_popUp->count() - 1, library.filePath(name), kTemplatesPathRole);
        m_popUp->setItemData(m_popUp->count() - 1, 0, kTemplatesTagRole);
    }
    // The separator counts as an entry: with three folders "My Styles" is at index 4, and without
    // folders it is at 0.
    if (!folders.isEmpty())
        m_popUp->insertSeparator(m_popUp->count());
    m_popUp->addItem(tr("My Styles"));
    m_popUp->setItemData(m_popUp->count() - 1, GXWorkspace::getSandboxCustomStylesPath(), kTemplatesPathRole);
    m_popUp->setItemData(m_popUp->count() - 1, kTagMyStyles, kTemplatesTagRole);
}

int GXTemplatesController::tagAt(int index) const
{
    return m_popUp && index >= 0 && index < m_popUp->count() ? m_popUp->itemData(index, kTemplatesTagRole).toInt() : -1;
}

int GXTemplatesController::indexOfTag(int tag) const
{
    // The separator has no tag, and tagAt() reads that as 0, the same as a library folder.
    // Skipping entries without text keeps it from being found.
    for (int i = 0; m_popUp && i < m_popUp->count(); ++i)
        if (!m_popUp->itemText(i).isEmpty() && tagAt(i) == tag)
            return i;
    return -1;
}

QString GXTemplatesController::currentFolderPath() const
{
    return m_popUp ? m_popUp->currentData(kTemplatesPathRole).toString() : QString();
}

void GXTemplatesController::loadTemplatesAtPath(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    // An empty path needs its own test, because QDir would take it as the current directory and
    // list that.
    if (!folder.isEmpty() && dir.exists())
        for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (isTemplatePackage(name))
                names.append(name);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Only the paths change here. The visible rows stay as they were until reloadList(), so the
    // two calls belong together, as in chooseTemplatesAtPath().
    m_templateItems.clear();
    for (const QString& name : names)
        m_templateItems.append(dir.filePath(name));
}

QString GXTemplatesController::thumbnailPathForTemplate(const QString& packagePath)
{
    return GXWorkspace::previewNamed(QStringLiteral("Thumbnail"), packagePath);
}

QSizeF GXTemplatesController::itemSizeForTemplate(const QString& packagePath)
{
    QSizeF size;
    const QString thumbnail = thumbnailPathForTemplate(packagePath);
    if (!thumbnail.isEmpty()) {
        QImageReader reader(thumbnail);
        // Asks for the dimensions without decoding the picture. An unreadable file gives an
        // invalid size, which counts as empty below.
        size = reader.size();
    }
    // This way opens the whole package, so it is taken only when the thumbnail gave no size.
    if (size.isEmpty()) {
        const QVariantMap archive = templateArchive(packagePath);
        size = GeometryStrings::sizeFromString(archive.value(GX3Document::key_documentSize).toString());
    }
    // The stored text may give useless numbers. NaN passes isEmpty(), hence the separate finite
    // tests; a square is used instead.
    if (size.isEmpty() || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return QSizeF(kItemWidth, kItemWidth);
    // The width is fixed and the height follows: a 400 × 100 picture gets a height of a quarter of
    // kItemWidth, rounded to a whole number.
    return QSizeF(kItemWidth, std::round(kItemWidth * size.height() / size.width()));
}

bool GXTemplatesController::hasThumbnailForTemplate(const QString& packagePath)
{
    // True means the read has finished, not that a picture exists: a null entry counts as well.
    return templateThumbnailCache().contains(templateThumbnailKey(packagePath));
}

void GXTemplatesController::requestThumbnail(const QString& packagePath, const QSize& size)
{
    // A package is asked for once per filling of the list; reloadList() empties the set.
    if (m_requestedThumbnails.contains(packagePath))
        return;
    m_requestedThumbnails.insert(packagePath);
    // A list refilled since skips the work without reading the file.
    m_thumbnailLoader.load([packagePath, size] { return readTemplateThumbnail(packagePath, size); },
                           [this, packagePath](const QImage& picture) {
                               templateThumbnailCache().insert(templateThumbnailKey(packagePath), picture);
                               // The repaint makes the delegate look into the cache again, so the
                               // faint box gives way to the picture or the name.
                               if (m_list)
                                   m_list->viewport()->update();
                           });
}

bool GXTemplatesController::waitForThumbnails(int timeoutMs)
{
    return m_thumbnailLoader.waitForAll(timeoutMs);
}

void GXTemplatesController::reloadList()
{
    // Pending loads of the old rows are dropped first, and then the record of requests is cleared.
    // If the record stayed, a package whose load was dropped could not be asked for again and
    // would remain a faint box.
    m_thumbnailLoader.renew();
    m_requestedThumbnails.clear();
    m_list->clear();
    for (const QString& path : std::as_const(m_templateItems)) {
        // Passing the list to the constructor appends the row at once, which keeps rows and
        // m_templateItems in step.
        auto* item = new QListWidgetItem(m_list);
        const QSizeF size = itemSizeForTemplate(path);
        item->setSizeHint(size.toSize());
        // The thumbnail is drawn by the delegate when the item shows.
        item->setToolTip(QFileInfo(path).completeBaseName());
        item->setData(kTemplatesPathRole, path);
    }
    m_list->setIconSize(QSize(int(kItemWidth), int(kItemWidth)));
    // This extra row follows the templates at index m_templateItems.size(), where
    // selectItemAtIndex() looks for it.
    if (tagAt(m_popUp->currentIndex()) != kTagMyStyles) {
        auto* more = new QListWidgetItem(tr("More Templates..."), m_list);
        more->setTextAlignment(Qt::AlignCenter);
        more->setSizeHint(QSize(int(kItemWidth), 60));
        QFont font = more->font();
        font.setPointSize(15);
        more->setFont(font);
        more->setData(kTemplatesTagRole, 100);
    }
}

void GXTemplatesController::chooseTemplatesAtPath(const QString& folder)
{
    // The order matters: the rows are built from the paths just loaded, and the buttons depend on
    // the current row of the new list.
    loadTemplatesAtPath(folder);
    reloadList();
    updateControls();
}

void GXTemplatesController::categoryPopUp(int index)
{
    if (index < 0 || index >= m_popUp->count())
        return;
    m_popUp->setCurrentIndex(index);
    chooseTemplatesAtPath(currentFolderPath());
    // The position is stored, not the folder's name, and it counts the separator. loadView()
    // limits it when it is read back.
    m_defaults->setInteger(index, key_recentCategoryIndex);
}

void GXTemplatesController::selectItemAtIndex(int index)
{
    // With five templates, indexes 0 to 4 post a pick. Index 5 is the extra row and asks for more
    // templates, except in My Styles, which has no such row.
    if (index >= 0 && index < m_templateItems.size()) {
        m_list->setCurrentRow(index);
        QVariantMap info{{GXContentReplacement::key_dataType, QStringLiteral("Template")},
                         {GXContentReplacement::key_filenames, QStringList{m_templateItems[index]}}};
        // The list's window goes along as the object, so an observer can tell which window the
        // pick was made in.
        NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification,
                                                 m_list->window(), info);
    } else if (index == m_templateItems.size() && tagAt(m_popUp->currentIndex()) != kTagMyStyles) {
        emit moreTemplatesRequested(0);
    }
    updateControls();
}

QString GXTemplatesController::addTemplate()
{
    loadView();
    const int mine = indexOfTag(kTagMyStyles);
    // addDocument() saves into the folder shown, so the page has to switch to My Styles before
    // saving.
    if (tagAt(m_popUp->currentIndex()) != kTagMyStyles && mine >= 0) {
        m_popUp->setCurrentIndex(mine);
        chooseTemplatesAtPath(currentFolderPath());
    }
    GX3Document* current = m_windowController ? m_windowController->document() : nullptr;
    // An empty path tells the caller that no style was saved.
    if (!current || current->layers().empty())
        return QString();
    QList<GX3Layer*> layers;
    for (const auto& layer : current->layers())
        layers.append(layer.get());
    const QRectF extent = GX3Document::extentBoundsForLayers(layers);
    GX3Document copy;
    // The new canvas is just as large as the area the layers cover, whatever the size of the open
    // document.
    copy.setSize(extent.size());
    for (GX3Layer* layer : std::as_const(layers)) {
        // Each layer is copied through its archive, so the shift below does not move the layer in
        // the open document. One that cannot be read back is left out.
        auto read = std::make_shared<GX3Layer>();
        if (!read->deserialize(layer->serialize(), GXEnvironment::buildVersion()))
            continue;
        // With the extent starting at (40, 30), a layer at (50, 70) moves to (10, 40).
        read->setOriginPoint(read->originPoint() - extent.topLeft());
        copy.addLayer(read);
    }
    copy.setGroupSelections(current->groupSelections());
    copy.setShouldSavePreview(true);
    return addDocument(copy);
}

QString GXTemplatesController::addDocument(GX3Document& document)
{
    GX3Document::PackageOptions options;
    options.preview = false;
    const Result<FileWrapper> package = document.fileWrapperOfType(GX3Document::documentType, options);
    if (!package) {
        reportFailure(QStringLiteral("Add Template: %1").arg(package.error()));
        return QString();
    }
    const QString folder = currentFolderPath();
    // A failure here is only logged; the write below then fails and reports it to the user.
    if (!StringAdditions::createDirectoriesWithAttributes(folder))
        qCWarning(lcTemplatesPage).noquote() << QStringLiteral("Add Template: the folder \"%1\" cannot be created").arg(folder);
    const QVariant last = m_defaults->objectForKey(key_customTemplateLastIndex);
    // Numbering goes on after the last number used: a stored 7 starts at 8. With nothing stored,
    // or a negative value, it starts at 1.
    const quint64 start =
        last.isValid() ? quint64(std::max<qint64>(0, m_defaults->integerForKey(key_customTemplateLastIndex))) + 1 : 1;
    quint64 used = 0;
    const QString path =
        StringAdditions::nextMatchingFilenameForIndex(folder + QStringLiteral("/Template.gyxstyle"), start, &used);
    const Status written = path.isEmpty() ? Status::failure(QStringLiteral("no free name")) : package->writeToPath(path);
    if (!written) {
        reportFailure(QStringLiteral("Add Template: %1").arg(written.error()));
        return QString();
    }
    m_customStyles = true;
    // The reload brings the new package into the list, so it has to follow the write.
    chooseTemplatesAtPath(folder);
    m_list->scrollToBottom();
    // The number is stored only after a successful write, so a failed attempt does not use one up.
    m_defaults->setInteger(qint64(used), key_customTemplateLastIndex);
    return path;
}

// The result says whether the drop was taken, not whether a style was saved: unreadable or empty
// layer data also gives true.
bool GXTemplatesController::acceptDrop(const QMimeData& data)
{
    if (!data.hasFormat(pb::GlyphexLayerPBoardType))
        return false;
    PropertyList::Limits limits;
    // The size limit is handed to the reader, so it applies to the dropped data before any layer
    // is built.
    limits.maxBytes = GXView::kMaxPastePayloadBytes;
    const Result<QVariant> read = PropertyList::read(data.data(pb::GlyphexLayerPBoardType), limits);
    if (!read || read->typeId() != QMetaType::QVariantList) {
        reportFailure(tr("The dropped layers cannot be read."));
        return true;
    }
    std::vector<std::shared_ptr<GX3Layer>> layers;
    QList<GX3Layer*> pointers;
    for (const QVariant& archive : read->toList()) {
        // Entries that are not maps, or that do not read as a layer, are skipped and the remaining
        // ones are still saved.
        if (archive.typeId() != QMetaType::QVariantMap)
            continue;
        auto layer = std::make_shared<GX3Layer>();
        if (!layer->deserialize(archive.toMap()))
            continue;
        // The plain pointer must be taken before the move, which leaves the shared pointer empty.
        // The vector keeps the layers alive while the extent is measured.
        pointers.append(layer.get());
        layers.push_back(std::move(layer));
    }
    if (layers.empty())
        return true;
    const QRectF extent = GX3Document::extentBoundsForLayers(pointers);
    GX3Document document;
    document.setSize(extent.size());
    for (auto& layer : layers) {
        // These layers were just read from the drop and belong to nobody else, so they are shifted
        // in place, unlike the copies in addTemplate().
        layer->setOriginPoint(layer->originPoint() - extent.topLeft());
        document.addLayer(layer);
    }
    // The returned path is not needed; addDocument() reports its own failures.
    addDocument(document);
    return true;
}

void GXTemplatesController::deleteTemplate()
{
    QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    const int index = item ? m_list->row(item) : -1;
    // Nothing is asked unless a template row is current and My Styles is shown.
    if (index < 0 || index >= m_templateItems.size() || tagAt(m_popUp->currentIndex()) != kTagMyStyles)
        return;
    const QString path = m_templateItems[index];
    const QString question = tr("Move the style \"%1\" to the Trash?").arg(QFileInfo(path).completeBaseName());
    bool yes = false;
    // A set m_ask replaces the message box and its answer decides alone.
    if (m_ask)
        yes = m_ask(question);
    else
        yes = QMessageBox::question(m_view, tr("Delete Style"), question) == QMessageBox::Yes;
    if (yes)
        deleteTemplateAtPath(path);
}

bool GXTemplatesController::deleteTemplateAtPath(const QString& path)
{
    const QString folder = GXWorkspace::getSandboxCustomStylesPath();
    // The package must lie directly in My Styles: one in a subfolder such as "Old/A.gyxstyle" is
    // refused. Comparing canonical paths resolves symbolic links first.
    if (!ApplicationFolders::isInside(folder, path) || QFileInfo(path).dir().canonicalPath() != QDir(folder).canonicalPath()) {
        reportFailure(tr("Only styles in My Styles can be deleted."));
        return false;
    }
    const Result<QString> moved = StringAdditions::moveFileToUserTrash(path);
    if (!moved) {
        reportFailure(tr("\"%1\" could not be moved to the Trash: %2").arg(QFileInfo(path).fileName(), moved.error()));
        return false;
    }
    // Reloads the category on show, which need not be My Styles when this is called directly.
    chooseTemplatesAtPath(currentFolderPath());
    return true;
}

// The caller owns the returned data. Null means there is no such template or its archive cannot be
// read.
QMimeData* GXTemplatesController::dragDataForIndex(int index, const QPointF& grabFractions)
{
    if (index < 0 || index >= m_templateItems.size())
        return nullptr;
    const QString path = m_templateItems[index];
    const QVariantMap archive = templateArchive(path);
    if (archive.isEmpty())
        return nullptr;
    const QVariantList layers = archive.value(QStringLiteral("layers")).toList();
    QVariantList groups = archive.value(QStringLiteral("group selection")).toList();
    const QVariantMap context{
        {pb::ContextKey::DragItemIndex, index},
        {QStringLiteral("ContentShift"), GeometryStrings::stringFromSize(QSizeF(grabFractions.x(), grabFractions.y()))},
        {pb::ContextKey::Filenames, QStringList{path}},
        {pb::ContextKey::GroupSelections, groups},
        {pb::ContextKey::SaveVersion, double(float(archive.value(QStringLiteral("version")).toDouble()))},
    };
    auto* data = new QMimeData();
    // The layers go out under the type that acceptable() looks for, and the context travels beside
    // them under its own type. If writing fails, the entry holds empty bytes.
    data->setData(pb::GlyphexLayerPBoardType, PropertyList::writeXml(layers).valueOr(QByteArray()));
    data->setData(pb::ContextFilenamesPBoardType, PropertyList::writeXml(context).valueOr(QByteArray()));
    return data;
}

void GXTemplatesController::reportFailure(const QString& message)
{
    qCWarning(lcTemplatesPage).noquote() << message;
    // A set handler takes the place of the message box; the log line is written either way.
    if (m_reportFailure) {
        m_reportFailure(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, tr("My Styles"), message, QMessageBox::Ok, m_view);
    // open() returns at once and no pointer to the box is kept, so the box has to delete itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void GXTemplatesController::updateControls()
{
    // loadView() assigns the list after the pop-up, the bar and its buttons, so a list in place
    // means they exist too.
    if (!m_list)
        return;
    m_addButton->setEnabled(true);
    const bool mine = tagAt(m_popUp->currentIndex()) == kTagMyStyles;
    // The cast holds because loadView() puts only this class into m_list.
    auto* list = static_cast<GXTemplatesListWidget*>(m_list);
    // The category pop-up, and in My Styles the bar with Add and Delete and
    // the drops of layers, are offered also before the user saved a first
    // template: hiding them then would leave no way to save one.
    m_bar->setVisible(mine);
    const int row = m_list->currentRow();
    // The row test keeps Delete off while no template is current, when currentRow() is -1.
    m_deleteButton->setEnabled(mine && row >= 0 && row < m_templateItems.size());
    list->acceptsLayers = mine;
    m_top->setVisible(true);
    GXView* canvas = m_windowController ? m_windowController->editView() : nullptr;
    GX3Layer* current = canvas ? canvas->selectedLayer() : nullptr;
    // While the selected layer on the canvas is locked, the category cannot be changed. Without a
    // window controller or a selection the pop-up stays usable.
    m_popUp->setEnabled(!(current && current->isLocked()));
}
