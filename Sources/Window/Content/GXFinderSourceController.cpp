/*
 * Builds the pictures page: a pop-up of categories over a stack holding a collection view and,
 * once asked for, the media catalogue. Choosing a folder or file category refills m_images, and
 * updateDatasource turns that list into model rows, so a row number is also an index into m_images
 * and everything later (thumbnails, picks, drags) relies on that match. Thumbnails are requested
 * by row, made from copied values, and handed back to the row's item. The chosen category is kept
 * in the user defaults, from which start() restores it; loadView must have run before a category
 * can be chosen. Dragged rows travel as GXFinderDragData, which reads a saved unit's file late.
 */
#include "Sources/Window/Content/GXFinderSourceController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/RVCatalogPictureView.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include <QCollator>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

namespace pb = GXPasteboardTypes;

namespace {

// Stored as the "identifier" property of the stacked pages; currentPageIdentifier reads it back
// from whichever page is in front.
const QString kFinderBackgroundsPage = QStringLiteral("BACKGROUNDS");
const QString kFinderMediaLibraryPage = QStringLiteral("MEDIA_LIBRARY");
// The largest saved unit or exported list whose stored preview is read.
constexpr qint64 kFinderMaxPreviewListBytes = 32 * 1024 * 1024;

// The last suffix in lower case, so "Sky.PLIST" gives "plist" and a name without a dot gives an
// empty string. Callers can therefore compare with lower-case literals.
QString finderExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// Judged by the name alone; the disk is not asked whether the path exists or is a folder.
bool finderIsTemplatePackage(const QString& path)
{
    return finderExtension(path) == QLatin1String("gyxstyle");
}

// The empty picture of the box's size items hold until their thumbnail comes.
QPixmap finderPlaceholder()
{
    // Built on the first call and then shared by the items. A pixmap needs the running
    // application, so it must not become a namespace-level constant.
    static const QPixmap placeholder = [] {
        QPixmap pixmap(GXFinderSourceController::thumbnailSize());
        pixmap.fill(Qt::transparent);
        return pixmap;
    }();
    return placeholder;
}

// Shrinks but never enlarges: for a box of 84 by 89, a picture of 168 by 100 becomes 84 by 50,
// while one of 40 by 40 stays as it is. A null image passes through, so callers need not test for
// it.
QImage finderScaled(QImage image, const QSize& size)
{
    if (!image.isNull() && (image.width() > size.width() || image.height() > size.height()))
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

// ---- The drag's data --------------------------------------------------------------------------

GXFinderDragData::GXFinderDragData(const QVariantMap& context, const QString& styleUnitPath)
    : m_styleUnitPath(styleUnitPath)
{
    // The file list is written at once; the unit's bytes wait for a receiver.
    if (const Result<QByteArray> data = PropertyList::writeXml(context))
        setData(pb::ContextFilenamesPBoardType, *data);
}

// The style-unit type has no stored data behind it, so it has to be added by hand. It is listed
// first, ahead of the types that setData stored.
QStringList GXFinderDragData::formats() const
{
    QStringList types;
    if (!m_styleUnitPath.isEmpty())
        types << pb::StyleUnitPBoardType;
    types << QMimeData::formats();
    return types;
}

// Has to agree with formats(): a type announced there but denied here could be passed over by a
// receiver.
bool GXFinderDragData::hasFormat(const QString& type) const
{
    return (!m_styleUnitPath.isEmpty() && type == pb::StyleUnitPBoardType) || QMimeData::hasFormat(type);
}

QVariant GXFinderDragData::retrieveData(const QString& type, QMetaType preferred) const
{
    // Everything but the style unit of a drag that has one is left to the data stored through
    // setData.
    if (type != pb::StyleUnitPBoardType || m_styleUnitPath.isEmpty())
        return QMimeData::retrieveData(type, preferred);
    // Counted before the file is opened, so an attempt that fails counts as well.
    ++m_styleUnitReads;
    QFile file(m_styleUnitPath);
    // A unit of exactly 16 MiB still passes. A missing file has size 0 and is caught by open();
    // either way the receiver gets an invalid variant.
    if (file.size() > kMaxStyleUnitBytes || !file.open(QIODevice::ReadOnly))
        return QVariant();
    // The bound is repeated because the file may have grown since its size was checked.
    return file.read(kMaxStyleUnitBytes);
}

// ---- The page ---------------------------------------------------------------------------------

QSize GXFinderSourceController::thumbnailSize()
{
    return QSize(84, 89);
}

// Touches no member and yields a QImage, not a QPixmap, because it also runs as a job of the
// thumbnail loader. Each failure comes out as a null image, which thumbnailArrived takes as "keep
// the placeholder".
QImage GXFinderSourceController::loadItemThumbnail(const QString& path, const QSize& size)
{
    const QString extension = finderExtension(path);
    if (extension == QLatin1String("plist") || extension == QLatin1String("xml")) {
        PropertyList::Limits limits;
        limits.maxBytes = kFinderMaxPreviewListBytes;
        const Result<QVariant> list = PropertyList::readFile(path, limits);
        // A list that cannot be read, or whose root is not a dictionary, has no preview to offer.
        if (!list || list->typeId() != QMetaType::QVariantMap)
            return QImage();
        // The two kinds of list keep their preview under different keys. A missing key gives empty
        // bytes, these decode to a null image, and finderScaled returns that unchanged.
        const QByteArray data =
            list->toMap().value(extension == QLatin1String("plist") ? QStringLiteral("layer preview image")
                                                                     : QStringLiteral("preview")).toByteArray();
        return finderScaled(QImage::fromData(data), size);
    }
    QString file = path;
    // Documents and templates are not decoded themselves; the path of their preview picture takes
    // the place of their own.
    if (extension == QLatin1String("gyx4") || extension == QLatin1String("gyx3") || extension == QLatin1String("gyxstyle"))
        file = GXWorkspace::previewForDocumentBundlePath(path);
    if (file.isEmpty())
        return QImage();
    // Each file read once, decoded straight at the box's size.
    return GXThumbnailLoader::readScaledPicture(file, size);
}

GXFinderSourceController::GXFinderSourceController(UserDefaults* defaults, QString clipArtFolder, QObject* parent)
    : GXContentBrowserController(parent), m_defaults(defaults), m_clipArtFolder(std::move(clipArtFolder))
{
}

GXFinderSourceController::~GXFinderSourceController()
{
    // m_view is a guarded pointer: if a parent widget has already destroyed the view it is null
    // here, and the delete does nothing. The pop-up, the pages and the model are children of the
    // view and go with it.
    delete m_view;
}

UserDefaults& GXFinderSourceController::defaults() const
{
    // Looked up on each call, so without an injected store the workspace's current one is used.
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

QWidget* GXFinderSourceController::view() const
{
    return m_view;
}

void GXFinderSourceController::loadView()
{
    // start() calls this each time, so a view that is already built is kept.
    if (m_view)
        return;
    auto* background = new GXBackgroundView();
    background->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    background->setObjectName(QStringLiteral("finderView"));
    m_view = background;
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(6, 6, 6, 0);
    m_categoryPopUp = new GXPopUpButton(background);
    m_categoryPopUp->setObjectName(QStringLiteral("finderCategoryPopUpButton"));
    // activated comes from the user's choice alone, not from setCurrentIndex. Code that moves the
    // selection must therefore call chooseCategoryAtIndex itself, and chooseCategoryAtIndex can
    // set the index without being called again.
    connect(m_categoryPopUp, &QComboBox::activated, this, [this](int index) { chooseCategoryAtIndex(index); });
    layout->addWidget(m_categoryPopUp);
    m_tabs = new QStackedWidget(background);
    m_collectionView = new GXCollectionView(m_tabs);
    m_collectionView->setObjectName(QStringLiteral("finderCollectionView"));
    m_collectionView->setProperty("identifier", kFinderBackgroundsPage);
    m_collectionView->setupLayout();
    m_collectionView->setItemSize(QSizeF(96, 115));
    m_collectionView->setMargin(QSizeF(8, 8));
    m_collectionView->setInteritemSpacing(6);
    // Owned by the collection view. updateDatasource clears and refills this one model, so the
    // view keeps the same model for its whole life.
    m_model = new QStandardItemModel(m_collectionView);
    m_collectionView->setModel(m_model);
    m_collectionView->setDelegate(this);
    // Scrolling brings new rows near the viewport; rows already asked for are skipped by their
    // flag in m_requestedRows.
    connect(m_collectionView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestThumbnails(); });
    m_tabs->addWidget(m_collectionView);
    layout->addWidget(m_tabs, 1);
    fillCategoriesPopUpButton();
}

QString GXFinderSourceController::currentPageIdentifier() const
{
    return m_tabs && m_tabs->currentWidget() ? m_tabs->currentWidget()->property("identifier").toString() : QString();
}

// Rebuilds the pop-up from the disk and the defaults. Indexes taken before a call may point to
// other entries afterwards, so callers look their entry up again by tag.
void GXFinderSourceController::fillCategoriesPopUpButton()
{
    if (!m_categoryPopUp)
        return;
    // Clearing the box and adding its first entry both move the current index; listeners must not
    // see these passing states.
    const QSignalBlocker blocker(m_categoryPopUp);
    m_categoryPopUp->clear();
    // Separators do not pass through here and so carry no tag. Their TagRole is an invalid variant
    // that toInt() reads as 0, the value of TagClipArt, which is why tag searches also test
    // isValid().
    auto add = [this](const QString& title, int tag, const QVariant& represented) {
        m_categoryPopUp->addItem(title);
        const int index = m_categoryPopUp->count() - 1;
        m_categoryPopUp->setItemData(index, tag, ControlAdditions::TagRole);
        if (represented.isValid())
            m_categoryPopUp->setItemData(index, represented, ControlAdditions::RepresentedObjectRole);
    };
    if (!m_disableClipArtCategory) {
        const QString clipArt = m_clipArtFolder.isEmpty() ? GXWorkspace::clipartPath() : m_clipArtFolder;
        // The folders in the order the file system lists them.
        const QFileInfoList folders = QDir(clipArt).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& folder : folders)
            add(StringAdditions::localizedIconTableString(folder.fileName()), TagClipArt, folder.absoluteFilePath());
        // Inserting at count() appends. The separator is left out when there were no folders, so
        // the list does not begin with one.
        if (m_categoryPopUp->count() > 0)
            m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
    }
    add(StringAdditions::localizedString(QStringLiteral("Photos")), TagPhotos, QVariant());
    m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
    // A stored folder wins over stored files: once its key holds a value the file list is not
    // read, even if the folder no longer resolves. openPanelDidEnd therefore removes one key when
    // it writes the other.
    const QVariant storedFolder = defaults().objectForKey(RVMediaLibraryController::lastCustomFolderKey);
    if (storedFolder.isValid()) {
        const Result<QString> folder = RVSecurityScopedBookmark::resolveBookmarkData(storedFolder);
        if (folder && QFileInfo(*folder).isDir())
            add(QFileInfo(*folder).fileName(), TagCustomFolder, *folder);
    } else {
        QStringList files;
        // Files whose bookmark no longer resolves are dropped, and with none left the entry is not
        // added.
        for (const QVariant& data : defaults().objectForKey(recentCustomFilesKey).toList())
            if (const Result<QString> file = RVSecurityScopedBookmark::resolveBookmarkData(data))
                files << *file;
        if (!files.isEmpty()) {
            // The entry is named after the folder of the first file: "/a/Trip/1.png" gives "Trip".
            // A file directly in the root has no folder name and gets the general title.
            const QString name = QFileInfo(QFileInfo(files.first()).absolutePath()).fileName();
            add(name.isEmpty() ? StringAdditions::localizedString(QStringLiteral("Custom Folder")) : name, TagCustomFiles,
                files);
        }
    }
    add(StringAdditions::localizedIconTableString(QStringLiteral("Custom Folder...")), TagChooseFolder, QVariant());
}

int GXFinderSourceController::selectedTag() const
{
    const int index = m_categoryPopUp ? m_categoryPopUp->currentIndex() : -1;
    // -1 stands for no pop-up or no selection and matches no Tag value.
    return index < 0 ? -1 : m_categoryPopUp->itemData(index, ControlAdditions::TagRole).toInt();
}

QString GXFinderSourceController::selectedCategoryFolder() const
{
    const int index = m_categoryPopUp ? m_categoryPopUp->currentIndex() : -1;
    // A custom-files entry represents a list of paths, so it has no single folder to report.
    if (index < 0 || selectedTag() == TagCustomFiles)
        return QString();
    return m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole).toString();
}

