// Draws the application's cursor pictures (Resources/Cursors), the
// stroke-style thumbnails, the controls' skin pictures and the design
// preview's overlay buttons and spinner (Resources/Images,
// each skin picture at 1x and as "<name>@2x" at 2x) with plain geometry: double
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
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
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


// ---- Skin pictures of the controls -------------------------------------------
//
// Drawn in points on a canvas of `scale` pixels per point, so that the 2x
// rendition is the same drawing, sharper. Dark flat skin: grey bezels, the
// accent blue (0.29, 0.62, 0.95) for filled and checked parts.

const QColor kAccent = QColor::fromRgbF(0.29, 0.62, 0.95);

QImage skinCanvas(double width, double height, double scale)
{
    QImage image = canvas(qRound(width * scale), qRound(height * scale));
    return image;
}

// A painter in points with antialiasing.
struct PointPainter
{
    PointPainter(QImage& image, double scale) : painter(&image)
    {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(scale, scale);
    }
    QPainter painter;
};

// One rounded bezel of `width` x `height` points, cut into left cap, middle
// and right cap of the given widths.
void buttonSlices(double height, double capWidth, double middleWidth, double scale, bool enabled, QImage slices[3])
{
    const double width = 2 * capWidth + middleWidth;
    QImage whole = skinCanvas(width, height, scale);
    {
        PointPainter p(whole, scale);
        QLinearGradient fill(0, 0, 0, height);
        const double alpha = enabled ? 1.0 : 0.5;
        fill.setColorAt(0, QColor::fromRgbF(0.33, 0.33, 0.33, alpha));
        fill.setColorAt(1, QColor::fromRgbF(0.26, 0.26, 0.26, alpha));
        p.painter.setPen(QPen(QColor::fromRgbF(0.12, 0.12, 0.12, alpha), 1.0));
        p.painter.setBrush(fill);
        p.painter.drawRoundedRect(QRectF(0.5, 1.5, width - 1.0, height - 3.0), 4.0, 4.0);
    }
    const int cap = qRound(capWidth * scale);
    const int middle = qRound(middleWidth * scale);
    slices[0] = whole.copy(0, 0, cap, whole.height());
    slices[1] = whole.copy(cap, 0, middle, whole.height());
    slices[2] = whole.copy(cap + middle, 0, cap, whole.height());
}

// The pop-up's right cap: the bezel's end with two small chevrons.
QImage popUpRightCap(double scale, bool pressed)
{
    const double width = 20, height = 22;
    QImage image = skinCanvas(width, height, scale);
    PointPainter p(image, scale);
    QLinearGradient fill(0, 0, 0, height);
    const double shade = pressed ? 0.06 : 0.0;
    fill.setColorAt(0, QColor::fromRgbF(0.33 - shade, 0.33 - shade, 0.33 - shade));
    fill.setColorAt(1, QColor::fromRgbF(0.26 - shade, 0.26 - shade, 0.26 - shade));
    p.painter.setPen(QPen(QColor::fromRgbF(0.12, 0.12, 0.12), 1.0));
    p.painter.setBrush(fill);
    // Wider than the cap so that only the right end's rounding shows.
    p.painter.drawRoundedRect(QRectF(-10.0, 1.5, width + 9.5, height - 3.0), 4.0, 4.0);
    QPen chevron(QColor::fromRgbF(0.85, 0.85, 0.85), 1.2);
    chevron.setCapStyle(Qt::RoundCap);
    chevron.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(chevron);
    p.painter.setBrush(Qt::NoBrush);
    p.painter.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(10, 6), QPointF(13, 9)}));
    p.painter.drawPolyline(QPolygonF({QPointF(7, 13), QPointF(10, 16), QPointF(13, 13)}));
    return image;
}

QImage checkBox(double scale, bool checked)
{
    QImage image = skinCanvas(14, 14, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(checked ? kAccent.darker(130) : QColor::fromRgbF(0.12, 0.12, 0.12), 1.0));
    p.painter.setBrush(checked ? kAccent : QColor::fromRgbF(0.30, 0.30, 0.30));
    p.painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3.0, 3.0);
    if (checked) {
        QPen mark(Qt::white, 2.0);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        p.painter.setPen(mark);
        p.painter.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(6, 10), QPointF(10.5, 4)}));
    }
    return image;
}

QImage radio(double scale, bool on)
{
    QImage image = skinCanvas(14, 14, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(on ? kAccent.darker(130) : QColor::fromRgbF(0.12, 0.12, 0.12), 1.0));
    p.painter.setBrush(on ? kAccent : QColor::fromRgbF(0.30, 0.30, 0.30));
    p.painter.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    if (on) {
        p.painter.setPen(Qt::NoPen);
        p.painter.setBrush(Qt::white);
        p.painter.drawEllipse(QPointF(7, 7), 2.5, 2.5);
    }
    return image;
}

// A slice of the slider's track, 5 points high: the left or right end
// rounded, or a plain middle.
enum class TrackEnd { None, Left, Right };
QImage trackSlice(double width, TrackEnd end, const QColor& color, double scale)
{
    const double height = 5;
    QImage image = skinCanvas(width, height, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(color);
    if (end == TrackEnd::None)
        p.painter.drawRect(QRectF(0, 0, width, height));
    else if (end == TrackEnd::Left)
        p.painter.drawRoundedRect(QRectF(0, 0, width + 3, height), 2.5, 2.5);
    else
        p.painter.drawRoundedRect(QRectF(-3, 0, width + 3, height), 2.5, 2.5);
    return image;
}

QImage sliderKnob(double scale, bool enabled)
{
    QImage image = skinCanvas(15, 15, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(QColor::fromRgbF(0.1, 0.1, 0.1, enabled ? 1.0 : 0.5), 1.0));
    QLinearGradient fill(0, 0, 0, 15);
    fill.setColorAt(0, QColor::fromRgbF(0.92, 0.92, 0.92, enabled ? 1.0 : 0.5));
    fill.setColorAt(1, QColor::fromRgbF(0.75, 0.75, 0.75, enabled ? 1.0 : 0.5));
    p.painter.setBrush(fill);
    p.painter.drawEllipse(QRectF(1, 1, 13, 13));
    return image;
}

QImage hueGradient(double scale)
{
    QImage image = skinCanvas(128, 6, scale);
    PointPainter p(image, scale);
    QLinearGradient hue(0, 0, 128, 0);
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 1.0, 1.0));
    p.painter.fillRect(QRectF(0, 0, 128, 6), hue);
    return image;
}

