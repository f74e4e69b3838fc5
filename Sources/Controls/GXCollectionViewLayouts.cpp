/*
 * Computes where items, headers, footers and decorations go, as lists of attributes with frames,
 * from the counts and sizes a GXCollectionViewLayoutHost reports. The flow layout's place() makes
 * one pass over the sections, and the centre-aligned and column layouts take its result and move
 * the frames afterwards; the grid works out its own columns. The centre-aligned layout also hands
 * the host tracking and anchor rectangles derived from the final frames, so these steps have to
 * follow the row shifts. The layouts keep no results between calls, so each query asks the host
 * again.
 */
#include "Sources/Controls/GXCollectionViewLayouts.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

GXCollectionViewExtraLayoutAttributes flowLayoutElement(GXLayoutElementCategory category, const QString& kind,
                                                    const GXIndexPath& path, const QRectF& frame)
{
    GXCollectionViewExtraLayoutAttributes element;
    element.category = category;
    element.elementKind = kind;
    element.indexPath = path;
    element.frame = frame;
    return element;
}

// A missing section object and a missing key both read as false.
bool layoutSectionFlag(const std::optional<QVariantMap>& object, const char* key)
{
    return object && object->value(QString::fromLatin1(key)).toBool();
}

} // namespace

// Elements and content size come out of the same walk, so the two agree. A null contentSize means
// that only the elements are wanted.
GXLayoutAttributesList GXCollectionViewFlowLayout::place(const GXCollectionViewLayoutHost& host,
                                                         QSizeF* contentSize) const
{
    GXLayoutAttributesList items;
    GXLayoutAttributesList headers;
    GXLayoutAttributesList footers;
    const QSizeF frame = host.frameSize();
    const int sections = std::max(0, host.numberOfSections());
    // Horizontal layouts are a single row: the sections follow one another without a break, and
    // headers and footers are left out.
    if (isHorizontal()) {
        double x = sectionInset.left();
        double height = 0;
        for (int section = 0; section < sections; ++section) {
            const int count = std::max(0, host.numberOfItemsInSection(section));
            for (int item = 0; item < count; ++item) {
                const GXIndexPath path{section, item};
                const QSizeF size = host.sizeForItem(path, itemSize);
                items << flowLayoutElement(GXLayoutElementCategory::Item, QString(), path,
                                       QRectF(QPointF(x, sectionInset.top()), size));
                x += size.width() + minimumInteritemSpacing;
                height = std::max(height, size.height());
            }
        }
        // Each item adds a gap after itself, so the last one is taken back. With inset 8, gap 10
        // and two items of 86, x runs 8, 104, 200 and ends at 190. Without items no gap was added.
        if (!items.isEmpty())
            x -= minimumInteritemSpacing;
        if (contentSize)
            *contentSize = QSizeF(x + sectionInset.right(), sectionInset.top() + height + sectionInset.bottom());
        return items;
    }

    const double width = frame.width();
    double y = 0;
    for (int section = 0; section < sections; ++section) {
        const QSizeF header = host.referenceSizeForHeader(section, headerReferenceSize);
        // A header of no height produces no element at all. Others span the full width from x = 0,
        // since the section inset applies only to the items.
        if (header.height() > 0) {
            headers << flowLayoutElement(GXLayoutElementCategory::SupplementaryView, GXElementKindSectionHeader,
                                     GXIndexPath{section, 0}, QRectF(0, y, width, header.height()));
            y += header.height();
        }
        y += sectionInset.top();
        const int count = std::max(0, host.numberOfItemsInSection(section));
        double x = sectionInset.left();
        double rowHeight = 0;
        bool rowEmpty = true;
        for (int item = 0; item < count; ++item) {
            const GXIndexPath path{section, item};
            const QSizeF size = host.sizeForItem(path, itemSize);
            // The first item of a section is placed even if it is too wide; otherwise it would
            // wrap away from an empty row. With width 300, insets 8, gap 10 and items of 86, items
            // start at 8, 104 and 200; a fourth would end at 296 + 86 = 382, past 292, and wraps.
            if (!rowEmpty && x + size.width() > width - sectionInset.right()) {
                y += rowHeight + minimumLineSpacing;
                x = sectionInset.left();
                rowHeight = 0;
            }
            items << flowLayoutElement(GXLayoutElementCategory::Item, QString(), path, QRectF(QPointF(x, y), size));
            x += size.width() + minimumInteritemSpacing;
            rowHeight = std::max(rowHeight, size.height());
            rowEmpty = false;
        }
        // Wrapping adds only the rows before the current one, so the last row's height is added
        // here. A section without items still takes up its top and bottom insets.
        y += rowHeight + sectionInset.bottom();
        const QSizeF footer = host.referenceSizeForFooter(section, footerReferenceSize);
        if (footer.height() > 0) {
            footers << flowLayoutElement(GXLayoutElementCategory::SupplementaryView, GXElementKindSectionFooter,
                                     GXIndexPath{section, 0}, QRectF(0, y, width, footer.height()));
            y += footer.height();
        }
    }
    if (contentSize)
        *contentSize = QSizeF(width, y);
    // Items come first and without gaps between them, which the centre-aligned layout needs: it
    // reads the element before an item as that item's neighbour.
    return items + headers + footers;
}

