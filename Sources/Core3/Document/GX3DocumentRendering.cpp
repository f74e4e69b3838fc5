// The document's layers turned into pictures: the composed image over the
// export background, bitmaps of a rectangle, and the package previews.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIPixel.h"
#include "Platform/CoreImage/Engine/CIBufferPool.h"
#include "Platform/CoreImage/Engine/CIEngineArena.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXPreferencesController.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainter>
#include <QRegion>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <functional>
#include <thread>
#include <vector>


namespace {

// Larger renders are refused rather than allocated: a preview or an export
// bitmap of this many pixels is already far past anything shown or printed.
constexpr double kMaxRenderPixels = 400.0 * 1000 * 1000;
// The longest side of a preview picture. A very long, thin document would
// otherwise ask for a preview as long as its ratio times 1600.
constexpr double kMaxPreviewSide = 8192.0;
// Above this many pixels a render is composed as one recipe rather than
// into a working picture of its own (16 bytes a pixel).
constexpr double kMaxComposedPixels = 48.0 * 1000 * 1000;
// The layers' pictures drawn side by side hold at most this many pixels
// together (16 bytes each), unless one layer alone is larger.
constexpr qint64 kGroupPixels = qint64(16) * 1000 * 1000;
// Layers' pictures rendered at the same time hold at most this many pixels
// together; a larger one is rendered alone.
constexpr qint64 kSideBySidePixels = qint64(1) * 1000 * 1000;

bool isUsableRenderSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// The colour the page shows where no layer covers it: the chequer's white
// or the chosen background colour, itself laid on white.
QColor pageColor()
{
    if (GXPreferencesController::background() == QLatin1String("ChessDesc"))
        return Qt::white;
    QImage page(1, 1, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(page.rect(), GXPreferencesController::backgroundColor());
    painter.end();
    return page.pixelColor(0, 0);
}

// A JPEG keeps no transparency: the picture is laid on the page's colour
// first, or its transparent parts would come out black.
QImage opaqueOnPage(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(pageColor());
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

QByteArray encodedRendering(const QImage& image, const char* format)
{
    if (image.isNull())
        return {};
    const bool jpeg = qstricmp(format, "JPEG") == 0 || qstricmp(format, "JPG") == 0;
    const QImage encoded = jpeg ? opaqueOnPage(image) : image;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    return encoded.save(&buffer, format) ? data : QByteArray();
}

// Pixel (x, y) of output space in a bitmap whose bottom-left pixel lies at
// `origin` (rows go up, as everywhere in the engine).
CIFloat4* composedPixelAt(CIBitmap& bitmap, const QPoint& origin, int x, int y)
{
    return bitmap.row(y - origin.y()) + (x - origin.x());
}

// `picture` (covering `rect`, premultiplied) laid over `target` (whose
// bottom-left pixel lies at `origin`) by source-over, as the layers' own
// composition does it: the picture plus what lies below times the
// picture's transparency.
void layPictureOver(CIBitmap& target, const QPoint& origin, CIBitmap& picture, const QRect& rect)
{
    CIEngineArena::parallelFor(rect.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const CIFloat4* source = picture.row(row);
            CIFloat4* below = composedPixelAt(target, origin, rect.x(), rect.y() + row);
            for (int i = 0; i < rect.width(); ++i)
                below[i] = source[i] + below[i] * (1.0f - source[i][3]);
        }
    });
}

// `picture` (covering `rect`) written over `target`'s pixels there.
void copyPictureInto(CIBitmap& target, const QPoint& origin, CIBitmap& picture, const QRect& rect)
{
    CIEngineArena::parallelFor(rect.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row)
            std::memcpy(composedPixelAt(target, origin, rect.x(), rect.y() + row), picture.row(row),
                        std::size_t(rect.width()) * sizeof(CIFloat4));
    });
}

