// Draws the application's cursor pictures (Resources/Cursors) and the
// stroke-style thumbnails (Resources/Images) with plain geometry: double
// arrows for resizing, arcs with two arrowheads for rotating, a pen nib with
// marks for the pen tools, and a pointer for the spline cursor (which the
// application inverts at run time). Black shapes with a white rim, so that
// they read on light and dark canvases. Deterministic: the same files on
// every run.
//
// Hot spots the application assumes: (7, 7) for the 16 x 16 resize and rotate
// pictures, (5, 23) for the pens, (3, 0) for the move and anchor tools, (1, 1)
// for the pointer.
//
// Build and run through make-interface-images.sh.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
const QColor kInk(0, 0, 0);
const QColor kRim(255, 255, 255);

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The outline filled black over a white rim of `rim` pixels.
void drawWithRim(QPainter& painter, const QPainterPath& shape, double rim = 1.0)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * rim);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    painter.fillPath(stroker.createStroke(shape).united(shape), kRim);
    painter.fillPath(shape, kInk);
}

// A line of width `width` from a to b as a filled outline.
QPainterPath bar(QPointF a, QPointF b, double width)
{
    QPainterPath line(a);
    line.lineTo(b);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    return stroker.createStroke(line);
}

// An arrowhead whose tip is at `tip`, pointing along `direction` (unit).
QPainterPath arrowHead(QPointF tip, QPointF direction, double length, double halfWidth)
{
    const QPointF back = tip - direction * length;
    const QPointF side(-direction.y() * halfWidth, direction.x() * halfWidth);
    QPainterPath head(tip);
    head.lineTo(back + side);
    head.lineTo(back - side);
    head.closeSubpath();
    return head;
}

// A straight double arrow through the centre, at `degrees` from the x axis.
QImage resizeCursor(double degrees)
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(7.5, 7.5);
    const double radians = degrees * kPi / 180.0;
    const QPointF u(std::cos(radians), std::sin(radians));
    const double reach = degrees == 0.0 || degrees == 90.0 ? 6.5 : 6.0;
    QPainterPath shape = bar(centre - u * (reach - 3.0), centre + u * (reach - 3.0), 1.5);
    shape = shape.united(arrowHead(centre + u * reach, u, 4.0, 3.0));
    shape = shape.united(arrowHead(centre - u * reach, -u, 4.0, 3.0));
    drawWithRim(painter, shape);
    return image;
}

// An arc around the hot spot bowing outwards in the compass direction
// (0 north, 45 north-east, ... clockwise), with an arrowhead at each end.
QImage rotateCursor(double compassDegrees)
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF hotSpot(7.5, 7.5);
    // Screen directions: y grows downwards, north is (0, -1).
    const double outward = (compassDegrees - 90.0) * kPi / 180.0;
    const QPointF d(std::cos(outward), std::sin(outward));
    const double radius = 5.0;
    const QPointF centre = hotSpot - d * (radius - 1.0);
    const double span = 62.0 * kPi / 180.0;

    QPainterPath arc;
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const double a = outward - span + 2.0 * span * i / steps;
        const QPointF p = centre + QPointF(std::cos(a), std::sin(a)) * radius;
        if (i == 0)
            arc.moveTo(p);
        else
            arc.lineTo(p);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath shape = stroker.createStroke(arc);
    for (int sign : {-1, 1}) {
        const double a = outward + sign * span;
        const QPointF end = centre + QPointF(std::cos(a), std::sin(a)) * radius;
        // Tangent pointing away from the arc's middle.
        const QPointF tangent(-std::sin(a) * sign, std::cos(a) * sign);
        shape = shape.united(arrowHead(end + tangent * 2.0, tangent, 3.5, 2.6));
    }
    drawWithRim(painter, shape);
    return image;
}

// A pen nib whose tip is at (5, 23), leaning to the right, with an optional
// mark drawn to its lower right.
QImage penCursor(const std::function<QPainterPath()>& mark)
{
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The nib pointing down, tip at the origin, in its own coordinates.
    QPainterPath nib(QPointF(0, 0));
    nib.lineTo(-4.5, -9.0);
    nib.lineTo(-4.5, -12.0);
    nib.lineTo(-3.0, -13.5);
    nib.lineTo(3.0, -13.5);
    nib.lineTo(4.5, -12.0);
    nib.lineTo(4.5, -9.0);
    nib.closeSubpath();
    QPainterPath collar;
    collar.addRect(QRectF(-3.5, -19.0, 7.0, 4.0));
    QPainterPath slit;
    slit.addEllipse(QPointF(0, -7.5), 1.3, 1.3);
    slit.addRect(QRectF(-0.45, -7.0, 0.9, 6.0));

    QTransform place;
    place.translate(5.5, 23.0);
    place.rotate(22.0);
    const QPainterPath body = place.map(nib.united(collar));
    drawWithRim(painter, body);
    // The slit shows the rim's colour through the ink.
    painter.fillPath(place.map(slit), kRim);

    if (mark)
        drawWithRim(painter, mark());
    return image;
}

