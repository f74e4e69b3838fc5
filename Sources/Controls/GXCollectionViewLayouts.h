#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QMetaType>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

// The layouts of the collection views: the browsers' grid, the centred flow
// of the design previews under full-width section headers, and the narrow
// column of a sidebar. They are plain objects: a flow placement of our own
// puts the elements first, then each layout corrects the frames. A layout
// reaches its collection view only through GXCollectionViewLayoutHost, so
// that tests lay out without widgets.

// A section and an item within it.
struct GXIndexPath
{
    int section = 0;
    int item = 0;

    friend bool operator==(const GXIndexPath& a, const GXIndexPath& b)
    {
        return a.section == b.section && a.item == b.item;
    }
    friend bool operator!=(const GXIndexPath& a, const GXIndexPath& b) { return !(a == b); }
    friend bool operator<(const GXIndexPath& a, const GXIndexPath& b)
    {
        return a.section != b.section ? a.section < b.section : a.item < b.item;
    }
};

inline size_t qHash(const GXIndexPath& path, size_t seed = 0)
{
    return qHashMulti(seed, path.section, path.item);
}

Q_DECLARE_METATYPE(GXIndexPath)

enum class GXLayoutElementCategory { Item, SupplementaryView, DecorationView };

// The supplementary and decoration kinds.
inline const QString GXElementKindSectionHeader = QStringLiteral("sectionHeader");
inline const QString GXElementKindSectionFooter = QStringLiteral("sectionFooter");
inline const QString GXDecorationKindSectionBackgroundColor = QStringLiteral("sectionBackgroundColor");

// Where one element sits, with what its view shows behind it.
struct GXCollectionViewLayoutAttributes
{
    GXLayoutElementCategory category = GXLayoutElementCategory::Item;
    QString elementKind;
    GXIndexPath indexPath;
    QRectF frame;
    int zIndex = 0;

    bool isItem() const { return category == GXLayoutElementCategory::Item; }
    bool isHeader() const
    {
        return category == GXLayoutElementCategory::SupplementaryView && elementKind == GXElementKindSectionHeader;
    }
    // Moves the frame so that its x is the inset's left value.
    void leftAlignFrameWithSectionInset(const QMargins& inset) { frame.moveLeft(inset.left()); }
};

struct GXCollectionViewExtraLayoutAttributes : GXCollectionViewLayoutAttributes
{
    QColor color;
    QImage backgroundImage;
    bool visualEffect = false;
};

using GXLayoutAttributesList = QList<GXCollectionViewExtraLayoutAttributes>;

// One preview item's place, for hit tests and hover.
struct GXTrackingEntry
{
    QRectF trackingRect;
    GXIndexPath indexPath;
};

// One section header's place, with the x of its first row and the
// rectangle its section covers.
struct GXAnchorEntry
{
    QRectF anchorRect;
    GXIndexPath representedObject;
    std::optional<double> leftShift;
    std::optional<QRectF> sectionContentRect;
};

// What a layout asks of its collection view (and of the view's delegate and
// data source), and what it tells it. Every answer has a default, as a view
// need not answer every question.
class GXCollectionViewLayoutHost
{
public:
    virtual ~GXCollectionViewLayoutHost() = default;

    virtual QSizeF frameSize() const = 0;
    virtual QSizeF superviewFrameSize() const { return frameSize(); }
    virtual int numberOfSections() const = 0;
    virtual int numberOfItemsInSection(int section) const = 0;
    // An item's size; the layout's item size unless the view says otherwise.
    virtual QSizeF sizeForItem(const GXIndexPath& path, const QSizeF& layoutSize) const
    {
        (void)path;
        return layoutSize;
    }
    virtual QSizeF referenceSizeForHeader(int section, const QSizeF& layoutSize) const
    {
        (void)section;
        return layoutSize;
    }
    virtual QSizeF referenceSizeForFooter(int section, const QSizeF& layoutSize) const
    {
        (void)section;
        return layoutSize;
    }

    // The delegate's description of a section (asked with the section's
    // first index path), none when it has none.
    virtual std::optional<QVariantMap> sectionObjectAtIndexPath(const GXIndexPath& path) const
    {
        (void)path;
        return std::nullopt;
    }
    // An object the owner stored in the view under an index path ("headerHeight").
    virtual QVariant representedObjectForIdentifier(const GXIndexPath& path) const
    {
        (void)path;
        return {};
    }
    // The data source's selected index paths, when it keeps a selection.
    virtual std::optional<QSet<GXIndexPath>> selectionIndexPathSet() const { return std::nullopt; }

