/*
 * Maps a design's proportions and a size type to the output size in pixels, the titles of the
 * additional sizes and the menu's selection. The ratio of width to height sorts designs into wide
 * (above 1.25), tall (below 0.8) and near square, and each group has its own rules.
 */
#include "Sources/Core3/AI/GXAIOutputSize.h"

namespace {

// The negated tests also catch NaN, which fails every comparison.
double aiOutputRatio(const QSizeF& design)
{
    // A design without a usable size counts as square.
    if (!(design.width() > 0) || !(design.height() > 0))
        return 1.0;
    return design.width() / design.height();
}

QString aiOutputTitle(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

} // namespace

int GXAIOutputSize::longSide(const QSizeF& design)
{
    const double r = aiOutputRatio(design);
    // A 1500 x 1000 design (1.5) gives 1536, a 1920 x 1080 one (about 1.78) gives 2048.
    return (r > 1.25 && r < 1.75) || (r > 0.6 && r < 0.8) ? 1536 : 2048;
}

GXAIOutputSize GXAIOutputSize::forDesign(const QSizeF& design, int sizeType)
{
    const double r = aiOutputRatio(design);
    const int l = longSide(design);
    GXAIOutputSize out;
    if (r > 1.25) {
        out.additionalTitles = {aiOutputTitle(l, 1024)};
        out.sizeType = sizeType == 1 || sizeType == 2 ? sizeType : 2;
        // Tests the given type, not the selected one: type 0 selects item 2 and gets the long
        // size.
        out.size = sizeType == 0 || sizeType == 2 || sizeType == 3 ? QSize(l, 1024) : QSize(1024, 1024);
    } else if (r < 0.8) {
        out.additionalTitles = {aiOutputTitle(1024, l)};
        out.sizeType = sizeType == 1 || sizeType == 2 ? sizeType : 2;
        out.size = sizeType == 0 || sizeType == 2 || sizeType == 3 ? QSize(1024, l) : QSize(1024, 1024);
    } else {
        out.additionalTitles = {aiOutputTitle(2048, 1024), aiOutputTitle(1024, 2048)};
        out.sizeType = sizeType == 2 || sizeType == 3 ? sizeType : 1;
        out.size = out.sizeType == 2 ? QSize(2048, 1024) : out.sizeType == 3 ? QSize(1024, 2048) : QSize(1024, 1024);
    }
    return out;
}
