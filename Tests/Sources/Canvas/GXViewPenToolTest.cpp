// The canvas's pen tool: its path edits (splitting a segment, deleting,
// reversing), the drawing presses with closing and joining, the modes, and
// the move and convert gestures, driven by mouse events on a canvas.
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using PenToolDot = std::shared_ptr<GXDot_pt>;
using PenToolDotList = QList<PenToolDot>;

// Named points for the tables: each letter is a point of the path.
const QHash<QChar, QPointF>& penTestPlaces()
{
    static const QHash<QChar, QPointF> places{
        {'a', {60, 60}},  {'b', {120, 90}}, {'c', {180, 60}}, {'d', {60, 200}},
        {'e', {180, 200}}, {'f', {250, 120}}, {'g', {300, 200}}};
    return places;
}

// A path written as sub-paths of letters: "abc|de" is the open a-b-c and
// the open d-e; a trailing '*' closes a sub-path ("abc*" is a-b-c-a).
struct PenTestPath
{
    PenToolDotList dots;
    QHash<QChar, PenToolDot> byName;

    explicit PenTestPath(const QString& text)
    {
        for (const QString& part : text.split(QLatin1Char('|'))) {
            PenToolDot first;
            for (const QChar letter : part) {
                if (letter == QLatin1Char('*')) {
                    dots << first;
                    continue;
                }
                auto dot = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(penTestPlaces().value(letter)));
                dot->setIsStart(!first);
                if (!first)
                    first = dot;
                byName.insert(letter, dot);
                dots << dot;
            }
        }
    }
    QChar nameOf(const GXDot_pt* dot) const
    {
        for (auto it = byName.begin(); it != byName.end(); ++it)
            if (it.value().get() == dot)
                return it.key();
        return QLatin1Char('?');
    }
    // The list read back in the same notation.
    QString describe(const PenToolDotList& list) const
    {
        QString text;
        QList<const GXDot_pt*> seen;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const GXDot_pt* dot = list[i].get();
            if (seen.contains(dot)) {
                text += QLatin1Char('*');
                continue;
            }
            if (dot->isStart() && i > 0)
                text += QLatin1Char('|');
            text += nameOf(dot);
            seen << dot;
        }
        return text;
    }
};

QVariantMap penArchiveOf(GX3Layer& layer);

// A value of an archive as text, for a failure's message.
std::string penVariantText(const QVariant& value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

// A canvas at zoom 1 in a 600 × 500 scroll area over a 400 × 300 document,
// with a pen layer whose path space is the page's.
struct PenCanvas
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    std::shared_ptr<GX3Layer> pen;

    PenCanvas()
    {
        area.resize(600, 500);
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        area.show();
        view->setDocument(&document);
        view->setCurrentScale(1.0);
    }
    GX3Layer* addPen(const PenTestPath& path)
    {
        pen = GX3LayerPen::newPenLayerForDot(path.dots.first());
        GX3LayerPen::setSplineDots(*pen, path.dots);
        const QRectF bounds = qobject_cast<GX3PenDataSource*>(pen->dataSource())->bounds();
        pen->setOriginPoint(bounds.topLeft());
        pen->setSize(bounds.size());
        document.addLayer(pen);
        view->setSelectedLayerIndexes(IndexSet{document.layerCount() - 1});
        view->setPtOperationLayer(pen.get());
        document.undoManager()->removeAllActions();
        return pen.get();
    }
    QPoint at(const QPointF& documentPoint) const { return view->documentToWidget().map(documentPoint).toPoint(); }
    void click(const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, at(point));
        QCoreApplication::processEvents();
    }
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, at(from));
        QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, modifiers, at((from + to) / 2));
        QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, modifiers, at(to));
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(to));
        QCoreApplication::processEvents();
    }
    // The press was one step: undo gives the layer's whole archive back.
    // `skipped`: a key of the archive left out of the comparison.
    void expectOneStepBack(const QVariantMap& before, const QString& skipped = QString())
    {
        ASSERT_TRUE(document.undoManager()->canUndo());
        document.undoManager()->undo();
        EXPECT_FALSE(document.undoManager()->canUndo());
        const QVariantMap after = penArchiveOf(*pen);
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() == skipped)
                continue;
            if (it.value().typeId() != QMetaType::QVariantMap) {
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
                continue;
            }
            // Key by key, so that a difference names its place.
            const QVariantMap inner = it.value().toMap();
            const QVariantMap innerAfter = after.value(it.key()).toMap();
            for (auto jt = inner.begin(); jt != inner.end(); ++jt)
                EXPECT_EQ(innerAfter.value(jt.key()), jt.value())
                    << it.key().toStdString() << " / " << jt.key().toStdString() << ": "
                    << penVariantText(innerAfter.value(jt.key())) << " against " << penVariantText(jt.value());
        }
        EXPECT_EQ(after.keys(), before.keys());
    }
};

