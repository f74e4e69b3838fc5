// The style inspector's FILL section against a real document: the page and
// switcher column of each fill type, the gradient kinds, the texture
// transform controls, the fill actions with their undo names, the gradient
// presets (and the unreadable one that changes nothing), the blend-mode list
// and the language widths.
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/SwitcherMatrix.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXShaderController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two rectangle layers, both selected unless a test says otherwise.
struct FillInspector
{
    // Wires a style controller to a document without a real window: the three callbacks stand in
    // for what a window controller would supply, and a first updateControls brings the inspector
    // into step with the selected layers.
    FillInspector()
    {
        // Keeps the document from writing preview pictures, which these tests have no use for.
        document.setWritesPreviews(false);
        // The layers start at x = 10 and x = 130 and are 100 wide, so a gap of 20 keeps them
        // apart. Both span y 10 to 60, which the picture test further down relies on for its
        // sample points.
        for (int i = 0; i < 2; ++i)
            document.addLayer(core3test::rectangleLayer(QRectF(10 + 120 * i, 10, 100, 50)));
        GXStyleController::Selection selection;
        // The callbacks capture this and read the members when called, not now. So a test can
        // change selected or create window after construction and the controller sees it, but the
        // struct must not be copied or moved, or the callbacks would point at the old object.
        selection.document = [this] { return &document; };
        selection.selectedLayerIndexes = [this] { return selected; };
        // Gives null until a test creates a window. Only the pop-over test does, because the
        // pop-over takes its height from it.
        selection.windowController = [this]() -> QObject* { return window.get(); };
        controller.setSelection(selection);
        controller.updateControls();
    }
    GX3Layer* layer(int i) { return document.layerAtIndex(i); }
    GX3StyleUnit2D* style(int i) { return layer(i)->styleUnit2D(); }
    GX3GradientUnit* gradient(int i) { return style(i)->gradientUnit(); }
    QString undoName() const { return document.undoManager()->undoActionName(); }
    // Pages are told apart by object name, so a test does not depend on their order in the tab
    // view.
    QString fillPage() const { return controller.fillTabView()->currentWidget()->objectName(); }
    QString gradientPage() const { return controller.gradientTabView()->currentWidget()->objectName(); }
    // Reads the tag stored with the current item, not its index, because several gradient kinds
    // can share one tag. With nothing chosen the item data is invalid and the result is 0.
    int kindTag() const
    {
        const GXPopUpButton* popUp = controller.gradientPopUp();
        return popUp->itemData(popUp->currentIndex(), ControlAdditions::TagRole).toInt();
    }
    // Moves the pop-up to the item carrying this tag; a tag that no item carries leaves the choice
    // as it was. Tests that want the choice written to the layers pass the pop-up to fillControls
    // afterwards, as its action would.
    void chooseKind(int tag)
    {
        GXPopUpButton* popUp = controller.gradientPopUp();
        for (int i = 0; i < popUp->count(); ++i)
            if (popUp->itemData(i, ControlAdditions::TagRole).toInt() == tag)
                popUp->setCurrentIndex(i);
    }

    // Members are destroyed in reverse order, so the controller goes first, while the document,
    // the index set and the window its callbacks reach for still exist. Keep the controller last.
    GX3Document document;
    IndexSet selected{0, 1};
    std::unique_ptr<QWidget> window;
    GXStyleController controller;
};

QString localizedFill(const char* key)
{
    return StringAdditions::localizedString(QLatin1String(key));
}

// A content library of its own, with a folder of gradient presets.
class GXStyleControllerFillPresetTest : public ::testing::Test
{
protected:
    // Points the workspace at a bundle of its own in the temporary folder, so that the presets
    // listed are just those a test writes. If an assertion fails here, the test body does not run.
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        presets = folder.filePath(QStringLiteral("bundle/Content/ClipArt/Gradients"));
        ASSERT_TRUE(QDir().mkpath(presets));
    }
    // The locations are global, so they are reset for the tests that follow. This runs before the
    // fixture's members are destroyed, so the workspace lets go of the temporary folder and the
    // defaults while both still exist.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // A gradient of the given kind from red to blue, as a preset stores it.
    static QVariantMap redToBlue(qint32 kind)
    {
        GX3GradientUnit unit;
        unit.setType(kind);
        unit.setGradient(Gradient(Qt::red, Qt::blue));
        // An angle that no test sets on a layer, so a preset that wrongly brought its own angle
        // along would show up as 33.
        unit.setAngle(33);
        return unit.serialize();
    }
    // Writes the value as an XML property list under the presets folder. The name may contain a
    // subfolder, as in "A_style.gyxstyle/doc.thread", but that folder has to exist already. A
    // failed assertion ends this helper, not the calling test.
    void writePreset(const QString& name, const QVariant& value)
    {
        ASSERT_TRUE(PropertyList::writeFile(PathNames::appendingPathComponent(presets, name), value,
                                            PropertyList::Format::Xml));
    }
    // Writes raw bytes, for files that are not property lists or are broken ones. The file is
    // closed, and so flushed, when the local QFile goes out of scope, before the controller reads
    // it.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(PathNames::appendingPathComponent(presets, name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Declared first so that it is destroyed last: the directory is removed only after the
    // defaults object is gone.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString presets;
};

} // namespace

