/*
 * Tests the flat button, the icon button and the switcher matrix, largely by comparing pixels.
 * White pictures of known sizes serve as the skin, so a drawn colour is the tint the control
 * chose. Other tests send mouse and key events and check the mark, the menu, the pages and the
 * signals. In the matrix a cell leads to its page through a shared string: the cell's represented
 * object equals the page's object name.
 */
#include "Sources/Controls/GXFlatButton.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/SwitcherMatrix.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "Sources/Controls/ControlAdditions.h"

using namespace ControlTest;

namespace {

// White leaves no colour of its own in the tinted result. The picture shapes is 16 wide and
// addLayerTableItem 12, so a width check can tell the named picture from the default one.
std::vector<Swatch> iconSwatches()
{
    return {{"shapes", 16, 16, QColor(255, 255, 255)},
            {"shapes_on", 16, 16, QColor(255, 255, 255)},
            {"addLayerTableItem", 12, 12, QColor(255, 255, 255)}};
}

QColor centreOf(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The appearance for one test.
struct Appearance
{
    // The appearance belongs to the whole application, and the earlier one isn't saved: the
    // destructor just resets it. Two of these must not be nested, as the end of the inner one
    // would undo the outer.
    explicit Appearance(bool dark)
    {
        GXEnvironment::setApplicationAppearance(dark ? GXEnvironment::darkAquaAppearanceName
                                                     : GXEnvironment::aquaAppearanceName);
    }
    ~Appearance() { GXEnvironment::setApplicationAppearance(QString()); }
};

} // namespace

// Secondary text colour at rest, the accent while on, its darker form while
// pressed, the selection colour while disabled (never the accent).
TEST(GXFlatButton, PictureTakesTheColourOfTheState)
{
    SkinBundle bundle(iconSwatches(), false);
    const QColor accent = ColorAdditions::accentColor();
    // The rows also show which state wins. Pressed and disabled both override the plain accent of
    // on, and inversed beats disabled: the last row is on, disabled and inversed, and expects the
    // text colour instead of the selection colour.
    const struct
    {
        bool on, down, enabled, inversed;
        QColor colour;
    } cases[] = {
        {false, false, true, false, ColorAdditions::sharpAlternateTextColor()},
        {true, false, true, false, accent},
        {true, true, true, false, ColorAdditions::darkerColor(accent)},
        {true, false, false, false, ColorAdditions::sharpSelectionColor()},
        {false, false, true, true, ColorAdditions::sharpSelectionColor()},
        {true, false, false, true, ColorAdditions::sharpTextColor()},
    };
    for (const auto& c : cases) {
        GXFlatButton button;
        button.setImageName(QStringLiteral("shapes"));
        // Qt ignores setChecked on a button that isn't checkable, so this has to come first.
        button.setCheckable(true);
        button.setChecked(c.on);
        button.setDown(c.down);
        button.setEnabled(c.enabled);
        button.setSharpInversed(c.inversed);
        button.resize(46, 32);
        EXPECT_TRUE(near(centreOf(button.cell().imageFor(button, 1.0)), c.colour))
            << c.on << c.down << c.enabled << c.inversed;
        // Drawn centred at its own size.
        const QImage image = render(button, 2.0);
        EXPECT_TRUE(near(at(image, 23, 16), c.colour));
        // A 16-point picture centred in 46 spans x 15 to 31, so x 14 is just outside it and must
        // stay clear.
        EXPECT_EQ(at(image, 14, 16).alpha(), 0);
    }
    // No picture of the name: the desktop's flat button, nothing of ours.
    GXFlatButton missing;
    missing.setText(QStringLiteral("no such picture"));
    EXPECT_TRUE(missing.cell().imageFor(missing, 1.0).isNull());
}

TEST(GXIconButton, TagChoosesTheIconColour)
{
    SkinBundle bundle(iconSwatches(), false);
    GXIconButton button;
    button.resize(28, 28);
    for (bool dark : {true, false}) {
        const Appearance appearance(dark);
        button.setTag(101);
        // White in the dark appearance, otherwise 0.26 of 255, which is about 66 in each channel.
        EXPECT_TRUE(near(centreOf(button.drawingImageWithAlternateState(false, 1.0)),
                         dark ? QColor(255, 255, 255) : QColor::fromRgbF(0.26, 0.26, 0.26)));
    }
    button.setTag(111);
    button.setTextColor(QColor(10, 200, 30));
    EXPECT_TRUE(near(centreOf(button.drawingImageWithAlternateState(false, 1.0)), QColor(10, 200, 30)));
    button.setTag(100);
    // The green text colour is still set from the step before, so tag 100 must pass it over.
    EXPECT_TRUE(near(centreOf(button.drawingImageWithAlternateState(false, 1.0)), ColorAdditions::sharpToolbarTextColor()));
    // On without an alternate picture: the accent colour.
    button.setTag(0);
    button.setAccentColor(QColor(200, 0, 100));
    EXPECT_TRUE(near(centreOf(button.drawingImageWithAlternateState(true, 1.0)), QColor(200, 0, 100)));
    // Tag 0 and no picture name: the default picture (12 points).
    EXPECT_EQ(button.drawingImageWithAlternateState(false, 1.0).width(), 12);
    button.setImageName(QStringLiteral("shapes"));
    EXPECT_EQ(button.drawingImageWithAlternateState(false, 1.0).width(), 16);
}

TEST(GXIconButton, MarkSitsTopRightUntilAClick)
{
    SkinBundle bundle(iconSwatches(), false);
    GXIconButton button;
    button.resize(28, 28);
    // 28 - 8 - 2 = 18: the 8-point mark keeps 2 points from the top and right edges. Its centre is
    // at 22, 6, and the later probe at y 12 lies below its lower end at 10.
    EXPECT_EQ(button.markRect(), QRectF(18, 2, 8, 8));
    button.setMarkColor(QColor(255, 0, 0));
    const QImage image = render(button, 2.0);
    EXPECT_TRUE(near(at(image, 22, 6), QColor(255, 0, 0)));
    EXPECT_EQ(at(image, 22, 12).alpha(), 0);

    int actionsWithMark = 0;
    // Adds 1 only if the mark is still there when clicked is sent; a mark removed too early would
    // leave the sum at 0.
    QObject::connect(&button, &QAbstractButton::clicked, [&] { actionsWithMark += button.markColor().isValid(); });
    press(button, QPointF(14, 14));
    release(button, QPointF(14, 14));
    EXPECT_EQ(actionsWithMark, 1); // the action still saw the mark
    EXPECT_FALSE(button.markColor().isValid());
}

// The title shows beside a picture position, never with the picture only.
TEST(GXIconButton, TitleIsDrawnUnlessThePictureStandsAlone)
{
    SkinBundle bundle(iconSwatches(), false);
    GXIconButton button;
    button.resize(80, 28);
    // The skin has no picture of this name, so ink found in the image comes from the title.
    button.setImageName(QStringLiteral("noSuchPicture"));
    button.setText(QStringLiteral("MMM"));
    // Draws the button with one picture position and returns the number of pixels that aren't
    // fully clear, together with the one of highest alpha. The soft edges of letters hold the
    // colour less exactly, so the strongest pixel is the best sample of it.
    const auto inked = [&](int position) {
        button.setImagePosition(position);
        const QImage image = render(button, 1.0);
        int count = 0;
        QColor strongest(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.alpha() > 0;
                if (pixel.alpha() > strongest.alpha())
                    strongest = pixel;
            }
        return std::pair{count, strongest};
    };
    EXPECT_EQ(button.imagePosition(), 1);
    EXPECT_EQ(inked(1).first, 0);
    EXPECT_EQ(inked(0).first, 0);
    const auto [count, strongest] = inked(2);
    EXPECT_GT(count, 20);
    QColor opaque = strongest;
    // Even the strongest pixel may be partly clear, so alpha is evened out and only the colour
    // itself is compared.
    opaque.setAlpha(255);
    EXPECT_TRUE(near(opaque, ColorAdditions::sharpToolbarTextColor()));
}

TEST(GXIconButton, MenuOpensOnAClickAndFromTheKeyboard)
{
    GXIconButton button;
    button.resize(28, 28);
    QMenu menu;
    menu.addAction(QStringLiteral("Import"));
    button.setMenu(&menu);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // 0 stands for a mouse press and the rest are key codes. No release follows the press, so the
    // menu must open on the press alone. The loop variable hides the helper named key, hence the
    // qualified call below.
    for (int key : {0, int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Down)}) {
        if (key == 0)
            press(button, QPointF(14, 14));
        else
            ControlTest::key(button, key);
        EXPECT_TRUE(menu.isVisible()) << key;
        // Closed again so that the next pass has to prove its own opening.
        menu.hide();
    }
    // Opening the menu replaces the click: none of the four ways emits clicked.
    EXPECT_EQ(clicks, 0);
}

