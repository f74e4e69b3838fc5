// The document size sheet through its widgets: presets, recent sizes, unit
// switches, the clamp, the aspect lock, and the step that resizes the
// document when the sheet ends with OK.
#include "Sources/Application/GXDocumentSetupController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

// Drives the size sheet without showing it: a test sets a widget, calls the sheet's handler for
// that widget, then compares field texts, stored sizes or the document. SetUp points the workspace
// at defaults in a temporary folder before it loads a 540 x 300 px document into the sheet, so
// sizes recorded by one test don't reach the next. The last test hands the sheet to
// documentSetupSheetDidEnd, which applies its values to the document. The expected numbers rest on
// 72 px to the inch.
class GXDocumentSetupControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts use a point as decimal separator, so the process-wide locale is fixed
        // here and put back in TearDown.
        QLocale::setDefault(QLocale::c());
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.path();
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
        document.setSizeUnits(QSizeF(540, 300), GXDocumentSetupController::kUnitPixels);
        sheet.updateDocument(&document);
    }
    void TearDown() override
    {
        // The locations hold a raw pointer to defaults, so they are reset here, before the
        // fixture's members are destroyed.
        GXWorkspace::setLocations({});
        QLocale::setDefault(QLocale::system());
    }

    void selectUnit(qint32 unit)
    {
        // A unit missing from the popup gives index -1, which clears the selection. The handler is
        // then called by hand.
        sheet.unitsPopUpButton1()->setCurrentIndex(sheet.unitsPopUpButton1()->findData(unit));
        sheet.unitsPopUpButton();
    }
    void type(QLineEdit* field, const QString& text)
    {
        // The text counts as still being typed: the clamp is applied only once a test also calls
        // controlTextDidEndEditing.
        field->setText(text);
        sheet.controlTextDidChange(field);
    }

    // Members are destroyed in reverse order: the sheet before the document it was given, the
    // defaults before the folder that holds their file.
    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
    GX3Document document;
    GXDocumentSetupController sheet;
};

TEST_F(GXDocumentSetupControllerTest, APresetSwitchesToPixelsAndLocksTheAspect)
{
    // Starting from inches makes the preset prove that it switches the unit back to pixels.
    selectUnit(GXDocumentSetupController::kUnitInches);
    QComboBox* sizes = sheet.docSizesPopup();
    const int story = sizes->findText(QStringLiteral("Instagram Story"));
    ASSERT_GT(story, 0);
    sheet.changeDocSizePopup(story);
    EXPECT_EQ(sheet.units(), GXDocumentSetupController::kUnitPixels);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("1080 px"));
    EXPECT_EQ(sheet.heightTextField()->text(), QStringLiteral("1920 px"));
    EXPECT_TRUE(sheet.fixAspectRatioButton()->isChecked());
    // The checked button and this flag are separate states: after a preset the button is on while
    // the flag stays false.
    EXPECT_FALSE(sheet.isFixedAspectRatio());
    EXPECT_EQ(sizes->currentText(), QStringLiteral("Instagram Reels"));
}

TEST_F(GXDocumentSetupControllerTest, RecentSizesAreKeptOnceAndThreeAtMost)
{
    const QStringList sizes = {QStringLiteral("100 px"), QStringLiteral("100 px"), QStringLiteral("200 px"),
                               QStringLiteral("300 px"), QStringLiteral("400 px")};
    // Five confirmations with the height left at 300 px: the repeated 100 counts once, which
    // leaves four sizes, and the limit of three drops 100, the oldest.
    for (const QString& width : sizes) {
        sheet.updateDocument(&document);
        type(sheet.widthTextField(), width);
        sheet.okButton();
    }
    const QVariantList recent = GXPreferencesController::recentDocumentSizes();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent.front().toMap().value(QStringLiteral("unit")).toString(), QStringLiteral("px"));
    sheet.updateDocument(&document);
    EXPECT_GE(sheet.docSizesPopup()->findText(QStringLiteral("400 x 300 px")), 0);
    EXPECT_LT(sheet.docSizesPopup()->findText(QStringLiteral("100 x 300 px")), 0);
}

