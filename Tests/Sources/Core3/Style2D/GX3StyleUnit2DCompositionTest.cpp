// The 2D style's picture: which units it is made of, in which order, what
// the mask keeps, how far the drawing reaches, and what stays vector in PDF
// output.
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/PDFDocument.h"
#include "Platform/Graphics/PDFOperatorScanner.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Filters/GXStrokeFilter.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Environment/GXWorkspaceFixture.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using core3test::at;
using core3test::kRed;
using core3test::rectangleLayer;

const QColor kBlue{0, 0, 255};
const QColor kGreen{0, 255, 0};

// The content's place in the canvas layer: a margin of 10 around 40 x 20.
const QRectF kContent(10, 10, 40, 20);
// The content is centred in this canvas, so a test point keeps its meaning whichever way the rows
// run.
const QRectF kWhole(0, 0, 60, 40);

// Renders the whole canvas whatever the extent of the image, so pixel coordinates are canvas
// coordinates. ARGB32 holds colours not multiplied by alpha, which allows a direct comparison with
// the constants.
QImage renderComposition(const CIImage& image)
{
    return CIContext().createImage(image, kWhole).convertToFormat(QImage::Format_ARGB32);
}

// Looks at the alpha alone: a black pixel with any opacity does not count as clear.
bool isClear(const QImage& image, int x, int y)
{
    return at(image, x, y).alpha() == 0;
}

// A picture of the textures folder, black on its left half and white on
// its right, for the mask.
QString writeHalfBlackMask(const QString& relative)
{
    const QString file = GXWorkspace::texturesFolder() + QLatin1Char('/') + relative;
    // QImage::save does not create folders, so the one for the mask has to exist first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Columns 0 to 31 turn black and 32 to 63 stay white.
    QImage picture(64, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            picture.setPixelColor(x, y, Qt::black);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(picture.save(file, "PNG"));
    // Handed back unchanged, because the units take their data references relative to the textures
    // folder.
    return relative;
}

// Stretched over the 40-wide content, the picture changes from black to white at x 10 + 20 = 30.
// What lies left of that is masked off and what lies right of it is kept.
void maskWithHalfBlackPicture(GX3StyleUnit2D& style)
{
    GX3MaskUnit* mask = style.maskUnit();
    mask->setDataRef(writeHalfBlackMask(QStringLiteral("Masks/HalfBlack.png")));
    mask->setType(GX3MaskUnit::TypeStretch);
    mask->setIsMask(true);
}

// Supplies the workspace for the tests that write mask, texture or PDF files. The masking and
// bounds tests need no files and use plain TEST.
class GX3StyleUnit2DCompositionTest : public GXWorkspaceFixture
{
};

} // namespace

