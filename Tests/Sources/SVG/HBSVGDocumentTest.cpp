/*
 * Checks a parsed SVG drawing: its box, how it paints, and how its colours are changed and
 * restored. Tests open text through document(), paint it with render() onto a y-up painter, and
 * compare pixels or the colours held by the shapes and gradients. A recolouring stores changed
 * colours beside those of the file, and drawing uses the changed ones while they exist. Each new
 * recolouring is worked out from the file's colours, and a reset drops the changed ones. The last
 * tests draw extreme input and the drawings of the content library.
 */
#include "Sources/SVG/HBSVGDocument.h"

#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/SVG/HBColorShift.h"
#include "Tests/Support/TestPaths.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Without a view box in rootAttributes, the drawing's box falls back to the bounds of its shapes.
QByteArray documentSvg(const char* body, const char* rootAttributes = "")
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + rootAttributes + ">" + body + "</svg>";
}

// For input that must open, since the value is taken straight after the check. Tests in which
// opening may fail, or is meant to, call documentWithSVGData or documentNamed themselves.
HBSVGDocument document(const QByteArray& data)
{
    Result<HBSVGDocument> made = HBSVGDocument::documentWithSVGData(data);
    EXPECT_TRUE(made.isOk()) << made.error().toStdString();
    return std::move(made).value();
}

// The drawing on a y-up painter over an image of the given size.
QImage render(const HBSVGDocument& drawing, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The flip uses the height of the image, not that of the drawing. A drawing lower than the
    // image therefore ends up in its bottom rows.
    FlippedCoordinates::setUpPainter(painter, height);
    drawing.drawInCurrentContext(painter);
    painter.end();
    return image;
}

// Takes an optional so that a shape's colour can be passed as it is. A missing colour reads as
// zero in each component, alpha included.
HBColorShift::HSBA hsba(const std::optional<QColor>& color)
{
    return HBColorShift::components(color);
}

// The components run from 0 to 1. Going through RGB drops the stored hue, so the code under test
// has to work it out again from red, green and blue, as it must for a file's colours.
QColor hsbColor(double h, double s, double b)
{
    return QColor::fromHsvF(float(h), float(s), float(b)).toRgb();
}

} // namespace

TEST(HBSVGDocument, DrawsTheViewBoxUprightAndNothingOutsideIt)
{
    // Red at the file's top-left, blue at its bottom-right, green outside.
    const HBSVGDocument drawing = document(documentSvg("<rect x=\"-50\" y=\"-50\" width=\"300\" height=\"300\" fill=\"#00ff00\"/>"
                                               "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                               "<rect x=\"90\" y=\"40\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>",
                                               "viewBox=\"0 0 100 50\""));
    EXPECT_EQ(drawing.size(), QSizeF(100, 50));
    // The image is twice the box each way, which leaves room to see whether anything is painted
    // outside it.
    const QImage image = render(drawing, 200, 100);
    // The image's top rows are the y-up painter's top: the box lies in
    // (0, 0)–(100, 50) of y-up coordinates, that is the image's lower-left.
    EXPECT_EQ(image.pixel(5, 55), qRgb(255, 0, 0));
    // The box fills rows 50 to 100, so row 95 is file y 45. With x 95 that is inside the blue
    // square, which spans 90 to 100 by 40 to 50.
    EXPECT_EQ(image.pixel(95, 95), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 75), qRgb(0, 255, 0));
    // The green rectangle reaches from -50 to 250 both ways, so it would cover this pixel and the
    // next one. Both stay clear because drawing is clipped to the view box.
    EXPECT_EQ(qAlpha(image.pixel(150, 75)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 25)), 0);
}