TEST_F(GXDocumentSetupControllerTest, UnitsConvertBothWays)
{
    // 1000 / 72 = 13.89 and 500 / 72 = 6.94. Even the rounded 6.94 in leads back to 499.68, shown
    // as 500 px.
    type(sheet.widthTextField(), QStringLiteral("1000 px"));
    type(sheet.heightTextField(), QStringLiteral("500 px"));
    selectUnit(GXDocumentSetupController::kUnitInches);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("13.89 in"));
    EXPECT_EQ(sheet.heightTextField()->text(), QStringLiteral("6.94 in"));
    selectUnit(GXDocumentSetupController::kUnitPixels);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("1000 px"));
    EXPECT_EQ(sheet.heightTextField()->text(), QStringLiteral("500 px"));
}

// Millimetres are shown as millimetres, not under the unit shown before,
// and read back.
TEST_F(GXDocumentSetupControllerTest, MillimetresCarryTheirOwnSuffix)
{
    type(sheet.widthTextField(), QStringLiteral("720 px"));
    selectUnit(GXDocumentSetupController::kUnitMillimetres);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("254.00 mm"));
    type(sheet.widthTextField(), QStringLiteral("127 mm"));
    selectUnit(GXDocumentSetupController::kUnitPixels);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("360 px"));

    // The size passed in stays in pixels whatever the unit: 600 / 72 x 25.4 = 211.67 mm.
    document.setSizeUnits(QSizeF(600, 400), GXDocumentSetupController::kUnitMillimetres);
    sheet.updateDocument(&document);
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("211.67 mm"));
}

TEST_F(GXDocumentSetupControllerTest, SidesAreClampedAndZeroDisablesOK)
{
    type(sheet.widthTextField(), QStringLiteral("5 px"));
    sheet.controlTextDidEndEditing(sheet.widthTextField());
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("8 px"));
    type(sheet.widthTextField(), QStringLiteral("90000 px"));
    sheet.controlTextDidEndEditing(sheet.widthTextField());
    EXPECT_EQ(sheet.widthTextField()->text(), QStringLiteral("50000 px"));
    // Zero turns OK off during typing, with no end of editing needed, and a usable height turns it
    // on again.
    type(sheet.heightTextField(), QStringLiteral("0"));
    EXPECT_FALSE(sheet.okButtonWidget()->isEnabled());
    type(sheet.heightTextField(), QStringLiteral("10 px"));
    EXPECT_TRUE(sheet.okButtonWidget()->isEnabled());
}

TEST_F(GXDocumentSetupControllerTest, TheAspectLockFollowsTheDocument)
{
    sheet.fixAspectRatioButton()->setChecked(true);
    selectUnit(GXDocumentSetupController::kUnitInches);
    // The ratio comes from the document, not from the rounded fields: 7.50 in and 4.17 in would
    // give 222.40.
    type(sheet.widthTextField(), QStringLiteral("400 in"));
    // 400 x 300 / 540 = 222.2...
    EXPECT_EQ(sheet.heightTextField()->text(), QStringLiteral("222.22 in"));
}

TEST_F(GXDocumentSetupControllerTest, OKResizesTheDocumentAsOneStep)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setBoundsWithoutBinding(QRectF(220, 100, 100, 100));
    // The document takes over the layer, so this plain pointer is good only while the document
    // keeps it.
    GX3Layer* placed = layer.get();
    document.addLayer(std::move(layer));
    // Without grouping by event, the resize must itself bundle the new size and the layer's move
    // for the single undo below to revert both.
    document.undoManager()->setGroupsByEvent(false);

    type(sheet.widthTextField(), QStringLiteral("740 px"));
    sheet.resampleLayersCheckButton()->setChecked(false);
    // Result 0 leaves the document alone although the sheet already holds 740 px. Result 1 applies
    // it, and the layer moves by half the added width: 220 + (740 - 540) / 2 = 320.
    documentSetupSheetDidEnd(document, sheet, 0);
    EXPECT_EQ(document.size(), QSizeF(540, 300));
    documentSetupSheetDidEnd(document, sheet, 1);
    EXPECT_EQ(document.size(), QSizeF(740, 300));
    // Kept in place about the centre.
    EXPECT_EQ(placed->originPoint(), QPointF(320, 100));
    document.undoManager()->undo();
    EXPECT_EQ(document.size(), QSizeF(540, 300));
    EXPECT_EQ(placed->originPoint(), QPointF(220, 100));
}
