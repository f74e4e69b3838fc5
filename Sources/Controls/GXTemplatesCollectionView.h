#pragma once

#include "Sources/Controls/GXCollectionViewLayouts.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class GXTemplatesCollectionView;
class QTimer;

// What the collection view asks for its content: counts, sizes and the
// views of the visible elements (made through the view's reuse queues).
class GXTemplatesCollectionViewDataSource
{
public:
    virtual ~GXTemplatesCollectionViewDataSource() = default;
    virtual int numberOfSections(GXTemplatesCollectionView* view) = 0;
    virtual int numberOfItemsInSection(GXTemplatesCollectionView* view, int section) = 0;
    // The view of a visible item, from makeItem().
    virtual QWidget* itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) = 0;
    // The view of a visible header or footer, from makeSupplementaryView();
    // none shows nothing.
    virtual QWidget* supplementaryView(GXTemplatesCollectionView* view, const QString& kind, const GXIndexPath& path)
    {
        (void)view;
        (void)kind;
        (void)path;
        return nullptr;
    }
    virtual QSizeF sizeForItem(GXTemplatesCollectionView* view, const GXIndexPath& path, const QSizeF& layoutSize)
    {
        (void)view;
        (void)path;
        return layoutSize;
    }
    virtual QSizeF referenceSizeForHeader(GXTemplatesCollectionView* view, int section, const QSizeF& layoutSize)
    {
        (void)view;
        (void)section;
        return layoutSize;
    }
    virtual QSizeF referenceSizeForFooter(GXTemplatesCollectionView* view, int section, const QSizeF& layoutSize)
    {
        (void)view;
        (void)section;
        return layoutSize;
    }
    // The selected index paths, for data sources that keep a selection.
    virtual std::optional<QSet<GXIndexPath>> selectionIndexPathSet() { return std::nullopt; }
};

// What the collection view tells its owner. A delegate lists the calls it
// answers in implementedCalls(); the view sends no other.
class GXTemplatesCollectionViewDelegate
{
public:
    enum Call {
        SectionObject = 1 << 0,
        DidCompleteLayout = 1 << 1,
        DidNavigateUpward = 1 << 2,
        DidNavigateBeginning = 1 << 3,
        WillSelectItems = 1 << 4,
        DidSelectItems = 1 << 5,
        DidHighlightItem = 1 << 6,
        MouseDownCollectionView = 1 << 7,
    };

    virtual ~GXTemplatesCollectionViewDelegate() = default;
    virtual int implementedCalls() const = 0;

    virtual std::optional<QVariantMap> collectionViewSectionObjectAtIndexPath(const GXIndexPath& path)
    {
        (void)path;
        return std::nullopt;
    }
    virtual void collectionViewDidCompleteLayout(GXTemplatesCollectionView*) {}
    virtual void collectionViewDidNavigateUpward(GXTemplatesCollectionView*, bool upward) { (void)upward; }
    virtual void collectionViewDidNavigateBeginning(GXTemplatesCollectionView*, bool beginning) { (void)beginning; }
    virtual void collectionViewWillSelectItemsAtIndexPath(GXTemplatesCollectionView*, const GXIndexPath& path)
    {
        (void)path;
    }
    virtual void collectionViewDidSelectItems(GXTemplatesCollectionView*, bool same, const QSet<GXIndexPath>& paths)
    {
        (void)same;
        (void)paths;
    }
    virtual void collectionViewDidHighlightItem(GXTemplatesCollectionView*, bool highlight, const GXIndexPath& path)
    {
        (void)highlight;
        (void)path;
    }
    virtual void mouseDownCollectionView(GXTemplatesCollectionView*) {}
};

// A view made by the collection view that wants its layout attributes.
class GXCollectionViewElementView
{
public:
    virtual ~GXCollectionViewElementView() = default;
    virtual void applyLayoutAttributes(const GXCollectionViewExtraLayoutAttributes& attributes) = 0;
};

