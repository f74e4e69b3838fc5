#include "Sources/Foundation/GXDot_pt.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <QtMath>

#include <cmath>
#include <mutex>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// Turns an offset to the nearest multiple of 45 degrees, keeping its length.
// Angles are measured from +y toward +x; halves round away from zero.
QPointF snappedOffset(QPointF d)
{
    const double theta = std::atan2(d.x(), d.y());
    const double snapped = std::round(theta / (M_PI / 4)) * (M_PI / 4);
    const double r = length(d);
    return {r * std::sin(snapped), r * std::cos(snapped)};
}

} // namespace

GXDot_pt GXDot_pt::newPenDotForPoint(QPointF point)
{
    return GXDot_pt(0, point, 0, point, point);
}

GXDot_pt GXDot_pt::newPenDotForNewOrigin(QPointF origin) const
{
    return GXDot_pt(orientation(), point() - origin, 0, m_controlPoint1 - origin, m_controlPoint2 - origin);
}

GXDot_pt GXDot_pt::transformUsingAffineTransform(const QTransform& transform) const
{
    return GXDot_pt(orientation(), transform.map(point()), 0, transform.map(m_controlPoint1),
                    transform.map(m_controlPoint2));
}

void GXDot_pt::reverseControlPoints()
{
    std::swap(m_controlPoint1, m_controlPoint2);
}

bool GXDot_pt::isSplineDot() const
{
    return GXDot::isSplineDot() || m_controlPoint1 != point() || m_controlPoint2 != point();
}

void GXDot_pt::movePenDotToPoint(QPointF target, int which, bool reflect, bool snap)
{
    if (!std::isfinite(target.x()) || !std::isfinite(target.y()))
        return;
    const QPointF anchor = point();

    if (which == MovePoint) {
        // The raw target: snapping is about handle directions only.
        const QPointF move = target - anchor;
        m_controlPoint1 += move;
        m_controlPoint2 += move;
        setPoint(target);
        return;
    }
    if (which != MoveControlPoint1 && which != MoveControlPoint2)
        return;

    QPointF d = anchor - target;
    if (snap)
        d = snappedOffset(d);

    QPointF& dragged = which == MoveControlPoint1 ? m_controlPoint1 : m_controlPoint2;
    QPointF& opposite = which == MoveControlPoint1 ? m_controlPoint2 : m_controlPoint1;
    dragged = anchor - d;
    if (isNonSymmetric())
        return;

    if (reflect) {
        opposite = anchor + d;
        return;
    }
    // The other handle turns to the opposite direction and keeps its own
    // length. A handle dragged onto the anchor has no direction: the other
    // one then stays where it is instead of becoming NaN.
    const float draggedLength = float(length(d));
    if (draggedLength == 0.0f)
        return;
    const float oppositeLength = float(length(anchor - opposite));
    const float ratio = oppositeLength / draggedLength;
    if (!std::isfinite(ratio)) // a handle so short that its direction is lost
        return;
    opposite = anchor + d * double(ratio);
}

QString GXDot_pt::description() const
{
    return baseDescription("GXDot_pt");
}

void GXDot_pt::registerArchiveCoder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveCoder coder;
        coder.className = QStringLiteral("GXDot_pt");
        coder.classes = {QStringLiteral("GXDot_pt"), QStringLiteral("GXDot"), QStringLiteral("NSObject")};
        coder.type = QMetaType::fromType<GXDot_pt>();
        coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const GXDot_pt dot = value.value<GXDot_pt>();
            encodeDotKeys(dot, encoder);
            encoder.encodeObject(QStringLiteral("controlPoint1"), QVariant(dot.controlPoint1()));
            encoder.encodeObject(QStringLiteral("controlPoint2"), QVariant(dot.controlPoint2()));
        };
        coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<GXDot> base = decodeDotKeys(decoder);
            if (!base)
                return Result<QVariant>::failure(base.error());
            const QStringList values{QStringLiteral("NSValue")};
            Result<QPointF> controlPoint1 = decoder.decodeObjectOfType<QPointF>(QStringLiteral("controlPoint1"), values);
            if (!controlPoint1)
                return Result<QVariant>::failure(controlPoint1.error());
            Result<QPointF> controlPoint2 = decoder.decodeObjectOfType<QPointF>(QStringLiteral("controlPoint2"), values);
            if (!controlPoint2)
                return Result<QVariant>::failure(controlPoint2.error());
            GXDot_pt dot(*base);
            dot.setControlPoint1(*controlPoint1);
            dot.setControlPoint2(*controlPoint2);
            return QVariant::fromValue(dot);
        };
        KeyedArchiver::registerCoder(std::move(coder));
    });
}

namespace {
// Archives inside documents may be read before any GXDot_pt is made.
const bool dotPointRegisteredAtLoad = (GXDot_pt::registerArchiveCoder(), true);
} // namespace
