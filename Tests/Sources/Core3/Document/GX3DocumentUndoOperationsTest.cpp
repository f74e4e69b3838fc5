// The document's undoable operations: every one applied, undone and redone
// against the layers' archives, the order and the groups (the oracle for a
// wrong inverse anywhere), then the edge cases and the refused arguments.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using core3test::LogCapture;
using core3test::PenDots;
using core3test::rectangleLayer;

namespace {

// Archived values alike, numbers to single precision: a layer's frame is
// archived as floats, so factors derived from it (a unit's effect scale) come
// back from a redone edit equal only to that precision.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Maps match when they hold the same keys and each pair of values matches by this same
    // function, so the tolerance for numbers reaches any depth of nesting.
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keeps its keys sorted, so comparing the two key lists compares the key sets.
        // Once they agree, y.value() below cannot fall back to an invalid value for a key that y
        // lacks.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        // Lists match element by element, in order. The sizes are compared first because
        // std::equal with three iterators reads as many elements of y as x has and would run past
        // the end of a shorter y.
        const QVariantList x = a.toList(), y = b.toList();
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin(), sameValue);
    }
    // Both sides must be doubles for the tolerance to apply. A double against an integer, or any
    // other pairing, goes to QVariant's own comparison at the end.
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // The allowed gap is one millionth of the larger magnitude, but at least 1e-6, so values
        // near zero get an absolute tolerance. At 100 a gap of 0.00005 passes, since the limit is
        // 0.0001, while at 0.5 it fails, since the limit there is 0.000001. The plain equality in
        // front also accepts equal infinities, whose difference is NaN.
        return x == y || std::abs(x - y) <= 1e-6 * std::max({1.0, std::abs(x), std::abs(y)});
    }
    return a == b;
}

// What an undo must give back: each layer's archive, in order, and the groups.
struct State
{
    // One archive per layer in document order, so a layer restored at the wrong index shows up as
    // a difference even when its content is right.
    QList<QVariantMap> layers;
    QList<QStringList> groups;
    bool operator==(const State& other) const
    {
        // Groups are compared exactly, since they are lists of identifiers, while layers go
        // through sameValue. The size check has to precede std::equal, which takes its length from
        // the first range alone.
        return groups == other.groups && layers.size() == other.layers.size()
            && std::equal(layers.cbegin(), layers.cend(), other.layers.cbegin(),
                          [](const QVariantMap& a, const QVariantMap& b) { return sameValue(a, b); });
    }
};

// Takes a snapshot by value: the archives and groups are copied out, so a later edit of the
// document does not alter a State taken earlier. Tests take one before and one after a step and
// compare the two.
State stateOf(const GX3Document& document)
{
    State state;
    for (const auto& layer : document.layers()) {
        QVariantMap archive = layer->serialize();
        // A pen path's points are its content; the outline archived beside
        // them is the cache as last drawn, rebuilt from the points on reading.
        QVariantMap source = archive.value(GX3Layer::key_dataSource).toMap();
        // The "spline dots" key is what marks a source as a pen path. For other sources the "path"
        // entry is real content and stays in the comparison.
        if (source.contains(QStringLiteral("spline dots"))) {
            // Here source is a copy taken out of the archive, so the trimmed map has to be
            // inserted again for the removal to count.
            source.remove(QStringLiteral("path"));
            archive.insert(GX3Layer::key_dataSource, source);
        }
        state.layers.append(archive);
    }
    state.groups = document.groupSelections();
    return state;
}

// GoogleTest finds this by argument-dependent lookup and uses it when an expectation on a State
// fails. It prints counts alone, because whole archives would bury the message; the detail comes
// from difference().
void PrintTo(const State& state, std::ostream* out)
{
    *out << state.layers.size() << " layers, " << state.groups.size() << " groups";
}

// The first key path at which two dictionaries part.
std::string firstDifference(const QVariantMap& a, const QVariantMap& b, const QString& prefix)
{
    // Walks the keys of a in sorted order and stops at the first that differs, so a message names
    // one place and not a whole dictionary.
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        // A key that b lacks yields an invalid QVariant here, which then counts as a difference
        // and is shown as such in the message.
        const QVariant other = b.value(it.key());
        if (sameValue(other, it.value()))
            continue;
        // The path grows by one "/key" for each level, so a nested difference reads like
        // "/outer/inner".
        const QString path = prefix + QLatin1Char('/') + it.key();
        // Descends only when both sides are maps. If one side is something else, the values
        // themselves are the difference and are printed below.
        if (it.value().typeId() == QMetaType::QVariantMap && other.typeId() == QMetaType::QVariantMap)
            return firstDifference(it.value().toMap(), other.toMap(), path);
        // For a value that is no list toList() gives an empty one. Lists of equal length are
        // descended by wrapping one element of each in a map keyed by its index, which lets the
        // same function go on and puts the index into the path, as in "/effects/2/radius". Lists
        // of unequal length are printed whole.
        const QVariantList mine = it.value().toList();
        const QVariantList theirs = other.toList();
        if (it.value().typeId() == QMetaType::QVariantList && mine.size() == theirs.size())
            for (qsizetype i = 0; i < mine.size(); ++i)
                if (mine[i] != theirs[i])
                    return firstDifference({{QString::number(i), mine[i]}}, {{QString::number(i), theirs[i]}}, path);
        // QDebug can print any variant, maps and lists included. The text is cut at 600 characters
        // so that a large value does not flood the test log.
        QString shown;
        QDebug(&shown) << it.value() << "against" << other;
        return path.toStdString() + ": " + shown.left(600).toStdString();
    }
    // The loop walks the keys of a and not those of b, so a key found in b alone is reported
    // without its name, by the prefix of the dictionary that holds it.
    return prefix.toStdString() + " has extra keys";
}

// Where two states part, for the failure message.
std::string difference(const State& a, const State& b)
{
    // Differing counts are reported first and end the function, which keeps the loop below within
    // both lists when it indexes them in step.
    if (a.layers.size() != b.layers.size())
        return "layer counts " + std::to_string(a.layers.size()) + " and " + std::to_string(b.layers.size());
    for (qsizetype i = 0; i < a.layers.size(); ++i) {
        if (a.layers[i] == b.layers[i])
            continue;
        return "layer " + std::to_string(i) + firstDifference(a.layers[i], b.layers[i], QString());
    }
    // By now the layers have matched, so what is left to differ is the groups. "equal" is the
    // answer for two states with no difference to name.
    return a.groups == b.groups ? "equal" : "groups";
}