TEST(GXStyleControllerFillTest, FillTypeShowsItsSwitcherColumnAndPage)
{
    struct Case
    {
        qint32 fillType;
        int column;
        const char* page;
        int plainOrGradient; // the pressed cell of the two, as the one before for other fills
    };
    // The order of the cases matters. Only types 3 and 0 press a plain/gradient cell; the others
    // must leave the earlier one pressed. So type 1 still expects 1 after the gradient, type 2
    // expects 0 after the plain colour, and type 4 expects 1 after the second gradient.
    const Case cases[] = {{3, 0, "Gradient", 1}, {1, 1, "Texture", 1}, {0, 0, "Gradient", 0},
                          {2, 2, "Shading", 0}, {3, 0, "Gradient", 1}, {4, 3, "Particles", 1}};
    FillInspector inspector;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fillType);
        // Only the first of the two selected layers changes, and the second stays a plain colour,
        // so the inspector has to follow the first layer of the selection.
        inspector.style(0)->setFillType(c.fillType);
        inspector.controller.updateControls();
        EXPECT_EQ(inspector.controller.fillTypeSwitcherMatrix()->selectedColumn(), c.column);
        EXPECT_EQ(inspector.fillPage(), QLatin1String(c.page));
        EXPECT_EQ(inspector.controller.plainOrGradientFillMatrix()->checkedId(), c.plainOrGradient);
        EXPECT_EQ(GXStyleController::switcherColumnForFillType(c.fillType), c.column);
    }
    // A type the switcher has no column for leaves column and page alone.
    EXPECT_EQ(GXStyleController::switcherColumnForFillType(7), -1);
    EXPECT_TRUE(GXStyleController::fillPageForFillType(7).isEmpty());
}

TEST(GXStyleControllerFillTest, GradientKindsShowTheirPopUpTagAndPage)
{
    struct Case
    {
        qint32 kind;
        int tag;
        const char* page;
    };
    // Tag and page are chosen separately. Kinds 2, 3 and 7 all show tag 7, and kind 9 shows tag 1
    // like kind 1 but opens POSITION instead of ANGLE, so the page cannot be derived from the tag.
    const Case cases[] = {{1, 1, "ANGLE"},    {2, 7, "POSITION"}, {3, 7, "POSITION"}, {7, 7, "POSITION"},
                          {8, 8, "POSITION"}, {9, 1, "POSITION"}};
    FillInspector inspector;
    inspector.style(0)->setFillType(GX3StyleUnit2D::FillGradient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        inspector.gradient(0)->setType(c.kind);
        inspector.controller.updateControls();
        EXPECT_EQ(GXStyleController::gradientPopUpTagForKind(c.kind), c.tag);
        EXPECT_EQ(inspector.kindTag(), c.tag);
        EXPECT_EQ(inspector.gradientPage(), QLatin1String(c.page));
    }
    // Kind 0 (a plain colour under a gradient fill) leaves the pop-up alone.
    inspector.gradient(0)->setType(0);
    inspector.controller.updateControls();
    EXPECT_EQ(inspector.kindTag(), 1);
}

TEST(GXStyleControllerFillTest, TextureControlsFollowThePlacementOfATextureFill)
{
    struct Case
    {
        qint32 placement;
        bool textureFill;
        bool transform;
        bool angle;
    };
    // Placement counts only under a texture fill: placement 4 enables everything in the fourth
    // case and nothing in the last. Of the texture cases, 1 enables the transform without the
    // angle, and 2 and 3 enable neither.
    const Case cases[] = {{1, true, true, false},  {2, true, false, false},  {3, true, false, false},
                          {4, true, true, true},   {1, false, false, false}, {4, false, false, false}};
    FillInspector inspector;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.placement).arg(c.textureFill).toStdString());
        inspector.style(0)->textureUnit()->setType(c.placement);
        inspector.style(0)->setFillType(c.textureFill ? GX3StyleUnit2D::FillTexture : GX3StyleUnit2D::FillColor);
        inspector.controller.updateControls();
        // Asks for the texture page's controls by type, whatever the layer's fill is. In the last
        // two cases the layer has a plain colour, and this brings the texture controls up to date
        // all the same.
        inspector.controller.updateFillControlsWithType(GX3StyleUnit2D::FillTexture);
        const QList<QWidget*> controls = inspector.controller.textureTransformControls();
        ASSERT_EQ(controls.size(), 7);
        // The angle control is the last of the seven and has its own expectation; the six before
        // it share one. For placement 1, six are enabled and the last is not.
        for (QWidget* control : controls)
            EXPECT_EQ(control->isEnabled(), control == controls.last() ? c.angle : c.transform);
    }
}