// The stepper, 19 x 25 points: a rounded column split in two, the pressed
// half darker. `pressed` 0 none, 1 up, -1 down.
QImage stepper(double scale, int pressed)
{
    const double width = 19, height = 25;
    QImage image = skinCanvas(width, height, scale);
    PointPainter p(image, scale);
    const QRectF body(3.5, 1.5, 12, 22);
    p.painter.setPen(QPen(QColor::fromRgbF(0.12, 0.12, 0.12), 1.0));
    p.painter.setBrush(QColor::fromRgbF(0.31, 0.31, 0.31));
    p.painter.drawRoundedRect(body, 4.0, 4.0);
    if (pressed != 0) {
        p.painter.save();
        p.painter.setClipRect(pressed > 0 ? QRectF(0, 0, width, height / 2) : QRectF(0, height / 2, width, height / 2));
        p.painter.setBrush(QColor::fromRgbF(0.20, 0.20, 0.20));
        p.painter.drawRoundedRect(body, 4.0, 4.0);
        p.painter.restore();
    }
    p.painter.drawLine(QPointF(3.5, height / 2), QPointF(15.5, height / 2));
    QPen chevron(QColor::fromRgbF(0.85, 0.85, 0.85), 1.2);
    chevron.setCapStyle(Qt::RoundCap);
    chevron.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(chevron);
    p.painter.drawPolyline(QPolygonF({QPointF(7, 8.5), QPointF(9.5, 6), QPointF(12, 8.5)}));
    p.painter.drawPolyline(QPolygonF({QPointF(7, 16.5), QPointF(9.5, 19), QPointF(12, 16.5)}));
    return image;
}

// The dial's and the round pad's background, 40 x 40 points: a disc with a
// rim, darker in the dark appearance.
QImage dialBackground(double scale, bool light)
{
    QImage image = skinCanvas(40, 40, scale);
    PointPainter p(image, scale);
    const double fill = light ? 0.93 : 0.22;
    const double rim = light ? 0.62 : 0.10;
    p.painter.setPen(QPen(QColor::fromRgbF(rim, rim, rim), 1.0));
    p.painter.setBrush(QColor::fromRgbF(fill, fill, fill));
    p.painter.drawEllipse(QRectF(0.5, 0.5, 39, 39));
    return image;
}

// The square pad, 40 x 40 points.
QImage squarePad(double scale, bool light)
{
    QImage image = skinCanvas(40, 40, scale);
    PointPainter p(image, scale);
    const double fill = light ? 0.93 : 0.22;
    const double rim = light ? 0.62 : 0.10;
    p.painter.setPen(QPen(QColor::fromRgbF(rim, rim, rim), 1.0));
    p.painter.setBrush(QColor::fromRgbF(fill, fill, fill));
    p.painter.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 3.0, 3.0);
    QPen cross(QColor::fromRgbF(rim, rim, rim, 0.5), 1.0);
    p.painter.setPen(cross);
    p.painter.drawLine(QPointF(20, 4), QPointF(20, 36));
    p.painter.drawLine(QPointF(4, 20), QPointF(36, 20));
    return image;
}

// The ball of the dial and the pads, 6 x 6 points, in the accent colour.
QImage dialBall(double scale, bool light)
{
    QImage image = skinCanvas(6, 6, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(light ? kAccent.darker(140) : kAccent.lighter(120), 1.0));
    p.painter.setBrush(kAccent);
    p.painter.drawEllipse(QRectF(0.5, 0.5, 5, 5));
    return image;
}

// The image well's box: a white template (the well tints it with its
// background colour) of a rounded frame 20 x 20 points, cut into corners of
// 6 points, edges 6 points thick and 8 long, the middle left to the fill.
// `part` names the slice: "LB", "L", "LT", "B", "T", "RB", "R", "RT".
QImage boxSlice(double scale, const QString& part)
{
    const double size = 20, corner = 6;
    QImage whole = skinCanvas(size, size, scale);
    {
        PointPainter p(whole, scale);
        p.painter.setPen(QPen(QColor(255, 255, 255, 255), 1.0));
        p.painter.setBrush(QColor(255, 255, 255));
        p.painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 5.0, 5.0);
    }
    // Slices are named as shown: "B" is the bottom of the picture.
    const int c = qRound(corner * scale), s = qRound(size * scale), mid = s - 2 * c;
    const int left = 0, right = s - c, top = 0, bottom = s - c;
    if (part == QLatin1String("LT")) return whole.copy(left, top, c, c);
    if (part == QLatin1String("L")) return whole.copy(left, c, c, mid);
    if (part == QLatin1String("LB")) return whole.copy(left, bottom, c, c);
    if (part == QLatin1String("T")) return whole.copy(c, top, mid, c);
    if (part == QLatin1String("B")) return whole.copy(c, bottom, mid, c);
    if (part == QLatin1String("RT")) return whole.copy(right, top, c, c);
    if (part == QLatin1String("R")) return whole.copy(right, c, c, mid);
    return whole.copy(right, bottom, c, c); // RB
}

// The well's editor arrow, 7 x 4 points, pointing down; a white template.
QImage boxArrow(double scale)
{
    QImage image = skinCanvas(7, 4, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::white);
    p.painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(7, 0), QPointF(3.5, 4)}));
    return image;
}

// Icons of the photo catalogue's groups, 16 x 16 points, in colour: the
// user's own folder (a folder) and a picture album (a framed landscape).
QImage mediaFolderIcon(double scale)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(QColor(40, 110, 180), 0.8));
    p.painter.setBrush(QColor(120, 180, 235));
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6, 3.5);
    folder.lineTo(7.5, 5);
    folder.lineTo(14.5, 5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.painter.drawPath(folder);
    p.painter.setBrush(QColor(160, 205, 245));
    p.painter.drawRect(QRectF(1.5, 6.5, 13, 7));
    return image;
}

QImage mediaAlbumIcon(double scale)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.painter.setBrush(Qt::white);
    p.painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(QColor(110, 170, 230));
    p.painter.drawRect(QRectF(3, 4, 10, 8));
    p.painter.setBrush(QColor(70, 150, 80));
    p.painter.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(7, 7), QPointF(10, 10), QPointF(11.5, 8.5), QPointF(13, 12)}));
    p.painter.setBrush(QColor(250, 220, 90));
    p.painter.drawEllipse(QPointF(10.5, 6), 1.2, 1.2);
    return image;
}

// Template icons of the picture group, 16 x 16 points, white: an angle
// (two rays and an arc) and an expand chevron pair.
QImage angleIcon(double scale)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(pen);
    p.painter.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(3, 13), QPointF(14, 13)}));
    p.painter.drawArc(QRectF(-3, 7, 12, 12), 0, 45 * 16);
    return image;
}