TEST(SwitcherMatrix, FourColumnsWithSeparators)
{
    SwitcherMatrix matrix(4);
    EXPECT_EQ(matrix.size(), QSize(189, 32));
    // Separators stand at multiples of 46.5, one fewer than the columns, so a single column has
    // none.
    EXPECT_EQ(matrix.separatorPositions(), (std::vector<double>{46.5, 93, 139.5}));
    EXPECT_TRUE(SwitcherMatrix(1).separatorPositions().empty());
    matrix.setDrawSeparator(true);
    const QImage image = render(matrix, 2.0);
    const QColor line = ColorAdditions::sharpSelectionColor();
    // At ratio 2 the positions 46.5, 93 and 139.5 fall at 93, 186 and 279. A line one point wide
    // centred there covers a device pixel on either side, 92 and 93 for the first. Row 32 is half
    // the height.
    for (int column : {92, 93, 185, 186, 278, 279})
        EXPECT_TRUE(near(image.pixelColor(column, 32), line, 40)) << column;
    EXPECT_EQ(image.pixelColor(92, 4).alpha(), 0); // above the line's end
}

TEST(SwitcherMatrix, ChoosingACellShowsItsPage)
{
    QStackedWidget pages;
    for (const char* name : {"presets", "images", "shapes", "layers"}) {
        auto* page = new QLabel(QString::fromLatin1(name));
        page->setObjectName(QString::fromLatin1(name));
        pages.addWidget(page);
    }
    SwitcherMatrix matrix(4);
    matrix.setTabView(&pages);
    int column = 0;
    for (const char* name : {"presets", "images", "shapes", "layers"})
        ControlAdditions::setRepresentedObject(matrix.cellAt(column++), QString::fromLatin1(name));
    int selected = 0;
    QObject::connect(&matrix, &SwitcherMatrix::selectedColumnChanged, [&selected] { ++selected; });
    // The point is relative to the cell and not to the matrix.
    press(*matrix.cellAt(2), QPointF(20, 16));
    release(*matrix.cellAt(2), QPointF(20, 16));
    EXPECT_EQ(pages.currentWidget()->objectName(), "shapes");
    EXPECT_EQ(matrix.selectedColumn(), 2);
    key(matrix, Qt::Key_Right);
    EXPECT_EQ(pages.currentWidget()->objectName(), "layers");
    key(matrix, Qt::Key_Right);
    // The last column has no neighbour to the right, so the second key press changes nothing. The
    // 2 signals come from the click and the first press.
    EXPECT_EQ(matrix.selectedColumn(), 3);
    EXPECT_EQ(selected, 2);
    // A name that no page has leaves the current page showing.
    matrix.changeState(QStringLiteral("no such page"));
    EXPECT_EQ(pages.currentWidget()->objectName(), "layers");
}