TEST(GXStyleControllerFillTest, FillActionsWriteTheFillAndNameTheUndoStep)
{
    FillInspector inspector;
    GXStyleController& controller = inspector.controller;

    // The switcher's Texture cell: the fill turns on and the page opens,
    // the fill type waits for a texture.
    inspector.style(0)->setIsFill(false);
    // Selecting the column runs the controller's action by itself; no call to fillControls is
    // needed here, unlike in the cases below.
    controller.fillTypeSwitcherMatrix()->selectColumn(1);
    EXPECT_TRUE(inspector.style(0)->isFill());
    EXPECT_EQ(inspector.style(0)->fillType(), GX3StyleUnit2D::FillColor);
    EXPECT_EQ(inspector.fillPage(), QStringLiteral("Texture"));
    EXPECT_EQ(inspector.undoName(), localizedFill("CHANGE_FILL_TYPE"));

    struct Case
    {
        const char* what;
        // Sets up the control as a user would leave it and returns it as the sender for
        // fillControls, which decides by the sender what to write.
        std::function<QObject*()> act;
        qint32 fillType;
        qint32 kind;
        const char* undoName;
    };
    const Case cases[] = {
        {"radial kind", [&] { inspector.chooseKind(7); return controller.gradientPopUp(); }, 3, 7, "CHANGE_FILL_TYPE"},
        {"colour well", [&] { return controller.fillColorWell(); }, 0, 0, "CHANGE_FILL_COLOR"},
        {"gradient cell",
         [&] {
             inspector.chooseKind(8);
             // Cell 1 is the gradient cell. It brings back the kind shown in the pop-up, here 8,
             // although the layers' stored kind is 0 by then.
             controller.plainOrGradientFillMatrix()->button(1)->setChecked(true);
             return controller.plainOrGradientFillMatrix();
         },
         3, 8, nullptr},
        {"gradient editor", [&] { inspector.chooseKind(1); return controller.gradientControl(); }, 3, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each layer starts from the opposite of what the case expects, so an action that did
        // nothing would fail. The colour well starts from fill 3 with kind 1 and must reach 0 and
        // 0; the other cases start from 0 and 0.
        for (int i : {0, 1}) {
            inspector.style(i)->setFillType(c.fillType == 0 ? 3 : 0);
            inspector.gradient(i)->setType(c.fillType == 0 ? 1 : 0);
        }
        // Drops the steps recorded so far, so that the single undo below can take back nothing but
        // this case's action.
        inspector.document.undoManager()->removeAllActions();
        // The argument is evaluated first, so the control is already in its new state when
        // fillControls reads it.
        controller.fillControls(c.act());
        for (int i : {0, 1}) {
            EXPECT_TRUE(inspector.style(i)->isFill());
            EXPECT_EQ(inspector.style(i)->fillType(), c.fillType);
            EXPECT_EQ(inspector.gradient(i)->type(), c.kind);
        }
        // A null name means the case makes no claim about the undo title.
        if (c.undoName) {
            EXPECT_EQ(inspector.undoName(), localizedFill(c.undoName));
        }
        // One undo has to take back both the fill type and the gradient kind. It is checked on the
        // second layer because that shows the step covers the whole selection. For the radial case
        // the layer goes from 3 and 7 back to 0 and 0.
        inspector.document.undoManager()->undo();
        EXPECT_EQ(inspector.style(1)->fillType(), c.fillType == 0 ? 3 : 0);
        EXPECT_EQ(inspector.gradient(1)->type(), c.fillType == 0 ? 1 : 0);
    }
}

// After a plain colour the stored kind is 0: the pads write the kind shown
// in the pop-up, linear when it shows none, and a kept kind stays.
TEST(GXStyleControllerFillTest, PadsAfterAPlainColourWriteThePopUpsKind)
{
    struct Case
    {
        qint32 storedKind;
        int popUpTag; // -1: nothing chosen
        qint32 written;
    };
    // A stored 0 takes the pop-up's tag, 8 or 7, and falls back to 1 when nothing is chosen. In
    // the last case the stored 2 wins over the 8 in the pop-up, so moving a pad does not change
    // the kind of an existing gradient.
    const Case cases[] = {{0, 8, 8}, {0, 7, 7}, {0, -1, 1}, {2, 8, 2}};
    for (const bool centre : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(centre).arg(c.storedKind).arg(c.popUpTag).toStdString());
            // A new inspector for each case, since fillControls changes the layer and the pop-up's
            // state would carry over. There is no updateControls after setting the kind, so the
            // pop-up keeps exactly what the case gives it.
            FillInspector inspector;
            inspector.selected = {0};
            inspector.gradient(0)->setType(c.storedKind);
            if (c.popUpTag < 0)
                inspector.controller.gradientPopUp()->setCurrentIndex(-1);
            else
                inspector.chooseKind(c.popUpTag);
            // Both branches of the conditional need a common type; casting one to QObject* lets
            // the other convert to it.
            QObject* pad = centre ? static_cast<QObject*>(inspector.controller.gradientCenterSlider())
                                  : inspector.controller.gradientAngleSlider();
            inspector.controller.fillControls(pad);
            EXPECT_EQ(inspector.style(0)->fillType(), GX3StyleUnit2D::FillGradient);
            EXPECT_TRUE(inspector.gradient(0)->isGradient());
            EXPECT_EQ(inspector.gradient(0)->type(), c.written);
        }
    }
}

TEST(GXStyleControllerFillTest, ShadowPadAtNinetyDegreesGivesAQuarterTurn)
{
    FillInspector inspector;
    GXStereoSlider* pad = inspector.controller.shadowSlider();
    // The radius is set first and has to outlast the change of angle. The pad works in degrees
    // while the shadow stores turns, so 90 / 360 gives an azimuth of 0.25, and the radius 3
    // becomes the offset.
    pad->setAngleAndRadius(0, 3);
    pad->setAngleDegree(90);
    inspector.controller.shadowControls(pad);
    for (int i : {0, 1}) {
        EXPECT_DOUBLE_EQ(inspector.style(i)->shadowUnit()->azimuth(), 0.25);
        EXPECT_DOUBLE_EQ(inspector.style(i)->shadowUnit()->offset(), 3.0);
    }
}