void GXFinderSourceController::start()
{
    loadView();
    const QString stored = defaults().stringForKey(recentClipartPathKey);
    int index = 0;
    for (int i = 0; i < m_categoryPopUp->count(); ++i) {
        const int tag = m_categoryPopUp->itemData(i, ControlAdditions::TagRole).toInt();
        const QVariant represented = m_categoryPopUp->itemData(i, ControlAdditions::RepresentedObjectRole);
        // The photos marker is matched by tag, since that entry represents no path; any other
        // stored value must equal an entry's path exactly. With nothing stored, or a folder that
        // is gone, index stays 0.
        if (stored == photosPathValue ? tag == TagPhotos && m_categoryPopUp->itemData(i, ControlAdditions::TagRole).isValid()
                                      : !stored.isEmpty() && represented.toString() == stored) {
            index = i;
            break;
        }
    }
    m_categoryPopUp->setCurrentIndex(index);
    // Called explicitly because setCurrentIndex does not emit activated.
    chooseCategoryAtIndex(index);
}

void GXFinderSourceController::chooseCategoryAtIndex(int index)
{
    if (!m_categoryPopUp || index < 0 || index >= m_categoryPopUp->count())
        return;
    if (m_categoryPopUp->currentIndex() != index)
        m_categoryPopUp->setCurrentIndex(index);
    const int tag = m_categoryPopUp->itemData(index, ControlAdditions::TagRole).toInt();
    if (tag == TagPhotos) {
        // The marker stands in for a path, so that start() can find this entry again.
        defaults().setObject(photosPathValue, recentClipartPathKey);
        chooseMediaLibraryCategory();
        return;
    }
    if (tag == TagChooseFolder) {
        // No item or stored choice changes yet; openPanelDidEnd decides which category follows.
        showOpenPanel();
        return;
    }
    m_tabs->setCurrentWidget(m_collectionView);
    const QVariant represented = m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole);
    if (tag == TagCustomFiles) {
        QStringList listed;
        // A listed path may itself be a folder, as when several were chosen at once. It
        // contributes the image files directly inside it, sorted by name, and nothing from deeper
        // folders.
        for (const QString& path : represented.toStringList()) {
            if (QFileInfo(path).isDir()) {
                for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
                    if (StringAdditions::isImageFileType(file.absoluteFilePath()))
                        listed << file.absoluteFilePath();
            } else if (StringAdditions::isImageFileType(path)) {
                listed << path;
            }
        }
        m_images.clear();
        addImagesWithPathList(listed);
        // addImagesWithPathList only collects, so the model is refreshed here, even for an empty
        // list, to remove the previous category's items.
        updateDatasource();
        return;
    }
    QString folder = represented.toString();
    // An entry without a path of its own is looked up by its title under the textures folder.
    if (folder.isEmpty())
        folder = QDir(GXWorkspace::texturesFolder()).filePath(m_categoryPopUp->itemText(index));
    // dragDataForRow takes the drag's context from the last part of this path. Custom files leave
    // it alone, because their context is fixed.
    m_activePath = folder;
    defaults().setObject(folder, recentClipartPathKey);
    m_images.clear();
    addImagesWithPaths({folder});
    // addImagesWithPaths refreshes the model only when it found something. An empty folder needs
    // this call, or the old items would stay on screen; in either case the model is rebuilt once.
    if (m_images.isEmpty())
        updateDatasource();
    // Read back by openPanelDidEnd when the panel is cancelled.
    defaults().setInteger(index, recentCategoryIndexKey);
}

