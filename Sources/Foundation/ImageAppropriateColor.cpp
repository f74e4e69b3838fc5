#include "Sources/Foundation/ImageAppropriateColor.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

constexpr int side = 256;
constexpr int levels = 64;
// Half of the square's pixels: no other colour can be more frequent, and the
// counters never pass 16 bits.
constexpr quint16 decisiveCount = 32768;

int level(int sample)
{
    // Computed as the colour tables were made: in double, narrowed to float,
    // rounded half away from zero (253 and 254 join 255 in level 63).
    return int(std::lround(float(sample / 255.0 * (levels - 1))));
}

// The square bitmap and the counters are made once and reused, so that a call
// allocates nothing after the first; the lock keeps calls from sharing them at
// the same time.
struct Workspace {
    QMutex lock;
    QImage bitmap{side, side, QImage::Format_ARGB32_Premultiplied};
    std::vector<quint16> colorTable = std::vector<quint16>(levels * levels * levels);
};

Workspace& workspace()
{
    static Workspace shared;
    return shared;
}

// `draw` paints the whole picture, stretched, over the whole square with the
// copy operation.
QColor countColors(const std::function<void(QPainter&)>& draw)
{
    Workspace& work = workspace();
    const QMutexLocker locker(&work.lock);
    std::fill(work.colorTable.begin(), work.colorTable.end(), 0);

    // Cleared first: an image that draws nothing must not leave the previous
    // call's picture behind.
    work.bitmap.fill(Qt::transparent);
    {
        QPainter painter(&work.bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(painter);
    }

    // Column by column, as the counts were always made: the order decides
    // which pixel ends the scan early.
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(work.bitmap.constScanLine(y))[x];
            if (qAlpha(pixel) == 0)
                continue;
            const int red = qRed(pixel);
            const int green = qGreen(pixel);
            const int blue = qBlue(pixel);
            quint16& counter = work.colorTable[level(red) * levels * levels + level(green) * levels + level(blue)];
            if (++counter >= decisiveCount)
                return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f);
        }
    }

    // A colour seen only once is no more dominant than any other.
    quint16 best = 1;
    int bestIndex = -1;
    for (int index = 0; index < int(work.colorTable.size()); ++index) {
        if (work.colorTable[index] > best) {
            best = work.colorTable[index];
            bestIndex = index;
        }
    }
    if (bestIndex < 0)
        return QColor::fromRgbF(0, 0, 0, 1);
    const float scale = 1.0f / float(levels - 1);
    return QColor::fromRgbF(float(bestIndex / (levels * levels)) * scale,
                            float(bestIndex / levels % levels) * scale,
                            float(bestIndex % levels) * scale, 1.0f);
}

} // namespace

namespace ImageAppropriateColor {

QColor appropriateColor(const Image& image)
{
    return countColors([&](QPainter& painter) {
        if (!image.isNull())
            image.drawInRect(painter, QRectF(0, 0, side, side), QRectF(), QPainter::CompositionMode_Source, 1.0, true);
    });
}

QColor appropriateColor(const QImage& image)
{
    return countColors([&](QPainter& painter) {
        if (!image.isNull())
            painter.drawImage(QRectF(0, 0, side, side), image);
    });
}

} // namespace ImageAppropriateColor
