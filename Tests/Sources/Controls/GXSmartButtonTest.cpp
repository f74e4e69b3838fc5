/*
 * Checks a button built from child views: a backdrop, pictures, a title field made on demand and a
 * delete button shown on hover. Most tests never show the button; they send events straight to it
 * and read the children's geometry, colours and hidden state. The focus ring test is the
 * exception: it needs a real active window, because it moves the focus with Tab and compares
 * grabbed pictures with and without it.
 */
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXSmartButton, TitleAppearsOnlyOnceTheFieldExists)
{
    GXSmartButton button;
    button.resize(60, 30);
    button.setTitle(QStringLiteral("0:01"));
    EXPECT_FALSE(button.hasTextField());
    // Called for its side effect: the first call creates the field, which setTitle() does not do
    // by itself.
    button.textField();
    button.setTitle(QStringLiteral("0:02"));
    EXPECT_EQ(button.textField()->text(), "0:02");
    // In a button of 60 x 30 this leaves 10 points at the left and right and 6 above and below.
    EXPECT_EQ(button.textField()->geometry(), QRect(10, 6, 40, 18));
    button.setEditing(true);
    EXPECT_TRUE(button.textField()->isHidden());
}

TEST(GXSmartButton, SelectionColoursTheBackdropAndTitle)
{
    GXSmartButton button;
    button.setSelected(true);
    EXPECT_EQ(button.backgroundView()->backgroundColor(), ColorAdditions::accentColor());
    EXPECT_EQ(button.textField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    button.setSelected(false);
    EXPECT_EQ(button.backgroundView()->backgroundColor(), QColor(Qt::white));
}

TEST(GXSmartButton, DeleteButtonShowsOnHoverOnlyWithATag)
{
    for (qint64 tag : {0, 3}) {
        GXSmartButton button;
        button.resize(60, 30);
        button.setTag(tag);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        // Tag 0 counts as no tag, so the same hover must leave the delete button hidden.
        // isHidden() is used because isVisible() stays false while the parent is not on screen.
        EXPECT_EQ(!button.advancedButton()->isHidden(), tag != 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        EXPECT_TRUE(button.advancedButton()->isHidden());
    }
}

TEST(GXSmartButton, ImagesStackAndHide)
{
    GXSmartButton button;
    button.resize(60, 30);
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    button.setBackgroundImage(picture);
    button.setImage(picture);
    // The background picture set first stays behind the later picture.
    const QObjectList children = button.children();
    EXPECT_LT(children.indexOf(button.backgroundImageView()), children.indexOf(button.imageView()));
    // The picture keeps its own size and is centred: (60 - 20) / 2 = 20 and (30 - 10) / 2 = 10.
    EXPECT_EQ(button.imageView()->geometry(), QRect(20, 10, 20, 10));
    button.setImage(QImage());
    EXPECT_TRUE(button.imageView()->isHidden());
}

// The pulse fades the backdrop to half and back; tests step it.
TEST(GXSmartButton, PulseFadesToHalfAndBack)
{
    GXSmartButton button;
    button.backgroundView()->setBackgroundColor(QColor(10, 20, 30));
    button.startBackgroundAnimation(); // not animatable: nothing
    EXPECT_EQ(button.backgroundAnimation(), nullptr);
    button.setAnimatable(true);
    button.startBackgroundAnimation();
    QVariantAnimation* pulse = button.backgroundAnimation();
    ASSERT_NE(pulse, nullptr);
    // Alpha falls in a straight line from 1 to 0.5 over the first 1000 ms and climbs back over the
    // next 1000. At 500 it is 1 - 0.5 × 0.5 = 0.75, and 1500 mirrors that.
    const struct
    {
        int time;
        double alpha;
    } steps[] = {{0, 1.0}, {500, 0.75}, {999, 0.5005}, {1000, 0.5}, {1500, 0.75}, {1999, 0.9995}};
    for (const auto& s : steps) {
        pulse->setCurrentTime(s.time);
        EXPECT_NEAR(button.backgroundView()->backgroundColor().alphaF(), s.alpha, 0.01) << s.time;
        EXPECT_EQ(button.backgroundView()->backgroundColor().red(), 10);
    }
    // It repeats until stopped, and a stop leaves the colour it found.
    pulse->setCurrentTime(2500);
    // 2500 lies beyond one full round of 2000 ms; an animation that ran only once would have
    // stopped at its end.
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    button.stopBackgroundAnimation();
    EXPECT_EQ(button.backgroundView()->backgroundColor(), QColor(10, 20, 30));
}

TEST(GXSmartButton, ClickSpaceAndDeleteSendTheirSignals)
{
    GXSmartButton button;
    button.resize(60, 30);
    button.setTag(1);
    int clicks = 0;
    QObject::connect(&button, &GXSmartButton::clicked, [&clicks] { ++clicks; });
    int deletes = 0;
    QObject::connect(&button, &GXSmartButton::deleteClicked, [&deletes] { ++deletes; });
    press(button, QPointF(30, 15));
    release(button, QPointF(30, 15));
    key(button, Qt::Key_Space);
    button.advancedButton()->click();
    // One click from the mouse and one from Space; the delete button's own click must not count as
    // a third.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(deletes, 1);
}

TEST(GXSmartButton, TheFocusRingComesWithTabAndKeepsToThePartItIsGiven)
{
    // The strip's arrangement: an arrow of 45 x 16 whose last 5 points lie
    // over the next key-frame button; its owner names the part in between.
    QWidget line;
    line.resize(140, 42);
    auto* before = new GXSmartButton(&line, false);
    before->setGeometry(0, 0, 42, 42);
    auto* arrow = new GXSmartButton(&line, true);
    arrow->setGeometry(42, 13, 45, 16);
    arrow->textField()->setText(QStringLiteral("1.0s"));
    arrow->setFocusRingRect(QRectF(1, 1, 38, 14));
    auto* next = new GXSmartButton(&line, false);
    next->setGeometry(82, 0, 42, 42);
    // The next button was created later and would otherwise be stacked above the arrow where the
    // two overlap.
    arrow->raise();
    line.show();
    line.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&line));

    // A click leaves no focus (and so no ring) behind; Tab brings it.
    QTest::mouseClick(arrow, Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    EXPECT_FALSE(arrow->hasFocus());
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(&line, Qt::Key_Tab);
    ASSERT_TRUE(arrow->hasFocus());

    EXPECT_EQ(arrow->focusRingRect(), QRectF(1, 1, 38, 14));
    EXPECT_EQ(next->focusRingRect(), QRectF(1, 1, 40, 40));
    // Drawn, the ring leaves the columns over the next button as they were.
    const QImage focused = arrow->grab().toImage();
    // Only the focus changes between the two grabs, so the pixels that differ are those of the
    // ring.
    arrow->clearFocus();
    const QImage plain = arrow->grab().toImage();
    ASSERT_EQ(focused.size(), plain.size());
    const double ratio = focused.devicePixelRatio();
    int drawn = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != plain.pixel(x, y)) {
                ++drawn;
                // Column 40 of the arrow is x = 42 + 40 = 82 in the strip, where the next button
                // begins. Dividing by the ratio turns pixels into points.
                EXPECT_LT(x / ratio, 40.0) << x << "," << y;
            }
    // Without this the loop would also pass if no ring were drawn at all.
    EXPECT_GT(drawn, 20);
}