// The layer's archive with its outline cache rebuilt from the points, so
// that two archives of the same points compare equal.
QVariantMap penArchiveOf(GX3Layer& layer)
{
    if (auto* source = qobject_cast<GX3PenDataSource*>(layer.dataSource()))
        source->updateCache();
    return layer.serialize();
}

QPointF penCubicAt(const std::array<QPointF, 4>& c, double u)
{
    const double v = 1 - u;
    return v * v * v * c[0] + 3 * v * v * u * c[1] + 3 * v * u * u * c[2] + u * u * u * c[3];
}

} // namespace

// ---- Splitting a segment ---------------------------------------------------------------

struct PenSplitCase
{
    const char* name;
    QPointF a, a2, b1, b;  // the segment's four control points
    double at;             // where to press, as a curve parameter from a
};

class GXViewPenSplitTest : public ::testing::TestWithParam<PenSplitCase>
{};

// Both halves sampled at 20 parameters lie on the original curve.
TEST_P(GXViewPenSplitTest, TheSplitKeepsTheCurve)
{
    const PenSplitCase& c = GetParam();
    PenCanvas canvas;
    PenTestPath path("ab");
    *path.byName['a'] = GXDot_pt(0, c.a, GXDot::TagStart, c.a, c.a2);
    *path.byName['b'] = GXDot_pt(0, c.b, 0, c.b1, c.b);
    canvas.addPen(path);
    const std::array<QPointF, 4> original{c.a, c.a2, c.b1, c.b};
    ASSERT_TRUE(canvas.view->insertPoint(penCubicAt(original, c.at), 2.0));
    const PenToolDotList dots = GX3LayerPen::splineDots(*canvas.pen);
    ASSERT_EQ(dots.size(), 3);
    const std::array<QPointF, 4> first{dots[0]->point(), dots[0]->controlPoint2(), dots[1]->controlPoint1(),
                                       dots[1]->point()};
    const std::array<QPointF, 4> second{dots[1]->point(), dots[1]->controlPoint2(), dots[2]->controlPoint1(),
                                        dots[2]->point()};
    // The split parameter, from the first half's first handle.
    const double u = std::hypot(first[1].x() - c.a.x(), first[1].y() - c.a.y())
                     / std::hypot(c.a2.x() - c.a.x(), c.a2.y() - c.a.y());
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    for (int i = 0; i <= 20; ++i) {
        const double v = i / 20.0;
        const QPointF p1 = penCubicAt(first, v) - penCubicAt(original, v * u);
        const QPointF p2 = penCubicAt(second, v) - penCubicAt(original, u + v * (1 - u));
        EXPECT_LT(std::hypot(p1.x(), p1.y()), 1e-9) << i;
        EXPECT_LT(std::hypot(p2.x(), p2.y()), 1e-9) << i;
    }
    // The ends keep their outer handles and marks.
    EXPECT_EQ(dots[0]->controlPoint1(), c.a);
    EXPECT_EQ(dots[2]->controlPoint2(), c.b);
    EXPECT_TRUE(dots[0]->isStart());
    EXPECT_FALSE(dots[1]->isStart());
}

