#pragma once

#include "Platform/Media/MLMediaLibrary.h"

#include <QList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class GXPictCatalog;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;

// Where the catalogue view reads its groups and pictures. Both calls run on
// the shared queue, never on the main thread.
class RVCatalogPictureSource
{
public:
    virtual ~RVCatalogPictureSource();
    // The sources' root groups, then the custom folder's group.
    virtual QList<std::shared_ptr<MLMediaGroup>> loadGroups() = 0;
    // The pictures of the groups; `abort` answers true once the load is no
    // longer wanted.
    virtual QList<MLMediaObject> loadMediaObjects(const QList<std::shared_ptr<MLMediaGroup>>& groups,
                                                  const std::function<bool()>& abort) = 0;
};

// The desktop's media library (the pictures folder) and the custom folder.
class RVMediaLibraryPictureSource : public RVCatalogPictureSource
{
public:
    QList<std::shared_ptr<MLMediaGroup>> loadGroups() override;
    QList<MLMediaObject> loadMediaObjects(const QList<std::shared_ptr<MLMediaGroup>>& groups,
                                          const std::function<bool()>& abort) override;
};

// The "Photos" page of the pictures browser: a tree of the media sources'
// groups with the custom folder's last, beside a picture grid of the
// selected groups' pictures. Groups and pictures load on the shared queue;
// each request carries a generation number and only the newest one's result
// is shown; results come back to the main thread by queued calls. A load
// that does not answer within loadTimeoutMs is given up (its late result is
// dropped).
class RVCatalogPictureView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int loadTimeoutMs = 10000;
    // Another time to give up after (tests).
    void setLoadTimeout(int ms);
    // The message shown after a load was given up; empty otherwise.
    QString givenUpMessage() const;

    explicit RVCatalogPictureView(QWidget* parent = nullptr,
                                  std::shared_ptr<RVCatalogPictureSource> source = nullptr);
    ~RVCatalogPictureView() override;

    // (Re)loads the groups; the selection made before is kept.
    void loadMediaLibrary();
    // The rows of the tree: top-level groups' names in order.
    QStringList topLevelNames() const;
    // Selects the top-level row (and so loads its pictures).
    void selectTopLevelRow(int row);
    QStringList selectedGroupNames() const;
    // Opens the folder panel when the custom folder's row is selected.
    void openCustomFolderInFinder();
    // The folder panel; tests answer it with a path (empty: cancelled).
    void setFolderPanelRunner(std::function<QString(const QString& startFolder)> runner)
    {
        m_folderPanelRunner = std::move(runner);
    }

    QTreeView* outlineView() const { return m_outline; }
    GXPictCatalog* pictureCatalog() const { return m_catalog; }
    bool isLoading() const { return m_groupsPending || m_picturesPending; }
    // Waits at most `timeoutMs` for running loads; false when still running.
    bool waitForLoads(int timeoutMs);

signals:
    void groupsLoaded();
    void picturesShown();

private:
    void fillOutline(quint64 generation, const QList<std::shared_ptr<MLMediaGroup>>& groups);
    void outlineSelectionDidChange();
    void showPictures(quint64 generation, const QList<MLMediaObject>& objects);
    void addGroupRow(QStandardItem* parent, const std::shared_ptr<MLMediaGroup>& group);
    std::shared_ptr<MLMediaGroup> groupOfItem(const QStandardItem* item) const;
    void startProgress();
    void stopProgress();

    std::shared_ptr<RVCatalogPictureSource> m_source;
    QTreeView* m_outline;
    QStandardItemModel* m_outlineModel;
    GXPictCatalog* m_catalog;
    QLabel* m_progress;
    QTimer* m_timeout;
    QList<std::shared_ptr<MLMediaGroup>> m_groups;
    // Every group shown, by the index kept in its row.
    QList<std::shared_ptr<MLMediaGroup>> m_rowGroups;
    std::shared_ptr<std::atomic<quint64>> m_groupsGeneration = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<quint64>> m_picturesGeneration = std::make_shared<std::atomic<quint64>>(0);
    bool m_groupsPending = false;
    bool m_picturesPending = false;
    std::function<QString(const QString&)> m_folderPanelRunner;
};