// What the picture is made of, one style set-up a row. The content is the
// whole 40 x 20 rectangle; (30, 20) lies inside it, (30, 9) just outside its
// outline, (12, 20) inside its masked-off left half.
TEST_F(GX3StyleUnit2DCompositionTest, PictureIsMadeOfTheUnitsTheStyleShows)
{
    // What a row's check gets to see. The style and the image are held by reference, so this is
    // valid just for the duration of the call.
    struct Seen
    {
        GX3StyleUnit2D& style;
        const CIImage& image;
        bool contentAsked;
    };
    struct Case
    {
        const char* name;
        std::function<void(GX3Layer&)> setUp;
        std::function<void(const Seen&)> check;
        // The default lets a row leave the rectangle out; the row for a layer of width 0 is the
        // one that replaces it.
        QRectF rect = kContent;
    };
    // The rows capture this lambda by reference, so it has to outlive the loop that runs them.
    const auto stroke = [](GX3StyleUnit2D& style) {
        style.strokeUnit()->setIsStroke(true);
        style.strokeUnit()->setWidthStroke(4.0, 0);
        style.strokeUnit()->setStrokeColor(kBlue, 0);
    };
    const Case cases[] = {
        {"colour fill alone",
         [](GX3Layer&) {},
         [](const Seen& s) {
             const QImage pixels = renderComposition(s.image);
             EXPECT_EQ(at(pixels, 30, 20), kRed);
             // The outline starts at y 10, so without strokes row 8 must be empty.
             EXPECT_TRUE(isClear(pixels, 30, 8));
             EXPECT_TRUE(s.contentAsked);
         }},
        {"strokes alone, fill off",
         [&](GX3Layer& l) {
             stroke(*l.styleUnit2D());
             l.styleUnit2D()->setIsFill(false);
         },
         [](const Seen& s) {
             const QImage pixels = renderComposition(s.image);
             EXPECT_EQ(at(pixels, 30, 9), kBlue);
             // Checks that the red of the fill is missing from the middle, without requiring the
             // pixel to be clear.
             EXPECT_FALSE(at(pixels, 30, 20) == kRed);
         }},
        {"strokes alone, masked",
         [&](GX3Layer& l) {
             stroke(*l.styleUnit2D());
             l.styleUnit2D()->setIsFill(false);
             maskWithHalfBlackPicture(*l.styleUnit2D());
         },
         [](const Seen& s) {
             // The mask picture covers the content; around it lies black.
             const QImage pixels = renderComposition(s.image);
             // Both points lie in the ring outside the outline, one beside the black half and one
             // beside the white. Both vanish, because the mask picture ends at the content.
             EXPECT_TRUE(isClear(pixels, 12, 9));
             EXPECT_TRUE(isClear(pixels, 48, 9));
         }},
        // The spray, handed no content image, would ask for its own: it is
        // cut off from the provider so that only the style's request shows.
        {"picture spray without strokes",
         [](GX3Layer& l) {
             l.styleUnit2D()->setFillType(GX3StyleUnit2D::FillPictureSpray);
             l.styleUnit2D()->pictureSprayUnit()->assignDataProvider(nullptr);
         },
         [](const Seen& s) { EXPECT_FALSE(s.contentAsked); }},
        {"picture spray with strokes",
         [&](GX3Layer& l) {
             stroke(*l.styleUnit2D());
             l.styleUnit2D()->setFillType(GX3StyleUnit2D::FillPictureSpray);
             // Compared with the row before, the strokes are the one difference: they are what
             // makes the style ask for the content image.
             l.styleUnit2D()->pictureSprayUnit()->assignDataProvider(nullptr);
         },
         [](const Seen& s) { EXPECT_TRUE(s.contentAsked); }},
        {"colourised texture fill",
         [](GX3Layer& l) {
             // A type that differs from the solid colour needed for colourising, so that the check
             // can tell whether the unit was put back.
             l.styleUnit2D()->gradientUnit()->setType(GX3GradientUnit::Linear);
             l.styleUnit2D()->setFillType(GX3StyleUnit2D::FillTexture);
             l.styleUnit2D()->setColorizeColor(kGreen);
             l.styleUnit2D()->setColorizeWithSolidColor(true);
         },
         [](const Seen& s) {
             EXPECT_EQ(at(renderComposition(s.image), 30, 20), kGreen);
             // The gradient unit lent itself and is back as it was.
             EXPECT_EQ(s.style.gradientUnit()->color(), kRed);
             EXPECT_EQ(s.style.gradientUnit()->type(), GX3GradientUnit::Linear);
         }},
        {"fill of no known type hides the strokes",
         [&](GX3Layer& l) {
             // The strokes are switched on here, yet the picture is expected to be empty: an
             // unknown fill type ends the composition instead of leaving the strokes alone.
             stroke(*l.styleUnit2D());
             l.styleUnit2D()->setFillType(7);
         },
         [](const Seen& s) { EXPECT_TRUE(s.image.isEmpty()); }},
        {"fill and strokes off",
         [](GX3Layer& l) { l.styleUnit2D()->setIsFill(false); },
         [](const Seen& s) { EXPECT_TRUE(s.image.isEmpty()); }},
        {"layer of width 0",
         [](GX3Layer&) {},
         [](const Seen& s) { EXPECT_TRUE(s.image.isEmpty()); },
         QRectF(10, 10, 0, 10)},
        {"colour fill over one stroke",
         [&](GX3Layer& l) { stroke(*l.styleUnit2D()); },
         [](const Seen& s) {
             const QImage pixels = renderComposition(s.image);
             EXPECT_EQ(at(pixels, 30, 20), kRed);
             EXPECT_EQ(at(pixels, 30, 9), kBlue);
             EXPECT_EQ(at(pixels, 9, 20), kBlue);
             // Whole rings, clear one pixel beyond how far they reach.
             const int reach = int(std::ceil(GXStrokeFilter::ringReach(4.0)));
             // Keeps the rows and columns read below inside the picture.
             ASSERT_GT(kContent.y() - reach, 1.0);
             // The row at exactly the reach is skipped, since rounding up may leave it faint or
             // empty. With a reach of 6, row 5 has to be coloured and row 3 clear.
             EXPECT_FALSE(isClear(pixels, 30, int(kContent.y()) - reach + 1));
             EXPECT_TRUE(isClear(pixels, 30, int(kContent.y()) - reach - 1));
             EXPECT_TRUE(isClear(pixels, int(kContent.x()) - reach - 1, 20));
         }},
        {"colour fill, left half masked",
         [](GX3Layer& l) { maskWithHalfBlackPicture(*l.styleUnit2D()); },
         [](const Seen& s) {
             const QImage pixels = renderComposition(s.image);
             EXPECT_TRUE(isClear(pixels, 12, 20));
             // Still left of the change at x 30, so the masked half is clear close to its border
             // as well as at the outline.
             EXPECT_TRUE(isClear(pixels, 25, 20));
             EXPECT_EQ(at(pixels, 35, 20), kRed);
             EXPECT_EQ(at(pixels, 48, 20), kRed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer's frame starts at the origin; the rectangle passed to ciImageForRect is what
        // places the content at (10, 10).
        const std::unique_ptr<GX3Layer> layer = rectangleLayer(QRectF(QPointF(0, 0), kContent.size()));
        c.setUp(*layer);
        GX3StyleUnit2D& style = *layer->styleUnit2D();
        // Set before composing, so that an invalidation caused by composing would be seen at the
        // end of the round.
        style.setCacheValid(true);
        // The gradient unit is the one watched because colourising borrows it for a while. That
        // loan must not send notices.
        int gradientNotices = 0;
        // Serves as the context of the connection. Declared after the layer and the counter, it
        // goes first at the end of the round and takes the connection with it.
        QObject listener;
        QObject::connect(style.gradientUnit(), &GX3Unit::cacheValidChanged, &listener,
                         [&gradientNotices] { ++gradientNotices; });
        // A screen request keeps what it was given: the provider was asked
        // when it holds a content image afterwards.
        const CIImage image = style.ciImageForRect(c.rect, 1.0);
        c.check({style, image, !layer->dataProvider2D()->cachedContentImage().isEmpty()});
        // Composing changes nothing anybody observes.
        EXPECT_EQ(gradientNotices, 0);
        EXPECT_TRUE(style.cacheValid());
    }
}

// The mask keeps the picture by its alpha, never more than the picture
// itself.
TEST(GX3StyleUnit2DMaskingTest, MaskAlphaAboveOneScalesByOneAtMost)
{
    // An image of a plain colour has no bounds of its own, so it is cropped to get a finite extent
    // to compare.
    const CIImage image = CIImage::imageWithColor(CIColor(0.25, 0, 0, 0.5)).imageByCroppingToRect(QRectF(0, 0, 4, 4));
    // Builds a mask by multiplying opaque white in a kernel, which can give an alpha above 1. The
    // factor is captured by value, so it stays valid however late the kernel runs.
    const auto maskOfAlpha = [](float alpha) {
        const CIColorKernel times = CIColorKernel::kernelWithPixelFunction(
            QStringLiteral("times"), [alpha](const CIColorKernelSpan& span, int i) { return span.in[0][i] * alpha; });
        return times.applyWithExtent(QRectF(0, 0, 4, 4),
                                     {QVariant::fromValue(CIImage::imageWithColor(CIColor(1, 1, 1, 1)))});
    };
    struct Case
    {
        float maskAlpha;
        float expectedAlpha;
    };
    // The image has an alpha of 0.5, so the expected value is 0.5 times the mask's alpha, with the
    // latter held to 1: 0.5 gives 0.25, while 1, 2 and 8 give 0.5.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.5f, 0.25f}, Case{1.0f, 0.5f}, Case{2.0f, 0.5f}, Case{8.0f, 0.5f}}) {
        SCOPED_TRACE(c.maskAlpha);
        const CIImage masked = GX3StyleUnit2D::imageByMasking(image, maskOfAlpha(c.maskAlpha));
        EXPECT_EQ(masked.extent(), image.extent());
        // Eight-bit channels would store 0.5 as 128 / 255, about 0.502, which already misses the
        // tolerance of 1e-3.
        const QImage pixels = CIContext().createImage(masked, masked.extent(), QImage::Format_RGBA32FPx4_Premultiplied);
        const QColor pixel = pixels.pixelColor(1, 1);
        EXPECT_NEAR(pixel.alphaF(), c.expectedAlpha, 1e-3);
    }
    // Without a mask picture the image stays as it is; without an image
    // there is nothing to mask.
    EXPECT_TRUE(GX3StyleUnit2D::imageByMasking(image, CIImage()).isSameImage(image));
    EXPECT_TRUE(GX3StyleUnit2D::imageByMasking(CIImage(), maskOfAlpha(1.0f)).isEmpty());
}

// How far the drawing reaches, and whether it can stay vector.
TEST(GX3StyleUnit2DBoundsTest, BoundsAndAbilitiesFollowTheUnitsShown)
{
    const std::unique_ptr<GX3Layer> layer = rectangleLayer(QRectF(QPointF(0, 0), kContent.size()));
    GX3StyleUnit2D& style = *layer->styleUnit2D();
    // Nothing around the content: the rectangle itself, whatever is asked.
    EXPECT_EQ(style.drawingBounds(kContent), kContent);
    EXPECT_EQ(style.drawingBounds(kContent, 31), kContent);

    style.strokeUnit()->setIsStroke(true);
    style.setIsGlow(true);
    style.setIsShadow(true);
    style.shadowUnit()->setOffset(6);
    style.innerShadowUnit()->setIsInnerShadow(true);
    style.innerShadowUnit()->setWidth(30);
    // Strokes, glow and both shadows are on by now, but with no flags given they do not widen the
    // bounds.
    EXPECT_EQ(style.drawingBounds(kContent, 0), kContent);
    const QRectF strokes = style.strokeUnit()->extentBound(kContent);
    EXPECT_EQ(style.drawingBounds(kContent, GX3StyleUnit2D::kBoundsStrokes), strokes);
    // Without a flags argument the strokes and the glow count, and the glow is measured from the
    // bounds of the strokes, not from the content. The shadows are on but add nothing here.
    EXPECT_EQ(style.drawingBounds(kContent), strokes.united(style.glowUnit()->extentBound(strokes)));
    EXPECT_EQ(style.drawingBounds(kContent, GX3StyleUnit2D::kBoundsShadow),
              kContent.united(style.shadowUnit()->extentBound(kContent)));
    // The inner shadow is measured on the content, not on what lies around it.
    EXPECT_EQ(style.drawingBounds(kContent, GX3StyleUnit2D::kBoundsStrokes | GX3StyleUnit2D::kBoundsInnerShadow),
              strokes.united(style.innerShadowUnit()->extentBound(kContent)));
    // A picture spray reaches out whatever the flags and the fill switch.
    style.setFillType(GX3StyleUnit2D::FillPictureSpray);
    style.setIsFill(false);
    // The strokes and the glow are still on, but flags of 0 leave them out; the spray's own extent
    // is the whole result.
    EXPECT_EQ(style.drawingBounds(kContent, 0), style.pictureSprayUnit()->extentBound(kContent));

    struct Case
    {
        const char* name;
        std::function<void(GX3StyleUnit2D&)> set;
        bool canBeVector;
        bool hasDepthMap;
    };
    // An effect or a mask is enough to rule out vector output, while strokes are not. The depth
    // map also needs the fill switch: a shading fill that is off loses its map but still cannot be
    // vector.
    const Case cases[] = {
        {"colour fill", [](GX3StyleUnit2D&) {}, true, false},
        {"strokes", [](GX3StyleUnit2D& s) { s.strokeUnit()->setIsStroke(true); }, true, false},
        {"texture fill", [](GX3StyleUnit2D& s) { s.setFillType(GX3StyleUnit2D::FillTexture); }, true, false},
        {"shading fill", [](GX3StyleUnit2D& s) { s.setFillType(GX3StyleUnit2D::FillShading); }, false, true},
        {"shading fill off",
         [](GX3StyleUnit2D& s) {
             s.setFillType(GX3StyleUnit2D::FillShading);
             s.setIsFill(false);
         },
         false, false},
        {"picture spray", [](GX3StyleUnit2D& s) { s.setFillType(GX3StyleUnit2D::FillPictureSpray); }, false, true},
        {"mask", [](GX3StyleUnit2D& s) { s.maskUnit()->setIsMask(true); }, false, false},
        {"inner shadow", [](GX3StyleUnit2D& s) { s.innerShadowUnit()->setIsInnerShadow(true); }, false, false},
        {"drop shadow", [](GX3StyleUnit2D& s) { s.setIsShadow(true); }, false, false},
        {"glow", [](GX3StyleUnit2D& s) { s.setIsGlow(true); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a new layer, so settings do not pile up from one row to the next.
        const std::unique_ptr<GX3Layer> fresh = rectangleLayer(QRectF(QPointF(0, 0), kContent.size()));
        c.set(*fresh->styleUnit2D());
        EXPECT_EQ(fresh->styleUnit2D()->canBeVector(), c.canBeVector);
        EXPECT_EQ(fresh->styleUnit2D()->hasDepthMap(), c.hasDepthMap);
        EXPECT_FALSE(fresh->styleUnit2D()->clipRectUsed(kWhole));
    }
}

// Vector drawing with the fill off draws the strokes and leaves the mask
// alone.
TEST_F(GX3StyleUnit2DCompositionTest, VectorDrawingWithTheFillOffDrawsTheStrokesUnmasked)
{
    const std::unique_ptr<GX3Layer> layer = rectangleLayer(QRectF(QPointF(0, 0), kContent.size()));
    GX3StyleUnit2D& style = *layer->styleUnit2D();
    style.strokeUnit()->setIsStroke(true);
    style.strokeUnit()->setWidthStroke(4.0, 0);
    style.strokeUnit()->setStrokeColor(kBlue, 0);
    style.setIsFill(false);
    maskWithHalfBlackPicture(style);

    QImage bitmap(int(kWhole.width()), int(kWhole.height()), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The scope ends the painter before the bitmap is read.
        QPainter painter(&bitmap);
        FlippedCoordinates::setUpPainter(painter, bitmap.height());
        style.draw(painter, kContent, 1.0f, QRectF(), true, true);
    }
    // The composed picture in the table above is clear at these two points under the same mask;
    // here the strokes are there. QColor::rgb() leaves out the alpha, so just the colour is
    // compared.
    EXPECT_EQ(at(bitmap, 12, 9).rgb(), kBlue.rgb());
    EXPECT_EQ(at(bitmap, 48, 9).rgb(), kBlue.rgb());
    // The stroke reaches 2 to each side of the outline, so the middle shows whether a fill was
    // drawn.
    EXPECT_TRUE(isClear(bitmap, 30, 20));
}

// ---- PDF ---------------------------------------------------------------------------------

namespace {

// How often a page's content uses operators of three kinds, which tells vector output from a
// picture.
struct PageOperators
{
    int paths = 0;
    int clips = 0;
    int images = 0;
};

// Counts the operators on the first page. A file that cannot be opened or read fails the test and
// gives counts of 0, because ASSERT cannot be used in a function that returns a value.
PageOperators compositionOperatorsOfPage(const QString& path)
{
    PageOperators counts;
    const auto document = PDFDocument::open(path);
    EXPECT_TRUE(document.isOk());
    if (!document.isOk())
        return counts;
    // Pages are numbered from 1 here; the files tested have just the one.
    const auto contents = document.value()->pageContents(1);
    EXPECT_TRUE(contents.isOk());
    if (!contents.isOk())
        return counts;
    PDFOperatorTable table;
    // The operators that build paths: move, line, curve and rectangle. A rectangle written with
    // \"re\" counts once, where one drawn with lines counts several times, so the tests ask for
    // minimums.
    for (const char* op : {"m", "l", "c", "re"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.paths; });
    // Clipping by the nonzero and by the even-odd rule.
    for (const char* op : {"W", "W*"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.clips; });
    // \"Do\" paints a stored object and \"BI\" begins an image written inline; a picture can
    // arrive either way.
    for (const char* op : {"Do", "BI"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.images; });
    // Made after the table is filled, so that all the callbacks are in place when the scan begins.
    PDFOperatorScanner scanner(contents.value(), table);
    EXPECT_TRUE(scanner.scan().isOk());
    return counts;
}

// The layer drawn into one PDF page of 100 x 100 points.
void writePdf(GX3Layer& layer, const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point. Together with the margins of 0, this lets
    // the layer's coordinates be compared directly with those read from the file.
    writer.setResolution(72);
    // Declared after the writer and therefore destroyed before it, so the drawing is finished and
    // the file complete when the function returns.
    QPainter painter(&writer);
    FlippedCoordinates::setUpPainter(painter, 100);
    // With a painter given, the layer is drawn into it and the returned image stays empty.
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(layer, QRectF(), 1.0, CIImage(), &painter).isEmpty());
}

} // namespace

// A gradient fill with a stroke stays paths; a texture is one picture
// clipped by the outline; a glow makes the layer a picture.
TEST_F(GX3StyleUnit2DCompositionTest, PdfKeepsStrokesAndGradientsAsPaths)
{
    enum class Fill { Gradient, Texture, GradientWithGlow };
    struct Case
    {
        const char* name;
        Fill fill;
    };
    QImage texture(8, 8, QImage::Format_RGB32);
    texture.fill(Qt::green);
    const QString textureFile = GXWorkspace::texturesFolder() + QStringLiteral("/Wood/oak.png");
    QDir().mkpath(QFileInfo(textureFile).absolutePath());
    ASSERT_TRUE(texture.save(textureFile, "PNG"));
    // The names also serve as file names below, so they have to differ and be valid in a path.
    for (const Case c : {Case{"gradient", Fill::Gradient}, Case{"texture", Fill::Texture},
                         Case{"glow", Fill::GradientWithGlow}}) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<GX3Layer> layer = rectangleLayer(QRectF(20, 20, 50, 30));
        GX3StyleUnit2D& style = *layer->styleUnit2D();
        // Set in all three cases; the texture case then switches the fill type away from the
        // gradient.
        style.gradientUnit()->setType(GX3GradientUnit::Linear);
        style.strokeUnit()->setIsStroke(true);
        style.strokeUnit()->setWidthStroke(3.0, 0);
        if (c.fill == Fill::Texture) {
            style.textureUnit()->setDataRef(QStringLiteral("Wood/oak.png"));
            style.setFillType(GX3StyleUnit2D::FillTexture);
        }
        style.setIsGlow(c.fill == Fill::GradientWithGlow);
        // The layer's own answer has to agree with what is found in the file further down.
        EXPECT_EQ(GX3LayerExport::canBeVector(*layer), c.fill != Fill::GradientWithGlow);

        const QString file = path(QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        writePdf(*layer, file);
        const PageOperators counts = compositionOperatorsOfPage(file);
        // Reads the outline back from the written file, which works just when the page holds
        // paths.
        const Result<BezierPath> outline = GXPdfParser::parser()->bezierFromPDFPath(file);
        if (c.fill == Fill::GradientWithGlow) {
            EXPECT_GE(counts.images, 1);
            // A single path operator here would mean that part of the layer was still drawn as
            // vectors beside the picture.
            EXPECT_EQ(counts.paths, 0);
            EXPECT_FALSE(outline.isOk());
            continue;
        }
        EXPECT_GE(counts.paths, 1);
        if (c.fill == Fill::Texture) {
            // Exactly one picture, so the texture was not broken into tiles; the clip cuts it to
            // the outline.
            EXPECT_EQ(counts.images, 1);
            EXPECT_GE(counts.clips, 1);
        } else {
            EXPECT_EQ(counts.images, 0);
            ASSERT_TRUE(outline.isOk()) << outline.error().toStdString();
            // The outline stroked and clipping the gradient: the layer's frame.
            core3test::expectRectNear(outline.value().bounds(), QRectF(20, 20, 50, 30), 0.5);
        }
    }
}

// ---- Threads -----------------------------------------------------------------------------

// One style composes for two exports at once, colourising included: each
// gets the whole picture and the gradient unit is left as it was.
TEST_F(GX3StyleUnit2DCompositionTest, TwoThreadsComposeOneStyle)
{
    const std::unique_ptr<GX3Layer> layer = rectangleLayer(QRectF(QPointF(0, 0), kContent.size()));
    GX3StyleUnit2D& style = *layer->styleUnit2D();
    style.strokeUnit()->setIsStroke(true);
    style.strokeUnit()->setStrokeColor(kBlue, 0);
    // Colourising borrows the gradient unit of this one style, so the two threads would meet in
    // that unit if the loan were not kept apart.
    style.setColorizeColor(kGreen);
    style.setColorizeWithSolidColor(true);

    // Each thread writes to its own element, so the results themselves need no lock.
    QImage results[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&style, &results, i] {
            // Several rounds make it likelier that the two compositions overlap. Each round
            // replaces the result before it, so the last one is checked.
            for (int round = 0; round < 4; ++round)
                results[i] = renderComposition(style.ciImageForRect(kContent, 1.0, false, true));
        });
    // Both threads have to be joined before the results are read, and also because destroying a
    // running std::thread ends the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const QImage& pixels : results) {
        EXPECT_EQ(at(pixels, 30, 20), kGreen);
        EXPECT_EQ(at(pixels, 30, 9), kBlue);
    }
    EXPECT_EQ(style.gradientUnit()->color(), kRed);
}

// ---- The layer's export ------------------------------------------------------------------

// The inner shadow falls inside the body, in compose and direct mode alike,
// and nowhere outside the layer's frame.
TEST_F(GX3StyleUnit2DCompositionTest, ExportLaysTheInnerShadowOverTheBody)
{
    const QSize output(40, 40);
    // Centred in the 40 x 40 output, so the comparison with the frame holds whichever way the rows
    // run.
    const QRectF frame(10, 10, 20, 20);
    // Compose mode: the layer is laid over a clear image as large as the output, and the result is
    // rendered afterwards.
    const auto composed = [&](GX3Layer& layer) {
        const CIImage below =
            CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(QPointF(), output));
        return CIContext()
            .createImage(GX3LayerExport::exportImageWithRect(layer, QRectF(), 1.0, below), QRectF(QPointF(), output))
            .convertToFormat(QImage::Format_ARGB32);
    };
    // Direct mode: the same export call gets an empty image and a painter, and draws straight into
    // the bitmap.
    const auto direct = [&](GX3Layer& layer) {
        QImage bitmap(output, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        {
            QPainter painter(&bitmap);
            FlippedCoordinates::setUpPainter(painter, output.height());
            GX3LayerExport::exportImageWithRect(layer, QRectF(), 1.0, CIImage(), &painter);
        }
        return bitmap.convertToFormat(QImage::Format_ARGB32);
    };
    // The two layers differ just in the inner shadow, so any pixel that differs between their
    // pictures comes from it.
    const std::unique_ptr<GX3Layer> plain = rectangleLayer(frame);
    const std::unique_ptr<GX3Layer> shaded = rectangleLayer(frame);
    GX3InnerShadowUnit* unit = shaded->styleUnit2D()->innerShadowUnit();
    unit->setColor(QColor(0, 0, 0));
    unit->setOffset(5);
    // Without blur the shadow has a hard edge, which keeps the darkened area clearly smaller than
    // the frame.
    unit->setBlur(0);
    unit->setIsInnerShadow(true);
    EXPECT_FALSE(GX3LayerExport::canBeVector(*shaded));

    // The two lambdas have different types; wrapping both in std::function lets one loop run them.
    for (const auto& draw : {std::function<QImage(GX3Layer&)>(composed), std::function<QImage(GX3Layer&)>(direct)}) {
        const QImage without = draw(*plain);
        const QImage with = draw(*shaded);
        int darkened = 0;
        for (int y = 0; y < output.height(); ++y)
            for (int x = 0; x < output.width(); ++x) {
                // Tests the centre of the pixel: column 9 has its centre at 9.5 and is outside,
                // column 10 at 10.5 is inside, and column 29 at 29.5 is the last one inside.
                const bool inside = frame.contains(QPointF(x + 0.5, y + 0.5));
                if (at(with, x, y) == at(without, x, y))
                    continue;
                EXPECT_TRUE(inside) << x << "," << y;
                // The body is plain red with a channel value of 255, so a black shadow has to
                // lower it.
                EXPECT_LT(at(with, x, y).red(), 255) << x << "," << y;
                ++darkened;
            }
        // The bounds rule out a few stray pixels at the one end and a fully covered body of 400
        // pixels at the other.
        EXPECT_GT(darkened, 20);
        EXPECT_LT(darkened, 20 * 20);
    }
}
