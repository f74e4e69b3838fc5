// The design gallery's items, headers and sizes, its selection, the state
// of its items and the opening of designs, through the real application:
// its document controller and document windows.

#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Platform/Foundation/PropertyList.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Core3TestSupport.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Gallery/GXGalleryItemState.h"
#include "Sources/Window/Gallery/GXGalleryNewsPrompts.h"
#include "Sources/Window/Gallery/GXGallerySizes.h"
#include "Sources/Window/Gallery/GXNewsWindowController.h"
#include "Sources/Window/Gallery/GXTemplateSetHeaderView.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPixmap>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString kDesignsTestSet = QStringLiteral("com.morvanelabs.Glyphex4.set.Fixture");
const QString kDesignsTestCloudSet = QStringLiteral("com.morvanelabs.Glyphex4.set.Cloud");
const QString kDesignsTestBareSet = QStringLiteral("com.morvanelabs.Glyphex4.set.Bare");

// A package of one red rectangle on a document of the given size.
bool designsTestWritePackage(const QString& path, const QSizeF& size, qint32 units)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(size);
    design.setUnits(units);
    design.addLayer(core3test::rectangleLayer(QRectF(20, 20, size.width() / 2, size.height() / 2)));
    return bool(design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs));
}

void designsTestWritePreview(const QString& package, const QSize& size, const QColor& color)
{
    QDir().mkpath(package + QStringLiteral("/Quicklook"));
    QImage preview(size, QImage::Format_RGB32);
    preview.fill(color);
    preview.save(package + QStringLiteral("/Quicklook/Preview.jpg"));
}

// The gallery over a bundle of its own: the set "Fixture" of designs on
// disk ("Red", "Square" in points, "Broken" whose archive is no archive,
// "Patched" with one layer that cannot be read), in the real application.
class GalleryDesignsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        bundle = locations.bundleResources;
        GXWorkspace::setLocations(locations);
        QApplication::setQuitOnLastWindowClosed(false);
        writeFixtureSet();
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }

    QString setFolder() const { return bundle + QStringLiteral("/Content/Designs/Fixture"); }
    QString package(const char* name) const { return setFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".gyx4"); }

    void writeFixtureSet()
    {
        ASSERT_TRUE(QDir().mkpath(setFolder()));
        ASSERT_TRUE(designsTestWritePackage(package("Red"), QSizeF(400, 300), 2));
        ASSERT_TRUE(designsTestWritePackage(package("Square"), QSizeF(300, 300), GX3Document::kUnitsPoints));
        ASSERT_TRUE(designsTestWritePackage(package("Patched"), QSizeF(300, 200), 2));
        designsTestWritePreview(package("Red"), QSize(400, 300), Qt::red);
        designsTestWritePreview(package("Square"), QSize(300, 300), Qt::blue);
        designsTestWritePreview(package("Patched"), QSize(300, 200), Qt::green);
        // "Broken": its archive does not parse.
        QDir().mkpath(package("Broken"));
        designsTestWritePreview(package("Broken"), QSize(300, 200), Qt::gray);
        QFile broken(package("Broken") + QStringLiteral("/doc.thread"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<?xml version=\"1.0\"?><plist><dict><key>layers</key>");
        broken.close();
        // "Patched": a second layer entry that is no layer.
        QFile thread(package("Patched") + QStringLiteral("/doc.thread"));
        ASSERT_TRUE(thread.open(QIODevice::ReadOnly));
        const Result<QVariantMap> archive = GX3Document::parseArchive(thread.readAll());
        thread.close();
        ASSERT_TRUE(archive);
        QVariantMap patched = *archive;
        QVariantList layers = patched.value(GX3Document::key_layers).toList();
        layers.append(QStringLiteral("not a layer"));
        patched.insert(GX3Document::key_layers, layers);
        const Result<QByteArray> written = PropertyList::writeXml(patched);
        ASSERT_TRUE(written);
        ASSERT_TRUE(thread.open(QIODevice::WriteOnly | QIODevice::Truncate));
        thread.write(*written);
        thread.close();

        const QJsonObject manifest{
            {"title", "Fixture Set"},
            {"description", "Designs of plain shapes"},
            {"sizes", QJsonObject{{"Red", "{800, 600}"}, {"Square", "{600, 600}"}}},
            {"items", QJsonArray{"Red", "Square", "Broken", "Patched"}},
        };
        QFile file(setFolder() + QStringLiteral("/Design.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(manifest).toJson());
    }

    // The gallery of a catalogue of the test's own, opening into the
    // application's document controller.
    std::unique_ptr<GXTemplatesBrowserController> makeGallery(GXApplicationUI& ui)
    {
        auto gallery = std::make_unique<GXTemplatesBrowserController>(manager, [] { return QStringList(); });
        gallery->setDocumentController(&ui.controller());
        gallery->resize(1200, 800);
        gallery->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(gallery.get()));
        gallery->collectionView()->layoutIfNeeded();
        return gallery;
    }

    std::optional<GXIndexPath> pathOf(GXTemplatesBrowserController& gallery, const QString& design, const QString& set)
    {
        return gallery.indexPathForDesignID(design, set);
    }

    // A set the catalogue just reported shows a placeholder first; its
    // designs come once the placeholder is painted and the grid reloads.
    static bool waitForDesign(GXTemplatesBrowserController& gallery, const QString& design, const QString& set)
    {
        GXTemplatesCollectionView* grid = gallery.collectionView();
        return QTest::qWaitFor(
            [&] {
                if (gallery.indexPathForDesignID(design, set))
                    return true;
                grid->layoutIfNeeded();
                if (const std::optional<GXIndexPath> section = gallery.indexPathForDesignID(QString(), set))
                    if (const auto anchor = grid->anchorDictForIndexPath({section->section, 0}))
                        grid->scrollToPoint(QPointF(0, anchor->anchorRect.top()));
                return false;
            },
            5000);
    }

    // The cloud set (not on disk, with three AI styles) reported by the
    // catalogue, its header scrolled into sight.
    GXTemplateSetHeaderView* designsTestCloudHeader(GXTemplatesBrowserController& gallery)
    {
        manager.updateSetProperties({{"title", "Cloud Set"}, {"items", QStringList{"Sky"}}, {"date", 5}, {"ai_styles", 3}},
                                    kDesignsTestCloudSet);
        gallery.theSetIDsUpdatedById(kDesignsTestCloudSet);
        if (!waitForDesign(gallery, "Sky", kDesignsTestCloudSet)
            || !QTest::qWaitFor([&] { return !gallery.isReloadScheduled(); }, 3000))
            return nullptr;
        GXTemplatesCollectionView* grid = gallery.collectionView();
        grid->layoutIfNeeded();
        const std::optional<GXIndexPath> sky = pathOf(gallery, QString(), kDesignsTestCloudSet);
        if (!sky)
            return nullptr;
        grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({sky->section, 0})->anchorRect.top()));
        return qobject_cast<GXTemplateSetHeaderView*>(grid->supplementaryViewAt(GXElementKindSectionHeader, {sky->section, 0}));
    }

    // A storage that takes connections and never answers: downloads stay
    // under way for the test's length.
    void useSilentStorage()
    {
        ASSERT_TRUE(silentStorage.listen(QHostAddress::LocalHost, 0));
        GXGalleryStorageSettings settings;
        settings.endpoint = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(silentStorage.serverPort()));
        settings.bucket = QStringLiteral("designs");
        settings.aiBucket = QStringLiteral("designs-ai");
        settings.accessKey = "AKEY";
        settings.bootstrapKey = "BKEY";
        settings.bootstrapSecret = credentials.encipher("secret");
        settings.decoderAlphabet = gallerytest::kCredentialAlphabet;
        settings.decoderKey = credentials.publicPem;
        settings.transferTimeoutSeconds = 120;
        manager.setStorageSettings(settings);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString bundle;
    QTcpServer silentStorage;
    gallerytest::CredentialKeyPair credentials;
    GXTemplatesManager manager;
};

} // namespace

