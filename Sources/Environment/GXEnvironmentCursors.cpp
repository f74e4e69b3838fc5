// The cursors of GXEnvironment: one per cursor type, made from the bundle's
// cursor pictures on first request, and the choice of a cursor type for a
// handle of a layer.

#include "Sources/Environment/GXEnvironment.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Foundation/GXDot.h"

#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>

#include <array>
#include <cmath>
#include <optional>

namespace {

struct CursorPicture
{
    const char* name;
    QPoint hotSpot;
};

// Types 1 to 12, in type order. The resize and rotate pictures are 16 x 16
// with the hot spot in their middle.
constexpr std::array<CursorPicture, 12> kResizeAndRotatePictures{{
    {"resizeHCursor", {7, 7}},
    {"resizeVCursor", {7, 7}},
    {"resizeD1Cursor", {7, 7}},
    {"resizeD2Cursor", {7, 7}},
    {"RotateN", {7, 7}},
    {"RotateNE", {7, 7}},
    {"RotateE", {7, 7}},
    {"RotateSE", {7, 7}},
    {"RotateS", {7, 7}},
    {"RotateSW", {7, 7}},
    {"RotateW", {7, 7}},
    {"RotateNW", {7, 7}},
}};

// Types 15 to 20, in type order: the pens point at their nib's tip, the
// move and anchor tools at their pointer's tip.
constexpr std::array<CursorPicture, 6> kPenPictures{{
    {"kv-mac-cursor-pen", {5, 23}},
    {"kv-mac-cursor-pen-plus", {5, 23}},
    {"kv-mac-cursor-pen-minus", {5, 23}},
    {"kv-mac-cursor-movetool", {3, 0}},
    {"kv-mac-cursor-anchor-point", {3, 0}},
    {"kv-mac-cursor-pen-close-path", {5, 23}},
}};

// The pointer that the spline cursor shows in inverted colours. The
// desktop's own arrow gives no picture to invert, so the bundle carries one.
constexpr CursorPicture kSplineBasePicture{"arrowCursor", {1, 1}};

constexpr int kFirstPenType = GXEnvironment::CursorPen;
constexpr int kLastPenType = GXEnvironment::CursorPenClosePath;

std::optional<CursorPicture> pictureForType(int type)
{
    if (type >= GXEnvironment::CursorResizeH && type <= GXEnvironment::CursorRotateNW)
        return kResizeAndRotatePictures[std::size_t(type - GXEnvironment::CursorResizeH)];
    if (type >= kFirstPenType && type <= kLastPenType)
        return kPenPictures[std::size_t(type - kFirstPenType)];
    return std::nullopt;
}

QPixmap loadCursorPicture(const char* name)
{
    const QString relative = QStringLiteral("Cursors/") + QLatin1String(name) + QStringLiteral(".png");
    const QString path = ApplicationFolders::resourcePath(relative);
    QImage image;
    if (path.isEmpty() || !image.load(path, "PNG")) {
        qCWarning(lcEnvironment) << "Cursor picture missing:" << relative;
        return QPixmap();
    }
    // Pixels of our own, not a shared copy from the pixmap cache: a cursor
    // that someone else makes from the same file must not pass for ours.
    return QPixmap::fromImage(image);
}

// What stands in for a cursor whose picture the bundle lacks: the desktop's
// cursor of the nearest meaning, so that the canvas stays usable.
Qt::CursorShape fallbackShape(int type)
{
    switch (type) {
    case GXEnvironment::CursorResizeH:
        return Qt::SizeHorCursor;
    case GXEnvironment::CursorResizeV:
        return Qt::SizeVerCursor;
    case GXEnvironment::CursorResizeD1:
        return Qt::SizeFDiagCursor;
    case GXEnvironment::CursorResizeD2:
        return Qt::SizeBDiagCursor;
    case GXEnvironment::CursorSpline:
        return Qt::PointingHandCursor;
    default:
        break;
    }
    if (type >= GXEnvironment::CursorRotateN && type <= GXEnvironment::CursorRotateNW)
        return Qt::OpenHandCursor;
    return Qt::CrossCursor;
}

// The spline handle's cursor: the pointer with its colours inverted (the
// transparency kept), so that it tells itself apart from the plain arrow.
QCursor makeSplineCursor()
{
    const QPixmap base = loadCursorPicture(kSplineBasePicture.name);
    if (base.isNull())
        return QCursor(fallbackShape(GXEnvironment::CursorSpline));
    QImage inverted = base.toImage().convertToFormat(QImage::Format_ARGB32);
    inverted.invertPixels(QImage::InvertRgb);
    QPixmap pixmap = QPixmap::fromImage(inverted);
    pixmap.setDevicePixelRatio(base.devicePixelRatio());
    return QCursor(pixmap, kSplineBasePicture.hotSpot.x(), kSplineBasePicture.hotSpot.y());
}

QCursor makeCursor(int type)
{
    if (type == GXEnvironment::CursorSpline)
        return makeSplineCursor();
    const std::optional<CursorPicture> picture = pictureForType(type);
    const QPixmap pixmap = picture ? loadCursorPicture(picture->name) : QPixmap();
    if (pixmap.isNull())
        return QCursor(fallbackShape(type));
    return QCursor(pixmap, picture->hotSpot.x(), picture->hotSpot.y());
}

// Each cursor once for the process, so that the questions below can tell a
// cursor of ours by comparing with it (a copy shares the picture and equals
// it; a cursor made anew from the same file does not).
QHash<int, QCursor>& cursorCache()
{
    static QHash<int, QCursor> cache;
    return cache;
}

bool isCachedCursorOfTypes(const QCursor& cursor, int first, int last)
{
    const QHash<int, QCursor>& cache = cursorCache();
    for (int type = first; type <= last; ++type) {
        const auto found = cache.constFind(type);
        if (found != cache.constEnd() && found.value() == cursor)
            return true;
    }
    return false;
}

// The compass, east first and counter-clockwise, with the orientation bits
// a handle in that direction carries and its resize and rotate types.
struct CompassEntry
{
    qint64 mask;
    int resizeType;
    int rotateType;
};

constexpr std::array<CompassEntry, 8> kCompass{{
    {GXDot::DT_VCENTER | GXDot::DT_RIGHT, GXEnvironment::CursorResizeH, GXEnvironment::CursorRotateE},
    {GXDot::DT_RIGHT | GXDot::DT_TOP, GXEnvironment::CursorResizeD2, GXEnvironment::CursorRotateNE},
    {GXDot::DT_HCENTER | GXDot::DT_TOP, GXEnvironment::CursorResizeV, GXEnvironment::CursorRotateN},
    {GXDot::DT_LEFT | GXDot::DT_TOP, GXEnvironment::CursorResizeD1, GXEnvironment::CursorRotateNW},
    {GXDot::DT_VCENTER | GXDot::DT_LEFT, GXEnvironment::CursorResizeH, GXEnvironment::CursorRotateW},
    {GXDot::DT_LEFT | GXDot::DT_BOTTOM, GXEnvironment::CursorResizeD2, GXEnvironment::CursorRotateSW},
    {GXDot::DT_HCENTER | GXDot::DT_BOTTOM, GXEnvironment::CursorResizeV, GXEnvironment::CursorRotateS},
    {GXDot::DT_RIGHT | GXDot::DT_BOTTOM, GXEnvironment::CursorResizeD1, GXEnvironment::CursorRotateSE},
}};

// How many compass steps (of 45 degrees, the first at 22.5) a turn by
// `angle` degrees moves a handle's cursor towards lower compass indices.
// Counted with floor rather than truncation so that turns beyond a full one
// and negative turns give the same cursor as their equivalent in 0-360.
int compassSteps(double angle)
{
    if (!std::isfinite(angle))
        angle = 0.0;
    angle = std::fmod(angle, 360.0);
    return int(std::floor((360.0 - angle + 22.5) / 45.0));
}

} // namespace

