// The style inspector's EFFECTS and MASK sections against a real document:
// strokes added, deleted and edited in each selected layer's own list, the
// shadow and glow page, the post-effect reorder and the refused drops, the
// mask switch.
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Two layers, selected by index; each starts with the given number of strokes
// (copies of a red stroke of width 3).
struct StyleInspector
{
    // Gives each layer its strokes before the layer joins the document, then hands the controller
    // its selection and refreshes it once, so the stroke table has its rows when a test begins.
    // Building must leave no undo step: some tests check canUndo() right after their own action.
    explicit StyleInspector(int firstStrokes = 0, int secondStrokes = 0)
    {
        document.setWritesPreviews(false);
        for (int strokes : {firstStrokes, secondStrokes}) {
            auto layer = core3test::rectangleLayer(QRectF(10, 10, 100, 50));
            QVariantList list;
            for (int i = 0; i < strokes; ++i)
                list << GX3StrokeUnit::strokeWithColor(Qt::red, 3.0);
            layer->styleUnit2D()->strokeUnit()->setStrokeList(list);
            // The switch follows the count, so a layer built with 0 strokes starts switched off.
            // The stroke switch test relies on this when it expects isStroke() to be false again
            // after undo.
            layer->styleUnit2D()->strokeUnit()->setIsStroke(strokes > 0);
            document.addLayer(std::move(layer));
        }
        // Both callbacks capture this and read the members when called. A test can therefore
        // assign selected later, but the object must stay where it was built, because a copy would
        // still point at the original.
        GXStyleController::Selection selection;
        selection.document = [this] { return &document; };
        selection.selectedLayerIndexes = [this] { return selected; };
        controller.setSelection(selection);
        controller.updateControls();
    }
    // The document takes ownership of the layers in addLayer(), so this pointer and the units
    // reached through it are borrowed and must not outlive the inspector.
    GX3Layer* layer(int i) { return document.layerAtIndex(i); }
    GX3StrokeUnit* strokes(int i) { return layer(i)->styleUnit2D()->strokeUnit(); }
    QString undoName() const { return document.undoManager()->undoActionName(); }

    // Declaration order matters: members are destroyed in reverse, so the controller goes first,
    // while the document and the selection its callbacks refer to still exist.
    GX3Document document;
    IndexSet selected{0, 1};
    GXStyleController controller;
};

// Expected undo names pass through the same string lookup as the application's texts, so the
// comparisons do not depend on the language the tests run in.
QString localizedStyle(const char* key)
{
    return StringAdditions::localizedString(QLatin1String(key));
}

