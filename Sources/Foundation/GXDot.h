#pragma once

#include "Platform/Foundation/Result.h"

#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

class ArchiveDecoder;
class ArchiveEncoder;

// A handle on the canvas: a point with a kind (`orientation`, bits saying
// which side, corner or envelope spline it belongs to) and an owner-defined
// `tag`. Resize handles, envelope control dots and animation samples use it;
// pen points (`GXDot_pt`) extend it with two control points.
//
// A value type, archived with the keyed archiver under the class name
// "GXDot" (keys "orientation", "point", "tag").
class GXDot
{
    Q_GADGET
    Q_PROPERTY(qint64 orientation READ orientation)
    Q_PROPERTY(QPointF point READ point WRITE setPoint)
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)

public:
    // Orientation bits; the names are the ones `description` prints.
    enum : qint64 {
        DT_LEFT = 1,
        DT_RIGHT = 2,
        DT_TOP = 4, // maximum y in the layer's unflipped coordinates
        DT_BOTTOM = 8,
        DT_HCENTER = 16,
        DT_VCENTER = 32,
        DT_SPLINE = 64,
        DT_SPLINEUP = DT_SPLINE | DT_TOP,
        DT_SPLINEDOWN = DT_SPLINE | DT_BOTTOM,
        DT_SPLINEDOPUP = DT_SPLINE | DT_TOP | DT_HCENTER,
        DT_SPLINEDOPDOWN = DT_SPLINE | DT_BOTTOM | DT_HCENTER,
    };

    // Tag bits of a pen point. Other bits belong to the owner.
    enum : qint64 {
        TagNonSymmetric = 1, // the two control points move independently
        TagStart = 2,        // the point starts a sub-path
    };

    GXDot() = default;
    explicit GXDot(qint64 orientation, QPointF point = {}, qint64 tag = 0)
        : m_orientation(orientation), m_point(point), m_tag(tag) {}
    virtual ~GXDot() = default;
    GXDot(const GXDot&) = default;
    GXDot& operator=(const GXDot&) = default;

    // The side of a handle on screen, in points.
    static constexpr double dotSize() { return 6.0; }

    qint64 orientation() const { return m_orientation; }
    QPointF point() const { return m_point; }
    void setPoint(QPointF point) { m_point = point; }
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    // A horizontal edge bit and a vertical edge bit.
    bool isCornerDot() const;
    // Pen points also count as spline dots when they are curved.
    virtual bool isSplineDot() const;
    bool isAllowedRotateDot() const;

    bool isStart() const { return (m_tag & TagStart) != 0; }
    void setIsStart(bool flag);
    bool isNonSymmetric() const { return (m_tag & TagNonSymmetric) != 0; }
    void setIsNonSymmetric(bool flag);

    // Mirrored orientations: left <-> right (a dot on neither edge gains
    // DT_LEFT), top <-> bottom (a dot on neither edge gains DT_TOP).
    qint64 dotXConvertOrientation() const;
    qint64 dotYConvertOrientation() const;
    void convertDotX() { m_orientation = dotXConvertOrientation(); }
    void convertDotY() { m_orientation = dotYConvertOrientation(); }
    static GXDot dotXConvertedOrientationByDot(const GXDot& dot);
    static GXDot dotYConvertedOrientationByDot(const GXDot& dot);

    // This dot when its point lies inside `rect` (minimum edges included,
    // maximum edges excluded, an empty rectangle holds nothing), else null.
    const GXDot* locatedInsideRect(const QRectF& rect) const;

    // "<GXDot: 0x…>; point={x, y}; tag=n; orientation= DT_LEFT DT_TOP;"
    virtual QString description() const;

    friend bool operator==(const GXDot& a, const GXDot& b)
    {
        return a.m_orientation == b.m_orientation && a.m_point == b.m_point && a.m_tag == b.m_tag;
    }

    // Registers the keyed-archive coder of "GXDot". Also done at program
    // load when this class's code is linked in; registerFoundationArchiveCoders()
    // makes sure of it. Calling it again is harmless.
    static void registerArchiveCoder();

protected:
    QString baseDescription(const char* className) const;

    // The "GXDot" keys, which GXDot_pt archives first.
    static void encodeDotKeys(const GXDot& dot, ArchiveEncoder& encoder);
    static Result<GXDot> decodeDotKeys(ArchiveDecoder& decoder);

private:
    qint64 m_orientation = 0;
    QPointF m_point;
    qint64 m_tag = 0;
};

Q_DECLARE_METATYPE(GXDot)
