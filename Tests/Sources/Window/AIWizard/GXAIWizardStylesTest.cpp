// The wizard's AI style presets without the application: the style picture
// and the browser's items (an undecodable picture shows the application
// icon), choosing a preset with and without generation values, the style
// check box, the browser's sections, sizes and clicks, and in the in-house
// window the styles pop-up, the style picture from a file and saving a
// preset with its version.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/AIWizardTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXAIWizardStylesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        styleDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("styles.conf")));
        store = std::make_unique<GXAIStore>(GXAIServiceSettings(), *styleDefaults,
                                            folder.filePath(QStringLiteral("AI Styles")));
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(400, 400));
        document->addLayer(core3test::rectangleLayer(QRectF(10, 10, 200, 200)));
        document->setAIStore(store.get());
    }
    void TearDown() override
    {
        document.reset();
        store.reset();
        GXWorkspace::setLocations({});
    }

    static QByteArray stylesTestPng(const QColor& color, const QSize& size = QSize(40, 20))
    {
        return aiwizardtest::pngOfColor(color, size);
    }

    void addStylesTestPreset(const QString& name, const QByteArray& picture, const QVariantMap& properties = {})
    {
        QVariantMap record{{QStringLiteral("version"), 1},
                           {QStringLiteral("prompt"), name + QStringLiteral(" prompt")},
                           {QStringLiteral("imageData"), picture}};
        if (!properties.isEmpty())
            record.insert(QStringLiteral("properties"), properties);
        ASSERT_TRUE(store->addAIStyle(record, name, true));
    }

    GXAIPropertyStorage* normalSet() const { return document->aiProperties(1); }
    GXAIPropertyStorage* masterSet() const { return document->aiProperties(2); }

    // The in-house window outside the in-house mode refuses to show, but
    // has taken the document.
    std::unique_ptr<GXAIWizardWindow> stylesTestMasterWizard()
    {
        auto wizard = std::make_unique<GXAIWizardWindow>(GXAIWizardWindow::AIWizardMasterWindow);
        EXPECT_EQ(wizard->showDialog(document.get(), nullptr), -1000);
        return wizard;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<UserDefaults> styleDefaults;
    std::unique_ptr<GXAIStore> store;
    std::unique_ptr<GX3Document> document;
};

QImage stylesTestPixels(const Image& picture)
{
    return picture.toQImage().convertToFormat(QImage::Format_ARGB32);
}

QColor stylesTestCentre(const Image& picture)
{
    const QImage pixels = stylesTestPixels(picture);
    return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
}

} // namespace

// A preset whose picture cannot be decoded shows the application icon, in
// the browser and in the style picture.
TEST_F(GXAIWizardStylesTest, UndecodablePictureShowsTheApplicationIcon)
{
    addStylesTestPreset(QStringLiteral("Broken"), QByteArray("not a picture"));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);

    const Image icon = GXAIWizardWindow::stylePictureFromData(QByteArray());
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(stylesTestPixels(GXAIWizardWindow::stylePictureFromData(QByteArray("garbage"))), stylesTestPixels(icon));

    std::unique_ptr<GXTextureBrowserCollectionViewItem> item(wizard.styleItemForIndexPath(0, 0));
    EXPECT_EQ(item->imageView()->image().convertToFormat(QImage::Format_ARGB32), stylesTestPixels(icon));
    EXPECT_EQ(item->textField()->text(), QStringLiteral("Broken"));

    wizard.chooseStyle(QStringLiteral("Broken"));
    const Image fitted = ImageAdditions::imageWithSize(icon, QSizeF(70, 70), 16);
    EXPECT_EQ(stylesTestPixels(wizard.aiStyleImageView()->image()), stylesTestPixels(fitted));
    EXPECT_EQ(wizard.aiStyleImageView()->image().size(), QSizeF(70, 70));
}

