/*
 * Turns QPainter drawing into a one-page EPS document held in memory. The device hands Qt an
 * engine that receives paths, polygons and pictures, and appends PostScript for each to one
 * growing body. Pen, brush, transform and clip reach the engine through updateState before the
 * drawing they apply to, and are kept as state that the draw calls read. Shapes are mapped to page
 * coordinates here, while pictures carry their matrix into the PostScript. The prolog, page set-up
 * and trailer are wrapped round the body when painting ends, so the bytes can be fetched only
 * after that.
 */
#include "Platform/Graphics/EPSWriter.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <climits>
#include <cmath>
#include <optional>

namespace {

// Numbers are written in the C locale, shortest form with three decimals at
// most: PostScript readers know nothing of the user's locale.
QByteArray number(qreal value)
{
    // PostScript has no number for infinity or NaN; their text would be read as an unknown name
    // and stop the page.
    if (!std::isfinite(value))
        value = 0;
    QByteArray text = QByteArray::number(value, 'f', 3);
    // Zeros go first, then a bare point: 12.500 becomes 12.5, and 100.000 becomes 100. and then
    // 100. The point stops the loop before the zeros of the whole part.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative such as -0.0001 rounds to -0.000 and is cut to -0 above.
    if (text == "-0")
        text = "0";
    return text;
}

// Writes one byte as two hex digits. The caller keeps `column` between calls, so lines break after
// 39 bytes (78 digits); the hex filter skips the line breaks.
void appendHex(QByteArray& out, uchar byte, int& column)
{
    static const char digits[] = "0123456789abcdef";
    out.append(digits[byte >> 4]);
    out.append(digits[byte & 0xf]);
    column += 2;
    if (column >= 78) {
        out.append('\n');
        column = 0;
    }
}

} // namespace

class EPSPaintEngine final : public QPaintEngine
{
public:
    explicit EPSPaintEngine(const QSizeF& size)
        // What is not claimed here (gradients, alpha, opacity, brush strokes,
        // pattern fills) QPainter draws into a picture and hands over as one.
        : QPaintEngine(PrimitiveTransform | PixmapTransform | PainterPaths)
        , m_size(size)
    {
    }

    // Starts from nothing, so a second painter on the same device replaces the earlier document.
    // The old clip path may stay, as it is read only while m_hasClip is set.
    bool begin(QPaintDevice*) override
    {
        m_body.clear();
        m_transform = QTransform();
        m_brush = QBrush();
        m_pen = QPen();
        m_hasClip = false;
        m_finished.clear();
        setActive(true);
        return true;
    }

