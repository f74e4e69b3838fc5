/*
 * Exercises the ways of moving through the templates gallery: section jumps, keys, scrolling, an
 * opened address and the sidebar search, along with the reloads and picture reports that arrive
 * meanwhile. The tests act on a shown gallery and then compare the grid's scroll position, the
 * quick-scroll pop-up and the sidebar's selected set, which have to agree once a move is over.
 * Pure rules, such as which section counts as most visible, are called as static functions without
 * a window. Animated jumps and delayed reloads need the event loop, so the tests wait for them
 * before reading the result.
 */
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Window/Gallery/TemplatesBrowserTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

// Scrolling the gallery's grid section by section, and the catalogue's
// reports, over a bundle of four sets of six designs each.

namespace {

const char* const kNavigationTestSets[] = {"Alpha", "Beta", "Gamma", "Delta"};

// Writes the four sets before each test, so every test starts from the same catalogue. Tests look
// sections up by title, such as "Gamma Set", and designs by set name and number, such as "Alpha0".
class GXTemplatesBrowserNavigationTest : public TemplatesBrowserSetsTest
{
protected:
    void SetUp() override
    {
        TemplatesBrowserSetsTest::SetUp();
        // The dates fall from 10 to 7 so that newest-first order is also the order of the names,
        // with Alpha on top.
        int date = 10;
        for (const char* set : kNavigationTestSets)
            ASSERT_NO_FATAL_FAILURE(writeTemplatesTestSet(QLatin1String(set), date--, QString(), 30));
    }

    // A gallery shown small enough that the grid scrolls, laid out.
    static void showNavigationTestGallery(GXTemplatesBrowserController& gallery)
    {
        // A fatal assertion returns only from the function it stands in, so the wrapper is what
        // stops this helper when showing the gallery has failed.
        ASSERT_NO_FATAL_FAILURE(showTemplatesTestGallery(gallery));
        // The anchors and the scroll range are results of the layout, so it has to be finished
        // before they are read.
        gallery.collectionView()->layoutIfNeeded();
        ASSERT_GE(gallery.collectionView()->anchorRects().size(), 4);
        // With nothing to scroll, the position checks in the tests would hold whatever the code
        // did.
        ASSERT_GT(gallery.collectionView()->verticalScrollBar()->maximum(), 0);
    }
};

} // namespace

TEST(GXTemplatesBrowserNavigationRules, TheMostVisibleSectionWinsAndTiesGoToTheEarlier)
{
    // The visible band runs from y 100 to 500. In the first case both sections show 200 and the
    // earlier wins; in the second they show 100 and 300. In the third they show 0, 100 and 100, so
    // section 1 wins its tie with section 2.
    const QRectF visible(0, 100, 800, 400);
    const struct
    {
        const char* name;
        QList<QRectF> sections;
        // The index into the sections, or -1 when none of them overlaps the visible area.
        int winner;
    } cases[] = {
        {"two equal halves", {QRectF(0, 0, 800, 300), QRectF(0, 300, 800, 300)}, 0},
        {"the later one strictly larger", {QRectF(0, 0, 800, 200), QRectF(0, 200, 800, 500)}, 1},
        {"equal after a larger one", {QRectF(0, 0, 800, 50), QRectF(0, 150, 800, 100), QRectF(0, 350, 800, 100)}, 1},
        {"nothing in sight", {QRectF(0, 600, 800, 100)}, -1},
        {"missing content rectangles", {QRectF(), QRectF()}, -1},
        {"no sections", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GXTemplatesBrowserController::mostVisibleSection(c.sections, visible), c.winner);
    }
}

TEST(GXTemplatesBrowserNavigationRules, TheEndKeyStops32AboveTheBottom)
{
    // 1000 - 32 = 968.
    EXPECT_EQ(GXTemplatesBrowserController::endOfGridScrollPoint(1000.0), QPointF(0, 968));
    // A missing height counts as 0, which gives 0 - 32 = -32. The rule does not clamp, so its
    // caller has to cope with a point outside the scroll range.
    EXPECT_EQ(GXTemplatesBrowserController::endOfGridScrollPoint(std::nullopt), QPointF(0, -32));
}