    virtual void clearTrackingRects() {}
    virtual void clearAnchorRects() {}
    virtual void setTrackingMapArray(const QList<GXTrackingEntry>& entries) { (void)entries; }
    virtual void setAnchorRectArray(const QList<GXAnchorEntry>& entries) { (void)entries; }
    virtual void layoutDidComplete() {}
};

// Our flow placement: per section a full-width header, the items in rows
// left to right from the section inset's left value (minimumInteritemSpacing
// apart, rows minimumLineSpacing apart), then a full-width footer. In the
// horizontal direction every item of every section lies in one row.
// Elements are listed items first (in index order), then headers, then
// footers, so that the first row of the list is a row of items.
class GXCollectionViewFlowLayout
{
public:
    enum class ScrollDirection { Vertical, Horizontal };

    virtual ~GXCollectionViewFlowLayout() = default;

    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    QMargins sectionInset;
    QSizeF itemSize = QSizeF(50, 50);
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    QSizeF headerReferenceSize;
    QSizeF footerReferenceSize;

    bool isHorizontal() const { return scrollDirection == ScrollDirection::Horizontal; }
    // The placed elements and the size they take.
    GXLayoutAttributesList flowElements(const GXCollectionViewLayoutHost& host) const;
    QSizeF flowContentSize(const GXCollectionViewLayoutHost& host) const;

    virtual GXLayoutAttributesList layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                                    const QRectF& rect) const;
    virtual QSizeF collectionViewContentSize(const GXCollectionViewLayoutHost& host) const
    {
        return flowContentSize(host);
    }

private:
    GXLayoutAttributesList place(const GXCollectionViewLayoutHost& host, QSizeF* contentSize) const;
};

// Rows of previews packed tightly (10 points apart) and centred, under
// full-width set headers; in the horizontal direction one centred row at
// y 23. While it lays out it measures every header (anchors, with the x of
// the section's first row and the section's rectangle) and every item
// (tracking entries) and hands them to the view.
class GXCollectionViewCenterAlignedLayout : public GXCollectionViewFlowLayout
{
public:
    static inline const QString kPromoSectionId = QStringLiteral("com.morvanelabs.Quillmark.set.PROMO_SECTION");

    bool shouldInvalidateLayoutForBoundsChange = true;
    // In the horizontal direction, size the content to the visible frame.
    bool useFrameContentSize = false;

    GXLayoutAttributesList layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                            const QRectF& rect) const override;
    QSizeF collectionViewContentSize(const GXCollectionViewLayoutHost& host) const override;
    // Centres one row in the view's frame width; answers the row's new x.
    double shiftRowToCenterForCurrentRow(const GXCollectionViewLayoutHost& host,
                                         const QList<GXCollectionViewExtraLayoutAttributes*>& row) const;
    static GXCollectionViewExtraLayoutAttributes decorationElementForIndexPath(const GXIndexPath& path);
};

// One column of items columnWidth wide at the inset's left edge; a selected
// item gets a background decoration across the whole view.
class GXCollectionViewColumnLayout : public GXCollectionViewFlowLayout
{
public:
    double columnWidth = 190.0;

    GXLayoutAttributesList layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                            const QRectF& rect) const override;
    static GXCollectionViewExtraLayoutAttributes decorationElementForIndexPath(const GXIndexPath& path);
    GXCollectionViewExtraLayoutAttributes layoutAttributesForDecorationViewOfKind(const QString& kind,
                                                                                 const GXIndexPath& path) const
    {
        (void)kind;
        return decorationElementForIndexPath(path);
    }
    bool shouldInvalidateLayoutForBoundsChange() const { return true; }
};

// The browsers' grid: margins, spacings and one item size between the
// minimum and the maximum.
class GXCollectionViewGridLayout
{
public:
    QMargins margins;
    double minimumInteritemSpacing = 0;
    double minimumLineSpacing = 0;
    QSizeF minimumItemSize;
    QSizeF maximumItemSize;

    // The grid's elements within a rectangle of the asked origin and height
    // and a width of 200 points, whatever width was asked.
    GXLayoutAttributesList layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                            const QRectF& rect) const;
    GXLayoutAttributesList gridElements(const GXCollectionViewLayoutHost& host) const;
};
