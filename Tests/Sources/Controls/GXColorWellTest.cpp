/*
 * Checks colour wells, gradient wells and the table cell that draws a colour swatch. The drawing
 * tests render a control into an image, read pixels back and compare them with fixed colours or
 * with blends from the helpers below. The behaviour tests drive activation through calls, mouse,
 * keys and notifications, and watch the selection, the panel's client and the action signal. The
 * colour panel is one shared object, so several tests deactivate their well and hide the panel
 * before they end.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXColorWellCell.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QColorDialog>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// src over dst for one channel, alpha a.
int over(int src, int dst, double a)
{
    return qRound(src * a + dst * (1 - a));
}

// Blends the three channels separately and returns an opaque colour, since the three-argument
// QColor has alpha 255. White at 0.2 over pure red gives 255, 51, 51.
QColor overColor(const QColor& src, double a, const QColor& dst)
{
    return QColor(over(src.red(), dst.red(), a), over(src.green(), dst.green(), a), over(src.blue(), dst.blue(), a));
}

} // namespace

TEST(GXColorWell, BevelRowsAndColumnsInYUpCoordinates)
{
    // On pure red the three blends are easy to tell apart: the light row becomes 255, 51, 51, the
    // dark row 204, 0, 0 and the side columns 214, 10, 10.
    const QColor red(255, 0, 0);
    for (qreal ratio : {1.0, 2.0}) {
        GXColorWell well;
        well.resize(20, 10);
        well.setColor(red);
        const QImage image = render(well, ratio);
        // y up: the light row is the bottom one, the dark row the top one.
        EXPECT_TRUE(near(at(image, 10, 9.5), overColor(Qt::white, 0.2, red))) << ratio;
        EXPECT_TRUE(near(at(image, 10, 0), overColor(Qt::black, 0.2, red))) << ratio;
        const QColor side = overColor(QColor(51, 51, 51), 0.2, red);
        EXPECT_TRUE(near(at(image, 0, 5), side)) << ratio;
        EXPECT_TRUE(near(at(image, 19.5, 5), side)) << ratio;
        EXPECT_EQ(at(image, 10, 5), red);
        if (ratio == 2.0) { // the left column is 1.5 points: three device pixels
            // Column 2 is the third device pixel, the last that 1.5 points cover at ratio 2. Row
            // 10 is 5 points down, clear of the top and bottom rows.
            EXPECT_TRUE(near(image.pixelColor(2, 10), side));
        }
    }
}

TEST(GXColorWell, TransparentColourShowsTheContentColourAndDisabledIsGrey)
{
    GXColorWell well;
    well.resize(20, 10);
    // Alpha is 0, so none of the blue may show through.
    well.setColor(QColor(0, 0, 255, 0));
    EXPECT_TRUE(near(at(render(well, 1), 10, 5), ColorAdditions::sharpContentViewColor().toRgb()));
    well.setColor(QColor(0, 0, 255));
    well.setEnabled(false);
    // qGray would make pure blue a dark 39; the grey expected here is the much lighter 128.
    EXPECT_TRUE(near(at(render(well, 2), 10, 5), QColor(128, 128, 128)));
}

TEST(GXColorWell, AnActiveWellIsFramedInTheAccentColour)
{
    GXColorWell well;
    well.resize(20, 10);
    well.setColor(QColor(255, 0, 0));
    well.activate(true);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = render(well, ratio);
        // A side and the top edge must both take the accent in place of the bevel, while the
        // middle keeps the well's own colour.
        EXPECT_TRUE(near(at(image, 0, 5), ColorAdditions::accentColor().toRgb())) << ratio;
        EXPECT_TRUE(near(at(image, 10, 0), ColorAdditions::accentColor().toRgb())) << ratio;
        EXPECT_EQ(at(image, 10, 5), QColor(255, 0, 0));
    }
    well.deactivate();
}

TEST(GXColorWell, ActivationIsExclusiveAndTakesThePanelFromItsDelegate)
{
    QObject stopEditor;
    GXColorPanel::setDelegate(&stopEditor);
    GXColorWell first, second;
    first.setColor(QColor(255, 0, 0));
    second.setColor(QColor(0, 255, 0));
    // True makes the activation exclusive. It also clears the delegate set above, and the panel
    // then shows the well's colour and offers alpha.
    first.activate(true);
    EXPECT_EQ(GXColorPanel::delegate(), nullptr);
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(first.isSelected());
    EXPECT_EQ(GXColorPanel::client(), &first);
    EXPECT_EQ(GXColorPanel::sharedColorPanel()->currentColor(), QColor(255, 0, 0));
    EXPECT_TRUE(GXColorPanel::sharedColorPanel()->testOption(QColorDialog::ShowAlphaChannel));

    // The second activation must switch the first well off, not just replace it as the panel's
    // client.
    second.activate(true);
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(first.isSelected());
    EXPECT_EQ(GXColorPanel::client(), &second);

    // A pick in the panel reaches the client only.
    int actions = 0;
    // Connected after the activations, so the counter sees the pick alone.
    QObject::connect(&second, &GXColorWell::action, [&] { ++actions; });
    GXColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(second.color(), QColor(0, 0, 255));
    EXPECT_EQ(first.color(), QColor(255, 0, 0));
    EXPECT_EQ(actions, 1);
    second.deactivate();
    EXPECT_EQ(GXColorPanel::client(), nullptr);
    GXColorPanel::sharedColorPanel()->hide();
}

TEST(GXColorWell, OnlyInterfaceFileWellsHearTheDeactivationNotification)
{
    // The two wells differ in origin only. The interface-file one starts out selected before it
    // has been activated.
    GXColorWell coded;
    GXColorWell loaded(nullptr, GXColorWell::Origin::InterfaceFile);
    EXPECT_FALSE(coded.isSelected());
    EXPECT_TRUE(loaded.isSelected());
    // False leaves other active wells alone, so both are active when the notification comes.
    coded.activate(false);
    loaded.activate(false);
    QObject otherWindow;
    // The sender has no tie to either well, so the loaded one must respond although a stranger
    // posts.
    NotificationCenter::defaultCenter().post(GXColorWell::deactivateAllColorWellsNotification, &otherWindow);
    EXPECT_TRUE(coded.isActive());
    EXPECT_FALSE(loaded.isActive());
    EXPECT_FALSE(loaded.isSelected());
    coded.deactivate();
    GXColorPanel::sharedColorPanel()->hide();
}

TEST(GXColorWell, ClickAndKeysToggleActivationAndSendActionOnActivate)
{
    GXColorWell well;
    well.resize(40, 20);
    // With this option the activation by click already sends the action, so the count is 1 before
    // any colour is picked.
    well.setSendActionOnActivate(true);
    int actions = 0;
    QObject::connect(&well, &GXColorWell::action, [&] { ++actions; });
    press(well, QPointF(5, 5));
    release(well, QPointF(5, 5));
    EXPECT_TRUE(well.isActive());
    EXPECT_EQ(actions, 1);
    // Space arrives while the well is active and turns it off; Return then finds it inactive and
    // turns it on.
    key(well, Qt::Key_Space);
    EXPECT_FALSE(well.isActive());
    key(well, Qt::Key_Return);
    EXPECT_TRUE(well.isActive());
    well.deactivate();
    GXColorPanel::sharedColorPanel()->hide();
}

TEST(GXGradientWell, ANonGradientValueShowsTheEmptySwatch)
{
    GXGradientWell well;
    well.resize(20, 10);
    well.setObjectValue(QColor(255, 0, 0));
    EXPECT_TRUE(near(at(render(well, 1), 10, 5), ColorAdditions::sharpContentViewColor().toRgb()));
    // Both stops are the same red, so the centre is red whatever the gradient's direction.
    well.setObjectValue(QVariant::fromValue(Gradient({{QColor(255, 0, 0), 0.0}, {QColor(255, 0, 0), 1.0}})));
    EXPECT_TRUE(near(at(render(well, 1), 10, 5), QColor(255, 0, 0)));
    well.activate(false);
    EXPECT_TRUE(well.isActive());
    well.deactivate(); // does nothing: the owner deselects it
    EXPECT_TRUE(well.isSelected());
    EXPECT_TRUE(near(at(render(well, 1), 0, 5), QColor(31, 161, 252)));
}

TEST(GXColorWellCell, DrawsASwatchOnlyInsideATableView)
{
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), QVariantMap{{"color", QColor(255, 0, 0)}}, Qt::DisplayRole);
    GXTableView table;
    table.setModel(&model);
    GXColorWellCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 30, 30);
    option.state = QStyle::State_Enabled;
    for (qreal ratio : {1.0, 2.0}) {
        QImage image(QSize(30, 30) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // The memory of a new QImage is uninitialised, so the alpha checks mean something only
        // after this fill.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painting before pixels are read. This pass without a widget
            // has to come first, because both passes draw into the same image.
            QPainter painter(&image);
            option.widget = nullptr;
            cell.paint(&painter, option, model.index(0, 0));
        }
        EXPECT_EQ(at(image, 15, 15).alpha(), 0);
        {
            QPainter painter(&image);
            option.widget = &table;
            cell.paint(&painter, option, model.index(0, 0));
        }
        EXPECT_EQ(at(image, 15, 15), QColor(255, 0, 0)) << ratio;
        // A 22-point square centred in the 30-point cell, framed in grey.
        EXPECT_TRUE(near(at(image, 4, 15), QColor(173, 173, 173))) << ratio;
        // (30 - 22) / 2 = 4, so the frame starts at x 4 and x 3 is still outside it.
        EXPECT_EQ(at(image, 3, 15).alpha(), 0) << ratio;
    }
}

TEST(GXColorWellCell, PressingACellLetsGoOfTheWells)
{
    GXColorWell loaded(nullptr, GXColorWell::Origin::InterfaceFile);
    loaded.activate(false);
    QStandardItemModel model(1, 1);
    GXColorWellCell cell;
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    QStyleOptionViewItem option;
    // The index has no data and the option no widget, so the press alone must make the well let
    // go.
    cell.editorEvent(&pressEvent, &model, option, model.index(0, 0));
    EXPECT_FALSE(loaded.isActive());
    GXColorPanel::sharedColorPanel()->hide();
}