TEST(GXTemplatesBrowserReportRules, PictureReportsByTheKindInTheirName)
{
    using Report = GXTemplatesBrowserController::PictureReport;
    // Only the part after the last dot decides, and its case is ignored:
    // "com.set.Preview.Thumbnail" is a thumbnail although "Preview" comes earlier. No image, no
    // name or no dot means a large preview, while a name ending in a dot has an empty last part
    // and counts as a thumbnail.
    const struct
    {
        const char* name; // nullptr: a null image
        Report report;
    } cases[] = {
        {nullptr, Report::LargePreview},
        {"", Report::LargePreview},
        {"nodot", Report::LargePreview},
        {"com.set.Red.Preview", Report::LargePreview},
        {"com.set.Red.PREVIEW", Report::LargePreview},
        {"com.set.Red.Thumbnail", Report::Thumbnail},
        {"com.set.Preview.Thumbnail", Report::Thumbnail},
        {"com.set.Red.", Report::Thumbnail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null image");
        QImage image;
        if (c.name) {
            image = QImage(4, 4, QImage::Format_RGB32);
            // For the empty name no text is written, so that case tests an image that carries no
            // name entry at all.
            if (*c.name)
                image.setText(QStringLiteral("name"), QLatin1String(c.name));
        }
        EXPECT_EQ(GXTemplatesBrowserController::pictureReportKind(image), c.report);
    }
}

TEST_F(GXTemplatesBrowserNavigationTest, SectionsOutsideTheAnchorsAnswerNoAndNothingMoves)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    const int gamma = templatesTestSection(gallery, "Gamma Set");
    ASSERT_GE(gamma, 0);
    ASSERT_TRUE(gallery.selectSectionAtIndex(gamma));
    // These three values are the reference state; a refused jump must leave each of them as it is.
    const QPointF before = gallery.collectionView()->scrollPoint();
    const int entry = gallery.quickScrollPopUp()->currentIndex();
    // Pop-up entries and grid sections are numbered separately, so a section index has to be
    // converted before it is compared with an entry.
    EXPECT_EQ(entry, gallery.quickScrollIndexForSectionIndex(gamma));
    EXPECT_EQ(gallery.selectedSetIndex(), entry);
    const int anchors = int(gallery.collectionView()->anchorRects().size());
    // Valid sections run from 0 to anchors - 1. With four anchors the loop tries -1, 4 and 9: just
    // below, just above and well beyond the range.
    for (int section : {-1, anchors, anchors + 5}) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(gallery.selectSectionAtIndex(section));
        EXPECT_FALSE(gallery.selectSectionAtIndex(section, true));
        EXPECT_EQ(gallery.collectionView()->scrollPoint(), before);
        EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), entry);
        // A refused animated jump must not leave the animating state on, because the pop-up and
        // the sidebar ignore scrolling while it lasts.
        EXPECT_FALSE(gallery.isScrollAnimating());
    }
    EXPECT_EQ(gallery.quickScrollIndexForSectionIndex(anchors + 5), -1);
    gallery.close();
}

TEST_F(GXTemplatesBrowserNavigationTest, SectionKeysMoveOneSetAndStopAtTheEnds)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    const int anchors = int(grid->anchorRects().size());
    // Translates the pop-up's entry into a grid section through the sidebar entry's own index,
    // with -1 when no entry is chosen.
    auto currentSection = [&] {
        const int entry = gallery.quickScrollPopUp()->currentIndex();
        return entry < 0 ? -1 : gallery.sectionData().sidebarEntries().at(entry).index;
    };
    // At the top the first set is chosen; up stays there.
    EXPECT_EQ(currentSection(), 0);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(currentSection(), 0);
    EXPECT_EQ(grid->scrollPoint().y(), 0);
    // Down walks the sets to the last one, and stays there.
    for (int expected = 1; expected < anchors; ++expected) {
        // The section is read straight after the key, with no wait, so a key move has to take
        // effect at once rather than as an animated jump.
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(currentSection(), expected);
        EXPECT_EQ(gallery.selectedSetIndex(), gallery.quickScrollPopUp()->currentIndex());
    }
    const QPointF last = grid->scrollPoint();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(currentSection(), anchors - 1);
    EXPECT_EQ(grid->scrollPoint(), last);
    // Each move asks for one coalesced reload.
    EXPECT_TRUE(gallery.isReloadScheduled());
    // Without a chosen entry a move asks for section -1: nothing moves.
    gallery.quickScrollPopUp()->setCurrentIndex(-1);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->scrollPoint(), last);
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), -1);
    gallery.close();
}