INSTANTIATE_TEST_SUITE_P(
    Curves, GXViewPenSplitTest,
    ::testing::Values(PenSplitCase{"arch", {50, 50}, {80, 200}, {220, 200}, {250, 50}, 0.5},
                      PenSplitCase{"s curve", {50, 100}, {150, 250}, {150, -50}, {250, 100}, 0.3},
                      PenSplitCase{"one handle", {50, 50}, {200, 150}, {250, 50}, {250, 50}, 0.7}),
    [](const ::testing::TestParamInfo<PenSplitCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

struct PenInsertCase
{
    const char* name;
    const char* path;
    QPointF press;
    const char* expected;  // the list after, the new point written 'n'
    bool inserted;
};

class GXViewPenInsertTest : public ::testing::TestWithParam<PenInsertCase>
{};

TEST_P(GXViewPenInsertTest, WhichSegmentIsSplit)
{
    const PenInsertCase& c = GetParam();
    PenCanvas canvas;
    PenTestPath path(QString::fromLatin1(c.path));
    canvas.addPen(path);
    const QVariantMap before = penArchiveOf(*canvas.pen);
    EXPECT_EQ(canvas.view->insertPoint(c.press, 3.0), c.inserted);
    // The replaced ends keep their names.
    PenTestPath named = path;
    for (const PenToolDot& dot : GX3LayerPen::splineDots(*canvas.pen)) {
        const QChar name = path.nameOf(dot.get());
        if (name != QLatin1Char('?'))
            continue;
        bool known = false;
        for (auto it = path.byName.begin(); it != path.byName.end(); ++it) {
            if (it.value()->point() == dot->point()) {
                named.byName[it.key()] = dot;
                known = true;
            }
        }
        if (!known)
            named.byName[QLatin1Char('n')] = dot;
    }
    EXPECT_EQ(named.describe(GX3LayerPen::splineDots(*canvas.pen)), QString::fromLatin1(c.expected));
    if (c.inserted) {
        // A segment between corner points gets a corner point.
        const PenToolDot middle = named.byName.value(QLatin1Char('n'));
        ASSERT_TRUE(middle);
        EXPECT_FALSE(middle->isSplineDot());
        // Within the hit box around the press.
        EXPECT_LT(QLineF(middle->point(), c.press).length(), 6.4);
        canvas.expectOneStepBack(before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, GXViewPenInsertTest,
    ::testing::Values(
        PenInsertCase{"straight", "abc", {90, 75}, "anbc", true},
        // a-b and the closing c-a meet near a: the later one is split.
        PenInsertCase{"nearest the end", "abc*", {64, 62}, "abcn*", true},
        // The closing segment: the start is replaced at both places.
        PenInsertCase{"closing", "abc*", {120, 60}, "abcn*", true},
        // The gap from c to d is no segment.
        PenInsertCase{"seam", "abc|de", {120, 130}, "abc|de", false},
        PenInsertCase{"far away", "abc", {300, 280}, "abc", false}),
    [](const ::testing::TestParamInfo<PenInsertCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// ---- Deleting and reversing --------------------------------------------------------

TEST(GXViewPenEditsTest, DeletionsCutTheSubPaths)
{
    struct Case
    {
        const char* name;
        const char* path;
        QString selectedDots;
        QList<qsizetype> selectedPaths;
        const char* expected;
    };
    const Case cases[] = {
        {"inner point of an open path", "abcde", "c", {}, "ab|de"},
        {"point of a closed path", "abcd*", "b", {}, "cda"},
        {"start of a closed path", "abcd*", "a", {}, "bcd"},
        {"two points", "abcde", "bd", {}, "a|c|e"},
        {"whole sub-path", "abc|de", "", {0}, "de"},
        {"points before sub-paths", "abc|de", "e", {0}, "abc|d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCanvas canvas;
        PenTestPath path(QString::fromLatin1(c.path));
        canvas.addPen(path);
        canvas.view->setPtOperation(4);
        PenToolDotList selected;
        for (const QChar letter : c.selectedDots)
            selected << path.byName[letter];
        canvas.view->setPtSelectedDots(selected);
        canvas.view->setPtSelectedPaths(c.selectedPaths);
        canvas.view->removeSelectedPenSegment();
        EXPECT_EQ(path.describe(GX3LayerPen::splineDots(*canvas.pen)), QString::fromLatin1(c.expected));
        EXPECT_TRUE(canvas.view->ptSelectedDots().isEmpty());
        EXPECT_EQ(canvas.view->ptSelectedPaths().isEmpty(), c.selectedDots.isEmpty() || c.selectedPaths.isEmpty());
    }
}

TEST(GXViewPenEditsTest, ReversingKeepsTheShape)
{
    struct Case
    {
        const char* name;
        const char* path;
        qsizetype subPath;
        const char* expected;
    };
    const Case cases[] = {
        {"open", "abc|de", 0, "cba|de"},
        {"second open", "abc|de", 1, "abc|ed"},
        {"closed keeps its start", "abcd*", 0, "adcb*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCanvas canvas;
        PenTestPath path(QString::fromLatin1(c.path));
        // Curved points, so that the handles' swap shows.
        for (const PenToolDot& dot : path.byName)
            *dot = GXDot_pt(0, dot->point(), dot->tag(), dot->point() + QPointF(-5, 3), dot->point() + QPointF(5, -3));
        canvas.addPen(path);
        // Each segment as four control points.
        const auto segments = [](const PenToolDotList& dots) {
            QList<QList<QPointF>> result;
            for (qsizetype i = 1; i < dots.size(); ++i) {
                if (dots[i]->isStart() && dots.indexOf(dots[i]) == i)
                    continue;
                result.append({dots[i - 1]->point(), dots[i - 1]->controlPoint2(), dots[i]->controlPoint1(),
                               dots[i]->point()});
            }
            return result;
        };
        const QList<QList<QPointF>> before = segments(GX3LayerPen::splineDots(*canvas.pen));
        canvas.view->setPtOperation(4);
        canvas.view->setPtSelectedPaths({c.subPath});
        canvas.view->reverseSelectedPaths(nullptr);
        EXPECT_EQ(path.describe(GX3LayerPen::splineDots(*canvas.pen)), QString::fromLatin1(c.expected));
        // The same segments, each run the other way.
        const QList<QList<QPointF>> after = segments(GX3LayerPen::splineDots(*canvas.pen));
        EXPECT_EQ(after.size(), before.size());
        for (const QList<QPointF>& segment : after) {
            const QList<QPointF> back{segment[3], segment[2], segment[1], segment[0]};
            EXPECT_TRUE(before.contains(back) || before.contains(segment));
        }
        EXPECT_NE(after, before);
    }
}

// ---- Closing and joining ---------------------------------------------------------------

struct PenJoinCase
{
    const char* name;
    qint32 mode;
    const char* path;
    char operation;
    char press;
    const char* expected;
};

class GXViewPenJoinTest : public ::testing::TestWithParam<PenJoinCase>
{};

// A press on an open end while drawing from the operation point closes its
// own sub-path or joins another one to it: the order and the start marks
// put the two points next to each other; the tool goes back to create.
TEST_P(GXViewPenJoinTest, OrderAndMarks)
{
    const PenJoinCase& c = GetParam();
    PenCanvas canvas;
    PenTestPath path(QString::fromLatin1(c.path));
    canvas.addPen(path);
    const QVariantMap before = penArchiveOf(*canvas.pen);
    canvas.view->setPtOperation(c.mode);
    canvas.view->setOperationDot(path.byName[QLatin1Char(c.operation)]);
    canvas.click(penTestPlaces().value(QLatin1Char(c.press)));
    EXPECT_EQ(path.describe(GX3LayerPen::splineDots(*canvas.pen)), QString::fromLatin1(c.expected));
    EXPECT_EQ(canvas.view->ptOperation(), 3);
    EXPECT_EQ(canvas.view->operationDot(), nullptr);
    // One press, one undo step, the archive back as it was.
    canvas.expectOneStepBack(before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GXViewPenJoinTest,
    ::testing::Values(PenJoinCase{"A_close", 1, "abc", 'c', 'a', "abc*"},
                      PenJoinCase{"A_after", 1, "abc|de", 'c', 'd', "abcde"},
                      PenJoinCase{"A_before", 1, "de|abc", 'c', 'd', "edcba"},
                      PenJoinCase{"B_after", 1, "abc|de", 'c', 'e', "abced"},
                      PenJoinCase{"B_before", 1, "de|abc", 'c', 'e', "decba"},
                      PenJoinCase{"C_close", 2, "abc", 'a', 'c', "cab*"},
                      PenJoinCase{"C_after", 2, "abc|de", 'a', 'e', "cbaed"},
                      PenJoinCase{"C_before", 2, "de|abc", 'a', 'e', "deabc"},
                      PenJoinCase{"D_after", 2, "abc|de", 'a', 'd', "cbade"},
                      PenJoinCase{"D_before", 2, "de|abc", 'a', 'd', "edabc"},
                      // A sub-path farther away in the list joins the
                      // operation point's own, not the one listed between.
                      PenJoinCase{"A_after_apart", 1, "abc|fg|de", 'c', 'd', "abcde|fg"},
                      PenJoinCase{"A_before_apart", 1, "de|fg|abc", 'c', 'd', "fg|edcba"},
                      PenJoinCase{"B_after_apart", 1, "abc|fg|de", 'c', 'e', "abced|fg"},
                      PenJoinCase{"B_before_apart", 1, "de|fg|abc", 'c', 'e', "fg|decba"},
                      PenJoinCase{"C_after_apart", 2, "abc|fg|de", 'a', 'e', "cbaed|fg"},
                      PenJoinCase{"C_before_apart", 2, "de|fg|abc", 'a', 'e', "fg|deabc"},
                      PenJoinCase{"D_after_apart", 2, "abc|fg|de", 'a', 'd', "cbade|fg"},
                      PenJoinCase{"D_before_apart", 2, "de|fg|abc", 'a', 'd', "fg|edabc"}),
    [](const ::testing::TestParamInfo<PenJoinCase>& info) { return std::string(info.param.name); });

// ---- Drawing and the modes -----------------------------------------------------------

// Two presses on an empty canvas make a pen layer on top, selected, holding
// both presses; the first press alone changes no document.
TEST(GXViewPenDrawingTest, TwoPressesMakeALayer)
{
    PenCanvas canvas;
    canvas.document.addLayer(GX3Layer::defaultLayer3D(false, canvas.document.size()));
    canvas.document.undoManager()->removeAllActions();
    canvas.view->penToolCreate(nullptr);
    canvas.click(QPointF(100, 100));
    EXPECT_EQ(canvas.document.layerCount(), 1);
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
    EXPECT_EQ(canvas.view->ptOperation(), 1);
    ASSERT_NE(canvas.view->operationDot(), nullptr);
    // A drag from the second press shapes its outgoing handle, mirrored.
    canvas.drag(QPointF(200, 150), QPointF(240, 150));
    ASSERT_EQ(canvas.document.layerCount(), 2);
    GX3Layer* made = canvas.document.layerAtIndex(1);
    EXPECT_EQ(canvas.view->ptOperationLayer(), made);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{1});
    const PenToolDotList dots = GX3LayerPen::splineDots(*made);
    ASSERT_EQ(dots.size(), 2);
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*made, dots[0]->point()), QPointF(100, 100));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*made, dots[1]->point()), QPointF(200, 150));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*made, dots[1]->controlPoint2()), QPointF(240, 150));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*made, dots[1]->controlPoint1()), QPointF(160, 150));
    EXPECT_TRUE(dots[0]->isStart());
    // Undo takes the layer away in one step.
    canvas.document.undoManager()->undo();
    EXPECT_EQ(canvas.document.layerCount(), 1);
}

