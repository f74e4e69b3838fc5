#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXDot.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// Archive keys of a spline grid.
inline const QString key_transformCountSplines = QStringLiteral("transform count splines");
inline const QString key_transformCountPoints = QStringLiteral("transform count points");
inline const QString key_transformMiddleSpline = QStringLiteral("transform middle spline");
inline const QString key_transformUpSpline = QStringLiteral("transform up spline");
inline const QString key_transformDownSpline = QStringLiteral("transform down spline");

// The control points of the envelope kinds the user shapes by dragging
// handles (18 frame, 19 horizontal-vertical curve, 20 one line, 21 along a
// line), in the layer's own coordinates.
//
// A grid holds either one point list (the middle list: frame, one line,
// along a line) or an upper and a lower list (horizontal-vertical curve of
// `countSpline` strips, 2n + 2 points each: node 0, its right handle, then per
// node k the left handle and the node; a node's right handle is its left
// handle mirrored through the node and is not stored).
//
// The grid does not know its kind: operations whose meaning depends on it take
// the kind as an argument. Every read is bounded by the lists themselves, so a
// point beyond them reads as (0, 0) and a write beyond them is refused.
//
// Edited on the main thread only; the warp functions read it from the data
// provider's queue while no edit runs. Presets, edits and archives keep the
// counts equal to the lists' lengths.
class GXSplines : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 countSpline READ countSpline NOTIFY gridChanged)
    Q_PROPERTY(quint32 countPoints READ countPoints NOTIFY gridChanged)

public:
    // Envelope kinds that use a grid.
    enum : qint32 {
        KindFrame = 18,
        KindHVCurve = 19,
        KindOneLine = 20,
        KindAlongLine = 21,
        KindFreePoints = 22,
    };

    // The preset grid of the kind at the size (one strip for kind 19).
    static std::shared_ptr<GXSplines> splinesWithTransform(qint32 transform, const QSizeF& size);
    // The same with a strip count for kind 19; 0 strips means 1.
    static std::shared_ptr<GXSplines> splinesWithTransform(qint32 transform, const QSizeF& size,
                                                           quint32 splineCount);

    // An empty grid.
    explicit GXSplines(QObject* parent = nullptr);
    // The preset of the kind at the size: the frame's corners, a curve grid of
    // `countSpline` straight strips, the one line's edges and centre curve, a
    // straight base line; an empty grid for any other kind.
    GXSplines(qint32 transform, const QSizeF& size, quint32 countSpline, QObject* parent = nullptr);
    ~GXSplines() override;

    // Horizontal-vertical curve preset over the rectangle with `countSplines`
    // strips of equal width (positions in single precision, as archived
    // grids have them). 0 strips clears the grid and answers false.
    bool initHVCURVEWithRect(const QRectF& rect, quint32 countSplines);

    // Drops all lists and sets both counts to 0.
    void deleteAll();

    quint32 countSpline() const { return m_countSpline; }
    // Points per list; for a curve grid whose point count was never set it is
    // 2 × countSpline + 2.
    quint32 countPoints() const;

    // Clears the grid, then the middle list becomes a copy of the points (an
    // empty vector leaves the grid empty).
    void setOneSpline(const std::vector<QPointF>& points);
    // The middle point at the index; (0, 0) when there is none.
    QPointF numPoint(quint32 index) const;
    // The upper (true) or lower point at the index; (0, 0) when either list
    // is missing or the index is out of range.
    QPointF numPoint(quint32 index, bool up) const;
    // Sets an upper or lower point; false when the index is out of range.
    bool changePoint(const QPointF& point, quint32 num, bool up);
    // Replaces the grid by upper and lower lists read from point texts
    // ("{x, y}"); false (grid unchanged) unless both have the same even length
    // of at least 2.
    bool setUpSpline(const QStringList& upSpline, const QStringList& downSpline);

    // The cubic control points of strip `numSpline` of a curve grid: the upper
    // curve into `upPoints`, the lower into `downPoints`. False when the strip
    // does not exist.
    bool getPoints(std::array<QPointF, 4>& upPoints, std::array<QPointF, 4>& downPoints,
                   quint32 numSpline) const;

    // Applies a dragged handle (its point and tag) with the constraints of the
    // kind; false when the handle does not belong to this grid.
    bool setDot(const GXDot& dot, qint32 transform);

    // Maps the points of the kind's lists through the transform (the layer was
    // moved or resized); kinds without a grid change nothing.
    void transformAllDots(const QTransform& transform, qint32 transformType);

    // The canvas handles of the grid; empty for an empty grid.
    QList<GXDot> allDotsArray() const;

    // The guide lines shown on the canvas for the kind; nothing for kinds
    // without a grid.
    std::optional<BezierPath> additionalLinesForTransform(qint32 transform) const;
    // The lines from nodes to their handles; nothing for the frame and kinds
    // without a grid.
    std::optional<BezierPath> additionalControlLinesForTransform(qint32 transform) const;
    // The area in which a click picks the grid; nothing for kinds without a
    // grid.
    std::optional<BezierPath> pickedAreaForTransform(qint32 transform) const;

    QString description() const;

    // Archive (the transform unit's "transform splines" dictionary).
    QVariantMap saveData() const;
    // Replaces the grid by the archived one. A dictionary whose values have
    // the wrong types, whose counts disagree with its lists or whose lists
    // cannot be points is refused: false, logged, grid unchanged.
    bool loadData(const QVariantMap& dict);

    // The same archive under the model's usual names; the build version is not
    // consulted.
    QVariantMap serialize() const { return saveData(); }
    bool deserialize(const QVariantMap& dict, double buildVersion);

signals:
    // Any point or count changed.
    void gridChanged();

private:
    std::vector<QPointF>* listForOrientation(qint64 orientation);
    void fillPreset(qint32 transform, const QSizeF& size, quint32 countSpline);
    void appendStripCurves(BezierPath& path, bool up) const;
    void appendStripHandleLines(BezierPath& path) const;

    quint32 m_countSpline = 0;
    quint32 m_countPoints = 0;
    std::vector<QPointF> m_upSpline;
    std::vector<QPointF> m_downSpline;
    std::vector<QPointF> m_middleSpline;
};