// ---- Sizes ------------------------------------------------------------------------

TEST(GXGallerySizesTest, ItemHeaderAndFooterSizes)
{
    using namespace GXGallerySizes;
    const struct
    {
        const char* name;
        QSizeF size;
        QSizeF expected;
    } cases[] = {
        {"recent 800 x 600", recentItemSize(QSizeF(800, 600), false, 2000), QSizeF(800.0 / 600 * 160, 190)},
        {"recent without preview", recentItemSize(std::nullopt, false, 2000), QSizeF(400, 190)},
        {"thumbnail 1000 x 500, fit 200", designItemSize(true, QSizeF(1000, 500), std::nullopt, 200, false, 2000),
         QSizeF(400, 200)},
        {"thumbnail 1000 x 500, no fit", designItemSize(true, QSizeF(1000, 500), std::nullopt, 0, false, 2000),
         QSizeF(400, 200)},
        {"thumbnail in the strip", designItemSize(true, QSizeF(1000, 500), std::nullopt, 200, true, 2000),
         QSizeF(200, 100)},
        {"manifest size", designItemSize(true, std::nullopt, QSizeF(800, 600), 0, false, 2000), QSizeF(320, 240)},
        {"no design identifier", designItemSize(false, QSizeF(1000, 500), std::nullopt, 200, false, 2000),
         QSizeF(400, 160)},
        {"wider than the view", designItemSize(true, QSizeF(2000, 500), std::nullopt, 0, false, 500), QSizeF(500, 125)},
        {"placeholder", kPlaceholderItemSize, QSizeF(142, 72)},
        {"placeholder header", kThinHeaderSize, QSizeF(128, 3)},
        {"placeholder footer", kPlaceholderFooterSize, QSizeF(128, 0)},
        {"set footer", kSetFooterSize, QSizeF(1, 60)},
        {"promo de", promoHeaderSize("de"), QSizeF(736, 336)},
        {"promo es", promoHeaderSize("es"), QSizeF(736, 336)},
        {"promo fr", promoHeaderSize("fr"), QSizeF(736, 336)},
        {"promo en", promoHeaderSize("en"), QSizeF(736, 306)},
        {"promo ja", promoHeaderSize("ja"), QSizeF(736, 306)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_NEAR(entry.size.width(), entry.expected.width(), 0.01);
        EXPECT_NEAR(entry.size.height(), entry.expected.height(), 0.01);
    }
    EXPECT_NEAR(recentItemSize(QSizeF(800, 600), false, 2000).width(), 213.33, 0.01);

    const struct
    {
        bool onDisk;
        bool aiRow;
        double description;
        double height;
    } headers[] = {
        {true, false, 0, 136}, {true, false, 17, 167}, {true, true, 0, 149},
        {false, false, 0, 180}, {false, true, 0, 216}, {false, false, 17, 211},
    };
    for (const auto& header : headers) {
        SCOPED_TRACE(header.height);
        EXPECT_DOUBLE_EQ(setHeaderHeight(header.onDisk, header.aiRow, header.description), header.height);
    }
    EXPECT_EQ(sizeFromString("{640, 480}"), QSizeF(640, 480));
    EXPECT_FALSE(sizeFromString("{nan, 480}"));
    EXPECT_FALSE(sizeFromString("640x480"));
}

// ---- Item state -------------------------------------------------------------------

TEST(GXGalleryItemStateTest, TransientStateAndTwoSectionsOfOneSet)
{
    GXGalleryInstantState state;
    state.setObject(0.5, GXGalleryInstantState::kDownloadingProgress, "set", "a");
    state.setObject(true, GXGalleryInstantState::kStartingProgress, "set", QString());
    state.setObject(7, "TabViewScrollPointIndex 0", QString(), QString());
    EXPECT_DOUBLE_EQ(state.object("set", "a", GXGalleryInstantState::kDownloadingProgress).toDouble(), 0.5);
    EXPECT_TRUE(state.object("set", QString(), GXGalleryInstantState::kStartingProgress).toBool());
    EXPECT_FALSE(state.object("set", "b", GXGalleryInstantState::kDownloadingProgress).isValid());
    // Nothing under the set: the top level's value.
    EXPECT_EQ(state.object("set", QString(), "TabViewScrollPointIndex 0").toInt(), 7);
    state.setObject(QVariant(), GXGalleryInstantState::kDownloadingProgress, "set", "a");
    EXPECT_FALSE(state.object("set", "a", GXGalleryInstantState::kDownloadingProgress).isValid());

    // The same set twice (in another case): the design is looked for in the
    // first, then in the second.
    const QList<QVariantMap> sections = {
        {{"id", "com.x.set.One"}, {"items", QVariantList{QVariantMap{{"id", "A"}}}}},
        {{"id", "COM.X.SET.ONE"}, {"items", QVariantList{QVariantMap{{"id", "B"}}, QVariantMap{{"id", "C"}}}}},
    };
    EXPECT_EQ(galleryIndexPathForDesign(sections, "A", "com.x.set.one"), (GXIndexPath{0, 0}));
    EXPECT_EQ(galleryIndexPathForDesign(sections, "C", "com.x.set.one"), (GXIndexPath{1, 1}));
    EXPECT_EQ(galleryIndexPathForDesign(sections, QString(), "com.x.set.one"), (GXIndexPath{0, 0}));
    EXPECT_FALSE(galleryIndexPathForDesign(sections, "a", "com.x.set.one"));
    EXPECT_FALSE(galleryIndexPathForDesign(sections, "A", "com.x.set.two"));
}

TEST_F(GalleryDesignsTest, TheGridShowsItemsHeadersAndSizesOfTheSet)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    const std::optional<GXIndexPath> red = pathOf(*gallery, "Red", kDesignsTestSet);
    ASSERT_TRUE(red);
    EXPECT_EQ(grid->numberOfItemsInSection(red->section), 4);
    // Red's thumbnail is 400 x 300: 0.4 of it, without a fit height.
    const QSizeF size = gallery->sizeForItem(grid, *red, QSizeF());
    EXPECT_NEAR(size.width(), 160, 0.01);
    EXPECT_NEAR(size.height(), 120, 0.01);
    // The set is on disk: no bar; a one-line description adds its height and 14.
    const QSizeF header = gallery->referenceSizeForHeader(grid, red->section, QSizeF());
    EXPECT_GT(header.height(), 136 + 14);
    EXPECT_NEAR(header.width(), grid->viewport()->width() - 160, 0.01);
    EXPECT_FLOAT_EQ(grid->representedObjectForIdentifier(GXTemplatesCollectionView::identifierForIndexPath({red->section, 0}))
                        .toMap()
                        .value("headerHeight")
                        .toFloat(),
                    float(header.height()));
    EXPECT_EQ(gallery->referenceSizeForFooter(grid, red->section, QSizeF()), QSizeF(1, 60));
    auto* view = qobject_cast<GXTemplateSetHeaderView*>(grid->supplementaryViewAt(GXElementKindSectionHeader, {red->section, 0}));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleTextField()->text(), "Fixture Set");
    EXPECT_EQ(view->descriptionTextField()->text(), "Designs of plain shapes");
    // Laid out at the header's size: below the title, as tall as the header allows.
    EXPECT_EQ(view->descriptionTextField()->geometry(),
              QRect(64, 94, view->width() - 128, view->height() - 104));
    EXPECT_FALSE(view->downloadBarView()->isVisible());
    // Section 0 has no separator line; a later header has one.
    EXPECT_EQ(view->separatorView()->isVisible(), red->section != 0);

    // A cloud set not on disk, with AI styles: the Download All bar and the
    // styles row.
    manager.updateSetProperties({{"title", "Cloud Set"}, {"items", QStringList{"Sky"}}, {"date", 5}, {"ai_styles", 3}},
                                kDesignsTestCloudSet);
    gallery->theSetIDsUpdatedById(kDesignsTestCloudSet);
    ASSERT_TRUE(waitForDesign(*gallery, "Sky", kDesignsTestCloudSet));
    // The grid reloads once the burst of reports is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery->isReloadScheduled(); }, 3000));
    grid->layoutIfNeeded();
    const std::optional<GXIndexPath> sky = pathOf(*gallery, QString(), kDesignsTestCloudSet);
    ASSERT_TRUE(sky);
    const QSizeF cloudHeader = gallery->referenceSizeForHeader(grid, sky->section, QSizeF());
    EXPECT_DOUBLE_EQ(cloudHeader.height(), 216);
    grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({sky->section, 0})->anchorRect.top()));
    auto* cloud = qobject_cast<GXTemplateSetHeaderView*>(grid->supplementaryViewAt(GXElementKindSectionHeader, {sky->section, 0}));
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(cloud->downloadBarView()->isVisible());
    EXPECT_EQ(cloud->downloadAllButton()->text(), "Download All");
    EXPECT_TRUE(cloud->styleCountContainerView()->isVisible());
    EXPECT_EQ(cloud->styleCountTextField()->text(), "+3 Styles");
    EXPECT_EQ(cloud->separatorView()->isVisible(), sky->section != 0);
    // The bar is centred in the header.
    const QRect bar = cloud->downloadBarView()->geometry();
    EXPECT_NEAR(bar.center().x(), cloud->width() / 2.0, 1.0);
    gallery->close();
}