// The window as far as the operations talk to it.
struct UndoRecordingWindow : GX3DocumentWindowInterface
{
    void synchronizeWindowTitleWithDocumentName() override {}
    // A scale of 1.0 leaves view and document lengths the same for code that asks the window for
    // it.
    double currentScale() const override { return 1.0; }
    void zoomToValue(double) override {}
    void centerView() override {}
    void drawingLayersCheck() override {}
    void layersContentChanged() override {}
    // Stores the bare pointer for a later identity check. The window does not own the layer, so a
    // test that reads this list must keep the layer alive itself.
    void selectedLayersControllerAddedLayer(QObject* layer) override { added.append(layer); }
    void selectedLayersControllerRemovedLayerAtIndex(qsizetype index, bool clearSelection) override
    {
        removed.append({index, clearSelection});
    }
    // Both lists grow in call order and are not cleared, so a test can check how often the
    // document called as well as with what.
    QList<QObject*> added;
    QList<std::pair<qsizetype, bool>> removed;
};

// A design with something for every operation: a locked background, a
// layer with five post effects on a grid envelope, a layer on an envelope
// that re-fits its frame, a pen path of a closed and an open sub-path, a
// hidden 3D layer; three groups.
struct UndoDesign
{
    UndoDesign()
    {
        // The filters are registered before the effects layer below names GXBlurFilter, so that
        // the name can be looked up.
        GXFilterCatalog::registerAll();
        document.setWritesPreviews(false);
        // Grouping is left to explicit begin and end calls, which command() makes. Tests run
        // without returning to an event loop, so grouping by event would not give each command a
        // step of its own.
        document.undoManager()->setGroupsByEvent(false);

        // Layer 0. It starts out locked so that a lock applied to several layers meets mixed
        // values, and the undo has to restore each layer's own. The layers here are added with
        // addLayer, which leaves the undo stack empty for the tests that later expect canUndo() to
        // be false.
        auto background = rectangleLayer(QRectF(0, 0, 540, 300));
        background->setTag(GX3Layer::kTagBackgroundLayer);
        background->setLocked(true);
        document.addLayer(std::move(background));

        // Layer 1, with effects at indexes 0 to 4 named "Blur 0" to "Blur 4". Five is enough to
        // remove two that are not neighbours and still see the order of the remaining three.
        auto effects = rectangleLayer(QRectF(20, 30, 100, 40));
        for (int i = 0; i < 5; ++i)
            effects->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"),
                                                     QStringLiteral("Blur %1").arg(i), i);
        effects->transformUnit2D()->setTransformType(GXSplines::KindHVCurve);
        // The grid is built for the layer's own size, so its points fit the frame they bend. The
        // operations that move a grid dot rely on this layer having a grid.
        effects->transformUnit2D()->setSplines(GXSplines::splinesWithTransform(GXSplines::KindHVCurve, effects->size(), 2));
        document.addLayer(std::move(effects));

        // Layer 2, the usual target for factor and envelope changes.
        auto bent = rectangleLayer(QRectF(200, 100, 80, 60));
        bent->transformUnit2D()->setTransformType(16);
        // The starting factor differs from the 0.3 and 0.4 that the operations set later, so that
        // setting them is a real change.
        bent->transformUnit2D()->setFactor1(0.2);
        document.addLayer(std::move(bent));

        // Layer 3. The path has eight dots: "T d e T" is closed by repeating its first dot, and "S
        // a b c" is left open. Valid dot indexes run from 0 to 7, and 8 is the place for
        // appending.
        auto pen = GX3LayerPen::newPenLayerForDot(nullptr);
        GX3LayerPen::setSplineDots(*pen, names.make(QStringLiteral("T d e T S a b c")));
        pen->setCacheInvalidate();
        // The frame at the path's bounds, as a pen layer has it once drawn.
        pen->setBounds(QRectF(10, 5, 80, 40));
        document.addLayer(std::move(pen));

        // Layer 4. It is hidden so that making it visible changes something, and it is initialised
        // for 3D so that the 3D factors, types and units have something to act on.
        auto solid = std::make_unique<GX3Layer>();
        solid->init3D();
        solid->setDataSource(core3test::pathSource(core3test::lowerLeftTriangle(40, 30)));
        solid->setVisible(false);
        document.addLayer(std::move(solid));

        // The groups differ in content, and the single-layer one sits in the middle, so a group
        // that an undo restores at the wrong position is noticed. Identifiers are used, so the
        // layers must have been added before this line.
        document.setGroupSelections({{id(0), id(1)}, {id(2)}, {id(3), id(4)}});
    }

    // Gives a borrowed pointer that the document owns. There is no range check, so callers stay
    // within 0 to 4.
    GX3Layer* layer(qsizetype index) const { return document.layers()[size_t(index)].get(); }
    QString id(qsizetype index) const { return layer(index)->identifier(); }
    // The names are resolved through the same PenDots that built the path, so "a" yields the dot
    // that is in the path and not a new one at the same place. The pen operations depend on that
    // identity.
    GXPenDot dot(const char* word) { return names.dot(QString::fromLatin1(word)); }

    GX3Document document;
    PenDots names;
};

// A layer with a dictionary-valued key, as units have them.
class MappedLayer : public GX3Layer
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap settings READ settings WRITE setSettings)

public:
    // The property is reached by its name "settings" through Qt's meta-object system, which is how
    // a key path set finds it. That needs Q_OBJECT, and with the class defined in a .cpp file it
    // needs the .moc include at the end as well.
    QVariantMap settings() const { return m_settings; }
    void setSettings(const QVariantMap& settings) { m_settings = settings; }

private:
    QVariantMap m_settings;
};

// A named edit that can be run on any fresh UndoDesign. The name goes into the failure trace, so
// variants of one method carry a suffix such as "up" or "closing".
struct Operation
{
    const char* name;
    std::function<void(UndoDesign&)> apply;
};