TEST(HBSVGDocument, BoxWithoutViewBoxOrAwayFromTheOrigin)
{
    // No view box: the shapes' bounds, 10..30 by 5..25.
    const HBSVGDocument bounded = document(documentSvg("<rect x=\"10\" y=\"5\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                               "<line x1=\"30\" y1=\"25\" x2=\"30\" y2=\"20\"/>"));
    // The missing view box stays a null rectangle. It is box() that falls back to the bounds.
    EXPECT_EQ(bounded.viewBox(), QRectF());
    // The line has no width and no stroke, yet its ends at x 30 and y 25 stretch the bounds beyond
    // the rectangle, which ends at 20 and 15.
    EXPECT_EQ(bounded.bounds(), QRectF(10, 5, 20, 20));
    EXPECT_EQ(bounded.box(), QRectF(10, 5, 20, 20));
    QImage image = render(bounded, 20, 20);
    // The box's corner (10, 5) moves to the image's corner, so pixel (2, 2) is file point (12, 7)
    // in the red square. Pixel (15, 15) is (25, 20), outside it.
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(15, 15)), 0);

    // A view box away from the origin: its region fills (0, 0)–(size).
    const HBSVGDocument shifted =
        document(documentSvg("<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\" fill=\"#0000ff\"/>", "viewBox=\"10 10 20 20\""));
    image = render(shifted, 20, 20);
    // Pixel (2, 2) is file point (12, 12), inside the blue square. Pixel (10, 10) is (20, 20),
    // past its end at 15.
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);

    // Nothing at all: a null box, nothing drawn, no fault.
    const HBSVGDocument empty = document(documentSvg(""));
    EXPECT_TRUE(empty.bounds().isNull());
    image = render(empty, 4, 4);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST(HBSVGDocument, FillsStrokesAndGradients)
{
    const HBSVGDocument drawing = document(
        documentSvg("<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
            "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
            "<rect width=\"40\" height=\"10\" fill=\"url(#g)\"/>"
            "<rect y=\"20\" width=\"10\" height=\"10\" fill=\"url(#missing)\" stroke=\"#000000\" stroke-width=\"4\"/>"
            "<rect x=\"20\" y=\"20\" width=\"10\" height=\"10\" fill=\"#00ff00\" fill-opacity=\"0.5\"/>"
            "<rect x=\"0\" y=\"35\" width=\"10\" height=\"4\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\"/>",
            "viewBox=\"0 0 40 40\""));
    // Image and box are both 40 by 40, so pixel coordinates below read as file coordinates.
    const QImage image = render(drawing, 40, 40);
    // Left to right across the shape, whatever the gradient's own geometry.
    const QRgb left = image.pixel(1, 5);
    const QRgb right = image.pixel(38, 5);
    // The centre of pixel 1 is 1.5 / 40, about 4% along the gradient, which leaves red near 245
    // and blue near 10. Pixel 38 mirrors this at the other end.
    EXPECT_GT(qRed(left), 230);
    EXPECT_LT(qBlue(left), 25);
    EXPECT_GT(qBlue(right), 230);
    EXPECT_LT(qRed(right), 25);
    // A missing gradient hides the shape, stroke included.
    EXPECT_EQ(qAlpha(image.pixel(5, 25)), 0);
    // A stroke of width 4 around the edge at x 0 would cover -2 to 2, so this pixel would be black
    // if the stroke were drawn.
    EXPECT_EQ(qAlpha(image.pixel(0, 20)), 0);
    // The fill opacity replaces the fill's alpha.
    EXPECT_NEAR(qAlpha(image.pixel(25, 25)), 128, 2);
    // Stroke only.
    EXPECT_EQ(qAlpha(image.pixel(5, 37)), 0);
    // The stroke of width 2 around y 35 covers 34 to 36, so row 35 is painted in full. Row 37 lies
    // in the unfilled middle, between 36 and 38.
    EXPECT_EQ(image.pixel(5, 35), qRgb(255, 0, 0));
}