TEST(GXStyleControllerFillTest, BlendListLeavesOutSourceAtopButKeepsItsIndex)
{
    const QStringList filters = GXWorkspace::compositingFilters();
    const qsizetype atop = filters.indexOf(QStringLiteral("CISourceAtopCompositing"));
    // Fatal, because the position is used below to index both lists.
    ASSERT_GE(atop, 0);
    const QList<GXStyleController::BlendModeItem> items = GXStyleController::blendModeItems(filters);
    // Just one entry is dropped. The separators stay in the item list and are counted, which is
    // why the two sizes can be compared directly.
    ASSERT_EQ(items.size(), filters.size() - 1);
    for (const GXStyleController::BlendModeItem& item : items) {
        EXPECT_NE(item.filterName, QStringLiteral("CISourceAtopCompositing"));
        // A separator stands for no filter, so its tag is not looked up. For the other items the
        // tag must lead back to the filter's place in the full list.
        if (!item.isSeparator) {
            EXPECT_EQ(filters.at(item.tag), item.filterName);
        }
    }
    // The item after the left-out one carries its own list index.
    EXPECT_EQ(items.at(atop).tag, atop + 1);
    EXPECT_EQ(items.at(atop).filterName, filters.at(atop + 1));
    EXPECT_EQ(items.first().title, localizedFill("Default"));
    EXPECT_TRUE(items.at(1).isSeparator);

    struct Case
    {
        const char* filter;
        const char* title;
    };
    // The CI prefix and the ending are normally cut off, but CIMultiplyCompositing keeps its
    // second word; otherwise it and CIMultiplyBlendMode would both read "Multiply". A name that is
    // not recognised comes back unchanged.
    const Case titles[] = {{"CIColorBurnBlendMode", "Color Burn"},
                           {"CIAdditionCompositing", "Addition"},
                           {"CIMultiplyCompositing", "Multiply Compositing"},
                           {"CIMultiplyBlendMode", "Multiply"},
                           {"CIUnknownFilter", "CIUnknownFilter"}};
    for (const Case& c : titles)
        EXPECT_EQ(GXStyleController::blendModeTitle(QLatin1String(c.filter), 5), QLatin1String(c.title)) << c.filter;

    // The pop-up of the MISC pane holds the same entries, the filter names
    // as represented objects and the indexes as tags.
    FillInspector inspector;
    const GXPopUpButton* popUp = inspector.controller.blendModePopUpButton();
    EXPECT_EQ(popUp->count(), items.size());
    // The row and the tag differ by one from the left-out entry onwards, so code that reads the
    // chosen mode has to use the tag or the represented object, not the row.
    for (int i = 0; i < popUp->count(); ++i) {
        if (items.at(i).isSeparator)
            continue;
        EXPECT_EQ(popUp->itemText(i), items.at(i).title);
        EXPECT_EQ(popUp->itemData(i, ControlAdditions::RepresentedObjectRole).toString(), items.at(i).filterName);
        EXPECT_EQ(popUp->itemData(i, ControlAdditions::TagRole).toLongLong(), items.at(i).tag);
    }
}

TEST(GXStyleControllerFillTest, KeyColourWellWidthFollowsTheLanguage)
{
    struct Case
    {
        const char* language;
        int width;
    };
    FillInspector inspector;
    // One inspector goes through all the languages, so each call has to set the width afresh
    // instead of adjusting the last one: 36 for French must become 51 again for English. English
    // and Japanese share the same width.
    for (const Case& c : {Case{"de", 28}, Case{"es", 46}, Case{"fr", 36}, Case{"en", 51}, Case{"ja", 51}}) {
        inspector.controller.applyLanguageAdjustments(QLatin1String(c.language));
        EXPECT_EQ(inspector.controller.textureKeyColorWell()->width(), c.width) << c.language;
    }
    // French also narrows the plain/gradient cells to 104 points together.
    inspector.controller.applyLanguageAdjustments(QStringLiteral("fr"));
    int cells = 0;
    for (QAbstractButton* cell : inspector.controller.plainOrGradientFillMatrix()->buttons())
        cells += cell->width();
    EXPECT_EQ(cells, 104);
    EXPECT_EQ(inspector.controller.blendModeTitleTextField()->text(), localizedFill("Blend Mode"));
}

TEST(GXStyleControllerFillTest, TextureAndSprayPagesLoadWhenFirstShown)
{
    FillInspector inspector;
    // The constructor has already run updateControls once, with plain-coloured layers, and that
    // must not load either page.
    EXPECT_FALSE(inspector.controller.isTexturePageLoaded());
    EXPECT_FALSE(inspector.controller.isParticlesPageLoaded());
    inspector.style(0)->setFillType(GX3StyleUnit2D::FillTexture);
    inspector.controller.updateControls();
    EXPECT_TRUE(inspector.controller.isTexturePageLoaded());
    EXPECT_FALSE(inspector.controller.isParticlesPageLoaded());
    // The switcher alone is enough to load the particles page; no layer has that fill type yet.
    inspector.controller.fillTypeSwitcherMatrix()->selectColumn(3);
    EXPECT_TRUE(inspector.controller.isParticlesPageLoaded());
}

TEST_F(GXStyleControllerFillPresetTest, PresetFolderListsPackagesAndPropertyListsInNameOrder)
{
    writePreset(QStringLiteral("b_radial.plist"), redToBlue(7));
    // A style package is a folder. This creates the package and its Preview folder but no
    // preview.png, so the list has to give the picture's path without the picture being there.
    ASSERT_TRUE(QDir(presets).mkpath(QStringLiteral("A_style.gyxstyle/Preview")));
    // The gradient sits three levels down in the package's doc.thread: first the entry in
    // "layers", then its "style unit", then the "gradient unit". Kind 8 tells it apart from the
    // plain preset's 7.
    const QVariantMap style{{QStringLiteral("gradient unit"), redToBlue(8)}};
    const QVariantList layers{QVariantMap{{QStringLiteral("style unit"), style}}};
    writePreset(QStringLiteral("A_style.gyxstyle/doc.thread"), QVariantMap{{QStringLiteral("layers"), layers}});
    writeFile(QStringLiteral("readme.txt"), "not a preset");
    writeFile(QStringLiteral(".hidden.plist"), "hidden");

    FillInspector inspector;
    inspector.controller.loadGradientItems();
    const QList<GXStyleController::GradientPresetItem>& items = inspector.controller.gradientItems();
    // Four entries are in the folder, but the text file and the hidden one must not be listed,
    // even though the hidden one ends in .plist.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).representedObject, presets + QStringLiteral("/A_style.gyxstyle"));
    // For a package, the picture shown and the file to apply are different paths; for a bare
    // property list they are the same.
    EXPECT_EQ(items.at(0).path, presets + QStringLiteral("/A_style.gyxstyle/Preview/preview.png"));
    EXPECT_EQ(items.at(1).representedObject, presets + QStringLiteral("/b_radial.plist"));
    EXPECT_EQ(items.at(1).path, items.at(1).representedObject);

    // A pick in the package applies the gradient of its first layer.
    inspector.controller.selectGradientItem(0);
    EXPECT_EQ(inspector.gradient(0)->type(), 8);
    EXPECT_EQ(inspector.gradient(1)->type(), 8);
    // An index outside the list does nothing.
    inspector.controller.selectGradientItem(5);
}