TEST(GXStyleControllerTest, AddedStrokesAreTheTwoDefaultsThenCopiesInTurn)
{
    StyleInspector inspector(0, 0);
    inspector.selected = {0};
    GX3StrokeUnit* unit = inspector.strokes(0);
    // The default descriptions are built for the unit's scale factor, and the width stored in them
    // is divided by it: with a factor of 2 the first stroke would store 0.5.
    const double factor = unit->scaleFactor();
    // Four presses cover the whole pattern: index 0 is the black default, 1 the grey one, 2
    // repeats 0 and 3 repeats 1. Fewer presses would not show that the copies alternate.
    for (int i = 0; i < 4; ++i)
        inspector.controller.addStrokeButton();
    ASSERT_EQ(unit->countStroke(), 4);
    EXPECT_TRUE(unit->isStroke());
    EXPECT_EQ(inspector.undoName(), localizedStyle("ADD_STROKE"));
    const QVariantMap black = GX3StrokeUnit::defaultStrokeDesc1(factor);
    const QVariantMap grey = GX3StrokeUnit::defaultStrokeDesc2(factor);
    EXPECT_EQ(unit->strokeColorForIndex(0), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(unit->strokeAtIndex(0).value(QStringLiteral("width")).toDouble(), 1.0 / factor);
    EXPECT_EQ(unit->strokeColorForIndex(1), grey.value(QStringLiteral("color")).value<QColor>());
    EXPECT_NEAR(unit->strokeColorForIndex(1).redF(), 0.73, 0.005);
    EXPECT_EQ(unit->strokeColorForIndex(0), black.value(QStringLiteral("color")).value<QColor>());
    // Whole descriptions are compared, so a copy that kept the colour but lost its width or
    // another entry would fail.
    EXPECT_EQ(unit->strokeAtIndex(0), unit->strokeAtIndex(2));
    EXPECT_EQ(unit->strokeAtIndex(1), unit->strokeAtIndex(3));
    EXPECT_EQ(inspector.controller.strokeTableView()->rowCount(), 4);
    EXPECT_EQ(inspector.controller.strokeTableView()->property("tag").toInt(), 300);
}

TEST(GXStyleControllerTest, StrokeSwitchGivesAFirstStrokeOnlyWhereNoneIs)
{
    StyleInspector inspector(0, 2);
    GXSwitchButton* strokeSwitch = inspector.controller.strokeSwitch();
    // Setting the state does not stand in for the user's click: the handler is called next with
    // the switch as sender, and the state has to be in place by then.
    strokeSwitch->setState(1);
    inspector.controller.strokeControls(strokeSwitch);
    EXPECT_EQ(inspector.strokes(0)->countStroke(), 1);
    EXPECT_EQ(inspector.strokes(0)->strokeColorForIndex(0), QColor(Qt::black));
    EXPECT_NEAR(inspector.strokes(0)->widthStrokeForIndex(0), 1.0, 1e-9);
    EXPECT_TRUE(inspector.strokes(0)->isStroke());
    // This layer already had two strokes, so switching strokes on must not add a third.
    EXPECT_EQ(inspector.strokes(1)->countStroke(), 2);
    // A single undo has to take back both the added stroke and the switch, so the two changes must
    // belong to one step.
    inspector.document.undoManager()->undo();
    EXPECT_EQ(inspector.strokes(0)->countStroke(), 0);
    EXPECT_FALSE(inspector.strokes(0)->isStroke());
}

TEST(GXStyleControllerTest, TypedWidthsChangeThatRowOfEachLayersOwnList)
{
    struct Case
    {
        double typed;
        double stored;
    };
    // Widths have a floor of 0.1: typed 0 and -1 are both stored as 0.1, while 2.5 is kept as
    // typed. Each case builds a new inspector, so no undo step or width carries over.
    for (const Case& c : {Case{0.0, 0.1}, Case{-1.0, 0.1}, Case{2.5, 2.5}}) {
        SCOPED_TRACE(c.typed);
        StyleInspector inspector(2, 1);
        // Makes row 0 differ from row 1. With two equal strokes, an edit that overwrote row 0 with
        // a copy of its neighbour could pass the colour check below.
        inspector.strokes(0)->setStrokeColor(Qt::blue, 0);
        // The second layer is selected too but has no row 1. Its list must come through unchanged,
        // neither extended nor edited at another index.
        const QVariantList secondBefore = inspector.strokes(1)->strokeList();
        // Typed into the field of row 1, as the row view reports it.
        auto* row = qobject_cast<GXStrokeTableCellView*>(inspector.controller.strokeTableView()->cellWidget(1, 0));
        ASSERT_NE(row, nullptr);
        row->widthTextField()->setValue(c.typed);
        inspector.controller.tableCellViewStrokeWidthDidChange(row->widthTextField(),
                                                               inspector.controller.strokeTableView());
        EXPECT_NEAR(inspector.strokes(0)->widthStrokeForIndex(1), c.stored, 1e-9);
        EXPECT_NEAR(inspector.strokes(0)->widthStrokeForIndex(0), 3.0, 1e-9);
        EXPECT_EQ(inspector.strokes(0)->strokeColorForIndex(0), QColor(Qt::blue));
        EXPECT_EQ(inspector.strokes(1)->strokeList(), secondBefore);
        EXPECT_EQ(inspector.undoName(), localizedStyle("CHANGE_STROKE_WIDTH"));
        // The field must show the stored width, not the typed one, so -1 turns into 0.1 on screen.
        // The row pointer is used again here, which requires the edit to leave the row's widget
        // alive.
        EXPECT_NEAR(row->widthTextField()->value().toDouble(), c.stored, 1e-6);
        inspector.document.undoManager()->undo();
        // 3.0 is the width the constructor gave every stroke.
        EXPECT_NEAR(inspector.strokes(0)->widthStrokeForIndex(1), 3.0, 1e-9);
    }
}

TEST(GXStyleControllerTest, StrokeColourGoesToThatRowOfLayersThatHaveIt)
{
    // With lists of 2 and 1 strokes, row 1 exists in the first layer alone. The edit must reach
    // that layer and pass over the other, although both are selected.
    StyleInspector inspector(2, 1);
    auto* row = qobject_cast<GXStrokeTableCellView*>(inspector.controller.strokeTableView()->cellWidget(1, 0));
    ASSERT_NE(row, nullptr);
    const QVariantList secondBefore = inspector.strokes(1)->strokeList();
    row->colorWell()->setColor(Qt::blue);
    inspector.controller.tableCellViewStrokeColorDidChange(row->colorWell(), inspector.controller.strokeTableView());
    EXPECT_EQ(inspector.strokes(0)->strokeColorForIndex(1), QColor(Qt::blue));
    EXPECT_EQ(inspector.strokes(0)->strokeColorForIndex(0), QColor(Qt::red));
    EXPECT_EQ(inspector.strokes(1)->strokeList(), secondBefore);
    EXPECT_EQ(inspector.undoName(), localizedStyle("CHANGE_STROKE_COLOR"));

    // A well that is in no row of the table is ignored.
    GXColorWell stray;
    inspector.controller.tableCellViewStrokeColorDidChange(&stray, inspector.controller.strokeTableView());
    EXPECT_EQ(inspector.strokes(0)->strokeColorForIndex(1), QColor(Qt::blue));
}

TEST(GXStyleControllerTest, LineStyleMenuMarksTheRowsStyleAndSkipsShorterLists)
{
    StyleInspector inspector(2, 1);
    // The arguments are the style, then the stroke index: row 1 gets style 3, which is the item
    // the menu has to tick.
    inspector.strokes(0)->setStrokeStyle(3, 1);
    inspector.controller.showStrokeStyleMenu(1, nullptr);
    QAction* dots = nullptr;
    for (QAction* item : inspector.controller.strokeStylePopUpMenu()->actions()) {
        // An item carries two numbers: its tag is the line style and its data is the row the menu
        // was opened for. The handler receives just the action, so the row has to travel with it.
        EXPECT_EQ(item->isChecked(), item->property("tag").toInt() == 3);
        EXPECT_EQ(item->data().toInt(), 1);
        // Style 2 is picked because it differs from the current 3, so the change can be seen in
        // the model.
        if (item->property("tag").toInt() == 2)
            dots = item;
    }
    ASSERT_NE(dots, nullptr);
    const QVariantList secondBefore = inspector.strokes(1)->strokeList();
    // Called with an action, this overload applies the item's style; without arguments it returns
    // the menu, as in the loop above.
    inspector.controller.strokeStylePopUpMenu(dots);
    EXPECT_EQ(inspector.strokes(0)->strokeStyleForIndex(1), 2);
    EXPECT_EQ(inspector.strokes(1)->strokeList(), secondBefore);
    EXPECT_EQ(inspector.undoName(), localizedStyle("CHANGE_STROKE_STYLE"));
}

TEST(GXStyleControllerTest, DeletingAnIndexBeyondALayersListLeavesThatLayer)
{
    StyleInspector inspector(2, 1);
    // Index 1 exists in the first layer, whose count drops from 2 to 1, but not in the second,
    // which keeps its one stroke and its switch.
    inspector.controller.strokeTableView()->selectRow(1);
    inspector.controller.deleteStrokeButton();
    EXPECT_EQ(inspector.strokes(0)->countStroke(), 1);
    EXPECT_EQ(inspector.strokes(1)->countStroke(), 1);
    EXPECT_TRUE(inspector.strokes(1)->isStroke());
    EXPECT_EQ(inspector.undoName(), localizedStyle("DELETE_STROKE"));

    // The last stroke of a layer goes with its strokes' switch.
    inspector.controller.strokeTableView()->selectRow(0);
    // Now index 0 exists in both layers, so the second layer loses its only stroke.
    inspector.controller.deleteStrokeButton();
    EXPECT_EQ(inspector.strokes(1)->countStroke(), 0);
    EXPECT_FALSE(inspector.strokes(1)->isStroke());

    // Nothing chosen: nothing changes and no step is added.
    StyleInspector untouched(2, 1);
    untouched.controller.strokeTableView()->clearSelection();
    untouched.controller.deleteStrokeButton();
    EXPECT_EQ(untouched.strokes(0)->countStroke(), 2);
    EXPECT_FALSE(untouched.document.undoManager()->canUndo());
}

// In the table, page 0 is the shadow page and page 1 the glow page. A page of -1 means that
// neither effect is on, and then the current page is left unchecked.
TEST(GXStyleControllerTest, ShadowStatesShowTheirPage)
{
    struct Case
    {
        bool shadow, glow, tint;
        bool checked;
        int page;
        bool tintShown;
    };
    const Case cases[] = {
        {true, false, false, true, 0, false},
        {false, true, true, true, 1, true},
        {false, true, false, true, 1, false},
        {false, false, false, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shadow << c.glow << c.tint);
        StyleInspector inspector;
        // Both layers are selected but just the first is changed, while the second keeps its
        // defaults. The controls are expected to match the first.
        GX3StyleUnit2D* style = inspector.layer(0)->styleUnit2D();
        style->setIsShadow(c.shadow);
        style->setIsGlow(c.glow);
        style->glowUnit()->setIsTint(c.tint);
        // The tint colour is set even where tint is off, so those cases show that the well's
        // visibility follows the tint switch and not the presence of a colour.
        style->glowUnit()->setTintColor(Qt::green);
        inspector.controller.updateControls();
        EXPECT_EQ(inspector.controller.isShadowCheck()->isChecked(), c.checked);
        if (c.page >= 0) {
            EXPECT_EQ(inspector.controller.shadowTabView()->currentIndex(), c.page);
        }
        if (c.page == 1) {
            // isHidden() is asked instead of isVisible() because the inspector is not shown on
            // screen here, and Qt reports a widget as visible only once its ancestors are shown
            // too.
            EXPECT_EQ(!inspector.controller.glowTintColorWell()->isHidden(), c.tintShown);
            if (c.tintShown) {
                EXPECT_EQ(inspector.controller.glowTintColorWell()->color(), QColor(Qt::green));
            }
        }
    }
}

// The Geometry section's opacity field carries its caption.
TEST(GXStyleControllerTest, TheOpacityFieldIsCaptioned)
{
    StyleInspector inspector;
    GXTextField* field = inspector.controller.opacityTextField();
    ASSERT_NE(field, nullptr);
    const QList<QLabel*> labels = field->parentWidget()->findChildren<QLabel*>();
    // The caption is found through its buddy link, not its position or text, so a label with the
    // right text that is not tied to the field does not count.
    const auto caption = std::find_if(labels.begin(), labels.end(), [field](const QLabel* label) {
        return label->buddy() == field;
    });
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(caption, labels.end());
    EXPECT_EQ((*caption)->text(), StringAdditions::localizedString(QStringLiteral("Opacity")));
}

TEST(GXStyleControllerTest, ShadowPadsWriteAzimuthAsAFractionOfATurn)
{
    struct Case
    {
        bool inner;
        const char* undoName;
    };
    for (const Case& c : {Case{false, "CHANGE_SHADOW_OFFSET"}, Case{true, "CHANGE_INNER_SHADOW_OFFSET"}}) {
        SCOPED_TRACE(c.undoName);
        StyleInspector inspector;
        GXStereoSlider* pad = c.inner ? inspector.controller.innerShadowSlider() : inspector.controller.shadowSlider();
        // The pad holds both values before it is sent, since one message writes direction and
        // distance together. 90 degrees becomes 90 / 360 = 0.25 of a turn, while the radius of 2
        // is stored as it is.
        pad->setAngleDegree(90);
        pad->setRadius(2);
        inspector.controller.shadowControls(pad);
        for (int i : {0, 1}) {
            GX3StyleUnit2D* style = inspector.layer(i)->styleUnit2D();
            // The inner shadow unit is used through the shadow unit's type, so one set of checks
            // serves both pads.
            GX3ShadowUnit* unit = c.inner ? style->innerShadowUnit() : style->shadowUnit();
            EXPECT_NEAR(unit->azimuth(), 0.25, 1e-9);
            EXPECT_NEAR(unit->offset(), 2.0, 1e-9);
        }
        EXPECT_EQ(inspector.undoName(), localizedStyle(c.undoName));
        // The refresh after the change shows the stored values in the fields.
        GXTextField* azimuth = c.inner ? inspector.controller.azimuthInnerShadowTextField()
                                       : inspector.controller.azimuthShadowTextField();
        EXPECT_NEAR(azimuth->value().toDouble(), 90.0, 1e-6);
    }
}

TEST(GXStyleControllerTest, ShadowAndGlowFieldsWriteTheirUnitsAndSteerThePad)
{
    using FieldOf = GXTextField* (GXStyleController::*)() const;
    struct Case
    {
        FieldOf field;
        bool glow;
        const char* key;
        const char* undoName;
    };
    const Case cases[] = {
        {&GXStyleController::blurShadowTextField, false, "blur", "CHANGE_SHADOW_BLUR"},
        {&GXStyleController::glowBlurTextField, true, "blur", "CHANGE_GLOW_BLUR"},
        {&GXStyleController::glowWidthTextField, true, "width", "CHANGE_GLOW_WIDTH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoName);
        StyleInspector inspector;
        // The parentheses around the member access are required: a call binds tighter than .*, so
        // without them the expression would not compile.
        GXTextField* field = (inspector.controller.*c.field)();
        field->setValue(4.5);
        inspector.controller.shadowControls(field);
        for (int i : {0, 1}) {
            GX3StyleUnit2D* style = inspector.layer(i)->styleUnit2D();
            // The cast gives both branches the common type QObject*, and the value is then read by
            // property name. The keys in the table must therefore match the units' property names.
            QObject* unit = c.glow ? static_cast<QObject*>(style->glowUnit()) : style->shadowUnit();
            EXPECT_NEAR(unit->property(c.key).toDouble(), 4.5, 1e-9);
        }
        EXPECT_EQ(inspector.undoName(), localizedStyle(c.undoName));
    }

    // An offset typed into the drop shadow's field moves the pad and is the
    // units' offset, named as the pad's step; the direction stays.
    StyleInspector inspector;
    // The angle is typed but not sent, so at this point it is in the field alone and no unit knows
    // of it.
    inspector.controller.azimuthShadowTextField()->setValue(180);
    inspector.controller.offSetShadowTextField()->setValue(3);
    inspector.controller.shadowControls(inspector.controller.offSetShadowTextField());
    // Sending the offset field moves the pad to both typed values, angle 180 and radius 3.
    EXPECT_NEAR(inspector.controller.shadowSlider()->angleDegree(), 180.0, 1e-9);
    EXPECT_NEAR(inspector.controller.shadowSlider()->radius(), 3.0, 1e-9);
    for (int i : {0, 1}) {
        EXPECT_NEAR(inspector.layer(i)->styleUnit2D()->shadowUnit()->offset(), 3.0, 1e-9);
        // Just the offset was written: the unsent 180 degrees shows on the pad, yet the stored
        // azimuth is still 0.
        EXPECT_NEAR(inspector.layer(i)->styleUnit2D()->shadowUnit()->azimuth(), 0.0, 1e-9);
    }
    EXPECT_EQ(inspector.undoName(), localizedStyle("CHANGE_SHADOW_OFFSET"));
    // The direction field writes the direction, in turns.
    inspector.controller.shadowControls(inspector.controller.azimuthShadowTextField());
    EXPECT_NEAR(inspector.layer(0)->styleUnit2D()->shadowUnit()->azimuth(), 0.5, 1e-9);
    // The inner shadow's fields write the inner-shadow units alike.
    inspector.controller.offSetInnerShadowTextField()->setValue(2);
    inspector.controller.shadowControls(inspector.controller.offSetInnerShadowTextField());
    EXPECT_NEAR(inspector.layer(1)->styleUnit2D()->innerShadowUnit()->offset(), 2.0, 1e-9);
    EXPECT_NEAR(inspector.controller.innerShadowSlider()->radius(), 2.0, 1e-9);
}

TEST(GXStyleControllerTest, ClearingTheStrokeSelectionStillAnnouncesIt)
{
    StyleInspector inspector(2, 0);
    int deactivations = 0, announcements = 0;
    QObject context;
    auto& center = NotificationCenter::defaultCenter();
    // This observer names no sender, while the next one is narrowed to this inspector's
    // controller.
    center.addObserver(GXColorWell::deactivateAllColorWellsNotification, &context,
                       [&](const Notification&) { ++deactivations; });
    center.addObserver(QStringLiteral("GXStrokeSelectionDidChange"), &inspector.controller, &context,
                       [&](const Notification&) { ++announcements; });
    inspector.controller.strokeTableView()->selectRow(1);
    // The chosen row is also recorded in the layer's stroke unit, not just in the table.
    EXPECT_EQ(inspector.strokes(0)->selectedStrokeIndex(), 1u);
    inspector.controller.strokeTableView()->clearSelection();
    // Selecting row 1 and clearing the selection count once each, which makes 2 for both counters.
    // A handler that returned early on an empty selection would leave them at 1.
    EXPECT_EQ(deactivations, 2);
    EXPECT_EQ(announcements, 2);

    // Without a selected layer the table has no rows.
    inspector.selected = {};
    inspector.controller.updateControls();
    EXPECT_EQ(inspector.controller.strokeTableView()->rowCount(), 0);
}

TEST(GXStyleControllerTest, MaskOffDisablesEveryMaskControl)
{
    StyleInspector inspector;
    ASSERT_EQ(inspector.controller.maskControls().size(), 7);
    // The units receive their state first, and toggleMask then has to bring the controls in line
    // with it. Going from on to off makes the second pass a real change of the enabled state.
    for (bool on : {true, false}) {
        for (int i : {0, 1})
            inspector.layer(i)->styleUnit2D()->maskUnit()->setIsMask(on);
        // As the MASK header's switch sends it, by name.
        ASSERT_TRUE(QMetaObject::invokeMethod(&inspector.controller, "toggleMask"));
        for (QWidget* control : inspector.controller.maskControls())
            EXPECT_EQ(control->isEnabled(), on);
    }
}

// Lists the ids of the post-effects in their stored order, which lets the tests compare an order
// before and after a move. An effect without an id gives an empty string.
QStringList effectIds(GX3Layer* layer)
{
    QStringList ids;
    for (const QVariant& effect : layer->dataProvider2D()->postEffects())
        ids << effect.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

struct EffectsInspector : StyleInspector
{
    EffectsInspector()
    {
        // The base constructor has already refreshed the controller, but with no effects present.
        // The filters are registered before one is named, and a second refresh follows once the
        // four effects exist, or the table would stay empty.
        GXFilterCatalog::registerAll();
        selected = {0};
        // The four effects share one filter and differ in title, Blur 0 to Blur 3, so a test has
        // to tell them apart by id or title.
        for (int i = 0; i < 4; ++i)
            layer(0)->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"),
                                                      QStringLiteral("Blur %1").arg(i), i);
        controller.updateControls();
    }
};

TEST(GXStyleControllerTest, DroppingTheFirstEffectAfterTheThirdMovesItAndUndoRestores)
{
    EffectsInspector inspector;
    GXEffectTableView* table = inspector.controller.effectsDistortionTableView();
    ASSERT_EQ(table->rowCount(), 4);
    const QStringList before = effectIds(inspector.layer(0));
    // The caller owns the drag data, hence the unique_ptr. Asking for it also precedes the check
    // below that the table recognises the row as its own.
    std::unique_ptr<QMimeData> payload(table->dragDataForRows({0}));
    ASSERT_TRUE(payload);
    ASSERT_EQ(table->draggedRowOfDrop(payload.get(), table), 0);
    // Emitted directly in place of a real drop. The target 3 is a gap counted before the row is
    // taken out, so the effect ends at index 2: from 0 1 2 3 to 1 2 0 3.
    emit table->rowMoved(0, 3);
    const QStringList after = effectIds(inspector.layer(0));
    EXPECT_EQ(after, (QStringList{before[1], before[2], before[0], before[3]}));
    inspector.document.undoManager()->undo();
    EXPECT_EQ(effectIds(inspector.layer(0)), before);
}

TEST(GXStyleControllerTest, EffectRowsShowTitlesAndSwitchVisibilityWithUndo)
{
    EffectsInspector inspector;
    GXEffectTableView* table = inspector.controller.effectsDistortionTableView();
    auto* row = qobject_cast<GXEffectTableCellView*>(table->cellWidget(2, 0));
    ASSERT_NE(row, nullptr);
    // The key path names the effect by id, not by row, so it would still reach the same effect if
    // the order changed.
    const QString id = effectIds(inspector.layer(0)).at(2);
    const QString visible = QStringLiteral("dataProvider2D.postEffect.%1.Visible").arg(id);
    // The starting value is read instead of assumed, so the test holds whichever way a new effect
    // is set.
    const bool before = KeyValue::valueForKeyPath(inspector.layer(0), visible)->toBool();
    EXPECT_EQ(row->visibleCheckButton()->isChecked(), before);
    EXPECT_FALSE(row->titleTextField()->text().isEmpty());
    // click() flips the button and sends its signals, so the connection from the row to the model
    // is tested as well, not just a handler.
    row->visibleCheckButton()->click();
    EXPECT_EQ(KeyValue::valueForKeyPath(inspector.layer(0), visible)->toBool(), !before);
    inspector.document.undoManager()->undo();
    EXPECT_EQ(KeyValue::valueForKeyPath(inspector.layer(0), visible)->toBool(), before);
}

TEST(GXStyleControllerTest, ForeignAndMalformedEffectDropsAreRefused)
{
    EffectsInspector inspector;
    GXEffectTableView* table = inspector.controller.effectsDistortionTableView();
    // A table of the same class, so the refusal below can rest only on which table is the source,
    // not on its type.
    GXEffectTableView otherTable;
    // A drag carries a single row; asking for two gives no data at all.
    EXPECT_EQ(table->dragDataForRows({0, 1}), nullptr);
    std::unique_ptr<QMimeData> payload(table->dragDataForRows({1}));
    ASSERT_TRUE(payload);
    EXPECT_EQ(table->draggedRowOfDrop(payload.get(), &otherTable), -1);
    EXPECT_EQ(table->draggedRowOfDrop(payload.get(), nullptr), -1);

    struct Bad
    {
        const char* what;
        QVariant value;
    };
    // The table has 4 rows, so 9 and -1 fall outside 0 to 3. The text "0" and the list holding 0
    // would name a valid row if they were loosely converted, so they show that an integer is
    // required.
    for (const Bad& bad : {Bad{"row out of range", qint64(9)}, Bad{"negative row", qint64(-1)},
                           Bad{"not an integer", QStringLiteral("0")}, Bad{"a list", QVariantList{QVariant(0)}}}) {
        SCOPED_TRACE(bad.what);
        QMimeData data;
        data.setData(GXEffectTableView::draggedType, *PropertyList::writeXml(bad.value));
        EXPECT_EQ(table->draggedRowOfDrop(&data, table), -1);
    }
    QMimeData garbage;
    garbage.setData(GXEffectTableView::draggedType, "not a property list");
    EXPECT_EQ(table->draggedRowOfDrop(&garbage, table), -1);

    // A drop that no drag of this table started (another window's) changes nothing.
    const QStringList before = effectIds(inspector.layer(0));
    // The payload is valid for row 1, but an event built by hand has no drag behind it and so no
    // source widget. That alone must refuse it. It goes to the viewport because Qt's scroll areas
    // receive their drops there.
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(effectIds(inspector.layer(0)), before);
    // Holds only if setting up the effects also left no undo step.
    EXPECT_FALSE(inspector.document.undoManager()->canUndo());
}

} // namespace

namespace {

// Each option set of the inspector's bindings names its transformer, and the
// transformer brings a stored value back unchanged.
TEST(GXStyleControllerTest, OptionSetTransformersRoundTrip)
{
    // Must come before the lookups by name below, which would otherwise find no transformer.
    GXValueTransformers::registerNamedValueTransformers();
    using Set = GXStyleController::BindingOptionSet;
    // The plain set needs no conversion, so it names no transformer and is left out of the table.
    EXPECT_TRUE(GXStyleController::transformerNameForOptionSet(Set::Plain).isEmpty());
    struct Case
    {
        Set set;
        QVariant stored;
        QVariant shown;
    };
    const double pi = 3.14159265358979323846;
    // Compass turns degrees into radians counted from 270: 90 gives (90 - 270) * pi / 180 = -pi.
    // Direct converts without that shift. Cube shows the power of 3 that makes the stored value: 9
    // is 3 to the 2, 1/9 is 3 to the -2, and 1 gives 0. Negated swaps true and false.
    const Case cases[] = {
        {Set::Compass, 270.0, 0.0},
        {Set::Compass, 90.0, -pi},
        {Set::Compass, 0.0, -1.5 * pi},
        {Set::Direct, 180.0, pi},
        {Set::Direct, 45.0, pi / 4},
        {Set::Cube, 9.0, 2.0},
        {Set::Cube, 1.0 / 9.0, -2.0},
        {Set::Cube, 1.0, 0.0},
        {Set::Negated, true, false},
        {Set::Negated, false, true},
    };
    for (const Case& c : cases) {
        const QString name = GXStyleController::transformerNameForOptionSet(c.set);
        SCOPED_TRACE(name.toStdString() + " " + c.stored.toString().toStdString());
        const std::shared_ptr<ValueTransformer> transformer = ValueTransformer::valueTransformerForName(name);
        ASSERT_NE(transformer, nullptr);
        const QVariant shown = transformer->transformedValue(c.stored);
        const QVariant back = transformer->reverseTransformedValue(shown);
        // Booleans are compared exactly; the numbers need a tolerance because degrees and radians
        // do not convert back without rounding.
        if (c.stored.typeId() == QMetaType::Bool) {
            EXPECT_EQ(shown.toBool(), c.shown.toBool());
            EXPECT_EQ(back.toBool(), c.stored.toBool());
        } else {
            EXPECT_NEAR(shown.toDouble(), c.shown.toDouble(), 1e-9);
            EXPECT_NEAR(back.toDouble(), c.stored.toDouble(), 1e-9);
        }
    }
}

// The blend-mode list leaves out "CISourceAtopCompositing" yet keeps every
// later item at its index in the workspace's list, which layers store.
TEST(GXStyleControllerTest, BlendModeListSkipsSourceAtopAndKeepsIndexes)
{
    // No selection is set, so the list has to be complete from construction alone.
    GXStyleController controller;
    GXBlendModePopUpButton* popUp = controller.blendModePopUpButton();
    const QStringList filters = GXWorkspace::compositingFilters();
    const qsizetype atop = filters.indexOf(QStringLiteral("CISourceAtopCompositing"));
    ASSERT_GE(atop, 0);
    // The entry after the skipped one is looked up next, so it has to exist.
    ASSERT_LT(atop + 1, filters.size());
    EXPECT_LT(popUp->indexOfTag(atop), 0);
    // A tag is the index in the workspace's list, not the row in the pop-up. Past the gap the two
    // differ: the item tagged atop + 1 is found by tag, and taking its tag for a row would miss by
    // one.
    const int next = popUp->indexOfTag(atop + 1);
    ASSERT_GE(next, 0);
    EXPECT_EQ(popUp->itemData(next, ControlAdditions::RepresentedObjectRole).toString(), filters.at(atop + 1));
    for (int i = 0; i < popUp->count(); ++i) {
        const qint64 tag = popUp->tagAt(i);
        // Rows with a negative tag stand for no filter and would index the list out of range.
        if (tag >= 0) {
            EXPECT_EQ(popUp->itemData(i, ControlAdditions::RepresentedObjectRole).toString(), filters.at(tag)) << i;
        }
    }
    EXPECT_EQ(popUp->itemText(popUp->indexOfTag(0)), localizedStyle("Default"));
    // Separators stand where the list has an empty name.
    EXPECT_EQ(popUp->count(), filters.size() - 1);
    // Choosing the index that was left out must select nothing, not a neighbouring item.
    popUp->setSelectedTag(atop);
    EXPECT_EQ(popUp->selectedTag(), -1);
}

TEST(GXStyleControllerTest, BlendModeTitlesAreOurOwnShortNames)
{
    struct Case
    {
        const char* filter;
        qsizetype index;
        QString title;
    };
    // The CI prefix and the BlendMode or Compositing ending are dropped, as in Source Over.
    // Multiply Compositing keeps its ending, without which indexes 7 and 8 would both read
    // Multiply. A name that is not known comes back unchanged.
    const Case cases[] = {
        {"Default", 0, localizedStyle("Default")},
        {"CIMultiplyCompositing", 7, QStringLiteral("Multiply Compositing")},
        {"CIMultiplyBlendMode", 8, QStringLiteral("Multiply")},
        {"CIScreenBlendMode", 9, QStringLiteral("Screen")},
        {"CISourceOverCompositing", 2, QStringLiteral("Source Over")},
        {"NoSuchFilter", 4, QStringLiteral("NoSuchFilter")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXStyleController::blendModeTitle(QLatin1String(c.filter), c.index), c.title) << c.filter;
}

} // namespace