// The edits are built as functions and not run here. Each takes the design as its argument and
// looks up layers and dots when it runs, because every operation gets a new design and a pointer
// kept from another one would dangle. To be useful an entry must change the archived state; the
// test fails for one that does not.
std::vector<Operation> everyOperation()
{
    using P = GX3DataProvider2D;
    return {
        {"addLayerWithUndo", [](UndoDesign& d) { d.document.addLayerWithUndo(rectangleLayer(QRectF(1, 2, 3, 4))); }},
        {"insertLayerWithUndo", [](UndoDesign& d) { d.document.insertLayerWithUndo(rectangleLayer(QRectF(1, 2, 3, 4)), 2); }},
        {"removeLayerWithUndo", [](UndoDesign& d) { d.document.removeLayerWithUndo(d.layer(2)); }},
        {"removeLayerAtIndexWithUndo", [](UndoDesign& d) { d.document.removeLayerAtIndexWithUndo(1); }},
        {"undoReplaceLayer", [](UndoDesign& d) { d.document.undoReplaceLayer(rectangleLayer(QRectF(5, 5, 9, 9)), 3); }},
        {"undoMoveLayerAtIndex up", [](UndoDesign& d) { d.document.undoMoveLayerAtIndex(1, 4); }},
        {"undoMoveLayerAtIndex down", [](UndoDesign& d) { d.document.undoMoveLayerAtIndex(4, 1); }},
        {"undoMoveLevelLayerAtIndex", [](UndoDesign& d) { d.document.undoMoveLevelLayerAtIndex(0, 3); }},
        {"setTitleForLayerIndex", [](UndoDesign& d) { d.document.setTitleForLayerIndex(QStringLiteral("New"), 2); }},
        {"setLockedForLayers", [](UndoDesign& d) { d.document.setLockedForLayers(true, {d.layer(0), d.layer(1), d.layer(2)}); }},
        {"setVisibleForLayers", [](UndoDesign& d) { d.document.setVisibleForLayers(true, {d.layer(3), d.layer(4)}); }},
        {"addGroupSelection", [](UndoDesign& d) { d.document.addGroupSelection({d.id(1)}); }},
        {"removeGroupSelectionAtIndex", [](UndoDesign& d) { d.document.removeGroupSelectionAtIndex(1); }},
        {"insertDistortionEffectWithFilterID",
         [](UndoDesign& d) {
             // Index 2 is in the middle of the five effects, so the undo has to take out that very
             // one and close the gap, not just drop the last.
             d.document.insertDistortionEffectWithFilterID(QStringLiteral("GXBlurFilter"), QStringLiteral("More"), 2,
                                                          d.layer(1));
         }},
        {"insertDistortionEffectWithDictionary",
         [](UndoDesign& d) {
             // Copies the dictionary of an existing effect, found by its identifier, as a paste
             // would.
             QVariantMap effect = d.layer(1)->dataProvider2D()->dictionaryForPostEffectWithIdentifier(
                 d.layer(1)->dataProvider2D()->postEffectAtIndex(0).value(P::key_postEffectId).toString());
             // The copy gets an identifier of its own. Otherwise two effects of the layer would
             // share one, and a lookup by identifier could not tell them apart.
             effect.insert(P::key_postEffectId, QStringLiteral("{Pasted}Blur"));
             // Index 5 equals the number of effects, so this appends. The refused arguments use 6,
             // the first index beyond that.
             d.document.insertDistortionEffectWithDictionary(effect, 5, d.layer(1));
         }},
        {"removeDistortionEffectAtIndexes", [](UndoDesign& d) { d.document.removeDistortionEffectAtIndexes({1, 3}, d.layer(1)); }},
        {"undoMovePostEffectAtIndex", [](UndoDesign& d) { d.document.undoMovePostEffectAtIndex(0, 3, d.layer(1)); }},
        {"setDataSourceForLayer",
         [](UndoDesign& d) {
             d.document.setDataSourceForLayer(core3test::pathSource(core3test::lowerLeftTriangle(9, 7)), d.layer(2));
         }},
        {"setDataSourceForLayers",
         [](UndoDesign& d) {
             d.document.setDataSourceForLayers(core3test::pathSource(core3test::lowerLeftTriangle(9, 7)),
                                               {d.layer(1), d.layer(2)});
         }},
        {"setUnitForLayers",
         [](UndoDesign& d) {
             // The unit is a local that is gone when this function returns, long before undo and
             // redo run. The edit therefore works only because the layers receive copies of it.
             GX3StrokeUnit stroke;
             stroke.setIsStroke(true);
             stroke.setWidthStroke(5.0, 0);
             d.document.setUnitForLayers(&stroke, {d.layer(1), d.layer(2)});
         }},
        {"setValueWithKeyPathForLayer", [](UndoDesign& d) { d.document.setValueWithKeyPathForLayer(0.5, QStringLiteral("opacity"), d.layer(1)); }},
        {"setValueWithKeyPathForLayersArray",
         [](UndoDesign& d) { d.document.setValueWithKeyPathForLayersArray(30.0, QStringLiteral("angle"), {d.layer(1), d.layer(2)}); }},
        {"setOneValueWithKeyForTargets",
         [](UndoDesign& d) { d.document.setOneValueWithKeyForTargets(true, QStringLiteral("flipX"), {d.layer(1), d.layer(2)}); }},
        {"setOneValueWithKeyForTarget",
         [](UndoDesign& d) { d.document.setOneValueWithKeyForTarget(qint64(42), QStringLiteral("tag"), d.layer(2)); }},
        {"setOneValueWithKeyPathForTarget",
         [](UndoDesign& d) {
             // The path crosses two objects before it reaches the value: the layer's data
             // provider, then its transform unit. Undo has to write through the same path and not
             // to the layer itself.
             d.document.setOneValueWithKeyPathForTarget(0.25, QStringLiteral("dataProvider2D.transformUnit.factor2"),
                                                        d.layer(2));
         }},
        {"setValuesWithKeyPathForTargets",
         [](UndoDesign& d) {
             // Values and targets are paired by position: "A" goes to layer 1 and "B" to layer 2.
             d.document.setValuesWithKeyPathForTargets({QStringLiteral("A"), QStringLiteral("B")},
                                                       QStringLiteral("title"), {d.layer(1), d.layer(2)});
         }},
        {"setFactor1ForLayers", [](UndoDesign& d) { d.document.setFactor1ForLayers({d.layer(2), d.layer(4)}, 0.4); }},
        {"setFactor2ForLayers", [](UndoDesign& d) { d.document.setFactor2ForLayers({d.layer(2), d.layer(4)}, 0.3); }},
        {"setFactor1_3DForLayer", [](UndoDesign& d) { d.document.setFactor1_3DForLayer(d.layer(4), 0.5); }},
        {"setFactor2_3DForLayer", [](UndoDesign& d) { d.document.setFactor2_3DForLayer(d.layer(4), 0.5); }},
        {"setFactor1_2DForLayer", [](UndoDesign& d) { d.document.setFactor1_2DForLayer(d.layer(2), 0.3); }},
        {"setTransformTypeForLayers",
         [](UndoDesign& d) { d.document.setTransformTypeForLayers(GXSplines::KindHVCurve, {d.layer(2), d.layer(4)}); }},
        {"setTransformType3DForLayer", [](UndoDesign& d) { d.document.setTransformType3DForLayer(100, d.layer(4)); }},
        {"setTransformTypeWithSplineForLayer",
         [](UndoDesign& d) {
             // The size given, 80 by 60, is that of the frame layer 2 was built with, so the new
             // grid fits the layer it is set on.
             d.document.setTransformTypeWithSplineForLayer(
                 GXSplines::KindHVCurve, GXSplines::splinesWithTransform(GXSplines::KindHVCurve, QSizeF(80, 60), 4),
                 d.layer(2));
         }},
        {"setSegmentCountForLayerIndex", [](UndoDesign& d) { d.document.setSegmentCountForLayerIndex(3, 1); }},
        {"setSplinesForLayerIndex",
         [](UndoDesign& d) {
             d.document.setSplinesForLayerIndex(
                 GXSplines::splinesWithTransform(GXSplines::KindHVCurve, QSizeF(100, 40), 5), 1);
         }},
        {"setPointInDotForLayerIndex",
         [](UndoDesign& d) {
             // The dots are read from the layer at this moment, and the last of the first list is
             // taken as a known grid dot. The dot itself tells the document which point to move.
             const QList<QList<GXDot>> dots = GX3LayerHandles::transformDotList(*d.layer(1));
             const GXDot grid = dots.front().back();
             d.document.setPointInDotForLayerIndex(grid.point() + QPointF(3, 4), grid, 1);
         }},
        {"undoMoveDotToPointForLayerIndex",
         [](UndoDesign& d) {
             // This operation records a move that has already happened, as at the end of a drag.
             // The dot is first moved on the layer directly, and then the document is given the
             // moved dot together with its former point, which is what undo returns to.
             const GXDot grid = GX3LayerHandles::transformDotList(*d.layer(1)).front().back();
             GXDot moved = grid;
             moved.setPoint(grid.point() + QPointF(-2, 5));
             GX3LayerHandles::setDot(*d.layer(1), moved);
             d.document.undoMoveDotToPointForLayerIndex(moved, grid.point(), 1);
         }},
        {"setUndoOneValueWithKeyForTarget",
         [](UndoDesign& d) {
             // The old title is read before the direct change, since the document is told of the
             // edit afterwards and could no longer find the old value on the layer. Redo must
             // still arrive at "Renamed".
             const QString old = d.layer(2)->title();
             d.layer(2)->setTitle(QStringLiteral("Renamed"));
             d.document.setUndoOneValueWithKeyForTarget(old, QStringLiteral("title"), d.layer(2));
         }},
        {"setUndoForValuesWithKeyForTargets",
         [](UndoDesign& d) {
             // Both old values are taken before either layer changes, in the order of the targets
             // passed below, because they are matched by position.
             const QVariantList old{d.layer(1)->opacity(), d.layer(2)->opacity()};
             d.layer(1)->setOpacity(0.2);
             d.layer(2)->setOpacity(0.3);
             d.document.setUndoForValuesWithKeyForTargets(old, QStringLiteral("opacity"), {d.layer(1), d.layer(2)});
         }},
        {"transformAllDotsForLayer",
         [](UndoDesign& d) { d.document.transformAllDotsForLayer(QTransform::fromTranslate(4, 2), d.layer(1)); }},
        {"setSizeOriginForLayer",
         [](UndoDesign& d) { d.document.setSizeOriginForLayer(QSizeF(50, 50), QPointF(1, 2), d.layer(2)); }},
        {"movePenDot", [](UndoDesign& d) { d.document.movePenDot(d.dot("a"), QPointF(3, 4), 0, false, false); }},
        {"movePenSegmentForLayer",
         [](UndoDesign& d) { d.document.movePenSegmentForLayer(d.dot("b"), QPointF(7, 8), 1, false, false, d.layer(3)); }},
        {"insertPenSegmentAtIndexForLayer",
         [](UndoDesign& d) {
             // Index 2 falls between d and e, inside the closed sub-path, so the path becomes T d,
             // the new dot, e T, and the open sub-path moves along by one.
             d.document.insertPenSegmentAtIndexForLayer(std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({60, 9})),
                                                        2, d.layer(3));
         }},
        {"insertPenSegmentAtIndexForLayer closing",
         [](UndoDesign& d) { d.document.insertPenSegmentAtIndexForLayer(d.dot("S"), 8, d.layer(3)); }},
        {"removeLastPenSegmentAtIndexForLayer",
         [](UndoDesign& d) { d.document.removeLastPenSegmentAtIndexForLayer(d.dot("T"), 3, d.layer(3)); }},
        {"removePenSegmentForLayer", [](UndoDesign& d) { d.document.removePenSegmentForLayer(d.dot("b"), d.layer(3), false); }},
        {"rearrangePenSegmentsForLayer",
         [](UndoDesign& d) {
             // The same eight dots with the open sub-path in front. A list that leaves dots out is
             // refused, as the test of refused arguments shows with "S a b".
             d.document.rearrangePenSegmentsForLayer(d.names.make(QStringLiteral("S a b c T d e T")), d.layer(3));
         }},
        {"reversePenSegmentsForLayer open",
         [](UndoDesign& d) { d.document.reversePenSegmentsForLayer(d.names.make(QStringLiteral("S a b c")), d.layer(3)); }},
        {"reversePenSegmentsForLayer closed",
         [](UndoDesign& d) { d.document.reversePenSegmentsForLayer(d.names.make(QStringLiteral("T d e T")), d.layer(3)); }},
        {"replacePenSegmentWithSegmentForLayer",
         [](UndoDesign& d) {
             // The replacement is a new dot at another place, so undo has to bring back the
             // original dot a and not merely move a point.
             d.document.replacePenSegmentWithSegmentForLayer(
                 d.dot("a"), std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({33, 44})), d.layer(3));
         }},
        {"setDotTagNonSymmetricForDot", [](UndoDesign& d) { d.document.setDotTagNonSymmetricForDot(true, d.dot("a")); }},
        {"setDotTagStartForDot", [](UndoDesign& d) { d.document.setDotTagStartForDot(true, d.dot("b")); }},
    };
}

} // namespace