// The window made wider or narrower: the cloud set's header lays its
// Download All bar, description and styles row out at the new width.
TEST_F(GalleryDesignsTest, ACloudSetHeaderFollowsTheWindowsNewWidth)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    ASSERT_NE(designsTestCloudHeader(*gallery), nullptr);
    for (const int width : {1600, 900, 1300}) {
        SCOPED_TRACE(width);
        gallery->resize(width, 800);
        QCoreApplication::processEvents();
        const std::optional<GXIndexPath> sky = pathOf(*gallery, QString(), kDesignsTestCloudSet);
        ASSERT_TRUE(sky);
        grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({sky->section, 0})->anchorRect.top()));
        auto* header = qobject_cast<GXTemplateSetHeaderView*>(grid->supplementaryViewAt(GXElementKindSectionHeader, {sky->section, 0}));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->width(), grid->viewport()->width());
        ASSERT_TRUE(header->downloadBarView()->isVisible());
        EXPECT_NEAR(header->downloadBarView()->geometry().center().x(), header->width() / 2.0, 1.0);
        EXPECT_NEAR(header->styleCountContainerView()->geometry().center().x(), header->width() / 2.0, 1.0);
        EXPECT_EQ(header->descriptionTextField()->geometry().width(), header->width() - 128);
        EXPECT_EQ(header->descriptionTextField()->geometry().height(), header->height() - 183);
        EXPECT_EQ(header->separatorView()->width(), header->width());
    }
    gallery->close();
}

