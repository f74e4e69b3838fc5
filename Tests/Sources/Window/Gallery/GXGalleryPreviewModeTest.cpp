// The gallery's preview mode: its geometry in the centre area's y-up figure,
// and entering, paging and leaving it in the real application's gallery.

#include "Sources/Window/Gallery/GXGalleryPreviewMode.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Core3TestSupport.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Gallery/GXGalleryPreviewGeometry.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// ---- Geometry ---------------------------------------------------------------------

TEST(GXGalleryPreviewGeometryTest, ThePictureInTheCentre)
{
    // 600 × 400 pixels on a screen of factor 2, half as large again.
    const QSizeF natural = galleryPreviewNaturalSize(QSize(600, 400), 2.0);
    // 600 × 400 pixels at factor 2 are 300 × 200 points, and half as large again gives 450 × 300.
    EXPECT_EQ(natural, QSizeF(450, 300));
    // The container leaves 65 free at each side (1000 − 130 = 870). With y running up it starts
    // 150 above the bottom edge and ends at 780, 20 below the top. Its middle is (500, 465), so
    // the 450 × 300 picture below starts at 500 − 225 = 275 and 465 − 150 = 315. The larger
    // picture, 4500 × 3000, is bound by the width: 870 / 4500 also scales the height to 580, which
    // leaves 25 above and below it, hence y 175.
    EXPECT_EQ(galleryPreviewContainerRect(QSizeF(1000, 800)), QRectF(65, 150, 870, 630));
    // Kept at its size, centred in the container.
    EXPECT_EQ(galleryPreviewPictureFrame(natural, QSizeF(1000, 800)), QRectF(275, 315, 450, 300));
    // A larger picture shrinks to the container in proportion.
    EXPECT_EQ(galleryPreviewPictureFrame(galleryPreviewNaturalSize(QSize(3000, 2000), 1.0), QSizeF(1000, 800)),
              QRectF(65, 175, 870, 580));
    // The value is the lower edge of the button in the y-up figure, 9.5 below the container's
    // middle at 465. Flipping a frame takes both its y and its height from the area's height, as
    // in 800 − 315 − 300 = 185 below.
    EXPECT_DOUBLE_EQ(galleryPreviewSideButtonY(800), 455.5);
    // The y-up frame in Qt's y-down figure.
    EXPECT_EQ(galleryPreviewFlipped(QRectF(275, 315, 450, 300), 800), QRectF(275, 185, 450, 300));
}

// The button grows and shrinks to the left only. With its right edge fixed at 500 + 80 = 580, a
// caption 100 wide gives a width of 116 and a left edge at 464.
TEST(GXGalleryPreviewGeometryTest, TheEditButtonKeepsItsRightEdge)
{
    const QRectF frame(500, 10, 80, 28);
    // The expected width is the caption plus 16, but not less than 64. A caption of 48 sits
    // exactly on the limit (48 + 16 = 64), 20 falls under it and 60 gives 76.
    const struct
    {
        double caption;
        double width;
    } cases[] = {{20, 64}, {48, 64}, {60, 76}, {100, 116}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.caption);
        const QRectF adjusted = galleryPreviewEditButtonFrame(frame, entry.caption);
        EXPECT_DOUBLE_EQ(adjusted.width(), entry.width);
        EXPECT_DOUBLE_EQ(adjusted.right(), frame.right());
        EXPECT_DOUBLE_EQ(adjusted.y(), frame.y());
        EXPECT_DOUBLE_EQ(adjusted.height(), frame.height());
    }
}

TEST(GXGalleryPreviewGeometryTest, FirstAndLastItem)
{
    // Each case makes one step and then checks the buttons for the item reached. An item past
    // either end is never returned: the step is dropped and the index stays between 0 and count −
    // 1.
    const struct
    {
        int item;
        bool forward;
        int count;
        int moved;
        bool previous; // enabled at the item moved to
        bool next;
    } cases[] = {
        {0, false, 4, 0, false, true}, // back from the first keeps it
        {3, true, 4, 3, true, false},  // forward from the last keeps it
        {1, true, 4, 2, true, true},
        {1, false, 4, 0, false, true},
        {0, true, 1, 0, false, true}, // one design: next stays on and keeps it
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.item << (entry.forward ? " forward of " : " back of ") << entry.count);
        const int moved = galleryPreviewNavigatedItem(entry.item, entry.forward, entry.count);
        EXPECT_EQ(moved, entry.moved);
        // The button states are asked for the item moved to, not for the one the step began at, so
        // {1, back, 4} is judged at item 0, where previous is off.
        const GXGalleryPreviewNavigation navigation = galleryPreviewNavigation(moved, entry.count);
        EXPECT_EQ(navigation.previousEnabled, entry.previous);
        EXPECT_EQ(navigation.nextEnabled, entry.next);
    }
}