// Each test builds its own UndoDesign and edits it through command(), so undo steps do not carry
// over from one test to another.
class GX3DocumentUndoOperationsTest : public OwnContainerTest
{
protected:
    // Runs the operation as one command: one step.
    static void command(UndoDesign& design, const std::function<void(UndoDesign&)>& apply)
    {
        // With grouping by event switched off, the edits must run between these two calls.
        // Everything registered in between is undone together by one undo(), even when the
        // operation registers several inverses. A group in which nothing was registered leaves
        // canUndo() false, and the tests of refused edits rely on that.
        UndoManager& undo = *design.document.undoManager();
        undo.beginUndoGrouping();
        apply(design);
        undo.endUndoGrouping();
    }

};

TEST_F(GX3DocumentUndoOperationsTest, EveryOperationUndoesAndRedoes)
{
    for (const Operation& operation : everyOperation()) {
        SCOPED_TRACE(operation.name);
        // A fresh design for each operation keeps one wrong inverse from spoiling the results of
        // the operations after it.
        UndoDesign design;
        const State before = stateOf(design.document);
        command(design, operation.apply);
        const State after = stateOf(design.document);
        // An edit that did nothing would pass the undo and redo checks below without testing them,
        // so a visible change is required first.
        EXPECT_NE(after, before) << "the operation changed nothing";
        UndoManager& undo = *design.document.undoManager();
        // An ASSERT leaves the whole test, so when an operation registers nothing the remaining
        // operations are not run.
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        const State undone = stateOf(design.document);
        EXPECT_EQ(undone, before) << difference(undone, before);
        undo.redo();
        const State redone = stateOf(design.document);
        EXPECT_EQ(redone, after) << difference(redone, after);
        // The second undo uses the inverse registered while redoing, not the one from the first
        // run. An operation can get the first right and this one wrong, for instance by recording
        // a value after it has already been changed.
        undo.undo();
        const State again = stateOf(design.document);
        EXPECT_EQ(again, before) << "second undo: " << difference(again, before);
    }
}

