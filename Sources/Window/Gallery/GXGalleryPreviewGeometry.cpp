/*
 * Computes sizes, frames and item steps for the preview mode from plain numbers, keeping no state.
 * A picture's pixels become a natural size, which is fitted into the container rectangle and
 * aligned to device pixels. Frames tied to the centre area are y-up, so a caller passes them
 * through the flip before giving them to Qt widgets.
 */
#include "Sources/Window/Gallery/GXGalleryPreviewGeometry.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/GXToolBox.h"

#include <algorithm>

namespace {
constexpr double kPreviewGeometryEnlargement = 1.5;
constexpr double kPreviewGeometrySideMargin = 65;
constexpr double kPreviewGeometryStripHeight = 150;
constexpr double kPreviewGeometryTopMargin = 20;
constexpr double kPreviewGeometryButtonHalfHeight = 19.5;
constexpr double kPreviewGeometryCaptionPadding = 16;
constexpr double kPreviewGeometryMinimumEditWidth = 64;
} // namespace

QSizeF galleryPreviewNaturalSize(const QSize& pixels, double scalingFactor)
{
    // At a factor of 2, a picture of 800 by 600 pixels gives 400 by 300, then 600 by 450 after the
    // enlargement.
    const double factor = scalingFactor > 0 ? scalingFactor : 1.0;
    return QSizeF(pixels.width() / factor * kPreviewGeometryEnlargement,
                  pixels.height() / factor * kPreviewGeometryEnlargement);
}

QRectF galleryPreviewContainerRect(const QSizeF& centre)
{
    // A centre of 1000 by 700 gives x 65, y 150, width 870 and height 530.
    return QRectF(kPreviewGeometrySideMargin, kPreviewGeometryStripHeight,
                  centre.width() - 2 * kPreviewGeometrySideMargin,
                  centre.height() - kPreviewGeometryStripHeight - kPreviewGeometryTopMargin);
}

QRectF galleryPreviewPictureFrame(const QSizeF& natural, const QSizeF& centre, double pixelRatio)
{
    const QRectF fitted = GXToolBox::fitRectForSize(natural, galleryPreviewContainerRect(centre), false);
    return ControlSkin::centerScanRect(fitted, pixelRatio);
}

double galleryPreviewSideButtonY(double centreHeight)
{
    // Centres the button in the space above the strip: at height 700 the middle is 425 and the
    // button's y is 405.5.
    return (centreHeight + kPreviewGeometryStripHeight) * 0.5 - kPreviewGeometryButtonHalfHeight;
}

QRectF galleryPreviewEditButtonFrame(const QRectF& frame, double captionWidth)
{
    // A frame at x 176 and 64 wide ends at 240; a caption of 60 makes it 76 wide and moves x to
    // 164.
    const double width = std::max(captionWidth + kPreviewGeometryCaptionPadding, kPreviewGeometryMinimumEditWidth);
    return QRectF(frame.right() - width, frame.y(), width, frame.height());
}

int galleryPreviewNavigatedItem(int item, bool forward, int count)
{
    // std::clamp needs its upper bound to be no less than the lower, which count - 1 would break
    // for an empty section.
    if (count <= 0)
        return 0;
    return std::clamp(item + (forward ? 1 : -1), 0, count - 1);
}

GXGalleryPreviewNavigation galleryPreviewNavigation(int item, int count)
{
    GXGalleryPreviewNavigation navigation;
    if (item == 0)
        navigation.previousEnabled = false;
    else if (item == count - 1)
        navigation.nextEnabled = false;
    return navigation;
}

QRectF galleryPreviewFlipped(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}