TEST_F(GXTemplatesBrowserNavigationTest, HomeAndEndScrollToTheTopAndTheBottom)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    QTest::keyClick(grid, Qt::Key_End);
    // 32 above the content's end is past the last scroll position.
    EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    const int lastEntry = gallery.quickScrollPopUp()->currentIndex();
    // Which set fills most of the view at the bottom depends on the window and content heights, so
    // the test asks only for an entry beyond the first.
    EXPECT_GT(lastEntry, 0);
    EXPECT_EQ(gallery.selectedSetIndex(), lastEntry);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->scrollPoint().y(), 0);
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), 0);
    EXPECT_EQ(gallery.selectedSetIndex(), 0);
    gallery.close();
}

TEST_F(GXTemplatesBrowserNavigationTest, ScrollingDuringAnAnimatedJumpChangesNothingUntilItEnds)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    const int gamma = templatesTestSection(gallery, "Gamma Set");
    ASSERT_GT(gamma, 0);
    // The call answers true as soon as the jump starts. The pop-up still shows entry 0 afterwards,
    // because the new entry is set only when the jump ends.
    ASSERT_TRUE(gallery.selectSectionAtIndex(gamma, true));
    EXPECT_TRUE(gallery.isScrollAnimating());
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), 0);
    // The user's scrolling while the jump runs moves neither the pop-up nor the sidebar.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The handler is also called directly, so the check covers it even if the scroll bar's change
    // alone did not reach it.
    gallery.scrollViewBoundsDidChange();
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), 0);
    EXPECT_EQ(gallery.selectedSetIndex(), 0);
    // The end of the jump sets both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isScrollAnimating(); }, 5000));
    const int entry = gallery.quickScrollIndexForSectionIndex(gamma);
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), entry);
    EXPECT_EQ(gallery.selectedSetIndex(), entry);
    const double anchorY = grid->anchorRects().at(gamma).anchorRect.top();
    // The jump's end wins over the user's scroll to the bottom. The anchor's top is capped at the
    // last scroll position: an anchor at 900 in a range ending at 700 stops at 700.
    EXPECT_EQ(grid->scrollPoint().y(), std::min(qRound(anchorY), grid->verticalScrollBar()->maximum()));
    // Scrolling afterwards follows the section in sight again.
    grid->verticalScrollBar()->setValue(0);
    EXPECT_EQ(gallery.quickScrollPopUp()->currentIndex(), 0);
    gallery.close();
}

TEST_F(GXTemplatesBrowserNavigationTest, TenReportsInABurstMakeOneReloadAfterTheLast)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    const int reloads = gallery.reloadCount();
    // Ten rounds of 100 ms take at least a second, longer than the 0.75 s delay. If the first
    // request's wait were not restarted, its reload would come around the eighth round and the
    // count would change inside the loop.
    for (int i = 0; i < 10; ++i) {
        gallery.scheduleReloadData();
        QTest::qWait(100);
        // Each request restarts the 0.75 s wait.
        EXPECT_EQ(gallery.reloadCount(), reloads);
        EXPECT_TRUE(gallery.isReloadScheduled());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isReloadScheduled(); }, 3000));
    EXPECT_EQ(gallery.reloadCount(), reloads + 1);
    // 900 ms is longer than the delay, so a second reload left over from the burst would have
    // shown up by now.
    QTest::qWait(900);
    EXPECT_EQ(gallery.reloadCount(), reloads + 1);
    // A direct reload swallows a waiting one.
    gallery.scheduleReloadData();
    gallery.reloadData();
    EXPECT_FALSE(gallery.isReloadScheduled());
    QTest::qWait(900);
    // One reload comes from the burst and one from the direct call. Had the waiting request
    // survived, the count would be three higher.
    EXPECT_EQ(gallery.reloadCount(), reloads + 2);
    gallery.close();
}

