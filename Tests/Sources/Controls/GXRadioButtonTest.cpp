/*
 * Checks the radio button's look and its grouping. The SkinBundle is in place before a button is
 * made, as the button's choice between the native and the skinned cell depends on it. The skinned
 * look is then judged by one pixel, off and on, at two device ratios, while siblings under one
 * parent are checked for having a single choice.
 */
#include "Sources/Controls/GXRadioButton.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXRadioButton, PicksItsPainterOnceAndShowsTheOnPicture)
{
    const std::vector<Swatch> marks{{"GX_radio_off", 14, 14, QColor(10, 10, 10)},
                                    {"GX_radio_on", 14, 14, QColor(0, 0, 220)}};
    for (bool native : {true, false}) {
        SkinBundle bundle(marks, native);
        GXRadioButton radio("Round");
        EXPECT_EQ(radio.cell().isNative(), native);
        EXPECT_EQ(radio.cellClass() == GXRadioButton::CellClass::Native, native);
    }
    SkinBundle bundle(marks, false);
    for (qreal ratio : {1.0, 2.0}) {
        GXRadioButton radio;
        radio.resize(20, 20);
        EXPECT_EQ(at(render(radio, ratio), 5, 10), QColor(10, 10, 10)) << ratio;
        radio.setChecked(true);
        EXPECT_EQ(at(render(radio, ratio), 5, 10), QColor(0, 0, 220)) << ratio;
    }
}

TEST(GXRadioButton, ButtonsOfOneParentExcludeEachOtherAndSpaceChooses)
{
    QWidget parent;
    auto* square = new GXRadioButton("Square", &parent);
    auto* round = new GXRadioButton("Round", &parent);
    round->setChecked(true);
    // The key goes to the unchecked sibling: one press must check it and also clear round.
    key(*square, Qt::Key_Space);
    EXPECT_TRUE(square->isChecked());
    EXPECT_FALSE(round->isChecked());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(square);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Square");
}
