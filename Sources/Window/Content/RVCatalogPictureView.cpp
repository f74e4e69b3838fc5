/*
 * Shows a tree of media groups above a grid holding the pictures of the selected groups, without
 * reading folders on the main thread. loadMediaLibrary() reads the groups on a worker;
 * fillOutline() rebuilds the tree from them and then calls outlineSelectionDidChange(), which
 * starts a second worker load that ends in showPictures(). Groups and pictures each have a shared
 * generation counter: a request raises it, and a result is used only while its number is still
 * current. The pending flags, the progress label and one timer are shared by both loads and
 * touched only on the main thread.
 */
#include "Sources/Window/Content/RVCatalogPictureView.h"

#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXPictCatalog.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QPointer>
#include <QSplitter>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Holds the row's position in m_rowGroups, so a value is good only until fillOutline() clears that
// list and numbers the rows again.
constexpr int kCatalogGroupIndexRole = Qt::UserRole + 40;
// The custom folder's row carries this mark in its second column, drawn as an arrow.
constexpr int kCatalogMarkRole = Qt::UserRole + 41;
const QString kCatalogGotoMark = QStringLiteral("Draw Goto Custom Folder");

// True for the custom folder's root group alone. Its subfolders carry customFolderChildIdentifier,
// so they get no arrow and are not moved last. Null answers false, which lets callers pass the
// result of a failed lookup.
bool catalogIsCustomFolderGroup(const MLMediaGroup* group)
{
    return group && group->mediaSourceIdentifier == RVMediaLibraryController::customFolderIdentifier;
}

} // namespace

RVCatalogPictureSource::~RVCatalogPictureSource() = default;

// The custom folder's group is added even when no folder is remembered, since
// loadCustomFolderMediaGroup() then answers an empty root. The tree so keeps a row with the arrow
// from which a folder can be chosen.
QList<std::shared_ptr<MLMediaGroup>> RVMediaLibraryPictureSource::loadGroups()
{
    QList<std::shared_ptr<MLMediaGroup>> groups;
    const MLMediaLibrary library(RVMediaLibraryController::customFolderExtensions());
    for (const std::shared_ptr<MLMediaSource>& source : library.mediaSources())
        if (std::shared_ptr<MLMediaGroup> root = source ? source->rootMediaGroup() : nullptr)
            groups << root;
    groups << RVMediaLibraryController::loadCustomFolderMediaGroup();
    return groups;
}

QList<MLMediaObject> RVMediaLibraryPictureSource::loadMediaObjects(const QList<std::shared_ptr<MLMediaGroup>>& groups,
                                                                   const std::function<bool()>& abort)
{
    // No filter (nullopt) means every picture; an empty string here would find none.
    return RVMediaLibraryController::loadMediaObjectsForGroups(groups, abort, std::nullopt);
}

RVCatalogPictureView::RVCatalogPictureView(QWidget* parent, std::shared_ptr<RVCatalogPictureSource> source)
    : QWidget(parent)
    , m_source(source ? std::move(source) : std::make_shared<RVMediaLibraryPictureSource>())
    , m_outline(new QTreeView)
    , m_outlineModel(new QStandardItemModel(this))
    , m_catalog(new GXPictCatalog)
    , m_progress(new QLabel)
    , m_timeout(new QTimer(this))
{
    setObjectName(QStringLiteral("catalogPictureView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("catalogSplitView"));
    auto* top = new QWidget(split);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_outline->setObjectName(QStringLiteral("catalogOutlineView"));
    // The model must be set before the connection to selectionModel() below, because setting a
    // model gives the view a new selection model.
    m_outline->setModel(m_outlineModel);
    m_outline->setHeaderHidden(true);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setFocusPolicy(Qt::NoFocus);
    m_outlineModel->setColumnCount(2);
    topLayout->addWidget(m_outline);
    m_progress->setObjectName(QStringLiteral("catalogProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->hide();
    topLayout->addWidget(m_progress);
    split->addWidget(top);
    split->addWidget(m_catalog);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    layout->addWidget(split);
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineSelectionDidChange(); });
    // Only the arrow cell in column 1 reacts. The mark role is set on the custom folder's row
    // alone, so a click in column 1 of another row does nothing.
    connect(m_outline, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == 1 && index.data(kCatalogMarkRole).toString() == kCatalogGotoMark)
            openCustomFolderInFinder();
    });
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(loadTimeoutMs);
    // The order matters: the pending flags tell which counters to raise, so they are cleared
    // afterwards, and stopProgress() stops the timer only once both are false. It also hides the
    // label, so the message is set and shown last. Raising the pictures counter also makes a
    // running load's abort callback answer true.
    connect(m_timeout, &QTimer::timeout, this, [this] {
        // A source that does not answer is given up: its result, should it
        // come, is dropped.
        if (m_groupsPending)
            m_groupsGeneration->fetch_add(1);
        if (m_picturesPending)
            m_picturesGeneration->fetch_add(1);
        m_groupsPending = m_picturesPending = false;
        stopProgress();
        m_progress->setText(StringAdditions::localizedString(QStringLiteral("The pictures could not be read in time.")));
        m_progress->show();
    });
}