// Choosing a preset takes its generation values: names not in the tables
// give 0; a preset without values changes only the name and style use.
TEST_F(GXAIWizardStylesTest, ChoosingAPresetTakesItsValues)
{
    const QStringList samplers = GXAIPropertyStorage::aiSamplersArray(3);
    const QStringList schedulers = GXAIPropertyStorage::aiSchedulersArray();
    ASSERT_GT(samplers.size(), 2);
    ASSERT_GT(schedulers.size(), 1);
    const struct
    {
        QVariantMap properties;
        qulonglong sampler;
        qulonglong scheduler;
        int steps;
        double guidance;
    } cases[] = {
        {{{QStringLiteral("sampler_name_new"), samplers.at(2)},
          {QStringLiteral("scheduler_name"), schedulers.at(1)},
          {QStringLiteral("sampling_steps"), 33},
          {QStringLiteral("guidance_scale"), 6.5}},
         2, 1, 33, 6.5},
        {{{QStringLiteral("sampler_name_new"), QStringLiteral("NO_SUCH_SAMPLER")},
          {QStringLiteral("scheduler_name"), QStringLiteral("no such scheduler")}},
         0, 0, 20, 4.0},
        {{}, 4, 3, 20, 4.0},
    };
    for (const auto& entry : cases) {
        const QString name = QStringLiteral("Preset %1").arg(&entry - cases);
        addStylesTestPreset(name, stylesTestPng(Qt::red), entry.properties);
        GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
        ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);
        GXAIPropertyStorage* set = normalSet();
        set->setAiSamplerIndexNew(4);
        set->setAiSchedulerIndex(3);
        set->setAiSamplingSteps(20);
        set->setAiParam1(4.0);
        set->setAiUseStyle(false);
        wizard.chooseStyle(name);
        EXPECT_EQ(set->aiSamplerIndexNew(), entry.sampler) << name.toStdString();
        EXPECT_EQ(set->aiSchedulerIndex(), entry.scheduler) << name.toStdString();
        EXPECT_EQ(set->aiSamplingSteps(), entry.steps) << name.toStdString();
        EXPECT_DOUBLE_EQ(set->aiParam1(), entry.guidance) << name.toStdString();
        EXPECT_EQ(set->aiStyleName(), name);
        EXPECT_TRUE(set->aiUseStyle());
        EXPECT_TRUE(wizard.aiStyleCheckButton()->isChecked());
        EXPECT_TRUE(wizard.aiStyleImageView()->isEnabled());
        EXPECT_EQ(stylesTestCentre(wizard.aiStyleImageView()->image()), QColor(Qt::red));
    }
}

// The check box switched on with no preset named: the first preset without
// regard to case, or the browser when there are none.
TEST_F(GXAIWizardStylesTest, CheckBoxWithAndWithoutPresets)
{
    {
        GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
        ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);
        EXPECT_FALSE(wizard.aiStyleImageView()->isEnabled());
        wizard.aiStyleCheckButton()->click();
        EXPECT_TRUE(normalSet()->aiUseStyle());
        EXPECT_TRUE(normalSet()->aiStyleName().isEmpty());
        EXPECT_TRUE(wizard.isStyleBrowserShown());
        // Only the help tile.
        EXPECT_EQ(wizard.aiStyleCollectionView()->model()->rowCount(), 2);
        wizard.toggleAiStyleBrowserPanel(wizard.aiStyleImageView());
        EXPECT_FALSE(wizard.isStyleBrowserShown());
        // Off again (a gesture of its own), undone in the wizard.
        QCoreApplication::processEvents();
        wizard.aiStyleCheckButton()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(normalSet()->aiUseStyle());
        wizard.undo();
        EXPECT_TRUE(normalSet()->aiUseStyle());
        EXPECT_TRUE(wizard.aiStyleCheckButton()->isChecked());
        wizard.close();
    }
    normalSet()->setAiUseStyle(false);
    addStylesTestPreset(QStringLiteral("beta"), stylesTestPng(Qt::green));
    addStylesTestPreset(QStringLiteral("Gamma"), stylesTestPng(Qt::blue));
    addStylesTestPreset(QStringLiteral("alpha"), stylesTestPng(Qt::red));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);
    EXPECT_EQ(wizard.aiStylesArray(),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
    wizard.aiStyleCheckButton()->click();
    EXPECT_EQ(normalSet()->aiStyleName(), QStringLiteral("alpha"));
    EXPECT_TRUE(normalSet()->aiUseStyle());
    EXPECT_FALSE(wizard.isStyleBrowserShown());
    EXPECT_TRUE(wizard.aiStyleImageView()->isEnabled());
}

