/*
 * Checks how the slide controller cuts a flat list of slides into pages of the view's grid and
 * keeps page, selection and scroll buttons in step with the view. The tests share a rig with a
 * two-by-three grid, so ten slides give a full page of six and a last page of four. Setting the
 * slides fills nothing in the view, so a test loads or sets a page before it reads items or
 * clicks. A transition runs in the event loop, and its test waits for the end before it expects
 * the new page.
 */
#include "Sources/Window/Gallery/GXSlideController.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QVariantList slideTestSlides(int count)
{
    QVariantList slides;
    for (int i = 0; i < count; ++i) {
        // The hue steps by 36 degrees, so slides 0 to 9 get ten different colours and a picture
        // comparison can tell them apart. Slide 10 would come round to the hue of slide 0.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 36) % 360, 200, 200));
        slides << QVariantMap{{"image", picture}, {"title", QStringLiteral("Slide %1").arg(i)}};
    }
    return slides;
}

struct SlideTestRig
{
    SlideTestRig(int count)
    {
        view.setGrid(2, 3);
        // The transition test expects its source image at exactly this size, so the two must
        // change together.
        view.resize(480, 240);
        controller.setSlideView(&view);
        controller.setSlides(slideTestSlides(count));
    }
    // The controller holds a pointer to the view. Members are destroyed in reverse order, so
    // declaring the view first keeps it alive until the controller is gone.
    GXSlideView view;
    GXSlideController controller;
};

} // namespace

TEST(GXSlideController, TenSlidesOnTwoByThreeMakeTwoPages)
{
    SlideTestRig rig(10);
    EXPECT_EQ(rig.controller.slidesPerPage(), 6);
    EXPECT_EQ(rig.controller.pages(), 2);
    const std::optional<QVariantList> first = rig.controller.slidesForPage(0);
    const std::optional<QVariantList> second = rig.controller.slidesForPage(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 6);
    EXPECT_EQ(second->size(), 4);
    // An entry carries the picture alone.
    EXPECT_EQ(second->first().toMap().keys(), QStringList({"image"}));
    // The second page starts at 1 * 6 + 0 = 6 in the whole list.
    EXPECT_EQ(second->first().toMap().value("image").value<QImage>(),
              rig.controller.slides().at(6).toMap().value("image").value<QImage>());
    // A page out of range gives no value at all, which differs from the empty list that page 0 of
    // an empty gallery gives.
    EXPECT_FALSE(rig.controller.slidesForPage(2).has_value());
    EXPECT_FALSE(rig.controller.slidesForPage(-1).has_value());
}

TEST(GXSlideController, AnEmptyListStillMakesOnePage)
{
    SlideTestRig rig(0);
    EXPECT_EQ(rig.controller.pages(), 1);
    ASSERT_TRUE(rig.controller.slidesForPage(0).has_value());
    EXPECT_TRUE(rig.controller.slidesForPage(0)->isEmpty());
    GXSlideController unset;
    EXPECT_EQ(unset.pages(), 1);
}

TEST(GXSlideController, SelectionIsAPositionOnThePageShown)
{
    SlideTestRig rig(10);
    rig.controller.setCurrentPage(0);
    EXPECT_EQ(rig.view.selectedIndex(), 0);
    rig.controller.selectItemAtIndex(8);
    // Index 8 is reduced to its place in a grid of six, 8 % 6 = 2, and the page stays as it was.
    // Read back on page 0 the selection is 0 * 6 + 2 = 2, while on page 1 the same call gives 1 *
    // 6 + 2 = 8.
    EXPECT_EQ(rig.view.selectedIndex(), 2);
    EXPECT_EQ(rig.controller.currentPage(), 0);
    EXPECT_EQ(rig.controller.indexOfSelectedItem(), 2);
    rig.controller.setCurrentPage(1);
    rig.controller.selectItemAtIndex(8);
    EXPECT_EQ(rig.controller.indexOfSelectedItem(), 8);
}

