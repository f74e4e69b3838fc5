/*
 * Checks which accordion sections the inspector offers for a selected layer, which of them opens,
 * and how switching, showing and menu commands act on them. Each test makes its layers first and
 * then one or more Window fixtures, which hold the layers by plain pointer and so must go before
 * them. Selecting stores the layer and then asks the sections to update. They read the layer back
 * through hooks and fill the accordion, whose state the tests compare with the expected
 * identifiers. Calls that would leave the sections, such as menu refills or text focus, end in
 * counters of the fixture.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entry = GXInspectorSections::Entry;

// The style inspector's side the sections reach: the mask pop-up refill.
class StyleStandIn : public QObject
{
    Q_OBJECT
public:
    // Two counters, as one class stands in for both the style and the material controller. A
    // refill sent to the wrong object or slot shows up as a count that stays 0.
    int maskRefills = 0;
    int mask3DRefills = 0;
public slots:
    // This class is local to the test, so the sections can reach the slot only by name through
    // Qt's meta-object system. The name and the bool parameter are therefore part of the contract.
    void fillMasksPopupMenu(bool) { ++maskRefills; }
    void fillMask3DPopupMenu(bool) { ++mask3DRefills; }
};

enum class Content { Text, Picture };

// Text is the default layer as it comes, while a picture is the same layer given an image data
// source. The tag is set last and changes which sections a 2D layer gets, as the case table
// further down shows.
std::unique_ptr<GX3Layer> makeLayer(bool is3D, Content content, qint64 tag = 0)
{
    std::unique_ptr<GX3Layer> layer =
        content == Content::Text ? GX3Layer::defaultLayer3D(is3D, QSizeF(800, 600))
                                 : GX3Layer::defaultLayer3D(is3D, QSizeF(800, 600), std::make_shared<GX3ImageDataSource>());
    layer->setTag(tag);
    return layer;
}

const char* const k2DOutlets[] = {"textView", "fillView", "glowView", "maskView", "miscView"};
// Kept apart from the 2D outlets so that a window can be built without these panes.
const char* const k3DOutlets[] = {"advancedMaterialSettingsView", "shadowsView", "mask3DView", "geometryView"};

// A window's inspector: the accordion, stand-in panes by outlet and a
// selection of one layer.
struct Window
{
    // The hooks capture this, so a Window has to stay where it was built and must not be copied or
    // moved.
    explicit Window(bool with3DPanes = true)
    {
        accordion.resize(222, 600);
        for (const char* outlet : k2DOutlets)
            addPane(outlet);
        if (with3DPanes)
            for (const char* outlet : k3DOutlets)
                addPane(outlet);
        sections.setStyleController(&style);
        sections.setMaterialUnitController(&material);
        sections.setLayersPanelController(&layersPanel);
        GXInspectorSections::Hooks hooks;
        // Both layer hooks answer with the same pointer, null until select() is called, so these
        // tests do not tell the current layer from the first selected one.
        hooks.currentLayer = [this] { return layer; };
        hooks.firstSelectedLayer = [this] { return layer; };
        hooks.isInspectorVisible = [this] { return inspectorVisible; };
        // The flag is raised along with the count, so sections that ask again after showing the
        // inspector find it visible.
        hooks.showInspector = [this] { inspectorVisible = true; ++showInspectorCalls; };
        hooks.isFloatingPanelVisible = [this] { return floatingVisible; };
        hooks.showSectionInFloatingPanel = [this](const QString& id) { floatingShown << id; };
        hooks.focusTextInspector = [this] { ++textFocusCalls; };
        sections.setHooks(hooks);
    }
    // The accordion lets go of its sections before the panes are deleted. In the other order it
    // would still hold sections whose content is gone. The members themselves are destroyed only
    // after this body.
    ~Window()
    {
        accordion.clearCollection();
        qDeleteAll(panes);
    }
    // The pane is created without a parent and noted in the list from which the destructor deletes
    // it.
    void addPane(const char* outlet)
    {
        auto* pane = new QWidget();
        pane->resize(222, 120);
        panes << pane;
        sections.setContentView(outlet, pane);
    }
    // The layer must be stored before the update, because updateSections() takes no argument and
    // learns of it through the hooks.
    void select(GX3Layer* l)
    {
        layer = l;
        sections.updateSections();
    }
    // Gives the first visible section, or an empty string when none is open, since value(0) does
    // not fail on an empty list.
    QString open() const { return accordion.visibleIdentifiers().value(0); }
    // Identifiers come in accordion order, so comparing this list checks the order of the sections
    // as well as their presence.
    QStringList shown() const
    {
        QStringList ids;
        for (const auto& s : accordion.comboViewItemsArray())
            ids << s.identifier;
        return ids;
    }

    GXComboView accordion;
    // Declared after the accordion whose address it takes, so it is built later and destroyed
    // earlier.
    GXInspectorSections sections{&accordion};
    StyleStandIn style;
    StyleStandIn material;
    QObject layersPanel;
    QList<QWidget*> panes;
    GX3Layer* layer = nullptr;
    bool inspectorVisible = true;
    bool floatingVisible = false;
    int showInspectorCalls = 0;
    int textFocusCalls = 0;
    QStringList floatingShown;
};

} // namespace

TEST(GXInspectorSections, SectionListsByLayerKind)
{
    struct Case
    {
        const char* name;
        bool is3D;
        Content content;
        qint64 tag;
        QStringList shown;
        QStringList withheld;
    };
    // For the 2D picture the five entries are TEXT, FILL, EFFECTS, MASK and MISC, with TEXT marked
    // as disabled, which leaves four shown. Tag 102 withholds FILL from a 2D text and tag 101
    // withholds it from a 2D picture, while the 3D text tagged 101 keeps its whole list.
    const Case cases[] = {
        {"2D picture", false, Content::Picture, 0, {"FILL", "EFFECTS", "MASK", "MISC"}, {"TEXT"}},
        {"2D text tagged 102", false, Content::Text, 102, {"TEXT", "EFFECTS", "MASK", "MISC"}, {"FILL"}},
        {"2D picture tagged 101", false, Content::Picture, 101, {"EFFECTS", "MASK", "MISC"}, {"TEXT", "FILL"}},
        {"2D text", false, Content::Text, 0, {"TEXT", "FILL", "EFFECTS", "MASK", "MISC"}, {}},
        {"3D text", true, Content::Text, 0, {"TEXT", "MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"}, {}},
        {"3D text tagged 101", true, Content::Text, 101, {"TEXT", "MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = makeLayer(c.is3D, c.content, c.tag);
        const QList<Entry> entries = GXInspectorSections::availableComboViewIdentifiersForLayer(layer.get());
        // Withheld sections remain in the list with their disable flag set, so the size is five
        // for each case here. Menu tags rely on this, as they are places in the full list.
        EXPECT_EQ(entries.size(), 5);
        QStringList withheld;
        for (const Entry& e : entries)
            if (e.disable)
                withheld << e.identifier;
        EXPECT_EQ(withheld, c.withheld);
        EXPECT_EQ(GXInspectorSections::inspectorComboViewIdentifiersForLayer(layer.get()), c.shown);

        // A new window for each case, so no remembered section or earlier accordion content takes
        // part.
        Window window;
        window.select(layer.get());
        EXPECT_EQ(window.shown(), c.shown);
    }
    // Without a layer there is no kind to choose a list by, and the answer is an empty list, not a
    // default one.
    EXPECT_TRUE(GXInspectorSections::availableComboViewIdentifiersForLayer(nullptr).isEmpty());
}

TEST(GXInspectorSections, ItemsFollowTheirRowAndItsCondition)
{
    Window window;
    struct Case
    {
        const char* identifier;
        const char* title;
        bool check;
        bool preset;
        QObject* target;
        QByteArray action;
    };
    // Titles repeat: MISC and GEOMETRY are both called Geometry, and the 2D and 3D effects share a
    // title as well. Only the identifier tells such sections apart. An empty action goes with a
    // row that has no check button.
    const Case cases[] = {
        {"TEXT", "Text", false, false, nullptr, {}},
        {"FILL", "Fill", true, false, &window.style, "fillMode:"},
        {"EFFECTS", "Effects", false, false, &window.style, {}},
        {"MASK", "Mask", true, false, &window.style, "toggleMask:"},
        {"MISC", "Geometry", false, false, nullptr, {}},
        {"MATERIALS", "Material", false, true, &window.material, {}},
        {"EFFECTS-3D", "Effects", false, false, &window.style, {}},
        {"MASK-3D", "Mask", true, false, &window.material, "toggleMask3D:"},
        {"GEOMETRY", "Geometry", false, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // No layer has been selected in this window, so an item can be built from its identifier
        // alone, for 2D and 3D sections alike.
        const auto item = window.sections.inspectorComboViewItemWithIdentifier(c.identifier);
        // Has to stop the test on failure, because the optional is dereferenced right below.
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->identifier(), c.identifier);
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(item->hasCheckButton(), c.check);
        EXPECT_EQ(item->hasEffectPreview(), c.preset);
        EXPECT_EQ(item->target(), c.target);
        EXPECT_EQ(item->action(), c.action);
        EXPECT_NE(item->view(), nullptr);
    }
    EXPECT_FALSE(window.sections.inspectorComboViewItemWithIdentifier("STROKE").has_value());
    // Identifiers are compared with regard to case, so the lower-case form finds nothing.
    EXPECT_FALSE(window.sections.inspectorComboViewItemWithIdentifier("fill").has_value());
    // Geometry of 2D layers only with a layers panel.
    window.sections.setLayersPanelController(nullptr);
    EXPECT_FALSE(window.sections.inspectorComboViewItemWithIdentifier("MISC").has_value());
}

TEST(GXInspectorSections, ThreeDSectionsStayAbsentUntilTheirPanesExist)
{
    const auto layer = makeLayer(true, Content::Text);
    Window without(false);
    without.select(layer.get());
    // TEXT uses a pane from the 2D outlets and is therefore present for a 3D layer too. The other
    // four sections have no pane yet and are left out.
    EXPECT_EQ(without.shown(), QStringList{"TEXT"});
    EXPECT_FALSE(without.sections.inspectorComboViewItemWithIdentifier("GEOMETRY").has_value());

    Window with(true);
    with.select(layer.get());
    EXPECT_EQ(with.shown(), (QStringList{"TEXT", "MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"}));
}

TEST(GXInspectorSections, OpensTheSectionRememberedForEachKind)
{
    const auto picture = makeLayer(false, Content::Picture);
    const auto tagged = makeLayer(false, Content::Picture, 101);
    const auto solid = makeLayer(true, Content::Text);
    Window window;

    // No memory: a layer tagged 101 opens its third section, others the first.
    window.select(tagged.get());
    EXPECT_EQ(window.open(), "MISC");

    // A second window is used because the first has already opened a section for a 2D layer, and
    // this part has to begin without memory.
    Window fresh;
    fresh.select(picture.get());
    EXPECT_EQ(fresh.open(), "FILL");
    fresh.sections.switchInspectorViewWithIdentifier("MASK");
    EXPECT_EQ(fresh.sections.instantLayerInspectorViewIdentifier("2D"), "MASK");
    fresh.select(solid.get());
    EXPECT_EQ(fresh.open(), "TEXT");
    fresh.sections.switchInspectorViewWithIdentifier("GEOMETRY");
    // The memory is kept by kind under keys such as 2D. The picture therefore returns to MASK
    // although GEOMETRY was the last section opened in this window.
    fresh.select(picture.get());
    EXPECT_EQ(fresh.open(), "MASK");
    fresh.select(solid.get());
    EXPECT_EQ(fresh.open(), "GEOMETRY");

    // A remembered section the layer lacks opens its first one.
    fresh.sections.setInstantLayerInspectorViewIdentifier("FILL", "2D");
    // FILL is withheld from this layer, whose list starts with EFFECTS. The rule that opens the
    // third section applies only without a memory, so MISC is not expected here.
    fresh.select(tagged.get());
    EXPECT_EQ(fresh.open(), "EFFECTS");
}

TEST(GXInspectorSections, CommandsChooseTheNextSection)
{
    const auto picture = makeLayer(false, Content::Picture);
    Window window;
    // Set before any layer is selected. Without it the picture would open FILL, the first section
    // of its list.
    window.sections.setInstantLayerInspectorViewIdentifier("EFFECTS", "2D");
    window.select(picture.get());
    EXPECT_EQ(window.open(), "EFFECTS");
}

TEST(GXInspectorSections, EachWindowRemembersOnlyItsOwnAccordion)
{
    const auto picture = makeLayer(false, Content::Picture);
    Window first;
    Window second;
    first.select(picture.get());
    second.select(picture.get());
    second.sections.switchInspectorViewWithIdentifier("MASK");
    EXPECT_EQ(second.sections.instantLayerInspectorViewIdentifier("2D"), "MASK");
    // The first window never switches and still answers FILL, the section it opened with, so the
    // switch in the second window did not reach it.
    EXPECT_EQ(first.sections.instantLayerInspectorViewIdentifier("2D"), "FILL");
}

TEST(GXInspectorSections, OpeningAMaskRefillsItsMenuAndFollowsTheFloatingPanel)
{
    const auto picture = makeLayer(false, Content::Picture);
    const auto solid = makeLayer(true, Content::Text);
    Window window;
    window.select(picture.get());
    // Raised only after the picture's first section has opened, so the exact list checked below
    // can hold just the switch to MASK.
    window.floatingVisible = true;
    window.sections.switchInspectorViewWithIdentifier("MASK");
    EXPECT_EQ(window.style.maskRefills, 1);
    EXPECT_EQ(window.floatingShown, QStringList{"MASK"});
    window.select(solid.get());
    window.sections.switchInspectorViewWithIdentifier("MASK-3D");
    // The refill of the 3D mask menu goes to the material controller, while the 2D one above went
    // to the style controller.
    EXPECT_EQ(window.material.mask3DRefills, 1);
}

TEST(GXInspectorSections, ShowingTextFocusesTheTextInspectorOnlyWhenItIsThere)
{
    const auto picture = makeLayer(false, Content::Picture);
    const auto text = makeLayer(false, Content::Text);
    Window window;
    window.select(picture.get());
    window.sections.switchInspectorViewWithIdentifier("MASK");
    // TEXT is withheld from a picture, so the request must leave the open section alone and must
    // not move the focus either.
    window.sections.showInspectorViewWithIdentifier("TEXT");
    EXPECT_EQ(window.open(), "MASK");
    EXPECT_EQ(window.textFocusCalls, 0);

    window.select(text.get());
    window.sections.showInspectorViewWithIdentifier("TEXT");
    EXPECT_EQ(window.open(), "TEXT");
    EXPECT_EQ(window.textFocusCalls, 1);
    window.sections.showInspectorViewWithIdentifier("EFFECTS");
    EXPECT_EQ(window.open(), "EFFECTS");
    // Still 1: showing a section other than TEXT does not ask for the text focus.
    EXPECT_EQ(window.textFocusCalls, 1);
}

TEST(GXInspectorSections, MenuItemOpensTheSectionAtItsTagShowingTheInspectorFirst)
{
    const auto picture = makeLayer(false, Content::Picture);
    Window window;
    window.select(picture.get());
    // Hidden by hand after the selection, so the count of 1 below comes from the menu command
    // alone.
    window.inspectorVisible = false;
    // Tag 3 is MASK: the place counts the withheld TEXT.
    window.sections.inspectorComboViewIndexMenuItem(3);
    EXPECT_EQ(window.showInspectorCalls, 1);
    EXPECT_EQ(window.open(), "MASK");
    // The list has five places, 0 to 4, so 9 lies beyond it and the open section stays.
    window.sections.inspectorComboViewIndexMenuItem(9);
    EXPECT_EQ(window.open(), "MASK");
    // A withheld place opens nothing.
    window.sections.inspectorComboViewIndexMenuItem(0);
    EXPECT_EQ(window.open(), "MASK");
}

TEST(GXInspectorSections, ValidatesTheInspectorMenuItems)
{
    const auto picture = makeLayer(false, Content::Picture);
    const auto solid = makeLayer(true, Content::Text);
    struct Case
    {
        const char* name;
        GX3Layer* layer;
        qint64 tag;
        QString title;
        bool enabled;
        GXCommandState::Check check;
    };
    // The tag is a place in the full list of the layer's kind: 1 is Fill for a 2D picture and
    // Material for the 3D layer. A tag past the end still gets a title but leaves the check
    // Unchanged, while a withheld section is disabled with its check Off.
    const Case cases[] = {
        {"withheld text", picture.get(), 0, "Text", false, GXCommandState::Off},
        {"open fill", picture.get(), 1, "Fill", true, GXCommandState::On},
        {"closed mask", picture.get(), 3, "Mask", true, GXCommandState::Off},
        {"past the end, 2D", picture.get(), 5, "Text", false, GXCommandState::Unchanged},
        {"past the end, 3D", solid.get(), 7, "Fill", false, GXCommandState::Unchanged},
        {"3D material", solid.get(), 1, "Material", true, GXCommandState::Off},
        {"nothing selected", nullptr, 2, "Effects", false, GXCommandState::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.select(c.layer);
        if (c.layer == picture.get())
            window.sections.switchInspectorViewWithIdentifier("FILL");
        // A new state for each case, so no title or check is carried over from the one before.
        GXCommandState state;
        window.sections.validateInspectorMenuItem(c.tag, state);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.check);
    }
}

TEST(GXInspectorSections, LayersOfOneKindKeepTheirSectionsUntilTheListChanges)
{
    const auto first = makeLayer(false, Content::Text);
    const auto second = makeLayer(false, Content::Text);
    const auto picture = makeLayer(false, Content::Picture);
    Window window;
    // Collects the header widgets by address. Equal lists mean the very same widgets are still in
    // place, which section identifiers could not show, as a rebuild gives the same ones.
    const auto headers = [&window] {
        QList<const QWidget*> found;
        for (const auto& s : window.accordion.comboViewItemsArray())
            found << s.controlViewContainer.data();
        return found;
    };
    window.select(first.get());
    window.sections.switchInspectorViewWithIdentifier("MASK");
    const QList<const QWidget*> built = headers();

    // Same list: the headers stay, the remembered section opens.
    window.select(second.get());
    EXPECT_EQ(headers(), built);
    EXPECT_EQ(window.open(), "MASK");

    // Another list (the text section withheld): rebuilt.
    window.select(picture.get());
    // MASK is in both lists, so it is still the remembered section and opens again after the
    // rebuild.
    EXPECT_EQ(window.shown(), QStringList({"FILL", "EFFECTS", "MASK", "MISC"}));
    EXPECT_EQ(window.open(), "MASK");

    // An accordion emptied behind the sections' back is filled again.
    window.select(first.get());
    // Both text layers yield the same list, so comparing lists alone would suggest nothing to do.
    // The sections have to look at what the accordion really holds to fill it again.
    window.accordion.clearCollection();
    window.select(second.get());
    EXPECT_EQ(window.shown(), QStringList({"TEXT", "FILL", "EFFECTS", "MASK", "MISC"}));
    EXPECT_EQ(window.open(), "MASK");
}

#include "GXInspectorSectionsTest.moc"