void RVCatalogPictureView::setLoadTimeout(int ms)
{
    m_timeout->setInterval(ms);
}

QString RVCatalogPictureView::givenUpMessage() const
{
    // isVisibleTo() asks whether the label would show if this view did, so the message is also
    // answered while the page itself is hidden. The isLoading() test keeps the "Loading…" text
    // from being taken for the message.
    return m_progress->isVisibleTo(const_cast<RVCatalogPictureView*>(this)) && !isLoading() ? m_progress->text() : QString();
}

// Workers may outlive the view. They hold the counters by shared pointer, so raising both here
// makes a waiting load skip its work and a running picture load abort, without a worker touching
// the view.
RVCatalogPictureView::~RVCatalogPictureView()
{
    m_groupsGeneration->fetch_add(1);
    m_picturesGeneration->fetch_add(1);
}

void RVCatalogPictureView::startProgress()
{
    m_progress->setText(StringAdditions::localizedString(QStringLiteral("Loading…")));
    m_progress->show();
    // Both loads share this timer, and start() restarts it when it is running, so the limit counts
    // from the newest request. With 10000 ms, a selection made 6 s into a reload moves the giving
    // up to 16 s after the reload began.
    m_timeout->start();
}

// Callers clear their own pending flag first; otherwise the timer would run on and report a
// finished load as given up.
void RVCatalogPictureView::stopProgress()
{
    m_progress->hide();
    if (!m_groupsPending && !m_picturesPending)
        m_timeout->stop();
}

void RVCatalogPictureView::loadMediaLibrary()
{
    // fetch_add() answers the old value, so adding 1 gives this request's own number. Two quick
    // calls on a new view get 1 and 2; when the result of 1 arrives, the counter reads 2 and
    // fillOutline() drops it.
    const quint64 generation = m_groupsGeneration->fetch_add(1) + 1;
    m_groupsPending = true;
    startProgress();
    // The worker gets its own references to the source and the counter, since it must not read
    // members of a view that may be destroyed meanwhile.
    std::shared_ptr<RVCatalogPictureSource> source = m_source;
    std::shared_ptr<std::atomic<quint64>> current = m_groupsGeneration;
    QPointer<RVCatalogPictureView> self(this);
    GXEnvironment::sharedQueue()->start([self, source, current, generation] {
        QList<std::shared_ptr<MLMediaGroup>> groups;
        if (current->load() == generation)
            groups = source->loadGroups();
        // The call is queued on the application object, not on the view, which could be destroyed
        // while the worker posts. The QPointer is tested on the main thread, where widgets are
        // destroyed, so the view cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, groups] {
                if (self)
                    self->fillOutline(generation, groups);
            },
            Qt::QueuedConnection);
    });
}

// Expects an item of column 0, the only one given an index. An item without one would read as 0
// and so name the first group.
std::shared_ptr<MLMediaGroup> RVCatalogPictureView::groupOfItem(const QStandardItem* item) const
{
    if (!item)
        return nullptr;
    const int index = item->data(kCatalogGroupIndexRole).toInt();
    return index >= 0 && index < m_rowGroups.size() ? m_rowGroups.at(index) : nullptr;
}

