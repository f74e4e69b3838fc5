#include "Sources/Window/Document/WindowAdditions.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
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

// A window reaching past the screen's bottom or right edge comes back onto
// it; one taller than the screen's room is made as tall as the room.
TEST(WindowAdditions, KeepOnScreenBringsTheWholeWindowOntoTheScreen)
{
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    struct Case
    {
        const char* what;
        QRect geometry;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"inside", QRect(area.topLeft() + QPoint(10, 20), QSize(200, 100)),
         QRect(area.topLeft() + QPoint(10, 20), QSize(200, 100))},
        {"below the bottom", QRect(area.left() + 10, area.bottom() - 40, 200, 100),
         QRect(area.left() + 10, area.top() + area.height() - 100, 200, 100)},
        {"past the right edge", QRect(area.right() - 50, area.top() + 20, 200, 100),
         QRect(area.left() + area.width() - 200, area.top() + 20, 200, 100)},
        {"taller than the room", QRect(area.left() + 10, area.top() + 50, 200, area.height() + 80),
         QRect(area.left() + 10, area.top(), 200, area.height())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.setGeometry(c.geometry);
        keepOnScreen(window);
        EXPECT_EQ(window.frameGeometry(), c.expected);
    }
}

// A help page the desktop could not show is named in a window of its own.
TEST(WindowAdditions, AHelpPageNotShownIsToldWithItsFile)
{
    QWidget parent;
    QWidget* told = tellHelpPageNotShown(&parent, QUrl::fromLocalFile(QStringLiteral("/help/page.html")));
    auto* box = qobject_cast<QMessageBox*>(told);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &parent);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal() && box->windowModality() == Qt::ApplicationModal);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("/help/page.html")));
    box->close();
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
