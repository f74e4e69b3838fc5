#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ControlTest;

namespace {

// A 160-point control: centre (80, 80), radius 70; y up in positions.
struct Locator
{
    GXSphericalLocatorControl control;
    int changes = 0;
    Locator()
    {
        control.resize(160, 160);
        QObject::connect(&control, &GXSphericalLocatorControl::didChangeValue, [this] { ++changes; });
    }
    GXSphericalLocatorControl::Item spot(int i) const { return control.locatorItemAtIndex(i); }
    // The widget point at an offset (y up) from the centre.
    static QPointF at(double x, double y) { return QPointF(80 + x, 80 - y); }
};

} // namespace

TEST(GXSphericalLocatorControl, FourWhiteSpotsTheLastSelected)
{
    Locator l;
    ASSERT_EQ(l.control.locatorItems().size(), 4u);
    EXPECT_EQ(l.control.selectedLocatorItem(), l.spot(3));
    EXPECT_EQ(l.spot(0)->pointPosition(), QPointF(0.5, 0.5));
    EXPECT_TRUE(l.spot(0)->isOn());
    EXPECT_EQ(l.spot(0)->colorForKey("DiffuseColor").toRgb(), QColor(Qt::white));
    EXPECT_EQ(l.control.spotCenter(*l.spot(0)), Locator::at(35, 35));
    EXPECT_EQ(l.control.locatorItemAtIndex(4), nullptr);
    // Spot1 and Spot2 overlap: the later one is hit.
    l.spot(1)->setPosition(GXPosition(0.52, 0.5, 0));
    EXPECT_EQ(l.control.locatorItemAtPoint(Locator::at(36, 35)), l.spot(1));
    EXPECT_EQ(l.control.locatorItemAtPoint(Locator::at(0, 0)), nullptr);
}

// Pulled to 1.5 R a spot lands on the back at 0.5 R; beyond 3 R nothing moves.
TEST(GXSphericalLocatorControl, DragPastTheRimPutsTheSpotBehind)
{
    Locator l;
    // Beside Spot2's hit square, on Spot1's.
    press(l.control, Locator::at(33, 33));
    EXPECT_EQ(l.control.highlightedLocatorItem(), l.spot(0));
    // On an axis, so that whole pixels land exactly at 1.5 R.
    drag(l.control, Locator::at(1.5 * 70, 0));
    const GXPosition p = l.spot(0)->position();
    EXPECT_NEAR(std::hypot(p.x(), p.y()), 0.5, 1e-9);
    EXPECT_NEAR(p.z(), std::cos(0.75 * std::numbers::pi), 1e-9);
    EXPECT_TRUE(l.spot(0)->isOppositeSide());
    const int steps = l.changes;
    drag(l.control, Locator::at(300, 0));
    EXPECT_EQ(l.changes, steps);
    EXPECT_EQ(l.spot(0)->position(), p);
    release(l.control, Locator::at(300, 0));
    EXPECT_EQ(l.changes, steps + 1);
    EXPECT_EQ(l.control.highlightedLocatorItem(), nullptr);

    // Behind, it is drawn at 65 % size and 45 % alpha: the spot's colour
    // over the ball, no halo beyond 0.65 × 4.5 points.
    const QPointF s = l.control.spotCenter(*l.spot(0));
    const QImage image = render(l.control, 2.0);
    const QColor centre = at(image, s.x(), s.y());
    EXPECT_GT(centre.blue(), centre.red() + 40);
    EXPECT_LT(centre.blue(), 200);
}

TEST(GXSphericalLocatorControl, DragOnEmptySpaceTurnsEverySpot)
{
    Locator l;
    l.spot(2)->setObjectForKey(true, "OppositeSide");
    const auto before = l.control.locatorItems();
    std::vector<GXPosition> positions;
    for (const auto& item : before)
        positions.push_back(item->position());
    press(l.control, Locator::at(60, 0));
    drag(l.control, Locator::at(0, 60)); // a quarter turn, counter-clockwise
    release(l.control, Locator::at(0, 60));
    EXPECT_NEAR(l.control.angleShift(), std::numbers::pi / 2, 1e-9);
    for (size_t i = 0; i < before.size(); ++i) {
        const GXPosition p = before[i]->position();
        EXPECT_NEAR(p.x(), -positions[i].y(), 1e-9);
        EXPECT_NEAR(p.y(), positions[i].x(), 1e-9);
        EXPECT_EQ(p.z(), positions[i].z());
    }
    EXPECT_TRUE(l.spot(2)->isOppositeSide());
}

