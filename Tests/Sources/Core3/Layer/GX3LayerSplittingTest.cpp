// The commands that change the kind of content of the selected layers:
// splitting text into letter layers, plain paths for the envelope, text to
// pen paths; each checked, named, and undone against every archive.
#include "Sources/Core3/Layer/GX3LayerSplitting.h"

#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3LayerCombining.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Core3/DocumentCommandsTestSupport.h"

using core3test::expectRectNear;
using core3test::rectangleLayer;
using core3test::rectangleOutline;

namespace {

// Makes a 2D text layer with the given frame. The font is fixed by PostScript name and size, so
// that the tests do not depend on a default font.
std::unique_ptr<GX3Layer> splittingTextLayer(const QString& string, const QRectF& frame)
{
    const QFont font = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 40);
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(
        AttributedString(string, {{GXEnvironment::fontAttributeName, QVariant::fromValue(font)}})));
    layer->setBounds(frame);
    return layer;
}

// Makes a 2D layer whose pen path is a rectangle of the frame's size. Only the size goes into the
// path; the position comes from the bounds.
std::unique_ptr<GX3Layer> splittingPenLayer(const QRectF& frame)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3PenDataSource>(rectangleOutline(frame.width(), frame.height())));
    layer->setBoundsWithoutBinding(frame);
    return layer;
}

// Title expected for the layer of one letter, taken from the conversion code itself so that the
// tests do not repeat its wording.
QString letter(const char* character)
{
    return GX3LayerConversion::letterLayerTitle(QString::fromLatin1(character));
}

class GX3LayerSplittingTest : public commandstest::DocumentCommandsTest
{
public:
    // The command ran as one step under its name; one undo gives every
    // layer back as it was.
    void expectOneNamedStepUndone(const char* name, const QVariantList& before)
    {
        GXUndoManager* undo = document.undoManager();
        // A fatal assertion leaves only this helper, not the calling test; stopping here avoids an
        // undo with nothing to undo.
        ASSERT_TRUE(undo->canUndo());
        EXPECT_EQ(undo->undoActionName(), QLatin1String(name));
        undo->undo();
        // An empty string means that the archives agree; otherwise the text names the first
        // difference.
        EXPECT_EQ(commandstest::firstDifference(archives(), before).toStdString(), "");
        // Holds only if the command was a single step and adding the layers beforehand left
        // nothing to undo.
        EXPECT_FALSE(undo->canUndo());
    }
};

} // namespace

TEST_F(GX3LayerSplittingTest, TextWithASpaceSplitsIntoThreeLettersInItsPlace)
{
    add(rectangleLayer(QRectF(0, 0, 540, 300)), QStringLiteral("Below"));
    add(splittingTextLayer(QStringLiteral("AB C"), QRectF(40, 30, 300, 120)), QStringLiteral("Text"));
    add(rectangleLayer(QRectF(10, 10, 20, 20)), QStringLiteral("Above"));
    const QVariantList before = archives();

    // Index 2 is a rectangle: it is selected too, but is passed over.
    GX3LayerSplitting::splitIntoLetters(document, {1, 2});

    // The space draws nothing and gets no layer; the first letter on top.
    EXPECT_EQ(titles(), (QStringList{"Below", letter("C"), letter("B"), letter("A"), "Above"}));
    // Three letters replace one layer, so "Above" moves from index 2 to 4. It also drops out of
    // the selection, which now holds just the new letters.
    EXPECT_EQ(window.selection, (IndexSet{1, 2, 3}));
    for (qsizetype index : {1, 2, 3}) {
        const GX3Layer* letterLayer = document.layerAtIndex(index);
        EXPECT_TRUE(QRectF(40, 30, 300, 120).contains(letterLayer->bounds())) << index;
    }
    expectOneNamedStepUndone(GX3LayerSplitting::splitIntoLettersActionName, before);
}