// The browser's sections, item sizes, footers and items; a click on a
// preset chooses it, one on the help tile opens the help page and closes
// the browser; the chosen preset is scrolled into view.
TEST_F(GXAIWizardStylesTest, BrowserSectionsSizesAndClicks)
{
    for (int i = 0; i < 30; ++i)
        addStylesTestPreset(QStringLiteral("Style %1").arg(i, 2, 10, QLatin1Char('0')),
                            stylesTestPng(QColor(i * 8, 90, 160)));
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    QList<QUrl> opened;
    wizard.setStyleHelpOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);

    EXPECT_EQ(wizard.numberOfStyleSections(), 2);
    EXPECT_EQ(wizard.numberOfStyleItemsInSection(0), 30);
    EXPECT_EQ(wizard.numberOfStyleItemsInSection(1), 1);
    EXPECT_EQ(wizard.numberOfStyleItemsInSection(2), 0);
    EXPECT_EQ(GXAIWizardWindow::styleItemSize(0), QSizeF(90, 103));
    EXPECT_EQ(GXAIWizardWindow::styleItemSize(1), QSizeF(196, 48));
    EXPECT_EQ(GXAIWizardWindow::styleFooterSize(0), QSizeF(0, 0));
    EXPECT_EQ(GXAIWizardWindow::styleFooterSize(1), QSizeF(128, 24));

    const QImage tile = GXAIWizardWindow::styleHelpTilePicture();
    EXPECT_EQ(tile.deviceIndependentSize(), QSizeF(196, 48));
    // Transparent outside the rounded corners, filled in the middle.
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tile.pixelColor(tile.width() / 2, 2).alpha(), 255);
    std::unique_ptr<GXTextureBrowserCollectionViewItem> help(wizard.styleItemForIndexPath(1, 0));
    EXPECT_TRUE(help->imageOnly());
    EXPECT_TRUE(help->textField()->text().isEmpty());
    std::unique_ptr<GXTextureBrowserCollectionViewItem> past(wizard.styleItemForIndexPath(0, 30));
    EXPECT_TRUE(past->textField()->text().isEmpty());
    EXPECT_TRUE(past->imageView()->image().isNull());

    // The last preset chosen, the browser opened: it is in view.
    normalSet()->setAiUseStyle(true);
    wizard.chooseStyle(QStringLiteral("Style 29"));
    wizard.toggleAiStyleBrowserPanel(wizard.aiStyleImageView());
    ASSERT_TRUE(wizard.isStyleBrowserShown());
    GXCollectionView* view = wizard.aiStyleCollectionView();
    // 30 presets, the section break, the help tile and its footer.
    ASSERT_EQ(view->model()->rowCount(), 33);
    QTest::qWait(20);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->model()->index(29, 0))));
    const QRect last = view->visualRect(view->model()->index(29, 0));
    const QRect tileRect = view->visualRect(view->model()->index(31, 0));
    EXPECT_EQ(last.size(), QSize(90, 103));
    EXPECT_EQ(tileRect.size(), QSize(196, 48));
    EXPECT_GE(tileRect.top(), last.bottom());
    auto* chosen = qobject_cast<GXTextureBrowserCollectionViewItem*>(view->indexWidget(view->model()->index(29, 0)));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->textField()->text(), QStringLiteral("Style 29"));
    EXPECT_TRUE(chosen->textField()->isSelected());

    // A click on another preset chooses it.
    view->scrollTo(view->model()->index(27, 0));
    QTest::qWait(20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(27, 0)).center());
    EXPECT_EQ(normalSet()->aiStyleName(), QStringLiteral("Style 27"));
    EXPECT_TRUE(wizard.isStyleBrowserShown());

    // The help tile: the local page, and the browser closes.
    view->scrollTo(view->model()->index(31, 0));
    QTest::qWait(20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(31, 0)).center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().toLocalFile().endsWith(GXAIWizardWindow::styleHelpPage));
    EXPECT_TRUE(QFileInfo::exists(opened.first().toLocalFile()));
    EXPECT_FALSE(wizard.isStyleBrowserShown());
}