GXLayoutAttributesList GXCollectionViewFlowLayout::flowElements(const GXCollectionViewLayoutHost& host) const
{
    return place(host, nullptr);
}

QSizeF GXCollectionViewFlowLayout::flowContentSize(const GXCollectionViewLayoutHost& host) const
{
    QSizeF size;
    place(host, &size);
    return size;
}

// The rectangle plays no part: the whole layout is returned for any query.
GXLayoutAttributesList GXCollectionViewFlowLayout::layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                                                    const QRectF& rect) const
{
    (void)rect;
    return flowElements(host);
}

// --- Centre-aligned layout ---

QSizeF GXCollectionViewCenterAlignedLayout::collectionViewContentSize(const GXCollectionViewLayoutHost& host) const
{
    const QSizeF flow = flowContentSize(host);
    // A strip shorter than its surroundings is reported as wide as the superview, and its height
    // is always the host frame's, whatever the items need.
    if (isHorizontal() && useFrameContentSize)
        return QSizeF(std::max(host.superviewFrameSize().width(), flow.width()), host.frameSize().height());
    return flow;
}

// The frame is left empty; whoever asks for the decoration has to place it.
GXCollectionViewExtraLayoutAttributes
GXCollectionViewCenterAlignedLayout::decorationElementForIndexPath(const GXIndexPath& path)
{
    return flowLayoutElement(GXLayoutElementCategory::DecorationView, GXDecorationKindSectionBackgroundColor, path,
                         QRectF());
}

// Moves one row so that it is centred and returns the x at which it now starts. The elements are
// changed in place through pointers, so the list that holds them must not grow or shrink while a
// row is in use.
double GXCollectionViewCenterAlignedLayout::shiftRowToCenterForCurrentRow(
    const GXCollectionViewLayoutHost& host, const QList<GXCollectionViewExtraLayoutAttributes*>& row) const
{
    const double frameWidth = host.frameSize().width();
    if (row.isEmpty())
        return 0;
    if (row.size() == 1) {
        // A single preview is centred on the whole frame: no inset, no lower bound.
        const double x = (frameWidth - row.first()->frame.width()) * 0.5;
        row.first()->frame.moveLeft(x);
        if (isHorizontal())
            row.first()->frame.moveTop(23.0);
        return x;
    }
    // The row's extent runs from 0 to the right edge of its last item plus the right inset, read
    // before anything moves. Headers or footers at the end of the row are passed over.
    double extent = 0;
    for (auto it = row.crbegin(); it != row.crend(); ++it) {
        if ((*it)->isItem()) {
            extent = (*it)->frame.right() + sectionInset.right();
            break;
        }
    }
    // Half the spare width goes in front of the row. Two items of 86 at 8 and 104 with insets 8
    // have an extent of 198; in a frame of 400 the row starts at 101 + 8 = 109. A row that fills
    // the frame starts at the inset.
    const double start =
        extent < frameWidth ? (frameWidth - extent) * 0.5 + sectionInset.left() : double(sectionInset.left());
    double x = start;
    for (GXCollectionViewExtraLayoutAttributes* element : row) {
        element->frame.moveLeft(x);
        if (isHorizontal())
            element->frame.moveTop(23.0);
        // The row is spaced afresh with the layout's own gap, so earlier x positions matter only
        // for the extent above.
        x += element->frame.width() + minimumInteritemSpacing;
    }
    return start;
}