QImage expandIcon(double scale)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(pen);
    p.painter.drawPolyline(QPolygonF({QPointF(4, 5), QPointF(8, 9), QPointF(12, 5)}));
    p.painter.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(8, 13), QPointF(12, 9)}));
    return image;
}

// Scroller pictures, drawn for a vertical scroller 15 points thick.
constexpr double kScrollerThickness = 15;

QImage scrollTrack(double length, bool startCap, double scale)
{
    QImage image = skinCanvas(kScrollerThickness, length, scale);
    PointPainter p(image, scale);
    p.painter.fillRect(QRectF(0, 0, kScrollerThickness, length), QColor::fromRgbF(0.17, 0.17, 0.17));
    p.painter.fillRect(QRectF(0, 0, 1, length), QColor::fromRgbF(0.10, 0.10, 0.10));
    if (startCap)
        p.painter.fillRect(QRectF(0, 0, kScrollerThickness, 1), QColor::fromRgbF(0.10, 0.10, 0.10));
    return image;
}

// An arrow button: up (-1), down (+1) or both (0, the single-button layout).
QImage scrollButton(int direction, bool pressed, double scale)
{
    QImage image = skinCanvas(kScrollerThickness, kScrollerThickness, scale);
    PointPainter p(image, scale);
    p.painter.fillRect(QRectF(0, 0, kScrollerThickness, kScrollerThickness),
                       pressed ? QColor::fromRgbF(0.32, 0.32, 0.32) : QColor::fromRgbF(0.22, 0.22, 0.22));
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(QColor::fromRgbF(0.8, 0.8, 0.8));
    const double c = kScrollerThickness / 2;
    auto triangle = [&](double tipY, double baseY) {
        p.painter.drawPolygon(QPolygonF({QPointF(c, tipY), QPointF(c - 3.5, baseY), QPointF(c + 3.5, baseY)}));
    };
    if (direction <= 0)
        triangle(direction == 0 ? 2.5 : 5, direction == 0 ? 6 : 9.5);
    if (direction >= 0)
        triangle(direction == 0 ? 12.5 : 10, direction == 0 ? 9 : 5.5);
    return image;
}

// The knob's start cap, middle or end cap (plain grey, or blue in a key window).
QImage scrollKnob(int part, bool blue, double scale)
{
    const double length = part == 1 ? 4 : 6;
    QImage image = skinCanvas(kScrollerThickness, length, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(blue ? kAccent : QColor::fromRgbF(0.55, 0.55, 0.55));
    const QRectF body(3, part == 0 ? 1 : (part == 1 ? -6 : -6), kScrollerThickness - 6, part == 1 ? 16 : 11);
    p.painter.drawRoundedRect(body, 4.5, 4.5);
    return image;
}

// The aspect-ratio lock of the size sheet, as a template (black on clear,
// tinted when shown): two chain links, joined when linked, apart when not.
QImage chainLink(double scale, bool linked)
{
    const double width = 14, height = 22;
    QImage image = skinCanvas(width, height, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::black, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.painter.setPen(pen);
    p.painter.setBrush(Qt::NoBrush);
    const double gap = linked ? 0 : 2.5;
    p.painter.drawRoundedRect(QRectF(3.5, 1.5, 7, 9 - gap), 3.5, 3.5);
    p.painter.drawRoundedRect(QRectF(3.5, 11.5 + gap, 7, 9 - gap), 3.5, 3.5);
    if (linked)
        p.painter.drawLine(QPointF(7, 7), QPointF(7, 15));
    return image;
}

// The switch's slot, 16 points high: a left cap and a middle as white
// templates (tinted with the accent where filled), the empty middle and the
// right cap as white templates for the dark appearance (tinted there) and in
// light grey ("_light") for the light one.
constexpr double kSlotHeight = 16;

QImage switchSlot(double width, TrackEnd end, const QColor& color, double scale)
{
    QImage image = skinCanvas(width, kSlotHeight, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(color);
    const double r = kSlotHeight / 2;
    if (end == TrackEnd::None)
        p.painter.drawRect(QRectF(0, 0, width, kSlotHeight));
    else if (end == TrackEnd::Left)
        p.painter.drawRoundedRect(QRectF(0, 0, width + r, kSlotHeight), r, r);
    else
        p.painter.drawRoundedRect(QRectF(-r, 0, width + r, kSlotHeight), r, r);
    return image;
}

// The switch's knob, 24 x 24 points: a disc of 20 over a faint shadow, darker
// while pressed; lighter with a grey rim in the light appearance.
QImage switchKnob(double scale, bool light, bool pressed)
{
    QImage image = skinCanvas(24, 24, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(QColor(0, 0, 0, 60));
    p.painter.drawEllipse(QRectF(2, 2.8, 20, 20));
    const double shade = pressed ? 0.10 : 0.0;
    QLinearGradient fill(0, 2, 0, 22);
    fill.setColorAt(0, QColor::fromRgbF((light ? 1.0 : 0.92) - shade, (light ? 1.0 : 0.92) - shade,
                                        (light ? 1.0 : 0.92) - shade));
    fill.setColorAt(1, QColor::fromRgbF((light ? 0.90 : 0.75) - shade, (light ? 0.90 : 0.75) - shade,
                                        (light ? 0.90 : 0.75) - shade));
    p.painter.setPen(QPen(light ? QColor::fromRgbF(0.62, 0.62, 0.62) : QColor::fromRgbF(0.1, 0.1, 0.1), 1.0));
    p.painter.setBrush(fill);
    p.painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    return image;
}

// The layer list's add mark, 16 x 16 points: a plus in a ring, a white
// template tinted with the button's icon colour.
QImage addLayerMark(double scale)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.painter.setPen(pen);
    p.painter.setBrush(Qt::NoBrush);
    p.painter.drawEllipse(QRectF(1.7, 1.7, 12.6, 12.6));
    p.painter.drawLine(QPointF(8, 4.8), QPointF(8, 11.2));
    p.painter.drawLine(QPointF(4.8, 8), QPointF(11.2, 8));
    return image;
}

// The key-frame recorder's marks, white templates: the step arrow, 8 x 10
// points pointing right, and the delete cross, 9 x 9.
QImage recorderArrow(double scale)
{
    QImage image = skinCanvas(8, 10, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::white);
    p.painter.drawPolygon(QPolygonF({QPointF(1, 0.5), QPointF(7.5, 5), QPointF(1, 9.5)}));
    return image;
}

QImage recorderDelete(double scale)
{
    QImage image = skinCanvas(9, 9, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.painter.setPen(pen);
    p.painter.drawLine(QPointF(1.5, 1.5), QPointF(7.5, 7.5));
    p.painter.drawLine(QPointF(7.5, 1.5), QPointF(1.5, 7.5));
    return image;
}

// The recorder strip's white templates, 16 x 16 points: the toolbar's
// recording button (a dot in a ring; a square in it while the strip shows),
// and the strip's add (a plus), loop (a circling arrow), clear (a bin) and
// export (an arrow out of a tray) buttons.
enum class RecorderIcon { Recording, RecordingStop, Plus, Loop, Trash, Share };

QImage recorderIcon(double scale, RecorderIcon kind)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(pen);
    p.painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case RecorderIcon::Recording:
    case RecorderIcon::RecordingStop:
        p.painter.drawEllipse(QRectF(1.7, 1.7, 12.6, 12.6));
        p.painter.setPen(Qt::NoPen);
        p.painter.setBrush(Qt::white);
        if (kind == RecorderIcon::Recording)
            p.painter.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        else
            p.painter.drawRoundedRect(QRectF(5, 5, 6, 6), 1, 1);
        break;
    case RecorderIcon::Plus:
        p.painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.painter.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case RecorderIcon::Loop:
        p.painter.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 300 * 16);
        p.painter.setPen(Qt::NoPen);
        p.painter.setBrush(Qt::white);
        p.painter.drawPolygon(QPolygonF({QPointF(10.2, 0.8), QPointF(13.6, 3.9), QPointF(9.2, 5.4)}));
        break;
    case RecorderIcon::Trash:
        p.painter.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.painter.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6.5, 2), QPointF(9.5, 2), QPointF(10, 4)}));
        p.painter.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(5, 14), QPointF(11, 14), QPointF(12, 4)}));
        p.painter.drawLine(QPointF(8, 6.5), QPointF(8, 11.5));
        break;
    case RecorderIcon::Share:
        p.painter.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(3, 6.5), QPointF(3, 14), QPointF(13, 14),
                                          QPointF(13, 6.5), QPointF(11, 6.5)}));
        p.painter.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        p.painter.drawPolyline(QPolygonF({QPointF(5.5, 4), QPointF(8, 1.5), QPointF(10.5, 4)}));
        break;
    }
    return image;
}

