#include "Sources/Window/Document/WindowAdditions.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace WindowAdditions;

// The window is put with its top-left corner at the point and then kept on
// the screen's available area: left and right edges, and the bottom edge.
TEST(WindowAdditions, PositionKeepsTheWindowOnItsScreen)
{
    QWidget window;
    window.resize(200, 100);
    const QRect area = window.screen()->availableGeometry();
    const int width = window.frameGeometry().width();
    const int height = window.frameGeometry().height();

    struct Case
    {
        const char* what;
        QPoint point;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"inside", area.topLeft() + QPoint(10, 20), area.topLeft() + QPoint(10, 20)},
        {"past the right edge", QPoint(area.right() - 50, area.top() + 20),
         QPoint(area.left() + area.width() - width, area.top() + 20)},
        {"left of the area", QPoint(area.left() - 30, area.top() + 20), QPoint(area.left(), area.top() + 20)},
        {"near the bottom", QPoint(area.left() + 10, area.bottom() - 10),
         QPoint(area.left() + 10, area.top() + area.height() - height)},
        {"above the area: the top is not limited", QPoint(area.left() + 10, area.top() - 40),
         QPoint(area.left() + 10, area.top() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        positionFromPoint(window, c.point);
        EXPECT_EQ(window.frameGeometry().topLeft(), c.expected);
    }
}

TEST(WindowAdditions, AllSubviewsInPreOrder)
{
    QWidget root;
    auto* a = new QWidget(&root);
    auto* a1 = new QWidget(a);
    auto* a2 = new QWidget(a);
    auto* b = new QWidget(&root);
    auto* b1 = new QWidget(b);
    new QObject(&root); // not a view
    EXPECT_EQ(allSubviews(&root), (QList<QWidget*>{&root, a, a1, a2, b, b1}));
    EXPECT_EQ(allSubviews(b), (QList<QWidget*>{b, b1}));
    EXPECT_TRUE(allSubviews(nullptr).isEmpty());
}
