/*
 * Decodes a whole animation into full-canvas pictures, each with its duration. For a GIF, the
 * images, which may cover just part of the canvas, are painted in turn onto one canvas, and a copy
 * of it is kept after each. The canvas size is checked before the pixels are decoded, and the
 * frame count and total bytes before a picture is made. A movie is handed to the media codecs
 * module.
 */
#include "Platform/Media/AnimationFrames.h"

#include "Platform/Media/MediaCodecs.h"

#include <QFile>
#include <QPainter>

#include <gif_lib.h>

#include <memory>

namespace {

// giflib answers null for a code it has no text for; the number is shown then.
QString animationGifErrorText(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

} // namespace

Result<AnimationFrames> AnimationFrames::readGIF(const QString& path)
{
    int error = 0;
    const QByteArray name = QFile::encodeName(path);
    GifFileType* gif = DGifOpenFileName(name.constData(), &error);
    if (!gif)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot open the GIF: %1").arg(animationGifErrorText(error)));
    // Closes the file on every return below. The saved images and colour tables belong to it, so
    // they must not be used after this function.
    const std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* file) {
        int ignored = 0;
        DGifCloseFile(file, &ignored);
    });
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Result<AnimationFrames>::failure(QStringLiteral("The GIF's size %1 × %2 is not accepted").arg(width).arg(height));
    if (DGifSlurp(gif) != GIF_OK)
        return Result<AnimationFrames>::failure(QStringLiteral("Cannot read the GIF: %1").arg(animationGifErrorText(gif->Error)));
    // Counted in 64 bits because the product can pass the range of an int. A 4096 × 4096 frame
    // takes 67,108,864 bytes, so eight of them just reach kMaxBytes and a ninth is refused.
    if (gif->ImageCount <= 0 || gif->ImageCount > kMaxFrames
        || qint64(gif->ImageCount) * width * height * 4 > kMaxBytes)
        return Result<AnimationFrames>::failure(QStringLiteral("The GIF holds %1 frames, beyond the limits").arg(gif->ImageCount));

    AnimationFrames result;
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    for (int index = 0; index < gif->ImageCount; ++index) {
        const SavedImage& saved = gif->SavedImages[index];
        // These values hold for an image without a graphics control block, which is why the result
        // of the call below is not looked at.
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, index, &control);
        const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
        if (!map)
            return Result<AnimationFrames>::failure(QStringLiteral("A GIF frame has no colour table"));
        // Costs no pixels unless the canvas is drawn on: QImage shares its data until scanLine()
        // detaches it. DISPOSE_PREVIOUS below goes back to this picture.
        const QImage before = canvas;
        const GifImageDesc& desc = saved.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            const int row = desc.Top + y;
            // An image may reach beyond the canvas; rows and columns outside it are skipped, not
            // treated as an error.
            if (row < 0 || row >= height)
                continue;
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(row));
            for (int x = 0; x < desc.Width; ++x) {
                const int column = desc.Left + x;
                if (column < 0 || column >= width)
                    continue;
                const int entry = saved.RasterBits[y * desc.Width + x];
                // A transparent pixel keeps what earlier images left on the canvas. An index past
                // the end of the colour table is skipped too, as there is no colour to read for
                // it.
                if (entry == control.TransparentColor || entry >= map->ColorCount)
                    continue;
                const GifColorType& colour = map->Colors[entry];
                line[column] = qRgb(colour.Red, colour.Green, colour.Blue);
            }
        }
        const int delay = control.DelayTime <= 1 ? 100 : control.DelayTime * 10;
        result.frames << Frame{canvas.copy(), delay};
        // Disposal comes after the frame was stored, as it prepares the canvas for the next image.
        // The Source mode is needed because painting transparent over the old pixels in the
        // default mode would change nothing.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(desc.Left, desc.Top, desc.Width, desc.Height), Qt::transparent);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    return result;
}

Result<AnimationFrames> AnimationFrames::readMovie(const QString& path)
{
    const Result<const MediaCodecs::Module*> codecs = MediaCodecs::module();
    if (!codecs)
        return Result<AnimationFrames>::failure(codecs.error());
    return codecs.value()->readMovie(path);
}