// The toolbar's white templates, 16 x 16 points: the AI wizard (a large and
// a small four-pointed spark) and the design gallery (four tiles).
enum class ToolbarIcon { AI, Gallery };

QImage toolbarIcon(double scale, ToolbarIcon kind)
{
    QImage image = skinCanvas(16, 16, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::white);
    switch (kind) {
    case ToolbarIcon::AI: {
        // A spark: four curved points around (cx, cy) reaching r.
        const auto spark = [](double cx, double cy, double r) {
            const double k = 0.3 * r;
            QPainterPath path(QPointF(cx, cy - r));
            path.cubicTo(QPointF(cx + 0.1 * r, cy - k), QPointF(cx + k, cy - 0.1 * r), QPointF(cx + r, cy));
            path.cubicTo(QPointF(cx + k, cy + 0.1 * r), QPointF(cx + 0.1 * r, cy + k), QPointF(cx, cy + r));
            path.cubicTo(QPointF(cx - 0.1 * r, cy + k), QPointF(cx - k, cy + 0.1 * r), QPointF(cx - r, cy));
            path.cubicTo(QPointF(cx - k, cy - 0.1 * r), QPointF(cx - 0.1 * r, cy - k), QPointF(cx, cy - r));
            return path;
        };
        p.painter.drawPath(spark(6.4, 6.4, 5.2));
        p.painter.drawPath(spark(12, 11.2, 2.8));
        break;
    }
    case ToolbarIcon::Gallery:
        for (const QPointF& corner : {QPointF(2.4, 2.4), QPointF(8.8, 2.4), QPointF(2.4, 8.8), QPointF(8.8, 8.8)})
            p.painter.drawRoundedRect(QRectF(corner, QSizeF(4.8, 4.8)), 1, 1);
        break;
    }
    return image;
}

// A cell of the picture-kind chooser, 58 x 28 points: the grey bezel with a
// light glyph, or the accent with a white one when chosen. `kind` 1: shapes
// (a disc over a square), 2: icons (a star), 3: files (a folder).
QImage fillKind(double scale, int kind, bool on)
{
    const double width = 58, height = 28;
    QImage image = skinCanvas(width, height, scale);
    PointPainter p(image, scale);
    p.painter.setPen(QPen(on ? kAccent.darker(130) : QColor::fromRgbF(0.12, 0.12, 0.12), 1.0));
    if (on) {
        p.painter.setBrush(kAccent);
    } else {
        QLinearGradient fill(0, 0, 0, height);
        fill.setColorAt(0, QColor::fromRgbF(0.33, 0.33, 0.33));
        fill.setColorAt(1, QColor::fromRgbF(0.26, 0.26, 0.26));
        p.painter.setBrush(fill);
    }
    p.painter.drawRoundedRect(QRectF(1.5, 2.5, width - 3, height - 5), 4.0, 4.0);
    const QColor glyph = on ? QColor(Qt::white) : QColor::fromRgbF(0.85, 0.85, 0.85);
    const QPointF c(width / 2, height / 2);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(glyph);
    if (kind == 1) {
        p.painter.drawRect(QRectF(c.x() - 7, c.y() - 2, 9, 9));
        p.painter.setPen(QPen(on ? kAccent : QColor::fromRgbF(0.30, 0.30, 0.30), 1.2));
        p.painter.drawEllipse(QPointF(c.x() + 2, c.y() - 2), 5, 5);
    } else if (kind == 2) {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double a = -kPi / 2 + i * kPi / 5;
            const double r = i % 2 ? 3.2 : 7.5;
            star << c + QPointF(std::cos(a) * r, std::sin(a) * r + 0.8);
        }
        p.painter.drawPolygon(star);
    } else {
        QPainterPath folder;
        folder.moveTo(c.x() - 8, c.y() - 6);
        folder.lineTo(c.x() - 3, c.y() - 6);
        folder.lineTo(c.x() - 1.5, c.y() - 4);
        folder.lineTo(c.x() + 8, c.y() - 4);
        folder.lineTo(c.x() + 8, c.y() + 6);
        folder.lineTo(c.x() - 8, c.y() + 6);
        folder.closeSubpath();
        p.painter.drawPath(folder);
        p.painter.setPen(QPen(on ? kAccent : QColor::fromRgbF(0.30, 0.30, 0.30), 1.0));
        p.painter.drawLine(QPointF(c.x() - 8, c.y() - 1.5), QPointF(c.x() + 8, c.y() - 1.5));
    }
    return image;
}

