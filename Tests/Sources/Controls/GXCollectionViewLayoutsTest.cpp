/*
 * Runs the collection view layouts against a fake host and compares the frames they compute. The
 * host answers questions about sizes, sections, section objects and selection from plain fields,
 * and records what the layout hands back: tracking entries, anchor entries and the order of the
 * calls. Each test fills those fields, asks for the layout attributes once, then reads the
 * returned list and the host's records. Most of the expected numbers are worked out from item
 * widths, insets and spacing, so a change to a fixture value moves them.
 */
#include "Sources/Controls/GXCollectionViewLayouts.h"

#include <gtest/gtest.h>

// The layouts laid out over a plain host: sections of item sizes, section
// objects and header heights, no widget.

namespace {

// Serves as both input and output of a layout pass. Lookups use Qt's value(), so an unknown
// section or item gives a default value instead of an assertion.
struct LayoutsTestHost : GXCollectionViewLayoutHost
{
    QSizeF frame{400, 600};
    QSizeF superview{400, 600};
    QList<QList<QSizeF>> sections;
    QHash<int, QVariantMap> objects;
    QHash<int, double> headerHeights;
    // No set at all and an empty set are different answers, and the column layout is tested with
    // both.
    std::optional<QSet<GXIndexPath>> selection;
    // Holds the names of the calls that hand over or clear results, in order; the query methods
    // leave no trace here.
    QStringList calls;
    QList<GXTrackingEntry> tracking;
    QList<GXAnchorEntry> anchors;

    QSizeF frameSize() const override { return frame; }
    QSizeF superviewFrameSize() const override { return superview; }
    int numberOfSections() const override { return int(sections.size()); }
    int numberOfItemsInSection(int section) const override { return int(sections.value(section).size()); }
    // The size proposed by the layout is ignored, so the fixture alone decides how big an item is.
    QSizeF sizeForItem(const GXIndexPath& path, const QSizeF&) const override
    {
        return sections.value(path.section).value(path.item);
    }
    std::optional<QVariantMap> sectionObjectAtIndexPath(const GXIndexPath& path) const override
    {
        // A missing object is reported as nullopt, not as an empty map; the promo test depends on
        // that difference.
        if (!objects.contains(path.section))
            return std::nullopt;
        return objects.value(path.section);
    }
    QVariant representedObjectForIdentifier(const GXIndexPath& path) const override
    {
        // Without an entry the result is an invalid variant, which is how a section without a
        // header height of its own appears to the layout.
        if (!headerHeights.contains(path.section))
            return {};
        return QVariantMap{{QStringLiteral("headerHeight"), headerHeights.value(path.section)}};
    }
    std::optional<QSet<GXIndexPath>> selectionIndexPathSet() const override { return selection; }
    void clearTrackingRects() override { calls << "clearTracking"; }
    void clearAnchorRects() override { calls << "clearAnchors"; }
    void setTrackingMapArray(const QList<GXTrackingEntry>& entries) override
    {
        calls << "tracking";
        tracking = entries;
    }
    void setAnchorRectArray(const QList<GXAnchorEntry>& entries) override
    {
        calls << "anchors";
        anchors = entries;
    }
    void layoutDidComplete() override { calls << "complete"; }
};

// The gallery's flow: inset 12 on the sides, headers 72 high, spacing 10.
GXCollectionViewCenterAlignedLayout galleryTestLayout()
{
    GXCollectionViewCenterAlignedLayout layout;
    layout.sectionInset = QMargins(12, 0, 12, 0);
    layout.headerReferenceSize = QSizeF(128, 72);
    layout.minimumInteritemSpacing = 10;
    return layout;
}

// Returns a null rectangle if the item isn't in the list. Its x is 0, which no caller expects, so
// a lost item still fails the comparison.
QRectF layoutsTestItemFrame(const GXLayoutAttributesList& list, int section, int item)
{
    for (const auto& element : list) {
        if (element.isItem() && element.indexPath == GXIndexPath{section, item})
            return element.frame;
    }
    return {};
}

} // namespace

TEST(GXCollectionViewLayouts, EmptyVerticalViewStillHandsOverEmptyLists)
{
    LayoutsTestHost host;
    // With no sections the pass must still clear the old rectangles, then deliver two empty lists
    // and report completion. Skipping the delivery would leave the host without the new, empty
    // state.
    const auto list = galleryTestLayout().layoutAttributesForElementsInRect(host, QRectF());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(host.calls, QStringList({"clearTracking", "clearAnchors", "tracking", "anchors", "complete"}));
    EXPECT_TRUE(host.tracking.isEmpty());
    EXPECT_TRUE(host.anchors.isEmpty());
}