// The state table: what a press does in each drawing mode.
TEST(GXViewPenDrawingTest, Transitions)
{
    struct Case
    {
        const char* name;
        qint32 mode;
        const char* path;
        char operation;  // 0: none
        QPointF press;
        const char* expected;
        qint32 modeAfter;
        char operationAfter;  // 0: none, 'n': the new point
    };
    const Case cases[] = {
        {"forward adds after the end", 1, "abc", 'c', {250, 60}, "abcn", 1, 'n'},
        {"backward adds in front", 2, "abc", 'a', {20, 60}, "nabc", 2, 'n'},
        {"create near a segment splits it", 3, "abc", 0, {90, 75}, "anbc", 3, 0},
        {"create far away waits with a first point", 3, "abc", 0, {300, 250}, "abc", 1, 'n'},
        {"create on the last point continues forward", 3, "abc", 0, {180, 60}, "abc", 1, 'c'},
        {"create on the first point continues backward", 3, "abc", 0, {60, 60}, "abc", 2, 'a'},
        {"create on a lone point continues forward", 3, "abc|f", 0, {250, 120}, "abc|f", 1, 'f'},
        {"an inner point is deleted", 3, "abc", 0, {120, 90}, "ac", 3, 0},
        {"the operation point is deleted", 1, "abcd*", 'b', {120, 90}, "acd*", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCanvas canvas;
        PenTestPath path(QString::fromLatin1(c.path));
        canvas.addPen(path);
        canvas.view->setPtOperation(c.mode);
        if (c.operation)
            canvas.view->setOperationDot(path.byName[QLatin1Char(c.operation)]);
        canvas.click(c.press);
        const PenToolDot operation = canvas.view->operationDot();
        PenTestPath named = path;
        for (const PenToolDot& dot : GX3LayerPen::splineDots(*canvas.pen)) {
            if (path.nameOf(dot.get()) != QLatin1Char('?'))
                continue;
            // A replaced point keeps its name; a new one is 'n'.
            QChar name = QLatin1Char('n');
            for (auto it = path.byName.begin(); it != path.byName.end(); ++it)
                if (it.value()->point() == dot->point())
                    name = it.key();
            named.byName[name] = dot;
        }
        if (operation && path.nameOf(operation.get()) == QLatin1Char('?'))
            named.byName[QLatin1Char('n')] = operation;
        EXPECT_EQ(named.describe(GX3LayerPen::splineDots(*canvas.pen)), QString::fromLatin1(c.expected));
        EXPECT_EQ(canvas.view->ptOperation(), c.modeAfter);
        if (c.operationAfter)
            EXPECT_EQ(operation, named.byName.value(QLatin1Char(c.operationAfter)));
        else
            EXPECT_EQ(operation, nullptr);
    }
}

// A double click ends the path: drawing goes back to create, the other
// modes end the tool; the top layer is selected either way.
TEST(GXViewPenDrawingTest, DoubleClickEndsThePath)
{
    for (const qint32 mode : {1, 4}) {
        SCOPED_TRACE(mode);
        PenCanvas canvas;
        PenTestPath path("abc");
        canvas.addPen(path);
        canvas.view->setPtOperation(mode);
        canvas.view->setOperationDot(path.byName['c']);
        QTest::mouseDClick(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(300, 250)));
        EXPECT_EQ(canvas.view->ptOperation(), mode == 1 ? 3 : 0);
        EXPECT_EQ(canvas.view->operationDot(), nullptr);
        EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{0});
    }
}