// The output pixels a layer changes: whole pixels, inside the area.
QRect layerChangedPixels(const QRectF& changed, const QRect& area)
{
    if (changed.isEmpty() || !std::isfinite(changed.x()) || !std::isfinite(changed.y())
        || !std::isfinite(changed.width()) || !std::isfinite(changed.height()))
        return {};
    const QRectF inside = changed.intersected(QRectF(area));
    return inside.isEmpty() ? QRect() : inside.toAlignedRect().intersected(area);
}

// What the composed layers lie on: transparent, or the colour the export
// type asks for.
CIColor composeBackgroundColor(const QString& exportType)
{
    CIColor background(1, 1, 1, 0);
    if (!exportType.isEmpty()) {
        const bool transparent = GXPreferencesController::exportTransparentBackground()
                                 && exportType.compare(QLatin1String("public.jpeg"), Qt::CaseInsensitive) != 0
                                 && (exportType != QLatin1String("com.compuserve.gif")
                                     || GXPreferencesController::gifDitherTransparency());
        if (!transparent)
            background = CIColor::colorWithQColor(GXPreferencesController::backgroundColor());
    }
    return background;
}

// How a long render tells how far it got: the share done, 0 to 1 (nothing
// outside a save).
using ComposeProgress = std::function<void(double done)>;

// Work on a thread of its own, joined when the next is started or when
// waited for; meanwhile the caller goes on (and, waiting, reports): inside
// a save the application keeps its windows painted.
class LayerComposeWorker
{
public:
    ~LayerComposeWorker() { join(); }
    void start(std::function<void()> work)
    {
        join();
        m_finished = false;
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
            m_done.notify_all();
        });
    }
    void wait(const ComposeProgress& report, double done)
    {
        if (m_thread.joinable()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_done.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_finished; })) {
                lock.unlock();
                report(done);
                lock.lock();
            }
        }
        join();
    }

private:
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = true;
};

// A layer's picture (blending values) waiting to be drawn over the output
// pixels `rect`.
struct PendingPicture
{
    CIImage picture;
    QRect rect;
    // Where the picture is right, when not everywhere.
    QRegion prepared;
};

// The pictures of a group drawn into working pictures from the engine's
// pool, kept in `workPictures` for the next group; a picture the engine could
// not make (or one with nothing to draw) is null.
std::vector<CIBitmap> renderPendingPictures(const std::vector<PendingPicture>& drawing,
                                            std::vector<CIBitmap>& workPictures)
{
    if (workPictures.size() < drawing.size())
        workPictures.resize(drawing.size());
    std::vector<CIBitmap> pixels(drawing.size());
    const auto drawOne = [&](size_t i) {
        const QRect& rect = drawing[i].rect;
        if (rect.isEmpty())
            return;
        CIBitmap& slot = workPictures[i];
        if (slot.width() < rect.width() || slot.height() < rect.height()) {
            const int width = std::max(slot.width(), rect.width());
            const int height = std::max(slot.height(), rect.height());
            slot = CIBitmap();
            // From the engine's pool: pages a picture before this
            // one used, not fresh ones the system clears first.
            slot = CIBufferPool::bitmap(width, height);
        }
        if (slot.isNull())
            return;
        CIBitmap view = CIBitmap::wrap(slot.row(0), rect.width(), rect.height(), slot.stride(), {});
        if (CIContext().render(drawing[i].picture, view, QRectF(rect)))
            pixels[i] = view;
    };
    // Small pictures side by side, each on a thread; a large one
    // alone, on all of them: its render is parallel by itself, and
    // several large renders at once would each hold their own
    // intermediate pictures (a blur's, tens of megabytes), more than
    // the engine keeps for reuse, so that every render would ask
    // the system for fresh memory.
    for (size_t first = 0; first < drawing.size();) {
        size_t last = first + 1;
        qint64 pixelsSideBySide = qint64(drawing[first].rect.width()) * drawing[first].rect.height();
        while (last < drawing.size()) {
            const qint64 more = qint64(drawing[last].rect.width()) * drawing[last].rect.height();
            if (pixelsSideBySide + more > kSideBySidePixels)
                break;
            pixelsSideBySide += more;
            ++last;
        }
        if (last - first == 1) {
            drawOne(first);
        } else {
            CIEngineArena::parallelFor(int(last - first), [&](int begin, int end) {
                for (int i = begin; i < end; ++i)
                    drawOne(first + size_t(i));
            });
        }
        first = last;
    }
    return pixels;
}

