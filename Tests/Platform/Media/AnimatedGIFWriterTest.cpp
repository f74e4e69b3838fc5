/*
 * Writes small animations into memory with the GIF writer and decodes them again with giflib. The
 * writer is used in the order open, addFrame for each picture, finish; the tests also cover
 * refused input, a failure in the middle and a writer destroyed before finish. Reading back fills
 * a struct with per-image delays, disposals and transparent indexes, and with a function that
 * looks up colours in the decoded file. That function depends on the file handle returned beside
 * the struct, so a test must hold on to the handle while it asks for colours.
 */
#include "Platform/Media/AnimatedGIFWriter.h"

#include <QBuffer>
#include <QColor>
#include <QPainter>

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// 51 frames of 96 × 48: a red square moving over a blue ground (or over
// nothing, for a transparent animation).
QImage gifTestFrame(int index, bool transparent)
{
    QImage frame(96, 48, QImage::Format_ARGB32);
    frame.fill(transparent ? QColor(0, 0, 0, 0) : QColor(20, 60, 200));
    QPainter painter(&frame);
    // The square covers rows 10 to 33 and moves one pixel a frame. At index 50 it ends at column
    // 73, so (90, 44) is ground in every frame and (index + 12, 22) is always inside the square.
    painter.fillRect(QRect(index, 10, 24, 24), QColor(230, 30, 40));
    return frame;
}

struct GifReadBack
{
    int images = 0;
    QList<int> delays;
    QList<int> transparentIndexes;
    QList<int> disposals;
    bool hasLoopBlock = false;
    int loopCount = -1;
    // The colour of pixel (x, y) of the image with that index, while the
    // file read lives.
    std::function<QColor(int, int, int)> colourAt;
};

int gifReadFromBuffer(GifFileType* gif, GifByteType* bytes, int length)
{
    // UserData is the pointer given to DGifOpen, here the QBuffer. giflib compares the returned
    // count with the length it asked for, so a short read at the end of the data counts as an
    // error.
    return int(static_cast<QBuffer*>(gif->UserData)->read(reinterpret_cast<char*>(bytes), length));
}

// Read back with giflib.
std::shared_ptr<GifFileType> gifSlurp(QByteArray& data, GifReadBack& out)
{
    // On the heap because giflib keeps the pointer until the file is closed, which happens after
    // this function has returned.
    auto* buffer = new QBuffer(&data);
    buffer->open(QIODevice::ReadOnly);
    int error = 0;
    GifFileType* opened = DGifOpen(buffer, gifReadFromBuffer, &error);
    if (!opened) {
        // No file was opened, so the deleter below does not exist yet and the buffer has to be
        // freed here.
        delete buffer;
        return nullptr;
    }
    // Owns the file and the buffer together: the file is closed first, since it still refers to
    // the buffer. A failed DGifSlurp below is cleaned up the same way.
    std::shared_ptr<GifFileType> gif(opened, [buffer](GifFileType* file) {
        int closeError = 0;
        DGifCloseFile(file, &closeError);
        delete buffer;
    });
    if (DGifSlurp(gif.get()) == GIF_ERROR)
        return nullptr;
    out.images = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        // Zeroed first, because an image without a graphics control block leaves it untouched;
        // such an image reads as delay 0 and disposal 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif.get(), i, &control);
        out.delays << control.DelayTime;
        out.transparentIndexes << control.TransparentColor;
        out.disposals << control.DisposalMode;
    }
    const SavedImage& first = gif->SavedImages[0];
    // giflib attaches the blocks that precede an image to that image, so the looping block is
    // found on the first one. The loop stops one short of the end because the count is in the
    // block after the name.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11
            && std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
            out.hasLoopBlock = true;
            const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
            // The count follows a leading byte, low byte first: bytes 44 and 1 give 44 + 256 =
            // 300. A block too short to hold it gives -1.
            out.loopCount = data.ByteCount >= 3 ? data.Bytes[1] | (data.Bytes[2] << 8) : -1;
        }
    }
    GifFileType* raw = gif.get();
    // Captures the bare pointer, not the shared one, so it does not keep the file alive.
    out.colourAt = [raw](int image, int x, int y) {
        const SavedImage& saved = raw->SavedImages[image];
        // An image's own colour map takes precedence over the file's shared one.
        const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : raw->SColorMap;
        // Coordinates count from the image's own corner, and its offset within the animation is
        // not added. They match the frame's only for images that cover all of it.
        const int index = saved.RasterBits[y * saved.ImageDesc.Width + x];
        const GifColorType colour = map->Colors[index];
        return QColor(colour.Red, colour.Green, colour.Blue);
    };
    return gif;
}