// Takes the flow's frames, closes the gaps within each row, centres the rows, and then reports the
// result to the host. Like the flow it returns all elements, whatever rectangle is asked for.
GXLayoutAttributesList
GXCollectionViewCenterAlignedLayout::layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                                      const QRectF& rect) const
{
    (void)rect;
    GXLayoutAttributesList list = flowElements(host);
    // The whole strip is one row here. The host's tracking and anchor rectangles are neither
    // cleared nor replaced on this path.
    if (isHorizontal()) {
        QList<GXCollectionViewExtraLayoutAttributes*> row;
        for (auto& element : list)
            row << &element;
        shiftRowToCenterForCurrentRow(host, row);
        host.layoutDidComplete();
        return list;
    }

    host.clearTrackingRects();
    host.clearAnchorRects();
    const double contentWidth = collectionViewContentSize(host).width();
    // Both tables are keyed by {section, 0}, the path place() gives a header, so the header can
    // look up its section's values further down.
    QHash<GXIndexPath, double> leftShifts;
    QHash<GXIndexPath, QRectF> sectionRects;

    if (!list.isEmpty()) {
        QList<GXCollectionViewExtraLayoutAttributes*> row{&list.first()};
        double rowBottom = list.first().frame.bottom();
        double rowHeight = std::max(0.0, list.first().frame.height());
        int currentSection = list.first().indexPath.section;
        double sectionHeight = 0;
        bool firstRow = true;

        // The rectangle hangs from the bottom of the section's last row, so it has to be made
        // before rowBottom moves on. With rowBottom 500 and height 220 it starts at 290 and is 270
        // high, ending at 560. A background image's extra height extends it upwards only, as the
        // end stays at rowBottom + 60.
        const auto sectionRect = [&](int section, double height, bool last) {
            const GXIndexPath first{section, 0};
            if (layoutSectionFlag(host.sectionObjectAtIndexPath(first), "isBackgroundImage"))
                height += host.representedObjectForIdentifier(first).toMap().value(QStringLiteral("headerHeight")).toFloat()
                          + (last ? 20 : 0);
            sectionRects.insert(first, QRectF(0, rowBottom - height + 10, contentWidth, height + 50));
        };

        for (qsizetype i = 1; i < list.size(); ++i) {
            GXCollectionViewExtraLayoutAttributes& element = list[i];
            // Headers and footers keep their full-width frames and do not take part in the rows.
            if (!element.isItem())
                continue;
            // Packing: the integer part of the previous element's right edge, plus 10.
            const double x = std::trunc(list[i - 1].frame.right()) + 10;
            double candidateHeight = rowHeight;
            // An item moves up to its neighbour only within its section and while it stays clear
            // of the inset. After a right edge of 94.6 x is 104, and an item of 86 ends at 190; at
            // a content width of 300 the limit is 292. Otherwise the item keeps the x the flow
            // gave it.
            if (contentWidth - sectionInset.left() > x + element.frame.width()
                && element.indexPath.section == currentSection) {
                element.frame.moveLeft(x);
                candidateHeight = std::max(element.frame.height(), rowHeight);
            }
            // Starting above the lowest bottom so far means the same row; starting at or below it
            // closes the row before this item.
            if (element.frame.top() < rowBottom) {
                row << &element;
                rowHeight = candidateHeight;
            } else {
                const GXIndexPath first{currentSection, 0};
                const std::optional<QVariantMap> object = host.sectionObjectAtIndexPath(first);
                // The finished row is centred only now, after the current item has read its
                // neighbour's packed position. Moving it earlier would carry the shift into the
                // packing.
                const double shift = shiftRowToCenterForCurrentRow(host, row);
                // Only the first row of a section gives the shift its header will be told of.
                if (firstRow && !layoutSectionFlag(object, "onDemandItem"))
                    leftShifts.insert(first, float(shift));
                // Each closed row adds its height and 10 points: two rows of 104 make 228.
                sectionHeight += candidateHeight + 10;
                rowHeight = element.frame.height();
                const bool newSection = element.indexPath.section != currentSection;
                // The old section's rectangle is made while currentSection and rowBottom still
                // describe it; both are updated only below.
                if (newSection) {
                    sectionRect(currentSection, sectionHeight, false);
                    sectionHeight = 0;
                }
                row = {&element};
                // The row just begun is the first of its section exactly when this item opened a
                // new section.
                firstRow = newSection;
                currentSection = element.indexPath.section;
            }
            rowBottom = std::max(rowBottom, element.frame.bottom());
        }
        // No later item closes the last row and the last section, so it is done here, without the
        // 10 points that follow the other rows.
        shiftRowToCenterForCurrentRow(host, row);
        sectionHeight += rowHeight;
        sectionRect(currentSection, sectionHeight, true);
    }

    // Built after all the shifts, so the entries carry the final frames. Items become tracking
    // entries, headers become anchors, and footers give neither.
    QList<GXTrackingEntry> tracking;
    QList<GXAnchorEntry> anchors;
    for (const auto& element : std::as_const(list)) {
        if (element.isItem()) {
            tracking << GXTrackingEntry{element.frame, element.indexPath};
            continue;
        }
        if (!element.isHeader())
            continue;
        const std::optional<QVariantMap> object = host.sectionObjectAtIndexPath(element.indexPath);
        // The promo section's header stays in the returned list but gets no anchor.
        if (object && object->value(QStringLiteral("id")).toString() == kPromoSectionId)
            continue;
        GXAnchorEntry anchor{element.frame, element.indexPath, std::nullopt, std::nullopt};
        if (leftShifts.contains(element.indexPath) && !layoutSectionFlag(object, "onDemandItem"))
            anchor.leftShift = leftShifts.value(element.indexPath);
        // A section for which the walk above made no rectangle leaves this field unset.
        if (sectionRects.contains(element.indexPath))
            anchor.sectionContentRect = sectionRects.value(element.indexPath);
        anchors << anchor;
    }
    host.setTrackingMapArray(tracking);
    host.setAnchorRectArray(anchors);
    // Comes last, so that the host already holds the new rectangles when it hears of the end of
    // the pass.
    host.layoutDidComplete();
    return list;
}

