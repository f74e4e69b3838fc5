/*
 * Tests moving a point to the centre of the device pixel it falls in, and reading and logging a
 * painter's transform. The point is checked against bare transforms first and then through a
 * painter.
 */
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Global because a Qt message handler is a plain function and has no state of its own; it holds
// the last message alone.
QString capturedMessage;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessage = message;
}

} // namespace

TEST(GraphicsContextAdditions, PrettyPointIsTheCentreOfItsDevicePixel)
{
    struct Case
    {
        const char* what;
        QTransform transform;
        QPointF point;
        QPointF expected;
    };
    // The pixel is found in device space and its centre mapped back: at scale 2, 1.2 becomes 2.4,
    // lies in pixel 2 with centre 2.5, and returns as 1.25. Pixels are found by rounding down, so
    // -0.2 gives -0.5 and not 0.5. A transform without an inverse leaves the point as it is.
    const std::vector<Case> cases = {
        {"identity", QTransform(), {3.2, 7.9}, {3.5, 7.5}},
        {"identity, negative", QTransform(), {-0.2, 0.0}, {-0.5, 0.5}},
        {"already centred", QTransform(), {4.5, 4.5}, {4.5, 4.5}},
        // Two device pixels per point: pixel centres are quarter points.
        {"scale 2", QTransform::fromScale(2, 2), {1.2, 1.2}, {1.25, 1.25}},
        {"translated", QTransform::fromTranslate(0.25, 0), {1.0, 1.0}, {1.25, 1.5}},
        // Model y-up over a 100-pixel-high device.
        {"flipped", FlippedCoordinates::modelToPainter(100), {3.2, 7.9}, {3.5, 7.5}},
        {"cannot be inverted", QTransform::fromScale(0, 1), {3.2, 7.9}, {3.2, 7.9}},
    };
    for (const Case& c : cases) {
        const QPointF result = GraphicsContextAdditions::prettyPoint(c.transform, c.point);
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-9) << c.what;
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-9) << c.what;
    }
}

TEST(GraphicsContextAdditions, CurrentTransformOfAPainter)
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QTransform matrix(1, 2, 3, 4, 5, 6);
    painter.setTransform(matrix);
    EXPECT_EQ(GraphicsContextAdditions::currentTransform(painter), matrix);

    painter.resetTransform();
    FlippedCoordinates::setUpPainter(painter, 50);
    painter.scale(2, 2);
    const QPointF pretty = GraphicsContextAdditions::prettyPoint(painter, QPointF(3.1, 4.1));
    // Device (6.2, 50 - 8.2 = 41.8) -> (6.5, 41.5) -> model (3.25, 4.25).
    EXPECT_NEAR(pretty.x(), 3.25, 1e-9);
    EXPECT_NEAR(pretty.y(), 4.25, 1e-9);

    painter.setTransform(matrix);
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    GraphicsContextAdditions::logCurrentTransform(painter);
    // The earlier handler is put back before the check, so messages from later tests are not
    // swallowed here.
    qInstallMessageHandler(previous);
    EXPECT_EQ(capturedMessage, QStringLiteral("1.000000 2.000000 3.000000 4.000000 5.000000 6.000000"));
}