QPainterPath plusMark()
{
    return bar(QPointF(15.0, 19.0), QPointF(22.0, 19.0), 1.6).united(bar(QPointF(18.5, 15.5), QPointF(18.5, 22.5), 1.6));
}

QPainterPath minusMark()
{
    return bar(QPointF(15.0, 19.0), QPointF(22.0, 19.0), 1.6);
}

QPainterPath closeMark()
{
    QPainterPath ring;
    ring.addEllipse(QPointF(18.5, 19.0), 3.2, 3.2);
    ring.addEllipse(QPointF(18.5, 19.0), 1.7, 1.7);
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

// A pointer with its tip at `tip`.
QPainterPath pointer(QPointF tip)
{
    QPainterPath shape(tip);
    const QPointF points[] = {{0, 15.5}, {3.8, 12.0}, {6.4, 17.6}, {8.6, 16.6}, {6.0, 11.0}, {11.0, 11.0}};
    for (const QPointF& p : points)
        shape.lineTo(tip + p);
    shape.closeSubpath();
    return shape;
}

QImage moveToolCursor()
{
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawWithRim(painter, pointer(QPointF(3.5, 0.6)));
    return image;
}

QImage anchorPointCursor()
{
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hollow pointer: the rim colour inside an ink outline.
    const QPainterPath shape = pointer(QPointF(3.5, 0.6));
    QPainterPathStroker stroker;
    stroker.setWidth(1.4);
    stroker.setJoinStyle(Qt::MiterJoin);
    painter.fillPath(shape, kRim);
    painter.fillPath(stroker.createStroke(shape), kInk);
    // The anchor: a small square.
    QPainterPath square;
    square.addRect(QRectF(14.5, 16.5, 5.0, 5.0));
    drawWithRim(painter, square);
    return image;
}

QImage arrowCursor()
{
    QImage image = canvas(16, 20);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawWithRim(painter, pointer(QPointF(1.5, 1.2)));
    return image;
}

// A 40 x 10 sample of a stroke: dashes of `pattern` (on, off, ...) in
// multiples of the line width; empty: solid.
QImage strokeThumbnail(const QList<qreal>& pattern, Qt::PenCapStyle cap)
{
    QImage image = canvas(40, 10);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(128, 128, 128), 2.0);
    pen.setCapStyle(cap);
    if (!pattern.isEmpty())
        pen.setDashPattern(pattern);
    painter.setPen(pen);
    painter.drawLine(QPointF(3.0, 5.0), QPointF(37.0, 5.0));
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Resources folder>\n", argv[0]);
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    const QString cursors = resources + QStringLiteral("/Cursors");
    const QString images = resources + QStringLiteral("/Images");
    QDir().mkpath(cursors);
    QDir().mkpath(images);

    bool ok = true;
    ok &= save(resizeCursor(0.0), cursors, QStringLiteral("resizeHCursor"));
    ok &= save(resizeCursor(90.0), cursors, QStringLiteral("resizeVCursor"));
    ok &= save(resizeCursor(45.0), cursors, QStringLiteral("resizeD1Cursor"));  // top-left to bottom-right
    ok &= save(resizeCursor(-45.0), cursors, QStringLiteral("resizeD2Cursor")); // top-right to bottom-left
    const char* compass[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int i = 0; i < 8; ++i)
        ok &= save(rotateCursor(45.0 * i), cursors, QStringLiteral("Rotate") + QLatin1String(compass[i]));
    ok &= save(penCursor({}), cursors, QStringLiteral("kv-mac-cursor-pen"));
    ok &= save(penCursor(plusMark), cursors, QStringLiteral("kv-mac-cursor-pen-plus"));
    ok &= save(penCursor(minusMark), cursors, QStringLiteral("kv-mac-cursor-pen-minus"));
    ok &= save(penCursor(closeMark), cursors, QStringLiteral("kv-mac-cursor-pen-close-path"));
    ok &= save(moveToolCursor(), cursors, QStringLiteral("kv-mac-cursor-movetool"));
    ok &= save(anchorPointCursor(), cursors, QStringLiteral("kv-mac-cursor-anchor-point"));
    ok &= save(arrowCursor(), cursors, QStringLiteral("arrowCursor"));

    ok &= save(strokeThumbnail({}, Qt::FlatCap), images, QStringLiteral("stroke_style_solid"));
    ok &= save(strokeThumbnail({3.0, 2.0}, Qt::FlatCap), images, QStringLiteral("stroke_style_dash"));
    ok &= save(strokeThumbnail({0.01, 2.0}, Qt::RoundCap), images, QStringLiteral("stroke_style_dot"));
    ok &= save(strokeThumbnail({3.0, 1.5, 0.01, 1.5}, Qt::FlatCap), images, QStringLiteral("stroke_style_dashdot"));
    return ok ? 0 : 1;
}