// --- Column layout ---

GXCollectionViewExtraLayoutAttributes GXCollectionViewColumnLayout::decorationElementForIndexPath(const GXIndexPath& path)
{
    GXCollectionViewExtraLayoutAttributes decoration = GXCollectionViewCenterAlignedLayout::decorationElementForIndexPath(path);
    decoration.visualEffect = true;
    return decoration;
}

GXLayoutAttributesList GXCollectionViewColumnLayout::layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                                                      const QRectF& rect) const
{
    (void)rect;
    GXLayoutAttributesList list = flowElements(host);
    // A horizontal column layout is the plain flow: no alignment, no column width and no
    // decorations.
    if (isHorizontal())
        return list;
    const std::optional<QSet<GXIndexPath>> selection = host.selectionIndexPathSet();
    GXLayoutAttributesList decorations;
    // Each item keeps the y the flow gave it; only its left edge and width are replaced.
    // Decorations are gathered in a list of their own, because appending to the list being walked
    // would upset the iteration.
    for (auto& element : list) {
        if (!element.isItem())
            continue;
        element.leftAlignFrameWithSectionInset(sectionInset);
        element.frame.setWidth(columnWidth);
        // No selection set and an empty one have the same effect: no decorations.
        if (selection && selection->contains(element.indexPath)) {
            GXCollectionViewExtraLayoutAttributes decoration = decorationElementForIndexPath(element.indexPath);
            // The decoration starts at the item's left edge but is as wide as the host's frame,
            // not as the column.
            decoration.frame = QRectF(element.frame.x(), element.frame.y(), host.frameSize().width(),
                                      element.frame.height());
            // One level below its item, so that it lies behind the content.
            decoration.zIndex = element.zIndex - 1;
            decorations << decoration;
        }
    }
    return list + decorations;
}