TEST_F(GXStyleControllerFillPresetTest, PresetGivesEachLayerItsGradientKeepingItsAngle)
{
    writePreset(QStringLiteral("radial.plist"), redToBlue(7));
    FillInspector inspector;
    // Two different angles, neither of them the preset's 33, so the test can tell a kept angle
    // from a copied or shared one.
    inspector.gradient(0)->setAngle(10);
    inspector.gradient(1)->setAngle(50);
    // Kept as a pointer because applying a preset swaps in a new unit object. The undo check below
    // wants this very object back, not an equal copy.
    const GX3GradientUnit* before = inspector.gradient(0);
    // The stops as the unit reads them from the preset's archive.
    GX3GradientUnit stored;
    // Read with the same build version constant that goes with the presets, so both sides of the
    // comparison go through the same conversion of the archive.
    ASSERT_TRUE(stored.deserialize(redToBlue(7), GXStyleController::kGradientPresetBuildVersion));

    ASSERT_TRUE(inspector.controller.applyGradientPreset(presets + QStringLiteral("/radial.plist")));
    for (int i : {0, 1}) {
        EXPECT_EQ(inspector.style(i)->fillType(), GX3StyleUnit2D::FillGradient);
        EXPECT_EQ(inspector.gradient(i)->type(), 7);
        EXPECT_EQ(inspector.gradient(i)->gradient(), stored.gradient());
        // The tolerance is a little more than one 8-bit colour step, 1 / 255 or about 0.0039.
        EXPECT_NEAR(inspector.gradient(i)->color().redF(), 0.2, 0.005);
    }
    EXPECT_DOUBLE_EQ(inspector.gradient(0)->angle(), 10);
    EXPECT_DOUBLE_EQ(inspector.gradient(1)->angle(), 50);
    // Each layer needs a unit of its own. If both held the same one, a later change to one layer
    // would change the other too.
    EXPECT_NE(inspector.gradient(0), inspector.gradient(1));

    inspector.document.undoManager()->undo();
    EXPECT_EQ(inspector.gradient(0), before);
    EXPECT_EQ(inspector.style(0)->fillType(), GX3StyleUnit2D::FillColor);
    EXPECT_EQ(inspector.gradient(1)->type(), 0);
}

