/*
 * Keeps a list of stroke descriptions and draws them as nested rings around a shape, either as a
 * filter image or by stroking a path with a painter. Edits build a changed copy of the list and
 * hand it to storeList(), which swaps it in and sends the notices, while reading an archive writes
 * the fields directly. Widths are stored divided by the scale factor and multiplied by it when
 * read. Both ways of drawing start from the last entry at the full width and work down to entry 0,
 * so inner rings lie over outer ones. Drawing may first reset the factor from an old reference
 * width.
 */
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXStrokeFilter.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Dash lengths per line style, in halves of the line width.
constexpr qreal kLineDashes[GX3StrokeUnit::kLineStyleCount][4] = {
    {100, 0, 100, 0}, // solid
    {20, 10, 20, 10}, // dashes
    {5, 5, 5, 5},     // dots
    {20, 10, 5, 10},  // dash-dot
};

// The style's row of dash lengths; none (logged) outside the table.
std::vector<qreal> dashRow(int style)
{
    // setStrokeStyle() stores whatever int it is given and an archive may hold any, so the table's
    // bounds are tested here, at the point of use.
    if (style < 0 || style >= GX3StrokeUnit::kLineStyleCount) {
        qCWarning(lcStyle2D).noquote() << QString::asprintf("index %i out of bounds line dash array bounds [0, %i]",
                                                            style, GX3StrokeUnit::kLineStyleCount - 1);
        return {};
    }
    return std::vector<qreal>(std::begin(kLineDashes[style]), std::end(kLineDashes[style]));
}

// The index a key names, or -1.
qsizetype indexFromKey(const QString& key)
{
    // Text that is no number gives -1, but "-3" comes back as -3, so callers must test for below
    // zero rather than for -1.
    bool ok = false;
    const qsizetype index = key.toLongLong(&ok);
    return ok ? index : -1;
}

} // namespace

// ---- Fields by index ------------------------------------------------------------

GX3StrokeFieldByIndex::GX3StrokeFieldByIndex(GX3StrokeUnit* unit, Field field)
    : QObject(unit), m_unit(unit), m_field(field)
{
}

QVariant GX3StrokeFieldByIndex::valueForContainerKey(const QString& key) const
{
    // widthStrokeForIndex() answers 0 for an index outside the list. Testing first returns an
    // invalid value instead, which tells a missing stroke from one of width 0.
    const qsizetype index = indexFromKey(key);
    if (index < 0 || index >= m_unit->countStroke())
        return QVariant();
    if (m_field == Field::Width)
        return m_unit->widthStrokeForIndex(index);
    return m_unit->strokeColorForIndex(index);
}

void GX3StrokeFieldByIndex::setValueForContainerKey(const QString& key, const QVariant& value)
{
    // The index is not tested here, because the unit's setters ignore one outside the list. A
    // value that cannot be a colour leaves the stroke as it was.
    const qsizetype index = indexFromKey(key);
    if (m_field == Field::Width)
        m_unit->setWidthStroke(value.toDouble(), index);
    else if (value.canConvert<QColor>())
        m_unit->setStrokeColor(value.value<QColor>(), index);
}

// The key is not used: a change to any stroke calls every observer, which must read its own value
// again. Qt ends the connection when the context object is destroyed.
QMetaObject::Connection GX3StrokeFieldByIndex::observeContainerKey(const QString&, QObject* context,
                                                                   std::function<void()> changed)
{
    // One connection per observation: the list's signal covers the factor's
    // too, since widths follow it.
    return connect(m_unit, &GX3StrokeUnit::fullWidthChanged, context, [changed] { changed(); });
}

// ---- The unit --------------------------------------------------------------------

