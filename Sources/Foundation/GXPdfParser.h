#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"

#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

// Reads the vector outline of a PDF file: every path-construction operator of
// the first page's content stream goes into one path, in the page's default
// space (PDF points, origin at the lower left). Colours, text, images and
// painting are ignored, except that painting ends the path that `n` may
// discard and the even-odd fill operators set the even-odd rule.
//
// One parser reads one file at a time and is not shared between threads.
class GXPdfParser
{
public:
    GXPdfParser() = default;
    static std::unique_ptr<GXPdfParser> parser();

    // The outline of page 1. A path segment without a current point (a
    // first `l`, `c`, `v` or `y`, or one after painting or `n`) is left out
    // with one warning per file, and the rest of the drawing is read. Fails
    // with a message for a file that cannot be opened, is locked, has no
    // pages or whose content cannot be read; for a singular `cm` matrix or
    // coordinates out of range (the outline could not be placed correctly);
    // for a path of more than maxElements elements; and when the page draws
    // no path at all.
    Result<BezierPath> bezierFromPDFPath(const QString& filePath);
    // The same for a page's decoded content stream; `sourceName` names it in
    // messages.
    Result<BezierPath> bezierFromContentStream(const QByteArray& contents, const QString& sourceName);

    static constexpr qsizetype maxElements = 1'000'000;

    // The path collected so far, created empty when missing.
    BezierPath& currentPath();
    // One accumulated transform per open graphics-state level, outermost
    // first (`cm` before any `q` opens the first level).
    const std::vector<QTransform>& transformStack() const { return m_transformStack; }
    // The identity, reset at the start of each parse; the operators do not
    // use it.
    QTransform currentTransform();

    // For the operator callbacks.
    // Graphics-state levels: `cm` composes into the innermost level, `q`
    // opens one, `Q` closes one (none open: nothing).
    void concatenate(const QTransform& transform);
    void pushLevel();
    void popLevel();
    // Maps a point of the content stream's current space to the page's.
    QPointF toPage(const QPointF& point) const;
    // The elements of the current path that come after the last painting
    // operator (or `n`) are the path under construction, which a following
    // `n` discards. A painting operator or `n` also ends the current point;
    // `m` and `re` begin one.
    void markPainted();
    void discardUnpaintedPath();
    bool hasCurrentPoint() const { return m_hasCurrentPoint; }
    void beginSubpath() { m_hasCurrentPoint = true; }
    void skipSegmentWithoutCurrentPoint() { ++m_segmentsWithoutCurrentPoint; }
    // How many segments the last parse left out for want of a current point.
    qsizetype segmentsWithoutCurrentPoint() const { return m_segmentsWithoutCurrentPoint; }

private:
    void reset();

    std::optional<BezierPath> m_bezier;
    std::vector<QTransform> m_transformStack;
    // The product of the stack's levels, per level: what maps that level's
    // space to the page's.
    std::vector<QTransform> m_pageTransforms;
    std::optional<QTransform> m_currentTransform;
    qsizetype m_paintedElementCount = 0;
    bool m_hasCurrentPoint = false;
    qsizetype m_segmentsWithoutCurrentPoint = 0;
};