// The in-house styles pop-up: "New Style", a separator, the presets with
// pictures 64 points high; a name the store does not hold selects "New
// Style"; choosing in it takes or clears the preset.
TEST_F(GXAIWizardStylesTest, StylesPopUpOfTheInHouseWindow)
{
    addStylesTestPreset(QStringLiteral("Wide"), stylesTestPng(Qt::red, QSize(80, 20)));
    addStylesTestPreset(QStringLiteral("broken"), QByteArray("xx"));
    masterSet()->setAiStyleName(QStringLiteral("Unknown"));
    std::unique_ptr<GXAIWizardWindow> wizard = stylesTestMasterWizard();
    wizard->fillAiSTylesPopUpButton();
    QComboBox* popUp = wizard->aiStylesPopUpButton();
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->count(), 4);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("New Style"));
    EXPECT_EQ(popUp->itemData(0).toInt(), 100);
    EXPECT_EQ(popUp->itemText(2), QStringLiteral("broken"));
    EXPECT_EQ(popUp->itemText(3), QStringLiteral("Wide"));
    EXPECT_EQ(popUp->currentIndex(), 0);
    const QSize wide = popUp->itemIcon(3).availableSizes().value(0);
    EXPECT_EQ(wide.height(), 64);
    EXPECT_EQ(wide.width(), 256);

    wizard->aiStyleChoosePopUpButton(0, QStringLiteral("Wide"));
    EXPECT_EQ(masterSet()->aiStyleName(), QStringLiteral("Wide"));
    EXPECT_TRUE(masterSet()->aiUseStyle());
    EXPECT_EQ(wizard->aiStylePrompt(), QStringLiteral("Wide prompt"));
    EXPECT_EQ(wizard->aiStylePromptTextField()->text(), QStringLiteral("Wide prompt"));
    EXPECT_FALSE(wizard->aiStyleImageView()->image().isNull());
    wizard->fillAiSTylesPopUpButton();
    EXPECT_EQ(popUp->currentIndex(), 3);

    wizard->aiStyleChoosePopUpButton(100, QStringLiteral("New Style"));
    EXPECT_TRUE(masterSet()->aiStyleName().isEmpty());
    EXPECT_FALSE(masterSet()->aiUseStyle());
    EXPECT_TRUE(wizard->aiStylePrompt().isEmpty());
    EXPECT_TRUE(wizard->aiStyleImageView()->image().isNull());
}