// Setting the same mode twice announces it twice.
TEST(GXViewPenDrawingTest, TheSameModeTwicePostsTwice)
{
    PenCanvas canvas;
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(GXView::GXptOperationDidChangeNotification, canvas.view,
                                                    &observer, [&posted](const Notification&) { ++posted; });
    canvas.view->penToolCreate(nullptr);
    canvas.view->penToolCreate(nullptr);
    EXPECT_EQ(posted, 2);
    NotificationCenter::defaultCenter().removeObservers(&observer);
}

// A drag under 3 units shapes the handle without re-fitting the frame; a
// longer one re-fits it; Shift turns the handle to 45° steps.
TEST(GXViewPenDrawingTest, ShapingAHandle)
{
    PenCanvas canvas;
    PenTestPath path("abc");
    canvas.addPen(path);
    canvas.view->setPtOperation(1);
    canvas.view->setOperationDot(path.byName['c']);
    const QRectF frame = canvas.pen->bounds();
    QTest::mousePress(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(250, 100)));
    QTest::mouseEvent(QTest::MouseMove, canvas.view, Qt::NoButton, Qt::NoModifier, canvas.at(QPointF(252, 101)));
    const PenToolDot added = canvas.view->operationDot();
    ASSERT_NE(added, nullptr);
    const QRectF afterInsert = canvas.pen->bounds();
    EXPECT_NE(afterInsert, frame);
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, added->controlPoint2()), QPointF(252, 101));
    EXPECT_EQ(canvas.pen->bounds(), afterInsert);
    // Shift: the handle 45° up-right at its own length.
    QTest::mouseEvent(QTest::MouseMove, canvas.view, Qt::NoButton, Qt::ShiftModifier, canvas.at(QPointF(290, 135)));
    const QPointF handle = added->controlPoint2() - added->point();
    EXPECT_NEAR(handle.x(), handle.y(), 1e-9);
    QTest::mouseRelease(canvas.view, Qt::LeftButton, Qt::ShiftModifier, canvas.at(QPointF(290, 135)));
}