// The FILL section's kind switcher, white templates of 22 x 18 points:
// 0 plain colour (a round swatch), 1 texture (a checker), 2 shading (a lit
// ball), 3 spray (scattered dots).
QImage fillSwitcherIcon(double scale, int kind)
{
    QImage image = skinCanvas(22, 18, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::white);
    const QPointF c(11, 9);
    if (kind == 0) {
        p.painter.drawEllipse(c, 7, 7);
    } else if (kind == 1) {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                if ((row + column) % 2 == 0)
                    p.painter.drawRect(QRectF(5 + column * 3.5, 2 + row * 3.5, 3.5, 3.5));
        p.painter.setPen(QPen(Qt::white, 1.0));
        p.painter.setBrush(Qt::NoBrush);
        p.painter.drawRect(QRectF(5, 2, 14, 14));
    } else if (kind == 2) {
        QRadialGradient light(c + QPointF(-2.5, -2.5), 9.5);
        light.setColorAt(0, QColor(255, 255, 255, 255));
        light.setColorAt(1, QColor(255, 255, 255, 70));
        p.painter.setBrush(light);
        p.painter.drawEllipse(c, 7, 7);
    } else {
        const QPointF dots[] = {{5, 5}, {10, 3}, {16, 5}, {7, 10}, {13, 9}, {18, 11}, {4, 15}, {10, 15}, {15, 15}};
        double radius = 1.6;
        for (const QPointF& dot : dots) {
            p.painter.drawEllipse(dot, radius, radius);
            radius = radius > 1.2 ? 1.1 : 1.7;
        }
    }
    return image;
}

// The canvas's 3D rotate button, 54 x 54 points, a white template drawn over
// a round backdrop: a small cube in the middle and an orbit around it with
// an arrowhead, the turn a drag on the button gives.
QImage rotate3DIcon(double scale)
{
    const double side = 54;
    QImage image = skinCanvas(side, side, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(pen);
    p.painter.setBrush(Qt::NoBrush);
    // The cube, seen from above a corner: the top face and three edges down.
    const QPointF c(side / 2, side / 2);
    const double w = 7.5, h = 4.2, depth = 8.5;
    const QPointF top(c.x(), c.y() - h - depth / 2);
    const QPointF left(c.x() - w, c.y() - depth / 2);
    const QPointF right(c.x() + w, c.y() - depth / 2);
    const QPointF front(c.x(), c.y() + h - depth / 2);
    const QPointF down(0, depth);
    p.painter.drawPolygon(QPolygonF({top, right, front, left}));
    p.painter.drawPolyline(QPolygonF({left, left + down, front + down, right + down, right}));
    p.painter.drawLine(front, front + down);
    // The orbit: an ellipse around the cube, open at the upper right, with
    // the arrowhead at its end.
    const QRectF orbit(c.x() - 17, c.y() - 8, 34, 16);
    p.painter.drawArc(orbit, 60 * 16, 300 * 16);
    const double end = 60.0 * kPi / 180.0;
    const QPointF tip(c.x() + 17 * std::cos(end), c.y() - 8 * std::sin(end));
    // The tangent at the arc's end, running counter-clockwise on screen.
    QPointF along(-17 * std::sin(end), -8 * std::cos(end));
    along /= std::hypot(along.x(), along.y());
    const QPointF across(-along.y(), along.x());
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::white);
    p.painter.drawPolygon(QPolygonF({tip + along * 2.5, tip - along * 3.5 + across * 3.2, tip - along * 3.5 - across * 3.2}));
    return image;
}