GX3StrokeUnit::GX3StrokeUnit(QObject* parent)
    : GX3Unit2D(parent),
      m_widthByIndex(new GX3StrokeFieldByIndex(this, GX3StrokeFieldByIndex::Field::Width)),
      m_colorByIndex(new GX3StrokeFieldByIndex(this, GX3StrokeFieldByIndex::Field::Color))
{
    // A new unit starts with one solid black stroke of width 1. It is appended directly, so
    // construction sends no notices.
    QVariantMap first = defaultStrokeDesc1(1.0);
    first.insert(key_strokeStyle, 0);
    m_strokeList.append(first);
}

GX3StrokeUnit::~GX3StrokeUnit() = default;

// Common end of the list edits. The list is replaced before the signals go out, so a listener that
// reads back sees the new strokes. fullWidthChanged is sent even when just a colour or style
// changed, because observers of the fields by index listen to that signal alone.
void GX3StrokeUnit::storeList(QVariantList list)
{
    m_strokeList = std::move(list);
    emit strokeListChanged();
    emit fullWidthChanged();
    setCacheInvalidate();
}

void GX3StrokeUnit::setStrokeList(const QVariantList& list)
{
    if (list == m_strokeList)
        return;
    storeList(copyStrokeList(list));
}

QVariantMap GX3StrokeUnit::strokeAtIndex(qsizetype index) const
{
    return isIndexInList(index) ? m_strokeList.at(index).toMap() : QVariantMap();
}

// The description is stored as given, so its width must already be divided by the scale factor.
// setWidthStroke() takes the width as shown and does the division itself.
void GX3StrokeUnit::setStrokeForIndex(const QVariantMap& stroke, qsizetype index)
{
    if (!isIndexInList(index))
        return;
    QVariantList list = m_strokeList;
    list[index] = stroke;
    storeList(std::move(list));
}

void GX3StrokeUnit::addStroke(const QVariantMap& stroke)
{
    storeList(strokeListAddStrokeDesc(stroke));
}

void GX3StrokeUnit::insertStrokeAtIndex(const QVariantMap& stroke, qsizetype index)
{
    // An index equal to the size is allowed here and appends, unlike in the methods that change or
    // remove an existing stroke.
    if (index < 0 || index > m_strokeList.size())
        return;
    QVariantList list = m_strokeList;
    list.insert(index, stroke);
    storeList(std::move(list));
}

void GX3StrokeUnit::removeStrokeAtIndex(qsizetype index)
{
    if (isIndexInList(index))
        storeList(strokeListMinusStrokeDescOfNum(index));
}

double GX3StrokeUnit::widthStrokeForIndex(qsizetype index) const
{
    // An index outside the list yields an empty description and so the width 0.
    return strokeAtIndex(index).value(key_width, 0.0).toDouble() * scaleFactor();
}

void GX3StrokeUnit::setWidthStroke(double width, qsizetype index)
{
    if (isIndexInList(index))
        storeList(strokeListWithWidth(width, index));
}

QColor GX3StrokeUnit::strokeColorForIndex(qsizetype index) const
{
    return strokeAtIndex(index).value(key_color).value<QColor>();
}

void GX3StrokeUnit::setStrokeColor(const QColor& color, qsizetype index)
{
    if (!isIndexInList(index))
        return;
    QVariantMap stroke = strokeAtIndex(index);
    stroke.insert(key_color, color);
    setStrokeForIndex(stroke, index);
}

int GX3StrokeUnit::strokeStyleForIndex(qsizetype index) const
{
    return strokeAtIndex(index).value(key_strokeStyle, 0).toInt();
}

void GX3StrokeUnit::setStrokeStyle(int style, qsizetype index)
{
    if (!isIndexInList(index))
        return;
    QVariantMap stroke = strokeAtIndex(index);
    stroke.insert(key_strokeStyle, style);
    setStrokeForIndex(stroke, index);
}

double GX3StrokeUnit::fullWidth() const
{
    // The stored widths are summed first and scaled once: 1 and 2 at factor 2 give 6.
    double sum = 0.0;
    for (const QVariant& stroke : m_strokeList)
        sum += stroke.toMap().value(key_width, 0.0).toDouble();
    return sum * scaleFactor();
}

