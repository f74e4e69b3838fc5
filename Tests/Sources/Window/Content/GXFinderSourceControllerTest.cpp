/*
 * Tests the browser of clip-art folders and the user's own pictures: which category it opens on,
 * what it lists, and what a pick or a drag carries. The fixture writes a small library into a
 * temporary folder, and finder() makes the controller over it on first use. The tests choose
 * categories by pop-up index or end the open panel by hand, then compare the image list, the
 * stored defaults, the posted notification or the drag data. State is shared through the defaults,
 * which outlive a controller, so dropping the controller and calling finder() again acts as a
 * relaunch.
 */
#include "Sources/Window/Content/GXFinderSourceController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A content library with two clip-art folders, and a folder of the user's.
class GXFinderSourceControllerTest : public ::testing::Test
{
protected:
    // The names are written out of order, b2 before a1, so that a sorted list differs from the
    // order of writing. The picture in Deeper and the text file are there to be left out of the
    // list.
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, workspaceDefaults, TestBundle::Own));
        // This is held by the class and not by one controller, so it is cleared before and after
        // each test; otherwise a folder chosen in one test could show up in the next.
        RVMediaLibraryController::forgetHeldCustomFolder();
        writeFinderPicture(QStringLiteral("ClipArt/Backgrounds/b2.png"));
        writeFinderPicture(QStringLiteral("ClipArt/Backgrounds/a1.png"));
        writeFinderPicture(QStringLiteral("ClipArt/Backgrounds/Sub/s1.png"));
        writeFinderPicture(QStringLiteral("ClipArt/Backgrounds/Sub/Deeper/d1.png"));
        writeFinderPicture(QStringLiteral("ClipArt/Light_effects/glow.png"));
        writeFinderPicture(QStringLiteral("Mine/m1.png"));
        writeFinderPicture(QStringLiteral("Mine/m2.jpg"));
        QFile text(folder.filePath(QStringLiteral("ClipArt/Backgrounds/notes.txt")));
        text.open(QIODevice::WriteOnly);
        text.write("x");
    }
    void TearDown() override
    {
        // The controller goes first, while the workspace locations it was made under are still
        // set.
        controller.reset();
        RVMediaLibraryController::forgetHeldCustomFolder();
        GXWorkspace::setLocations({});
    }

    // Makes the missing folders, lets the suffix choose the file format and returns the full path.
    // The check inside is an EXPECT because a fatal ASSERT can't be used in a function that
    // returns a value.
    QString writeFinderPicture(const QString& relative, const QSize& size = QSize(30, 20))
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Makes the controller only when first asked for, so a test can still add folders or set
    // defaults that the controller should find when it is made.
    GXFinderSourceController& finder()
    {
        if (!controller) {
            controller = std::make_unique<GXFinderSourceController>(&defaults, folder.filePath(QStringLiteral("ClipArt")));
            controller->loadView();
        }
        return *controller;
    }
    QString selectedTitle() { return finder().categoryPopUp()->currentText(); }
    // Items without a tag are passed over by isValid(), since an invalid QVariant converts to 0
    // and would pass for an item with tag 0. Gives -1 when no item has the tag.
    int indexOfTag(int tag)
    {
        GXPopUpButton* popUp = finder().categoryPopUp();
        for (int i = 0; i < popUp->count(); ++i)
            if (popUp->itemData(i, ControlAdditions::TagRole).isValid()
                && popUp->itemData(i, ControlAdditions::TagRole).toInt() == tag)
                return i;
        return -1;
    }
    int indexOfTitle(const QString& title) { return finder().categoryPopUp()->findText(title); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> workspaceDefaults;
    // Takes its path from the folder, which therefore has to be declared, and so built, before it.
    UserDefaults defaults{folder.filePath(QStringLiteral("finder.conf"))};
    std::unique_ptr<GXFinderSourceController> controller;
};

// Gives an empty map when the bytes can't be read as a property list, so lookups in the result
// yield empty values and the comparison fails without a crash.
QVariantMap finderContextOf(const QMimeData& data)
{
    const Result<QVariant> read = PropertyList::read(data.data(GXPasteboardTypes::ContextFilenamesPBoardType));
    return read ? read->toMap() : QVariantMap();
}

} // namespace