// The gallery's collection: a scroll area that makes views only for the
// elements in sight, keeps the ones scrolled away in reuse queues by
// identifier, and remembers where every header (anchors) and preview
// (tracking map) lies. Clicks become its own select messages: a double
// click in the grid, a single click in preview mode.
class GXTemplatesCollectionView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget*(QWidget* parent)>;

    explicit GXTemplatesCollectionView(QWidget* parent = nullptr);
    ~GXTemplatesCollectionView() override;

    void setDataSource(GXTemplatesCollectionViewDataSource* source) { m_dataSource = source; }
    GXTemplatesCollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDelegate(GXTemplatesCollectionViewDelegate* delegate) { m_delegate = delegate; }
    GXTemplatesCollectionViewDelegate* delegate() const { return m_delegate; }

    void setCollectionViewLayout(std::shared_ptr<GXCollectionViewFlowLayout> layout);
    GXCollectionViewFlowLayout* collectionViewLayout() const { return m_layout.get(); }

    // Registrations: what makes an item, a header or footer, or a
    // decoration under an identifier.
    void registerItem(const QString& identifier, ViewFactory factory);
    void registerSupplementaryView(const QString& kind, const QString& identifier, ViewFactory factory);
    void registerDecorationView(const QString& kind, ViewFactory factory);
    // A view for an element: one from the reuse queue of the identifier, or a new one.
    QWidget* makeItem(const QString& identifier, const GXIndexPath& path);
    QWidget* makeSupplementaryView(const QString& kind, const QString& identifier, const GXIndexPath& path);
    // The ready-made blank headers.
    QWidget* blankVibrancyHeaderViewOfKind(const QString& kind, const GXIndexPath& path);
    QWidget* blankColorHeaderViewOfKind(const QString& kind, const GXIndexPath& path);
    QWidget* blankTransparentHeaderViewOfKind(const QString& kind, const GXIndexPath& path);

    // Everything again: counts, layout, views.
    void reloadData();
    // The layout again on the next turn of the loop.
    void invalidateLayout();
    // Runs a pending layout pass now.
    void layoutIfNeeded();
    int numberOfSections() const { return m_sections; }
    int numberOfItemsInSection(int section) const { return m_itemCounts.value(section); }
    QSizeF contentSize() const { return m_contentSize; }
    const GXLayoutAttributesList& layoutElements() const { return m_elements; }
    // The visible view of an item or supplementary element, none when out of sight.
    QWidget* itemAtIndexPath(const GXIndexPath& path) const;
    QWidget* supplementaryViewAt(const QString& kind, const GXIndexPath& path) const;
    QList<QWidget*> visibleItems() const;
    // The content rectangle in sight.
    QRectF visibleRect() const;
    void scrollToPoint(const QPointF& point);
    QPointF scrollPoint() const;
    std::optional<GXIndexPath> indexPathForItemAtPoint(const QPointF& contentPoint) const;

    // Tracking map.
    void addTrackingRect(const QRectF& rect, const GXIndexPath& path);
    void clearTrackingRects() { m_trackingRects.clear(); }
    void setTrackingMapArray(const QList<GXTrackingEntry>& entries) { m_trackingRects = entries; }
    const QList<GXTrackingEntry>& trackingMap() const { return m_trackingRects; }
    std::optional<GXTrackingEntry> trackingMapItemAtIndex(qsizetype index) const;
    std::optional<GXIndexPath> indexPathForTrackingPoint(const QPointF& point) const;
    // Tells the delegate which visible items the pointer (in view
    // coordinates) is over.
    void updateTrackingMap(const QPoint& viewportPoint);

    // Anchors.
    void addAnchorRect(const QRectF& rect, const GXIndexPath& path);
    void clearAnchorRects() { m_anchorRects.clear(); }
    const QList<GXAnchorEntry>& anchorRects() const { return m_anchorRects; }
    void setAnchorRectArray(const QList<GXAnchorEntry>& entries) { m_anchorRects = entries; }
    std::optional<GXAnchorEntry> anchorDictForIndexPath(const GXIndexPath& path) const;

    // Objects the owner keeps in the view (header heights by index path).
    static QString identifierForIndexPath(const GXIndexPath& path);
    void setRepresentedObject(const QVariant& object, const QString& identifier);
    QVariant representedObjectForIdentifier(const QString& identifier) const;
    void removeRepresentedObjectForIdentifier(const QString& identifier);
    void clearRepresentedObjects() { m_representedObjects.clear(); }
    std::optional<QString> findRepresentedObject(const QVariant& object) const;

    std::optional<GXIndexPath> previewIndexPath() const { return m_previewIndexPath; }
    void setPreviewIndexPath(const std::optional<GXIndexPath>& path) { m_previewIndexPath = path; }
    // A list (a sidebar) selects on every click, as in preview mode.
    void setSelectsOnEveryClick(bool every) { m_selectsOnEveryClick = every; }
    bool userActivityPeriod() const { return m_userActivityPeriod; }
    std::optional<GXIndexPath> activeIndexPath() const { return m_activeIndexPath; }

    // Sent by the layouts after a pass: the delegate hears of it 0.05 s later.
    void layoutDidComplete();
    // Layout passes run so far (for the owner's own checks).
    int layoutPassCount() const { return m_layoutPasses; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LayoutHost;
    struct ElementKey
    {
        GXLayoutElementCategory category;
        QString kind;
        GXIndexPath path;
        friend bool operator==(const ElementKey& a, const ElementKey& b)
        {
            return a.category == b.category && a.kind == b.kind && a.path == b.path;
        }
        friend size_t qHash(const ElementKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, int(key.category), key.kind, key.path);
        }
    };

    bool answers(GXTemplatesCollectionViewDelegate::Call call) const;
    void runLayout();
    void updateScrollBars();
    void updateVisibleViews();
    void enqueue(QWidget* view);
    QWidget* dequeue(const QString& queue, const ViewFactory& factory);
    void pressAt(const QPoint& viewportPoint);

    GXTemplatesCollectionViewDataSource* m_dataSource = nullptr;
    GXTemplatesCollectionViewDelegate* m_delegate = nullptr;
    std::shared_ptr<GXCollectionViewFlowLayout> m_layout;
    std::unique_ptr<LayoutHost> m_host;
    QHash<QString, ViewFactory> m_factories;     // queue name -> factory
    QHash<QString, QList<QWidget*>> m_reuseQueues; // queue name -> hidden views
    QHash<ElementKey, QWidget*> m_visible;
    int m_sections = 0;
    QList<int> m_itemCounts;
    GXLayoutAttributesList m_elements;
    QSizeF m_contentSize;
    bool m_layoutValid = false;
    double m_laidOutWidth = -1;
    int m_layoutPasses = 0;
    QList<GXTrackingEntry> m_trackingRects;
    QList<GXAnchorEntry> m_anchorRects;
    QHash<QString, QVariant> m_representedObjects;
    std::optional<GXIndexPath> m_previewIndexPath;
    bool m_userActivityPeriod = false;
    std::optional<GXIndexPath> m_activeIndexPath;
    std::optional<GXIndexPath> m_pressedIndexPath;
    bool m_pressWasInPreviewMode = false;
    bool m_selectsOnEveryClick = false;
    QTimer* m_activityTimer;
};