// The info button beside "+3 Styles", clicked: a pop-over below it says
// what the row counts; clicked again, the pop-over closes.
TEST_F(GalleryDesignsTest, TheAIStylesInfoButtonTellsWhatTheRowCounts)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    GXTemplateSetHeaderView* header = designsTestCloudHeader(*gallery);
    ASSERT_NE(header, nullptr);
    QToolButton* info = header->aiInfoButton();
    ASSERT_TRUE(info->isVisible());
    QTest::mouseClick(info, Qt::LeftButton);
    ASSERT_NE(gallery->aiInfoPopover(), nullptr);
    EXPECT_TRUE(gallery->aiInfoPopover()->isVisible());
    EXPECT_EQ(gallery->aiInfoTextField()->text(), "Cloud Set comes with 3 styles for the AI wizard.");
    // The text is drawn: the pop-over's picture holds more than its backdrop.
    const QImage drawn = gallery->aiInfoPopover()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width(); x += 2)
            colours.insert(drawn.pixel(x, y));
    EXPECT_GT(colours.size(), 2);
    // Below the button.
    const QPoint below = info->mapToGlobal(QPoint(info->width() / 2, info->height()));
    EXPECT_GE(gallery->aiInfoPopover()->geometry().top(), below.y());
    // The press selected nothing in the grid.
    EXPECT_FALSE(gallery->collectionView()->activeIndexPath());
    gallery->aiInfoButton(info);
    EXPECT_FALSE(gallery->aiInfoPopover()->isVisible());
    gallery->close();
}

TEST_F(GalleryDesignsTest, TheLoadingListAndTheSpinnerTimer)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    const GXIndexPath red = *pathOf(*gallery, "Red", kDesignsTestSet);
    auto* item = gallery->templateCollectionViewItemAtIndexPath(gallery->collectionView(), red);
    ASSERT_NE(item, nullptr);
    GXPreviewImageView* preview = item->multiImageView();
    // Only this item's indicator counts here (the loading section spins too).
    for (const GXIndexPath& other : QList<GXIndexPath>(gallery->loadingItems()))
        gallery->setLoadingSpinner(false, other);
    // Spinning: listed, the timer runs; one step turns it by 0.01.
    gallery->setLoadingSpinner(true, red);
    EXPECT_TRUE(gallery->isLoadingAnimationRunning());
    EXPECT_TRUE(gallery->loadingItems().contains(red));
    preview->setLoading(true, 0.995);
    gallery->loadingAnimationStep();
    EXPECT_NEAR(preview->loadingPercentage(), 0.005, 1e-6);
    // Determinate: taken off and put back on the list, the timer stops as
    // nothing spins, and the ring shows the reported value however the
    // timer runs.
    gallery->setLoadingPercentage(true, red, 0.25);
    EXPECT_EQ(gallery->loadingItems(), QList<GXIndexPath>({red}));
    EXPECT_FALSE(gallery->isLoadingAnimationRunning());
    EXPECT_FALSE(preview->indeterminate());
    gallery->loadingAnimationStep();
    EXPECT_DOUBLE_EQ(preview->loadingPercentage(), 0.25);
    // Off: off the list, the design's progress forgotten.
    gallery->setInstantStateObject(0.25, "downloadingProgress", kDesignsTestSet, "Red");
    gallery->setLoadingPercentage(false, red, 0);
    EXPECT_TRUE(gallery->loadingItems().isEmpty());
    EXPECT_FALSE(preview->isLoading());
    EXPECT_FALSE(gallery->instantStateObject(kDesignsTestSet, "Red", "downloadingProgress").isValid());

    // A progress report of a design in the grid shows on its item; one of a
    // design elsewhere reloads the gallery, at most once per period.
    gallery->designLoading("Red", kDesignsTestSet, 0.5f);
    EXPECT_TRUE(preview->isLoading());
    EXPECT_DOUBLE_EQ(preview->loadingPercentage(), 0.5);
    const int reloads = gallery->reloadCount();
    for (int i = 0; i < 5; ++i)
        gallery->designLoading("Elsewhere", "com.x.set.Elsewhere", 0.1f * float(i));
    EXPECT_EQ(gallery->reloadCount(), reloads + 1);
    gallery->close();
    EXPECT_TRUE(gallery->loadingItems().isEmpty());
    EXPECT_FALSE(gallery->isLoadingAnimationRunning());
}