// The working pictures kept for the next group: only while they stay within
// its share.
void trimWorkPictures(std::vector<CIBitmap>& workPictures)
{
    const qint64 kept = kGroupPixels / qint64(std::max<size_t>(1, workPictures.size()));
    for (CIBitmap& picture : workPictures) {
        if (qint64(picture.width()) * picture.height() > kept)
            picture = CIBitmap();
    }
}

// The layers composed over `background` into one picture of `area` (whole
// output pixels). Layers laid on by plain source-over are drawn alone over
// their own area, a few side by side on the engine's threads while the next
// ones are prepared here, and laid over what lies below in order; any other
// layer is composed over the picture below it as it is, over the area it
// changes. The same picture as composing every layer over the whole area,
// for a fraction of the work. Null when no picture of that size can be made.
CIBitmap composeLayersOneByOne(const QList<GX3Layer*>& layers, const QRect& area, double scale,
                              const CIColor& background, QStringList* notRendered, const ComposeProgress& report)
{
    CIBitmap composed(area.width(), area.height(), CIBitmap::Initialisation::Uninitialised);
    if (composed.isNull())
        return composed;
    const QPoint origin = area.topLeft();
    const QRectF areaF(area);
    // The working picture holds the values layers are blended on (see
    // GX3LayerExport::blendingValues); the caller takes it back to linear light.
    CIContext().render(GX3LayerExport::blendingValues(CIImage::imageWithColor(background).imageByCroppingToRect(areaF)),
                       composed, areaF);
    const CIImage transparent = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(areaF);

    // Two groups alive at most: the one drawn, the one prepared. A group
    // as large as the engine has threads: most layers are small, and each
    // alone keeps few of them busy.
    const int group = std::max(2, CIEngineArena::threadCount());
    std::vector<PendingPicture> preparing;
    qint64 preparedPixels = 0;
    std::vector<PendingPicture> drawing;
    // The pictures of a group are drawn into the same working pictures each
    // time, made anew only when a larger one is needed.
    std::vector<CIBitmap> workPictures;
    LayerComposeWorker worker;
    std::atomic<qsizetype> done{0};
    const auto share = [&] { return double(done) / double(std::max<qsizetype>(1, layers.size())); };
    const auto draw = [&] {
        drawing.swap(preparing);
        preparing.clear();
        preparedPixels = 0;
        if (drawing.empty())
            return;
        worker.start([&composed, &drawing, &done, &workPictures, origin] {
            std::vector<CIBitmap> pixels = renderPendingPictures(drawing, workPictures);
            for (size_t i = 0; i < drawing.size(); ++i) {
                // A picture the engine could not make leaves the layer out.
                if (!pixels[i].isNull())
                    layPictureOver(composed, origin, pixels[i], drawing[i].rect);
                drawing[i].picture = CIImage();
                ++done;
            }
            trimWorkPictures(workPictures);
        });
    };
    const auto finishDrawing = [&] {
        worker.wait(report, share());
        drawing.clear();
    };

    for (GX3Layer* layer : layers) {
        bool failed = false;
        bool* failure = notRendered ? &failed : nullptr;
        GX3LayerExport::Footprint footprint;
        bool laidAlone = false;
        if (!layer->is3D()) {
            CIImage picture =
                GX3LayerExport::exportComposedWithFootprint(*layer, areaF, scale, transparent, footprint, failure);
            const QRect rect = layerChangedPixels(footprint.changed, area);
            if (footprint.sourceOver) {
                laidAlone = true;
                if (!rect.isEmpty()) {
                    preparing.push_back(PendingPicture{GX3LayerExport::blendingValues(picture), rect, {}});
                    preparedPixels += qint64(rect.width()) * rect.height();
                } else {
                    ++done;
                }
            }
        }
        if (!laidAlone) {
            // What lies below must be there first.
            finishDrawing();
            draw();
            finishDrawing();
            const CIImage below = GX3LayerExport::linearValues(CIImage::imageWithBitmap(composed, origin));
            failed = false;
            CIImage result =
                GX3LayerExport::exportComposedWithFootprint(*layer, areaF, scale, below, footprint, failure);
            const QRect rect = layerChangedPixels(footprint.changed, area);
            if (!rect.isEmpty() && !result.isSameImage(below)) {
                CIBitmap changed;
                worker.start([&] {
                    changed = CIContext().createBitmap(GX3LayerExport::blendingValues(result), QRectF(rect));
                });
                worker.wait(report, share());
                result = CIImage();
                if (!changed.isNull())
                    copyPictureInto(composed, origin, changed, rect);
            }
            ++done;
        }
        if (failed)
            notRendered->append(layer->title());
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        if (int(preparing.size()) >= group || preparedPixels >= kGroupPixels) {
            finishDrawing();
            draw();
        }
        report(share());
    }
    finishDrawing();
    draw();
    finishDrawing();
    return composed;
}

