// Split mode: a band drawn across the letters of the selected text layers
// splits each of them into runs of touched and untouched letters.
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

// Keys of m_dragInfo. The press stores the start point, each drag step overwrites the continue
// point, and the release turns the two into the band. A missing continue point means a click
// without a drag.
const QString kStartPoint = QStringLiteral("startPoint");
const QString kContinuePoint = QStringLiteral("continuePoint");

// A missing path, one without elements and one whose bounds have no width or no height all count
// as drawing nothing.
bool hasArea(const std::optional<BezierPath>& path)
{
    if (!path || path->elementCount() == 0)
        return false;
    const QRectF bounds = path->bounds();
    return bounds.width() * bounds.height() != 0;
}

} // namespace

// Leaving the mode clears m_dragInfo only when its type says splitMode, so entries that another
// kind of drag keeps there survive.
void GXView::setSplitMode(bool on)
{
    m_splitMode = on;
    if (!on && m_dragInfo.value(QStringLiteral("type")).toString() == QLatin1String("splitMode"))
        m_dragInfo.clear();
    updateServiceLayer();
}

// Whitespace joins the run in progress and leaves its group alone, so the runs cover the text
// without gaps. Touched, Whitespace, Untouched, Untouched, Touched gives {0, 2}, {2, 2} and {4,
// 1}. Whitespace alone gives one run, an empty list none.
QList<GX3LayerConversion::CharacterRange> GXView::splitRuns(const QList<LetterClass>& letters)
{
    QList<GX3LayerConversion::CharacterRange> runs;
    enum Group { Unknown, Included, Excluded } group = Unknown;
    qsizetype start = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (letters[i] == LetterClass::Whitespace) {
            ++length;
            continue;
        }
        const Group own = letters[i] == LetterClass::Touched ? Included : Excluded;
        // While the group is Unknown no run is closed, so leading whitespace falls into the run of
        // the first letter.
        if (group != Unknown && group != own) {
            runs.append({start, length});
            start = i;
            length = 1;
        } else {
            ++length;
        }
        group = own;
    }
    if (length > 0)
        runs.append({start, length});
    return runs;
}

void GXView::splitModePress(const QPointF& point)
{
    // A leftover continue point would make a plain click look like a drag, so the old entries go
    // first.
    m_dragInfo.clear();
    m_dragInfo[kStartPoint] = GeometryStrings::stringFromPoint(point);
    m_splitTracking = true;
    grabMouse();
}

void GXView::splitModeDrag(const QPointF& point)
{
    m_dragInfo[QStringLiteral("type")] = QStringLiteral("splitMode");
    m_dragInfo[kContinuePoint] = GeometryStrings::stringFromPoint(point);
    updateServiceLayer();
}

void GXView::splitModeRelease()
{
    m_splitTracking = false;
    releaseMouse();
    const QPointF start = GeometryStrings::pointFromString(m_dragInfo.value(kStartPoint).toString());
    // Without a drag the band is a 1 by 1 square at the press point.
    QRectF band(start, QSizeF(1, 1));
    if (m_dragInfo.contains(kContinuePoint)) {
        const QPointF end = GeometryStrings::pointFromString(m_dragInfo.value(kContinuePoint).toString());
        band = GXToolBox::boundsForArrayPoints({start, end});
    }
    QList<IndexSet> oldIndexSets;
    QList<QList<std::shared_ptr<GX3Layer>>> newLayers;
    if (m_document) {
        const auto& layers = m_document->layers();
        const IndexSet selected = selectedLayerIndexes();
        // Replacements are only collected in this loop and applied after it, because changing the
        // document here could shift the indexes still to be visited.
        for (const qsizetype index : selected) {
            if (index < 0 || index >= qsizetype(layers.size()) || !layers[size_t(index)])
                continue;
            GX3Layer* layer = layers[size_t(index)].get();
            GX3TextDataSource* source = GX3LayerConversion::canBeSplittedIntoLetters(*layer) ? GX3LayerConversion::compatibleTextDataSource(*layer) : nullptr;
            if (!source)
                continue;
            const AttributedString text = source->text();
            const qsizetype n = text.length();
            // One outline per character: the glyph outlines, with an empty one
            // for every character that draws nothing.
            std::vector<BezierPath> outlines = layer->bezierPathArrayInDocCoordinats().array();
            // Going upwards keeps outline i on character i. For "a b" the glyph outlines are a and
            // b; the blank inserted at 1 pushes b to 2, its place in the text.
            for (qsizetype i = 0; i < n; ++i) {
                const AttributedString letter(text.string().mid(i, 1), text.attributesAt(i));
                if (!hasArea(GXToolBox::bezierFromAttributedString(letter)))
                    outlines.insert(outlines.begin() + std::min<qsizetype>(i, qsizetype(outlines.size())), BezierPath());
            }
            QList<LetterClass> letters;
            bool touched = false;
            for (qsizetype i = 0; i < n; ++i) {
                if (i >= qsizetype(outlines.size()) || outlines[size_t(i)].elementCount() == 0) {
                    letters.append(LetterClass::Whitespace);
                } else if (outlines[size_t(i)].toQPainterPath().intersects(band)) {
                    letters.append(LetterClass::Touched);
                    touched = true;
                } else {
                    letters.append(LetterClass::Untouched);
                }
            }
            // A selected layer that the band misses stays whole.
            if (!touched)
                continue;
            QList<std::shared_ptr<GX3Layer>> parts;
            for (const GX3LayerConversion::CharacterRange& range : splitRuns(letters)) {
                if (std::unique_ptr<GX3Layer> part = GX3LayerConversion::extractLayerWithLettersRange(*layer, range))
                    parts.append(std::shared_ptr<GX3Layer>(std::move(part)));
            }
            // With no part extracted the layer is kept, rather than replaced by nothing.
            if (parts.isEmpty())
                continue;
            // The two lists run in parallel: entry i of newLayers replaces the layer named by
            // entry i of oldIndexSets.
            oldIndexSets.append(IndexSet{index});
            newLayers.append(parts);
        }
        if (!oldIndexSets.isEmpty()) {
            // The group makes the split of several layers a single undo step.
            m_document->undoManager()->beginUndoGrouping();
            m_document->replaceWithUndoOldLayersIndexSets(oldIndexSets, newLayers);
            m_document->undoManager()->setActionName(QCoreApplication::translate("GXView", "Split into Letters"));
            m_document->undoManager()->endUndoGrouping();
        }
    }
    // A click never sets the type that setSplitMode checks, so its start point has to be cleared
    // here.
    m_dragInfo.clear();
    setSplitMode(false);
    if (m_document)
        m_document->validateLayers();
}