    // The document is put together here, once the body is complete.
    bool end() override
    {
        m_finished = document();
        setActive(false);
        return true;
    }

    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyPen)
            m_pen = state.pen();
        // The painter gives its clip in logical coordinates; mapping it by the current transform
        // puts it in page coordinates, like the paths written by fill().
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled | DirtyTransform)) {
            QPainter* p = painter();
            m_hasClip = p && p->hasClipping();
            m_clip = m_hasClip ? p->transform().map(p->clipPath()) : QPainterPath();
        }
    }

    // Fills first and strokes second, so the outline lies over the fill. Having claimed
    // PrimitiveTransform, the engine gets untransformed shapes and must map them itself.
    void drawPath(const QPainterPath& path) override
    {
        if (m_brush.style() == Qt::SolidPattern && m_brush.color().alpha() > 0)
            fill(m_transform.map(path), m_brush.color());
        if (m_pen.style() != Qt::NoPen && m_pen.brush().style() == Qt::SolidPattern && m_pen.color().alpha() > 0) {
            // The pen's outline is filled instead of stroked, which keeps Qt's caps, joins and
            // dashes. Outlines overlap themselves, so they need the winding rule; even-odd would
            // leave holes.
            QPainterPathStroker stroker(m_pen);
            // A cosmetic pen keeps its width under any transform, so the path is mapped before it
            // is stroked; width 0 counts as 1. Other pens are stroked first and mapped after:
            // width 2 under a scale of 3 comes out 6 wide.
            if (m_pen.isCosmetic() || m_pen.widthF() == 0) {
                stroker.setWidth(m_pen.widthF() > 0 ? m_pen.widthF() : 1.0);
                fill(stroker.createStroke(m_transform.map(path)), m_pen.color(), Qt::WindingFill);
            } else {
                fill(m_transform.map(stroker.createStroke(path)), m_pen.color(), Qt::WindingFill);
            }
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // An open line has no inside to fill. drawPath reads m_brush, so the brush is taken away
        // for this call and put back afterwards.
        if (mode == PolylineMode) {
            const QBrush brush = m_brush;
            m_brush = QBrush();
            drawPath(path);
            m_brush = brush;
            return;
        }
        path.closeSubpath();
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        drawImage(rect, pixmap.toImage(), source, Qt::AutoColor);
    }

    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override
    {
        const QRect area = source.toAlignedRect().intersected(image.rect());
        if (area.isEmpty() || rect.isEmpty())
            return;
        // ARGB32 holds colours not multiplied by alpha, which is what the samples written below
        // must be.
        const QImage picture = image.copy(area).convertToFormat(QImage::Format_ARGB32);
        // A single pixel with alpha below 255 selects the masked form; the scan stops at the first
        // one.
        bool opaque = true;
        for (int y = 0; y < picture.height() && opaque; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(row[x]) != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        const QByteArray w = QByteArray::number(picture.width());
        const QByteArray h = QByteArray::number(picture.height());
        // Maps the unit square to the pixel grid with row 0 at y = 0. The height is positive
        // because the page is already flipped to y down.
        const QByteArray matrix = "/ImageMatrix [" + w + " 0 0 " + h + " 0 0]";

        beginDrawing();
        // Comes after beginDrawing, since the clip is in page coordinates and must not be
        // transformed again.
        m_body += '[' + number(m_transform.m11()) + ' ' + number(m_transform.m12()) + ' '
                  + number(m_transform.m21()) + ' ' + number(m_transform.m22()) + ' ' + number(m_transform.dx())
                  + ' ' + number(m_transform.dy()) + "] concat\n";
        // Fits the unit square to the target: a rectangle at 10, 20 of 100 by 50 gives "10 20
        // translate 100 50 scale".
        m_body += number(rect.x()) + ' ' + number(rect.y()) + " translate " + number(rect.width()) + ' '
                  + number(rect.height()) + " scale\n/DeviceRGB setcolorspace\n";
        const QByteArray colour = "/ImageType 1 /Width " + w + " /Height " + h
                                  + " /BitsPerComponent 8 /Decode [0 1 0 1 0 1] " + matrix;
        // The samples follow the operator in the file itself. In the masked form a mask value of 0
        // paints, so Decode [1 0] turns alpha 255 into 0 (painted) and alpha 0 into 1 (left out).
        if (opaque) {
            m_body += "<< " + colour + " /DataSource currentfile /ASCIIHexDecode filter >> image\n";
        } else {
            // One mask sample before each pixel's colour; its high bit decides
            // whether the pixel is painted.
            m_body += "<< /ImageType 3 /InterleaveType 1\n/DataDict << " + colour
                      + " /DataSource currentfile /ASCIIHexDecode filter >>\n/MaskDict << /ImageType 1 /Width " + w
                      + " /Height " + h + " /BitsPerComponent 8 /Decode [1 0] " + matrix + " >>\n>> image\n";
        }
        int column = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = row[x];
                // The order must match InterleaveType 1: mask, red, green, blue, making four bytes
                // a pixel instead of three.
                if (!opaque)
                    appendHex(m_body, uchar(qAlpha(pixel)), column);
                appendHex(m_body, uchar(qRed(pixel)), column);
                appendHex(m_body, uchar(qGreen(pixel)), column);
                appendHex(m_body, uchar(qBlue(pixel)), column);
            }
        }
        // Ends the hex data; without it the filter would read on into the operators that follow.
        m_body += ">\n";
        endDrawing();
    }

    QByteArray finished() const { return m_finished; }