TEST_F(GXFinderSourceControllerTest, StartSelectsTheRememberedCategoryElseTheFirst)
{
    struct Case
    {
        const char* stored;
        const char* expectedTitle;
    };
    const QString lights = folder.filePath(QStringLiteral("ClipArt/Light_effects"));
    // With nothing stored, or a folder that does not exist, the first category is selected;
    // "{PHOTOS}" is no path but selects the media library page.
    const Case cases[] = {{nullptr, nullptr}, {"/no/such/folder", nullptr}, {"{PHOTOS}", "Photos"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // A new controller for each case, with the key cleared of what an earlier case may have
        // left there.
        controller.reset();
        defaults.removeObjectForKey(GXFinderSourceController::recentClipartPathKey);
        if (c.stored)
            defaults.setObject(QString::fromLatin1(c.stored), GXFinderSourceController::recentClipartPathKey);
        finder().start();
        if (c.expectedTitle) {
            EXPECT_EQ(selectedTitle(), QString::fromLatin1(c.expectedTitle));
            EXPECT_EQ(finder().currentPageIdentifier(), QStringLiteral("MEDIA_LIBRARY"));
        } else {
            EXPECT_EQ(finder().categoryPopUp()->currentIndex(), 0);
            EXPECT_EQ(finder().currentPageIdentifier(), QStringLiteral("BACKGROUNDS"));
        }
    }
    // A real folder is tried outside the table, because its path depends on the temporary folder.
    controller.reset();
    defaults.setObject(lights, GXFinderSourceController::recentClipartPathKey);
    finder().start();
    EXPECT_EQ(selectedTitle(), QStringLiteral("Light_effects"));
    EXPECT_EQ(finder().images(), QStringList{folder.filePath(QStringLiteral("ClipArt/Light_effects/glow.png"))});
}

TEST_F(GXFinderSourceControllerTest, FolderCategoriesListTwoLevelsSortedLevelByLevel)
{
    finder().chooseCategoryAtIndex(indexOfTitle(QStringLiteral("Backgrounds")));
    const QString base = folder.filePath(QStringLiteral("ClipArt/Backgrounds/"));
    // Names are sorted within a level, and the upper level comes first: a1, b2, then Sub/s1.
    // Sub/Deeper/d1.png is a third level and is not listed, nor is notes.txt.
    EXPECT_EQ(finder().images(), (QStringList{base + "a1.png", base + "b2.png", base + "Sub/s1.png"}));
    EXPECT_EQ(defaults.stringForKey(GXFinderSourceController::recentClipartPathKey),
              folder.filePath(QStringLiteral("ClipArt/Backgrounds")));
    // The choice is remembered twice, as a path and as a pop-up index.
    EXPECT_EQ(defaults.integerForKey(GXFinderSourceController::recentCategoryIndexKey),
              indexOfTitle(QStringLiteral("Backgrounds")));
    // Thumbnails load apart from the listing, so the count is read only after the wait; it is one
    // for each of the three listed pictures.
    EXPECT_TRUE(finder().waitForThumbnails(10000));
    EXPECT_EQ(finder().loadedThumbnailCount(), 3);
}

TEST_F(GXFinderSourceControllerTest, AFolderAndFilesReplaceEachOtherAndCancelReturns)
{
    const QString mine = folder.filePath(QStringLiteral("Mine"));
    finder().chooseCategoryAtIndex(indexOfTitle(QStringLiteral("Light_effects")));
    // Taken before the custom items join the pop-up. The checks at the end use it again, with the
    // title, to show that the same index still means the same folder.
    const int lights = finder().categoryPopUp()->currentIndex();

    // One folder is stored under the folder key and gets an item of its own; the files key and the
    // files item must be absent.
    finder().openPanelDidEnd(true, {mine});
    EXPECT_TRUE(defaults.objectForKey(RVMediaLibraryController::lastCustomFolderKey).isValid());
    EXPECT_FALSE(defaults.objectForKey(GXFinderSourceController::recentCustomFilesKey).isValid());
    ASSERT_GE(indexOfTag(GXFinderSourceController::TagCustomFolder), 0);
    EXPECT_EQ(indexOfTag(GXFinderSourceController::TagCustomFiles), -1);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Mine"));
    EXPECT_EQ(finder().images().size(), 2);

    // Two files turn it round: the folder key and its item go, and the files take their place in
    // the order given.
    finder().openPanelDidEnd(true, {mine + "/m1.png", mine + "/m2.jpg"});
    EXPECT_FALSE(defaults.objectForKey(RVMediaLibraryController::lastCustomFolderKey).isValid());
    EXPECT_EQ(defaults.objectForKey(GXFinderSourceController::recentCustomFilesKey).toList().size(), 2);
    EXPECT_EQ(indexOfTag(GXFinderSourceController::TagCustomFolder), -1);
    ASSERT_GE(indexOfTag(GXFinderSourceController::TagCustomFiles), 0);
    EXPECT_EQ(finder().categoryPopUp()->currentIndex(), indexOfTag(GXFinderSourceController::TagCustomFiles));
    EXPECT_EQ(finder().images(), (QStringList{mine + "/m1.png", mine + "/m2.jpg"}));

    // Cancel goes back to the folder category chosen last.
    finder().chooseCategoryAtIndex(lights);
    finder().openPanelDidEnd(false, {});
    EXPECT_EQ(finder().categoryPopUp()->currentIndex(), lights);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Light_effects"));
}

// The kind follows the category and is not simply its title: "Backgrounds" gives "Background", and
// the user's folder gives "PlainImage". A style package goes by its path instead, so the last
// check needs no such file on disk.
TEST_F(GXFinderSourceControllerTest, PicksCarryTheKindOfTheirCategory)
{
    const QString mine = folder.filePath(QStringLiteral("Mine"));
    finder().openPanelDidEnd(true, {mine});
    struct Case
    {
        QString category;
        const char* kind;
    };
    const Case cases[] = {{QStringLiteral("Light_effects"), "Light_effects"},
                          {QStringLiteral("Backgrounds"), "Background"},
                          {QStringLiteral("Mine"), "PlainImage"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        finder().chooseCategoryAtIndex(indexOfTitle(c.category));
        QVariantMap picked;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(
            GXContentReplacement::GXReplaceContentDataNotification, nullptr, &observer,
            [&picked](const Notification& notification) { picked = notification.userInfo; });
        // The notification has to arrive within this call, as the map is read right after it.
        finder().pickItemAtRow(0);
        // The handler writes to picked by reference, so it must be gone before picked goes out of
        // scope at the end of the pass.
        NotificationCenter::defaultCenter().removeObservers(&observer);
        EXPECT_EQ(picked.value(QStringLiteral("DataType")).toString(), QString::fromLatin1(c.kind));
        EXPECT_EQ(picked.value(QStringLiteral("Filenames")).toStringList(), QStringList{finder().images().first()});
    }
    // A style template package is picked as a template.
    EXPECT_EQ(finder().pickDataType(mine + "/Look.gyxstyle"), QStringLiteral("Template"));
}

TEST_F(GXFinderSourceControllerTest, DragsCarryTheContextAndSavedUnitsTheirBytesOnlyWhenAsked)
{
    const QString units = folder.filePath(QStringLiteral("ClipArt/Units"));
    QDir().mkpath(units);
    // Smaller than the 84 by 89 asked for below, so the 12 by 6 result shows that the preview is
    // not scaled up.
    QImage preview(12, 6, QImage::Format_ARGB32);
    preview.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "PNG");
    ASSERT_TRUE(PropertyList::writeFile(units + "/Warm.plist", QVariantMap{{QStringLiteral("layer preview image"), png}},
                                        PropertyList::Format::Xml));
    writeFinderPicture(QStringLiteral("ClipArt/Units/tile.png"));
    finder().chooseCategoryAtIndex(indexOfTitle(QStringLiteral("Units")));
    // The order ignores case: by character code the capital W of Warm would come before the t of
    // tile.
    ASSERT_EQ(finder().images(), (QStringList{units + "/tile.png", units + "/Warm.plist"}));

    const std::unique_ptr<GXFinderDragData> picture = finder().dragDataForRow(0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(finderContextOf(*picture).value(QStringLiteral("ContextObject")).toString(), QStringLiteral("Units"));
    EXPECT_EQ(finderContextOf(*picture).value(QStringLiteral("Filenames")).toStringList(), QStringList{units + "/tile.png"});
    EXPECT_FALSE(picture->hasFormat(GXPasteboardTypes::StyleUnitPBoardType));

    const std::unique_ptr<GXFinderDragData> unit = finder().dragDataForRow(1);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->formats().first(), GXPasteboardTypes::StyleUnitPBoardType);
    EXPECT_EQ(finderContextOf(*unit).value(QStringLiteral("Title")).toString(), QStringLiteral("Warm"));
    // Listing the formats and reading the context must not have read the file; the count goes to 1
    // only when the bytes themselves are asked for.
    EXPECT_EQ(unit->styleUnitReads(), 0);
    QFile file(units + "/Warm.plist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(unit->data(GXPasteboardTypes::StyleUnitPBoardType), file.readAll());
    EXPECT_EQ(unit->styleUnitReads(), 1);

    // The saved unit's stored preview is its thumbnail.
    EXPECT_EQ(GXFinderSourceController::loadItemThumbnail(units + "/Warm.plist", QSize(84, 89)).size(), QSize(12, 6));
    // The list's own thumbnail loads must come to an end too, with the property list among the
    // items.
    EXPECT_TRUE(finder().waitForThumbnails(10000));
}

TEST_F(GXFinderSourceControllerTest, StylePackagesAreOneItemPickedAndDraggedAsTemplates)
{
    // A package is a folder on disk, yet it has to appear as one row, and the picture inside it
    // must not become a row.
    const QString package = folder.filePath(QStringLiteral("ClipArt/Backgrounds/Sub/Look.gyxstyle"));
    QDir().mkpath(package + "/Preview");
    writeFinderPicture(QStringLiteral("ClipArt/Backgrounds/Sub/Look.gyxstyle/Preview/Preview.png"), QSize(50, 50));
    finder().chooseCategoryAtIndex(indexOfTitle(QStringLiteral("Backgrounds")));
    // Looked up by path, so the test does not depend on where the package sorts; a missing one
    // gives -1 and stops the test at the next line.
    const qsizetype row = finder().images().indexOf(package);
    ASSERT_GE(row, 0);
    EXPECT_EQ(finder().images().filter(QStringLiteral("Preview.png")).size(), 0);
    const std::unique_ptr<GXFinderDragData> data = finder().dragDataForRow(int(row));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(GXPasteboardTypes::StyleTemplateURLPBoardType));
    // The drag offers the template's own type, and its context carries no file names that a target
    // could take for a plain picture.
    EXPECT_FALSE(finderContextOf(*data).contains(QStringLiteral("Filenames")));
    EXPECT_EQ(finder().pickDataType(package), QStringLiteral("Template"));
}