// Reads each width as shown and writes it back times x, so the stored widths change and the factor
// stays. Each stroke goes through storeList() on its own, so three strokes send three rounds of
// notices.
void GX3StrokeUnit::allParametresScale(double x)
{
    for (qsizetype i = 0; i < m_strokeList.size(); ++i)
        setWidthStroke(widthStrokeForIndex(i) * x, i);
}

QVariantMap GX3StrokeUnit::strokeWithColor(const QColor& color, double width)
{
    return {{key_color, color}, {key_width, width}};
}

QVariantMap GX3StrokeUnit::defaultStrokeDesc1(double factor)
{
    // Dividing by the factor makes the stroke show one unit wide: at factor 4 it is stored as 0.25
    // and reads back as 1.
    return strokeWithColor(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f), 1.0 / factor);
}

QVariantMap GX3StrokeUnit::defaultStrokeDesc2(double factor)
{
    return strokeWithColor(QColor::fromRgbF(0.73f, 0.73f, 0.73f, 1.0f), 1.0 / factor);
}

QVariantList GX3StrokeUnit::copyStrokeList(const QVariantList& list)
{
    // Descriptions are values: a copy of the list is a copy of each.
    return QVariantList(list);
}

QVariantMap GX3StrokeUnit::defaultStrokeDescForModIndex(qsizetype index) const
{
    // An existing index copies that stroke. Otherwise the parity of the list's length picks the
    // colour: with one stroke the next is grey, with two it is black, so strokes added in turn
    // alternate.
    QVariantMap stroke = isIndexInList(index) ? strokeAtIndex(index)
                         : m_strokeList.size() % 2 == 1 ? defaultStrokeDesc2(scaleFactor())
                                                        : defaultStrokeDesc1(scaleFactor());
    // The style goes back to solid even when an existing stroke was copied.
    stroke.insert(key_strokeStyle, 0);
    return stroke;
}

QVariantList GX3StrokeUnit::strokeListWithWidth(double width, qsizetype index) const
{
    QVariantList list = m_strokeList;
    if (!isIndexInList(index))
        return list;
    QVariantMap stroke = list.at(index).toMap();
    stroke.insert(key_width, unscaled(width));
    list[index] = stroke;
    return list;
}

QVariantList GX3StrokeUnit::strokeListAddStrokeDesc(const QVariantMap& stroke) const
{
    QVariantList list = m_strokeList;
    list.append(stroke);
    return list;
}

QVariantList GX3StrokeUnit::strokeListMinusStrokeDescOfNum(qsizetype index) const
{
    QVariantList list = m_strokeList;
    if (isIndexInList(index))
        list.removeAt(index);
    return list;
}

// Turns the table's half-widths into lengths for a line of the given width, which already includes
// the scale factor; that factor is divided out again. Width 8 at factor 2 gives a unit of 2, so a
// dash of 20 becomes 40 and a gap of 10 becomes 20. A factor of 0 or one that is not finite counts
// as 1.
std::vector<qreal> GX3StrokeUnit::createLineDashWithStyle(int style, double width) const
{
    const double factor = scaleFactor();
    const double unit = width * 0.5 / (factor != 0.0 && std::isfinite(factor) ? factor : 1.0);
    std::vector<qreal> pattern = dashRow(style);
    for (qreal& length : pattern)
        length *= unit;
    return pattern;
}

std::vector<qreal> GX3StrokeUnit::lineDashAtIndex(qsizetype index) const
{
    // These are the table's own numbers, not multiplied by any width as createLineDashWithStyle()
    // does. An index outside the list reads as style 0 and gives the solid row.
    return dashRow(strokeStyleForIndex(index));
}