// Space held: a press only scrolls, and changes no document.
TEST(GXViewPenDrawingTest, PanModeOnlyScrolls)
{
    PenCanvas canvas;
    PenTestPath path("abc");
    canvas.addPen(path);
    canvas.view->setPtOperation(3);
    canvas.view->setPanHandMode(true);
    const QVariantMap before = penArchiveOf(*canvas.pen);
    canvas.drag(QPointF(300, 250), QPointF(200, 200));
    canvas.view->setPanHandMode(false);
    EXPECT_EQ(penArchiveOf(*canvas.pen), before);
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
    EXPECT_EQ(canvas.view->ptOperation(), 3);
}

// ---- Move mode --------------------------------------------------------------------------

// Selecting points: a press selects one point alone, Shift adds, a press on
// a selected point keeps the selection and the drag moves all of it; the
// drag is one undo action.
TEST(GXViewPenMoveTest, SelectingAndMovingPoints)
{
    PenCanvas canvas;
    PenTestPath path("abc|de");
    canvas.addPen(path);
    canvas.view->penToolMove(nullptr);
    ASSERT_EQ(canvas.view->ptOperation(), 4);
    canvas.click(penTestPlaces()['a']);
    EXPECT_EQ(canvas.view->ptSelectedDots(), PenToolDotList{path.byName['a']});
    canvas.click(penTestPlaces()['c'], Qt::ShiftModifier);
    EXPECT_EQ(canvas.view->ptSelectedDots(), (PenToolDotList{path.byName['a'], path.byName['c']}));
    canvas.click(penTestPlaces()['c'], Qt::ShiftModifier);
    EXPECT_EQ(canvas.view->ptSelectedDots().size(), 2);
    canvas.click(penTestPlaces()['d']);
    EXPECT_EQ(canvas.view->ptSelectedDots(), PenToolDotList{path.byName['d']});
    canvas.click(penTestPlaces()['a']);
    canvas.click(penTestPlaces()['c'], Qt::ShiftModifier);
    canvas.document.undoManager()->removeAllActions();
    const QVariantMap before = penArchiveOf(*canvas.pen);

    // A long drag of both: many events, one undo action.
    QTest::mousePress(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(penTestPlaces()['a']));
    for (int i = 1; i <= 20; ++i)
        QTest::mouseEvent(QTest::MouseMove, canvas.view, Qt::NoButton, Qt::NoModifier,
                          canvas.at(penTestPlaces()['a'] + QPointF(i, 2 * i)));
    QTest::mouseRelease(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(penTestPlaces()['a'] + QPointF(20, 40)));
    QCoreApplication::processEvents();
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, path.byName['a']->point()), penTestPlaces()['a'] + QPointF(20, 40));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, path.byName['c']->point()), penTestPlaces()['c'] + QPointF(20, 40));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, path.byName['b']->point()), penTestPlaces()['b']);
    EXPECT_EQ(canvas.view->operationDot(), nullptr);
    canvas.expectOneStepBack(before, QString());
}

