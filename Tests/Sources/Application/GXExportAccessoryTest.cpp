// The save panel's export accessory: formats with their types, the panel
// restricted to the chosen extension, the choice kept for the next export.
#include "Sources/Application/GXExportAccessory.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3DocumentExport.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GXExportAccessory, FormatsRestrictThePanelAndTheChoiceIsKept)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = folder.path();
    locations.defaults = &defaults;
    GXWorkspace::setLocations(locations);

    GX3Document document;
    QFileDialog panel;
    panel.setOption(QFileDialog::DontUseNativeDialog);
    {
        GXExportAccessory accessory(&document, &panel);
        accessory.prepareExportSavePanel(&panel, false);
        EXPECT_EQ(accessory.savePopup()->count(), 6);
        EXPECT_EQ(accessory.exportType(), GX3DocumentExport::typeJPEG);
        EXPECT_EQ(panel.nameFilters(), QStringList{QStringLiteral("JPEG (*.jpg)")});
        EXPECT_FALSE(accessory.exportFolderModeButton()->isChecked());

        ASSERT_TRUE(accessory.selectExportType(GX3DocumentExport::typeEPS));
        EXPECT_EQ(document.exportDocumentType(), GX3DocumentExport::typeEPS);
        EXPECT_EQ(panel.nameFilters(), QStringList{QStringLiteral("EPS (*.eps)")});
        EXPECT_EQ(panel.defaultSuffix(), QStringLiteral("eps"));
        EXPECT_FALSE(accessory.selectExportType(QStringLiteral("public.bmp")));
        // The folder switch writes a folder of pictures of the chosen type.
        EXPECT_EQ(accessory.writtenType(), GX3DocumentExport::typeEPS);
        accessory.exportFolderModeButton()->setChecked(true);
        EXPECT_EQ(accessory.writtenType(), GX3Document::folderType);
        EXPECT_TRUE(document.exportFolderMode());
        EXPECT_EQ(document.exportFolderTypeName(), GX3DocumentExport::typeEPS);
        accessory.exportFolderModeButton()->setChecked(false);
        accessory.exportOK();
    }
    // The next export starts from the last written type; a list of types
    // offers only those and hides the folder switch.
    GXExportAccessory next(&document, &panel);
    next.prepareExportSavePanel(&panel, false);
    EXPECT_EQ(next.exportType(), GX3DocumentExport::typeEPS);
    next.prepareExportSavePanel(&panel, true, {GX3DocumentExport::typePNG});
    EXPECT_EQ(next.savePopup()->count(), 1);
    EXPECT_EQ(next.exportType(), GX3DocumentExport::typePNG);
    EXPECT_TRUE(next.exportFolderModeButton()->isHidden());
    GXWorkspace::setLocations({});
}