// The transform pop-over's sprite sheet: 24 frames of 90 x 60 points stacked
// from the top in the order of the type matrix's cells (0-15, 23, 24, 16, 17,
// then 18-21 in 2D or the bends 100-103 in 3D). Each frame is a 60 x 30
// grid bent the way its type bends a layer. `light` draws dark lines for
// the light appearance.
QImage transformSheet(double scale, bool is3D, bool light)
{
    const int types2D[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 18, 19, 20, 21};
    const double frameWidth = 90, frameHeight = 60, w = 30, h = 15;
    QImage image = skinCanvas(frameWidth, 24 * frameHeight, scale);
    PointPainter p(image, scale);
    const QColor line = light ? QColor::fromRgbF(0.22, 0.22, 0.22) : QColor::fromRgbF(0.88, 0.88, 0.88);
    QColor fill = kAccent;
    fill.setAlphaF(0.35);
    // (u, v) over the grid, v from the top, to a point about the frame's
    // centre.
    const auto bend = [&](int type, double u, double v) {
        const double x = (u - 0.5) * 2 * w, y = (v - 0.5) * 2 * h, s = 2 * u - 1;
        const double hump = 1 - s * s, peak = 1 - std::fabs(s);
        switch (type) {
        case 0: return QPointF(x - y * 0.6, y);
        case 1: return QPointF(x, y - x * 0.3);
        case 2: return QPointF(x * (0.55 + 0.45 * v), y);
        case 3: return QPointF(x, y * (0.5 + 0.5 * s * s));
        case 4: return QPointF(x, y * (1.0 + 0.45 * hump));
        case 5: return QPointF(x, y + v * 10 * hump);
        case 6: return QPointF(x, y - (1 - v) * 10 * hump);
        case 7: return QPointF(x, y - 10 * hump + 5);
        case 8: return QPointF(x, y * (0.45 + 0.8 * u));
        case 9: return QPointF(x, y * (1.25 - 0.8 * u));
        case 10: return QPointF(x, y - (1 - v) * 10 * peak);
        case 11: return QPointF(x, y + (1 - v) * 10 * peak - 3);
        case 12: return QPointF(x, y + 10 * peak - 5);
        case 13: return QPointF(x * (0.4 + 0.6 * v), y * (0.7 + 0.3 * v) + 2);
        case 14: case 15: case 23: case 24: {
            const bool full = type == 14 || type == 23, flipped = type >= 23;
            const double turn = (u - 0.5) * (full ? 2 * kPi * 0.94 : kPi);
            const double r = flipped ? 13 + 13 * v : 26 - 13 * v;
            const double shift = full ? 0.0 : 9.0;
            return flipped ? QPointF(r * std::sin(turn), r * std::cos(turn) - shift)
                           : QPointF(r * std::sin(turn), -r * std::cos(turn) + shift);
        }
        case 16: return QPointF(x, y + 6 * std::sin(u * 2 * kPi));
        case 17: return QPointF(x * (1 - 0.25 * (2 * v - 1) * (2 * v - 1)), y * (1 - 0.3 * s * s));
        case 18: return QPointF(x * (1 + 0.15 * (2 * v - 1)), y * (1 + 0.2 * s));
        case 19: return QPointF(x, y + 8 * std::sin(kPi * s));
        case 20: return QPointF(x, y - 9 * hump + 4);
        case 21: return QPointF(x, y * 0.5 + 8 * std::sin(2 * kPi * u) - 3);
        case 100: return QPointF(w * std::sin(s * kPi / 2), y * (1 + 0.15 * std::cos(s * kPi / 2)));
        case 101: return QPointF(x * (1 + 0.12 * std::cos((2 * v - 1) * kPi / 2)), h * 1.3 * std::sin((2 * v - 1) * kPi / 2));
        case 102: {
            // Each of four letters turned a little further about its centre.
            const int letter = std::min(3, int(u * 4));
            const double cx = (letter + 0.5) / 4 * 2 * w - w, turn = (letter - 1.5) * 0.45;
            return QPointF(cx + (x - cx) * std::cos(turn) * 0.8 - y * std::sin(turn) * 0.5,
                           (x - cx) * std::sin(turn) * 0.8 + y * std::cos(turn));
        }
        case 103: return QPointF(x + y * 0.5, y + x * 0.2);
        default: return QPointF(x, y);
        }
    };
    for (int frame = 0; frame < 24; ++frame) {
        const int type = is3D && frame >= 20 ? 100 + frame - 20 : types2D[frame];
        const QPointF centre(frameWidth / 2, frame * frameHeight + frameHeight / 2);
        const auto at = [&](double u, double v) { return centre + bend(type, u, v); };
        const int steps = 32;
        QPainterPath outline(at(0, 0));
        for (int k = 1; k <= steps; ++k) outline.lineTo(at(double(k) / steps, 0));
        for (int k = 1; k <= steps; ++k) outline.lineTo(at(1, double(k) / steps));
        for (int k = steps - 1; k >= 0; --k) outline.lineTo(at(double(k) / steps, 1));
        for (int k = steps - 1; k > 0; --k) outline.lineTo(at(0, double(k) / steps));
        outline.closeSubpath();
        p.painter.setPen(Qt::NoPen);
        p.painter.setBrush(fill);
        p.painter.drawPath(outline);
        p.painter.setBrush(Qt::NoBrush);
        p.painter.setPen(QPen(line, 0.6));
        for (int column = 1; column < 6; ++column) {
            QPolygonF strip;
            for (int k = 0; k <= steps; ++k) strip << at(column / 6.0, double(k) / steps);
            p.painter.drawPolyline(strip);
        }
        for (int row = 1; row < 3; ++row) {
            QPolygonF strip;
            for (int k = 0; k <= steps; ++k) strip << at(double(k) / steps, row / 3.0);
            p.painter.drawPolyline(strip);
        }
        p.painter.setPen(QPen(line, 1.2));
        p.painter.drawPath(outline);
        // The grid-driven kinds show their handles.
        if (type >= 18 && type <= 21) {
            p.painter.setPen(Qt::NoPen);
            p.painter.setBrush(line);
            for (double u : {0.0, 0.5, 1.0})
                for (double v : {0.0, 1.0})
                    p.painter.drawEllipse(at(u, v), 1.8, 1.8);
        }
    }
    return image;
}

// The bevel profiles of a 3D layer's edge, as template pictures (black on
// transparent, tinted by the pop-up): 1 flat, 2 round, 3 cove, 4 step, 5 ridge.
QImage chamferProfile(double scale, int kind)
{
    QImage image = skinCanvas(28, 18, scale);
    PointPainter p(image, scale);
    QPen pen(Qt::black, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.painter.setPen(pen);
    p.painter.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(3, 15));
    switch (kind) {
    case 1:
        path.lineTo(10, 4);
        break;
    case 2:
        path.quadTo(QPointF(3, 4), QPointF(10, 4));
        break;
    case 3:
        path.quadTo(QPointF(10, 15), QPointF(10, 4));
        break;
    case 4:
        path.lineTo(3, 10);
        path.lineTo(7, 10);
        path.lineTo(7, 4);
        path.lineTo(10, 4);
        break;
    default:
        path.lineTo(6, 9);
        path.lineTo(8, 7);
        path.lineTo(10, 4);
        break;
    }
    path.lineTo(25, 4);
    p.painter.drawPath(path);
    return image;
}

// A small arrow pointing right: the button that opens a browser beside it.
QImage rightFacedArrow(double scale)
{
    QImage image = skinCanvas(10, 10, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(Qt::black);
    p.painter.drawPolygon(QPolygonF({QPointF(3, 1.5), QPointF(8, 5), QPointF(3, 8.5)}));
    return image;
}

// ---- The design preview's overlay buttons and spinner -------------------------
//
// The buttons: a white mark on a dark disc of 28 points, the pressed variant
// on a darker disc with a dimmer mark. The spinner: an arc in the warm
// highlight colour whose tail fades out, with a round head, so that its turn
// shows.

enum class PreviewMark { Zoom, Download, Edit, Play };

QImage previewButtonPicture(double scale, PreviewMark mark, bool pressed)
{
    constexpr double side = 28;
    QImage image = skinCanvas(side, side, scale);
    PointPainter p(image, scale);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(QColor::fromRgbF(0, 0, 0, pressed ? 0.8 : 0.55));
    p.painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    const QColor ink = pressed ? QColor::fromRgbF(0.78, 0.78, 0.78) : QColor(Qt::white);
    p.painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.painter.setBrush(Qt::NoBrush);
    const QPointF c(side / 2, side / 2);
    switch (mark) {
    case PreviewMark::Zoom:
        p.painter.drawEllipse(c + QPointF(-2, -2), 5.5, 5.5);
        p.painter.drawLine(c + QPointF(2, 2), c + QPointF(7, 7));
        p.painter.drawLine(c + QPointF(-4.5, -2), c + QPointF(0.5, -2));
        p.painter.drawLine(c + QPointF(-2, -4.5), c + QPointF(-2, 0.5));
        break;
    case PreviewMark::Download:
        p.painter.drawLine(c + QPointF(0, -7), c + QPointF(0, 3));
        p.painter.drawPolyline(QPolygonF({c + QPointF(-4.5, -1.5), c + QPointF(0, 3), c + QPointF(4.5, -1.5)}));
        p.painter.drawLine(c + QPointF(-6.5, 7), c + QPointF(6.5, 7));
        break;
    case PreviewMark::Edit: {
        // A pencil leaning to the right: body, tip and the end cap's line.
        QPainterPath pencil;
        pencil.moveTo(c + QPointF(-6.5, 6.5));
        pencil.lineTo(c + QPointF(-5.5, 2.5));
        pencil.lineTo(c + QPointF(3.5, -6.5));
        pencil.lineTo(c + QPointF(6.5, -3.5));
        pencil.lineTo(c + QPointF(-2.5, 5.5));
        pencil.closeSubpath();
        p.painter.drawPath(pencil);
        p.painter.drawLine(c + QPointF(1.5, -4.5), c + QPointF(4.5, -1.5));
        break;
    }
    case PreviewMark::Play:
        p.painter.setBrush(ink);
        p.painter.drawPolygon(QPolygonF({c + QPointF(-3, -6), c + QPointF(6, 0), c + QPointF(-3, 6)}));
        break;
    }
    return image;
}

QImage previewSpinner(double scale)
{
    constexpr double side = 64;
    constexpr double width = 6;
    QImage image = skinCanvas(side, side, scale);
    PointPainter p(image, scale);
    const QPointF c(side / 2, side / 2);
    const double radius = side / 2 - width;
    // Three quarters of a turn, full colour at twelve o'clock, fading out
    // clockwise-backwards to nothing at three o'clock.
    const QColor warm = QColor::fromRgbF(1.0, 0.75, 0.18);
    QColor clear = warm;
    clear.setAlphaF(0);
    QConicalGradient sweep(c, 90);
    sweep.setColorAt(0, warm);
    sweep.setColorAt(0.75, clear);
    sweep.setColorAt(1, clear);
    p.painter.setPen(QPen(QBrush(sweep), width, Qt::SolidLine, Qt::FlatCap));
    p.painter.setBrush(Qt::NoBrush);
    p.painter.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), 90 * 16, 270 * 16);
    p.painter.setPen(Qt::NoPen);
    p.painter.setBrush(warm);
    p.painter.drawEllipse(c + QPointF(0, -radius), width / 2, width / 2);
    return image;
}