// A point drag with Shift moves along the nearest 45° from the press.
TEST(GXViewPenMoveTest, ShiftDragMovesAlong45Degrees)
{
    PenCanvas canvas;
    PenTestPath path("abc|de");
    canvas.addPen(path);
    canvas.view->penToolMove(nullptr);
    canvas.drag(penTestPlaces()['e'], penTestPlaces()['e'] + QPointF(40, 36), Qt::ShiftModifier);
    const QPointF moved = GX3LayerPen::convertPointFromLayer(*canvas.pen, path.byName['e']->point()) - penTestPlaces()['e'];
    EXPECT_NEAR(moved.x(), moved.y(), 1e-6);
    EXPECT_NEAR(std::hypot(moved.x(), moved.y()), std::hypot(40.0, 36.0), 1e-6);
}

// Handles are hit only on selected points and on the neighbours' handles
// that face them.
TEST(GXViewPenMoveTest, HandlesOfSelectedPointsAndFacingNeighbours)
{
    struct Case
    {
        const char* name;
        char selected;
        QPointF press;
        char owner;  // 0: no handle hit
        int handle;
    };
    // Every point curved: its handles 20 to its left and right.
    const Case cases[] = {
        {"own incoming", 'b', {100, 90}, 'b', 1},
        {"own outgoing", 'b', {140, 90}, 'b', 2},
        {"previous facing", 'b', {80, 60}, 'a', 2},
        {"next facing", 'b', {160, 60}, 'c', 1},
        {"previous turned away", 'b', {40, 60}, 0, 0},
        {"unselected point's handle", 'a', {200, 60}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCanvas canvas;
        PenTestPath path("abc");
        for (const PenToolDot& dot : path.byName)
            *dot = GXDot_pt(0, dot->point(), dot->tag(), dot->point() - QPointF(20, 0), dot->point() + QPointF(20, 0));
        canvas.addPen(path);
        canvas.view->penToolMove(nullptr);
        canvas.view->setPtSelectedDots({path.byName[QLatin1Char(c.selected)]});
        const QVariantMap before = penArchiveOf(*canvas.pen);
        canvas.drag(c.press, c.press + QPointF(0, 10));
        if (!c.owner) {
            // No handle was taken along.
            for (const PenToolDot& dot : GX3LayerPen::splineDots(*canvas.pen))
                for (const QPointF& handle : {dot->controlPoint1(), dot->controlPoint2()})
                    EXPECT_GT(QLineF(GX3LayerPen::convertPointFromLayer(*canvas.pen, handle), c.press + QPointF(0, 10)).length(), 1.0);
            continue;
        }
        const PenToolDot owner = path.byName[QLatin1Char(c.owner)];
        const QPointF handle = c.handle == 1 ? owner->controlPoint1() : owner->controlPoint2();
        EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, handle), c.press + QPointF(0, 10));
    }
}

// The rubber band selects the points it covers; Shift only adds.
TEST(GXViewPenMoveTest, RubberBand)
{
    PenCanvas canvas;
    PenTestPath path("abc|de");
    canvas.addPen(path);
    canvas.view->penToolMove(nullptr);
    canvas.drag(QPointF(40, 40), QPointF(130, 100));
    EXPECT_EQ(canvas.view->ptSelectedDots(), (PenToolDotList{path.byName['a'], path.byName['b']}));
    EXPECT_TRUE(canvas.view->dragInfo().isEmpty());
    canvas.drag(QPointF(40, 190), QPointF(70, 210), Qt::ShiftModifier);
    EXPECT_EQ(canvas.view->ptSelectedDots(), (PenToolDotList{path.byName['a'], path.byName['b'], path.byName['d']}));
    canvas.drag(QPointF(390, 290), QPointF(380, 280));
    EXPECT_TRUE(canvas.view->ptSelectedDots().isEmpty());
}