void RVCatalogPictureView::addGroupRow(QStandardItem* parent, const std::shared_ptr<MLMediaGroup>& group)
{
    if (!group)
        return;
    auto* item = new QStandardItem(group->name);
    // The index is the list's size before the append, so rows are numbered parent first: a root
    // with two childless children gets 0, 1 and 2. Storing the index and appending the group must
    // stay paired, or rows would point at other groups.
    item->setData(int(m_rowGroups.size()), kCatalogGroupIndexRole);
    m_rowGroups << group;
    const QString iconName = RVMediaLibraryController::groupIconName(group.get());
    const Image icon = Image::imageNamed(iconName.isEmpty() ? QStringLiteral("media_aperture_library_album") : iconName);
    if (!icon.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(icon.toQImage())));
    auto* mark = new QStandardItem();
    if (catalogIsCustomFolderGroup(group.get())) {
        mark->setData(kCatalogGotoMark, kCatalogMarkRole);
        const Image arrow = Image::imageNamed(QStringLiteral("my_templates_arrow"));
        mark->setIcon(arrow.isNull() ? style()->standardIcon(QStyle::SP_ArrowRight)
                                     : QIcon(QPixmap::fromImage(arrow.toQImage())));
        mark->setToolTip(StringAdditions::localizedString(QStringLiteral("Show custom folder pictures in the Finder.")));
    }
    // The model takes ownership of both items here. The children are added below to the column 0
    // item, which is where the tree looks for them.
    parent->appendRow({item, mark});
    if (group->childGroups)
        for (const std::shared_ptr<MLMediaGroup>& child : *group->childGroups)
            addGroupRow(item, child);
}