// Grows the rectangle by the larger of two margins: half the rounded-up sum of full width and
// twice the factor, and the rounded-up reach of the rings. Full width 3 at factor 1 gives 2.5 for
// the first. An empty list still gets the first margin, which is 1 at factor 1.
QRectF GX3StrokeUnit::extentBound(const QRectF& rect) const
{
    // At least as far as the rings show at one pixel per point, so that
    // nothing sized by the drawing bounds cuts them.
    const double margin = std::max(std::ceil(fullWidth() + 2.0 * scaleFactor()) / 2.0,
                                   m_strokeList.isEmpty() ? 0.0 : std::ceil(GXStrokeFilter::ringReach(fullWidth())));
    if (!std::isfinite(margin))
        return rect;
    return rect.adjusted(-margin, -margin, margin, margin);
}

std::optional<BezierPath> GX3StrokeUnit::bezierPathForRect(const QRectF& rect) const
{
    // The path starts at the origin and carries just the size of the rectangle; drawDepthMap()
    // moves the painter to the rectangle's corner. Without a provider there is no path, and
    // nothing is stroked.
    GX3DataProvider2D* provider = dataProvider();
    if (!provider)
        return std::nullopt;
    std::optional<BezierPath> path = provider->isImageProvider()
                                         ? std::optional<BezierPath>(
                                               BezierPath::bezierPathWithRect(QRectF(QPointF(0, 0), rect.size())))
                                         : provider->bezierPathForSize(rect.size());
    if (path)
        path->setLineJoinStyle(LineJoinStyle::Round);
    return path;
}

// With a reference of 500, a 300 by 400 rectangle has the diagonal 500 and gets factor 1, while
// 600 by 800 gets factor 2. A reference of 0 or less leaves the factor alone. Callers must run
// this before they read any width.
void GX3StrokeUnit::applyWidthEtalon(const QRectF& rect)
{
    // Old archives measured widths against the drawn diagonal. Set without
    // invalidating: this is the render reading its own input.
    if (m_widthEtalon > 0.0)
        GX3Unit2D::setScaleFactor(std::hypot(rect.width(), rect.height()) / m_widthEtalon);
}

// Builds the rings as one filter image and returns an empty image when there is nothing to draw or
// no filter. The filter receives an image, a colour and a width but no line style, so dashes
// appear just in the painter's drawing. For a depth map each ring is black.
CIImage GX3StrokeUnit::ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap,
                                      bool)
{
    if (m_strokeList.isEmpty())
        return CIImage();
    // The factor first, so that the room left around the content fits the
    // rings drawn at that factor.
    applyWidthEtalon(rect);
    // Widths that add up to no finite number draw nothing.
    if (!std::isfinite(fullWidth() * scale) || !std::isfinite(extentBound(QRectF()).x() * scale))
        return CIImage();
    // The rings are drawn where the blurred content reaches, which is
    // further out than the drawing bounds' allowance for thin strokes: a
    // margin short of the blur cuts the outer ring flat where the content
    // meets the edge of its picture (text glyphs touch the layer's frame).
    const double ringReach = std::ceil(GXStrokeFilter::ringReach(fullWidth() * scale));
    // extentBound() of an empty rectangle begins at minus the margin, so its negated x is the
    // margin itself, here multiplied by the scale. With full width 3, factor 1 and scale 2 it is
    // at least 5.
    const double margin = std::max(-extentBound(QRectF()).x() * scale, ringReach);
    const QRectF area = flatImage.extent().adjusted(-margin, -margin, margin, margin);
    // The content with a transparent margin that leaves room for the rings.
    const CIImage source =
        flatImage.imageByCompositingOverImage(CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(area));

    // Registration has to come before the next line, which makes the filter by its name.
    GXFilterCatalog::registerAll();
    const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(GXStrokeFilter::className);
    if (!filter)
        return CIImage();
    // Each inner ring goes over the outer ones.
    const std::vector<double> widths = ringWidths(scale);
    CIImage rings;
    for (size_t ring = 0; ring < widths.size(); ++ring) {
        // Ring 0 is the last stroke in the list: with three strokes, rings 0, 1 and 2 take entries
        // 2, 1 and 0. ringWidths() uses the same order, so width and colour belong together.
        const qsizetype i = m_strokeList.size() - 1 - qsizetype(ring);
        const QColor color = depthMap ? QColor(0, 0, 0) : strokeColorForIndex(i);
        // One filter object serves all the rings, so it returns to its defaults before each ring
        // sets its own inputs.
        filter->setDefaults();
        filter->setValue(QVariant::fromValue(source), kCIInputImageKey);
        filter->setValue(QVariant::fromValue(ColorAdditions::ciColor(color)), kCIInputColorKey);
        filter->setValue(widths[ring], GXStrokeFilter::inputWidthKey);
        const CIImage image = filter->outputImage();
        rings = rings.isEmpty() ? image : image.imageByCompositingOverImage(rings);
    }
    return rings;
}