// ---- Through the application's gallery ----------------------------------------------

namespace {

// The last part of the id is the name of the folder that writeShapesSet() creates under
// Content/Designs, so the two must change together. The pending set below has no folder and is
// known to the manager only through the properties the first test hands it.
const QString kPreviewModeTestSet = QStringLiteral("com.morvanelabs.Glyphex4.set.PreviewShapes");
const QString kPreviewModeTestPending = QStringLiteral("com.morvanelabs.Glyphex4.set.PreviewPending");

// The manager is a member and is constructed before SetUp() runs, so it exists before the
// workspace has its locations. The galleries are made in the test bodies, after the locations are
// set and the shapes set is on disk.
class GalleryPreviewModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        // The tests write a design set into the bundle's resources, so they ask for a bundle of
        // their own and not the shared one.
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        // writeShapesSet() builds its paths from this member, so it has to be filled before that
        // call.
        bundle = locations.bundleResources;
        GXWorkspace::setLocations(locations);
        // Each test closes its gallery. Without this, closing the last window would ask the one
        // QApplication of the test process to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // A failed ASSERT inside the helper leaves only the helper, but googletest then skips the
        // test body because SetUp() recorded a fatal failure.
        writeShapesSet();
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        // Runs before the fixture's members are destroyed, so the workspace has let go of the
        // temporary folder and the defaults by the time they go.
        GXWorkspace::setLocations({});
    }

    // A set of three designs on disk, each with its preview.
    void writeShapesSet()
    {
        const QString setFolder = bundle + QStringLiteral("/Content/Designs/PreviewShapes");
        ASSERT_TRUE(QDir().mkpath(setFolder));
        const struct
        {
            const char* name;
            QColor color;
        } designs[] = {{"Circle", Qt::red}, {"Box", Qt::blue}, {"Star", Qt::darkGreen}};
        QJsonArray items;
        for (const auto& design : designs) {
            const QString package = setFolder + QLatin1Char('/') + QLatin1String(design.name) + QStringLiteral(".gyx4");
            GX3Document document;
            // With its own previews off, the save does not compete with the plain coloured picture
            // put into the package below.
            document.setWritesPreviews(false);
            document.setSize(QSizeF(600, 400));
            document.addLayer(core3test::rectangleLayer(QRectF(20, 20, 300, 200)));
            ASSERT_TRUE(bool(document.saveToURL(package, GX3Document::documentType, Document::SaveOperation::SaveAs)));
            // The Quicklook folder is added after the save, which is what creates the package.
            QDir().mkpath(package + QStringLiteral("/Quicklook"));
            // 600 × 400 pixels is the size from which the full-size test computes the expected
            // frame, so a change here has to be made there as well.
            QImage preview(QSize(600, 400), QImage::Format_RGB32);
            preview.fill(design.color);
            preview.save(package + QStringLiteral("/Quicklook/Preview.jpg"));
            items.append(QLatin1String(design.name));
        }
        // The items are design names without the .gyx4 ending, and the tests use the same names as
        // design ids.
        const QJsonObject manifest{{"title", "Preview Shapes"}, {"description", "Three shapes"}, {"items", items}};
        QFile file(setFolder + QStringLiteral("/Design.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The data may still be buffered after this call. It reaches the disk when the file object
        // is destroyed at the end of the function, before any gallery is made.
        file.write(QJsonDocument(manifest).toJson());
    }

    // Waits up to five seconds for a design to get an index path and returns false if it does not.
    // Each round that misses scrolls the set's section to the top, so that a section far down the
    // grid comes into view while events are processed between rounds.
    static bool waitForPreviewModeDesign(GXTemplatesBrowserController& gallery, const QString& design, const QString& set)
    {
        GXTemplatesCollectionView* grid = gallery.collectionView();
        return QTest::qWaitFor(
            [&] {
                if (gallery.indexPathForDesignID(design, set))
                    return true;
                grid->layoutIfNeeded();
                // Looked up without a design, the gallery gives the path of the set's section.
                // Only its section number is used, and the anchor of item 0 tells where to scroll.
                if (const std::optional<GXIndexPath> section = gallery.indexPathForDesignID(QString(), set))
                    if (const auto anchor = grid->anchorDictForIndexPath({section->section, 0}))
                        grid->scrollToPoint(QPointF(0, anchor->anchorRect.top()));
                return false;
            },
            5000);
    }

    // Declared first and so destroyed last, after the manager and the defaults.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString bundle;
    GXTemplatesManager manager;
};

} // namespace