TEST_F(GX3DocumentUndoOperationsTest, OutOfRangeArgumentsChangeAndRegisterNothing)
{
    // A dot that belongs to no path in the design. The pen operations must fail to find it,
    // although its coordinates are ordinary.
    const auto outside = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({1, 1}));
    // A valid layer that was not added to any document, for the case where the target itself is
    // fine but is not one of the document's.
    const auto stranger = rectangleLayer(QRectF(0, 0, 5, 5));
    // The limits follow from the design: five layers and five effects with indexes 0 to 4, three
    // groups, eight pen dots. Inserting allows one index more, so a pen dot is refused at 9 where
    // 8 would append. Some entries are partly valid, such as effects {1, 5}: the whole call must
    // be refused and effect 1 must stay.
    const std::vector<Operation> refused = {
        {"removeLayerAtIndexWithUndo", [](UndoDesign& d) { d.document.removeLayerAtIndexWithUndo(5); }},
        {"insertLayerWithUndo", [](UndoDesign& d) { d.document.insertLayerWithUndo(rectangleLayer(QRectF(0, 0, 1, 1)), 7); }},
        {"undoReplaceLayer", [](UndoDesign& d) { d.document.undoReplaceLayer(rectangleLayer(QRectF(0, 0, 1, 1)), -2); }},
        {"undoMoveLayerAtIndex from", [](UndoDesign& d) { d.document.undoMoveLayerAtIndex(5, 0); }},
        {"undoMoveLayerAtIndex to", [](UndoDesign& d) { d.document.undoMoveLayerAtIndex(0, 6); }},
        {"undoMoveLevelLayerAtIndex", [](UndoDesign& d) { d.document.undoMoveLevelLayerAtIndex(0, 5); }},
        {"setTitleForLayerIndex", [](UndoDesign& d) { d.document.setTitleForLayerIndex(QStringLiteral("x"), 9); }},
        {"removeGroupSelectionAtIndex", [](UndoDesign& d) { d.document.removeGroupSelectionAtIndex(3); }},
        {"insertDistortionEffectWithFilterID",
         [](UndoDesign& d) {
             // With five effects, 5 would append and 6 would leave a hole.
             d.document.insertDistortionEffectWithFilterID(QStringLiteral("GXBlurFilter"), {}, 6, d.layer(1));
         }},
        {"removeDistortionEffectAtIndexes", [](UndoDesign& d) { d.document.removeDistortionEffectAtIndexes({1, 5}, d.layer(1)); }},
        {"undoMovePostEffectAtIndex", [](UndoDesign& d) { d.document.undoMovePostEffectAtIndex(5, 0, d.layer(1)); }},
        {"setSegmentCountForLayerIndex", [](UndoDesign& d) { d.document.setSegmentCountForLayerIndex(2, 5); }},
        {"setSplinesForLayerIndex", [](UndoDesign& d) { d.document.setSplinesForLayerIndex(nullptr, -1); }},
        {"setPointInDotForLayerIndex",
         [](UndoDesign& d) { d.document.setPointInDotForLayerIndex({}, GXDot(GXDot::DT_SPLINE), 5); }},
        {"movePenSegmentForLayer",
         [outside](UndoDesign& d) { d.document.movePenSegmentForLayer(outside, {}, 0, false, false, d.layer(3)); }},
        {"insertPenSegmentAtIndexForLayer",
         [outside](UndoDesign& d) { d.document.insertPenSegmentAtIndexForLayer(outside, 9, d.layer(3)); }},
        {"removeLastPenSegmentAtIndexForLayer",
         [](UndoDesign& d) { d.document.removeLastPenSegmentAtIndexForLayer(d.dot("a"), 2, d.layer(3)); }},
        {"removePenSegmentForLayer", [outside](UndoDesign& d) { d.document.removePenSegmentForLayer(outside, d.layer(3), false); }},
        {"rearrangePenSegmentsForLayer",
         [](UndoDesign& d) { d.document.rearrangePenSegmentsForLayer(d.names.make(QStringLiteral("S a b")), d.layer(3)); }},
        {"reversePenSegmentsForLayer", [outside](UndoDesign& d) { d.document.reversePenSegmentsForLayer({outside}, d.layer(3)); }},
        {"replacePenSegmentWithSegmentForLayer",
         [outside](UndoDesign& d) { d.document.replacePenSegmentWithSegmentForLayer(outside, outside, d.layer(3)); }},
        {"setValueWithKeyPathForLayer stranger",
         [&stranger](UndoDesign& d) { d.document.setValueWithKeyPathForLayer(0.5, QStringLiteral("opacity"), stranger.get()); }},
        {"setOneValueWithKeyForTarget list",
         [](UndoDesign& d) {
             // The target is wrapped in a list although the method takes a single one. The layer
             // inside belongs to the document, so what is refused is the form of the argument.
             d.document.setOneValueWithKeyForTarget(qint64(1), QStringLiteral("tag"),
                                                    QVariant(QVariantList{QVariant::fromValue<QObject*>(d.layer(1))}));
         }},
    };
    for (const Operation& operation : refused) {
        SCOPED_TRACE(operation.name);
        UndoDesign design;
        const State before = stateOf(design.document);
        // The capture starts after the design is built, so that messages from the setup cannot
        // pass for the refusal.
        LogCapture log;
        command(design, operation.apply);
        EXPECT_EQ(stateOf(design.document), before);
        // An unchanged state is not enough: a registered step that does nothing would still show
        // up as an undo that has no effect.
        EXPECT_FALSE(design.document.undoManager()->canUndo());
        EXPECT_FALSE(log.messages().isEmpty()) << "a refusal is logged";
    }
}

TEST_F(GX3DocumentUndoOperationsTest, UnitsWithoutANameOrASlotChangeNothing)
{
    UndoDesign design;
    const State before = stateOf(design.document);
    // A plain GX3Unit has no name, and the name is what selects the slot in which a layer keeps a
    // unit.
    GX3Unit nameless;
    {
        LogCapture log;
        command(design, [&](UndoDesign& d) { d.document.setUnitForLayers(&nameless, {d.layer(1), d.layer(2)}); });
        command(design, [&](UndoDesign& d) { d.document.setUnit3DForLayers(nullptr, {d.layer(4)}); });
        // The count is 2, one for each call. The first call names two layers, so the refusal comes
        // once for the whole call and not once for each layer.
        EXPECT_EQ(log.messages().count(QStringLiteral("set unit failed: name == nil")), 2);
    }
    EXPECT_EQ(stateOf(design.document), before);
    EXPECT_FALSE(design.document.undoManager()->canUndo());
}