// ---- Selection and opening ---------------------------------------------------------

TEST_F(GalleryDesignsTest, DoubleClickCasesOnTheGrid)
{
    GXApplicationUI ui;
    // A cloud set whose design can be downloaded (its storage never
    // answers), and a set whose properties have not come.
    auto gallery = makeGallery(ui);
    manager.updateSetProperties({{"title", "Cloud Set"}, {"items", QStringList{"Sky"}}, {"date", 5}}, kDesignsTestCloudSet);
    gallery->theSetIDsUpdatedById(kDesignsTestCloudSet);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    ASSERT_TRUE(waitForDesign(*gallery, "Sky", kDesignsTestCloudSet));
    // The grid reloads once the burst of reports is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery->isReloadScheduled(); }, 3000));
    useSilentStorage();
    grid->layoutIfNeeded();

    const struct
    {
        const char* name;
        QString design;
        QString set;
        bool confirmed;
        bool downloading;
        int documents; // open afterwards
        bool ring;
    } cases[] = {
        {"released outside", "Red", kDesignsTestSet, false, false, 0, false},
        {"on disk", "Red", kDesignsTestSet, true, false, 1, false},
        {"pressed while downloading", "Sky", kDesignsTestCloudSet, true, true, 1, true},
        {"downloadable", "Sky", kDesignsTestCloudSet, true, false, 1, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::optional<GXIndexPath> path = pathOf(*gallery, entry.design, entry.set);
        ASSERT_TRUE(path);
        grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({path->section, 0})->anchorRect.top()));
        auto* item = gallery->templateCollectionViewItemAtIndexPath(grid, *path);
        ASSERT_NE(item, nullptr);
        if (entry.downloading) {
            item->multiImageView()->setLoading(true, 0.4);
        }
        gallery->collectionViewWillSelectItemsAtIndexPath(grid, *path);
        EXPECT_EQ(item->isSelected(), !entry.downloading);
        gallery->collectionViewDidSelectItems(grid, entry.confirmed, {*path});
        EXPECT_FALSE(item->isSelected() && !entry.downloading);
        EXPECT_EQ(ui.controller().documents().size(), entry.documents);
        EXPECT_EQ(item->multiImageView()->isLoading(), entry.ring);
        if (entry.ring && !entry.downloading) {
            EXPECT_FALSE(item->multiImageView()->indeterminate());
            EXPECT_DOUBLE_EQ(item->multiImageView()->loadingPercentage(), 0);
            ASSERT_TRUE(gallery->activeDownloadTemplateItem());
            EXPECT_EQ(gallery->activeDownloadTemplateItem()->designId, "Sky");
        }
        if (entry.downloading)
            item->multiImageView()->setLoading(false, 0);
    }
    // The on-disk design opened as an untitled document of the design.
    auto* opened = qobject_cast<GX3Document*>(ui.controller().documents().value(0));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->fileURL().isEmpty());
    EXPECT_EQ(opened->size(), QSizeF(400, 300));
    EXPECT_EQ(opened->layers().size(), 1u);
    gallery->close();
}

TEST_F(GalleryDesignsTest, HoverAndTheStripsSingleClick)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    const GXIndexPath red = *pathOf(*gallery, "Red", kDesignsTestSet);
    auto* item = gallery->templateCollectionViewItemAtIndexPath(grid, red);
    ASSERT_NE(item, nullptr);
    gallery->collectionViewDidHighlightItem(grid, true, red);
    EXPECT_TRUE(item->multiImageView()->highlight());
    gallery->collectionViewDidHighlightItem(grid, false, red);
    EXPECT_FALSE(item->multiImageView()->highlight());

    // A strip of the set's designs: a click on its third item makes it the
    // previewed design and shows it with a quarter of its width each side.
    GXTemplatesCollectionView strip;
    strip.setPreviewIndexPath(red);
    auto layout = std::make_shared<GXCollectionViewFlowLayout>();
    layout->scrollDirection = GXCollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout->minimumInteritemSpacing = 10;
    strip.setCollectionViewLayout(layout);
    strip.registerItem(QStringLiteral("CollectionViewItem"), [](QWidget* parent) { return new GXTemplateCollectionViewItem(parent); });
    strip.setDataSource(gallery.get());
    strip.setDelegate(gallery.get());
    strip.resize(1000, 140);
    strip.show();
    strip.reloadData();
    strip.layoutIfNeeded();
    ASSERT_EQ(strip.numberOfSections(), 1);
    ASSERT_EQ(strip.numberOfItemsInSection(0), 4);
    QRectF frame;
    for (const auto& element : strip.layoutElements())
        if (element.isItem() && element.indexPath == GXIndexPath{0, 2})
            frame = element.frame;
    ASSERT_FALSE(frame.isEmpty());
    // The third item half in sight.
    strip.resize(int(frame.center().x()), 140);
    strip.layoutIfNeeded();
    strip.scrollToPoint(QPointF(0, 0));
    ASSERT_NE(strip.itemAtIndexPath({0, 2}), nullptr);
    gallery->collectionViewDidSelectItems(&strip, true, {GXIndexPath{0, 2}});
    EXPECT_EQ(gallery->previewIndexPath(), (GXIndexPath{red.section, 2}));
    const QRectF visible = strip.visibleRect();
    EXPECT_LE(visible.left(), frame.left() - 0.25 * frame.width() + 0.5);
    EXPECT_GE(visible.right(), frame.right() + 0.25 * frame.width() - 0.5);
    // The rule itself, on a wide content: the wanted rectangle comes into sight.
    const QPointF point = GXTemplatesBrowserController::scrollPointToShow(QRectF(500, 0, 100, 100), QRectF(0, 0, 300, 100),
                                                                          QSizeF(2000, 100));
    EXPECT_DOUBLE_EQ(point.x(), 300);
}

