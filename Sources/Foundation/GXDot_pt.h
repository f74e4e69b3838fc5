#pragma once

#include "Sources/Foundation/GXDot.h"

#include <QMetaType>
#include <QPointF>
#include <QTransform>

// A pen point: a `GXDot` (the anchor) with the incoming and outgoing Bézier
// control points. A pen-path layer keeps its outline as a list of these.
//
// A value type, archived under "GXDot_pt": the "GXDot" keys, then
// "controlPoint1" and "controlPoint2".
class GXDot_pt : public GXDot
{
    Q_GADGET
    Q_PROPERTY(QPointF controlPoint1 READ controlPoint1 WRITE setControlPoint1)
    Q_PROPERTY(QPointF controlPoint2 READ controlPoint2 WRITE setControlPoint2)

public:
    // Which point `movePenDotToPoint` moves.
    enum Control : int { MovePoint = 0, MoveControlPoint1 = 1, MoveControlPoint2 = 2 };

    GXDot_pt() = default;
    explicit GXDot_pt(qint64 orientation, QPointF point = {}, qint64 tag = 0,
                      QPointF controlPoint1 = {}, QPointF controlPoint2 = {})
        : GXDot(orientation, point, tag), m_controlPoint1(controlPoint1), m_controlPoint2(controlPoint2) {}
    // Orientation, point and tag of `dot`; both control points at (0, 0).
    explicit GXDot_pt(const GXDot& dot) : GXDot(dot) {}

    // A corner with no curve: both control points on the point.
    static GXDot_pt newPenDotForPoint(QPointF point);
    // Point and control points moved by -origin; flags are not copied.
    GXDot_pt newPenDotForNewOrigin(QPointF origin) const;
    // Point and control points mapped through `transform`; flags are not copied.
    GXDot_pt transformUsingAffineTransform(const QTransform& transform) const;

    QPointF controlPoint1() const { return m_controlPoint1; }
    void setControlPoint1(QPointF point) { m_controlPoint1 = point; }
    QPointF controlPoint2() const { return m_controlPoint2; }
    void setControlPoint2(QPointF point) { m_controlPoint2 = point; }

    // Used when a sub-path is reversed.
    void reverseControlPoints();

    // Curved: the spline bit, or a control point off the point.
    bool isSplineDot() const override;

    // Moves the point (both control points follow) or one control point to
    // `target`. Dragging a control point of a symmetric point also turns the
    // other one: to the mirror image with `reflect`, else to the opposite
    // direction at its own length. `snap` turns the dragged control point's
    // offset to a multiple of 45 degrees. Any other `which`, or a target that
    // is not a finite point, changes nothing.
    void movePenDotToPoint(QPointF target, int which, bool reflect, bool snap);

    QString description() const override;

    friend bool operator==(const GXDot_pt& a, const GXDot_pt& b)
    {
        return static_cast<const GXDot&>(a) == static_cast<const GXDot&>(b)
            && a.m_controlPoint1 == b.m_controlPoint1 && a.m_controlPoint2 == b.m_controlPoint2;
    }

    // Registers the keyed-archive coder of "GXDot_pt". Also done at program
    // load when this class's code is linked in; registerFoundationArchiveCoders()
    // makes sure of it. Calling it again is harmless.
    static void registerArchiveCoder();

private:
    QPointF m_controlPoint1;
    QPointF m_controlPoint2;
};

Q_DECLARE_METATYPE(GXDot_pt)