private:
    // Writes the path in page coordinates, closing each subpath before the next begins and the
    // last one at the end.
    void appendPath(const QPainterPath& path)
    {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                if (i > 0)
                    m_body += "h ";
                m_body += number(e.x) + ' ' + number(e.y) + " m\n";
                break;
            case QPainterPath::LineToElement:
                m_body += number(e.x) + ' ' + number(e.y) + " l\n";
                break;
            // Qt stores a curve as three elements: this one is the first control point, the next
            // two are the second control point and the end. Skipping two more moves from element 1
            // to element 4.
            case QPainterPath::CurveToElement: {
                if (i + 2 >= path.elementCount())
                    return;
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element to = path.elementAt(i + 2);
                m_body += number(e.x) + ' ' + number(e.y) + ' ' + number(c2.x) + ' ' + number(c2.y) + ' '
                          + number(to.x) + ' ' + number(to.y) + " c\n";
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
            }
        }
        m_body += "h\n";
    }

    // Every drawing stands alone between gsave and grestore, with the clip
    // in force when it was drawn.
    void beginDrawing()
    {
        m_body += "q\n";
        if (m_hasClip) {
            appendPath(m_clip);
            // Both operators also clear the current path, so the clip's outline does not become
            // part of the shape filled next.
            m_body += m_clip.fillRule() == Qt::OddEvenFill ? "W*\n" : "W\n";
        }
    }

    void endDrawing() { m_body += "Q\n"; }

    // Strokes pass their own rule; fills leave it out and use the path's. The colour is converted
    // to RGB first, so its parts can be written as 0 to 1 for setrgbcolor.
    void fill(const QPainterPath& path, const QColor& colour, std::optional<Qt::FillRule> rule = {})
    {
        if (path.isEmpty())
            return;
        const QColor rgb = colour.toRgb();
        beginDrawing();
        appendPath(path);
        m_body += number(rgb.redF()) + ' ' + number(rgb.greenF()) + ' ' + number(rgb.blueF()) + " rg ";
        m_body += rule.value_or(path.fillRule()) == Qt::OddEvenFill ? "f*\n" : "f\n";
        endDrawing();
    }

    QByteArray document() const
    {
        const QByteArray width = number(m_size.width());
        const QByteArray height = number(m_size.height());
        QByteArray out;
        out += "%!PS-Adobe-3.0 EPSF-3.0\n";
        // This box takes whole numbers, so it is rounded up to hold the page: 540.2 gives 541. The
        // next comment line keeps the fraction.
        out += "%%BoundingBox: 0 0 " + QByteArray::number(qint64(std::ceil(m_size.width()))) + ' '
               + QByteArray::number(qint64(std::ceil(m_size.height()))) + '\n';
        out += "%%HiResBoundingBox: 0 0 " + width + ' ' + height + '\n';
        out += "%%Creator: Glyphex\n%%LanguageLevel: 3\n%%Pages: 1\n%%EndComments\n";
        out += "%%BeginProlog\n"
               "/m {moveto} bind def /l {lineto} bind def /c {curveto} bind def /h {closepath} bind def\n"
               "/f {fill} bind def /f* {eofill} bind def /rg {setrgbcolor} bind def\n"
               "/q {gsave} bind def /Q {grestore} bind def /W {clip newpath} bind def /W* {eoclip newpath} bind def\n"
               "%%EndProlog\n";
        out += "%%Page: 1 1\nsave\n";
        // Qt draws with y down from the top edge; the page's y grows upwards.
        out += "0 " + height + " translate 1 -1 scale\n";
        // The flip stands before the body, so the body keeps Qt's coordinates: on a page 300 high,
        // y = 10 lands at 290.
        out += m_body;
        out += "restore\nshowpage\n%%Trailer\n%%EOF\n";
        return out;
    }

    QSizeF m_size;
    QByteArray m_body;
    QByteArray m_finished;
    QTransform m_transform;
    QBrush m_brush;
    QPen m_pen;
    // In page coordinates; meaningful only while m_hasClip is true.
    QPainterPath m_clip;
    bool m_hasClip = false;
};

EPSWriter::EPSWriter(const QSizeF& pageSize)
    : m_pageSize(pageSize)
    , m_engine(std::make_unique<EPSPaintEngine>(pageSize))
{
}

// Defined here because the unique_ptr needs the complete engine type, which the header only
// declares.
EPSWriter::~EPSWriter() = default;

// Empty until a painter has ended on this device.
QByteArray EPSWriter::data() const
{
    return m_engine->finished();
}

// The writer keeps ownership, and each call gives the same engine, whose state lasts between
// calls.
QPaintEngine* EPSWriter::paintEngine() const
{
    return m_engine.get();
}

// At 72 dots per inch one painter unit is one point. Sizes in pixels round up and are at least 1;
// a width of 720 points reports 254 mm.
int EPSWriter::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return qMax(1, int(std::ceil(m_pageSize.width())));
    case PdmHeight:
        return qMax(1, int(std::ceil(m_pageSize.height())));
    case PdmWidthMM:
        return qRound(m_pageSize.width() * 25.4 / 72.0);
    case PdmHeightMM:
        return qRound(m_pageSize.height() * 25.4 / 72.0);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 72;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return 0;
    }
}
