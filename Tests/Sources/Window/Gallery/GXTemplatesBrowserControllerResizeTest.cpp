#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXGalleryPreviewGeometry.h"
#include "Sources/Window/Gallery/GXGalleryPreviewMode.h"
#include "Tests/Sources/Window/Gallery/TemplatesBrowserTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

// The gallery window resized by the user: the grid and the sidebar stay on
// the chosen set, the reloads a resize asks for become one, and the
// previewed design is laid out anew. Over a bundle of eight sets of six
// designs each, in a window small enough that the grid scrolls.

namespace {

class GXTemplatesBrowserResizeTest : public TemplatesBrowserSetsTest
{
protected:
    static constexpr int kResizeTestSets = 8;

    void SetUp() override
    {
        TemplatesBrowserSetsTest::SetUp();
        // Dated so that the newest-first order is the order of the names.
        for (int i = 0; i < kResizeTestSets; ++i)
            ASSERT_NO_FATAL_FAILURE(
                writeTemplatesTestSet(QStringLiteral("Resize%1").arg(i), 100 - i, QStringLiteral("_"), 40));
    }

    // Shown, laid out, and done with the reload its showing asked for.
    static void showResizeTestGallery(GXTemplatesBrowserController& gallery)
    {
        ASSERT_NO_FATAL_FAILURE(showTemplatesTestGallery(gallery));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isReloadRequested(); }, 5000));
        gallery.collectionView()->layoutIfNeeded();
        ASSERT_GE(gallery.collectionView()->anchorRects().size(), kResizeTestSets);
    }

    // Where the grid shows a section's header at the top, or as near as its
    // content allows.
    static int topOfSection(GXTemplatesCollectionView* grid, int section)
    {
        grid->layoutIfNeeded();
        return std::min(qRound(grid->anchorRects().at(section).anchorRect.top()), grid->verticalScrollBar()->maximum());
    }
};

} // namespace

// The user picks a set far down the sidebar and then drags the window's
// size through several widths: the grid keeps that set's header at the top
// and the sidebar keeps it chosen, during the resize and after its end.
TEST_F(GXTemplatesBrowserResizeTest, AResizeKeepsTheChosenSetAtTheTopOfTheGrid)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showResizeTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    const int section = templatesTestSection(gallery, "Resize5 Set");
    ASSERT_GE(section, 3);
    const int entry = gallery.quickScrollIndexForSectionIndex(section);
    ASSERT_GE(entry, 0);
    gallery.changeCatalogCategoryWithIndex(entry);
    ASSERT_EQ(gallery.selectedSetIndex(), entry);
    ASSERT_EQ(grid->scrollPoint().y(), topOfSection(grid, section));
    EXPECT_FALSE(gallery.windowResizeProgressState());

    const QString setId = gallery.sectionData().currTemplates().at(section).value("id").toString();
    bool started = false;
    // The tall step cannot show the set at the top: the grid ends before.
    for (const QSize size : {QSize(1300, 460), QSize(1600, 900), QSize(760, 520), QSize(1150, 480)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        gallery.resize(size);
        EXPECT_TRUE(gallery.windowResizeProgressState());
        if (!started) {
            // The start remembers the chosen set for the grid's next layout.
            EXPECT_EQ(gallery.refScrollSetID(), setId);
            EXPECT_EQ(gallery.requestScrollSetID(), setId);
            started = true;
        }
        // A slow drag: the grid has finished its layout of each step (and
        // so used up the start's requests) before the next step comes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !gallery.isReloadRequested() && gallery.refScrollSetID().isEmpty(); }, 5000));
        EXPECT_EQ(grid->scrollPoint().y(), topOfSection(grid, section));
        EXPECT_EQ(gallery.selectedSetIndex(), entry);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.windowResizeProgressState(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.refScrollSetID().isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gallery.requestScrollSetID().isEmpty());
    EXPECT_EQ(grid->scrollPoint().y(), topOfSection(grid, section));
    EXPECT_GT(grid->scrollPoint().y(), 0);
    EXPECT_EQ(gallery.selectedSetIndex(), entry);
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), entry);

    // After the resize the user's scrolling moves the sidebar again.
    grid->verticalScrollBar()->setValue(0);
    EXPECT_EQ(gallery.selectedSetIndex(), gallery.quickScrollIndexForSectionIndex(0));
    gallery.close();
}