void RVCatalogPictureView::fillOutline(quint64 generation, const QList<std::shared_ptr<MLMediaGroup>>& groups)
{
    if (generation != m_groupsGeneration->load())
        return;
    // Cleared before stopProgress() so that the timer can stop; outlineSelectionDidChange() starts
    // it again at the end for the pictures.
    m_groupsPending = false;
    stopProgress();
    // The user's selection survives the reload, by the names on the way down.
    QList<QStringList> selected;
    // The path is saved as names because indexes and group pointers do not outlast the refill. A
    // selected subfolder "Trips" of the custom folder is kept as "Custom Folder", "Trips".
    for (const QModelIndex& index : m_outline->selectionModel()->selectedRows(0)) {
        QStringList names;
        for (QModelIndex at = index; at.isValid(); at = at.parent())
            names.prepend(at.data().toString());
        selected << names;
    }
    {
        // Without the blocker, removing and reselecting rows would start a picture load for each
        // change in between. The one explicit call at the end replaces them all.
        const QSignalBlocker blocker(m_outline->selectionModel());
        m_outlineModel->removeRows(0, m_outlineModel->rowCount());
        m_rowGroups.clear();
        m_groups = groups;
        // The custom folder's group comes last whatever the source's order.
        QList<std::shared_ptr<MLMediaGroup>> ordered;
        std::shared_ptr<MLMediaGroup> custom;
        for (const std::shared_ptr<MLMediaGroup>& group : groups) {
            if (catalogIsCustomFolderGroup(group.get()))
                custom = group;
            else
                ordered << group;
        }
        if (custom)
            ordered << custom;
        for (const std::shared_ptr<MLMediaGroup>& group : ordered)
            addGroupRow(m_outlineModel->invisibleRootItem(), group);
        m_outline->expandToDepth(0);
        m_outline->header()->setStretchLastSection(false);
        m_outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_outline->header()->setSectionResizeMode(1, QHeaderView::Fixed);
        m_outline->header()->resizeSection(1, 24);
        for (const QStringList& names : selected) {
            // An invalid index stands for the root, so the first name is looked up among the
            // top-level rows and each further name below the row just found. If a name is gone,
            // the walk stops and that selection is dropped. Among siblings of the same name the
            // last one is taken.
            QModelIndex at;
            for (const QString& name : names) {
                QModelIndex found;
                for (int row = 0; row < m_outlineModel->rowCount(at); ++row)
                    if (m_outlineModel->index(row, 0, at).data().toString() == name)
                        found = m_outlineModel->index(row, 0, at);
                at = found;
                if (!at.isValid())
                    break;
            }
            if (at.isValid())
                m_outline->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Sent before the picture load for the new tree starts, so a listener must wait for
    // picturesShown() to see the matching pictures.
    emit groupsLoaded();
    outlineSelectionDidChange();
}

QStringList RVCatalogPictureView::topLevelNames() const
{
    QStringList names;
    for (int row = 0; row < m_outlineModel->rowCount(); ++row)
        names << m_outlineModel->item(row, 0)->text();
    return names;
}

void RVCatalogPictureView::selectTopLevelRow(int row)
{
    const QModelIndex index = m_outlineModel->index(row, 0);
    if (index.isValid())
        m_outline->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList RVCatalogPictureView::selectedGroupNames() const
{
    QStringList names;
    for (const QModelIndex& index : m_outline->selectionModel()->selectedRows(0))
        names << index.data().toString();
    return names;
}

// Collects the groups on the main thread, so the worker needs neither the model nor m_rowGroups,
// and the shared pointers keep the groups alive if the tree is refilled meanwhile. An empty
// selection takes the same path and ends with an empty picture list, which clears the grid.
void RVCatalogPictureView::outlineSelectionDidChange()
{
    QList<std::shared_ptr<MLMediaGroup>> groups;
    for (const QModelIndex& index : m_outline->selectionModel()->selectedRows(0))
        if (std::shared_ptr<MLMediaGroup> group = groupOfItem(m_outlineModel->itemFromIndex(index)))
            groups << group;
    // The newest selection wins: an older load sees its generation pass and
    // stops, and its result is never shown.
    const quint64 generation = m_picturesGeneration->fetch_add(1) + 1;
    m_picturesPending = true;
    m_timeout->start();
    std::shared_ptr<RVCatalogPictureSource> source = m_source;
    std::shared_ptr<std::atomic<quint64>> current = m_picturesGeneration;
    QPointer<RVCatalogPictureView> self(this);
    GXEnvironment::sharedQueue()->start([self, source, current, generation, groups] {
        QList<MLMediaObject> objects;
        if (current->load() == generation)
            objects = source->loadMediaObjects(groups, [current, generation] { return current->load() != generation; });
        // An outdated load posts nothing. The check in showPictures() is still needed, because the
        // counter can rise while the result waits in the event queue.
        if (current->load() != generation)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, objects] {
                if (self)
                    self->showPictures(generation, objects);
            },
            Qt::QueuedConnection);
    });
}

void RVCatalogPictureView::showPictures(quint64 generation, const QList<MLMediaObject>& objects)
{
    if (generation != m_picturesGeneration->load())
        return;
    m_picturesPending = false;
    stopProgress();
    m_catalog->clearMatrix();
    m_catalog->changeBySearch(objects);
    m_catalog->scrollToTop();
    emit picturesShown();
}

// Runs the event loop, since results arrive as queued calls. Waiting after loadMediaLibrary()
// covers the pictures too: fillOutline() starts their load before it returns, so isLoading() is
// still true when the loop tests it.
bool RVCatalogPictureView::waitForLoads(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isLoading() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return !isLoading();
}

// Does nothing unless the custom folder's root row is the only one selected. After a choice the
// folder is stored first and the groups are read again second, as the reload takes the path from
// the settings.
void RVCatalogPictureView::openCustomFolderInFinder()
{
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows(0);
    if (rows.size() != 1 || !catalogIsCustomFolderGroup(groupOfItem(m_outlineModel->itemFromIndex(rows.first())).get()))
        return;
    QString start = RVMediaLibraryController::lastCustomFolderPath();
    if (start.isEmpty())
        start = QDir::homePath();
    auto chosen = [this](const QString& folder) {
        if (folder.isEmpty())
            return;
        RVMediaLibraryController::setLastCustomFolderPath(folder);
        loadMediaLibrary();
    };
    if (m_folderPanelRunner) {
        chosen(m_folderPanelRunner(start));
        return;
    }
    // The chooser answers through a callback, by which time the view may be gone. `chosen` uses
    // the view directly, so it may run only after this pointer has been tested.
    QPointer<RVCatalogPictureView> self(this);
    GXFolderChooser::open(
        window(), GXFolderChooser::Mode::Folder, QString(),
        [self, chosen](const QStringList& folders) {
            if (self && folders.size() == 1)
                chosen(folders.first());
        },
        start);
}
