// The selected-layers controller: selection rules, reading the selected
// layers' values, writing through the document with a named undo step and
// the overlay refreshes, and a binding through it.
#include "Sources/Core3/Layer/GXLayersController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

#include <optional>

using core3test::LogCapture;
using core3test::rectangleLayer;

namespace {

// The canvas as the controller sees it, counting what it is asked.
struct CountingCanvas : GXLayersControllerView
{
    // May answer null until the fixture sets the document; the canvas does not own it.
    GX3Document* document() const override { return doc; }
    void drawingLayersCheck() override { ++checks; }
    void updateServiceLayer() override { ++refreshes; }
    QObject* selectionNotificationObject() override { return &object; }
    void setLayerUsesCoreImageFilters(bool uses) override { usesFilters = uses; }

    GX3Document* doc = nullptr;
    // Stands for the canvas in notifications: the fixture observes selection changes posted with
    // this object as the sender.
    QObject object;
    int checks = 0;
    int refreshes = 0;
    bool usesFilters = false;
};

// Three unlocked layers at different places, with different gradients.
struct ControllerSelection
{
    // The layers are in the document before the controller gets it, and the observer is added
    // last, so posts starts at 0 whatever the set-up posts.
    ControllerSelection()
    {
        document.setWritesPreviews(false);
        // Groups are opened by hand in step(), so a test decides what makes up one undo and needs
        // no event loop.
        document.undoManager()->setGroupsByEvent(false);
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            // The layers start at x = 10, 60 and 110 but share y = 20 and the size 40 x 30. The
            // reading tests use this for values that differ and values that agree.
            auto layer = rectangleLayer(QRectF(10 + 50 * i, 20, 40, 30));
            layer->styleUnit2D()->gradientUnit()->setGradient(Gradient(colours[i], Qt::white));
            document.addLayer(std::move(layer));
        }
        canvas.doc = &document;
        controller.setView(&canvas);
        controller.setContent(&document);
        NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, &canvas.object,
                                                        &context, [this](const Notification&) { ++posts; });
    }
    // The document keeps ownership, and the index is not checked, so it has to be in range.
    GX3Layer* layer(qsizetype index) const { return document.layers()[size_t(index)].get(); }
    // One user action: one undo group, as an event would open.
    template <class Action>
    auto step(Action action)
    {
        // The result is held until the group is closed, since the undo name is read after the
        // step. The action has to return a value.
        document.undoManager()->beginUndoGrouping();
        auto result = action();
        document.undoManager()->endUndoGrouping();
        return result;
    }

    // Members are destroyed in reverse order, so the controller goes before the canvas and the
    // document it points to. Keep it declared after them.
    GX3Document document;
    CountingCanvas canvas;
    GXLayersController controller;
    QObject context;
    int posts = 0;
};

// A control with one bindable value.
class ControllerValueControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
public:
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value)
    {
        // An equal value emits nothing, so a value the binding sets again cannot start another
        // round of writing.
        if (value == m_value)
            return;
        m_value = value;
        emit valueChanged();
    }
signals:
    void valueChanged();

private:
    QVariant m_value;
};

// The window as inspectors bind to it.
class Window : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GXLayersController* selectedLayersController READ selectedLayersController CONSTANT)
public:
    // Keeps a plain pointer: the controller has to outlive the window.
    explicit Window(GXLayersController* controller) : m_controller(controller) {}
    GXLayersController* selectedLayersController() const { return m_controller; }

private:
    GXLayersController* m_controller;
};

} // namespace

TEST(GXLayersControllerTest, TheCanvasIsPreparedAndTheContentStartsUnselected)
{
    ControllerSelection s;
    EXPECT_TRUE(s.canvas.usesFilters);
    // One check for setting the view and the content together.
    EXPECT_EQ(s.canvas.checks, 1);
    s.controller.setSelectionIndexes(IndexSet{0, 2});
    // New content: the canvas rebuilds for the old content, nothing stays selected.
    s.controller.setContent(nullptr);
    EXPECT_EQ(s.canvas.checks, 2);
    EXPECT_TRUE(s.controller.selectionIndexes().empty());
    // With no content there is no 2D layer to speak against it, so the answer is true; the three
    // 2D layers make it false again.
    EXPECT_TRUE(s.controller.is3DLayersContentOnly());
    s.controller.setContent(&s.document);
    EXPECT_FALSE(s.controller.is3DLayersContentOnly());
}

