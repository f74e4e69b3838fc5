#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Foundation/GradientAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QColorDialog>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// A 60 × 236 control: the strip from y 18 to 218, 200 points tall, so a
// location t lies at y = 218 - 200 t.
struct Editor
{
    GXGradientControl control;
    explicit Editor(const Gradient& gradient = Gradient({{Qt::black, 0.0}, {Qt::red, 0.5}, {Qt::white, 1.0}}))
    {
        control.resize(60, 236);
        control.setGradient(gradient);
    }
    static double y(double t) { return 218.0 - 200.0 * t; }
    double location(int i) const { return control.gradient().locationAt(i); }
};

void doubleClickGradient(QWidget& widget, QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(GXGradientControl, StripAndHitsRunUpwards)
{
    Editor editor;
    EXPECT_EQ(editor.control.gradientRect(), QRectF(14, 18, 32, 200));
    EXPECT_DOUBLE_EQ(editor.control.locationForY(218), 0.0);
    EXPECT_DOUBLE_EQ(editor.control.locationForY(18), 1.0);
    const struct
    {
        double pos;
        int index;
    } hits[] = {{0.0, 0}, {0.024, 0}, {0.025, -1}, {0.49, 1}, {0.99, 2}, {0.3, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(editor.control.nearestStopIndexForPos(h.pos), h.index) << h.pos;
    // The strip is kept when the control grows.
    editor.control.resize(80, 300);
    EXPECT_EQ(editor.control.gradientRect(), QRectF(14, 18, 32, 200));
}

// Stops never pass their neighbours, keep 0.0005 from them and stay in 0..1;
// every drag step sends the action.
TEST(GXGradientControl, DraggingAStopKeepsItBetweenItsNeighbours)
{
    Editor editor;
    int actions = 0;
    QObject::connect(&editor.control, &GXGradientControl::action, [&actions] { ++actions; });
    press(editor.control, QPointF(30, Editor::y(0.0)));
    EXPECT_EQ(editor.control.activeIndex(), 0);
    drag(editor.control, QPointF(30, Editor::y(0.9)));
    EXPECT_NEAR(editor.location(0), 0.5 - 0.0005, 1e-9);
    drag(editor.control, QPointF(30, Editor::y(0.0) + 40));
    EXPECT_DOUBLE_EQ(editor.location(0), 0.0);
    release(editor.control, QPointF(30, Editor::y(0.0) + 40));

    press(editor.control, QPointF(30, Editor::y(1.0)));
    drag(editor.control, QPointF(30, -50));
    EXPECT_DOUBLE_EQ(editor.location(2), 1.0);
    drag(editor.control, QPointF(30, Editor::y(0.1)));
    EXPECT_NEAR(editor.location(2), 0.5 + 0.0005, 1e-9);
    release(editor.control, QPointF(30, Editor::y(0.1)));
    EXPECT_EQ(actions, 4);

    // Keys move the active stop as a drag step does.
    key(editor.control, Qt::Key_Up);
    EXPECT_NEAR(editor.location(2), 0.5105, 1e-9);
}

TEST(GXGradientControl, SideMarginsNeitherSelectNorDeselect)
{
    Editor editor;
    editor.control.setActiveIndex(1);
    press(editor.control, QPointF(10, Editor::y(0.0)));
    release(editor.control, QPointF(10, Editor::y(0.0)));
    EXPECT_EQ(editor.control.activeIndex(), 1);
    press(editor.control, QPointF(30, Editor::y(0.3)));
    EXPECT_EQ(editor.control.activeIndex(), -1);
}

TEST(GXGradientControl, RemoveSparesTheEndsAndAddGoesMidway)
{
    Editor editor;
    for (int index : {-1, 0, 2}) {
        editor.control.setActiveIndex(index);
        editor.control.remove();
        key(editor.control, Qt::Key_Delete);
        EXPECT_EQ(editor.control.gradient().numberOfColorStops(), 3);
    }
    editor.control.setActiveIndex(1);
    key(editor.control, Qt::Key_Delete);
    EXPECT_EQ(editor.control.gradient().numberOfColorStops(), 2);
    EXPECT_EQ(editor.control.activeIndex(), -1);

    // After a value is set nothing is active; add() goes between the first two.
    editor.control.setObjectValue(QVariant::fromValue(Gradient({{Qt::black, 0.0}, {Qt::white, 0.4}, {Qt::red, 1.0}})));
    EXPECT_EQ(editor.control.activeIndex(), -1);
    editor.control.add();
    EXPECT_EQ(editor.control.activeIndex(), 1);
    EXPECT_DOUBLE_EQ(editor.location(1), 0.2);
    EXPECT_TRUE(editor.control.isColorPanelDelegate());
    GXColorPanel::sharedColorPanel()->hide();
}

TEST(GXGradientControl, DoubleClickAddsOnlyAwayFromStops)
{
    Editor editor;
    doubleClickGradient(editor.control, QPointF(30, Editor::y(0.25)));
    EXPECT_EQ(editor.control.gradient().numberOfColorStops(), 4);
    EXPECT_EQ(editor.control.activeIndex(), 1);
    EXPECT_DOUBLE_EQ(editor.location(1), 0.25);
    doubleClickGradient(editor.control, QPointF(30, Editor::y(0.51)));
    EXPECT_EQ(editor.control.gradient().numberOfColorStops(), 4);
    GXColorPanel::sharedColorPanel()->hide();
}

// The panel's picks reach the active stop only while the editor holds it.
TEST(GXGradientControl, ColourPanelPicksApplyUntilTheEditorLetsGo)
{
    Editor editor;
    editor.control.setActiveIndex(1);
    key(editor.control, Qt::Key_Return);
    ASSERT_TRUE(editor.control.isColorPanelDelegate());
    EXPECT_EQ(editor.control.gradient().colorAt(1), QColor(Qt::red)); // showing is no pick
    GXColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 128, 255));
    EXPECT_EQ(editor.control.gradient().colorAt(1).toRgb(), QColor(0, 128, 255));

    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&editor.control, &out);
    EXPECT_FALSE(editor.control.isColorPanelDelegate());
    GXColorPanel::sharedColorPanel()->setCurrentColor(QColor(10, 200, 10));
    EXPECT_EQ(editor.control.gradient().colorAt(1).toRgb(), QColor(0, 128, 255));
    GXColorPanel::sharedColorPanel()->hide();
}

