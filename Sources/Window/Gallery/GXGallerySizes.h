#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

// The sizes of the design gallery's items, headers and footers, as plain
// rules over what the gallery knows of a section: the gallery's data source
// answers its collection views with them, and tests call them directly.
// Sizes are width × height in points.
namespace GXGallerySizes {

// The sidebar's rows.
inline constexpr QSizeF kSidebarItemSize{248, 34};
// The one spinning item of a set whose designs are not listed yet.
inline constexpr QSizeF kPlaceholderItemSize{142, 72};
// What an item measures when nothing better is known.
inline constexpr QSizeF kFallbackItemSize{400, 160};
// The headers that only keep sections apart.
inline constexpr QSizeF kThinHeaderSize{128, 3};
inline constexpr QSizeF kRecentHeaderSize{20, 64};
inline constexpr QSizeF kSetFooterSize{1, 60};
inline constexpr QSizeF kPlaceholderFooterSize{128, 0};
inline constexpr QSizeF kSidebarFooterSize{240, 14};
// A design's picture measures this share of its thumbnail (0.5 × 0.8).
inline constexpr double kThumbnailScale = 0.5 * 0.8;
// The preview strip's items share this height.
inline constexpr double kStripItemHeight = 100;
// Recent documents share this picture height, with room for the title under it.
inline constexpr double kRecentItemHeight = 160;
inline constexpr double kRecentTitleHeight = 30;
// The set header's description runs this much narrower than the grid.
inline constexpr double kSetHeaderSideMargins = 160;

// A recent document's item: its preview's size (none: the fallback),
// scaled to the recent height plus the title's room, or to the strip's
// height; never wider than the collection view.
QSizeF recentItemSize(const std::optional<QSizeF>& preview, bool inStrip, double viewWidth);

// A design's item: 0.4 of its thumbnail's size, else of the manifest's
// size for it, else the fallback; then scaled to the strip's height or
// the section's fit height (0: left as it is) and clamped to the view.
// Without a design identifier the fallback size is final.
QSizeF designItemSize(bool hasDesignId, const std::optional<QSizeF>& thumbnail,
                      const std::optional<QSizeF>& manifestSize, double fitHeight, bool inStrip, double viewWidth);

// Scaling: to the target height (plus the extra height) keeping the
// aspect; a target of 0 keeps the size.
QSizeF scaledToHeight(const QSizeF& natural, double targetHeight, double extraHeight);
// An item wider than the view shrinks to its width, keeping its aspect.
QSizeF clampedToWidth(const QSizeF& size, double viewWidth);

// The promotion's header: taller for the languages whose texts run longer.
QSizeF promoHeaderSize(const QString& languageCode);

// A set header's height: the base for a set on disk or with the download
// bar, with or without the row of AI styles, plus the description block.
double setHeaderHeight(bool setOnDisk, bool aiRow, double descriptionHeight);
// The width the set header gives its description.
double setHeaderDescriptionWidth(double viewWidth);

// "{640, 480}", as the manifests write sizes; none for anything else or a
// size that is not finite and positive.
std::optional<QSizeF> sizeFromString(const QString& text);

} // namespace GXGallerySizes