TEST(GXSlideController, PagesLoadOnlyWhenAskedAndSetTheButtons)
{
    SlideTestRig rig(10);
    // Setting the slides alone shows nothing.
    EXPECT_TRUE(rig.view.itemsList().isEmpty());
    rig.controller.loadSlidesForPage(0);
    EXPECT_EQ(rig.view.itemsList().size(), 6);
    EXPECT_FALSE(rig.view.isScrollPrevEnabled());
    EXPECT_TRUE(rig.view.isScrollNextEnabled());
    rig.controller.loadSlidesForPage(1);
    EXPECT_EQ(rig.view.itemsList().size(), 4);
    EXPECT_TRUE(rig.view.isScrollPrevEnabled());
    EXPECT_FALSE(rig.view.isScrollNextEnabled());
    // There is no page 2, so the request is dropped and the four entries of page 1 stay.
    rig.controller.loadSlidesForPage(2);
    EXPECT_EQ(rig.view.itemsList().size(), 4);
}

TEST(GXSlideController, TheButtonsDoNothingAtTheEnds)
{
    SlideTestRig rig(10);
    rig.controller.setCurrentPage(0);
    // The handler is called directly because a click on a disabled button would never reach it.
    rig.controller.slideViewPrevScrollButton(&rig.view);
    EXPECT_FALSE(rig.view.isAnimating());
    EXPECT_TRUE(rig.view.concurrentItemsList().isEmpty());
    rig.controller.setCurrentPage(1);
    rig.controller.slideViewNextScrollButton(&rig.view);
    EXPECT_FALSE(rig.view.isAnimating());
    EXPECT_TRUE(rig.view.concurrentItemsList().isEmpty());
}

// Both transitions hand the view the next page's entries and leave the page
// to the end of the transition; the pictures are made once, at the view's size.
TEST(GXSlideController, ATransitionMovesThePageWhenItEnds)
{
    for (const bool compatible : {true, false}) {
        SCOPED_TRACE(compatible);
        SlideTestRig rig(10);
        rig.view.setCompatibleAnimationMode(compatible);
        rig.controller.setCurrentPage(0);
        rig.view.nextButton()->click();
        EXPECT_TRUE(rig.view.isAnimating());
        EXPECT_EQ(rig.view.concurrentItemsList().size(), 4);
        EXPECT_EQ(rig.controller.currentPage(), 0);
        if (compatible) {
            EXPECT_EQ(rig.controller.srcTransitionImage().size(), QSize(480, 240));
            EXPECT_FALSE(rig.controller.dstTransitionImage().isNull());
        } else {
            EXPECT_FALSE(rig.view.isScrollPrevEnabled());
            EXPECT_FALSE(rig.view.isScrollNextEnabled());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.view.isAnimating(); }, 5000));
        EXPECT_EQ(rig.controller.currentPage(), 1);
        EXPECT_EQ(rig.view.itemsList().size(), 4);
        EXPECT_TRUE(rig.view.isScrollPrevEnabled());
        EXPECT_FALSE(rig.view.isScrollNextEnabled());
        rig.view.prevButton()->click();
        // Both conditions are needed: the page changes only as the transition ends, and the rig
        // must not be torn down while it still runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.controller.currentPage() == 0 && !rig.view.isAnimating(); }, 5000));
    }
}

TEST(GXSlideController, ClicksOnASlideAreAnnounced)
{
    SlideTestRig rig(10);
    rig.view.show();
    rig.controller.setCurrentPage(1);
    QStringList heard;
    QList<int> indexes;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QString(), &rig.controller, &context, [&](const Notification& note) {
        heard << note.name;
        indexes << rig.controller.indexOfSelectedItem();
    });
    const std::vector<QRectF> cells = rig.view.gridMap();
    QTest::mouseClick(&rig.view, Qt::LeftButton, {}, cells[3].center().toPoint());
    QTest::mouseDClick(&rig.view, Qt::LeftButton, {}, cells[1].center().toPoint());
    // A cell without a slide on the last page is no slide.
    QTest::mouseClick(&rig.view, Qt::LeftButton, {}, cells[5].center().toPoint());
    // The double click is announced once, as a choice, with no separate change notice although the
    // selection moves from 9 to 7.
    EXPECT_EQ(heard, QStringList({GXSlideController::GXAssistantTemplateIndexDidChange,
                                  GXSlideController::GXAssistantDidChooseTemplateIndex}));
    // On page 1 cell 3 is slide 6 + 3 = 9 and cell 1 is 6 + 1 = 7. Cell 5 would be 11, beyond the
    // ten slides.
    EXPECT_EQ(indexes, QList<int>({9, 7}));
}