// An unreadable preset leaves the layers as they are (no default gradient),
// and so does a style package without a gradient.
TEST_F(GXStyleControllerFillPresetTest, UnreadablePresetChangesNothing)
{
    // Each file fails at a different stage: this one does not parse, the next parses but has no
    // layer to take a gradient from, and the third has a list at its root instead of a dictionary.
    // The last two names in the loop do not exist at all.
    writeFile(QStringLiteral("broken.plist"), "<plist><dict><key>unclosed");
    writePreset(QStringLiteral("empty.plist"), QVariantMap{{QStringLiteral("layers"), QVariantList{}}});
    writeFile(QStringLiteral("list.plist"), *PropertyList::writeXml(QVariantList{1, 2}));
    FillInspector inspector;
    // With a kind of 1, a preset that was replaced by a default gradient would show up in the
    // comparison of properties.
    inspector.gradient(0)->setType(1);
    const QVariantMap before = inspector.style(0)->properties();
    for (const char* name : {"broken.plist", "empty.plist", "list.plist", "missing.plist", "missing.gyxstyle"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(inspector.controller.applyGradientPreset(presets + QLatin1Char('/') + QLatin1String(name)));
        EXPECT_EQ(inspector.style(0)->properties(), before);
        // A refused preset must not leave an empty undo step behind either.
        EXPECT_FALSE(inspector.document.undoManager()->canUndo());
    }
}

TEST_F(GXStyleControllerFillPresetTest, PresetPopoverTogglesAtNineTenthsOfTheWindow)
{
    writePreset(QStringLiteral("radial.plist"), redToBlue(7));
    FillInspector inspector;
    // Created after the inspector; the controller asks for the window when the pop-over opens, so
    // this is early enough.
    inspector.window = std::make_unique<QWidget>();
    inspector.window->resize(600, 500);
    QWidget* popover = inspector.controller.gradientBrowserPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    inspector.controller.showGradientBrowserPanel(inspector.controller.gradientPresetButton());
    EXPECT_TRUE(popover->isVisible());
    // The frame's height is used, not the content's, and the fraction is cut off: a frame 500 high
    // gives 450.
    EXPECT_EQ(popover->height(), int(inspector.window->frameGeometry().height() * 0.9));
    // The test never calls loadGradientItems, so the preset has to be in the list by the time the
    // pop-over is open.
    EXPECT_EQ(inspector.controller.gradientCollectionView()->model()->rowCount(), 1);

    // A click on the preset's picture applies it.
    GXCollectionView* presets = inspector.controller.gradientCollectionView();
    // Item views put off their layout, so without this the item's rectangle could still be empty
    // and the click would land beside the picture.
    presets->doItemsLayout();
    const QPoint onItem = presets->visualRect(presets->model()->index(0, 0)).center();
    // Sent to the viewport, since that is the widget of an item view that receives mouse events
    // and the one visualRect measures in.
    QTest::mouseClick(presets->viewport(), Qt::LeftButton, Qt::NoModifier, onItem);
    EXPECT_EQ(inspector.style(0)->fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_EQ(inspector.gradient(1)->type(), 7);

    // The same call opens and closes. It closes here, which also shows that the click on the
    // preset left the pop-over open; had it been closed, this call would have shown it again.
    inspector.controller.showGradientBrowserPanel(inspector.controller.gradientPresetButton());
    EXPECT_FALSE(popover->isVisible());

    QAbstractButton* mode = inspector.controller.gradientImageBrowserRepresentationButton();
    EXPECT_FALSE(mode->isChecked());
    inspector.controller.toggleBrowserViewRepresentationMode();
    // Mode 2 is the other representation, and the button's checked state has to follow it in both
    // directions.
    EXPECT_EQ(inspector.controller.gradientCollectionView()->representationMode(), 2u);
    EXPECT_TRUE(mode->isChecked());
    inspector.controller.toggleBrowserViewRepresentationMode();
    EXPECT_FALSE(mode->isChecked());
}

// End to end through a real window: "Radial Gradient" chosen in the kind
// pop-up for a selected rectangle layer paints the gradient on the canvas,
// one end colour at the centre and the other at the corners.
TEST_F(GXStyleControllerFillPresetTest, RadialGradientReachesTheCanvas)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setWritesPreviews(false);
    document->setSize(QSizeF(800, 600));
    // The test keeps its own share of the layer, so the raw pointer below stays valid
    // independently of the document.
    auto shared = std::shared_ptr<GX3Layer>(core3test::rectangleLayer(QRectF(250, 200, 300, 200)));
    GX3Layer* layer = shared.get();
    // Named by stop order, not by place: inner is the gradient's first colour and ends up at the
    // corners, while outer ends up at the centre, because the kind chosen below is RadialReversed.
    const QColor inner(0, 200, 0);
    const QColor outer(0, 0, 220);
    // Sets only the colours. The fill type is left alone, so the gradient can reach the canvas
    // only through the choice in the pop-up.
    layer->styleUnit2D()->gradientUnit()->setGradient(Gradient(inner, outer));
    document->addLayer(shared);

    // Declared after the document, so it is destroyed first. It gets a plain pointer, and the
    // document has to outlive it.
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GXView* canvas = window.editView();
    canvas->setSelectedLayerIndexes({0});
    // Lets queued updates run, so the inspector shows the new selection before its pop-up is read.
    QCoreApplication::processEvents();

    GXPopUpButton* kinds = window.styleController()->gradientPopUp();
    ASSERT_EQ(kinds->itemData(kinds->currentIndex(), ControlAdditions::TagRole).toInt(), 1);
    // The next item is "Radial Gradient"; the arrow key chooses it as a user would.
    QTest::keyClick(kinds, Qt::Key_Down);
    ASSERT_EQ(kinds->currentText(), localizedFill("Radial Gradient"));
    EXPECT_EQ(layer->styleUnit2D()->fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_EQ(layer->styleUnit2D()->gradientUnit()->type(), GX3GradientUnit::RadialReversed);
    EXPECT_EQ(document->undoManager()->undoActionName(), localizedFill("CHANGE_FILL_TYPE"));
    // Without the selection's frame and handles over the corners; the
    // canvas draws the layer's new image on its next paint.
    canvas->setSelectedLayerIndexes({});
    QImage image;
    // Converts a document point to canvas coordinates and then to pixels of the grabbed image,
    // which is larger than the widget by the device pixel ratio. It reads image by reference, so
    // it is of use only after paint has filled it.
    auto pixel = [&](const QPointF& documentPoint) {
        const QPointF at = canvas->documentToWidget().map(documentPoint) * image.devicePixelRatio();
        return QColor(image.pixel(at.toPoint()));
    };
    // Allows 16 steps in each channel for blending and rounding. The two end colours differ by 200
    // in green and 220 in blue, so neither can pass for the other.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16
            && std::abs(a.blue() - b.blue()) <= 16;
    };
    // Grabs the canvas afresh on each call and reports whether the centre has its final colour.
    // The last grab stays in image for the checks below.
    auto paint = [&] {
        image = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return near(pixel(layer->bounds().center()), outer);
    };
    // The canvas draws the layer's new image on one of its next paints.
    EXPECT_TRUE(QTest::qWaitFor(paint, 5000));
    const QRectF box = layer->bounds();
    const QColor centre = pixel(box.center());
    // Two points in from the edge, to stay clear of its smoothed pixels. Two opposite corners are
    // checked because a linear gradient could match one of them but not both.
    const QColor corner = pixel(box.topLeft() + QPointF(2, 2));
    const QColor otherCorner = pixel(box.bottomRight() - QPointF(2, 2));
    EXPECT_TRUE(near(centre, outer)) << centre.name().toStdString();
    EXPECT_TRUE(near(corner, inner)) << corner.name().toStdString();
    EXPECT_TRUE(near(otherCorner, inner)) << otherCorner.name().toStdString();
}

// The presets the application ships: each is listed, shows its picture and
// holds a gradient.
TEST(GXStyleControllerFillTest, ShippedPresetsAreReadable)
{
    FillInspector inspector;
    inspector.controller.loadGradientItems();
    const QList<GXStyleController::GradientPresetItem>& items = inspector.controller.gradientItems();
    ASSERT_GE(items.size(), 5);
    for (const GXStyleController::GradientPresetItem& item : items) {
        SCOPED_TRACE(item.representedObject.toStdString());
        const Result<QVariantMap> archive = GXStyleController::gradientArchiveOfPreset(item.representedObject);
        // Fatal, as the result is dereferenced next.
        ASSERT_TRUE(archive);
        GX3GradientUnit unit;
        EXPECT_TRUE(unit.deserialize(*archive, GXStyleController::kGradientPresetBuildVersion));
        // Kind 0 would be a plain colour, and with fewer than two stops there would be nothing to
        // blend.
        EXPECT_NE(unit.type(), 0);
        EXPECT_GE(unit.gradient().numberOfColorStops(), 2);
    }
    EXPECT_EQ(inspector.controller.gradientCollectionView()->model()->rowCount(), items.size());

    // A pick gives the stops in the order its picture shows them: the gold
    // runs from dark brown at the start.
    const auto gold = std::find_if(items.cbegin(), items.cend(), [](const auto& item) {
        return item.representedObject.endsWith(QLatin1String("/Gold.plist"));
    });
    // Fatal, because the row passed to selectGradientItem is worked out from this iterator.
    ASSERT_NE(gold, items.cend());
    inspector.controller.selectGradientItem(gold - items.cbegin());
    for (int i : {0, 1}) {
        EXPECT_EQ(inspector.gradient(i)->gradient().colorAt(0).name(), QStringLiteral("#7a5a1e"));
        EXPECT_EQ(inspector.gradient(i)->type(), GX3GradientUnit::Linear);
    }
    const QAbstractItemModel* model = inspector.controller.gradientCollectionView()->model();
    const QIcon icon = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull());
}