// Saving under one name twice gives versions 1 and 2 with the generation
// values; an empty style prompt then removes the preset; an empty name
// stores nothing.
TEST_F(GXAIWizardStylesTest, SavingAPresetCountsItsVersion)
{
    const QString picturePath = folder.filePath(QStringLiteral("gilded.png"));
    {
        QImage picture(320, 160, QImage::Format_ARGB32);
        picture.fill(QColor(200, 160, 40));
        ASSERT_TRUE(picture.save(picturePath));
    }
    std::unique_ptr<GXAIWizardWindow> wizard = stylesTestMasterWizard();
    QString chosenFile = picturePath;
    wizard->setStylePictureFileChooser([&chosenFile] { return chosenFile; });
    GXAIPropertyStorage* set = masterSet();
    set->setAiSamplerIndexNew(1);
    set->setAiSchedulerIndex(2);
    set->setAiSamplingSteps(18);
    set->setAiParam1(3.5);

    // No picture: no record.
    EXPECT_TRUE(wizard->aiStyleDictVersion(1, true).isEmpty());
    wizard->showAiStyleChoosePreviewPanel();
    EXPECT_TRUE(set->aiUseStyle());
    ASSERT_FALSE(wizard->aiStyleImageView()->image().isNull());
    // No prompt: no record.
    EXPECT_TRUE(wizard->aiStyleDictVersion(1, true).isEmpty());

    QTest::keyClicks(wizard->aiStylePromptTextField(), QStringLiteral("gold leaf"));
    EXPECT_EQ(wizard->aiStylePrompt(), QStringLiteral("gold leaf"));
    const QVariantMap plain = wizard->aiStyleDictVersion(7, false);
    EXPECT_FALSE(plain.contains(QStringLiteral("properties")));
    EXPECT_EQ(plain.value(QStringLiteral("version")).toULongLong(), 7u);

    // An empty name beeps and stores nothing.
    wizard->aiStyleSaveButton();
    EXPECT_TRUE(store->aiStyles().isEmpty());

    wizard->aiStyleNameTextField()->setText(QStringLiteral("Gilded"));
    wizard->aiStyleSaveButton();
    QVariantMap record = store->aiStyles().value(QStringLiteral("Gilded")).toMap();
    EXPECT_EQ(record.value(QStringLiteral("version")).toULongLong(), 1u);
    EXPECT_EQ(record.value(QStringLiteral("prompt")).toString(), QStringLiteral("gold leaf"));
    const QVariantMap properties = record.value(QStringLiteral("properties")).toMap();
    EXPECT_EQ(properties.value(QStringLiteral("sampler_name_new")).toString(),
              GXAIPropertyStorage::aiSamplersArray(3).at(1));
    EXPECT_EQ(properties.value(QStringLiteral("scheduler_name")).toString(),
              GXAIPropertyStorage::aiSchedulersArray().at(2));
    EXPECT_EQ(properties.value(QStringLiteral("sampling_steps")).toInt(), 18);
    EXPECT_DOUBLE_EQ(properties.value(QStringLiteral("guidance_scale")).toDouble(), 3.5);
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(record.value(QStringLiteral("imageData")).toByteArray(), "PNG"));
    EXPECT_EQ(stored.size(), QSize(160, 80));
    EXPECT_EQ(wizard->aiStylesPopUpButton()->count(), 3);

    wizard->aiStyleSaveButton();
    record = store->aiStyles().value(QStringLiteral("Gilded")).toMap();
    EXPECT_EQ(record.value(QStringLiteral("version")).toULongLong(), 2u);

    // An empty style prompt removes the preset and clears the choice.
    wizard->aiStyleChoosePopUpButton(0, QStringLiteral("Gilded"));
    EXPECT_EQ(set->aiStyleName(), QStringLiteral("Gilded"));
    wizard->aiStylePromptTextField()->selectAll();
    QTest::keyClick(wizard->aiStylePromptTextField(), Qt::Key_Backspace);
    EXPECT_TRUE(wizard->aiStylePrompt().isEmpty());
    wizard->aiStyleSaveButton();
    EXPECT_FALSE(store->aiStyles().contains(QStringLiteral("Gilded")));
    EXPECT_EQ(wizard->aiStylesPopUpButton()->count(), 2);
    EXPECT_EQ(wizard->aiStylesPopUpButton()->currentIndex(), 0);
    EXPECT_TRUE(set->aiStyleName().isEmpty());
    EXPECT_FALSE(set->aiUseStyle());
    EXPECT_TRUE(wizard->aiStyleImageView()->image().isNull());

    // Cancel in the file panel removes the picture and turns style use off;
    // an unreadable file changes nothing.
    wizard->showAiStyleChoosePreviewPanel();
    ASSERT_FALSE(wizard->aiStyleImageView()->image().isNull());
    chosenFile = folder.filePath(QStringLiteral("missing.png"));
    wizard->showAiStyleChoosePreviewPanel();
    EXPECT_FALSE(wizard->aiStyleImageView()->image().isNull());
    EXPECT_TRUE(set->aiUseStyle());
    chosenFile.clear();
    wizard->showAiStyleChoosePreviewPanel();
    EXPECT_TRUE(wizard->aiStyleImageView()->image().isNull());
    EXPECT_FALSE(set->aiUseStyle());
}

// Opening the wizard shows the named preset's prompt and picture.
TEST_F(GXAIWizardStylesTest, OpeningShowsTheNamedPreset)
{
    addStylesTestPreset(QStringLiteral("Blue"), stylesTestPng(Qt::blue));
    normalSet()->setAiStyleName(QStringLiteral("Blue"));
    normalSet()->setAiUseStyle(true);
    GXAIWizardWindow wizard(GXAIWizardWindow::AIWizardWindow);
    ASSERT_EQ(wizard.showDialog(document.get(), nullptr), 1);
    EXPECT_EQ(wizard.aiStylePrompt(), QStringLiteral("Blue prompt"));
    EXPECT_TRUE(wizard.aiStyleCheckButton()->isChecked());
    EXPECT_EQ(stylesTestCentre(wizard.aiStyleImageView()->image()), QColor(Qt::blue));

    // A refresh for a name the store does not hold: no prompt, the icon.
    normalSet()->setAiStyleName(QStringLiteral("Gone"));
    wizard.refreshStylePicture();
    EXPECT_TRUE(wizard.aiStylePrompt().isEmpty());
    const Image icon = ImageAdditions::imageWithSize(GXAIWizardWindow::stylePictureFromData({}), QSizeF(70, 70), 16);
    EXPECT_EQ(stylesTestPixels(wizard.aiStyleImageView()->image()), stylesTestPixels(icon));
}
