#pragma once

#include <QSize>
#include <QSizeF>
#include <QStringList>

// The output sizes the AI service works with, chosen from a design's
// proportions and the parameter set's size type (0 none chosen, 1 the square
// "1024 x 1024", 2 and 3 the additional sizes the design's shape offers).
struct GXAIOutputSize
{
    // The additional size titles, for the tags 2 and 3 in order.
    QStringList additionalTitles;
    // The size type the size menu selects: the given one when it has an
    // item, else the single additional size when there is one, else 1.
    int sizeType = 1;
    // The output size in pixels for the given type (wide and tall designs:
    // types 0, 2 and 3 the long size, any other the square).
    QSize size;

    // `design`: the design's size before it is resized.
    static GXAIOutputSize forDesign(const QSizeF& design, int sizeType);
    // The long side: 1536 for proportions near 3:2 or 2:3, else 2048.
    static int longSide(const QSizeF& design);
};