// Lists the ring widths from the outermost inwards, each being what remains after the strokes
// outside it are taken off. Stored widths 1, 2 and 3 at factor 1 and scale 2 give 12, 6 and 2.
std::vector<double> GX3StrokeUnit::ringWidths(double scale) const
{
    std::vector<double> widths;
    double width = fullWidth() * scale;
    for (qsizetype i = m_strokeList.size() - 1; i >= 0; --i) {
        widths.push_back(width);
        width -= widthStrokeForIndex(i) * scale;
    }
    return widths;
}

void GX3StrokeUnit::draw(QPainter& painter, const QRectF& rect, float scale, const QRectF&)
{
    drawDepthMap(painter, rect, scale, false);
}

void GX3StrokeUnit::drawDepthMap(QPainter& painter, const QRectF& rect, float scale, bool depthMap)
{
    painter.save();
    // Runs ahead of fullWidth() below, since it may change the factor that every width is
    // multiplied by.
    applyWidthEtalon(rect);
    std::optional<BezierPath> path = bezierPathForRect(rect);
    if (path) {
        painter.scale(scale, scale);
        painter.translate(rect.topLeft());
        double width = fullWidth();
        // A depth map needs one black stroke at the full width, which reaches as far as all the
        // rings together. It keeps the dash style of the last entry.
        if (depthMap && !m_strokeList.isEmpty()) {
            drawStroke(painter, strokeAtIndex(m_strokeList.size() - 1), *path, width, QColor(0, 0, 0));
        } else {
            // drawStroke() returns the stroke's own width, and taking it off leaves the width for
            // the next ring inwards. Widths 1 and 2 at factor 1 are stroked at 3 and then at 1.
            for (qsizetype i = m_strokeList.size() - 1; i >= 0; --i)
                width -= drawStroke(painter, strokeAtIndex(i), *path, width, std::nullopt);
        }
    }
    m_cacheScale = scale;
    m_cacheRect = rect;
    painter.restore();
}

// Strokes the path at the running width of the ring, not at the stroke's own width, which is the
// return value. The path is shared by the rings, so line width, cap and dash are set again on
// every call.
double GX3StrokeUnit::drawStroke(QPainter& painter, const QVariantMap& stroke, BezierPath& path, double width,
                                 const std::optional<QColor>& color) const
{
    painter.setPen(QPen(color ? *color : stroke.value(key_color).value<QColor>()));
    path.setLineWidth(width);
    path.setLineCapStyle(LineCapStyle::Round);
    const std::vector<qreal> dashes = createLineDashWithStyle(stroke.value(key_strokeStyle, 0).toInt(), width);
    // The dash phase is ten line widths, so 40 for a width of 4. An empty pattern, from a style
    // outside the table, gets phase 0.
    path.setLineDash(dashes, dashes.empty() ? 0.0 : width * 10.0);
    path.stroke(painter);
    return stroke.value(key_width, 0.0).toDouble() * scaleFactor();
}

void GX3StrokeUnit::setScaleFactor(double factor)
{
    const double before = scaleFactor();
    GX3Unit2D::setScaleFactor(factor);
    // Compares the factor as the base class now reports it, not the argument. The widths are
    // multiplied by it when read, so a new factor changes them though the list stays the same.
    if (scaleFactor() != before)
        emit fullWidthChanged();
}

