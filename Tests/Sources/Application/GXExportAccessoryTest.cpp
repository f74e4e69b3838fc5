// The save panel's export accessory: formats with their types, the panel
// restricted to the chosen extension, the options of each format, the size
// in units with its limits, the transparency boxes, the AI wizard's variant.
#include "Sources/Application/GXExportAccessory.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the export accessory against a file dialog and a document that are shared by the
// accessories of one test. Preparing an accessory fills the format popup and sets the panel's
// filter; choosing a format then writes to the document, the panel and the preferences at once.
// Values such as resolution, units and TIFF compression are read from the workspace after
// exportOK. Several tests therefore build a second accessory to see what the first one left
// behind. The workspace must point at the temporary defaults before an accessory is built, and
// each accessory must go before the panel and the document.
class GXExportAccessoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A defaults file in a new folder for each test, so the starting values, such as PDF as
        // format and 86 as JPEG quality, don't depend on earlier runs.
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = folder.path();
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
        // Unit 3 is points. At 72 to the inch the page is 7.5 x 4.17 in, and its height is 5/9 of
        // its width.
        document.setSizeUnits(QSizeF(540, 300), 3);
        // Qt's own dialog is used, so that the filters and suffix read back don't depend on the
        // platform's native panel.
        panel.setOption(QFileDialog::DontUseNativeDialog);
    }
    // Drops the raw pointer to defaults while the object still exists; the members are destroyed
    // after this.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The accessory of a fresh export panel with a format chosen.
    std::unique_ptr<GXExportAccessory> exportAccessoryFor(const QString& type)
    {
        // The accessory gets plain pointers to the fixture's document and panel, so the caller
        // must let it go before the fixture ends.
        auto accessory = std::make_unique<GXExportAccessory>(&document, &panel);
        accessory->prepareExportSavePanel(&panel, false);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which doesn't compile
        // in a function that returns one.
        EXPECT_TRUE(accessory->selectExportType(type));
        return accessory;
    }

    // Types into a size field as a person would and leaves it.
    static void exportAccessoryType(QLineEdit* field, const QString& text)
    {
        // Selecting first makes the keys replace the old number instead of adding to it. No focus
        // change takes place here, so the end of editing is signalled by hand.
        field->selectAll();
        QTest::keyClicks(field, text);
        emit field->editingFinished();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    GX3Document document;
    QFileDialog panel;
};

} // namespace