TEST_F(GalleryPreviewModeTest, DoubleClickPreviewsNextPreviousAndBack)
{
    // Declared before the gallery, which keeps a pointer to its controller, so the gallery is
    // destroyed first.
    GXApplicationUI ui;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    GXTemplatesCollectionView* grid = gallery.collectionView();
    grid->layoutIfNeeded();
    // A set whose properties have not come: its designs' state is not known.
    manager.updateSetProperties({{"items", QStringList{"One", "Two", "Three"}}, {"date", 5}}, kPreviewModeTestPending);
    // The report of the changed set goes to the gallery by a direct call; the wait below then
    // looks for the set's section.
    gallery.theSetIDsUpdatedById(kPreviewModeTestPending);
    ASSERT_TRUE(waitForPreviewModeDesign(gallery, "Two", kPreviewModeTestPending));
    const GXIndexPath two = *gallery.indexPathForDesignID("Two", kPreviewModeTestPending);
    // The section is brought to the top and laid out first, because the item view is needed as a
    // widget whose place can be clicked.
    grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({two.section, 0})->anchorRect.top()));
    grid->layoutIfNeeded();
    auto* item = gallery.templateCollectionViewItemAtIndexPath(grid, two);
    ASSERT_NE(item, nullptr);

    // A double-click on it opens its preview, not a document.
    const QPoint centre = item->geometry().center();
    // The test sends two plain clicks at one point with no wait between them, and the gallery has
    // to take them as a double-click. The item's geometry serves directly as a position in the
    // grid's viewport.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    GXGalleryPreviewMode* preview = gallery.previewMode();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(gallery.previewIndexPath(), two);
    EXPECT_EQ(gallery.visibleContainerItem(), "PREVIEW");
    EXPECT_TRUE(ui.controller().documents().isEmpty());
    EXPECT_EQ(preview->windowTitleField()->text(), "Preview");
    EXPECT_EQ(preview->titleField()->text(), gallery.sectionDescAtIndexPath(two)->value("title").toString());
    // The large picture carries the gallery's index path as its represented object, so this shows
    // that picture and gallery agree on the design.
    EXPECT_EQ(preview->largePreviewView()->representedObject().value<GXIndexPath>(), two);
    // State not known: a disabled Edit of the least width, right edge kept.
    EXPECT_FALSE(preview->editButton()->isEnabled());
    EXPECT_GE(preview->editButton()->width(), 64);
    // The strip holds just the designs of the set shown, as its section 0, whatever section the
    // set has in the gallery.
    EXPECT_EQ(preview->strip()->numberOfItemsInSection(0), 3);
    // "Two" is item 1 of 3, with a neighbour on either side, so both buttons are on.
    EXPECT_TRUE(preview->previousButton()->isEnabled());
    EXPECT_TRUE(preview->nextButton()->isEnabled());

    // Next to the last design, where next turns off and stays.
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    // One step from item 1 leads to item 2, the last of three.
    EXPECT_EQ(gallery.previewIndexPath(), (GXIndexPath{two.section, 2}));
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    // The button is disabled and would swallow a click, so the step is asked for directly. It has
    // to be dropped at the last item.
    preview->previewNavigateForward(true);
    EXPECT_EQ(gallery.previewIndexPath(), (GXIndexPath{two.section, 2}));
    // Back twice to the first, where previous turns off.
    QTest::mouseClick(preview->previousButton(), Qt::LeftButton);
    QTest::mouseClick(preview->previousButton(), Qt::LeftButton);
    EXPECT_EQ(gallery.previewIndexPath(), (GXIndexPath{two.section, 0}));
    // The picture must follow the path: after the steps 2 → 1 → 0 both name item 0.
    EXPECT_EQ(preview->largePreviewView()->representedObject().value<GXIndexPath>(), (GXIndexPath{two.section, 0}));
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    EXPECT_TRUE(preview->nextButton()->isEnabled());

    // Back to the grid.
    QTest::mouseClick(preview->backButton(), Qt::LeftButton);
    // The path is an optional that is empty whenever no design is previewed.
    EXPECT_FALSE(gallery.previewIndexPath());
    EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION");
    gallery.close();
}