TEST(HBSVGDocument, AReferenceThatNamesNothingGivesNoPaintAndTheShapeStays)
{
    // A space, tab or quote inside the brackets means the text is not taken as a reference at all,
    // so just that paint is missing. A proper reference to an absent gradient, as in the test
    // above, hides the whole shape instead. The XML reader turns &#9; and &quot; into a tab and a
    // quote before the paint is read.
    const struct
    {
        const char* shape;
        bool filled;
        bool stroked;
    } cases[] = {
        {"fill=\"url(#g )\" stroke=\"#000000\" stroke-width=\"4\"", false, true},
        {"fill=\"url(#g&#9;)\" stroke=\"#000000\" stroke-width=\"4\"", false, true},
        {"fill=\"url(#&quot;g&quot;)\" stroke=\"#000000\" stroke-width=\"4\"", false, true},
        {"style=\"fill:url(#g );stroke:#000000;stroke-width:4\"", false, true},
        {"fill=\"#ff0000\" stroke=\"url(#g )\" stroke-width=\"4\"", true, false},
    };
    for (const auto& c : cases) {
        // Adds the row's text to each failure message inside the loop.
        SCOPED_TRACE(c.shape);
        const QByteArray body = QByteArray("<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
                                           "</linearGradient><rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" ")
            + c.shape + "/>";
        const HBSVGDocument drawing = document(documentSvg(body.constData(), "viewBox=\"0 0 40 40\""));
        ASSERT_EQ(drawing.hbSVGShapes().size(), 1u);
        const HBStyledPath& shape = drawing.hbSVGShapes().front();
        // No reference may be kept, or the shape would be treated as one whose gradient is missing
        // and would be hidden.
        EXPECT_FALSE(shape.fillColorURL());
        EXPECT_EQ(shape.fillColor().has_value(), c.filled);
        EXPECT_EQ(shape.strokeColor().has_value(), c.stroked);
        // The shape is drawn with what it has: its inside only when filled,
        // its edge only when stroked.
        const QImage image = render(drawing, 40, 40);
        // The square spans 10 to 30, so (20, 20) is well inside it and clear of the stroke.
        EXPECT_EQ(qAlpha(image.pixel(20, 20)) != 0, c.filled);
        // The stroke covers 8 to 12 around the left edge. Pixel 8 is in its outer half, where the
        // fill cannot reach.
        EXPECT_EQ(qAlpha(image.pixel(8, 20)) != 0, c.stroked);
    }
}

TEST(HBSVGDocument, RecolouringByDeltasWrapsOnceAndClamps)
{
    struct Case
    {
        double hue, saturation, brightness;
        double dH, dS, dB;
        double expectedHue, expectedSaturation, expectedBrightness;
    };
    // Hue is a circle and wraps: 0.9 + 0.2 = 1.1 gives 0.1, and 0.1 - 0.2 = -0.1 gives 0.9.
    // Saturation and brightness stop at their ends: 0.95 + 0.1 = 1.05 gives 1.
    const Case cases[] = {
        {0.9, 1.0, 1.0, 0.2, 0.0, 0.0, 0.1, 1.0, 1.0},
        {0.1, 1.0, 1.0, -0.2, 0.0, 0.0, 0.9, 1.0, 1.0},
        {0.5, 0.5, 0.95, 0.0, 0.0, 0.1, 0.5, 0.5, 1.0},
        // Saturation 0 is a grey, whose hue reads 0.
        {0.5, 0.3, 0.5, 0.0, -0.5, 0.0, 0.0, 0.0, 0.5},
        {0.5, 0.3, 0.5, 0.0, 0.2, -0.2, 0.5, 0.5, 0.3},
    };
    for (const Case& c : cases) {
        const QColor shifted = HBColorShift::shiftedColor(hsbColor(c.hue, c.saturation, c.brightness), c.dH, c.dS, c.dB);
        const auto result = hsba(shifted);
        // The tolerance absorbs the rounding of the trip from HSB to RGB and back.
        EXPECT_NEAR(result.hue, c.expectedHue, 1e-3) << c.hue << " + " << c.dH;
        EXPECT_NEAR(result.saturation, c.expectedSaturation, 1e-3) << c.saturation << " + " << c.dS;
        EXPECT_NEAR(result.brightness, c.expectedBrightness, 1e-3) << c.brightness << " + " << c.dB;
        EXPECT_EQ(result.alpha, 1.0);
    }
    // A missing colour counts as all zero, alpha included.
    const auto none = hsba(HBColorShift::shiftedColor(std::nullopt, 0.3, 0.5, 0.5));
    // The count starts from hue 0, so the result is the delta itself. Alpha is not raised, so the
    // colour stays invisible.
    EXPECT_NEAR(none.hue, 0.3, 1e-3);
    EXPECT_EQ(none.alpha, 0.0);
    // Deltas that are not numbers change nothing into an invalid colour.
    EXPECT_TRUE(HBColorShift::shiftedColor(QColor(Qt::red), qQNaN(), 5.0, -5.0).isValid());
}

TEST(HBSVGDocument, RecolouringStartsFromTheFileColoursEveryTime)
{
    HBSVGDocument drawing = document(documentSvg(
        "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#00ff00\"/>"
        "</linearGradient><rect id=\"key\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
        "<rect x=\"10\" y=\"2\" width=\"6\" height=\"6\" fill=\"url(#g)\" stroke=\"#000000\" stroke-width=\"2\"/>",
        "viewBox=\"0 0 20 10\""));
    ASSERT_TRUE(drawing.keyColor());

    // Two recolourings in a row give hue + 0.1, not + 0.2.
    drawing.changeFillWithDeltaHue(0.1, 0.0, 0.0);
    drawing.changeFillWithDeltaHue(0.1, 0.0, 0.0);
    // The file's red has hue 0, so 0.1 is one delta. Adding to the previous result would give 0.2.
    EXPECT_NEAR(hsba(drawing.hbSVGShapes()[0].changedFillColor()).hue, 0.1, 1e-3);
    EXPECT_NEAR(hsba(drawing.hbSVGGradients()[0].stops()[1].changedStopColor).hue, 1.0 / 3.0 + 0.1, 1e-3);
    // The file's colours must survive a recolouring, since both the next one and the reset depend
    // on them.
    EXPECT_EQ(drawing.hbSVGGradients()[0].stops()[1].stopColor.rgb(), qRgb(0, 255, 0));
    EXPECT_EQ(drawing.hbSVGShapes()[0].fillColor()->rgb(), qRgb(255, 0, 0));

    // The gradient-filled shape gets a transparent changed colour: its
    // stroke disappears, its gradient stays (in the changed stop colours).
    EXPECT_EQ(drawing.hbSVGShapes()[1].changedFillColor()->alphaF(), 0.0f);
    // The second shape spans 10 to 16 by 2 to 8. Pixel (13, 5) is in its middle, and (16, 5) is in
    // the outer half of the stroke, which covers x 15 to 17.
    QImage image = render(drawing, 20, 10);
    EXPECT_GT(qAlpha(image.pixel(13, 5)), 250);
    EXPECT_EQ(qAlpha(image.pixel(16, 5)), 0);

    // The reset value restores everything.
    drawing.changeFillWithDeltaHue(HBSVGDocument::kResetDeltaHue, 0.5, 0.5);
    // The changed colours are removed, not set equal to the file's. The other two deltas of 0.5
    // have no effect when the hue is the reset value.
    EXPECT_FALSE(drawing.hbSVGShapes()[0].changedFillColor());
    EXPECT_FALSE(drawing.hbSVGGradients()[0].stops()[0].changedStopColor);
    image = render(drawing, 20, 10);
    EXPECT_EQ(image.pixel(16, 5), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(HBSVGDocument, RecolouringByKeyColour)
{
    HBSVGDocument drawing = document(documentSvg("<rect id=\"key\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                         "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#3366cc\" fill-opacity=\"0.5\"/>",
                                         "viewBox=\"0 0 20 10\""));
    // Kept by value, to compare with after the key colour has been changed.
    const QColor own = *drawing.keyColor();

    // The drawing's own key colour changes no hue, saturation or brightness,
    // but the changed colours ignore the fill opacity.
    drawing.setTheNewKeyColor(own);
    // The current key colour is the new one while one is set, and the file's own otherwise.
    EXPECT_EQ(drawing.currentKeyColor(), own);
    const auto before = hsba(drawing.hbSVGShapes()[1].fillColor());
    const auto after = hsba(drawing.hbSVGShapes()[1].changedFillColor());
    EXPECT_NEAR(after.hue, before.hue, 1e-3);
    EXPECT_NEAR(after.saturation, before.saturation, 1e-3);
    EXPECT_NEAR(after.brightness, before.brightness, 1e-3);
    EXPECT_EQ(qAlpha(render(drawing, 20, 10).pixel(15, 5)), 255);

    // Red to green: every shape turns by a third.
    drawing.setTheNewKeyColor(QColor(Qt::green));
    // Red has hue 0 and green 1/3, so the delta is 1/3. The key shape itself lands exactly on the
    // new key colour.
    EXPECT_EQ(drawing.hbSVGShapes()[0].changedFillColor()->rgb(), qRgb(0, 255, 0));
    // #3366cc has hue 0.611, and 0.611 + 0.333 = 0.944 stays below 1, so no wrap enters this
    // comparison.
    EXPECT_NEAR(hsba(drawing.hbSVGShapes()[1].changedFillColor()).hue, before.hue + 1.0 / 3.0, 1e-3);

    // A grey key colour is read as RGB.
    drawing.setTheNewKeyColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f).convertTo(QColor::Hsl));
    // Red has saturation 1 and the grey 0, so the delta is -1 and the red shape loses its
    // saturation completely.
    EXPECT_NEAR(hsba(drawing.hbSVGShapes()[0].changedFillColor()).saturation, 0.0, 1e-3);

    // None restores the file's colours.
    drawing.setTheNewKeyColor(std::nullopt);
    EXPECT_FALSE(drawing.theNewKeyColor());
    EXPECT_EQ(drawing.currentKeyColor(), own);
    for (const HBStyledPath& shape : drawing.hbSVGShapes())
        EXPECT_FALSE(shape.changedFillColor());
    // With the file's colours back, the fill opacity of 0.5 counts again and gives about 128,
    // after the 255 seen while recoloured.
    EXPECT_NEAR(qAlpha(render(drawing, 20, 10).pixel(15, 5)), 128, 2);
}

TEST(HBSVGDocument, KeyColourOfADrawingWithoutOneShiftsFromBlack)
{
    HBSVGDocument drawing =
        document(documentSvg("<path d=\"M0 0 L10 0 L10 10 Z\" fill=\"#000\"/><rect x=\"20\" width=\"1\" height=\"1\" "
                     "fill=\"#ffffff\"/>"));
    // No id here marks a key shape. The file therefore has no key colour, even though its shapes
    // are filled.
    EXPECT_FALSE(drawing.keyColor());
    EXPECT_FALSE(drawing.currentKeyColor());
    drawing.setTheNewKeyColor(QColor(200, 30, 30));
    // Black is zero in hue, saturation and brightness, so the deltas equal the new colour's own
    // components. A black shape turns into exactly that colour.
    EXPECT_EQ(drawing.hbSVGShapes()[0].changedFillColor()->rgb(), qRgb(200, 30, 30));
    // The new key colour is reported even though the file has none of its own.
    EXPECT_EQ(drawing.currentKeyColor()->rgb(), qRgb(200, 30, 30));
}

TEST(HBSVGDocument, ProportionalRecolouring)
{
    HBSVGDocument drawing = document(documentSvg("<rect width=\"1\" height=\"1\" fill=\"#804040\"/>"
                                         "<linearGradient id=\"g\"><stop stop-color=\"#ff0000\"/></linearGradient>"));
    const auto from = hsba(drawing.hbSVGShapes()[0].fillColor());
    // The arguments are hue, brightness, saturation, while HBColorShift::shiftedColor takes
    // saturation before brightness.
    drawing.changeFillWithDeltaHuePartBrightnessPartSaturation(0.0, 0.5, -0.5);
    const auto to = hsba(drawing.hbSVGShapes()[0].changedFillColor());
    // A positive part covers that share of the way to 1. #804040 has brightness 0.502, so half of
    // the remaining 0.498 gives 0.751.
    EXPECT_NEAR(to.brightness, from.brightness + (1.0 - from.brightness) * 0.5, 1e-3);
    // A negative part takes that share of the value away, so saturation 0.5 falls to 0.25.
    EXPECT_NEAR(to.saturation, from.saturation * 0.5, 1e-3);
    // Gradients are not touched.
    EXPECT_FALSE(drawing.hbSVGGradients()[0].stops()[0].changedStopColor);
}

TEST(HBSVGDocument, GradientStopsAreFixedOnceRecoloured)
{
    HBGradient gradient = HBGradient::gradientLinearWithPoint1({}, {}, QStringLiteral("g"), std::nullopt);
    gradient.addStop({0.0f, QColor(Qt::red), std::nullopt});
    gradient.addStop({1.0f, QColor(Qt::blue), std::nullopt});
    // The reference is read before the colours change. After each change the test asks
    // nsGradient() again instead of using it.
    const Gradient& first = gradient.nsGradient();
    EXPECT_EQ(first.numberOfColorStops(), 2);
    EXPECT_EQ(first.colorAt(0).rgb(), qRgb(255, 0, 0));
    // A third of the circle takes red to green, and nsGradient() has to show the new stops even
    // though it was already built once.
    gradient.changeColorsWithDeltaHue(1.0 / 3.0, 0.0, 0.0);
    EXPECT_EQ(gradient.nsGradient().colorAt(0).rgb(), qRgb(0, 255, 0));
    gradient.addStop({0.5f, QColor(Qt::white), std::nullopt});
    // The third stop was refused without any error, because the gradient had been recoloured by
    // then.
    EXPECT_EQ(gradient.stops().size(), 2u);
    gradient.resetChangedColors();
    EXPECT_EQ(gradient.nsGradient().colorAt(0).rgb(), qRgb(255, 0, 0));
    // A gradient without stops draws nothing, without fault.
    EXPECT_TRUE(HBGradient().nsGradient().isEmpty());
}

TEST(HBSVGDocument, ApplyTransformMovesEveryShape)
{
    HBSVGDocument drawing = document(documentSvg("<rect width=\"2\" height=\"2\"/><circle cx=\"5\" cy=\"5\" r=\"1\"/>"));
    drawing.applyTransform(QTransform::fromTranslate(10, 20));
    // The square covers 0 to 2 and the circle 4 to 6, together 0 to 6 both ways, here moved by 10
    // and 20.
    EXPECT_EQ(drawing.bounds(), QRectF(10, 20, 6, 6));
}

TEST(HBSVGDocument, HostileDrawingsAreDrawnWithBoundedWork)
{
    // The first path is about 1.4e30 units long, so dashing it in full would take some 1.4e34
    // steps of 0.0001. The circle's dash lengths add up to 0, so walking along it by whole
    // patterns would never advance.
    const char* bodies[] = {
        // Dashes far denser than the outline is long.
        "<path d=\"M0 0 L1e30 1e30\" stroke=\"#000\" stroke-width=\"1\" stroke-dasharray=\"0.0001\"/>",
        "<rect width=\"3e38\" height=\"3e38\" stroke=\"#000\" stroke-width=\"3e38\"/>",
        "<circle r=\"1e38\" stroke=\"#000\" stroke-width=\"1\" stroke-dasharray=\"1,-1,0\"/>",
        "<path d=\"M0 0 C1e38 -1e38 -1e38 1e38 1e-30 1e-30 Z\" fill=\"#f00\"/>",
    };
    for (const char* body : bodies) {
        Result<HBSVGDocument> made = HBSVGDocument::documentWithSVGData(documentSvg(body, "viewBox=\"0 0 50 50\""));
        ASSERT_TRUE(made.isOk()) << body;
        // No pixel is compared. The point is that each drawing opens and that painting it comes to
        // an end.
        render(made.value(), 50, 50);
    }
    // No view box: the box is as large as the shapes, and drawing still
    // only covers the target.
    Result<HBSVGDocument> huge = HBSVGDocument::documentWithSVGData(documentSvg("<rect width=\"3e38\" height=\"3e38\"/>"));
    ASSERT_TRUE(huge.isOk());
    // 3e38 is close to the largest single-precision number, so a little more arithmetic in that
    // type would overflow to infinity.
    EXPECT_TRUE(std::isfinite(huge->box().width()));
    render(huge.value(), 10, 10);
}

TEST(HBSVGDocument, ContentLibraryDrawingsOpenAndDraw)
{
    const QString root = TestPaths::source(QStringLiteral("Resources/Content"));
    QDirIterator it(root, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        Result<HBSVGDocument> made = HBSVGDocument::documentWithSVGData(file.readAll());
        ASSERT_TRUE(made.isOk()) << path.toStdString() << ": " << made.error().toStdString();
        EXPECT_FALSE(made->box().isEmpty()) << path.toStdString();
        // Painted at its own size, so one pixel stands for one unit and fractions of the box are
        // cut off.
        const QImage image = render(made.value(), int(made->box().width()), int(made->box().height()));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        // Over a twentieth of the pixels must show some paint. For a 64 by 64 drawing that is more
        // than 4096 / 20 = 204, so a drawing that opens but comes out nearly blank fails.
        EXPECT_GT(painted, image.width() * image.height() / 20) << path.toStdString();
        ++count;
    }
    // An empty or moved folder would skip the loop and pass without checking anything.
    EXPECT_GT(count, 0);

    // The name is a path below the resources folder, without the .svg suffix.
    Result<HBSVGDocument> named = HBSVGDocument::documentNamed(QStringLiteral("Content/ClipArt/leaf"));
    ASSERT_TRUE(named.isOk());
    EXPECT_EQ(named->hbSVGShapes().size(), 2u);
    EXPECT_FALSE(HBSVGDocument::documentNamed(QStringLiteral("Content/none")).isOk());
}