// Splitting a lower layer shifts the ones above it, so this checks that a later text still splits
// in its own place.
TEST_F(GX3LayerSplittingTest, TwoTextLayersSplitTogetherEachIntoItsOwnLetters)
{
    add(splittingTextLayer(QStringLiteral("AB"), QRectF(20, 20, 100, 50)), QStringLiteral("Low text"));
    add(rectangleLayer(QRectF(0, 0, 540, 300)), QStringLiteral("Between"));
    add(splittingTextLayer(QStringLiteral("CDE"), QRectF(200, 100, 150, 50)), QStringLiteral("High text"));
    add(splittingTextLayer(QStringLiteral("Z"), QRectF(300, 200, 40, 50)), QStringLiteral("One letter"));
    // Text turned into a 3D layer is selected as well but must stay whole, like the text of a
    // single letter.
    GX3LayerConversion::convert2D3D(*add(splittingTextLayer(QStringLiteral("XY"), QRectF(100, 200, 100, 50)), QStringLiteral("Solid text")));
    const QVariantList before = archives();

    GX3LayerSplitting::splitIntoLetters(document, {0, 1, 2, 3, 4});

    EXPECT_EQ(titles(), (QStringList{letter("B"), letter("A"), "Between", letter("E"), letter("D"), letter("C"),
                                     "One letter", "Solid text"}));
    // AB takes indexes 0 and 1, "Between" moves to 2, and CDE takes 3 to 5. The unsplit layers at
    // 2, 6 and 7 are no longer selected.
    EXPECT_EQ(window.selection, (IndexSet{0, 1, 3, 4, 5}));
    expectOneNamedStepUndone(GX3LayerSplitting::splitIntoLettersActionName, before);
}

TEST_F(GX3LayerSplittingTest, EnableTransformationsGivesPlainPathsOnlyWhereTheEnvelopeWasRefused)
{
    GX3Layer* pen = add(splittingPenLayer(QRectF(20, 20, 100, 50)), QStringLiteral("Pen"));
    GX3Layer* plain = add(rectangleLayer(QRectF(200, 100, 80, 60)), QStringLiteral("Plain"));
    // Kept to compare identity later: the plain layer must hold the very same data source object,
    // not an equal copy.
    const GX3DataSource* plainSource = plain->dataSource();
    const QVariantList before = archives();

    GX3LayerSplitting::enableTransformations(document, {0, 1});

    EXPECT_FALSE(qobject_cast<GX3PenDataSource*>(pen->dataSource()));
    EXPECT_TRUE(pen->dataSource()->allowTranformation());
    // The new path starts at the origin and has the size of the frame, 100 by 50; the offset of
    // 20, 20 stays with the layer.
    expectRectNear(pen->dataSource()->bezierPathArray()->bounds(), QRectF(0, 0, 100, 50), 1e-9);
    EXPECT_EQ(plain->dataSource(), plainSource);
    expectOneNamedStepUndone(GX3LayerSplitting::enableTransformationsActionName, before);
}

TEST_F(GX3LayerSplittingTest, ConvertToShapeTurnsTextIntoPenPathsInTheSameFrame)
{
    GX3Layer* text = add(splittingTextLayer(QStringLiteral("Hi"), QRectF(40, 30, 300, 120)), QStringLiteral("Text"));
    GX3Layer* plain = add(rectangleLayer(QRectF(200, 100, 80, 60)), QStringLiteral("Plain"));
    const GX3DataSource* plainSource = plain->dataSource();
    // Read before the command, since the layer is changed in place and its bounds are compared
    // afterwards.
    const QRectF frame = text->bounds();
    const QVariantList before = archives();

    GX3LayerSplitting::convertToShape(document, {0, 1});

    EXPECT_TRUE(qobject_cast<GX3PenDataSource*>(text->dataSource()));
    // The layer no longer counts as text, so it could not be split into letters after this.
    EXPECT_FALSE(GX3LayerConversion::compatibleTextDataSource(*text));
    EXPECT_EQ(text->title(), QStringLiteral("Text"));
    expectRectNear(text->bounds(), frame, 1e-9);
    // The glyphs are shown where the text showed them.
    const std::optional<BezierPath> shown = GX3LayerCombining::outlineInDocument(*text);
    ASSERT_TRUE(shown);
    // The tolerance is wider than for the bounds above, because this measures the glyph outlines
    // after they are carried into document coordinates.
    expectRectNear(shown->bounds(), frame, 1e-3);
    EXPECT_EQ(plain->dataSource(), plainSource);
    expectOneNamedStepUndone(GX3LayerSplitting::convertToShapeActionName, before);
}

// Runs the three commands on a plain rectangle, which none of them applies to. Besides the
// unchanged archives, no empty step may be left on the undo stack.
TEST_F(GX3LayerSplittingTest, ASelectionWithoutQualifyingLayersChangesNothing)
{
    add(rectangleLayer(QRectF(0, 0, 50, 50)), QStringLiteral("Plain"));
    const QVariantList before = archives();
    GX3LayerSplitting::splitIntoLetters(document, {0});
    GX3LayerSplitting::enableTransformations(document, {0});
    GX3LayerSplitting::convertToShape(document, {0});
    EXPECT_EQ(commandstest::firstDifference(archives(), before).toStdString(), "");
    EXPECT_FALSE(document.undoManager()->canUndo());
}