// ---- Convert mode ---------------------------------------------------------------------

// A click on a corner point gives it handles a tenth of the line from its
// neighbour before to its neighbour after on its own sub-path (itself at an
// open end, wrapping round a closed one); a click on a curved point makes a
// corner with the same marks.
TEST(GXViewPenConvertTest, CornerAndSmoothClick)
{
    struct Case
    {
        const char* name;
        const char* path;
        char press;
        QPointF previous, next;
    };
    const Case cases[] = {
        {"inner point", "abc", 'b', {60, 60}, {180, 60}},
        {"first of an open path", "abc", 'a', {60, 60}, {120, 90}},
        {"last of an open path", "abc", 'c', {120, 90}, {180, 60}},
        {"first of the second sub-path", "abc|def", 'd', {60, 200}, {180, 200}},
        {"start of a closed sub-path", "abc|def*", 'd', {250, 120}, {180, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PenCanvas canvas;
        PenTestPath path(QString::fromLatin1(c.path));
        canvas.addPen(path);
        canvas.view->penToolConvertDot(nullptr);
        const QVariantMap before = penArchiveOf(*canvas.pen);
        const PenToolDot pressed = path.byName[QLatin1Char(c.press)];
        canvas.click(penTestPlaces()[QLatin1Char(c.press)]);
        const PenToolDot smooth = canvas.view->operationDot();
        ASSERT_NE(smooth, nullptr);
        EXPECT_NE(smooth, pressed);
        EXPECT_EQ(smooth->tag(), pressed->tag());
        EXPECT_EQ(GX3LayerPen::indexOfPenSegment(*canvas.pen, pressed.get()), GX3LayerPen::kPenNotFound);
        const QPointF d = (c.next - c.previous) / 10.0;
        EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, smooth->controlPoint1()), penTestPlaces()[QLatin1Char(c.press)] - d);
        EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, smooth->controlPoint2()), penTestPlaces()[QLatin1Char(c.press)] + d);
        // And back to a corner.
        canvas.click(penTestPlaces()[QLatin1Char(c.press)]);
        const PenToolDot corner = canvas.view->operationDot();
        ASSERT_NE(corner, nullptr);
        EXPECT_FALSE(corner->isSplineDot());
        EXPECT_EQ(corner->tag(), pressed->tag());
        canvas.document.undoManager()->undo();
        canvas.expectOneStepBack(before);
    }
}

// Dragging from a point pulls out mirrored handles; dragging a handle moves
// it alone and marks the handles independent.
TEST(GXViewPenConvertTest, DraggingHandles)
{
    PenCanvas canvas;
    PenTestPath path("abc");
    canvas.addPen(path);
    canvas.view->penToolConvertDot(nullptr);
    const PenToolDot b = path.byName['b'];
    canvas.drag(QPointF(120, 90), QPointF(150, 100));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, b->controlPoint2()), QPointF(150, 100));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, b->controlPoint1()), QPointF(90, 80));
    EXPECT_FALSE(b->isNonSymmetric());
    EXPECT_EQ(canvas.view->ptSelectedDots(), PenToolDotList{b});
    canvas.drag(QPointF(90, 80), QPointF(100, 60));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, b->controlPoint1()), QPointF(100, 60));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*canvas.pen, b->controlPoint2()), QPointF(150, 100));
    EXPECT_TRUE(b->isNonSymmetric());
}

// The context click picks the sub-path under it, which "Reverse Path"
// reverses.
TEST(GXViewPenEditsTest, ContextClickPicksASubPath)
{
    PenCanvas canvas;
    PenTestPath path("abc*|def*");
    canvas.addPen(path);
    canvas.view->setPtOperation(3);
    canvas.view->rightMouseDown(QPointF(120, 70), QPoint());
    EXPECT_EQ(canvas.view->ptSelectedPaths(), QList<qsizetype>{0});
    canvas.view->rightMouseDown(QPointF(180, 170), QPoint());
    EXPECT_EQ(canvas.view->ptSelectedPaths(), QList<qsizetype>{1});
    for (QMenu* menu : canvas.view->findChildren<QMenu*>())
        menu->close();
}
