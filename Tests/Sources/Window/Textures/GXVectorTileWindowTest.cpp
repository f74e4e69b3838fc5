// The shipped vector tile "Tile dots" on the Fill section's texture page of
// a real document window: its item is the grid's item size with an upright
// square thumbnail showing both dots, a click on it makes it the selected
// layer's texture, and the canvas then shows the dots.

#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXFinderSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pixels near the colour, among those of the picture.
int vectorTileNearPixels(const QImage& picture, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

class GXVectorTileWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Shared));
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXVectorTileWindowTest, TileDotsShowsItsDotsInTheBrowserAndOnTheCanvas)
{
    {
        GX3Document document;
        document.setSize(QSizeF(800, 600));
        std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document.size());
        document.addLayer(text);
        GXWindowController window;
        window.setDocument(&document);
        window.resize(1400, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.editView()->setSelectedLayerIndexes(IndexSet{0});
        GXStyleController* style = window.styleController();
        ASSERT_NE(style, nullptr);
        style->updateFillControlsWithType(GX3StyleUnit2D::FillTexture);
        GXTextureBrowserView* page = style->textureBrowserView();
        ASSERT_NE(page, nullptr);
        // The vector tiles, chosen in the category pop-up.
        GXPopUpButton* categories = page->categoryPopUpButton();
        int tiles = -1;
        for (int i = 0; i < categories->count(); ++i)
            if (categories->itemData(i, ControlAdditions::TagRole).toInt() == GXTextureBrowserView::TagVectorTiles)
                tiles = i;
        ASSERT_GE(tiles, 0);
        // Shown as people write it, not as the folder is named.
        EXPECT_EQ(categories->itemText(tiles), QStringLiteral("Vector Tiles"));
        categories->setCurrentIndex(tiles);
        emit categories->activated(tiles);
        page->waitForThumbnails();
        QApplication::processEvents();

        GXCollectionView* grid = page->collectionView();
        int dots = -1;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toString() == QStringLiteral("Tile dots"))
                dots = row;
        ASSERT_GE(dots, 0);
        const QModelIndex item = grid->model()->index(dots, 0);
        // Every item is the grid's item size, the picture square and whole.
        EXPECT_EQ(grid->visualRect(item).size(), grid->itemSize().toSize());
        const QPixmap thumbnail = item.data(Qt::DecorationRole).value<QPixmap>();
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.width(), thumbnail.height());
        const QImage picture = thumbnail.toImage();
        EXPECT_GT(vectorTileNearPixels(picture, QColor(0xc0, 0x50, 0x4d)), 20);
        EXPECT_GT(vectorTileNearPixels(picture, QColor(0x4f, 0x81, 0xbd)), 20);

        grid->scrollTo(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(item).center());
        GX3StyleUnit2D* fill = text->styleUnit2D();
        EXPECT_EQ(fill->fillType(), GX3StyleUnit2D::FillTexture);
        EXPECT_EQ(fill->textureUnit()->dataRef(), QStringLiteral("Vector_tile/tile_dots.svg"));

        // The canvas shows many dots of both colours, not a piece of one tile.
        GXView* canvas = window.editView();
        canvas->setSelectedLayerIndexes(IndexSet());
        canvas->grab();
        GXCALayer::finishPendingRenders();
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(vectorTileNearPixels(shown, QColor(0xc0, 0x50, 0x4d)), 200);
        EXPECT_GT(vectorTileNearPixels(shown, QColor(0x4f, 0x81, 0xbd)), 200);
    }
}

// The Images page lists the library's clip-art folders by their display
// names: "Light_effects" reads "Light Effects".
TEST_F(GXVectorTileWindowTest, TheImagesPageShowsFolderNamesAsPeopleWriteThem)
{
    GX3Document document;
    document.setSize(QSizeF(800, 600));
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window.contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    QStringList titles;
    for (int i = 0; i < finder->categoryPopUp()->count(); ++i)
        titles << finder->categoryPopUp()->itemText(i);
    EXPECT_TRUE(titles.contains(QStringLiteral("Light Effects"))) << titles.join(QLatin1Char('|')).toStdString();
    for (const QString& title : titles)
        EXPECT_FALSE(title.contains(QLatin1Char('_'))) << title.toStdString();
}