// ---- Opening ------------------------------------------------------------------------

TEST(GXGalleryPlacementTest, ADocumentWindowBesideTheGallery)
{
    // The screens' y-up figure.
    const QRectF gallery(100, 50, 1200, 800);
    const QRectF frame = galleryDocumentWindowFrame(QRectF(0, 0, 1440, 875), QSizeF(600, 400), 1.0, gallery);
    EXPECT_DOUBLE_EQ(frame.width(), 864);
    EXPECT_DOUBLE_EQ(frame.height(), 831.25);
    EXPECT_DOUBLE_EQ(frame.x(), 120);
    EXPECT_DOUBLE_EQ(frame.center().y(), gallery.center().y());
    // A wide document: 136 points more than its height at the window width.
    const QRectF wide = galleryDocumentWindowFrame(QRectF(0, 0, 1440, 875), QSizeF(600, 400), 0.5, gallery);
    EXPECT_DOUBLE_EQ(wide.height(), 864 * 0.5 + 136);
    // The minimum height beyond the screen: 0.9 of... the minimum, centred across.
    const QRectF tall = galleryDocumentWindowFrame(QRectF(0, 0, 1000, 500), QSizeF(300, 600), 1.0, gallery);
    EXPECT_DOUBLE_EQ(tall.height(), 600);
    EXPECT_DOUBLE_EQ(tall.width(), 600);
    EXPECT_DOUBLE_EQ(tall.x(), 200);
}

TEST_F(GalleryDesignsTest, OpeningReusesAnUneditedDocumentOfTheSameDesign)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    const GXIndexPath square = *pathOf(*gallery, "Square", kDesignsTestSet);
    gallery->editItemAtIndexPath(square);
    ASSERT_EQ(ui.controller().documents().size(), 1);
    auto* first = qobject_cast<GX3Document*>(ui.controller().documents().first());
    ASSERT_NE(first, nullptr);
    // Units 3 open as 2; the document is untitled, made from the design.
    EXPECT_EQ(first->units(), 2);
    EXPECT_TRUE(first->fileURL().isEmpty());
    EXPECT_EQ(QFileInfo(first->sourceURL()).fileName(), "Square.gyx4");
    EXPECT_FALSE(first->isDocumentEdited());
    GXWindowController* window = ui.windowForDocument(first);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Placed beside the gallery at 0.6 of the screen's width (or the
    // window's minimum).
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->width(), std::max(window->minimumWidth(), int(0.6 * available.width())));
    EXPECT_NEAR(window->x(), gallery->frameGeometry().x() + 20, 4);
    // The resources went to the document's own folder, not the shared one.
    EXPECT_TRUE(first->documentFolder().startsWith(GXWorkspace::getSandboxResourcesPath()));

    gallery->editItemAtIndexPath(square);
    EXPECT_EQ(ui.controller().documents().size(), 1);
    // One edit ends the reuse.
    first->setDocumentSizeWithUndo(QSizeF(320, 320), 2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(first->undoManager()->canUndo());
    gallery->editItemAtIndexPath(square);
    EXPECT_EQ(ui.controller().documents().size(), 2);
    // New Blank makes an empty document and puts the gallery away.
    gallery->newBlankButton()->click();
    EXPECT_EQ(ui.controller().documents().size(), 3);
    EXPECT_FALSE(gallery->isVisible());
}

TEST_F(GalleryDesignsTest, ADamagedDesignShowsTheReadersErrorAndADamagedLayerAWarning)
{
    GXApplicationUI ui;
    ui.setAlertsShown(true);
    auto gallery = makeGallery(ui);
    gallery->editItemAtIndexPath(*pathOf(*gallery, "Broken", kDesignsTestSet));
    EXPECT_TRUE(ui.controller().documents().isEmpty());
    auto* alert = qobject_cast<QMessageBox*>(ui.currentAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("Broken")) << alert->text().toStdString();
    alert->done(0);
    QCoreApplication::processEvents();

    // One layer that cannot be read: the rest opens, with a warning.
    gallery->editItemAtIndexPath(*pathOf(*gallery, "Patched", kDesignsTestSet));
    ASSERT_EQ(ui.controller().documents().size(), 1);
    auto* patched = qobject_cast<GX3Document*>(ui.controller().documents().first());
    EXPECT_EQ(patched->layers().size(), 1u);
    EXPECT_EQ(patched->skippedLayers(), QStringList({"#2"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.currentAlert() != nullptr; }, 2000));
    alert = qobject_cast<QMessageBox*>(ui.currentAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("left out")) << alert->text().toStdString();
    alert->done(0);
    gallery->close();
}

