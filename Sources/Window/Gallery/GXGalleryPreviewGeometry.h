#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

// The geometry of the gallery's preview mode, in the centre area's own
// y-up figure (origin bottom-left): the strip of the set's designs takes the
// lowest 150 points, the large picture the rest less a margin.

// A preview's natural size: its pixels at the display's scaling factor,
// shown half as large again. A factor of zero or less counts as 1.
QSizeF galleryPreviewNaturalSize(const QSize& pixels, double scalingFactor);

// The rectangle the large picture fits in: 65 points in from either side,
// 150 above the bottom and 20 below the top.
QRectF galleryPreviewContainerRect(const QSizeF& centre);

// The large picture's frame: the natural size kept in proportion, never
// enlarged, centred in the container rectangle, grown to whole device
// pixels at the ratio.
QRectF galleryPreviewPictureFrame(const QSizeF& natural, const QSizeF& centre, double pixelRatio = 1.0);

// The y of the previous and next buttons beside the picture.
double galleryPreviewSideButtonY(double centreHeight);

// The Edit button's frame for a caption of the width: the caption plus 16,
// at least 64 points, keeping the frame's right edge.
QRectF galleryPreviewEditButtonFrame(const QRectF& frame, double captionWidth);

// The item shown after moving forward or back from `item` in a section of
// `count` designs: one step, held to the section's ends.
int galleryPreviewNavigatedItem(int item, bool forward, int count);

// Which of the previous and next buttons can be pressed at an item: previous
// is off on the first item, otherwise next is off on the last (a section of
// one design keeps next on).
struct GXGalleryPreviewNavigation
{
    bool previousEnabled = true;
    bool nextEnabled = true;
};
GXGalleryPreviewNavigation galleryPreviewNavigation(int item, int count);

// A y-up rectangle of a parent `height` points high in Qt's y-down figure,
// and back (the same flip both ways).
QRectF galleryPreviewFlipped(const QRectF& rect, double height);