// --- Grid layout ---

GXLayoutAttributesList GXCollectionViewGridLayout::gridElements(const GXCollectionViewLayoutHost& host) const
{
    GXLayoutAttributesList list;
    // A maximum of 0 × 0 still counts as valid, so the minimum does not replace it and the list
    // stays empty.
    const QSizeF size = maximumItemSize.isValid() ? maximumItemSize : minimumItemSize;
    // Besides skipping items that could not be seen, this keeps the column division below from
    // dividing by zero when the spacing is 0.
    if (size.width() <= 0 || size.height() <= 0)
        return list;
    const double available = host.frameSize().width() - margins.left() - margins.right();
    // n columns need only n - 1 gaps, so one gap is added to the space before dividing. With a
    // frame of 520, margins 8, items of 96 and gaps of 6, (504 + 6) / 102 gives 5 columns, which
    // fill the 504 points exactly. A frame that is too narrow still gets one column.
    const int columns = std::max(1, int((available + minimumInteritemSpacing) / (size.width() + minimumInteritemSpacing)));
    double y = margins.top();
    for (int section = 0; section < host.numberOfSections(); ++section) {
        const int count = std::max(0, host.numberOfItemsInSection(section));
        for (int item = 0; item < count; ++item) {
            const int column = item % columns;
            // A new row starts before its first item, but not before a section's first item, whose
            // y is already right.
            if (item > 0 && column == 0)
                y += size.height() + minimumLineSpacing;
            const double x = margins.left() + column * (size.width() + minimumInteritemSpacing);
            list << flowLayoutElement(GXLayoutElementCategory::Item, QString(), GXIndexPath{section, item},
                                  QRectF(QPointF(x, y), size));
        }
        // Moves below the section's last row, so the next section starts a row of its own; an
        // empty section takes no room. With 5 columns, 7 items 115 high and line gaps of 8, the
        // rows are at 8 and 131 and the next section starts at 254.
        if (count > 0)
            y += size.height() + minimumLineSpacing;
    }
    return list;
}

GXLayoutAttributesList GXCollectionViewGridLayout::layoutAttributesForElementsInRect(GXCollectionViewLayoutHost& host,
                                                                                    const QRectF& rect) const
{
    // Position and height come from the caller, while the width is 200 whatever was asked. From x
    // = 0, with the sizes above, this meets the columns at 8 and 110 but not the one at 212.
    const QRectF asked(rect.x(), rect.y(), 200.0, rect.height());
    GXLayoutAttributesList list;
    for (const auto& element : gridElements(host)) {
        // Frames that merely touch the edge of the rectangle do not count as intersecting.
        if (element.frame.intersects(asked))
            list << element;
    }
    host.layoutDidComplete();
    return list;
}
