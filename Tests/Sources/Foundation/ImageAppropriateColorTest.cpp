#include "Sources/Foundation/ImageAppropriateColor.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QImage colorCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Vertical bands of colour, left to right, each `widths[i]` pixels wide.
QImage bands(const std::vector<std::pair<int, QColor>>& widths, int height = 256)
{
    int total = 0;
    for (const auto& band : widths)
        total += band.first;
    QImage image = colorCanvas(total, height);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int x = 0;
    for (const auto& [width, color] : widths) {
        painter.fillRect(QRect(x, 0, width, height), color);
        x += width;
    }
    return image;
}

QColor levels(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 63.0f, green / 63.0f, blue / 63.0f, 1.0f);
}

QColor exact(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}

} // namespace

TEST(ImageAppropriateColor, FindsTheDominantColourOfKnownPictures)
{
    const QColor transparent(Qt::transparent);
    struct Case {
        const char* what;
        QImage image;
        QColor expected;
    };
    const std::vector<Case> cases = {
        // Half the square or more: the scan stops with that pixel's exact colour.
        {"one colour everywhere", bands({{256, QColor(255, 0, 0)}}), exact(255, 0, 0)},
        {"a colour between levels keeps its exact value", bands({{256, QColor(100, 150, 200)}}),
         exact(100, 150, 200)},
        {"a small picture is stretched", bands({{3, QColor(0, 255, 0)}}, 2), exact(0, 255, 0)},
        // Equal counts: the first in red-green-blue level order wins.
        {"red and blue quarters, right half transparent",
         bands({{64, QColor(255, 0, 0)}, {64, QColor(0, 0, 255)}, {128, transparent}}), levels(0, 0, 63)},
        {"the larger of two areas",
         bands({{40, QColor(255, 0, 0)}, {100, QColor(0, 0, 255)}, {116, transparent}}), levels(0, 0, 63)},
        {"the larger of two areas, other order",
         bands({{100, QColor(255, 0, 0)}, {40, QColor(0, 0, 255)}, {116, transparent}}), levels(63, 0, 0)},
        // Samples 253 and 254 join 255 in level 63, so they outnumber 200.
        {"near values share a level",
         bands({{40, QColor(253, 0, 0)}, {40, QColor(254, 0, 0)}, {60, QColor(200, 0, 0)}, {116, transparent}}),
         levels(63, 0, 0)},
        {"252 stays below",
         bands({{40, QColor(252, 0, 0)}, {40, QColor(255, 0, 0)}, {60, QColor(200, 0, 0)}, {116, transparent}}),
         levels(49, 0, 0)},
        // Colours are counted premultiplied: half-transparent white counts as grey.
        {"partly transparent pixels count scaled by alpha",
         bands({{100, QColor(255, 255, 255, 128)}, {60, QColor(255, 255, 255)}, {96, transparent}}),
         levels(32, 32, 32)},
        {"nothing counted twice gives black",
         [] {
             QImage image = colorCanvas(256, 256);
             image.setPixel(0, 0, qRgb(255, 255, 255));
             return image;
         }(),
         QColor::fromRgbF(0, 0, 0, 1)},
        {"fully transparent", colorCanvas(256, 256), QColor::fromRgbF(0, 0, 0, 1)},
        {"null image", QImage(), QColor::fromRgbF(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        // Bare pixels, and the application's picture made of them.
        const Image picture = c.image.isNull() ? Image() : Image::imageWithQImage(c.image);
        for (const QColor& color :
             {ImageAppropriateColor::appropriateColor(c.image), ImageAppropriateColor::appropriateColor(picture)}) {
            EXPECT_EQ(color, c.expected) << c.what << ": got " << color.name().toStdString() << " want "
                                         << c.expected.name().toStdString();
            EXPECT_EQ(color.alphaF(), 1.0f) << c.what;
        }
    }
}

TEST(ImageAppropriateColor, TheLastPixelOfTheColumnScanEndsIt)
{
    // Two colours of one level, top half and bottom half: the count reaches
    // half the square at the bottom pixel of the 128th column, whose exact
    // colour is the answer. A picture drawn upside down would answer the top
    // colour.
    QImage image = colorCanvas(256, 256);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 256, 128), QColor(100, 150, 200));
        painter.fillRect(QRect(0, 128, 256, 128), QColor(101, 150, 200));
    }
    EXPECT_EQ(ImageAppropriateColor::appropriateColor(image), exact(101, 150, 200));
    EXPECT_EQ(ImageAppropriateColor::appropriateColor(Image::imageWithQImage(image)), exact(101, 150, 200));
}

TEST(ImageAppropriateColor, NothingOfAnEarlierCallRemains)
{
    EXPECT_EQ(ImageAppropriateColor::appropriateColor(bands({{256, QColor(0, 255, 0)}})), exact(0, 255, 0));
    EXPECT_EQ(ImageAppropriateColor::appropriateColor(QImage()), QColor::fromRgbF(0, 0, 0, 1));
    EXPECT_EQ(ImageAppropriateColor::appropriateColor(bands({{64, QColor(255, 0, 0)}, {192, QColor(Qt::transparent)}})),
              levels(63, 0, 0));
}
