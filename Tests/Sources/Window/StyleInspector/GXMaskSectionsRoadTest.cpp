// The mask sections of a document window opened through the application:
// the 3D mask's X, Y and rotation fields, its catalogue following a library
// picture and a picture copied into the document, and the 2D mask's X, Y
// and rotation fields.
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXMaskSectionsRoadTest : public WindowRoadTest
{
protected:
    // A document of one layer, 3D or 2D, its mask on, opened through the
    // application with the layer selected and the mask section open.
    GXWindowController* openMasked(GXApplicationUI& ui, bool threeD, const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> layer = threeD ? std::shared_ptr<GX3Layer>(GX3Layer::defaultLayer3D(true, design.size()))
                                                 : std::shared_ptr<GX3Layer>(core3test::rectangleLayer(QRectF(50, 50, 200, 150)));
        maskOf(layer.get())->setIsMask(true);
        design.addLayer(layer);
        const QString path = save(design, name);
        GXWindowController* window = path.isEmpty() ? nullptr : open(ui, path);
        if (!window)
            return nullptr;
        window->editView()->setSelectedLayerIndexes(IndexSet{0});
        const int index = int(window->shownSectionIdentifiers().indexOf(QLatin1String(threeD ? "MASK-3D" : "MASK")));
        if (index < 0)
            return nullptr;
        window->setVisibleSectionIndex(index);
        settle();
        return window;
    }
    static GX3MaskUnit* maskOf(GX3Layer* layer)
    {
        return layer->is3D() ? layer->styleUnit3D()->maskUnit() : layer->styleUnit2D()->maskUnit();
    }
    static GX3MaskUnit* mask(GXWindowController* window)
    {
        return maskOf(qobject_cast<GX3Document*>(window->document())->layerAtIndex(0));
    }
    // Types into a field as a person does: a click, the new number, Return.
    static void type(GXTextField* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    static void closeUnsaved(GXWindowController* window)
    {
        window->document()->updateChangeCount(Document::ChangeType::Cleared);
        window->close();
    }
};

} // namespace

// The 3D mask's X, Y and rotation fields write the mask's offset and angle,
// each one undo step; with the mask off the fields are disabled.
TEST_F(GXMaskSectionsRoadTest, The3DMaskPositionFieldsWriteTheOffsetAndAngle)
{
    GXApplicationUI ui;
    GXWindowController* window = openMasked(ui, true, QStringLiteral("Mask3D.gyx4"));
    ASSERT_NE(window, nullptr);
    GX3MaterialUnitController* pane = GX3MaterialUnitController::of(window);
    ASSERT_NE(pane, nullptr);
    const QList<GXTextField*> fields = pane->maskPositionFields();
    ASSERT_EQ(fields.size(), 3);
    for (GXTextField* field : fields) {
        EXPECT_TRUE(field->isVisible());
        EXPECT_TRUE(field->isEnabled());
    }
    type(fields[0], QStringLiteral("12"));
    type(fields[1], QStringLiteral("-7"));
    type(fields[2], QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(mask(window)->phaseX(), 12);
    EXPECT_DOUBLE_EQ(mask(window)->phaseY(), -7);
    EXPECT_DOUBLE_EQ(mask(window)->textureAngle(), 30);
    window->performCommand("undo:", nullptr);
    settle();
    EXPECT_DOUBLE_EQ(mask(window)->textureAngle(), 0);
    EXPECT_DOUBLE_EQ(mask(window)->phaseY(), -7);

    mask(window)->setIsMask(false);
    window->validateSelection();
    settle();
    EXPECT_FALSE(pane->maskPositionGroupControlView()->isEnabled());
    closeUnsaved(window);
}

// A picture of the library's "Masks" is chosen by its category and name
// (no copy) and shown selected there; a picture copied into the document
// that no folder of the user's holds is shown alone under "Custom
// Folder...", selected.
TEST_F(GXMaskSectionsRoadTest, The3DMaskCatalogueShowsTheMasksPicture)
{
    GXApplicationUI ui;
    GXWindowController* window = openMasked(ui, true, QStringLiteral("Catalogue.gyx4"));
    ASSERT_NE(window, nullptr);
    GXMaskCatalogController* catalog = GX3MaterialUnitController::of(window)->mask3DCatalog();
    ASSERT_NE(catalog, nullptr);
    catalog->fillMasksPopupMenu(false);
    ASSERT_EQ(catalog->categoryPopUp()->currentText(), QStringLiteral("Masks"));
    const QStringList pictures = catalog->maskPaths();
    const int row = int(pictures.indexOf(QDir(GXWorkspace::texturesFolder()).filePath(QStringLiteral("Masks/Mask13.jpg"))));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(catalog->chooseMaskAtRow(row));
    EXPECT_EQ(mask(window)->dataRef(), QStringLiteral("Masks/Mask13.jpg"));
    window->validateSelection();
    settle();
    EXPECT_EQ(catalog->categoryPopUp()->currentText(), QStringLiteral("Masks"));
    EXPECT_EQ(catalog->selectedRow(), row);

    // A copy in the container, named as copies are.
    const QString copy = QDir(GXWorkspace::getSandboxResourcesPath()).filePath(QStringLiteral("stone_img3-1.png"));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(copy));
    mask(window)->setDataRef(QStringLiteral("stone_img3-1.png"));
    window->validateSelection();
    settle();
    EXPECT_EQ(catalog->selectedTag(), GXMaskCatalogController::TagChooseCustom);
    EXPECT_EQ(catalog->maskPaths(), QStringList{copy});
    EXPECT_EQ(catalog->selectedRow(), 0);
    closeUnsaved(window);
}

// The 2D mask's X, Y and rotation fields write the offset and the angle,
// not their captions' neighbours.
TEST_F(GXMaskSectionsRoadTest, The2DMaskPositionFieldsWriteTheOffsetAndAngle)
{
    GXApplicationUI ui;
    GXWindowController* window = openMasked(ui, false, QStringLiteral("Mask2D.gyx4"));
    ASSERT_NE(window, nullptr);
    GXGroupControlView* group = window->styleController()->maskPositionGroupControlView();
    ASSERT_NE(group, nullptr);
    QList<GXTextField*> fields;
    for (GXTextField* field : group->findChildren<GXTextField*>())
        if (!qobject_cast<GXUITextField*>(field))
            fields << field;
    ASSERT_EQ(fields.size(), 3);
    type(fields[0], QStringLiteral("9"));
    type(fields[1], QStringLiteral("4"));
    type(fields[2], QStringLiteral("45"));
    EXPECT_DOUBLE_EQ(mask(window)->phaseX(), 9);
    EXPECT_DOUBLE_EQ(mask(window)->phaseY(), 4);
    EXPECT_DOUBLE_EQ(mask(window)->textureAngle(), 45);
    closeUnsaved(window);
}