// The reloads asked for before the event loop comes back make one reload,
// whether asked for directly or by the steps of a resize; a direct reload
// swallows one still waiting.
TEST_F(GXTemplatesBrowserResizeTest, ReloadsAskedForInOnePassMakeOneReload)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showResizeTestGallery(gallery);
    const int reloads = gallery.reloadCount();

    for (int i = 0; i < 3; ++i)
        gallery.requestReloadData();
    EXPECT_TRUE(gallery.isReloadRequested());
    EXPECT_EQ(gallery.reloadCount(), reloads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isReloadRequested(); }, 5000));
    EXPECT_EQ(gallery.reloadCount(), reloads + 1);

    gallery.resize(1100, 430);
    gallery.resize(1200, 440);
    gallery.resize(1250, 460);
    EXPECT_TRUE(gallery.windowResizeProgressState());
    EXPECT_EQ(gallery.reloadCount(), reloads + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isReloadRequested(); }, 5000));
    EXPECT_EQ(gallery.reloadCount(), reloads + 2);

    gallery.requestReloadData();
    gallery.reloadData();
    EXPECT_FALSE(gallery.isReloadRequested());
    EXPECT_EQ(gallery.reloadCount(), reloads + 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(gallery.reloadCount(), reloads + 3);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.windowResizeProgressState(); }, 5000));
    EXPECT_EQ(gallery.reloadCount(), reloads + 3);
    gallery.close();
}

// A resize while a design is previewed lays the large picture out for the
// new size and leaves the grid's scroll requests to the grid: the preview
// strip and the sidebar finish layouts of their own, which must not use them
// up. Back in the grid, its own layout carries them out.
TEST_F(GXTemplatesBrowserResizeTest, ThePreviewStripLeavesTheGridsScrollRequestsInPlace)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showResizeTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    const int section = templatesTestSection(gallery, "Resize4 Set");
    ASSERT_GE(section, 3);
    const int entry = gallery.quickScrollIndexForSectionIndex(section);
    gallery.changeCatalogCategoryWithIndex(entry);
    ASSERT_EQ(gallery.selectedSetIndex(), entry);
    const QString setId = gallery.sectionData().currTemplates().at(section).value("id").toString();
    const std::optional<GXIndexPath> design = gallery.indexPathForDesignID("Resize4_2", setId);
    ASSERT_TRUE(design);

    GXGalleryPreviewMode* preview = gallery.previewMode();
    preview->previewItemAtIndexPath(*design);
    ASSERT_EQ(gallery.previewIndexPath(), design);
    GXPreviewImageView* large = preview->largePreviewView();
    const QImage picture = large->imageAtIndex(large->keyIndex());
    ASSERT_FALSE(picture.isNull());
    const QRect before = large->geometry();

    gallery.resize(1400, 700);
    EXPECT_TRUE(gallery.windowResizeProgressState());
    EXPECT_EQ(gallery.requestScrollSetID(), setId);
    EXPECT_EQ(gallery.refScrollSetID(), setId);
    // The large picture sits in the middle of the new area.
    const QSizeF area = preview->centreBackgroundView()->size();
    const QRectF expected = galleryPreviewFlipped(
        galleryPreviewPictureFrame(galleryPreviewNaturalSize(picture.size(), GXWorkspace::displayScalingFactor()), area,
                                   preview->centreBackgroundView()->devicePixelRatioF()),
        area.height());
    EXPECT_EQ(large->geometry(), expected.toAlignedRect());
    EXPECT_NE(large->geometry(), before);

    // The strip's and the sidebar's finished layouts, told directly and
    // through the strip's own layout of the new size, change nothing.
    const QPointF gridPoint = grid->scrollPoint();
    const int reloads = gallery.reloadCount();
    gallery.collectionViewDidCompleteLayout(preview->strip());
    gallery.collectionViewDidCompleteLayout(gallery.sidebarView());
    preview->strip()->reloadData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.windowResizeProgressState(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(gallery.requestScrollSetID(), setId);
    EXPECT_EQ(gallery.refScrollSetID(), setId);
    EXPECT_EQ(grid->scrollPoint(), gridPoint);
    EXPECT_EQ(gallery.reloadCount(), reloads);
    EXPECT_EQ(gallery.previewIndexPath(), design);

    // Back in the grid, at the new size: the set's header at the top. The
    // grid's reload shows the set at once; the last request waits for the
    // grid's own finished layout, not for a late one of the strip or the
    // sidebar's.
    preview->previewBackButton();
    EXPECT_EQ(grid->scrollPoint().y(), topOfSection(grid, section));
    EXPECT_EQ(gallery.refScrollSetID(), setId);
    grid->verticalScrollBar()->setValue(0);
    gallery.collectionViewDidCompleteLayout(preview->strip());
    gallery.collectionViewDidCompleteLayout(gallery.sidebarView());
    EXPECT_EQ(gallery.refScrollSetID(), setId);
    EXPECT_EQ(grid->scrollPoint().y(), 0);
    gallery.collectionViewDidCompleteLayout(grid);
    EXPECT_TRUE(gallery.refScrollSetID().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return gallery.requestScrollSetID().isEmpty() && gallery.refScrollSetID().isEmpty(); }, 5000));
    EXPECT_EQ(grid->scrollPoint().y(), topOfSection(grid, section));
    EXPECT_EQ(gallery.selectedSetIndex(), entry);
    gallery.close();
}