TEST(GXCollectionViewLayouts, RowsAreCentredAsTheTableSays)
{
    struct Case
    {
        const char* name;
        QList<double> widths; // one row of one section
        double frameWidth;
        QList<double> xs;
    };
    // For the pair, (400 − 234) / 2 = 83 is added to the inset, giving 95 and 205. At a frame
    // width of 234 nothing is left to share out, so the row stays at 12.
    const Case cases[] = {
        // One preview: centred on the frame, without insets.
        {"single", {100}, 400, {150}},
        {"single wider than the view", {500}, 400, {-50}},
        // Two previews 100 wide, 10 apart: extent 12 + 210 + 12 = 234.
        {"pair", {100, 100}, 400, {12 + (400 - 234) * 0.5, 12 + (400 - 234) * 0.5 + 110}},
        // An extent beyond the frame starts at the inset.
        {"full", {100, 100}, 234, {12, 122}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutsTestHost host;
        host.frame = QSizeF(c.frameWidth, 600);
        QList<QSizeF> sizes;
        for (double width : c.widths)
            sizes << QSizeF(width, 80);
        host.sections = {sizes};
        GXCollectionViewCenterAlignedLayout layout = galleryTestLayout();
        // The rectangle is null, yet attributes for all items are expected: the layout doesn't use
        // it to leave items out.
        const auto list = layout.layoutAttributesForElementsInRect(host, QRectF());
        for (int i = 0; i < c.xs.size(); ++i)
            EXPECT_DOUBLE_EQ(layoutsTestItemFrame(list, 0, i).x(), c.xs[i]) << "item " << i;
    }
}

TEST(GXCollectionViewLayouts, PackingStartsFromTheIntegerPartOfThePreviousRightEdge)
{
    // Items 100.75 wide: the flow puts the second at 12 + 110.75 = 122.75; the
    // packing puts it at trunc(112.75) + 10 = 122, and the row is then centred
    // from the packed extent.
    LayoutsTestHost host;
    host.frame = QSizeF(1000, 600);
    host.sections = {{QSizeF(100.75, 80), QSizeF(100.75, 80)}};
    GXCollectionViewCenterAlignedLayout layout = galleryTestLayout();
    layout.minimumInteritemSpacing = 10;
    const auto list = layout.layoutAttributesForElementsInRect(host, QRectF());
    // The extent is 234.75, so the start is 382.625 + 12 = 394.625. Only the extent uses the
    // packed position 122: the second item still sits the full 110.75 from the first, at 505.375.
    const double extent = 122 + 100.75 + 12;
    const double start = (1000 - extent) * 0.5 + 12;
    EXPECT_DOUBLE_EQ(layoutsTestItemFrame(list, 0, 0).x(), start);
    EXPECT_DOUBLE_EQ(layoutsTestItemFrame(list, 0, 1).x(), start + 110.75);
}

TEST(GXCollectionViewLayouts, AnchorsCarryLeftShiftsAndSectionRectangles)
{
    // Three sections of one row each in a 400-wide view: items 100 × 80.
    struct Case
    {
        const char* name;
        QVariantMap lastObject;
        double lastHeaderHeight;
        double lastTop; // the last section's rectangle
    };
    // Headers are 72 high: section 2's header at 2 × 152 = 304, its row at
    // 376…456; a middle section's rectangle would start at 456 − 90 + 10 = 376.
    const Case cases[] = {
        {"plain last section starts 10 lower", {{"id", "c"}}, 0, 386},
        {"background image starts 10 higher", {{"id", "c"}, {"isBackgroundImage", true}}, 72, 376 - 72 - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutsTestHost host;
        // Each section takes 72 + 80 = 152 points of height. The sections differ in what they
        // test: a pair, an on-demand placeholder, and a last section whose object varies by case.
        host.sections = {{QSizeF(100, 80), QSizeF(100, 80)}, {QSizeF(100, 80)}, {QSizeF(100, 80)}};
        host.objects = {{0, QVariantMap{{"id", "a"}}},
                        {1, QVariantMap{{"id", "b"}, {"onDemandItem", true}}},
                        {2, c.lastObject}};
        // Zero means that no header height is registered, so the host returns an invalid variant
        // for the section.
        if (c.lastHeaderHeight > 0)
            host.headerHeights.insert(2, c.lastHeaderHeight);
        galleryTestLayout().layoutAttributesForElementsInRect(host, QRectF());
        // Stops the test here if the count is wrong, because the lines below index into the list.
        ASSERT_EQ(host.anchors.size(), 3);
        // One tracking entry for each of the 2 + 1 + 1 items, the placeholder's included.
        EXPECT_EQ(host.tracking.size(), 4);
        // The first section's row was recorded; the placeholder gets none; the
        // last row is centred but never recorded.
        ASSERT_TRUE(host.anchors[0].leftShift.has_value());
        // This is 95, the same start as the centred pair in the row table.
        EXPECT_DOUBLE_EQ(*host.anchors[0].leftShift, 12 + (400 - 234) * 0.5);
        EXPECT_FALSE(host.anchors[1].leftShift.has_value());
        EXPECT_FALSE(host.anchors[2].leftShift.has_value());
        // A middle section: 10 below its header, 60 below its lowest item.
        EXPECT_EQ(*host.anchors[0].sectionContentRect, QRectF(0, 72, 400, 140));
        // The first section's rectangle ran from its header's bottom at 72 to 152 + 60 = 212. The
        // last one keeps the 60 below its row, and only its top depends on the case: 386 or 294.
        const QRectF last = *host.anchors[2].sectionContentRect;
        EXPECT_DOUBLE_EQ(last.top(), c.lastTop);
        EXPECT_DOUBLE_EQ(last.bottom(), 456 + 60);
        // The anchor covers the header across the whole 400 points of the view, although the
        // reference size is only 128 wide.
        EXPECT_EQ(host.anchors[2].anchorRect, QRectF(0, 304, 400, 72));
    }
}

TEST(GXCollectionViewLayouts, ThePromoHeaderHasNoAnchorButAMissingObjectIsNotPromo)
{
    LayoutsTestHost host;
    host.sections = {{QSizeF(100, 80)}, {QSizeF(100, 80)}};
    // Section 1 gets no entry, so the host answers nullopt for it. Its anchor must survive, and it
    // is the only one left.
    host.objects = {{0, QVariantMap{{"id", GXCollectionViewCenterAlignedLayout::kPromoSectionId}}}};
    galleryTestLayout().layoutAttributesForElementsInRect(host, QRectF());
    ASSERT_EQ(host.anchors.size(), 1);
    EXPECT_EQ(host.anchors[0].representedObject, (GXIndexPath{1, 0}));
}

TEST(GXCollectionViewLayouts, HorizontalIsOneCentredRowAtY23)
{
    LayoutsTestHost host;
    host.frame = QSizeF(500, 150);
    host.superview = QSizeF(700, 150);
    // The sections run on as one row: the gap between the second and third item is the same 6
    // points as inside a section, so 94 + 106 = 200 and 200 + 106 = 306.
    host.sections = {{QSizeF(100, 80), QSizeF(100, 80)}, {QSizeF(100, 80)}};
    GXCollectionViewCenterAlignedLayout layout;
    layout.scrollDirection = GXCollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout.minimumInteritemSpacing = 6;
    const auto list = layout.layoutAttributesForElementsInRect(host, QRectF());
    ASSERT_EQ(list.size(), 3);
    // Extent 312: start (500 − 312) / 2.
    const double xs[] = {94, 200, 306};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(list[i].frame.x(), xs[i]);
        EXPECT_DOUBLE_EQ(list[i].frame.y(), 23.0);
    }
    // Tracking and anchor rectangles aren't touched in this direction, not even to clear them.
    EXPECT_EQ(host.calls, QStringList({"complete"}));
    EXPECT_EQ(layout.collectionViewContentSize(host), QSizeF(312, 80));
    // The flag replaces the extent of the items with the size of the superview, 700 wide, and not
    // with the frame's 500.
    layout.useFrameContentSize = true;
    EXPECT_EQ(layout.collectionViewContentSize(host), QSizeF(700, 150));
}

TEST(GXCollectionViewLayouts, ColumnLayoutDecoratesOnlySelectedItems)
{
    struct Case
    {
        const char* name;
        std::optional<QSet<GXIndexPath>> selection;
        int decorations;
    };
    const Case cases[] = {
        {"no selection set", std::nullopt, 0},
        {"nothing selected", QSet<GXIndexPath>{}, 0},
        {"second selected", QSet<GXIndexPath>{GXIndexPath{0, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutsTestHost host;
        host.frame = QSizeF(260, 400);
        host.sections = {{QSizeF(248, 28), QSizeF(248, 28), QSizeF(248, 28)}};
        // The decoration count must be 0 for both a missing and an empty selection.
        host.selection = c.selection;
        GXCollectionViewColumnLayout layout;
        layout.columnWidth = 248;
        layout.minimumLineSpacing = 0;
        layout.sectionInset = QMargins(4, 0, 0, 0);
        const auto list = layout.layoutAttributesForElementsInRect(host, QRectF());
        // Checked first because the loop and last() below rely on it; decorations come after the
        // items.
        ASSERT_EQ(list.size(), 3 + c.decorations);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list[i].frame, QRectF(4, 28 * i, 248, 28));
        if (c.decorations) {
            const auto& decoration = list.last();
            EXPECT_EQ(decoration.category, GXLayoutElementCategory::DecorationView);
            EXPECT_EQ(decoration.elementKind, GXDecorationKindSectionBackgroundColor);
            EXPECT_TRUE(decoration.visualEffect);
            // The decoration takes its origin and height from the second item at y 28, but its
            // width of 260 from the host's frame, not from the 248 point column. With zIndex −1 it
            // lies behind the items.
            EXPECT_EQ(decoration.frame, QRectF(4, 28, 260, 28));
            EXPECT_EQ(decoration.zIndex, -1);
        }
    }
}

TEST(GXCollectionViewLayouts, LeftAlignKeepsWidthHeightAndY)
{
    GXCollectionViewLayoutAttributes attributes;
    attributes.frame = QRectF(30, 40, 50, 60);
    // The four margins differ, so using any but the left one would show up in x.
    attributes.leftAlignFrameWithSectionInset(QMargins(7, 1, 2, 3));
    EXPECT_EQ(attributes.frame, QRectF(7, 40, 50, 60));
}