// Which tiles of the area the layers laid so far from the top cover
// wholly: nothing below shows through a covered tile, so the layers below
// need not be drawn there.
class CoveredTiles
{
public:
    static constexpr int kTile = 16;

    explicit CoveredTiles(const QRect& area)
        : m_area(area), m_columns((area.width() + kTile - 1) / kTile), m_rows((area.height() + kTile - 1) / kTile),
          m_covered(std::size_t(std::max(0, m_columns)) * std::size_t(std::max(0, m_rows)), 0)
    {
    }

    // The part of `rect` (inside the area) not covered, in rectangles: each
    // row of tiles from its first uncovered tile to its last, rows alike
    // taken together. None when all of it is covered.
    std::vector<QRect> uncoveredParts(const QRect& rect) const
    {
        std::vector<QRect> parts;
        const QRect inside = rect.intersected(m_area);
        if (inside.isEmpty())
            return parts;
        const QRect tiles = tilesMeeting(inside);
        for (int ty = tiles.top(); ty <= tiles.bottom(); ++ty) {
            int first = -1;
            int last = -1;
            for (int tx = tiles.left(); tx <= tiles.right(); ++tx) {
                if (!m_covered[index(tx, ty)]) {
                    if (first < 0)
                        first = tx;
                    last = tx;
                }
            }
            if (first < 0)
                continue;
            const QRect part = (tileRect(first, ty) | tileRect(last, ty)).intersected(inside);
            if (!parts.empty() && parts.back().left() == part.left() && parts.back().right() == part.right()
                && parts.back().bottom() + 1 == part.top())
                parts.back().setBottom(part.bottom());
            else
                parts.push_back(part);
        }
        return parts;
    }

    // The tiles meeting `rect` looked at again in `above` (bottom-left pixel
    // at the area's), after more was laid there.
    void update(const CIBitmap& above, const QRect& rect)
    {
        const QRect inside = rect.intersected(m_area);
        if (inside.isEmpty())
            return;
        const QRect tiles = tilesMeeting(inside);
        CIEngineArena::parallelFor(tiles.height(), [&](int begin, int end) {
            for (int ty = tiles.top() + begin; ty < tiles.top() + end; ++ty) {
                for (int tx = tiles.left(); tx <= tiles.right(); ++tx) {
                    std::uint8_t& covered = m_covered[index(tx, ty)];
                    if (!covered)
                        covered = isOpaque(above, tileRect(tx, ty)) ? 1 : 0;
                }
            }
        });
    }

private:
    // Opaque enough that all that lies below adds less than a 4096th of a
    // level's range: a tenth of the last 8-bit step.
    static bool isOpaqueAlpha(float alpha) { return alpha >= 1.0f - 1.0f / 4096.0f && alpha <= 1.0f + 1.0f / 4096.0f; }

