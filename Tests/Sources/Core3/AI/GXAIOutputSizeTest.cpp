/*
 * Checks which output size, selected menu entry and extra titles come out for a design's
 * dimensions and a requested size type. One table feeds a single call per row, so a new case needs
 * just a new row.
 */
#include "Sources/Core3/AI/GXAIOutputSize.h"

#include <gtest/gtest.h>

TEST(GXAIOutputSizeTest, SizesByShapeAndType)
{
    const struct
    {
        QSizeF design;
        // Type 0 leaves the choice to the shape: 540 x 300 has the ratio 1.8 and gets 2048 x 1024
        // with entry 2 selected, while 500 x 500 gets the square with entry 1. A 0 x 0 design,
        // which has no ratio, is expected to behave like the square one.
        int type;
        QSize size;
        int selected;
        QStringList titles;
    } rows[] = {
        {{540, 300}, 0, {2048, 1024}, 2, {QStringLiteral("2048 x 1024")}},
        {{1000, 700}, 0, {1536, 1024}, 2, {QStringLiteral("1536 x 1024")}},
        {{700, 1000}, 0, {1024, 1536}, 2, {QStringLiteral("1024 x 1536")}},
        {{500, 500}, 0, {1024, 1024}, 1, {QStringLiteral("2048 x 1024"), QStringLiteral("1024 x 2048")}},
        {{500, 500}, 3, {1024, 2048}, 3, {QStringLiteral("2048 x 1024"), QStringLiteral("1024 x 2048")}},
        // The boundaries give the long side 2048; 1.25 and 0.8 are near square.
        {{1250, 1000}, 0, {1024, 1024}, 1, {QStringLiteral("2048 x 1024"), QStringLiteral("1024 x 2048")}},
        {{1750, 1000}, 0, {2048, 1024}, 2, {QStringLiteral("2048 x 1024")}},
        {{800, 1000}, 2, {2048, 1024}, 2, {QStringLiteral("2048 x 1024"), QStringLiteral("1024 x 2048")}},
        {{600, 1000}, 0, {1024, 2048}, 2, {QStringLiteral("1024 x 2048")}},
        // A wide design has no third size: its menu selects the second.
        {{540, 300}, 3, {2048, 1024}, 2, {QStringLiteral("2048 x 1024")}},
        {{540, 300}, 1, {1024, 1024}, 1, {QStringLiteral("2048 x 1024")}},
        {{0, 0}, 0, {1024, 1024}, 1, {QStringLiteral("2048 x 1024"), QStringLiteral("1024 x 2048")}},
    };
    for (const auto& row : rows) {
        const GXAIOutputSize out = GXAIOutputSize::forDesign(row.design, row.type);
        EXPECT_EQ(out.size, row.size) << row.design.width() << "x" << row.design.height() << " type " << row.type;
        EXPECT_EQ(out.sizeType, row.selected) << row.design.width() << "x" << row.design.height();
        EXPECT_EQ(out.additionalTitles, row.titles);
    }
}
