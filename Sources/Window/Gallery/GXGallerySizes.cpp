/*
 * Turns what the gallery knows of an item into a size, keeping no state. An item's natural size is
 * first scaled to a target height and then clamped to the view's width, so the clamp has the last
 * word. Header sizes come from fixed bases, and sizeFromString parses size text strictly.
 */
#include "Sources/Window/Gallery/GXGallerySizes.h"

#include <QRegularExpression>

#include <cmath>

namespace GXGallerySizes {

// The width follows the picture's own aspect; the extra height is added afterwards. 400 × 160 at
// target 160 with 30 extra gives 400 × 190.
QSizeF scaledToHeight(const QSizeF& natural, double targetHeight, double extraHeight)
{
    if (targetHeight <= 0 || natural.height() <= 0)
        return natural;
    return QSizeF(natural.width() / natural.height() * targetHeight, targetHeight + extraHeight);
}

// 800 × 400 in a view 500 wide becomes 500 × 250. Empty sizes return early, which keeps the aspect
// division from dividing by zero.
QSizeF clampedToWidth(const QSizeF& size, double viewWidth)
{
    if (size.width() <= viewWidth || size.width() <= 0 || size.height() <= 0)
        return size;
    return QSizeF(viewWidth, viewWidth / (size.width() / size.height()));
}

QSizeF recentItemSize(const std::optional<QSizeF>& preview, bool inStrip, double viewWidth)
{
    QSizeF natural = kFallbackItemSize;
    if (preview && preview->width() > 0 && preview->height() > 0)
        natural = *preview;
    const QSizeF scaled = inStrip ? scaledToHeight(natural, kStripItemHeight, 0)
                                  : scaledToHeight(natural, kRecentItemHeight, kRecentTitleHeight);
    return clampedToWidth(scaled, viewWidth);
}

QSizeF designItemSize(bool hasDesignId, const std::optional<QSizeF>& thumbnail,
                      const std::optional<QSizeF>& manifestSize, double fitHeight, bool inStrip, double viewWidth)
{
    // This return skips the clamp too, so the item may be wider than the view.
    if (!hasDesignId)
        return kFallbackItemSize;
    QSizeF natural = kFallbackItemSize;
    if (thumbnail && thumbnail->width() > 0 && thumbnail->height() > 0)
        natural = *thumbnail * kThumbnailScale;
    else if (manifestSize)
        natural = *manifestSize * kThumbnailScale;
    // The strip ignores the fit height; elsewhere a negative one counts as 0, meaning no scaling.
    const double target = inStrip ? kStripItemHeight : std::max(0.0, fitHeight);
    return clampedToWidth(scaledToHeight(natural, target, 0), viewWidth);
}

QSizeF promoHeaderSize(const QString& languageCode)
{
    const bool longer = languageCode == QLatin1String("de") || languageCode == QLatin1String("es")
                        || languageCode == QLatin1String("fr");
    return QSizeF(736, longer ? 336 : 306);
}

double setHeaderHeight(bool setOnDisk, bool aiRow, double descriptionHeight)
{
    const double base = setOnDisk ? (aiRow ? 149 : 136) : (aiRow ? 216 : 180);
    // On disk with the AI row and a 40-point description: 149 + 40 + 14 = 203.
    return descriptionHeight > 0.1 ? base + descriptionHeight + 14 : base + descriptionHeight;
}

double setHeaderDescriptionWidth(double viewWidth)
{
    return viewWidth - kSetHeaderSideMargins;
}

std::optional<QSizeF> sizeFromString(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okWidth = false;
    bool okHeight = false;
    const double width = match.captured(1).toDouble(&okWidth);
    const double height = match.captured(2).toDouble(&okHeight);
    // The pattern lets through text such as "1e999" or "--", so the conversion and the range are
    // checked here.
    if (!okWidth || !okHeight || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    return QSizeF(width, height);
}

} // namespace GXGallerySizes