TEST_F(GX3DocumentUndoOperationsTest, AUnitSetOnTwoLayersIsEachLayersOwn)
{
    UndoDesign design;
    // The unit given to the document stays in the test's hands, so its address can be compared
    // with what the layers hold afterwards.
    GX3StrokeUnit stroke;
    stroke.setIsStroke(true);
    stroke.setWidthStroke(5.0, 0);
    command(design, [&](UndoDesign& d) { d.document.setUnitForLayers(&stroke, {d.layer(1), d.layer(2)}); });
    GX3StyleUnit2D* first = design.layer(1)->styleUnit2D();
    GX3StyleUnit2D* second = design.layer(2)->styleUnit2D();
    // Equal archives show that the settings arrived, and the pointer checks after them show that
    // each layer holds its own object. Both are needed, since a shared unit would pass the first
    // part too.
    EXPECT_EQ(first->strokeUnit()->serialize(), stroke.serialize());
    EXPECT_EQ(second->strokeUnit()->serialize(), stroke.serialize());
    EXPECT_NE(first->strokeUnit(), second->strokeUnit());
    EXPECT_NE(first->strokeUnit(), &stroke);

    const QVariantMap secondBefore = design.layer(2)->serialize();
    // The cache is marked valid by hand so that its becoming invalid can be put down to the width
    // change on the next line. This shows that the style is connected to the copy it received.
    first->setCacheValid(true);
    first->strokeUnit()->setWidthStroke(9.0, 0);
    EXPECT_FALSE(first->cacheValid()) << "the style follows the unit it was given";
    // The second layer's archive stays as it was, which would fail if both layers shared one
    // stroke.
    EXPECT_TRUE(sameValue(design.layer(2)->serialize(), secondBefore));
}

TEST_F(GX3DocumentUndoOperationsTest, UndoingASetUnitPutsTheFormerUnitsBack)
{
    UndoDesign design;
    GX3StyleUnit2D* styles[] = {design.layer(1)->styleUnit2D(), design.layer(2)->styleUnit2D()};
    // The angle is set directly, before the archives are taken and outside any command. It makes
    // the former unit of layer 1 differ from a newly made one, so a default unit put in its place
    // would be noticed.
    styles[0]->gradientUnit()->setAngle(15.0);
    // The addresses are kept to check identity later. They stay meaningful only while the undo
    // step keeps the replaced units alive.
    const GX3GradientUnit* former[] = {styles[0]->gradientUnit(), styles[1]->gradientUnit()};
    const QVariantMap formerArchives[] = {former[0]->serialize(), former[1]->serialize()};
    GX3StyleUnit3D* solid = design.layer(4)->styleUnit3D();
    const GX3GlowUnit3D* formerGlow = solid->glowUnit();

    GX3GradientUnit gradient;
    gradient.setType(GX3GradientUnit::Radial);
    GX3GlowUnit3D glow;
    glow.setShowGlowEffect(true);
    // The 2D and the 3D set run in one command, so a single undo() below has to take both back.
    command(design, [&](UndoDesign& d) {
        d.document.setUnitForLayers(&gradient, {d.layer(1), d.layer(2)});
        d.document.setUnit3DForLayers(&glow, {d.layer(4)});
    });
    // The units now in place are remembered because redo is expected to bring back these same
    // objects and not fresh copies.
    const GX3GradientUnit* given[] = {styles[0]->gradientUnit(), styles[1]->gradientUnit()};
    const GX3GlowUnit3D* givenGlow = solid->glowUnit();
    EXPECT_NE(given[0], former[0]);
    EXPECT_EQ(given[1]->type(), GX3GradientUnit::Radial);
    EXPECT_TRUE(solid->isGlow());
    EXPECT_NE(givenGlow, formerGlow);

    UndoManager& undo = *design.document.undoManager();
    undo.undo();
    for (int i = 0; i < 2; ++i) {
        // Comparing addresses is stricter than comparing archives: code that holds a pointer to
        // the former unit finds it in use again after the undo.
        EXPECT_EQ(styles[i]->gradientUnit(), former[i]) << "the very unit comes back";
        EXPECT_EQ(styles[i]->gradientUnit()->serialize(), formerArchives[i]);
    }
    EXPECT_EQ(solid->glowUnit(), formerGlow);
    EXPECT_FALSE(solid->isGlow());
    // The unit put back is followed again.
    styles[0]->setCacheValid(true);
    // A unit that was put back but not connected again would keep its values and still leave the
    // style drawing from an old cache.
    styles[0]->gradientUnit()->setAngle(40.0);
    EXPECT_FALSE(styles[0]->cacheValid());
    // The angle returns to what it was before the check. Both changes go straight to the unit and
    // register nothing, so the redo below is still available.
    styles[0]->gradientUnit()->setAngle(15.0);

    undo.redo();
    EXPECT_EQ(styles[0]->gradientUnit(), given[0]);
    EXPECT_EQ(styles[1]->gradientUnit(), given[1]);
    EXPECT_EQ(solid->glowUnit(), givenGlow);
    EXPECT_TRUE(solid->isGlow());
}

TEST_F(GX3DocumentUndoOperationsTest, MovesLandAndComeBack)
{
    const struct
    {
        // The target is the position before the layer is taken out. Moving 1 to 4 places it in
        // front of the old layer 4, and taking it out of position 1 shifts that place down, so it
        // lands at 3. Moving 4 to 1 takes it from behind the target, nothing shifts, and it lands
        // at 1.
        qsizetype from, to, lands;
    } rows[] = {{1, 4, 3}, {4, 1, 1}};
    for (const auto& row : rows) {
        UndoDesign design;
        // The layer is followed by its pointer, as the index is the very thing that changes. The
        // same object must come back after the undo.
        GX3Layer* moving = design.layer(row.from);
        command(design, [&](UndoDesign& d) { d.document.undoMoveLayerAtIndex(row.from, row.to); });
        EXPECT_EQ(design.document.indexOfLayer(moving), row.lands);
        design.document.undoManager()->undo();
        EXPECT_EQ(design.document.indexOfLayer(moving), row.from);
    }
}

TEST_F(GX3DocumentUndoOperationsTest, LayerListEditsNameTheirStepAndTellTheWindow)
{
    UndoDesign design;
    UndoRecordingWindow window;
    design.document.setWindowController(&window);
    // The shared pointer keeps the layer alive after the undo has removed it from the document, so
    // its address can still be looked up below.
    std::shared_ptr<GX3Layer> added = rectangleLayer(QRectF(0, 0, 10, 10));
    command(design, [&](UndoDesign& d) { d.document.addLayerWithUndo(added); });
    EXPECT_EQ(design.document.undoManager()->undoActionName(), QStringLiteral("Add Layer"));
    EXPECT_EQ(window.added, QList<QObject*>{added.get()});
    // Adding it again is no edit.
    command(design, [&](UndoDesign& d) { d.document.addLayerWithUndo(added); });
    // Five layers from the design and the one added make six, so the second call did not insert a
    // duplicate.
    EXPECT_EQ(design.document.layerCount(), 6);
    // This undo has to remove the layer. Had the repeated add registered a step of its own, that
    // step would be undone here and the layer would still be in place.
    design.document.undoManager()->undo();
    EXPECT_EQ(design.document.indexOfLayer(added.get()), -1);
    // The ASSERT guards the front() below, which must not be called on an empty list.
    ASSERT_EQ(window.removed.size(), 1);
    // The layer was the sixth, hence index 5, and the window is told to clear the selection.
    EXPECT_EQ(window.removed.front(), std::make_pair(qsizetype(5), true));
}