void GXFinderSourceController::chooseMediaLibraryCategory()
{
    if (!m_tabs)
        return;
    // The catalogue is created and loaded on the first visit; later visits only bring its page to
    // the front.
    if (!m_catalogView) {
        m_catalogView = new RVCatalogPictureView(m_tabs);
        m_catalogView->setProperty("identifier", kFinderMediaLibraryPage);
        m_tabs->addWidget(m_catalogView);
        m_tabs->setCurrentWidget(m_catalogView);
        m_catalogView->loadMediaLibrary();
    }
    m_tabs->setCurrentWidget(m_catalogView);
    // Keeps the pop-up in step when this method is called directly instead of through
    // chooseCategoryAtIndex.
    for (int i = 0; i < m_categoryPopUp->count(); ++i)
        if (m_categoryPopUp->itemData(i, ControlAdditions::TagRole).toInt() == TagPhotos
            && m_categoryPopUp->itemData(i, ControlAdditions::TagRole).isValid()) {
            const QSignalBlocker blocker(m_categoryPopUp);
            m_categoryPopUp->setCurrentIndex(i);
        }
}

void GXFinderSourceController::showOpenPanel()
{
    // A runner set from outside replaces the panel and has to report through openPanelDidEnd
    // itself.
    if (m_openPanelRunner) {
        m_openPanelRunner(this);
        return;
    }
    QStringList patterns;
    for (const QString& type : ImageAdditions::imageFileTypesEx())
        patterns << QStringLiteral("*.") + type;
    // The panel's answer may come after the controller is gone, so the callback holds a guarded
    // pointer. An empty choice is passed on as a cancel.
    QPointer<GXFinderSourceController> self(this);
    GXFolderChooser::open(m_view ? m_view->window() : nullptr, GXFolderChooser::Mode::FolderOrFiles,
                          StringAdditions::localizedString(QStringLiteral("Pictures")) + QStringLiteral(" (") +
                              patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                          [self](const QStringList& chosen) {
                              if (self)
                                  self->openPanelDidEnd(!chosen.isEmpty(), chosen);
                          });
}