QByteArray gifWriteAnimation(const AnimatedGIFWriter::Settings& settings, int frames = 51)
{
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    AnimatedGIFWriter writer;
    // EXPECT and not ASSERT here and below, because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(writer.open(&device, QSize(96, 48), settings));
    for (int i = 0; i < frames; ++i)
        EXPECT_TRUE(writer.addFrame(gifTestFrame(i, settings.transparent)));
    const Status finished = writer.finish();
    EXPECT_TRUE(finished) << finished.error().toStdString();
    EXPECT_EQ(writer.framesWritten(), frames);
    return data;
}

int gifColourDistance(const QColor& a, const QColor& b)
{
    // The largest difference in any one channel, without alpha: (20, 60, 200) against (24, 51,
    // 203) gives 9. A tolerance is needed because a GIF picture is limited to a palette.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

TEST(AnimatedGIFWriterTest, LoopingAnimationReadsBackFrameByFrame)
{
    // The settings are given by position: delay, looping, transparent.
    QByteArray data = gifWriteAnimation({4, true, false});
    GifReadBack read;
    const auto gif = gifSlurp(data, read);
    ASSERT_TRUE(gif);
    EXPECT_EQ(read.images, 51);
    // With parentheses this is 51 copies of 4, one for each image, not a list of two numbers.
    EXPECT_EQ(read.delays, QList<int>(51, 4));
    EXPECT_TRUE(read.hasLoopBlock);
    EXPECT_EQ(read.loopCount, 0) << "for ever";
    EXPECT_EQ(read.transparentIndexes, QList<int>(51, NO_TRANSPARENT_COLOR));
    // Colours within 12 levels of the frames': the ground and the square as
    // it moves.
    for (int image : {0, 25, 50}) {
        SCOPED_TRACE(image);
        EXPECT_LE(gifColourDistance(read.colourAt(image, 90, 44), QColor(20, 60, 200)), 12);
        EXPECT_LE(gifColourDistance(read.colourAt(image, image + 12, 22), QColor(230, 30, 40)), 12);
    }
}

TEST(AnimatedGIFWriterTest, WithoutLoopingNoLoopingBlockIsWritten)
{
    QByteArray data = gifWriteAnimation({7, false, false}, 5);
    GifReadBack read;
    // The handle is dropped at once, so colourAt must not be called in this test; the plain fields
    // remain valid.
    ASSERT_TRUE(gifSlurp(data, read));
    EXPECT_EQ(read.images, 5);
    EXPECT_EQ(read.delays, QList<int>(5, 7));
    EXPECT_FALSE(read.hasLoopBlock) << "the animation plays once";
}

TEST(AnimatedGIFWriterTest, TransparentFramesKeepATransparentIndexAndAreCleared)
{
    QByteArray data = gifWriteAnimation({4, true, true}, 6);
    GifReadBack read;
    const auto gif = gifSlurp(data, read);
    ASSERT_TRUE(gif);
    ASSERT_EQ(read.images, 6);
    for (int i = 0; i < read.images; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(read.transparentIndexes[i], NO_TRANSPARENT_COLOR);
        // Without clearing, the squares of earlier frames would show through the transparent
        // pixels and leave a trail.
        EXPECT_EQ(read.disposals[i], DISPOSE_BACKGROUND);
        const SavedImage& saved = gif->SavedImages[i];
        // Compares palette indexes directly, at row * 96 + column, because a colour looked up
        // through the map does not tell whether the pixel is transparent.
        EXPECT_EQ(saved.RasterBits[44 * 96 + 90], read.transparentIndexes[i]) << "the empty corner";
        EXPECT_NE(saved.RasterBits[22 * 96 + i + 12], read.transparentIndexes[i]) << "the square";
        EXPECT_LE(gifColourDistance(read.colourAt(i, i + 12, 22), QColor(230, 30, 40)), 12);
    }
}

TEST(AnimatedGIFWriterTest, BadInputsAreRefusedWithNothingWritten)
{
    struct Case
    {
        const char* name;
        QSize size;
        int delay;
    };
    // GIF stores the sizes and the delay in 16 bits, so 100000 and 70000 do not fit.
    const Case cases[] = {
        {"0 × 0", {0, 0}, 4},
        {"negative", {-5, 10}, 4},
        {"too wide", {100000, 10}, 4},
        {"negative delay", {10, 10}, -1},
        {"delay too long", {10, 10}, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data;
        QBuffer device(&data);
        device.open(QIODevice::WriteOnly);
        AnimatedGIFWriter writer;
        const Status opened = writer.open(&device, c.size, {c.delay, true, false});
        EXPECT_FALSE(opened);
        EXPECT_FALSE(opened.error().isEmpty());
        // The refusal has to come before the header is written, or the device would hold the start
        // of a broken file.
        EXPECT_TRUE(data.isEmpty());
    }

    QByteArray data;
    // Never opened, so the writer must notice that the device cannot be written to.
    QBuffer closed(&data);
    AnimatedGIFWriter unwritable;
    EXPECT_FALSE(unwritable.open(&closed, QSize(10, 10), {})) << "a device that is not open";

    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    AnimatedGIFWriter writer;
    ASSERT_TRUE(writer.open(&device, QSize(10, 10), {}));
    EXPECT_FALSE(writer.addFrame(QImage(12, 10, QImage::Format_ARGB32))) << "a frame of another size";
    // This frame has the right size and is refused all the same: one failed frame ends the
    // animation.
    EXPECT_FALSE(writer.addFrame(QImage(10, 10, QImage::Format_ARGB32))) << "nothing after a failure";

    QByteArray emptyData;
    QBuffer emptyDevice(&emptyData);
    emptyDevice.open(QIODevice::WriteOnly);
    AnimatedGIFWriter empty;
    ASSERT_TRUE(empty.open(&emptyDevice, QSize(10, 10), {}));
    EXPECT_FALSE(empty.finish()) << "an animation without frames";
}

TEST(AnimatedGIFWriterTest, AnAbandonedAnimationWritesNoMore)
{
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    qint64 written = 0;
    {
        AnimatedGIFWriter writer;
        ASSERT_TRUE(writer.open(&device, QSize(8, 8), {}));
        // The 8 × 8 corner is plain ground, since the square only starts at row 10.
        ASSERT_TRUE(writer.addFrame(gifTestFrame(0, false).copy(0, 0, 8, 8)));
        // QBuffer writes straight into the array, so its size is current while the device is still
        // open. The writer is then destroyed without finish(), which must add nothing.
        written = data.size();
    }
    EXPECT_EQ(data.size(), written) << "no end of file for an animation that was not finished";
}

TEST(AnimatedGIFWriterTest, OneByOneFrames)
{
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    AnimatedGIFWriter writer;
    ASSERT_TRUE(writer.open(&device, QSize(1, 1), {}));
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(QColor(10, 200, 30));
    ASSERT_TRUE(writer.addFrame(pixel));
    ASSERT_TRUE(writer.finish());
    GifReadBack read;
    const auto gif = gifSlurp(data, read);
    ASSERT_TRUE(gif);
    EXPECT_EQ(read.images, 1);
    EXPECT_LE(gifColourDistance(read.colourAt(0, 0, 0), QColor(10, 200, 30)), 8);
}