TEST_F(GX3DocumentUndoOperationsTest, RemovedEffectsComeBackInOrder)
{
    UndoDesign design;
    GX3DataProvider2D* effects = design.layer(1)->dataProvider2D();
    // Reads the identifiers afresh at each call, so the same function shows the order before the
    // edit, after it and after the undo.
    const auto identifiers = [&] {
        QStringList out;
        for (const QVariant& effect : effects->postEffects())
            out.append(effect.toMap().value(GX3DataProvider2D::key_postEffectId).toString());
        return out;
    };
    const QStringList before = identifiers();
    ASSERT_EQ(before.size(), 5);
    command(design, [](UndoDesign& d) { d.document.removeDistortionEffectAtIndexes({1, 3}, d.layer(1)); });
    // Both indexes refer to the list as it was before the call. Taking out 1 first and then 3 from
    // the shortened list would remove the last effect, before[4], in place of before[3].
    EXPECT_EQ(identifiers(), (QStringList{before[0], before[2], before[4]}));
    design.document.undoManager()->undo();
    EXPECT_EQ(identifiers(), before);
}

TEST_F(GX3DocumentUndoOperationsTest, MixedLocksAndGroupsComeBackAsTheyWere)
{
    UndoDesign design;
    GX3Layer* locked = design.layer(0);
    ASSERT_TRUE(locked->isLocked());
    // Layer 0 is already locked while layers 1 and 2 are not, so this command changes two of its
    // three targets. The next one unlocks all three.
    command(design, [](UndoDesign& d) { d.document.setLockedForLayers(true, {d.layer(0), d.layer(1), d.layer(2)}); });
    command(design, [](UndoDesign& d) { d.document.setLockedForLayers(false, {d.layer(0), d.layer(1), d.layer(2)}); });
    // The first undo brings back the state with all three locked, the second the mixed state of
    // the start. An inverse that merely set the opposite value for all would leave layer 0
    // unlocked here.
    design.document.undoManager()->undo();
    design.document.undoManager()->undo();
    EXPECT_TRUE(locked->isLocked()) << "the layer that was locked stays locked";
    EXPECT_FALSE(design.layer(1)->isLocked());
    EXPECT_FALSE(design.layer(2)->isLocked());

    const QList<QStringList> groups = design.document.groupSelections();
    command(design, [](UndoDesign& d) { d.document.removeGroupSelectionAtIndex(1); });
    // The remaining groups close up: the former third group is now at index 1, and the undo has to
    // push it back to 2.
    EXPECT_EQ(design.document.groupSelections(), (QList<QStringList>{groups[0], groups[2]}));
    design.document.undoManager()->undo();
    EXPECT_EQ(design.document.groupSelections(), groups) << "back in the middle, not at the end";
}

TEST_F(GX3DocumentUndoOperationsTest, EachLayerGetsASourceOfItsOwn)
{
    UndoDesign design;
    command(design, [](UndoDesign& d) {
        // One source is passed for two layers. If both held that object, a later change made
        // through one layer could show in the other.
        d.document.setDataSourceForLayers(core3test::pathSource(core3test::lowerLeftTriangle(9, 7)),
                                          {d.layer(1), d.layer(2)});
    });
    ASSERT_NE(design.layer(1)->dataSource(), nullptr);
    EXPECT_NE(design.layer(1)->dataSource(), design.layer(2)->dataSource());
    // The archive is taken before layer 1 gets another source, so the comparison below shows
    // whether layer 2 was touched.
    const QVariantMap second = design.layer(2)->serialize();
    design.layer(1)->setDataSource(core3test::pathSource(core3test::lowerLeftTriangle(2, 3)));
    EXPECT_EQ(design.layer(2)->serialize(), second);
}