bool saveBoth(const std::function<QImage(double)>& draw, const QString& folder, const QString& name)
{
    bool ok = save(draw(1.0), folder, name);
    ok &= save(draw(2.0), folder, name + QStringLiteral("@2x"));
    return ok;
}

bool saveSkin(const QString& images)
{
    bool ok = true;
    const char* sides[] = {"L", "M", "R"};
    for (int enabled = 0; enabled < 2; ++enabled) {
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("GXButton_") + QLatin1String(sides[i]) +
                                 (enabled ? QString() : QStringLiteral("_Dis"));
            ok &= saveBoth([=](double scale) {
                QImage slices[3];
                buttonSlices(22, 6, 4, scale, enabled != 0, slices);
                return slices[i];
            }, images, name);
        }
    }
    ok &= saveBoth([](double s) { return popUpRightCap(s, false); }, images, QStringLiteral("GXLightPopupButtonRight"));
    ok &= saveBoth([](double s) { return popUpRightCap(s, true); }, images, QStringLiteral("GXLightPopupButtonRight_s"));
    ok &= saveBoth([](double s) { return checkBox(s, false); }, images, QStringLiteral("GX_checkbox_unchecked"));
    ok &= saveBoth([](double s) { return checkBox(s, true); }, images, QStringLiteral("GX_checkbox_checked"));
    ok &= saveBoth([](double s) { return radio(s, false); }, images, QStringLiteral("GX_radio_off"));
    ok &= saveBoth([](double s) { return radio(s, true); }, images, QStringLiteral("GX_radio_on"));

    const QColor unfilled = QColor::fromRgbF(0.15, 0.15, 0.15);
    const QColor unfilledDisabled = QColor::fromRgbF(0.22, 0.22, 0.22);
    const QColor filledDisabled = QColor::fromRgbF(0.40, 0.45, 0.50);
    for (int enabled = 0; enabled < 2; ++enabled) {
        const QString suffix = enabled ? QString() : QStringLiteral("_disable");
        const QColor empty = enabled ? unfilled : unfilledDisabled;
        const QColor full = enabled ? kAccent : filledDisabled;
        ok &= saveBoth([=](double s) { return trackSlice(4, TrackEnd::None, empty, s); }, images,
                       QStringLiteral("GX_Slider") + suffix);
        ok &= saveBoth([=](double s) { return trackSlice(3, TrackEnd::Right, empty, s); }, images,
                       QStringLiteral("GX_Slider_R") + suffix);
        ok &= saveBoth([=](double s) { return trackSlice(4, TrackEnd::None, full, s); }, images,
                       QStringLiteral("GX_Slider_Filled") + suffix);
        ok &= saveBoth([=](double s) { return trackSlice(3, TrackEnd::Left, full, s); }, images,
                       QStringLiteral("GX_Slider_L_Filled") + suffix);
        ok &= saveBoth([=](double s) { return sliderKnob(s, enabled != 0); }, images,
                       QStringLiteral("GX_Slider_Knob") + suffix);
    }
    ok &= saveBoth(hueGradient, images, QStringLiteral("hue_gradient"));
    ok &= saveBoth([](double s) { return chainLink(s, true); }, images, QStringLiteral("link"));
    ok &= saveBoth([](double s) { return chainLink(s, false); }, images, QStringLiteral("link_un"));

    ok &= saveBoth([](double s) { return scrollTrack(8, true, s); }, images, QStringLiteral("scrollBackLImage"));
    ok &= saveBoth([](double s) { return scrollTrack(4, false, s); }, images, QStringLiteral("scrollBackMImage"));
    const struct { const char* name; int direction; } buttons[] = {
        {"scrollLButton", -1}, {"scrollRButton", 1}, {"scrollSButton", 0}};
    for (const auto& button : buttons) {
        const int direction = button.direction;
        ok &= saveBoth([=](double s) { return scrollButton(direction, false, s); }, images,
                       QLatin1String(button.name) + QStringLiteral("Image"));
        ok &= saveBoth([=](double s) { return scrollButton(direction, true, s); }, images,
                       QLatin1String(button.name) + QStringLiteral("SelImage"));
    }
    ok &= saveBoth([](double s) { return stepper(s, 0); }, images, QStringLiteral("GX_Stepper"));
    ok &= saveBoth([](double s) { return stepper(s, 1); }, images, QStringLiteral("GX_Stepper_up"));
    ok &= saveBoth([](double s) { return stepper(s, -1); }, images, QStringLiteral("GX_Stepper_down"));
    for (int light = 0; light < 2; ++light) {
        const QString suffix = light ? QStringLiteral("_light") : QString();
        ok &= saveBoth([=](double s) { return dialBackground(s, light != 0); }, images,
                       QStringLiteral("GX_CircularSlider") + suffix);
        ok &= saveBoth([=](double s) { return dialBall(s, light != 0); }, images,
                       QStringLiteral("GX_CircularSlider_BigBall") + suffix);
        ok &= saveBoth([=](double s) { return squarePad(s, light != 0); }, images, QStringLiteral("BackSliderSq") + suffix);
    }
    for (const char* part : {"LB", "L", "LT", "B", "T", "RB", "R", "RT"}) {
        const QString name = QLatin1String(part);
        ok &= saveBoth([=](double s) { return boxSlice(s, name); }, images, QStringLiteral("GX_box_") + name);
    }
    ok &= saveBoth(boxArrow, images, QStringLiteral("GX_box_arrow"));
    ok &= saveBoth(mediaFolderIcon, images, QStringLiteral("media_custom_folder"));
    ok &= saveBoth(mediaAlbumIcon, images, QStringLiteral("media_aperture_library_album"));
    ok &= saveBoth(angleIcon, images, QStringLiteral("angle_icon"));
    ok &= saveBoth(expandIcon, images, QStringLiteral("expand_icon"));
    ok &= saveBoth(rotate3DIcon, images, QStringLiteral("3d_rotate_icon"));
    const char* knobParts[] = {"L", "M", "R"};
    for (int part = 0; part < 3; ++part) {
        ok &= saveBoth([=](double s) { return scrollKnob(part, false, s); }, images,
                       QStringLiteral("scrollKnob") + QLatin1String(knobParts[part]) + QStringLiteral("Image"));
        ok &= saveBoth([=](double s) { return scrollKnob(part, true, s); }, images,
                       QStringLiteral("scrollKnobBlue") + QLatin1String(knobParts[part]) + QStringLiteral("Image"));
    }

    const QColor slotLight = QColor::fromRgbF(0.80, 0.80, 0.80);
    ok &= saveBoth([](double s) { return switchSlot(8, TrackEnd::Left, Qt::white, s); }, images,
                   QStringLiteral("GXSwitchButtonSlotLeft"));
    ok &= saveBoth([](double s) { return switchSlot(4, TrackEnd::None, Qt::white, s); }, images,
                   QStringLiteral("GXSwitchButtonSlotCenterFill"));
    for (int light = 0; light < 2; ++light) {
        const QString suffix = light ? QStringLiteral("_light") : QString();
        const QColor color = light ? slotLight : QColor(Qt::white);
        ok &= saveBoth([=](double s) { return switchSlot(4, TrackEnd::None, color, s); }, images,
                       QStringLiteral("GXSwitchButtonSlotCenterEmpty") + suffix);
        ok &= saveBoth([=](double s) { return switchSlot(8, TrackEnd::Right, color, s); }, images,
                       QStringLiteral("GXSwitchButtonSlotRight") + suffix);
        for (int pressed = 0; pressed < 2; ++pressed)
            ok &= saveBoth([=](double s) { return switchKnob(s, light != 0, pressed != 0); }, images,
                           QStringLiteral("GXSwitchButtonKnob") + suffix + (pressed ? QStringLiteral("_s") : QString()));
    }
    ok &= saveBoth(addLayerMark, images, QStringLiteral("addLayerTableItem"));
    ok &= saveBoth(recorderArrow, images, QStringLiteral("recorder_arrow_right"));
    ok &= saveBoth(recorderDelete, images, QStringLiteral("recorder_delete_keyframe"));
    const char* const switcherNames[] = {"fill_color", "fill_texture", "fill_shader", "fill_spray"};
    for (int kind = 0; kind < 4; ++kind)
        ok &= saveBoth([=](double s) { return fillSwitcherIcon(s, kind); }, images,
                       QString::fromLatin1(switcherNames[kind]));
    const struct { const char* name; RecorderIcon kind; } recorderIcons[] = {
        {"GX_icon_recording", RecorderIcon::Recording}, {"GX_icon_recording_stop", RecorderIcon::RecordingStop},
        {"recorder_plus_icon", RecorderIcon::Plus},     {"recorder_loop_icon", RecorderIcon::Loop},
        {"recorder_trash_icon", RecorderIcon::Trash},   {"GX_icon_share", RecorderIcon::Share}};
    for (const auto& icon : recorderIcons) {
        const RecorderIcon kind = icon.kind;
        ok &= saveBoth([=](double s) { return recorderIcon(s, kind); }, images, QLatin1String(icon.name));
    }
    ok &= saveBoth([](double s) { return toolbarIcon(s, ToolbarIcon::AI); }, images, QStringLiteral("GX_icon_ai"));
    ok &= saveBoth([](double s) { return toolbarIcon(s, ToolbarIcon::Gallery); }, images,
                   QStringLiteral("GX_icon_gallery"));
    for (int kind = 1; kind <= 3; ++kind) {
        const QString name = QStringLiteral("GX_fill_") + QString::number(kind);
        ok &= saveBoth([=](double s) { return fillKind(s, kind, false); }, images, name);
        ok &= saveBoth([=](double s) { return fillKind(s, kind, true); }, images, name + QStringLiteral("_on"));
    }
    for (int kind = 1; kind <= 5; ++kind)
        ok &= saveBoth([=](double s) { return chamferProfile(s, kind); }, images,
                       QStringLiteral("chamfer_") + QString::number(kind));
    ok &= saveBoth(rightFacedArrow, images, QStringLiteral("rightFacedArrow"));
    const struct { const char* name; PreviewMark mark; } previewButtons[] = {
        {"zoom", PreviewMark::Zoom}, {"download", PreviewMark::Download},
        {"edit", PreviewMark::Edit}, {"animation_preview", PreviewMark::Play}};
    for (const auto& button : previewButtons) {
        const PreviewMark mark = button.mark;
        ok &= saveBoth([=](double s) { return previewButtonPicture(s, mark, false); }, images,
                       QLatin1String(button.name));
        ok &= saveBoth([=](double s) { return previewButtonPicture(s, mark, true); }, images,
                       QLatin1String(button.name) + QStringLiteral("_pressed"));
    }
    ok &= saveBoth(previewSpinner, images, QStringLiteral("ai_generate_progress"));
    for (int light = 0; light < 2; ++light)
        for (int is3D = 0; is3D < 2; ++is3D)
            ok &= saveBoth([=](double s) { return transformSheet(s, is3D != 0, light != 0); }, images,
                           QStringLiteral("transforms_") + (is3D ? QStringLiteral("3D") : QStringLiteral("2D")) +
                               (light ? QStringLiteral("_light") : QString()));
    return ok;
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
    ok &= saveSkin(images);
    return ok ? 0 : 1;
}
