/*
 * Implements a handle whose kind and flags are packed into integer bits, so the tests, setters and
 * mirror operations here are mask arithmetic on orientation and tag. The mirror functions compute
 * a new orientation without changing the dot. Archiving goes through one pair of key helpers,
 * which the coder registered here wraps and the pen point's coder reuses before adding its own
 * keys. Registration runs during static initialisation and may be requested again later.
 */
#include "Sources/Foundation/GXDot.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <QStringList>

#include <mutex>

namespace {

// The platform's point-in-rectangle test: minimum edges inside, maximum
// edges outside, so an empty rectangle holds nothing.
bool pointInRect(QPointF point, const QRectF& rect)
{
    // Half-open on both axes: with left 0 and width 6, x = 0 is inside and x = 6 is not, so a
    // point on the edge shared by two adjacent rectangles belongs to just one.
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width()
        && point.y() >= rect.top() && point.y() < rect.top() + rect.height();
}

QString orientationText(qint64 orientation)
{
    struct Name
    {
        qint64 bits;
        const char* name;
    };
    static const Name names[] = {
        {GXDot::DT_LEFT, "DT_LEFT"},
        {GXDot::DT_RIGHT, "DT_RIGHT"},
        {GXDot::DT_TOP, "DT_TOP"},
        {GXDot::DT_BOTTOM, "DT_BOTTOM"},
        {GXDot::DT_VCENTER, "DT_VCENTER"},
        {GXDot::DT_HCENTER, "DT_HCENTER"},
        {GXDot::DT_SPLINE, "DT_SPLINE"},
        {GXDot::DT_SPLINEUP, "DT_SPLINEUP"},
        {GXDot::DT_SPLINEDOWN, "DT_SPLINEDOWN"},
        {GXDot::DT_SPLINEDOPUP, "DT_SPLINEDOPUP"},
        {GXDot::DT_SPLINEDOPDOWN, "DT_SPLINEDOPDOWN"},
    };
    QString text;
    for (const Name& entry : names) {
        // The whole mask must be present, because some entries combine several bits; a plain
        // non-zero test would print DT_SPLINEUP for a dot that has only DT_TOP. An orientation of
        // 68 prints DT_TOP, DT_SPLINE and DT_SPLINEUP.
        if ((orientation & entry.bits) == entry.bits)
            text += QLatin1Char(' ') + QLatin1String(entry.name);
    }
    return text;
}

} // namespace

void GXDot::encodeDotKeys(const GXDot& dot, ArchiveEncoder& encoder)
{
    // Stored documents carry 32-bit numbers for both.
    encoder.encodeInt(QStringLiteral("orientation"), qint32(dot.orientation()));
    encoder.encodeObject(QStringLiteral("point"), QVariant(dot.point()));
    encoder.encodeInt(QStringLiteral("tag"), qint32(dot.tag()));
}

// Key names and integer widths must match encodeDotKeys(). The first key that fails ends the read
// and its error is passed on.
Result<GXDot> GXDot::decodeDotKeys(ArchiveDecoder& decoder)
{
    // A missing key reads as 0 or the zero point.
    Result<qint32> orientation = decoder.decodeInt32(QStringLiteral("orientation"));
    if (!orientation)
        return Result<GXDot>::failure(orientation.error());
    Result<QPointF> point = decoder.decodeObjectOfType<QPointF>(QStringLiteral("point"), {QStringLiteral("NSValue")});
    if (!point)
        return Result<GXDot>::failure(point.error());
    Result<qint32> tag = decoder.decodeInt32(QStringLiteral("tag"));
    if (!tag)
        return Result<GXDot>::failure(tag.error());
    return GXDot(*orientation, *point, *tag);
}

bool GXDot::isCornerDot() const
{
    return (m_orientation & (DT_LEFT | DT_RIGHT)) != 0 && (m_orientation & (DT_TOP | DT_BOTTOM)) != 0;
}

bool GXDot::isSplineDot() const
{
    return (m_orientation & DT_SPLINE) != 0;
}

bool GXDot::isAllowedRotateDot() const
{
    // The spline test is a virtual call, so a corner pen point with a control point off its anchor
    // is refused too.
    return isCornerDot() && !isSplineDot();
}

void GXDot::setIsStart(bool flag)
{
    // The bit is cleared before it is added; without that, setting the flag twice would carry 2 +
    // 2 into bit 4, which belongs to the owner.
    m_tag = (m_tag & ~TagStart) + (flag ? qint64(TagStart) : 0);
}

void GXDot::setIsNonSymmetric(bool flag)
{
    m_tag = (m_tag & ~TagNonSymmetric) | (flag ? qint64(TagNonSymmetric) : 0);
}

// Example: 5 (left, top) becomes 6 (right, top), and 6 becomes 5. With both edges set, 3 gives 2.
// The sum cannot carry into DT_TOP, since at most 1 remains in the two low bits.
qint64 GXDot::dotXConvertOrientation() const
{
    // Clearing DT_RIGHT and adding DT_LEFT's value turns left into right,
    // right into left, and gives an edge-less dot DT_LEFT.
    return (m_orientation & ~DT_RIGHT) + 1;
}

qint64 GXDot::dotYConvertOrientation() const
{
    // Other bits survive, so 68 (DT_SPLINEUP) becomes 72 (DT_SPLINEDOWN). If both edges are set,
    // the DT_TOP test wins and only DT_BOTTOM remains.
    const qint64 cleared = m_orientation & ~(DT_TOP | DT_BOTTOM);
    return cleared + ((m_orientation & DT_TOP) ? qint64(DT_BOTTOM) : qint64(DT_TOP));
}

GXDot GXDot::dotXConvertedOrientationByDot(const GXDot& dot)
{
    // The result is a plain GXDot, so a pen point passed in comes back without its control points.
    return GXDot(dot.dotXConvertOrientation(), dot.point(), dot.tag());
}

GXDot GXDot::dotYConvertedOrientationByDot(const GXDot& dot)
{
    return GXDot(dot.dotYConvertOrientation(), dot.point(), dot.tag());
}

const GXDot* GXDot::locatedInsideRect(const QRectF& rect) const
{
    // The result points at this very dot and is valid only as long as the dot lives.
    return pointInRect(m_point, rect) ? this : nullptr;
}

QString GXDot::baseDescription(const char* className) const
{
    const QString object = QStringLiteral("<%1: 0x%2>")
                               .arg(QLatin1String(className))
                               .arg(quintptr(this), 0, 16);
    return QStringList{object,
                       QStringLiteral("point=%1").arg(GeometryStrings::stringFromPoint(m_point)),
                       QStringLiteral("tag=%1").arg(m_tag),
                       QStringLiteral("orientation=%1;").arg(orientationText(m_orientation))}
        .join(QStringLiteral("; "));
}

QString GXDot::description() const
{
    return baseDescription("GXDot");
}

void GXDot::registerArchiveCoder()
{
    // Guards against registering twice when the load-time call and an explicit one both happen,
    // even from different threads.
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveCoder coder;
        coder.className = QStringLiteral("GXDot");
        coder.type = QMetaType::fromType<GXDot>();
        coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            encodeDotKeys(value.value<GXDot>(), encoder);
        };
        coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<GXDot> dot = decodeDotKeys(decoder);
            if (!dot)
                return Result<QVariant>::failure(dot.error());
            return QVariant::fromValue(*dot);
        };
        KeyedArchiver::registerCoder(std::move(coder));
    });
}

namespace {
// Archives inside documents may be read before any GXDot is made.
const bool registeredAtLoad = (GXDot::registerArchiveCoder(), true);
} // namespace