// In "before", nullopt means that no selection is made first; in "argument" it is passed on as
// nil. The result says whether the call counts as a change, and a post goes with it in each case.
TEST(GXLayersControllerTest, SelectionChanges)
{
    struct Case
    {
        const char* name;
        std::optional<IndexSet> before;
        std::optional<IndexSet> argument;
        IndexSet selected;
        bool result;
        int posts;
    };
    const Case cases[] = {
        {"a locked layer is left out", std::nullopt, IndexSet{0, 1, 2}, IndexSet{0, 2}, true, 1},
        {"only locked layers select nothing, and say so", IndexSet{0}, IndexSet{1}, IndexSet{}, true, 1},
        {"the same non-empty selection posts once", IndexSet{0}, IndexSet{0}, IndexSet{0}, false, 0},
        {"nil always posts", std::nullopt, std::nullopt, IndexSet{}, true, 1},
        {"nil clears a selection", IndexSet{2}, std::nullopt, IndexSet{}, true, 1},
        {"indexes past the end are left out", std::nullopt, IndexSet{2, 7}, IndexSet{2}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSelection s;
        s.layer(1)->setLocked(true);
        if (c.before)
            s.controller.setSelectionIndexes(*c.before);
        // Drops the post made by the first selection. The repeated selection therefore counts 0
        // here, the "once" in its name being that earlier post.
        s.posts = 0;
        EXPECT_EQ(s.controller.setSelectionIndexes(c.argument), c.result);
        EXPECT_EQ(s.controller.selectionIndexes(), c.selected);
        EXPECT_EQ(s.posts, c.posts);
    }
    // Nil twice posts twice.
    ControllerSelection s;
    // Nil is not compared with the present selection, so it posts even when nothing was selected.
    s.controller.setSelectionIndexes(std::nullopt);
    s.controller.setSelectionIndexes(std::nullopt);
    EXPECT_EQ(s.posts, 2);
    // A layer locked after it was selected stays selected.
    s.controller.setSelectionIndexes(IndexSet{0});
    // The lock is tested when a selection is made, not afterwards, so code that writes to the
    // selected layers can meet a locked one.
    s.layer(0)->setLocked(true);
    EXPECT_EQ(s.controller.selectedLayers(), QList<GX3Layer*>{s.layer(0)});
}

// The document tells the controller of a layer it removed: the selection
// keeps its layers (the indexes above move down) or is cleared when asked;
// an added layer on top leaves it alone.
TEST(GXLayersControllerTest, TheSelectionFollowsLayersTheDocumentRemoves)
{
    struct Case
    {
        const char* name;
        IndexSet before;
        qsizetype removed;
        bool clear;
        IndexSet after;
        int posts;
    };
    const Case cases[] = {
        {"below the selection: it moves down", IndexSet{1, 2}, 0, false, IndexSet{0, 1}, 1},
        {"a selected layer leaves the selection", IndexSet{0, 2}, 0, false, IndexSet{1}, 1},
        {"above the selection: nothing changes", IndexSet{0}, 2, false, IndexSet{0}, 0},
        {"asked to clear", IndexSet{0}, 2, true, IndexSet{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSelection s;
        s.controller.setSelectionIndexes(c.before);
        int contentChanges = 0;
        QObject::connect(&s.controller, &GXLayersController::contentChanged, &s.context, [&] { ++contentChanges; });
        s.posts = 0;
        // The controller is told after the layer is gone, so the index means the place it used to
        // have. For {0, 2} without layer 0, the 0 is dropped and the 2 becomes 1.
        s.document.removeLayerAtIndex(c.removed);
        s.controller.contentRemovedLayerAtIndex(c.removed, c.clear);
        EXPECT_EQ(s.controller.selectionIndexes(), c.after);
        EXPECT_EQ(s.posts, c.posts);
        // The change of content is announced once in every case, even where the selection stays as
        // it was and nothing is posted.
        EXPECT_EQ(contentChanges, 1);
    }
    ControllerSelection s;
    s.controller.setSelectionIndexes(IndexSet{1});
    s.posts = 0;
    // The new layer goes on top, so the indexes below it keep their meaning and no post is needed.
    s.document.addLayer(rectangleLayer(QRectF(0, 0, 10, 10)));
    s.controller.contentAddedLayer();
    EXPECT_EQ(s.controller.selectionIndexes(), IndexSet{1});
    EXPECT_EQ(s.posts, 0);
}

// Values that differ are normally reported as MultipleValues, but gradients are an exception and
// read as the first selected layer's. An empty selection and a missing key have markers of their
// own.
TEST(GXLayersControllerTest, ReadingTheSelectedLayers)
{
    using Marker = Binding::Marker;
    const QString gradientPath = QStringLiteral("selection.styleUnit2D.gradientUnit.gradient");
    struct Case
    {
        const char* name;
        IndexSet selection;
        QString keyPath;
        Marker marker;
        QVariant value;
    };
    ControllerSelection s;
    const QVariant firstGradient = QVariant::fromValue(Gradient(Qt::red, Qt::white));
    const QVariant secondGradient = QVariant::fromValue(Gradient(Qt::green, Qt::white));
    // mid(10) cuts off "selection.", which is ten characters long, to show that the prefix may be
    // left out. For layers 1 and 2 the first gradient is the green one.
    const Case cases[] = {
        {"several gradients read as the first", IndexSet{0, 1, 2}, gradientPath, Marker::None, firstGradient},
        {"the same without the prefix", IndexSet{1, 2}, gradientPath.mid(10), Marker::None, secondGradient},
        {"differing numbers are multiple values", IndexSet{0, 1, 2}, QStringLiteral("selection.originPointX"),
         Marker::MultipleValues, s.layer(0)->originPointX()},
        {"a common value", IndexSet{0, 2}, QStringLiteral("selection.sizeHeight"), Marker::None, 30.0},
        {"one layer's value", IndexSet{1}, QStringLiteral("selection.originPointX"), Marker::None,
         s.layer(1)->originPointX()},
        {"nothing selected", IndexSet{}, QStringLiteral("selection.originPointX"), Marker::NoSelection, QVariant()},
        {"a key a layer lacks is not applicable", IndexSet{0, 1}, QStringLiteral("selection.noSuchKey"),
         Marker::NotApplicable, QVariant()},
        {"the controller's own key", IndexSet{0}, QStringLiteral("is3DLayersContentOnly"), Marker::None, false},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.controller.setSelectionIndexes(c.selection);
        const KeyPathController::Answer answer = s.controller.valueForKeyPath(c.keyPath);
        EXPECT_EQ(answer.marker, c.marker);
        // With several differing values the marker is what counts, so the value that comes with it
        // is not compared.
        if (c.marker != Marker::MultipleValues) {
            EXPECT_EQ(answer.value, c.value);
        }
    }
}

// Listed keys are looked for anywhere in the path, and each one found costs a refresh of the
// overlay: "origin" is found within originPoint, and chamferShape matches two.
TEST(GXLayersControllerTest, WritingNamesTheUndoStepAndRefreshesTheOverlay)
{
    struct Case
    {
        const char* name;
        QString keyPath;
        QVariant value;
        int refreshes;
        QString actionName;
    };
    const Case cases[] = {
        {"size refreshes once", QStringLiteral("selection.size"), QSizeF(60, 70), 1, QStringLiteral("size")},
        // The 2D layers have no 3D provider: nothing changes, so no step
        // is left to name, yet the handles are refreshed as the path says.
        {"chamferShape holds two keys", QStringLiteral("selection.dataProvider3D.chamferShape"), 2, 2, QString()},
        {"origin inside a longer key", QStringLiteral("selection.originPoint"), QPointF(5, 6), 1,
         QStringLiteral("originPoint")},
        {"no listed key", QStringLiteral("selection.styleUnit2D.gradientUnit.compositeMode"), 3, 0,
         QStringLiteral("gradientUnit")},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSelection s;
        s.controller.setSelectionIndexes(IndexSet{0, 2});
        // True is returned even where no layer could take the value, as for the 3D path, so it
        // does not prove that something changed.
        EXPECT_TRUE(s.step([&] { return s.controller.setValueForKeyPath(c.value, c.keyPath); }));
        EXPECT_EQ(s.canvas.refreshes, c.refreshes);
        EXPECT_EQ(s.document.undoManager()->undoActionName(), c.actionName);
    }
    // Every selected layer changes, and one undo puts them all back.
    ControllerSelection s;
    // Layer 1 is left out so that its untouched value of 5 can be told from the 3 written to its
    // neighbours.
    s.controller.setSelectionIndexes(IndexSet{0, 2});
    s.step([&] {
        return s.controller.setValueForKeyPath(3, QStringLiteral("selection.styleUnit2D.gradientUnit.compositeMode"));
    });
    EXPECT_EQ(s.layer(0)->styleUnit2D()->gradientUnit()->compositeMode(), 3);
    EXPECT_EQ(s.layer(1)->styleUnit2D()->gradientUnit()->compositeMode(), 5);
    EXPECT_EQ(s.layer(2)->styleUnit2D()->gradientUnit()->compositeMode(), 3);
    // A single undo is enough because step() put both layers' changes into one group.
    s.document.undoManager()->undo();
    EXPECT_EQ(s.layer(0)->styleUnit2D()->gradientUnit()->compositeMode(), 5);
    EXPECT_EQ(s.layer(2)->styleUnit2D()->gradientUnit()->compositeMode(), 5);
}

// Values are dealt out to the selected layers in order, so their number has to match. Two values
// for three layers are refused as a whole, before the first layer is written.
TEST(GXLayersControllerTest, OneValuePerLayer)
{
    ControllerSelection s;
    s.controller.setSelectionIndexes(IndexSet{0, 1, 2});
    const QString path = QStringLiteral("selection.styleUnit2D.gradientUnit.compositeMode");
    {
        LogCapture log;
        EXPECT_FALSE(s.step([&] { return s.controller.setValuesForKeyPath({1, 2}, path); }));
        EXPECT_TRUE(log.messages().contains(
            QStringLiteral("Layers controller: inconsistence values for key path: %1").arg(path)));
    }
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(s.layer(i)->styleUnit2D()->gradientUnit()->compositeMode(), 5);
    // The group was opened and closed without a change in it, which must not leave an empty undo
    // step.
    EXPECT_FALSE(s.document.undoManager()->canUndo());
    EXPECT_EQ(s.canvas.refreshes, 0);

    EXPECT_TRUE(s.step([&] { return s.controller.setValuesForKeyPath({1, 2, 3}, path); }));
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(s.layer(i)->styleUnit2D()->gradientUnit()->compositeMode(), i + 1);
    EXPECT_EQ(s.document.undoManager()->undoActionName(), QStringLiteral("gradientUnit"));
}

// The name is the path's last component but one, or the whole path if it has a single component.
// If that component has text between a first "{" and a "}" after it, that text is used, so
// "x{blur}y{z}" gives "blur". Braces the wrong way round are kept as plain text.
TEST(GXLayersControllerTest, UndoNames)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("styleUnit2D.gradientUnit.angle"), QStringLiteral("gradientUnit")},
        {QStringLiteral("postEffects.{CIGaussianBlur}6F0A.inputRadius"), QStringLiteral("CIGaussianBlur")},
        {QStringLiteral("effects.x{blur}y{z}.radius"), QStringLiteral("blur")},
        {QStringLiteral("effects.}open{.radius"), QStringLiteral("}open{")},
        {QStringLiteral("size"), QStringLiteral("size")},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(GXLayersController::undoActionNameForKeyPath(path), name) << qPrintable(path);
    EXPECT_TRUE(GXLayersController::undoActionNameForKeyPath(QString()).isNull());
}

TEST(GXLayersControllerTest, ABindingReadsAndWritesThroughTheController)
{
    ControllerSelection s;
    s.controller.setSelectionIndexes(IndexSet{0, 2});
    ControllerValueControl control;
    Binding::Options options;
    options.undoManager = s.document.undoManager();
    Window window(&s.controller);
    // Declared after the control and the window, so it is destroyed before both of the objects it
    // connects.
    Binding binding(&control, "value", &window, QStringLiteral("selectedLayersController.selection.sizeHeight"),
                    options);
    EXPECT_EQ(binding.marker(), Binding::Marker::None);
    // Layers 0 and 2 are both 30 high, so the binding sees one common value instead of a marker.
    EXPECT_EQ(control.value().toDouble(), 30.0);

    // No step() is used here: the binding was given the undo manager in its options, and the step
    // still gets its name. The "selection." prefix is left out of that name, and the path contains
    // "size", hence one refresh.
    control.setValue(45.0);
    EXPECT_EQ(s.layer(0)->sizeHeight(), 45.0);
    EXPECT_EQ(s.layer(1)->sizeHeight(), 30.0);
    EXPECT_EQ(s.layer(2)->sizeHeight(), 45.0);
    EXPECT_EQ(s.document.undoManager()->undoActionName(), QStringLiteral("sizeHeight"));
    EXPECT_EQ(s.canvas.refreshes, 1);

    // The selection's change reaches the control.
    s.controller.setSelectionIndexes(IndexSet{1});
    // Layer 1 kept its height of 30 while the control showed 45, so this value can only have come
    // from the new selection.
    EXPECT_EQ(control.value().toDouble(), 30.0);
    s.controller.setSelectionIndexes(IndexSet{});
    EXPECT_EQ(binding.marker(), Binding::Marker::NoSelection);
}

#include "GXLayersControllerTest.moc"
