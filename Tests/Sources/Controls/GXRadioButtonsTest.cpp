/*
 * Drives a row of three picture buttons with the mouse and reads the choice back as a tag, a
 * picture name and a painted pixel. Presses go to a cell in its own coordinates, while painting is
 * sampled in those of the whole row.
 */
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXRadioButtons.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXRadioButtons, ThreeChoicesOneAlwaysChosen)
{
    SkinBundle bundle({{"GX_fill_2", 20, 20, QColor(200, 0, 0)}, {"GX_fill_2_on", 20, 20, QColor(0, 200, 0)}}, false);
    GXRadioButtons buttons;
    EXPECT_EQ(buttons.size(), QSize(174, 28));
    EXPECT_EQ(buttons.selectedTag(), 0);
    int changes = 0;
    QObject::connect(&buttons, &GXRadioButtons::selectedTagChanged, [&changes] { ++changes; });
    const char* tips[] = {"Shapes", "Icons", "Finder"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ControlAdditions::tag(buttons.cellAt(i)), i);
        EXPECT_EQ(buttons.cellAt(i)->toolTip(), tips[i]);
    }
    press(*buttons.cellAt(1), QPointF(29, 14));
    release(*buttons.cellAt(1), QPointF(29, 14));
    EXPECT_EQ(buttons.selectedTag(), 1);
    EXPECT_EQ(buttons.cellAt(1)->shownImageName(), "GX_fill_2_on");
    // Cells are 174 / 3 = 58 points wide, so 58 + 29 is the middle of the second one.
    EXPECT_TRUE(near(at(render(buttons, 2.0), 58 + 29, 14), QColor(0, 200, 0)));
    // Clicking the chosen cell again keeps it chosen.
    press(*buttons.cellAt(1), QPointF(29, 14));
    release(*buttons.cellAt(1), QPointF(29, 14));
    EXPECT_EQ(buttons.selectedTag(), 1);
    // The first click changed the choice; the second sent no signal.
    EXPECT_EQ(changes, 1);
}