TEST_F(GalleryPreviewModeTest, ADesignOnDiskFullSizeWithItsEditButton)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    ASSERT_TRUE(waitForPreviewModeDesign(gallery, "Box", kPreviewModeTestSet));
    const GXIndexPath box = *gallery.indexPathForDesignID("Box", kPreviewModeTestSet);

    // The grid item's Zoom button opens the preview.
    GXTemplatesCollectionView* grid = gallery.collectionView();
    grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({box.section, 0})->anchorRect.top()));
    grid->layoutIfNeeded();
    auto* item = gallery.templateCollectionViewItemAtIndexPath(grid, box);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->multiImageView()->zoomButton(), nullptr);
    EXPECT_FALSE(GXPreviewImageView::isButtonSuppressed(item->multiImageView()->zoomButton()));
    // The button lies over the picture, so it is clicked through its own method and the test does
    // not depend on the pointer hovering there.
    item->multiImageView()->zoomButton()->click();
    GXGalleryPreviewMode* preview = gallery.previewMode();
    // This fatal check comes before the first use of the pointer, so a preview that did not open
    // ends the test here.
    ASSERT_EQ(gallery.previewIndexPath(), box);
    EXPECT_EQ(preview->titleField()->text(), "Preview Shapes");
    // The design is on disk: an enabled "Edit", the preview at its natural
    // size centred in the area, the overlay buttons left to the bar.
    EXPECT_TRUE(preview->editButton()->isEnabled());
    EXPECT_EQ(preview->editButton()->text(), "Edit");
    GXPreviewImageView* large = preview->largePreviewView();
    EXPECT_FALSE(large->isLoading());
    EXPECT_TRUE(GXPreviewImageView::isButtonSuppressed(large->editButton()));
    EXPECT_TRUE(GXPreviewImageView::isButtonSuppressed(large->zoomButton()));
    const QSizeF area = preview->centreBackgroundView()->size();
    // The expected frame comes from the functions checked in the geometry tests. They work with y
    // running up, so the result is flipped by the area's height before it is compared with a
    // widget's geometry.
    const QRectF expected = galleryPreviewFlipped(
        galleryPreviewPictureFrame(galleryPreviewNaturalSize(QSize(600, 400), GXWorkspace::displayScalingFactor()),
                                   area, preview->centreBackgroundView()->devicePixelRatioF()),
        area.height());
    // Widgets sit on whole pixels, so the expected frame is widened outwards to them: a y of 185.5
    // with a height of 300 becomes y 185 and height 301.
    EXPECT_EQ(QRectF(large->geometry()), expected.toAlignedRect().toRectF());
    // The helper gives the lower edge from the bottom, while a widget's y is its upper edge from
    // the top, so the button's height is taken off too. In an area 800 high, a button 20 high
    // would be at 800 − 455.5 − 20 = 324.5, rounded to 325.
    EXPECT_EQ(preview->previousButton()->y(),
              qRound(area.height() - galleryPreviewSideButtonY(area.height()) - preview->previousButton()->height()));
    // The strip marks the design shown.
    auto* marked = qobject_cast<GXTemplateCollectionViewItem*>(preview->strip()->itemAtIndexPath({0, box.item}));
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->isSelected());

    // Edit opens the design as a document.
    preview->editButton()->click();
    // The document may come only after some turns of the event loop, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.controller().documents().isEmpty(); }, 5000));
    gallery.close();
}

TEST_F(GalleryPreviewModeTest, ASearchDimsTheDesignsItDoesNotMatch)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    ASSERT_TRUE(waitForPreviewModeDesign(gallery, "Box", kPreviewModeTestSet));
    const GXIndexPath box = *gallery.indexPathForDesignID("Box", kPreviewModeTestSet);
    GXTemplatesCollectionView* grid = gallery.collectionView();
    // Reloads the grid and finds the item again, since the buttons and the opacity are checked on
    // an item set up under the current search. Item and view pointers from before a reload are not
    // used afterwards.
    auto itemOfBox = [&] {
        grid->reloadData();
        grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({box.section, 0})->anchorRect.top()));
        grid->layoutIfNeeded();
        return gallery.templateCollectionViewItemAtIndexPath(grid, box);
    };
    GXTemplateCollectionViewItem* item = itemOfBox();
    ASSERT_NE(item, nullptr);
    // On disk: Edit and Zoom offered, Download not, a tooltip naming the design.
    GXPreviewImageView* view = item->multiImageView();
    EXPECT_FALSE(GXPreviewImageView::isButtonSuppressed(view->editButton()));
    EXPECT_FALSE(GXPreviewImageView::isButtonSuppressed(view->zoomButton()));
    EXPECT_TRUE(GXPreviewImageView::isButtonSuppressed(view->downloadButton()));
    EXPECT_FALSE(view->toolTip().isEmpty());
    EXPECT_DOUBLE_EQ(view->layerOpacity(), 1.0);

    // A search the design does not match: dimmed, nothing offered.
    gallery.sectionData().setSidebarSearchString(QStringLiteral("zzqqxx"));
    item = itemOfBox();
    ASSERT_NE(item, nullptr);
    view = item->multiImageView();
    // Only that the picture is dimmed is fixed here, not by how much.
    EXPECT_LT(view->layerOpacity(), 1.0);
    for (QToolButton* button : {view->editButton(), view->zoomButton(), view->downloadButton(), view->playButton()})
        EXPECT_TRUE(GXPreviewImageView::isButtonSuppressed(button));
    // Clearing the search has to bring back full opacity, which shows that the dimming is not left
    // behind on the item.
    gallery.sectionData().setSidebarSearchString(QString());
    item = itemOfBox();
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->multiImageView()->layerOpacity(), 1.0);
    gallery.close();
}
