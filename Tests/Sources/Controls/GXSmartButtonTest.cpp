#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXSmartButton, TitleAppearsOnlyOnceTheFieldExists)
{
    GXSmartButton button;
    button.resize(60, 30);
    button.setTitle(QStringLiteral("0:01"));
    EXPECT_FALSE(button.hasTextField());
    button.textField();
    button.setTitle(QStringLiteral("0:02"));
    EXPECT_EQ(button.textField()->text(), "0:02");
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
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(deletes, 1);
}