    bool isOpaque(const CIBitmap& above, const QRect& tile) const
    {
        for (int y = tile.top(); y <= tile.bottom(); ++y) {
            const CIFloat4* row = above.row(y - m_area.y()) + (tile.x() - m_area.x());
            for (int i = 0; i < tile.width(); ++i) {
                if (!isOpaqueAlpha(row[i][3]))
                    return false;
            }
        }
        return true;
    }
    QRect tilesMeeting(const QRect& inside) const
    {
        const int left = (inside.left() - m_area.x()) / kTile;
        const int right = (inside.right() - m_area.x()) / kTile;
        const int bottom = (inside.top() - m_area.y()) / kTile;
        const int top = (inside.bottom() - m_area.y()) / kTile;
        return QRect(QPoint(left, bottom), QPoint(right, top));
    }
    QRect tileRect(int tx, int ty) const
    {
        return QRect(m_area.x() + tx * kTile, m_area.y() + ty * kTile, kTile, kTile).intersected(m_area);
    }
    std::size_t index(int tx, int ty) const { return std::size_t(ty) * std::size_t(m_columns) + std::size_t(tx); }

    QRect m_area;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::uint8_t> m_covered;
};

// `picture` (covering `rect`, premultiplied) laid under `above`: what
// `above` lets through of it, by the transparency of `above`. Laying the
// layers from the top down this way gives what source-over from the bottom
// up gives.
void layPictureUnder(CIBitmap& above, const QPoint& origin, CIBitmap& picture, const QRect& rect)
{
    CIEngineArena::parallelFor(rect.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const CIFloat4* source = picture.row(row);
            CIFloat4* over = composedPixelAt(above, origin, rect.x(), rect.y() + row);
            for (int i = 0; i < rect.width(); ++i)
                over[i] = over[i] + source[i] * (1.0f - over[i][3]);
        }
    });
}