TEST_F(GXTemplatesBrowserNavigationTest, PictureReportsChangeOnlyWhatIsShown)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    const QList<QVariantMap> sections = gallery.sectionData().currTemplates();
    const int delta = templatesTestSection(gallery, "Delta Set");
    ASSERT_GE(delta, 0);
    const QString alphaId = sections.at(templatesTestSection(gallery, "Alpha Set")).value("id").toString();
    const QString deltaId = sections.at(delta).value("id").toString();
    QImage thumbnail(64, 48, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    // A picture's name is the set's id, the design's id and the kind, joined by dots.
    thumbnail.setText(QStringLiteral("name"), alphaId + QStringLiteral(".Alpha0.Thumbnail"));
    // The copy shares its pixels with the thumbnail until setText detaches it, so the thumbnail
    // keeps its own name. Both pictures are the same green and only the name tells them apart.
    QImage large = thumbnail;
    large.setText(QStringLiteral("name"), alphaId + QStringLiteral(".Alpha0.Preview"));
    const int reloads = gallery.reloadCount();
    const struct
    {
        const char* name;
        QString setId;
        QString designId;
        QImage image;
        bool changesTheItem;
    } cases[] = {
        {"a thumbnail of a design out of sight", deltaId, "Delta5", thumbnail, false},
        {"a full preview outside preview mode", alphaId, "Alpha0", large, false},
        {"a nil preview outside preview mode", alphaId, "Alpha0", QImage(), false},
        {"an unknown design", alphaId, "Nobody", thumbnail, false},
        {"a thumbnail of a design in sight", alphaId, "Alpha0", thumbnail, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unknown design has no index path, and a design out of sight has a path but no item.
        // Both leave the pointer null, and the case must then expect no change.
        const auto at = gallery.indexPathForDesignID(c.designId, c.setId);
        auto* item = at ? qobject_cast<GXTemplateCollectionViewItem*>(grid->itemAtIndexPath(*at)) : nullptr;
        // The picture is blanked for each case, so green can only come from the report under test
        // and not from an earlier one.
        if (item)
            item->multiImageView()->setImage(QImage());
        gallery.designPreviewUpdated(c.designId, c.setId, c.image);
        // A picture that is still null gives an invalid colour, which does not equal green, so an
        // untouched item compares as false.
        if (item)
            EXPECT_EQ(item->multiImageView()->image().pixelColor(0, 0) == QColor(Qt::green), c.changesTheItem);
        else
            EXPECT_FALSE(c.changesTheItem);
        // A report goes straight to the item on screen. It neither reloads the data nor schedules
        // a reload.
        EXPECT_FALSE(gallery.isReloadScheduled());
        EXPECT_EQ(gallery.reloadCount(), reloads);
    }
    gallery.close();
}

// A gallery address handed to the application scrolls the real gallery to
// its set once the set is laid out, and the sidebar follows. The
// application's catalogue is the process's own: the address names the last
// set it lists.
TEST_F(GXTemplatesBrowserNavigationTest, AGalleryAddressScrollsTheApplicationsGalleryToItsSet)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    gallery->resize(1000, 420);
    ui.controller().templatesBrowser(0);
    ASSERT_TRUE(gallery->isWindowVisible());
    QString setId;
    int section = -1;
    const QList<QVariantMap> sections = gallery->sectionData().currTemplates();
    // Each match replaces the one before, so the last suitable set remains. The loading
    // placeholder and ids containing "Bundle" are passed over.
    for (int i = 0; i < sections.size(); ++i) {
        const QString id = sections[i].value("id").toString();
        if (id != GXGallerySectionData::kLoadingSectionId && !id.contains(QLatin1String("Bundle"))) {
            setId = id;
            section = i;
        }
    }
    ASSERT_GE(section, 0);
    // Away from the set first.
    gallery->collectionView()->layoutIfNeeded();
    // Scrolls to the end of the grid that is not the target, down for section 0 and to the top for
    // the others, so that arriving at the set takes a real move.
    gallery->collectionView()->scrollToPoint(QPointF(0, section == 0 ? 10000 : 0));
    // Takes what follows the last dot, so "com.set.Red" gives "Red". An id without a dot gives -1
    // + 1 = 0 and is used whole.
    const QString folder = setId.mid(setId.lastIndexOf(QLatin1Char('.')) + 1);
    ui.controller().applicationOpenURLs({QUrl(QStringLiteral("glyphex:designGallery?designid=s.") + folder)});
    const int entry = gallery->quickScrollIndexForSectionIndex(section);
    ASSERT_GE(entry, 0);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    // The target is worked out again on each pass, since the anchors and the scroll range can
    // change while the grid is still being laid out. It is the anchor's top, or the last scroll
    // position when the set lies too near the end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return gallery->selectedSetIndex() == entry
                && grid->scrollPoint().y()
                == std::min(qRound(grid->anchorRects().at(section).anchorRect.top()), grid->verticalScrollBar()->maximum());
        },
        5000));
    EXPECT_EQ(gallery->quickScrollPopUp()->currentIndex(), entry);
    gallery->close();
}