TEST_F(GX3DocumentUndoOperationsTest, GenericSetsRecordOneSamplePerChangedLeaf)
{
    UndoDesign design;
    GXRecorder& recorder = *design.document.recorder();
    recorder.addKeypoint(1.0);
    // The second call at 1.0 does not add another frame, as the count below confirms.
    recorder.addKeypoint(1.0);
    ASSERT_EQ(recorder.frameCount(), 1);
    auto mapped = std::make_shared<MappedLayer>();
    // One plain value and one nested dictionary, so that the recorder has to go down a level to
    // find single leaves.
    const QVariantMap old{{QStringLiteral("a"), 1},
                          {QStringLiteral("inner"), QVariantMap{{QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}}};
    mapped->setSettings(old);
    // Added without undo, so that the layer is a valid target and no step is registered for it.
    design.document.addLayer(mapped);
    // Against the old value, a goes from 1 to 5 and inner.b from 2 to 7, inner.c stays at 3, and
    // "new" has no earlier value. Two leaves are therefore expected to be recorded.
    QVariantMap changed = old;
    changed.insert(QStringLiteral("a"), 5);
    changed.insert(QStringLiteral("inner"), QVariantMap{{QStringLiteral("b"), 7}, {QStringLiteral("c"), 3}});
    changed.insert(QStringLiteral("new"), 9);
    const QString path = QStringLiteral("settings");
    const QString target = mapped->identifier();
    GXRecorderFrame& edited = *recorder.frames().first();

    // From here on, generic sets are recorded into keypoint 1, which is the frame that edited
    // refers to.
    recorder.editKeypoint(1);
    command(design, [&](UndoDesign& d) { d.document.setValueWithKeyPathForLayer(old, path, mapped.get()); });
    EXPECT_EQ(edited.sampleCount(), 0) << "an unchanged dictionary records nothing";
    command(design, [&](UndoDesign& d) { d.document.setValueWithKeyPathForLayer(changed, path, mapped.get()); });
    ASSERT_EQ(edited.sampleCount(), 2) << "one per changed leaf; a key the old value lacks is skipped";
    // Samples are found by a key made of the target's identifier and the dotted path down to the
    // leaf, so each leaf of a dictionary can be recorded by itself.
    const GXRecorderSamplePtr a = edited.sampleByKey(GXRecorderSample::makeKeyForTarget(target, "settings.a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value().toInt(), 5);
    // The first change of a leaf also leaves its former value in the zero frame, which gives
    // playback a value to start from: 1 before, 5 at the keypoint.
    EXPECT_EQ(recorder.zeroFrame()->sampleByKey(a->key())->value().toInt(), 1) << "the value before, in the start";
    EXPECT_TRUE(edited.sampleByKey(GXRecorderSample::makeKeyForTarget(target, "settings.inner.b")));
    // The layer takes the whole new dictionary, including the key for which no sample was
    // recorded.
    EXPECT_EQ(mapped->settings(), changed);
    GX3Layer* layer = design.layer(1);

    recorder.stopEditingKeypoint();
    // An ordinary set with editing stopped. It still registers an undo step, which the last part
    // of this test undoes.
    command(design, [&](UndoDesign& d) { d.document.setValueWithKeyPathForLayer(0.5, QStringLiteral("opacity"), layer); });
    EXPECT_EQ(edited.sampleCount(), 2) << "nothing is recorded while not recording";

    // Undoing a generic set refreshes the view.
    int views = 0;
    QObject context;
    // The observer is added after the sets, so the count covers the undo alone. It listens to this
    // document and is tied to context.
    NotificationCenter::defaultCenter().addObserver(GX3Document::GXValidateView, &design.document, &context,
                                                    [&](const Notification&) { ++views; });
    design.document.undoManager()->undo();
    EXPECT_EQ(views, 1);
    // The last command was the opacity set, so that is what the undo reverts, and the layer is
    // back at full opacity.
    EXPECT_EQ(layer->opacity(), 1.0);
}

TEST_F(GX3DocumentUndoOperationsTest, FactorOneKeepsTheUnbentBase)
{
    // No alignment: only the factor changes, the frame is not touched.
    {
        UndoDesign design;
        GX3Layer* layer = design.layer(1);
        // The envelope is switched off directly, outside any command, so the factor is stored
        // without a bend that would require a new frame.
        layer->transformUnit2D()->setTransformType(GX3TransformUnit2D::kNoTransform);
        const QRectF frame = layer->bounds();
        command(design, [&](UndoDesign& d) { d.document.setFactor1ForLayers({layer}, 0.6); });
        EXPECT_EQ(layer->bounds(), frame);
        EXPECT_FLOAT_EQ(float(layer->transformUnit2D()->factor1()), 0.6f);
    }
    // A converted factor of 1 or more is capped: the ratio is 1000, and the
    // vertical centre of the base stays.
    {
        UndoDesign design;
        GX3Layer* layer = design.layer(2);
        // With the factor at zero the current frame is itself the unbent base, so the new size can
        // be compared with it directly.
        layer->transformUnit2D()->setFactor1(0.0);
        const QRectF frame = layer->bounds();
        command(design, [&](UndoDesign& d) { d.document.setFactor1ForLayers({layer}, 2.0); });
        // The factor of 2.0 would give no usable ratio, so the cap decides the height: a base 60
        // high becomes 60000 high. It grows equally upwards and downwards, which is why the centre
        // is checked next.
        EXPECT_NEAR(layer->sizeHeight(), 1000.0 * frame.height(), 1e-6);
        EXPECT_NEAR(layer->bounds().center().y(), frame.center().y(), 1e-6);
        EXPECT_EQ(layer->sizeWidth(), frame.width());
        design.document.undoManager()->undo();
        // The frame is compared exactly. The undo has to restore the saved bounds and not divide
        // the height by the ratio again, which could leave a rounding error.
        EXPECT_EQ(layer->bounds(), frame);
    }
}

TEST_F(GX3DocumentUndoOperationsTest, TypeAndGridChangesAreOneStep)
{
    UndoDesign design;
    GX3Layer* layer = design.layer(2);
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    // The type is read from the unit and not written out again, so the check after the undo holds
    // whatever type the design gives this layer.
    const qint32 type = unit->transformType();
    command(design, [&](UndoDesign& d) { d.document.setTransformTypeForLayers(GXSplines::KindHVCurve, {layer}); });
    EXPECT_EQ(unit->transformType(), GXSplines::KindHVCurve);
    EXPECT_NE(unit->currentSplines(), nullptr) << "a fresh grid for the layer's size";
    design.document.undoManager()->undo();
    EXPECT_EQ(unit->transformType(), type);
    // The layer had no grid before, so undoing the type alone is not enough; the grid made for the
    // new type has to go as well, in the same step.
    EXPECT_EQ(unit->currentSplines(), nullptr);

    GX3TransformUnit2D* grid = design.layer(1)->transformUnit2D();
    // The address of the grid in use is kept. A new segment count replaces the grid, and the undo
    // must bring back this object and with it any points moved by hand.
    GXSplines* before = grid->currentSplines();
    command(design, [](UndoDesign& d) { d.document.setSegmentCountForLayerIndex(4, 1); });
    EXPECT_EQ(design.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
    EXPECT_EQ(grid->segmentCount(), 4u);
    design.document.undoManager()->undo();
    EXPECT_EQ(grid->currentSplines(), before);
}

TEST_F(GX3DocumentUndoOperationsTest, PenPointsComeBackTheWayTheyWent)
{
    UndoDesign design;
    GX3Layer* pen = design.layer(3);
    // Describes the path as it is at the moment of the call, using the names under which the dots
    // were made, so whole paths can be compared as short strings.
    const auto words = [&] { return design.names.describe(GX3LayerPen::splineDots(*pen)).toStdString(); };
    // A point that closes its sub-path goes again as the closing repeat.
    command(design, [](UndoDesign& d) { d.document.insertPenSegmentAtIndexForLayer(d.dot("S"), 8, d.layer(3)); });
    EXPECT_EQ(words(), "T d e T S a b c S");
    design.document.undoManager()->undo();
    EXPECT_EQ(words(), "T d e T S a b c");

    // Reversing twice restores the path; undoing a reversal reverses.
    const std::string path = words();
    command(design, [](UndoDesign& d) { d.document.reversePenSegmentsForLayer(d.names.make(QStringLiteral("S a b c")), d.layer(3)); });
    // Only the open sub-path is turned round. A capital marks the dot that starts a sub-path, so
    // the start passes from S to c, which is now written C, while S becomes an ordinary dot, s.
    EXPECT_EQ(words(), "T d e T C b a s");
    // Naming the single dot c is enough to choose its sub-path, and all four of its dots are
    // reversed again.
    command(design, [](UndoDesign& d) { d.document.reversePenSegmentsForLayer(d.names.make(QStringLiteral("c")), d.layer(3)); });
    EXPECT_EQ(words(), path);
    // Two reversals were registered as two steps, so two undos are needed: the first returns to
    // the reversed path, the second to the path as it was.
    design.document.undoManager()->undo();
    design.document.undoManager()->undo();
    EXPECT_EQ(words(), path);
}

#include "GX3DocumentUndoOperationsTest.moc"
#include "Tests/Support/TestWorkspace.h"