QCursor GXEnvironment::cursorWithType(int cursorType)
{
    const bool known = (cursorType >= CursorResizeH && cursorType <= CursorSpline)
                       || (cursorType >= kFirstPenType && cursorType <= kLastPenType);
    if (!known)
        return QCursor(Qt::ArrowCursor);
    QHash<int, QCursor>& cache = cursorCache();
    auto found = cache.find(cursorType);
    if (found == cache.end())
        found = cache.insert(cursorType, makeCursor(cursorType));
    return found.value();
}

QString GXEnvironment::cursorImageNameForType(int cursorType)
{
    const std::optional<CursorPicture> picture = pictureForType(cursorType);
    return picture ? QString::fromLatin1(picture->name) : QString();
}

QPoint GXEnvironment::cursorHotSpotForType(int cursorType)
{
    if (cursorType == CursorSpline)
        return kSplineBasePicture.hotSpot;
    const std::optional<CursorPicture> picture = pictureForType(cursorType);
    return picture ? picture->hotSpot : QPoint();
}

bool GXEnvironment::isCursorResizing(const QCursor& cursor)
{
    return isCachedCursorOfTypes(cursor, CursorResizeH, CursorResizeD2);
}

bool GXEnvironment::isCursorRotating(const QCursor& cursor)
{
    return isCachedCursorOfTypes(cursor, CursorRotateN, CursorRotateNW);
}