TEST_F(GXExportAccessoryTest, FormatsRestrictThePanelAndTheChoiceIsKept)
{
    using namespace GX3DocumentExport;
    {
        // The inner scope destroys this accessory before the next one is built, so the choice can
        // carry over only through what was stored. exportOK is not called: choosing the format is
        // enough.
        GXExportAccessory accessory(&document, &panel);
        accessory.prepareExportSavePanel(&panel, false);
        ASSERT_EQ(accessory.savePopup()->count(), 5);
        // The order matters because the preference stores a row, not a type: PDF is 0 and TIFF is
        // 1, the value checked at the end.
        const QStringList types = {typePDF, typeTIFF, typeJPEG, typePNG, typeGIF};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(accessory.savePopup()->itemData(i).toString(), types[i]);
        EXPECT_EQ(accessory.exportType(), typePDF);
        EXPECT_EQ(panel.nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        EXPECT_FALSE(accessory.exportFolderModeButton()->isChecked());

        ASSERT_TRUE(accessory.selectExportType(typeTIFF));
        EXPECT_EQ(document.exportDocumentType(), typeTIFF);
        EXPECT_EQ(panel.nameFilters(), QStringList{QStringLiteral("TIFF (*.tiff)")});
        EXPECT_EQ(panel.defaultSuffix(), QStringLiteral("tiff"));
        EXPECT_EQ(accessory.tabView()->currentWidget()->objectName(), QStringLiteral("TIFF"));
        // A type that isn't in the popup is refused, and the earlier choice stays, as writtenType
        // shows next.
        EXPECT_FALSE(accessory.selectExportType(typeEPS));
        // The folder switch writes a folder of pictures of the chosen type.
        EXPECT_EQ(accessory.writtenType(), typeTIFF);
        // In folder mode the document's export type becomes the folder type, and the picture type
        // moves to exportFolderTypeName. Switching the mode off brings TIFF back as the export
        // type.
        accessory.exportFolderModeButton()->setChecked(true);
        EXPECT_EQ(accessory.writtenType(), GX3Document::folderType);
        EXPECT_TRUE(document.exportFolderMode());
        EXPECT_EQ(document.exportFolderTypeName(), typeTIFF);
        EXPECT_EQ(document.exportDocumentType(), GX3Document::folderType);
        accessory.exportFolderModeButton()->setChecked(false);
        EXPECT_EQ(document.exportDocumentType(), typeTIFF);
    }
    // The next export starts from the last chosen format.
    GXExportAccessory next(&document, &panel);
    next.prepareExportSavePanel(&panel, false);
    EXPECT_EQ(next.exportType(), typeTIFF);
    EXPECT_EQ(GXPreferencesController::resentSaveType(), 1);
}

TEST_F(GXExportAccessoryTest, EPSIsOfferedOnlyBeforeTheNewestSystem)
{
    using namespace GX3DocumentExport;
    // The cases enclose the limit without fixing it: 2299.7 still offers EPS, 2400 no longer does.
    const struct
    {
        double appKitVersion; // 0: the running system's, which counts as the newest
        bool offered;
    } cases[] = {{0.0, false}, {2400.0, false}, {2299.7, true}, {2022.6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appKitVersion);
        GXWorkspace::Locations locations;
        locations.container = folder.path();
        locations.defaults = defaults.get();
        locations.appKitVersionNumber = c.appKitVersion;
        // Set before the accessory is built, since the list of formats is filled while it is
        // prepared.
        GXWorkspace::setLocations(locations);
        GXExportAccessory accessory(&document, &panel);
        accessory.prepareExportSavePanel(&panel, false);
        EXPECT_EQ(accessory.savePopup()->count(), c.offered ? 6 : 5);
        // EPS comes last, at row 5, so the rows of the other five formats, and with them a stored
        // choice, mean the same with or without it.
        EXPECT_EQ(accessory.savePopup()->findData(typeEPS), c.offered ? 5 : -1);
        EXPECT_EQ(accessory.selectExportType(typeEPS), c.offered);
        if (c.offered) {
            // EPS shows the resolution and transparency page, and the panel
            // takes ".eps" files.
            EXPECT_EQ(accessory.tabView()->currentWidget()->objectName(), QStringLiteral("PDF"));
            EXPECT_EQ(panel.defaultSuffix(), QStringLiteral("eps"));
            EXPECT_EQ(document.exportDocumentType(), typeEPS);
        }
    }
}

TEST_F(GXExportAccessoryTest, ResolutionIsHeldToItsRangeOnConfirmation)
{
    struct Case
    {
        QString typed;
        quint64 stored;
    };
    // One value below the range, one above it and one inside: 20 rises to 72, 10000 falls to 4800,
    // 300 stays.
    const Case cases[] = {{QStringLiteral("20"), 72}, {QStringLiteral("10000"), 4800}, {QStringLiteral("300"), 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto accessory = exportAccessoryFor(GX3DocumentExport::typePNG);
        QLineEdit* field = accessory->currentResolutionField();
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        // Editing is not ended first, so exportOK itself has to read the typed text and bring it
        // into range.
        accessory->exportOK();
        EXPECT_EQ(GXWorkspace::exportResolutionForType(GX3DocumentExport::typePNG), c.stored);
    }
}

TEST_F(GXExportAccessoryTest, SizeFieldsKeepTheProportionsAndTheirLimits)
{
    struct Case
    {
        qint64 units;
        QString typedWidth;
        QString shownWidth;  // after editing ends
        QString shownHeight; // followed at once
    };
    // The height follows the typed width, not the corrected one: 2 pt gives 2 x 5/9 = 1.1, shown
    // as 1 pt, while the width becomes 8 pt. Likewise 60000 pt gives 33333 pt, although the width
    // is cut to 50000 pt.
    const Case cases[] = {
        {1, QStringLiteral("3"), QStringLiteral("3.00 in"), QStringLiteral("1.67 in")},
        {3, QStringLiteral("2"), QStringLiteral("8 pt"), QStringLiteral("1 pt")},
        {3, QStringLiteral("60000 pt"), QStringLiteral("50000 pt"), QStringLiteral("33333 pt")},
        {2, QStringLiteral("1000"), QStringLiteral("1000 px"), QStringLiteral("556 px")},
        {0, QStringLiteral("100"), QStringLiteral("100.0 mm"), QStringLiteral("55.6 mm")},
        {4, QStringLiteral("10"), QStringLiteral("10.00 cm"), QStringLiteral("5.56 cm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        auto accessory = exportAccessoryFor(GX3DocumentExport::typePNG);
        // Changing the popup's row is enough to switch the unit. The row is looked up by unit
        // number because the numbers need not follow the popup's order.
        accessory->unitsPopup()->setCurrentIndex(accessory->unitsPopup()->findData(c.units));
        ASSERT_EQ(accessory->units(), c.units);
        exportAccessoryType(accessory->widthField(), c.typedWidth);
        EXPECT_EQ(accessory->widthField()->text(), c.shownWidth);
        EXPECT_EQ(accessory->heightField()->text(), c.shownHeight);
    }
    // The button between the fields shows the chain picture.
    auto accessory = exportAccessoryFor(GX3DocumentExport::typePNG);
    // Looked up by object name, so renaming the button in the accessory makes this null.
    const auto* chain = accessory->findChild<QToolButton*>(QStringLiteral("fixedRatio"));
    ASSERT_NE(chain, nullptr);
    EXPECT_FALSE(chain->icon().isNull());
    EXPECT_TRUE(chain->text().isEmpty());
}

TEST_F(GXExportAccessoryTest, UnitsConvertWhatTheFieldsShowAndPixelsDisableTheResolution)
{
    // The fields open in the document's unit: 540 / 72 = 7.50 in and 300 / 72 = 4.17 in.
    document.setUnits(1);
    auto accessory = exportAccessoryFor(GX3DocumentExport::typeJPEG);
    EXPECT_EQ(accessory->widthField()->text(), QStringLiteral("7.50 in"));
    EXPECT_EQ(accessory->heightField()->text(), QStringLiteral("4.17 in"));
    EXPECT_TRUE(accessory->currentResolutionField()->isEnabled());

    // Converting the shown 4.17 in gives 300.24, which the pixel format rounds to 300. Going back
    // from 300 px gives 4.17 in again, so the round trip doesn't drift.
    accessory->setUnits(2);
    EXPECT_EQ(accessory->widthField()->text(), QStringLiteral("540 px"));
    EXPECT_EQ(accessory->heightField()->text(), QStringLiteral("300 px"));
    EXPECT_FALSE(accessory->currentResolutionField()->isEnabled());
    accessory->setUnits(1);
    EXPECT_EQ(accessory->widthField()->text(), QStringLiteral("7.50 in"));
    EXPECT_EQ(accessory->heightField()->text(), QStringLiteral("4.17 in"));
    EXPECT_TRUE(accessory->currentResolutionField()->isEnabled());

    // Millimetres have a format of their own.
    accessory->setUnits(0);
    EXPECT_EQ(accessory->widthField()->text(), QStringLiteral("190.5 mm"));
    EXPECT_EQ(accessory->sizeFormat().suffix(), QStringLiteral("mm"));
    // Text that can't be used as a size yields no number, whether it is too small or not a number
    // at all.
    EXPECT_FALSE(accessory->sizeFormat().numberFromString(QStringLiteral("0.05 mm")));
    EXPECT_FALSE(accessory->sizeFormat().numberFromString(QStringLiteral("wide")));

    accessory->exportOK();
    EXPECT_EQ(GXWorkspace::exportUnits(), 0);
    // The stored size is in points even though the unit is millimetres. One decimal can be off by
    // 0.05 mm, about 0.14 pt, which the tolerance of 0.2 covers.
    EXPECT_NEAR(GXWorkspace::exportDocumentSize().width(), 540, 0.2);
}

TEST_F(GXExportAccessoryTest, NumbersFollowTheLocale)
{
    // The locale is passed in, so the test doesn't depend on the machine's. Inches get two
    // decimals and a grouping point; pixels, below, get neither.
    const GXExportSizeFormat german(1, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.stringFromNumber(1234.5), QStringLiteral("1.234,50 in"));
    // 2.25 has an exact binary form, so comparing for equality holds.
    EXPECT_EQ(german.numberFromString(QStringLiteral("2,25 in")), 2.25);
    const GXExportSizeFormat pixels(2, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(pixels.stringFromNumber(12345), QStringLiteral("12345 px"));
    EXPECT_EQ(pixels.stringFromNumber(0), QStringLiteral("0 px"));
}

TEST_F(GXExportAccessoryTest, JPEGQualityAndTIFFCompressionAreShownAndStored)
{
    using namespace GX3DocumentExport;
    auto accessory = exportAccessoryFor(typeJPEG);
    EXPECT_EQ(accessory->jpegCompressionSlider()->value(), 86);
    // The slider counts in percent, so 40 becomes 0.4, and the preference follows at once, before
    // exportOK.
    accessory->jpegCompressionSlider()->setValue(40);
    EXPECT_FLOAT_EQ(GXPreferencesController::compressionFactor(), 0.4f);
    accessory->exportOK();
    // The comparison is in double precision: 0.4 taken through a float would be about 0.400000006
    // and fail here.
    EXPECT_DOUBLE_EQ(GXWorkspace::qualityFactorForType(typeJPEG), 0.4);

    ASSERT_TRUE(accessory->selectExportType(typeTIFF));
    QComboBox* compression = accessory->tiffCompressionPopup();
    // The item data holds the compression code, not the row: the initial code 5 sits in row 1,
    // between 1 and 32773.
    EXPECT_EQ(compression->currentData().toInt(), 5);
    ASSERT_EQ(compression->count(), 3);
    EXPECT_EQ(compression->itemData(0).toInt(), 1);
    EXPECT_EQ(compression->itemData(2).toInt(), 32773);
    compression->setCurrentIndex(2);
    accessory->exportOK();
    // 32773 is above 32767, so the code would not survive in a signed 16-bit value.
    EXPECT_EQ(GXWorkspace::compressionForType(typeTIFF), 32773u);
}

TEST_F(GXExportAccessoryTest, TransparencyBoxesShowWhetherItIsPossibleAndOnlyAClickChangesThePreference)
{
    GXPreferencesController::setExportTransparentBackground(true);
    {
        auto accessory = exportAccessoryFor(GX3DocumentExport::typeTIFF);
        EXPECT_TRUE(accessory->tiffTransparentBackgroundButton()->isChecked());
        EXPECT_TRUE(accessory->pdfTransparentBackgroundButton()->isChecked());
    }
    // The test keeps its own reference, so it can change the layer's composite operation again
    // after the document has it.
    std::shared_ptr<GX3Layer> blended = core3test::rectangleLayer(QRectF(10, 10, 50, 50));
    blended->setCompositeOperation(3);
    document.addLayer(blended);
    {
        // A new accessory is built after the layer is added, as the boxes are expected to reflect
        // the document when the accessory is prepared. The layer's composite operation rules out
        // transparency, so both boxes are off although the preference is on.
        auto accessory = exportAccessoryFor(GX3DocumentExport::typeTIFF);
        EXPECT_FALSE(accessory->tiffTransparentBackgroundButton()->isChecked());
        EXPECT_FALSE(accessory->pdfTransparentBackgroundButton()->isChecked());
        EXPECT_FALSE(accessory->tiffTransparentBackgroundButton()->isEnabled());
        // Cancelled: the accessory goes without exportOK.
    }
    // Showing a box as off must not write that back, or one document that can't be transparent
    // would change the setting for later exports.
    EXPECT_TRUE(GXPreferencesController::exportTransparentBackground());

    blended->setCompositeOperation(0);
    auto accessory = exportAccessoryFor(GX3DocumentExport::typePDF);
    // click() acts as a person would and does nothing on a disabled button, so this also needs the
    // box to be enabled again. It was on, and one click turns the preference off without exportOK.
    accessory->pdfTransparentBackgroundButton()->click();
    EXPECT_FALSE(GXPreferencesController::exportTransparentBackground());
}

TEST_F(GXExportAccessoryTest, TheWizardsExportOffersItsThreeFormatsAndKeepsItsOwnIndex)
{
    using namespace GX3DocumentExport;
    // Row 3 is PNG in the ordinary list but lies outside the wizard's three rows. The wizard
    // ignores it and starts at its own first row, JPEG.
    GXPreferencesController::setResentSaveType(3);
    GXExportAccessory accessory(&document, &panel);
    accessory.prepareExportSavePanel(&panel, false, {typeJPEG, typePNG, typePDF});
    ASSERT_EQ(accessory.savePopup()->count(), 3);
    EXPECT_EQ(accessory.savePopup()->itemText(0), QStringLiteral("JPEG"));
    EXPECT_EQ(accessory.savePopup()->itemText(1), QStringLiteral("PNG"));
    EXPECT_EQ(accessory.savePopup()->itemText(2), QStringLiteral("PDF"));
    EXPECT_EQ(accessory.exportType(), typeJPEG);
    // The test shows neither the panel nor the accessory, so isVisible() would be no use here;
    // isHidden() tells whether a control itself was hidden.
    EXPECT_TRUE(accessory.sizeControlsContentView()->isHidden());
    EXPECT_TRUE(accessory.exportFolderModeButton()->isHidden());
    EXPECT_TRUE(accessory.pdfTransparentBackgroundButton()->isHidden());
    EXPECT_TRUE(accessory.tiffTransparentBackgroundButton()->isHidden());
    EXPECT_EQ(accessory.height(), 131);

    // Row 2 is PDF here but JPEG in the ordinary list, which is why the wizard keeps its row under
    // a key of its own and leaves the other at 3.
    accessory.savePopup()->setCurrentIndex(2);
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXExportAccessory::kWizardRecentSaveType), 2);
    EXPECT_EQ(GXPreferencesController::resentSaveType(), 3);
    GXExportAccessory again(&document, &panel);
    again.prepareExportSavePanel(&panel, false, {typeJPEG, typePNG, typePDF});
    EXPECT_EQ(again.exportType(), typePDF);
}