TEST(GXGalleryNavigationSearch, OpensEmptyKeepsTheRangeAndClosesQuietly)
{
    GXGalleryNavigationSearch search;
    EXPECT_FALSE(search.isOpen());
    search.beginEditing();
    // The words are dereferenced next, and they exist only while the search is open, so a failure
    // here has to stop the test.
    ASSERT_TRUE(search.isOpen());
    EXPECT_EQ(*search.searchString(), "");
    // The range is a position and a length: {3, 0} is a bare cursor behind the third letter.
    search.textChanged(QStringLiteral("Gam"), GXGalleryNavigationSearch::Range{3, 0});
    EXPECT_EQ(*search.searchString(), "Gam");
    EXPECT_EQ(search.selectedRange(), (GXGalleryNavigationSearch::Range{3, 0}));
    // Without an editor the range is the end of the words before the change.
    search.textChanged(QStringLiteral("Gamma"), std::nullopt);
    // The words before the change were "Gam", which end at 3; the end of the new "Gamma" would
    // have been 5.
    EXPECT_EQ(search.selectedRange(), (GXGalleryNavigationSearch::Range{3, 0}));
    search.closeEditor();
    EXPECT_FALSE(search.isOpen());
}

TEST_F(GXTemplatesBrowserNavigationTest, TheSidebarSearchKeepsItsWordsAndSelectionAcrossReloads)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    showNavigationTestGallery(gallery);
    gallery.activateWindow();
    // A field reports keyboard focus only in the active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));
    GXNavigationSearchRow* row = gallery.navigationSearchRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field()->placeholderText(), "Search for Design...");
    row->field()->setFocus();
    const int reloads = gallery.reloadCount();
    QTest::keyClicks(row->field(), "Gam");
    // Every letter ran the search and reloaded the sidebar.
    EXPECT_GE(gallery.reloadCount(), reloads + 3);
    ASSERT_TRUE(gallery.navigationSearch().isOpen());
    EXPECT_EQ(*gallery.navigationSearch().searchString(), "Gam");
    EXPECT_EQ(gallery.sectionData().sidebarSearchString(), "Gam");
    // The row is fetched anew after each reload instead of keeping the old pointer, because a
    // reload may build a new one.
    row = gallery.navigationSearchRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field()->text(), "Gam");
    EXPECT_TRUE(row->field()->hasFocus());
    EXPECT_EQ(row->field()->cursorPosition(), 3);
    // A selection inside the words outlives the next reload too.
    row->field()->setSelection(1, 2);
    // Two letters from position 1 are selected, the "am" of "Gam". Typing replaces them, which
    // leaves "Gx" with the cursor at 2. Had the reload lost the selection or the cursor, the text
    // would differ.
    QTest::keyClicks(row->field(), "x");
    row = gallery.navigationSearchRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field()->text(), "Gx");
    EXPECT_EQ(row->field()->cursorPosition(), 2);
    // This reload comes without any typing, so the words and the cursor can only be restored from
    // what the search has kept.
    gallery.reloadData();
    row = gallery.navigationSearchRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field()->text(), "Gx");
    EXPECT_EQ(row->field()->cursorPosition(), 2);
    // The Recent tab closes the search.
    gallery.changeCatalogKindWithTag(GXTemplatesBrowserController::kKindRecent);
    EXPECT_FALSE(gallery.navigationSearch().isOpen());
    gallery.close();
}
