/*
 * Encodes one QImage as a still GIF in memory through giflib. The picture is first reduced to a
 * table of 256 colours and one index byte per pixel, and the table is copied into the library's
 * own colour map. Then the version, screen descriptor, control block, image descriptor and pixel
 * rows are written in the order the format demands, with giflib passing its output to a callback
 * that fills the result.
 */
#include "Platform/Graphics/GIFWriter.h"

#include <QHash>
#include <QList>

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace GIFWriter {

namespace {

// The last table entry is kept for clear pixels, so visible colours use 0 to 254, or 0 to 251 with
// the cube.
constexpr int kTransparentIndex = 255;

// The write callback of giflib: UserData is the byte array given to EGifOpen, and returning the
// full length reports success.
int append(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// The 6 x 7 x 6 cube of colours, 252 entries.
QList<QRgb> colourCube()
{
    // The nesting fixes the index as r * 42 + g * 6 + b; white (5, 6, 5) is 210 + 36 + 5 = 251,
    // the last entry.
    QList<QRgb> cube;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                cube.append(qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5));
    return cube;
}

// One picture as palette indices: the exact colours of the visible pixels
// when there are few enough, else the colour cube.
struct IndexedPicture
{
    QList<QRgb> palette; // 256 entries
    // Row after row without padding, so pixel x, y is at y * width + x.
    std::vector<GifByteType> pixels;
    bool transparent = false;
};

IndexedPicture indexPicture(const QImage& image)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    const int width = straight.width();
    const int height = straight.height();

    QHash<QRgb, int> exact;
    bool tooMany = false;
    IndexedPicture out;
    for (int y = 0; y < height && !tooMany; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) < 128) {
                out.transparent = true;
                continue;
            }
            // Alpha is forced to full so that one colour at alpha 200 and at 255 takes a single
            // entry.
            const QRgb colour = row[x] | 0xff000000u;
            if (!exact.contains(colour)) {
                // With 255 colours stored, the next new one would need the reserved index, so the
                // exact table is given up.
                if (exact.size() == kTransparentIndex) {
                    tooMany = true;
                    break;
                }
                exact.insert(colour, int(exact.size()));
            }
        }
    }
    QImage indexed;
    if (!tooMany) {
        // Turns the map round: each colour goes to the index it got when first seen.
        out.palette.resize(exact.size());
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            out.palette[it.value()] = it.key();
    } else {
        out.palette = colourCube();
        // Alpha is dropped before dithering. The result holds indices into the cube, in the order
        // of colourCube().
        indexed = straight.convertToFormat(QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_Indexed8, out.palette, Qt::DiffuseDither);
    }
    // colourMap() reads 256 entries whatever the number of colours found; the rest are black.
    out.palette.resize(256, qRgb(0, 0, 0));
    out.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        const uchar* cube = tooMany ? indexed.constScanLine(y) : nullptr;
        GifByteType* line = out.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // The same threshold and the same forced alpha as in the count above, or the lookup
            // would miss and yield index 0.
            if (qAlpha(row[x]) < 128)
                line[x] = kTransparentIndex;
            else
                line[x] = GifByteType(cube ? cube[x] : exact.value(row[x] | 0xff000000u));
        }
    }
    return out;
}

using ColourMap = std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)>;

// Needs 256 palette entries. Null when giflib cannot allocate; otherwise the map is freed with the
// pointer.
ColourMap colourMap(const QList<QRgb>& palette)
{
    ColourMap map(GifMakeMapObject(256, nullptr), GifFreeMapObject);
    if (map)
        for (int i = 0; i < 256; ++i)
            map->Colors[i] = GifColorType{GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                                          GifByteType(qBlue(palette[i]))};
    return map;
}

// The control block, the descriptor and the pixels of the one picture, in
// the screen's colour table; the name of the step that failed, or null.
const char* putPicture(GifFileType* gif, const IndexedPicture& picture, int width, int height)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = 0;
    control.TransparentColor = picture.transparent ? kTransparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    // Has to precede the image descriptor, because a control block applies to the picture that
    // follows it.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension) != GIF_OK)
        return "transparency";
    // No colour table of its own, so the indices refer to the screen's; the rows are not
    // interlaced.
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK)
        return "image";
    for (int y = 0; y < height; ++y) {
        auto* line = const_cast<GifByteType*>(picture.pixels.data() + size_t(y) * size_t(width));
        if (EGifPutLine(gif, line, width) != GIF_OK)
            return "pixels";
    }
    return nullptr;
}

// GIF stores width and height in 16 bits each.
bool isWritableSize(QSize size)
{
    return size.width() >= 1 && size.height() >= 1 && size.width() <= 65535 && size.height() <= 65535;
}

} // namespace

Result<QByteArray> encode(const QImage& image)
{
    if (image.isNull() || !isWritableSize(image.size()))
        return Result<QByteArray>::failure(QStringLiteral("A GIF picture cannot be %1 x %2 pixels.")
                                               .arg(image.width())
                                               .arg(image.height()));
    const IndexedPicture picture = indexPicture(image);

    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    if (!gif)
        return Result<QByteArray>::failure(QStringLiteral("The GIF writer could not start (%1).").arg(error));
    // For failures while the file is open: closes it, then names the step.
    auto fail = [&](const char* step) {
        EGifCloseFile(gif, &error);
        return Result<QByteArray>::failure(QStringLiteral("The GIF picture could not be written (%1).")
                                               .arg(QLatin1String(step)));
    };
    ColourMap map = colourMap(picture.palette);
    if (!map)
        return fail("colour map");
    // Control blocks belong to GIF89a, and the version must be set before the screen descriptor,
    // which writes the header.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map.get()) != GIF_OK)
        return fail("screen");
    if (const char* step = putPicture(gif, picture, image.width(), image.height()))
        return fail(step);
    // Closing writes the trailer, so `out` is complete only now. A failure here does not go
    // through fail(), which would close the file twice.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        return Result<QByteArray>::failure(QStringLiteral("The GIF picture could not be finished (%1).").arg(error));
    return out;
}

} // namespace GIFWriter