void GXFinderSourceController::openPanelDidEnd(bool accepted, const QStringList& paths)
{
    // Finds the first entry with the tag, or -1. It must run after the pop-up is refilled, as that
    // changes the indexes.
    auto selectTag = [this](int tag) {
        for (int i = 0; i < m_categoryPopUp->count(); ++i)
            if (m_categoryPopUp->itemData(i, ControlAdditions::TagRole).isValid()
                && m_categoryPopUp->itemData(i, ControlAdditions::TagRole).toInt() == tag)
                return i;
        return -1;
    };
    if (!accepted || paths.isEmpty()) {
        // Back to the category chosen last.
        const qint64 stored = defaults().integerForKey(recentCategoryIndexKey);
        // The stored index is checked against the present count, since the list may have become
        // shorter; out of range falls back to the first entry.
        chooseCategoryAtIndex(stored >= 0 && stored < m_categoryPopUp->count() ? int(stored) : 0);
        return;
    }
    int index = -1;
    // Exactly one folder becomes the custom folder. Anything else, including two folders, is
    // stored as a list of custom files.
    if (paths.size() == 1 && QFileInfo(paths.first()).isDir()) {
        const QVariant data = RVSecurityScopedBookmark::bookmarkDataForPath(paths.first());
        if (data.isValid()) {
            defaults().removeObjectForKey(recentCustomFilesKey);
            RVMediaLibraryController::setLastCustomFolderPath(paths.first());
            // The pop-up is filled from defaults(). When that is not the workspace's store, the
            // bookmark has to be written there as well for the new entry to appear.
            if (&defaults() != &GXWorkspace::userDefaults())
                defaults().setObject(data, RVMediaLibraryController::lastCustomFolderKey);
        }
        // Comes after the stores are written, because the custom entry is built from them.
        fillCategoriesPopUpButton();
        index = selectTag(TagCustomFolder);
    } else {
        QVariantList stored;
        for (const QString& path : paths)
            if (const QVariant data = RVSecurityScopedBookmark::bookmarkDataForPath(path); data.isValid())
                stored << data;
        // The folder key has to go: while it holds a value, fillCategoriesPopUpButton does not
        // look at the file list.
        defaults().removeObjectForKey(RVMediaLibraryController::lastCustomFolderKey);
        RVMediaLibraryController::forgetHeldCustomFolder();
        defaults().setObject(stored, recentCustomFilesKey);
        fillCategoriesPopUpButton();
        index = selectTag(TagCustomFiles);
    }
    // Without a matching entry the refilled pop-up's current one is chosen, or index 0 if it has
    // none.
    chooseCategoryAtIndex(index >= 0 ? index : std::max(0, m_categoryPopUp->currentIndex()));
}