TEST(GXSphericalLocatorControl, ClickWithoutMoveSelectsAndTellsOnce)
{
    Locator l;
    press(l.control, Locator::at(33, 33));
    release(l.control, Locator::at(33, 33));
    EXPECT_EQ(l.control.selectedLocatorItem(), l.spot(0));
    EXPECT_EQ(l.changes, 1);
    EXPECT_EQ(l.spot(0)->pointPosition(), QPointF(0.5, 0.5));
}

// The dictionary round trip keeps every attribute; a light the dictionary
// does not name keeps its own, and a position that is no number is refused.
TEST(GXSphericalLocatorControl, DictionaryRoundTripAndDamagedEntries)
{
    Locator l;
    l.spot(1)->setObjectForKey(false, "state");
    l.spot(1)->setObjectForKey(ColorAdditions::archiveWithColor(QColor(255, 0, 0)), "DiffuseColor");
    l.spot(1)->setObjectForKey(true, "Shadow");
    const QVariantMap saved = l.control.dictionary();
    Locator other;
    other.control.setDictionary(saved);
    EXPECT_EQ(other.control.dictionary(), saved);
    EXPECT_EQ(other.spot(1)->colorForKey("DiffuseColor").toRgb(), QColor(255, 0, 0));

    QVariantMap spotlights = saved.value("Spotlights").toMap();
    spotlights.remove("Spot3");
    QVariantMap first = spotlights.value("Spot1").toMap();
    first.insert("position", QVariant::fromValue(GXPosition(qQNaN(), 0, 0)));
    first.insert("state", false);
    spotlights.insert("Spot1", first);
    other.spot(2)->setPosition(GXPosition(0.1, 0.2, 0.3));
    other.control.setDictionary({{"Spotlights", spotlights}});
    EXPECT_EQ(other.spot(2)->position(), GXPosition(0.1, 0.2, 0.3));
    EXPECT_EQ(other.spot(0)->pointPosition(), QPointF(0.5, 0.5));
    EXPECT_FALSE(other.spot(0)->isOn());
    // Unreadable colour data reads as white, with a warning.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        warnings += type == QtWarningMsg;
    });
    other.spot(0)->setObjectForKey(QByteArray("not an archive"), "DiffuseColor");
    EXPECT_EQ(other.spot(0)->colorForKey("DiffuseColor").toRgb(), QColor(Qt::white));
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 1);
}

TEST(GXSphericalLocatorControl, KeysPickMoveAndTurn)
{
    Locator l;
    key(l.control, Qt::Key_Space);
    EXPECT_EQ(l.control.selectedLocatorItem(), l.spot(0));
    key(l.control, Qt::Key_Right);
    EXPECT_NEAR(l.spot(0)->pointPosition().x(), 0.5 + GXSphericalLocatorControl::keyStep / 70, 1e-9);
    EXPECT_NEAR(l.spot(0)->pointPosition().y(), 0.5, 1e-9);
    key(l.control, Qt::Key_PageUp);
    EXPECT_NEAR(l.control.angleShift(), GXSphericalLocatorControl::keyTurn, 1e-12);
    EXPECT_EQ(l.changes, 2);
}

TEST(GXSphericalLocatorControl, SpotsAreAccessibleChildren)
{
    Locator l;
    l.control.setAccessibleName("Lights");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&l.control);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 4);
    EXPECT_EQ(list->child(3)->text(QAccessible::Name), "Spot4");
    EXPECT_TRUE(list->child(3)->state().selected);
    EXPECT_TRUE(list->child(0)->state().checked);
}

// The preview: 140 points at the surface's ratio, lit only by lights that
// are on; with every light off it is the unlit ball.
TEST(GXSphericalLocatorControl, PreviewIsLitByTheLightsThatAreOn)
{
    Locator l;
    for (qreal ratio : {1.0, 2.0}) {
        const QImage preview = l.control.previewImage(ratio);
        EXPECT_EQ(preview.size(), QSize(int(140 * ratio), int(140 * ratio)));
        EXPECT_EQ(preview.devicePixelRatio(), ratio);
    }
    const QImage lit = l.control.previewImage(1.0);
    for (const auto& item : l.control.locatorItems())
        item->setObjectForKey(false, "state");
    const CIImage ball = GXSphericalLocatorControl::ballWithSize(140);
    EXPECT_EQ(l.control.addMiniSpec(ball).extent(), ball.extent());
    const QImage unlit = l.control.previewImage(1.0);
    EXPECT_NE(lit, unlit);
    // Unlit, the ball is grey 0.12 all over; the corners stay clear.
    EXPECT_EQ(unlit.pixelColor(35, 35), unlit.pixelColor(105, 105));
    EXPECT_EQ(unlit.pixelColor(0, 0).alpha(), 0);
}