// The layers composed over `background` into one picture of `area`: the
// plain source-over layers at the top of the stack laid from the top down,
// each drawn only where those above leave something of it to see (a layer
// they hide wholly is not even prepared), and the rest, from the highest
// layer laid on otherwise down, composed one by one from the bottom up
// (composeLayersOneByOne) under them. The same picture as composing every
// layer over the whole area, within a tenth of a level. Null when no
// picture of that size can be made.
CIBitmap composeLayers(const QList<GX3Layer*>& layers, const QRect& area, double scale, const CIColor& background,
                       QStringList* notRendered, const ComposeProgress& report, GX3Document::RenderCounts* counts)
{
    if (counts)
        *counts = {};
    CIBitmap above(area.width(), area.height(), CIBitmap::Initialisation::Zeroed);
    if (above.isNull())
        return above;
    const QPoint origin = area.topLeft();
    const QRectF areaF(area);
    const CIImage transparent = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(areaF);

    // The tiles' state as the drawing leaves it (the worker's), and as the
    // preparing here knows it, taken over whenever a group is finished.
    CoveredTiles covered(area);
    CoveredTiles known(area);
    // The first groups small: what the top layers cover is known sooner,
    // and fewer of the layers below are prepared before it is.
    const int group = std::max(2, CIEngineArena::threadCount());
    int groupSize = 1;
    std::vector<PendingPicture> preparing;
    qint64 preparedPixels = 0;
    std::vector<PendingPicture> drawing;
    std::vector<CIBitmap> workPictures;
    LayerComposeWorker worker;
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> drawn{0};
    const auto share = [&] { return double(done) / double(std::max<qsizetype>(1, layers.size())); };
    const auto draw = [&] {
        drawing.swap(preparing);
        preparing.clear();
        preparedPixels = 0;
        if (drawing.empty())
            return;
        worker.start([&above, &covered, &drawing, &done, &drawn, &workPictures, origin] {
            // Each picture drawn only where the layers laid before the group
            // leave something to see, in a few parts.
            std::vector<PendingPicture> parts;
            std::vector<size_t> layerOfPart;
            for (size_t i = 0; i < drawing.size(); ++i) {
                for (const QRect& part : covered.uncoveredParts(drawing[i].rect)) {
                    if (drawing[i].prepared.isEmpty()) {
                        parts.push_back(PendingPicture{drawing[i].picture, part, {}});
                        layerOfPart.push_back(i);
                        continue;
                    }
                    for (const QRect& right : drawing[i].prepared.intersected(part)) {
                        parts.push_back(PendingPicture{drawing[i].picture, right, {}});
                        layerOfPart.push_back(i);
                    }
                }
            }
            std::vector<CIBitmap> pixels = renderPendingPictures(parts, workPictures);
            std::vector<bool> laid(drawing.size(), false);
            for (size_t i = 0; i < parts.size(); ++i) {
                if (pixels[i].isNull())
                    continue;
                layPictureUnder(above, origin, pixels[i], parts[i].rect);
                covered.update(above, parts[i].rect);
                laid[layerOfPart[i]] = true;
            }
            for (size_t i = 0; i < drawing.size(); ++i) {
                drawn += laid[i] ? 1 : 0;
                drawing[i].picture = CIImage();
                ++done;
            }
            trimWorkPictures(workPictures);
        });
    };
    const auto finishDrawing = [&] {
        worker.wait(report, share());
        drawing.clear();
        known = covered;
    };

    // Layers [0, below) are still to be composed under `above`.
    qsizetype below = layers.size();
    qsizetype prepared = 0;
    for (qsizetype index = layers.size() - 1; index >= 0; --index) {
        GX3Layer* layer = layers.at(index);
        const std::optional<QRectF> reach = GX3LayerExport::composedReach(*layer, scale);
        // A 3D layer shows what it changes only once rendered: it and the
        // layers below it are composed from the bottom up.
        if (!reach)
            break;
        const std::vector<QRect> uncovered = known.uncoveredParts(layerChangedPixels(*reach, area));
        if (uncovered.empty()) {
            // Hidden, or nothing to draw.
            below = index;
            ++done;
            report(share());
            continue;
        }
        // Prepared only as far as the uncovered part of its reach needs,
        // when that is a part.
        QRegion wanted;
        for (const QRect& part : uncovered)
            wanted += part;
        if (wanted == QRegion(layerChangedPixels(*reach, area)))
            wanted = QRegion();
        bool failed = false;
        GX3LayerExport::Footprint footprint;
        const CIImage picture =
            GX3LayerExport::exportComposedWithFootprint(*layer, areaF, scale, transparent, footprint,
                                                        notRendered ? &failed : nullptr, wanted.isEmpty() ? nullptr : &wanted);
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        if (!footprint.sourceOver)
            break;
        below = index;
        ++prepared;
        if (failed)
            notRendered->append(layer->title());
        const QRect rect = layerChangedPixels(footprint.changed, area);
        if (!rect.isEmpty()) {
            preparing.push_back(PendingPicture{GX3LayerExport::blendingValues(picture), rect, wanted});
            preparedPixels += qint64(rect.width()) * rect.height();
        } else {
            ++done;
        }
        if (int(preparing.size()) >= groupSize || preparedPixels >= kGroupPixels) {
            finishDrawing();
            draw();
            groupSize = std::min(group, 2 * groupSize);
        }
        report(share());
    }
    finishDrawing();
    draw();
    finishDrawing();
    workPictures.clear();
    if (counts) {
        counts->prepared = prepared;
        counts->drawn = drawn;
    }

    if (below == 0) {
        // The background under all of it.
        CIBitmap page(1, 1, CIBitmap::Initialisation::Zeroed);
        if (page.isNull()
            || !CIContext().render(GX3LayerExport::blendingValues(CIImage::imageWithColor(background).imageByCroppingToRect(QRectF(0, 0, 1, 1))),
                                   page, QRectF(0, 0, 1, 1)))
            return CIBitmap();
        const CIFloat4 under = page.pixel(0, 0);
        CIEngineArena::parallelFor(area.height(), [&](int begin, int end) {
            for (int row = begin; row < end; ++row) {
                CIFloat4* over = above.row(row);
                for (int i = 0; i < area.width(); ++i)
                    over[i] = over[i] + under * (1.0f - over[i][3]);
            }
        });
        return above;
    }
    // The rest from the bottom up, and what lies above over it.
    const double top = double(done) / double(std::max<qsizetype>(1, layers.size()));
    const double rest = double(below) / double(std::max<qsizetype>(1, layers.size()));
    CIBitmap composed = composeLayersOneByOne(layers.mid(0, below), area, scale, background, notRendered,
                                              [&](double part) { report(top + rest * part); });
    if (composed.isNull())
        return composed;
    CIEngineArena::parallelFor(area.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const CIFloat4* over = above.row(row);
            CIFloat4* target = composed.row(row);
            for (int i = 0; i < area.width(); ++i)
                target[i] = over[i] + target[i] * (1.0f - over[i][3]);
        }
    });
    return composed;
}

} // namespace