// The panel keeps colouring the stop it was opened for when the editor's own
// change comes back as its value (as a binding sends it), which leaves no
// stop active; another gradient set meanwhile ends that, and a stop removed
// below it moves its index down.
TEST(GXGradientControl, ColourPanelKeepsItsStopAcrossItsOwnValueComingBack)
{
    Editor editor;
    QObject::connect(&editor.control, &GXGradientControl::action, &editor.control,
                     [&editor] { editor.control.setObjectValue(editor.control.objectValue()); });
    QColorDialog* panel = GXColorPanel::sharedColorPanel();
    editor.control.setActiveIndex(2);
    key(editor.control, Qt::Key_Return);
    for (const QColor& picked : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        panel->setCurrentColor(picked);
        EXPECT_EQ(editor.control.activeIndex(), -1);
        EXPECT_EQ(editor.control.gradient().colorAt(2).toRgb(), picked) << picked.name().toStdString();
        EXPECT_EQ(editor.control.gradient().colorAt(1), QColor(Qt::red));
    }

    // The middle stop removed: the panel's stop is now index 1.
    editor.control.setActiveIndex(1);
    editor.control.remove();
    ASSERT_EQ(editor.control.gradient().numberOfColorStops(), 2);
    panel->setCurrentColor(QColor(1, 2, 3));
    EXPECT_EQ(editor.control.gradient().colorAt(1).toRgb(), QColor(1, 2, 3));
    EXPECT_EQ(editor.control.gradient().colorAt(0), QColor(Qt::black));

    const Gradient other({{Qt::white, 0.0}, {Qt::black, 1.0}});
    editor.control.setGradient(other);
    panel->setCurrentColor(QColor(9, 9, 9));
    EXPECT_EQ(editor.control.gradient(), other);
    panel->hide();
}
