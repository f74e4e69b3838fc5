/*
 * Checks how the button paints its body, its progress shading and its title, and where it places
 * image and title. Painting is tested by rendering to an image and comparing single pixels with
 * colours worked out here or by ColorAdditions; placement is read from imageRect() and titleRect()
 * without rendering. The expected results depend on the combination of state, label mode and
 * background, so the tests set these first and read afterwards.
 */
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// An opaque grey picture with a transparent top row band.
QImage backgroundPicture()
{
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 200, 200));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixelColor(x, y, Qt::transparent);
    return image;
}

// Grey under the progress colour laid on in the source-atop mode.
QColor shaded()
{
    // Source-atop mixes each channel as picture × (1 - a) + shade × a and keeps the picture's
    // alpha. The 0.7843 is the picture's grey, 200 / 255.
    const QColor shade = GXSolidButton::progressColor();
    const double a = shade.alphaF();
    return QColor::fromRgbF(float(0.7843 * (1 - a) + shade.redF() * a), float(0.7843 * (1 - a) + shade.greenF() * a),
                            float(0.7843 * (1 - a) + shade.blueF() * a));
}

} // namespace

// The part not yet done is shaded; transparent pixels stay clear.
TEST(GXSolidButton, ProgressShadesThePictureFromTheFractionDone)
{
    // The shading starts at fraction × width: 0.25 × 200 = 50. At 1.0 it would start at the right
    // edge, so nothing is shaded; at 0.0 the whole picture is.
    const struct
    {
        double fraction;
        double from; // first shaded point
    } cases[] = {{0.25, 50}, {1.0, 200}, {0.0, 0}};
    for (const auto& c : cases) {
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << c.fraction << " at " << ratio);
            GXSolidButton button;
            button.resize(200, 30);
            button.setBackgroundImage(backgroundPicture());
            EXPECT_FALSE(button.backgroundColor().isValid());
            button.setIsProgress(true);
            button.setProgressPercentage(c.fraction);
            const QImage image = render(button, ratio);
            // One device pixel in points, used to probe both sides of the edge. For an edge at 50
            // the probes are 49 and 50.5 at ratio 1, and 49.5 and 50.25 at ratio 2. The two
            // conditions skip a side that lies outside the button.
            const double pixel = 1.0 / ratio;
            if (c.from > 0) {
                EXPECT_TRUE(near(at(image, c.from - pixel, 20), QColor(200, 200, 200)));
            }
            if (c.from < 200) {
                EXPECT_TRUE(near(at(image, c.from + 0.5 * pixel, 20), shaded(), 3));
            }
            // Row 1 is in the picture's transparent band, and x = 150 is in the shaded part for
            // 0.25 and 0.0, so shading must not add opacity.
            EXPECT_EQ(at(image, 150, 1).alpha(), 0);
        }
    }
    GXSolidButton button;
    button.setProgressPercentage(qQNaN());
    EXPECT_EQ(button.progressPercentage(), 0.0);
}

// Fill by state: the highlighted colour while pressed (not in label mode),
// alpha 0.45 while disabled; the title follows.
TEST(GXSolidButton, BodyAndTitleColoursByState)
{
    const QColor red(255, 0, 0);
    const struct
    {
        bool down, enabled, label;
        QColor fill;
    } cases[] = {
        {false, true, false, red},
        {true, true, false, ColorAdditions::highlightedColor(red)},
        {true, true, true, red},
        {false, false, false, QColor(255, 0, 0, 115)},
    };
    for (const auto& c : cases) {
        GXSolidButton button(QStringLiteral("Go"), nullptr);
        button.resize(120, 28);
        button.setBackgroundColor(red);
        button.setLabelMode(c.label);
        button.setDown(c.down);
        button.setEnabled(c.enabled);
        const QImage image = render(button, 1.0);
        // Near the left edge at half height, the point shows the fill and not the title. The
        // disabled alpha of 115 is 0.45 × 255, rounded.
        EXPECT_TRUE(near(at(image, 4, 14), c.fill)) << c.down << c.enabled << c.label;
        // The rounded corner stays clear.
        EXPECT_EQ(at(image, 0, 0).alpha(), 0);
    }
    GXSolidButton button(QStringLiteral("Go"), nullptr);
    button.setTextColor(QColor(0, 0, 200));
    EXPECT_EQ(button.titleColor(), QColor(0, 0, 200));
    button.setEnabled(false);
    // The disabled title is darkened first and then given the same 0.45 alpha as the fill.
    QColor disabled = ColorAdditions::darkerColor(QColor(0, 0, 200));
    disabled.setAlphaF(0.45f);
    EXPECT_EQ(button.titleColor(), disabled);
    // Without a background colour a press lightens the title, label mode or not.
    button.setEnabled(true);
    button.setBackgroundImage(backgroundPicture());
    button.setLabelMode(true);
    button.setDown(true);
    EXPECT_EQ(button.titleColor(), ColorAdditions::highlightedColor(QColor(0, 0, 200)));
    EXPECT_EQ(button.titleSize(), GXSolidButton::defaultTitleSize);
}

TEST(GXSolidButton, ImageAndTitlePlaces)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    GXSolidButton button;
    button.resize(200, 30);
    button.setImage(image);
    button.setImagePosition(3);
    // Without a title an image on the right is centred.
    EXPECT_DOUBLE_EQ(button.imageRect().x(), 90);
    button.setImagePosition(2);
    EXPECT_DOUBLE_EQ(button.imageRect().x(), 8);
    button.setText(QStringLiteral("Render"));
    button.setAlignment(0);
    EXPECT_DOUBLE_EQ(button.titleRect().x(), 12);
    button.setImagePosition(3);
    EXPECT_DOUBLE_EQ(button.imageRect().x(), 12 + button.titleRect().width() + 8);
    button.setAlignment(2);
    // Title and image are centred as a group whose width leaves out the 8-point gap. A title 40
    // wide would start at (200 - 40 - 20) × 0.5 = 70.
    EXPECT_DOUBLE_EQ(button.titleRect().x(), (200 - button.titleRect().width() - 20) * 0.5);
}