// A design made from a gallery design carries its source before the
// application's AI store meets it, so that the store takes the style preset
// the design holds.
TEST_F(GalleryDesignsTest, AnOpenedDesignBringsItsAIStyleIntoTheStore)
{
    QFile thread(package("Red") + QStringLiteral("/doc.thread"));
    ASSERT_TRUE(thread.open(QIODevice::ReadOnly));
    Result<QVariantMap> archive = GX3Document::parseArchive(thread.readAll());
    thread.close();
    ASSERT_TRUE(archive);
    QVariantMap styled = *archive;
    styled.insert(GX3Document::key_aiParams,
                  QVariantMap{{GX3Document::key_params, QVariantMap{{GX3Document::key_styleName, "Chalk Glow"}}},
                              {GX3Document::key_aiStyle, QVariantMap{{"version", 2}, {"prompt", "chalk on slate"}}}});
    const Result<QByteArray> written = PropertyList::writeXml(styled);
    ASSERT_TRUE(written);
    ASSERT_TRUE(thread.open(QIODevice::WriteOnly | QIODevice::Truncate));
    thread.write(*written);
    thread.close();

    GXApplicationUI ui;
    ASSERT_NE(ui.aiStore(), nullptr);
    EXPECT_FALSE(ui.aiStore()->aiStyles().contains("Chalk Glow"));
    auto gallery = makeGallery(ui);
    gallery->editItemAtIndexPath(*pathOf(*gallery, "Red", kDesignsTestSet));
    ASSERT_EQ(ui.controller().documents().size(), 1);
    auto* opened = qobject_cast<GX3Document*>(ui.controller().documents().first());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(QFileInfo(opened->sourceURL()).fileName(), "Red.gyx4");
    EXPECT_EQ(opened->aiStore(), ui.aiStore());
    const QVariantMap style = ui.aiStore()->aiStyles().value("Chalk Glow").toMap();
    EXPECT_EQ(style.value("prompt").toString(), "chalk on slate");
    // The set's folder is where the preset came from.
    EXPECT_EQ(style.value("folderID").toString(), "Fixture");
    gallery->close();
}

// A cloud set the catalogue already holds when the gallery is made shows
// at once, without waiting for a report of the catalogue.
TEST_F(GalleryDesignsTest, ACloudSetAlreadyInTheCatalogueShowsWhenTheGalleryIsMade)
{
    // Listed and described on an earlier run: its manifest is in the cache.
    const QString cached = GXWorkspace::pathToSetInCache(kDesignsTestCloudSet);
    ASSERT_TRUE(QDir().mkpath(cached));
    ASSERT_TRUE(PropertyList::writeFile(cached + QStringLiteral("/Design.plist"),
                                        QVariantMap{{"title", "Cloud Set"}, {"items", QStringList{"Sky", "Rain"}}, {"date", 5}},
                                        PropertyList::Format::Xml));
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    // Its designs, not a placeholder of the set.
    EXPECT_TRUE(gallery->indexPathForDesignID("Sky", kDesignsTestCloudSet).has_value());
    EXPECT_TRUE(gallery->indexPathForDesignID("Rain", kDesignsTestCloudSet).has_value());
    gallery->close();
}

// Shown from the application's gallery command, the gallery asks for the
// collection's version once it is on screen; the application's later call
// reaches the same check.
TEST_F(GalleryDesignsTest, ShowingTheGalleryStartsTheVersionCheck)
{
    struct DesignsTestVersionCatalog : GXGalleryVersionCatalog
    {
        void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) override
        {
            ++asked;
            galleryShown = gallery && gallery->isVisible();
            completion(std::nullopt);
        }
        void updateDesignCollection(std::function<void()> completion) override { completion(); }
        bool firstLaunch() const override { return false; }
        bool hasSet(const QString&) const override { return false; }
        QWidget* gallery = nullptr;
        int asked = 0;
        bool galleryShown = false;
    } catalog;
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->newsPrompts(), ui.galleryNewsPrompts());
    catalog.gallery = gallery;
    GXGalleryNewsPrompts prompts(*gallery, gallery, catalog, [] {}, [] { return nullptr; });
    gallery->setNewsPrompts(&prompts);
    ui.controller().templatesBrowser(0);
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_EQ(catalog.asked, 1);
    EXPECT_TRUE(catalog.galleryShown);
    // No version came: the next call asks again.
    gallery->checkVersionsUpdate();
    EXPECT_EQ(catalog.asked, 2);
    gallery->close();
    gallery->setNewsPrompts(ui.galleryNewsPrompts());
}

// A document controller that cannot make the document: its error shows and
// nothing opens.
TEST_F(GalleryDesignsTest, AControllerThatMakesNoDocumentShowsItsErrorAndOpensNothing)
{
    struct DesignsTestNoDocumentController : DocumentController
    {
        std::unique_ptr<Document> makeDocumentOfType(const QString&) override { return nullptr; }
    } controller;
    struct DesignsTestErrorDelegate : DocumentControllerDelegate
    {
        CloseAnswer shouldCloseEditedDocument(Document*) override { return CloseAnswer::Cancel; }
        QString savePathForDocument(Document*, Document::SaveOperation, QString*) override { return QString(); }
        void presentError(const QString& message) override { messages << message; }
        QStringList messages;
    } delegate;
    controller.setDelegate(&delegate);
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    gallery->setDocumentController(&controller);
    const GXIndexPath red = *pathOf(*gallery, "Red", kDesignsTestSet);
    gallery->editItemAtIndexPath(red);
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(ui.controller().documents().isEmpty());
    ASSERT_EQ(delegate.messages.size(), 1);
    EXPECT_TRUE(delegate.messages.first().contains(GXTemplatesBrowserController::kDocumentType))
        << delegate.messages.first().toStdString();
    // Its item shows no indicator afterwards.
    EXPECT_FALSE(gallery->loadingItems().contains(red));
    gallery->close();
}