CIImage GX3Document::createLayersImage(const QList<GX3Layer*>& layers, const QRectF& rect, double scale,
                                       QStringList* notRendered) const
{
    QRectF area = rect;
    if (area.isNull())
        area = QRectF(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    CIImage image = CIImage::imageWithColor(composeBackgroundColor(m_exportDocumentType)).imageByCroppingToRect(area);
    qsizetype done = 0;
    for (GX3Layer* layer : layers) {
        bool failed = false;
        image = GX3LayerExport::exportImageWithRect(*layer, area, scale, image, nullptr, notRendered ? &failed : nullptr);
        if (failed)
            notRendered->append(layer->title());
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        // Inside a save: the layers' pictures are the first half of a render.
        reportLongWork(m_longWorkStart + m_longWorkSpan * 0.5 * double(++done) / double(layers.size()));
    }
    return image;
}

CIImage GX3Document::depthMapImageForLayers(const QList<GX3Layer*>& layers, const QRectF& rect, double scale) const
{
    QRectF area = rect;
    if (area.isNull())
        area = QRectF(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    // Black is the far plane: where no layer lies the depth map says so,
    // whatever the export background would be.
    CIImage image = CIImage::imageWithColor(CIColor(0, 0, 0, 1)).imageByCroppingToRect(area);
    for (GX3Layer* layer : layers) {
        layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
        image = GX3LayerExport::exportImageWithRect(*layer, area, scale, image, nullptr, nullptr);
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
    }
    return image.imageByCroppingToRect(area);
}

QImage GX3Document::renderImageWithSize(const QSizeF& size, double scale, const QRectF& rect,
                                        const QList<GX3Layer*>* layers, const QRectF& drawingRect,
                                        QStringList* notRendered) const
{
    const double width = std::round(size.width() * scale);
    const double height = std::round(size.height() * scale);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1
        || width * height > kMaxRenderPixels || rect.width() * rect.height() > kMaxRenderPixels) {
        qCWarning(lcDocument) << "Render refused:" << size << "at scale" << scale;
        return {};
    }
    QMutexLocker locker(&m_renderMutex);
    const QList<GX3Layer*> all = layers ? *layers : layerPointers();
    QRectF area = drawingRect;
    if (area.isNull())
        area = QRectF(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    // The part of the drawing area the rectangle shows, in whole pixels.
    const QRect pixels = isUsableRenderSize(area.size()) && isUsableRenderSize(rect.size())
                             ? area.toAlignedRect().intersected(rect.toAlignedRect())
                             : QRect();
    if (!pixels.isEmpty() && QRectF(area.toAlignedRect()) == area
        && double(pixels.width()) * double(pixels.height()) <= kMaxComposedPixels) {
        // The layers are laid on one by one into one picture, each over its
        // own area.
        const ComposeProgress report = [this](double share) {
            reportLongWork(m_longWorkStart + m_longWorkSpan * share);
        };
        const CIBitmap composed = composeLayers(all, pixels, scale, composeBackgroundColor(m_exportDocumentType),
                                                notRendered, report, &m_lastRenderCounts);
        if (composed.isNull())
            return {};
        const CIImage picture = GX3LayerExport::linearValues(CIImage::imageWithBitmap(composed, pixels.topLeft()));
        QImage rendered;
        LayerComposeWorker worker;
        worker.start([&] { rendered = CIContext().createImage(picture, rect); });
        worker.wait(report, 1.0);
        return rendered;
    }
    const CIImage composed = createLayersImage(all, drawingRect, scale, notRendered);
    if (composed.isEmpty())
        return {};
    if (!isSaving())
        return CIContext().createImage(composed, rect);
    // Inside a save the picture is rendered on a thread of its own (its
    // recipe holds all it reads), while the main thread goes on reporting:
    // the application keeps its windows painted meanwhile.
    QImage rendered;
    std::atomic<bool> finished{false};
    std::thread worker([&rendered, &finished, composed, rect] {
        rendered = CIContext().createImage(composed, rect);
        finished = true;
    });
    while (!finished) {
        reportLongWork(m_longWorkStart + m_longWorkSpan * 0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return rendered;
}

GX3Document::RenderCounts GX3Document::lastRenderCounts() const
{
    QMutexLocker locker(&m_renderMutex);
    return m_lastRenderCounts;
}

QSize GX3Document::previewPixelSize(const QSizeF& documentSize, double fit)
{
    if (!isUsableRenderSize(documentSize) || !(fit > 0))
        return {};
    const double w = documentSize.width();
    const double h = documentSize.height();
    if (w > h)
        return QSize(qRound(fit), qRound(fit * h / w));
    return QSize(qRound(fit * w / h), qRound(fit));
}

double GX3Document::previewFitScale(const QSizeF& documentSize, bool thumbnail)
{
    if (!isUsableRenderSize(documentSize))
        return 0;
    const double ratio = documentSize.width() / documentSize.height();
    const double longer = std::max(1.0, ratio);
    double factor = 1.0;
    if (thumbnail)
        factor = ratio > 0.75 && ratio < 1.25 ? 1.5 : (ratio < 0.75 ? 2.0 : 1.0);
    return std::min(kMaxPreviewSide, (thumbnail ? 400.0 : 1600.0) * longer * factor);
}

QImage GX3Document::previewImageWithFitSize(double fit, double backingScale)
{
    if (!isUsableRenderSize(m_size) || !(fit > 0) || !(backingScale > 0))
        return {};
    const double pixels = fit * backingScale;
    const double scale = pixels / std::max(m_size.width(), m_size.height());
    const QRectF rect(0, 0, std::round(m_size.width() * scale), std::round(m_size.height() * scale));
    const QImage rendered = renderImageWithSize(m_size, scale, rect, nullptr, rect);
    if (rendered.isNull())
        return {};
    const QSize target = previewPixelSize(m_size, fit);
    if (target.isEmpty())
        return {};
    return rendered.size() == target ? rendered
                                     : rendered.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray GX3Document::previewDocumentDataWithFitSize(double fit, const char* format, double backingScale)
{
    return encodedRendering(previewImageWithFitSize(fit, backingScale), format);
}

QVariantMap GX3Document::previewDataCollection()
{
    QVariantMap out;
    // One render for both pictures: the thumbnail is the preview made
    // smaller (never larger: its fit is at most half the preview's).
    m_longWorkStart = 0.0;
    m_longWorkSpan = 0.9;
    const QImage picture = previewImageWithFitSize(previewFitScale(m_size, false), 1.0);
    m_longWorkSpan = 0.0;
    const QSize thumbnailSize = previewPixelSize(m_size, previewFitScale(m_size, true));
    QImage smaller;
    if (!picture.isNull() && !thumbnailSize.isEmpty())
        smaller = thumbnailSize == picture.size()
                      ? picture
                      : picture.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray preview = encodedRendering(picture, "JPEG");
    const QByteArray thumbnail = encodedRendering(smaller, "JPEG");
    if (!preview.isEmpty())
        out.insert(QStringLiteral("previewData"), preview);
    if (!thumbnail.isEmpty())
        out.insert(QStringLiteral("thumbnailData"), thumbnail);
    return out;
}