// ---- Items ------------------------------------------------------------------------------------

bool GXFinderSourceController::addAnImageWithPath(const QString& path)
{
    // Decides by file name whether a path becomes an item. Templates and saved units are let in
    // besides images; a refused path returns false and leaves m_images untouched.
    const QString extension = finderExtension(path);
    if (!StringAdditions::isImageFileType(path) && extension != QLatin1String("gyxstyle")
        && extension != QLatin1String("plist"))
        return false;
    m_images << path;
    return true;
}

// With `recursive` set, subfolders are opened once more without it. From "Art", both "Art/a.png"
// and "Art/Sea/b.png" are collected, but "Art/Sea/Deep/c.png" is not: "Deep" is then tested as an
// item by its name and refused.
void GXFinderSourceController::addImagesWithPath(const QString& path, bool recursive)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        addAnImageWithPath(path);
        return;
    }
    // Compares by the locale's rules and without regard to case, so "apple" comes before "Banana".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (const QString& name : std::as_const(names)) {
        const QString child = QDir(path).filePath(name);
        // A template package inside a folder is one item; two levels at most.
        if (recursive && !finderIsTemplatePackage(child))
            addImagesWithPath(child, false);
        else
            addAnImageWithPath(child);
    }
}

void GXFinderSourceController::addImagesWithPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        addImagesWithPath(path, true);
    // One refresh after everything is collected. An empty result leaves the model as it was, which
    // callers must handle.
    if (!m_images.isEmpty())
        updateDatasource();
}