// Each shipped preset's picture, as the presets pop-over shows it, runs the
// way the preset paints a layer: the colour at the picture's top is the one
// at the layer's top, the bottom's at its bottom.
TEST(GXStyleControllerFillTest, ShippedPresetPicturesRunAsTheyPaint)
{
    GXFilterCatalog::registerAll();
    FillInspector inspector;
    inspector.controller.loadGradientItems();
    const QList<GXStyleController::GradientPresetItem>& items = inspector.controller.gradientItems();
    const QAbstractItemModel* model = inspector.controller.gradientCollectionView()->model();
    ASSERT_EQ(model->rowCount(), items.size());
    // The sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Counts the presets actually compared. Pictures that run across are skipped, and without the
    // count the test would pass even if all were skipped.
    int compared = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].representedObject.toStdString());
        const QImage shown =
            model->index(int(i), 0).data(Qt::DecorationRole).value<QIcon>().pixmap(64, 64).toImage();
        ASSERT_FALSE(shown.isNull());
        // Sampled in the middle column and two pixels in from the top and bottom edges. The sizes
        // come from the image itself, since an icon may give a pixmap smaller than the 64 asked
        // for.
        const QColor shownTop = shown.pixelColor(shown.width() / 2, 2);
        const QColor shownBottom = shown.pixelColor(shown.width() / 2, shown.height() - 3);
        if (distance(shownTop, shownBottom) < 60)
            continue; // a picture that runs across, or barely changes
        // Each pick replaces the gradient of the one before, so the same layer serves for all
        // presets.
        inspector.controller.selectGradientItem(i);
        // The first layer, 100 x 50 at (10, 10), exported with the document's
        // top row first.
        const QRectF output(0, 0, 120, 70);
        const CIImage exported = GX3LayerExport::exportImageWithRect(
            *inspector.layer(0), QRectF(), 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
        const QImage painted = CIContext().createImage(exported, output).convertToFormat(QImage::Format_ARGB32);
        // Column 60 is the middle of the layer. The rows come out as 12 and 58, each two pixels
        // inside the layer's edges at 10 and 60.
        const QColor paintedTop = painted.pixelColor(60, 70 - 58);
        const QColor paintedBottom = painted.pixelColor(60, 70 - 12);
        // Compares the picture matched straight with the picture matched upside down, so small
        // differences in tone do not matter. With red over blue in both, the straight sum is 0 and
        // the crossed one 1020; if the layer were painted blue over red, the two sums would trade
        // places and the check would fail.
        EXPECT_LT(distance(shownTop, paintedTop) + distance(shownBottom, paintedBottom),
                  distance(shownTop, paintedBottom) + distance(shownBottom, paintedTop))
            << "shown " << shownTop.name().toStdString() << " over " << shownBottom.name().toStdString()
            << ", painted " << paintedTop.name().toStdString() << " over " << paintedBottom.name().toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

// The shading page: it shows the current layer's depth, and a depth set on
// it gives every selected layer that depth and the shading fill, one step.
TEST(GXStyleControllerFillTest, ShadingPageShowsAndWritesTheDepth)
{
    FillInspector inspector;
    // Set on the first layer only, so that the undo below has two different states to bring back.
    inspector.style(0)->shaderUnit()->setDepth(35);
    inspector.style(0)->setFillType(GX3StyleUnit2D::FillShading);
    inspector.controller.updateControls();
    GXShaderController* shading = inspector.controller.shaderController();
    ASSERT_NE(shading, nullptr);
    EXPECT_EQ(inspector.fillPage(), QStringLiteral("Shading"));
    EXPECT_DOUBLE_EQ(shading->depthSlider()->doubleValue(), 35);

    shading->depthSlider()->setDoubleValue(60);
    // Setting the slider's value only moves it; this call is the action that writes the depth to
    // the selected layers.
    shading->depthControls();
    for (int i : {0, 1}) {
        EXPECT_DOUBLE_EQ(inspector.style(i)->shaderUnit()->depth(), 60);
        EXPECT_EQ(inspector.style(i)->fillType(), GX3StyleUnit2D::FillShading);
    }
    // A single undo restores both layers: the first gets its depth of 35 back, the second its
    // plain colour fill.
    inspector.document.undoManager()->undo();
    EXPECT_DOUBLE_EQ(inspector.style(0)->shaderUnit()->depth(), 35);
    EXPECT_EQ(inspector.style(1)->fillType(), GX3StyleUnit2D::FillColor);
}

// The ball browser: the library's categories, the environment pictures and
// the custom folder; a category shows its balls' stored miniatures; choosing
// one gives the selected layers that ball and the shading fill in one undo
// step, and the page shows the current layer's ball.
TEST(GXStyleControllerFillTest, ShadingBrowserChoosesABallInOneStep)
{
    FillInspector inspector;
    GXShaderController* shading = inspector.controller.shaderController();
    ASSERT_NE(shading, nullptr);
    const QStringList categories = shading->categoryNames();
    // The last two entries are fixed, so four means at least two categories from the library.
    ASSERT_GE(categories.size(), 4);
    EXPECT_TRUE(categories.contains("Glossy"));
    EXPECT_TRUE(categories.contains("Basic"));
    EXPECT_EQ(categories.mid(categories.size() - 2), (QStringList{"3DEnvironment", "Custom"}));
    // Then a separator and the command item that opens the ball editor.
    ASSERT_EQ(shading->categoryPopUp()->count(), categories.size() + 2);
    EXPECT_EQ(shading->categoryPopUp()->itemData(int(categories.size()) + 1).toString(),
              GXShaderController::customShadersDialogCommand);

    shading->changeCategoryWithName("Glossy");
    EXPECT_EQ(shading->activeCategory(), "Glossy");
    ASSERT_EQ(shading->items(), (QStringList{"Blue Glossy.xml", "Gold Glossy.xml", "Red Glossy.xml"}));
    ASSERT_EQ(shading->ballGrid()->count(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(shading->ballGrid()->item(row)->icon().isNull()) << row;
    EXPECT_EQ(shading->referenceForItem(2), "Shaders/Glossy/Red Glossy.xml");

    // The shape is set before the ball is chosen, because choosing stores the pop-up's shape along
    // with the ball, here 1.
    shading->shapePopUp()->setCurrentIndex(1);
    shading->chooseBall(2);
    QCoreApplication::processEvents(); // each click is its own turn, its own undo step
    for (int i : {0, 1}) {
        EXPECT_EQ(inspector.style(i)->shaderUnit()->pathToShaderFile(), "Shaders/Glossy/Red Glossy.xml");
        EXPECT_EQ(inspector.style(i)->shaderUnit()->shaderShape(), 1);
        EXPECT_EQ(inspector.style(i)->fillType(), GX3StyleUnit2D::FillShading);
    }
    EXPECT_EQ(inspector.undoName(), StringAdditions::localizedString("CHANGE_SHADER"));
    EXPECT_TRUE(shading->shapePopUp()->isEnabled());

    // Another category and back: the page shows the layer's ball again.
    shading->changeCategoryWithName("Basic");
    inspector.controller.updateControls();
    EXPECT_EQ(shading->activeCategory(), "Glossy");
    // The ball is selected a moment after the category shows.
    EXPECT_EQ(shading->pendingSelection(), 2);
    QTest::qWait(GXShaderController::deferredSelectionMilliseconds + 100);
    EXPECT_EQ(shading->ballGrid()->currentRow(), 2);

    // A picture ball: no shapes.
    shading->changeCategoryWithName("Basic");
    const int gold = int(shading->items().indexOf("Gold.png"));
    ASSERT_GE(gold, 0);
    shading->chooseBall(gold);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shading->shapePopUp()->isEnabled());
    EXPECT_EQ(inspector.style(0)->shaderUnit()->pathToShaderFile(), "Shaders/Basic/Gold.png");

    // One undo step each.
    inspector.document.undoManager()->undo();
    EXPECT_EQ(inspector.style(1)->shaderUnit()->pathToShaderFile(), "Shaders/Glossy/Red Glossy.xml");
    inspector.document.undoManager()->undo();
    for (int i : {0, 1})
        EXPECT_EQ(inspector.style(i)->fillType(), GX3StyleUnit2D::FillColor);
}

// The three forms of a ball reference, and no shapes for an environment
// picture.
TEST_F(GXStyleControllerFillPresetTest, ShadingBrowserNamesBallsByTheirRoots)
{
    const QString content = folder.filePath(QStringLiteral("bundle/Content"));
    ASSERT_TRUE(QDir().mkpath(content + "/Shaders/Stone"));
    ASSERT_TRUE(QDir().mkpath(content + "/Textures/3DEnvironment"));
    GXCustomShaderModel writer;
    ASSERT_TRUE(writer.saveToXMLFile(content + "/Shaders/Stone/Granite.xml"));
    QImage sky(8, 8, QImage::Format_RGB32);
    sky.fill(Qt::cyan);
    ASSERT_TRUE(sky.save(content + "/Textures/3DEnvironment/Sky.png"));
    // The custom folder comes from the preferences, not from the bundle's content path. Its balls
    // are still referred to as "Shaders/Custom/", whatever the folder is on disk.
    const QString custom = GXPreferencesController::folderCustomShaders();
    ASSERT_FALSE(custom.isEmpty());
    ASSERT_TRUE(writer.saveToXMLFile(custom + "/Mine.xml"));

    // Created after the files are written, so that the browser finds them when it gathers its
    // categories.
    FillInspector inspector;
    GXShaderController* shading = inspector.controller.shaderController();
    EXPECT_EQ(shading->categoryNames(), (QStringList{"Stone", "3DEnvironment", "Custom"}));
    const struct
    {
        const char* category;
        const char* reference;
        // Whether the shape pop-up is enabled: yes for the two balls saved as XML, no for the
        // environment picture.
        bool shapes;
    } cases[] = {{"Stone", "Shaders/Stone/Granite.xml", true},
                 {"3DEnvironment", "Textures/3DEnvironment/Sky.png", false},
                 {"Custom", "Shaders/Custom/Mine.xml", true}};
    for (const auto& c : cases) {
        shading->changeCategoryWithName(c.category);
        ASSERT_EQ(shading->items().size(), 1) << c.category;
        EXPECT_EQ(shading->referenceForItem(0), c.reference) << c.category;
        EXPECT_FALSE(shading->ballGrid()->item(0)->icon().isNull()) << c.category;
        shading->chooseBall(0);
        // Ends the turn, so that the next ball chosen becomes an undo step of its own.
        QCoreApplication::processEvents();
        EXPECT_EQ(inspector.style(0)->shaderUnit()->pathToShaderFile(), c.reference) << c.category;
        EXPECT_EQ(shading->shapePopUp()->isEnabled(), c.shapes) << c.category;
    }
}
