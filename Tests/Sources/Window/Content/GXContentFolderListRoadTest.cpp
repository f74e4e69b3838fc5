// The content folder lists in a document window of the running
// application: the style inspector's mask pop-up, the material pane's 3D
// mask pop-up and the fill's texture page offer the library's folders and
// the user's remembered folder or files, each under its own keys.

#include "Sources/Controls/ContentFolderPopUp.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QComboBox>
#include <QDir>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

class GXContentFolderListRoadTest : public WindowRoadTest
{
protected:
    GXWindowController* openDesign(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(120, 90));
        return open(ui, save(design, QStringLiteral("Lists.gyx4")));
    }
    // A folder of the user's with two pictures.
    QString userFolder()
    {
        const QString mine = folder.filePath(QStringLiteral("My Masks"));
        QDir().mkpath(mine);
        for (const char* name : {"one.png", "two.png"}) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            image.save(QDir(mine).filePath(QLatin1String(name)), "PNG");
        }
        return mine;
    }
    static QStringList contentListTitles(const QComboBox& popUp)
    {
        QStringList titles;
        for (int i = 0; i < popUp.count(); ++i)
            titles << popUp.itemText(i);
        return titles;
    }
};

} // namespace

TEST_F(GXContentFolderListRoadTest, TheMaskPopUpsOfferTheLibraryAndTheUsersFolder)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui);
    ASSERT_NE(window, nullptr);
    const QString mine = userFolder();
    UserDefaults& store = GXWorkspace::userDefaults();
    store.setObject(RVSecurityScopedBookmark::bookmarkDataForPath(mine), QStringLiteral("RecentMasksCustomFolderURL"));

    GXStyleController* style = window->styleController();
    ASSERT_TRUE(QMetaObject::invokeMethod(style, "fillMasksPopupMenu", Q_ARG(bool, true)));
    GXMaskCatalogController* masks = style->maskCatalog();
    QComboBox* popUp = masks->categoryPopUp();
    const QStringList titles = contentListTitles(*popUp);
    ASSERT_GE(titles.size(), 5);
    // The library's folders by their display names ("Mask_2" reads "Masks 2").
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("Masks"), QStringLiteral("Masks 2"), QString()}));
    EXPECT_EQ(titles.last(), QStringLiteral("Custom Folder..."));
    // The library's other categories, the ignored ones left out.
    for (const QString& ignored : GXEnvironment::maskCategoryIgnoreList())
        EXPECT_EQ(titles.mid(2).count(ignored), 0) << ignored.toStdString();
    // The user's folder, listed and shown when chosen.
    const int custom = ContentFolderPopUp::indexOfTag(*popUp, GXEnvironment::ContentFolderCustomFolderTag);
    ASSERT_GE(custom, 0);
    EXPECT_EQ(popUp->itemText(custom), QStringLiteral("My Masks"));
    popUp->setCurrentIndex(custom);
    emit popUp->activated(custom);
    EXPECT_EQ(masks->maskPaths().size(), 2);

    // The 3D mask pop-up keeps its own keys: the 2D folder is not its own.
    GX3MaterialUnitController* pane = window->materialPane();
    ASSERT_NE(pane, nullptr);
    pane->fillMask3DPopupMenu(true);
    EXPECT_LT(ContentFolderPopUp::indexOfTag(*pane->mask3DCatalog()->categoryPopUp(),
                                             GXEnvironment::ContentFolderCustomFolderTag),
              0);

    // A folder that has gone is left out the next time the list is built.
    ASSERT_TRUE(QDir(mine).removeRecursively());
    ASSERT_TRUE(QMetaObject::invokeMethod(style, "fillMasksPopupMenu", Q_ARG(bool, true)));
    EXPECT_LT(ContentFolderPopUp::indexOfTag(*popUp, GXEnvironment::ContentFolderCustomFolderTag), 0);
    window->close();
}

TEST_F(GXContentFolderListRoadTest, TheTexturePageRemembersTheUsersFiles)
{
    GXApplicationUI ui;
    GXWindowController* window = openDesign(ui);
    ASSERT_NE(window, nullptr);
    const QString mine = userFolder();
    // The fill's texture page is made when it first shows.
    GXStyleController* style = window->styleController();
    QStackedWidget* pages = style->fillTabView();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == QLatin1String("Texture"))
            pages->setCurrentIndex(i);
    GXTextureBrowserView* page = style->textureBrowserView();
    ASSERT_NE(page, nullptr);
    page->loadData();
    const QStringList files{QDir(mine).filePath(QStringLiteral("two.png"))};
    page->openPanelDidEnd(true, files);
    EXPECT_EQ(GXWorkspace::userDefaults().arrayForKey(GXTextureBrowserView::recentCustomFilesKey),
              QVariantList{files.first()});
    // A new list (the next launch) still offers them, as the custom files.
    page->loadData();
    GXPopUpButton* popUp = page->categoryPopUpButton();
    const int remembered = ContentFolderPopUp::indexOfTag(*popUp, GXTextureBrowserView::TagCustomFiles);
    ASSERT_GE(remembered, 0);
    EXPECT_EQ(popUp->itemText(remembered), QStringLiteral("My Masks"));
    popUp->setCurrentIndex(remembered);
    emit popUp->activated(remembered);
    EXPECT_EQ(page->imagePaths(), files);
    window->close();
}