void GXFinderSourceController::addImagesWithPathList(const QStringList& paths)
{
    for (const QString& path : paths)
        addAnImageWithPath(path);
}

void GXFinderSourceController::updateDatasource()
{
    if (!m_model)
        return;
    // Comes before the rows are replaced: thumbnails find their item by row number, so one from
    // the older listing would land on a different file.
    m_thumbnailLoader.renew();
    m_model->clear();
    for (const QString& path : std::as_const(m_images)) {
        auto* item = new QStandardItem(QFileInfo(path).completeBaseName());
        item->setData(path, PathRole);
        item->setEditable(false);
        // Until its thumbnail comes, an item holds an empty picture of the
        // box's size, so that the grid is laid out once for good.
        item->setData(finderPlaceholder(), Qt::DecorationRole);
        // Saved units and exported lists keep their decoded preview.
        const QString extension = finderExtension(path);
        // Looked up by file name, the same key thumbnailArrived stores under. Setting
        // ThumbnailRole keeps requestThumbnailOfRow from loading the picture again.
        if (extension == QLatin1String("plist") || extension == QLatin1String("xml"))
            if (const Image cached = ImageAdditions::templateImageNamed(QFileInfo(path).fileName()); !cached.isNull()) {
                item->setData(QPixmap::fromImage(cached.toQImage()), Qt::DecorationRole);
                item->setData(true, ThumbnailRole);
            }
        m_model->appendRow(item);
    }
    // Starts with no row asked for, because the row numbers now stand for other files.
    m_requestedRows = QList<bool>(m_model->rowCount(), false);
    m_collectionView->clearSelection();
    m_collectionView->scrollToTop();
    // A shown page asks at once for what its first screen can hold (from the
    // grid's cell size), and for the rest once its items are laid out (the
    // layout's report).
    if (!m_collectionView->isVisible()) {
        requestThumbnails();
        return;
    }
    const QSize cell = m_collectionView->gridSize();
    const QSize room = m_collectionView->viewport()->size();
    if (cell.width() > 0 && cell.height() > 0) {
        // Whole columns times whole rows, plus one row for the part cut off at the bottom. A
        // viewport of 300 by 400 with cells of 100 by 120 gives 3 * (3 + 1) = 12 rows. The test
        // above keeps a zero cell size out of the division.
        const int firstScreen = std::max(1, room.width() / cell.width()) * (room.height() / cell.height() + 1);
        for (int row = 0; row < std::min(firstScreen, int(m_model->rowCount())); ++row)
            requestThumbnailOfRow(row);
    }
}