bool GXEnvironment::isCursorSplining(const QCursor& cursor)
{
    return isCachedCursorOfTypes(cursor, CursorSpline, CursorSpline);
}

int GXEnvironment::cursorTypeForDot(const GXDot& dot, const CursorLayerGeometry& layer, int groupIndex, double angle)
{
    qint64 orientation = dot.orientation();
    if (dot.isSplineDot()) {
        if (groupIndex == 0)
            return CursorSpline;
        // A spline handle has no side of its own: it takes the quadrant of
        // the layer it lies in, as the layer shows it.
        const QPointF point = dot.point();
        const bool right = (point.x() > layer.size.width() / 2.0) != layer.flipX;
        const bool top = (point.y() > layer.size.height() / 2.0) != layer.flipY;
        orientation = (right ? GXDot::DT_RIGHT : GXDot::DT_LEFT) | (top ? GXDot::DT_TOP : GXDot::DT_BOTTOM);
    }
    if (groupIndex != 0 && groupIndex != 1)
        return CursorArrow;

    int compassIndex = -1;
    for (std::size_t i = 0; i < kCompass.size(); ++i) {
        if ((kCompass[i].mask & orientation) == kCompass[i].mask) {
            compassIndex = int(i);
            break;
        }
    }
    if (compassIndex < 0)
        return CursorArrow;

    int index = (compassSteps(angle) + compassIndex) % 8;
    if (index < 0)
        index += 8;
    const CompassEntry& entry = kCompass[std::size_t(index)];
    return groupIndex == 0 ? entry.resizeType : entry.rotateType;
}

int GXEnvironment::cursorTypeForDot(const GXDot& dot, const CursorLayerGeometry& layer, int groupIndex)
{
    return cursorTypeForDot(dot, layer, groupIndex, layer.angle);
}

int GXEnvironment::cursorTypeForDot(const GXDot& dot, const QPointF& center, int groupIndex)
{
    Q_UNUSED(center)
    const qint64 orientation = dot.orientation();
    if (groupIndex == 1) {
        switch (orientation) {
        case GXDot::DT_LEFT | GXDot::DT_TOP:
            return CursorRotateNW;
        case GXDot::DT_RIGHT | GXDot::DT_TOP:
            return CursorRotateNE;
        case GXDot::DT_LEFT | GXDot::DT_BOTTOM:
            return CursorRotateSW;
        case GXDot::DT_HCENTER | GXDot::DT_TOP:
            return CursorRotateN;
        case GXDot::DT_HCENTER | GXDot::DT_BOTTOM:
            return CursorRotateS;
        case GXDot::DT_VCENTER | GXDot::DT_LEFT:
            return CursorRotateW;
        case GXDot::DT_VCENTER | GXDot::DT_RIGHT:
            return CursorRotateE;
        default:
            return CursorRotateSE;
        }
    }
    if (groupIndex == 0) {
        if (orientation & GXDot::DT_VCENTER)
            return CursorResizeH;
        if (orientation & GXDot::DT_HCENTER)
            return CursorResizeV;
        if (orientation == (GXDot::DT_LEFT | GXDot::DT_BOTTOM) || orientation == (GXDot::DT_RIGHT | GXDot::DT_TOP))
            return CursorResizeD2;
        return CursorResizeD1;
    }
    return CursorArrow;
}