TEST_F(GalleryDesignsTest, TheRememberedDownload)
{
    GXApplicationUI ui;
    auto gallery = makeGallery(ui);
    manager.updateSetProperties({{"title", "Cloud Set"}, {"items", QStringList{"Sky", "Rain"}}, {"date", 5}},
                                kDesignsTestCloudSet);
    gallery->theSetIDsUpdatedById(kDesignsTestCloudSet);
    GXTemplatesCollectionView* grid = gallery->collectionView();
    ASSERT_TRUE(waitForDesign(*gallery, "Rain", kDesignsTestCloudSet));
    useSilentStorage();
    grid->layoutIfNeeded();
    const QString cache = GXWorkspace::pathToSetInCache(kDesignsTestCloudSet);
    ASSERT_FALSE(cache.isEmpty());
    // A download completes: the design's package is in the cache.
    auto complete = [&](const char* design) {
        const QString path = cache + QLatin1Char('/') + QLatin1String(design) + QStringLiteral(".gyx4");
        QDir().mkpath(cache);
        EXPECT_TRUE(designsTestWritePackage(path, QSizeF(300, 300), 2));
        gallery->designIsLoaded(QLatin1String(design), kDesignsTestCloudSet, path, std::nullopt);
    };
    auto forget = [&](const char* design) {
        QDir(cache + QLatin1Char('/') + QLatin1String(design) + QStringLiteral(".gyx4")).removeRecursively();
    };
    const GXIndexPath sky = *pathOf(*gallery, "Sky", kDesignsTestCloudSet);
    const GXIndexPath rain = *pathOf(*gallery, "Rain", kDesignsTestCloudSet);
    grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({sky.section, 0})->anchorRect.top()));

    // The Download button: downloaded, never opened.
    auto* item = gallery->templateCollectionViewItemAtIndexPath(grid, sky);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->multiImageView()->downloadButton(), nullptr);
    item->multiImageView()->downloadButton()->click();
    EXPECT_TRUE(item->multiImageView()->isLoading());
    EXPECT_FALSE(gallery->activeDownloadTemplateItem());
    complete("Sky");
    EXPECT_TRUE(ui.controller().documents().isEmpty());
    forget("Sky");

    // Two requests: only the first is remembered and opens.
    EXPECT_TRUE(gallery->downloadItemAtIndexPath(sky));
    EXPECT_TRUE(gallery->downloadItemAtIndexPath(rain));
    ASSERT_TRUE(gallery->activeDownloadTemplateItem());
    EXPECT_EQ(gallery->activeDownloadTemplateItem()->designId, "Sky");
    complete("Sky");
    ASSERT_EQ(ui.controller().documents().size(), 1);
    EXPECT_EQ(QFileInfo(qobject_cast<GX3Document*>(ui.controller().documents().first())->sourceURL()).fileName(),
              "Sky.gyx4");
    complete("Rain");
    EXPECT_EQ(ui.controller().documents().size(), 1);
    forget("Sky");
    forget("Rain");

    // Scrolled out of sight before it completes: nothing opens.
    gallery->resize(1200, 300);
    grid->layoutIfNeeded();
    EXPECT_TRUE(gallery->downloadItemAtIndexPath(sky));
    grid->scrollToPoint(QPointF(0, 0));
    if (grid->itemAtIndexPath(sky))
        grid->scrollToPoint(QPointF(0, grid->contentSize().height()));
    ASSERT_EQ(grid->itemAtIndexPath(sky), nullptr);
    complete("Sky");
    EXPECT_EQ(ui.controller().documents().size(), 1);
    EXPECT_FALSE(gallery->activeDownloadTemplateItem());

    // Download All fetches the designs of the set not yet on disk.
    gallery->resize(1200, 800);
    grid->layoutIfNeeded();
    grid->scrollToPoint(QPointF(0, grid->anchorDictForIndexPath({rain.section, 0})->anchorRect.top()));
    auto* header =
        qobject_cast<GXTemplateSetHeaderView*>(grid->supplementaryViewAt(GXElementKindSectionHeader, {rain.section, 0}));
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->downloadBarView()->isVisible());
    header->downloadAllButton()->click();
    EXPECT_DOUBLE_EQ(gallery->instantStateObject(kDesignsTestCloudSet, "Rain", "downloadingProgress").toDouble(), 0);
    EXPECT_TRUE(gallery->instantStateObject(kDesignsTestCloudSet, "Rain", "downloadingProgress").isValid());
    auto* rainItem = gallery->templateCollectionViewItemAtIndexPath(grid, rain);
    ASSERT_NE(rainItem, nullptr);
    EXPECT_TRUE(rainItem->multiImageView()->isLoading());
    gallery->close();
}

TEST_F(GalleryDesignsTest, RecentOpensTheSavedDocumentAndCancelCloses)
{
    const QString saved = folder.filePath(QStringLiteral("Saved.gyx4"));
    ASSERT_TRUE(designsTestWritePackage(saved, QSizeF(250, 250), 2));
    GXApplicationUI ui;
    GXTemplatesBrowserController gallery(manager, [saved] { return QStringList{saved}; });
    gallery.setDocumentController(&ui.controller());
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    gallery.changeCatalogKindWithTag(GXTemplatesBrowserController::kKindRecent);
    ASSERT_TRUE(gallery.isRecentTabViewSelected());
    gallery.collectionView()->layoutIfNeeded();
    ASSERT_EQ(gallery.collectionView()->numberOfItemsInSection(0), 1);
    gallery.editItemAtIndexPath({0, 0});
    ASSERT_EQ(ui.controller().documents().size(), 1);
    EXPECT_EQ(QFileInfo(ui.controller().documents().first()->fileURL()).canonicalFilePath(),
              QFileInfo(saved).canonicalFilePath());
    // Chosen again: the open document comes forward.
    gallery.editItemAtIndexPath({0, 0});
    EXPECT_EQ(ui.controller().documents().size(), 1);
    gallery.cancelButton();
    EXPECT_FALSE(gallery.isVisible());
}