void GXFinderSourceController::requestThumbnails()
{
    if (!m_model || !m_collectionView)
        return;
    if (m_requestedRows.size() != m_model->rowCount())
        m_requestedRows = QList<bool>(m_model->rowCount(), false);
    // A hidden view gives no useful item places to choose by, so each row is asked for.
    if (!m_collectionView->isVisible()) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            requestThumbnailOfRow(row);
        return;
    }
    // The first screen first, then the next one down, so that scrolling
    // finds its pictures ready.
    const QRect visible = m_collectionView->viewport()->rect();
    // The viewport stretched downwards by its own height: at 400 high it covers 0 to 799.
    const QRect near = visible.adjusted(0, 0, 0, visible.height());
    QList<int> later;
    // Rows are laid out from top to bottom, so the loop can stop at the first one that starts
    // below both screens. Rows above the viewport match no case and are passed over.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QRect rect = m_collectionView->visualRect(m_model->index(row, 0));
        if (rect.intersects(visible))
            requestThumbnailOfRow(row);
        else if (rect.intersects(near))
            later << row;
        else if (rect.top() > near.bottom())
            break;
    }
    for (int row : std::as_const(later))
        requestThumbnailOfRow(row);
}

void GXFinderSourceController::requestThumbnailOfRow(int row)
{
    if (row < 0 || row >= m_requestedRows.size() || m_requestedRows.at(row))
        return;
    // Set before the load begins, so further scrolling does not ask twice. A picture that fails is
    // not asked for again until the listing is rebuilt.
    m_requestedRows[row] = true;
    QStandardItem* item = m_model->item(row);
    if (!item || item->data(ThumbnailRole).toBool())
        return;
    // A listing replaced since skips the work without reading the file.
    const QSize size = thumbnailSize();
    // Copied for the job, which must not read m_images while the main thread may be refilling it.
    const QString path = m_images.value(row);
    m_thumbnailLoader.load([path, size] { return loadItemThumbnail(path, size); },
                           [this, row](const QImage& image) { thumbnailArrived(row, image); });
}

void GXFinderSourceController::collectionViewDidCompleteLayout(GXCollectionView*)
{
    // Asked after the layout pass: reading item places inside it would lay
    // the items out again, half done.
    QMetaObject::invokeMethod(this, [this] { requestThumbnails(); }, Qt::QueuedConnection);
}

void GXFinderSourceController::thumbnailArrived(int row, const QImage& image)
{
    QStandardItem* item = m_model->item(row);
    if (!item)
        return;
    // Counts answers, including those without a picture; rows filled from the cached previews do
    // not pass through here.
    ++m_loadedThumbnails;
    // The item keeps its placeholder and ThumbnailRole stays unset, so a drag will try to load the
    // picture itself.
    if (image.isNull())
        return;
    const QString path = item->data(PathRole).toString();
    const QString extension = finderExtension(path);
    if (extension == QLatin1String("plist") || extension == QLatin1String("xml"))
        ImageAdditions::setTemplateName(Image::imageWithQImage(image), QFileInfo(path).fileName());
    item->setData(QPixmap::fromImage(image), Qt::DecorationRole);
    item->setData(true, ThumbnailRole);
}

bool GXFinderSourceController::waitForThumbnails(int timeoutMs)
{
    return m_thumbnailLoader.waitForAll(timeoutMs);
}

// ---- Picks and drags --------------------------------------------------------------------------

