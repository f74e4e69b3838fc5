#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(FlippedCoordinates, RectanglesAndPoints)
{
    struct Case {
        QRectF model;
        qreal height;
        QRectF painter;
    };
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, 100, {0, 90, 10, 10}},  // bottom-left corner
        {{5, 80, 20, 20}, 100, {5, 0, 20, 20}},  // touches the top
        {{0, 0, 0, 0}, 50, {0, 50, 0, 0}},
        {{1, -10, 2, 5}, 0, {1, 5, 2, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlippedCoordinates::toPainter(c.model, c.height), c.painter);
        EXPECT_EQ(FlippedCoordinates::toModel(c.painter, c.height), c.model);
        EXPECT_EQ(FlippedCoordinates::modelToPainter(c.height).mapRect(c.model), c.painter);
    }
    EXPECT_EQ(FlippedCoordinates::toPainter(QPointF(3, 10), 100), QPointF(3, 90));
    EXPECT_EQ(FlippedCoordinates::toModel(QPointF(3, 90), 100), QPointF(3, 10));
}

TEST(FlippedCoordinates, TransformsKeepTheirMeaning)
{
    // A model rotation by 90 degrees counter-clockwise (y up) about the origin
    // turns (1, 0) into (0, 1); in painter space that is the same motion seen
    // upside down.
    const QTransform model = QTransform().rotate(90);
    const qreal height = 50;
    const QTransform painter = FlippedCoordinates::toPainter(model, height);
    const QPointF modelPoint(1, 0);
    const QPointF expected = FlippedCoordinates::toPainter(model.map(modelPoint), height);
    const QPointF actual = painter.map(FlippedCoordinates::toPainter(modelPoint, height));
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
}

TEST(FlippedCoordinates, ImagesComeOutUpright)
{
    // Source: top half red, bottom half blue, as a picture looks on screen.
    QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixelColor(x, y, y < 2 ? Qt::red : Qt::blue);

    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        FlippedCoordinates::setUpPainter(painter, target.height());
        // Model rectangle at the bottom-left of the target.
        FlippedCoordinates::drawImage(painter, QRectF(0, 0, 4, 4), source);
    }
    // Painter rows 6..9 hold it; red on top, blue below, as in the source.
    EXPECT_EQ(target.pixelColor(1, 6), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(1, 9), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(1, 2), QColor(Qt::white));
}