QVariantMap GX3StrokeUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    QVariantList list;
    for (const QVariant& entry : m_strokeList) {
        QVariantMap stroke = entry.toMap();
        // Colours become archive data in a copy of each description. Widths are written as stored,
        // without the factor.
        stroke.insert(key_color, ColorAdditions::archiveWithColor(stroke.value(key_color).value<QColor>()));
        list.append(stroke);
    }
    dict.insert(key_isStroke, m_isStroke);
    dict.insert(key_strokeList, list);
    return dict;
}

bool GX3StrokeUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Refused before anything changes: the flag and old numbers must be
    // numbers, the list a list of descriptions with finite widths.
    if (hasUnreadableNumber(dict, {key_isStroke, key_oldWidthScale, key_oldWidthEtalon}))
        return false;
    const QVariant archivedList = dict.value(key_strokeList);
    // A missing list is accepted and leaves the unit without strokes, while a value of another
    // type refuses the whole archive.
    if (archivedList.isValid() && archivedList.typeId() != QMetaType::QVariantList)
        return refuseArchive(key_strokeList);
    // The widths as drawn are the stored ones times the factor the archive
    // leaves the unit with: each, and their sum, must stay finite too.
    const double factor = buildVersion < 690.0 && dict.contains(key_oldWidthScale)
                              ? dict.value(key_oldWidthScale).toDouble()
                              : archivedScaleFactor(dict);
    double widths = 0.0;
    QVariantList list;
    for (const QVariant& entry : archivedList.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return refuseArchive(key_strokeList);
        if (hasUnreadableNumber(entry.toMap(), {key_width, key_strokeStyle}))
            return false;
        const double width = entry.toMap().value(key_width, 0.0).toDouble();
        // Absolute values are summed so that opposite signs cannot cancel: widths 3 and -3 count
        // as 6 in the finite test.
        widths += std::abs(width);
        if (!PropertyListValues::isFiniteAs<float>(width * factor)
            || !PropertyListValues::isFiniteAs<float>(widths * factor))
            return refuseArchive(key_width);
        QVariantMap stroke = entry.toMap();
        stroke.insert(key_color, ColorAdditions::colorWithArchive(stroke.value(key_color)));
        // Held to an int, so that a huge style is just one outside the table.
        if (stroke.contains(key_strokeStyle))
            stroke.insert(key_strokeStyle,
                          int(std::clamp<qint64>(ModelProperty::integerValue(stroke.value(key_strokeStyle)),
                                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        list.append(stroke);
    }
    // The list has been checked in full by now and is still in a local variable, so a refusal
    // above or by the base class leaves m_strokeList as it was.
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Stored directly: reading runs no cascade of notices.
    m_isStroke = dict.value(key_isStroke).toBool();
    m_strokeList = list;
    // Before build 690 the widths were measured against a reference.
    if (buildVersion < 690.0) {
        // The old width scale replaces the factor the base class has just read. Without an old
        // reference, -1 keeps applyWidthEtalon() from changing the factor.
        if (dict.contains(key_oldWidthScale))
            GX3Unit2D::setScaleFactor(dict.value(key_oldWidthScale).toDouble());
        m_widthEtalon = dict.contains(key_oldWidthEtalon) ? dict.value(key_oldWidthEtalon).toDouble() : -1.0;
    }
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    emit fullWidthChanged();
    return true;
}

// serialize() does not write m_widthEtalon, so it is handed over here. The copy then goes on
// deriving its factor from the drawn diagonal.
void GX3StrokeUnit::carryOverTo(GX3Unit& copy) const
{
    GX3Unit2D::carryOverTo(copy);
    if (auto* unit = qobject_cast<GX3StrokeUnit*>(&copy))
        unit->m_widthEtalon = m_widthEtalon;
}