QString GXFinderSourceController::pickDataType(const QString& path) const
{
    // The order of the tests matters: a template is a "Template" in any category, and a custom
    // folder named "Light_effects" gives that kind rather than "PlainImage".
    if (finderIsTemplatePackage(path))
        return QStringLiteral("Template");
    const int tag = selectedTag();
    if (tag != TagCustomFiles && QFileInfo(selectedCategoryFolder()).fileName() == QLatin1String("Light_effects"))
        return QStringLiteral("Light_effects");
    if (tag == TagCustomFolder || tag == TagCustomFiles)
        return QStringLiteral("PlainImage");
    return QStringLiteral("Background");
}

void GXFinderSourceController::pickItemAtRow(int row)
{
    if (row < 0 || row >= m_images.size())
        return;
    const QString path = m_images.at(row);
    // The notification is sent in the name of the window holding the page, so observers can tell
    // windows apart; a self-hosted page, or one without a view, sends it as itself.
    QObject* sender = m_selfHosted || !m_collectionView ? static_cast<QObject*>(this) : m_collectionView->window();
    NotificationCenter::defaultCenter().post(
        GXContentReplacement::GXReplaceContentDataNotification, sender,
        {{QStringLiteral("DataType"), pickDataType(path)}, {QStringLiteral("Filenames"), QStringList{path}}});
}

void GXFinderSourceController::collectionViewDidSelectItems(GXCollectionView*, bool, const QModelIndex& pressed)
{
    // The flag is ignored, so a report about an item that was already selected posts the pick
    // again.
    if (pressed.isValid())
        pickItemAtRow(pressed.row());
}

std::unique_ptr<GXFinderDragData> GXFinderSourceController::dragDataForRow(int row) const
{
    if (row < 0 || row >= m_images.size())
        return nullptr;
    const QString path = m_images.at(row);
    // A saved unit carries just its title, plus the path from which its bytes are read when a
    // receiver asks.
    if (finderExtension(path) == QLatin1String("plist")) {
        return std::make_unique<GXFinderDragData>(QVariantMap{{pb::ContextKey::Title, QFileInfo(path).completeBaseName()}},
                                                  path);
    }
    if (finderIsTemplatePackage(path)) {
        // A style template is inserted as one, never read as a picture.
        auto data = std::make_unique<GXFinderDragData>(QVariantMap{{pb::ContextKey::Title, QFileInfo(path).completeBaseName()}},
                                                       QString());
        if (const Result<QByteArray> url = PropertyList::writeXml(QUrl::fromLocalFile(path).toString()))
            data->setData(pb::StyleTemplateURLPBoardType, *url);
        return data;
    }
    const int tag = selectedTag();
    // Pictures from the user's own folder or files are plain images. Others name their category
    // folder, so an active path of "/clip/Frames" gives "Frames".
    const QString context = tag == TagCustomFolder || tag == TagCustomFiles ? QStringLiteral("PlainImage")
                                                                             : QFileInfo(m_activePath).fileName();
    return std::make_unique<GXFinderDragData>(
        QVariantMap{{pb::ContextKey::Filenames, QStringList{path}}, {pb::ContextKey::ContextObject, context}}, QString());
}

void GXFinderSourceController::collectionViewDragItem(GXCollectionView* view, const QModelIndex& item, const QPoint&)
{
    // Held by a unique pointer so that the early returns below free it.
    std::unique_ptr<GXFinderDragData> data = dragDataForRow(item.row());
    if (!data)
        return;
    // The placeholder is transparent but not null, so ThumbnailRole has to tell whether a real
    // picture is there. If not, the thumbnail is loaded here and the drag waits for it.
    QPixmap picture = item.data(ThumbnailRole).toBool() ? item.data(Qt::DecorationRole).value<QPixmap>() : QPixmap();
    if (picture.isNull())
        picture = QPixmap::fromImage(loadItemThumbnail(m_images.at(item.row()), thumbnailSize()));
    // Without a picture nothing is dragged.
    if (picture.isNull())
        return;
    auto* drag = new QDrag(view);
    // The drag takes ownership of the data, hence the release().
    drag->setMimeData(data.release());
    drag->setPixmap(picture);
    // Centres the picture under the pointer: one of 84 by 60 is held at (42, 30).
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    drag->exec(Qt::CopyAction);
}
