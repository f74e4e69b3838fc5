#include "Platform/Graphics/GIFWriter.h"

#include <QHash>
#include <QList>

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace GIFWriter {

namespace {

constexpr int kTransparentIndex = 255;

int append(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// The 6 x 7 x 6 cube of colours, 252 entries.
QList<QRgb> colourCube()
{
    QList<QRgb> cube;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                cube.append(qRgb(r * 255 / 5, g * 255 / 6, b * 255 / 5));
    return cube;
}

} // namespace

Result<QByteArray> encode(const QImage& image)
{
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return Result<QByteArray>::failure(QStringLiteral("A GIF picture cannot be %1 x %2 pixels.")
                                               .arg(image.width())
                                               .arg(image.height()));
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    const int width = straight.width();
    const int height = straight.height();

    // The colours of the visible pixels: exact when there are few enough.
    QHash<QRgb, int> exact;
    bool tooMany = false;
    bool transparent = false;
    for (int y = 0; y < height && !tooMany; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) < 128) {
                transparent = true;
                continue;
            }
            const QRgb colour = row[x] | 0xff000000u;
            if (!exact.contains(colour)) {
                if (exact.size() == kTransparentIndex) {
                    tooMany = true;
                    break;
                }
                exact.insert(colour, int(exact.size()));
            }
        }
    }
    QList<QRgb> palette;
    QImage indexed;
    if (!tooMany) {
        palette.resize(exact.size());
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            palette[it.value()] = it.key();
    } else {
        palette = colourCube();
        indexed = straight.convertToFormat(QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_Indexed8, palette, Qt::DiffuseDither);
    }
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    if (!gif)
        return Result<QByteArray>::failure(QStringLiteral("The GIF writer could not start (%1).").arg(error));
    auto fail = [&](const char* step) {
        EGifCloseFile(gif, &error);
        return Result<QByteArray>::failure(QStringLiteral("The GIF picture could not be written (%1).")
                                               .arg(QLatin1String(step)));
    };
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, nullptr), GifFreeMapObject);
    if (!map)
        return fail("colour map");
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = GifColorType{GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                                      GifByteType(qBlue(palette[i]))};
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) != GIF_OK)
        return fail("screen");
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = 0;
    control.TransparentColor = transparent ? kTransparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension) != GIF_OK)
        return fail("transparency");
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK)
        return fail("image");
    std::vector<GifByteType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        const uchar* cube = tooMany ? indexed.constScanLine(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) < 128)
                line[size_t(x)] = kTransparentIndex;
            else
                line[size_t(x)] = GifByteType(cube ? cube[x] : exact.value(row[x] | 0xff000000u));
        }
        if (EGifPutLine(gif, line.data(), width) != GIF_OK)
            return fail("pixels");
    }
    if (EGifCloseFile(gif, &error) != GIF_OK)
        return Result<QByteArray>::failure(QStringLiteral("The GIF picture could not be finished (%1).").arg(error));
    return out;
}

} // namespace GIFWriter
