#include "Sources/Foundation/BezierPathPropertyList.h"

#include "Platform/Foundation/GeometryStrings.h"

#include <QVariantList>

#include <charconv>
#include <cmath>
#include <optional>

namespace {

const QString keyElements = QStringLiteral("elements");
const QString keyElement = QStringLiteral("element");
const QString keyPoint = QStringLiteral("point");
const QString keyControl1 = QStringLiteral("control1");
const QString keyControl2 = QStringLiteral("control2");
const QString nameMoveTo = QStringLiteral("MOVETO");
const QString nameLineTo = QStringLiteral("LINETO");
const QString nameCurveTo = QStringLiteral("CURVETO");
const QString nameClose = QStringLiteral("CLOSE");

std::optional<double> parseNumber(QStringView text)
{
    text = text.trimmed();
    if (text.startsWith(u'+'))
        text = text.mid(1);
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty())
        return std::nullopt;
    double value = 0;
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The shared point reader is forgiving (a missing number reads as 0), which
// would turn a damaged archive into a silently wrong outline; the list reader
// insists on "{x, y}" with two finite numbers.
std::optional<QPointF> parsePoint(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return std::nullopt;
    const QStringView inner = trimmed.mid(1, trimmed.size() - 2);
    const qsizetype comma = inner.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const std::optional<double> x = parseNumber(inner.left(comma));
    const std::optional<double> y = parseNumber(inner.mid(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

QString quoted(const QString& text)
{
    // Enough to recognise the value without echoing a whole damaged file.
    constexpr qsizetype shown = 40;
    return QLatin1Char('"') + (text.size() > shown ? text.left(shown) + QStringLiteral("...") : text)
        + QLatin1Char('"');
}

Result<QPointF> readPoint(const QVariantMap& entry, const QString& key, qsizetype index, const QString& name)
{
    const auto where = QStringLiteral("Path list entry %1 (%2)").arg(index).arg(name);
    const auto found = entry.constFind(key);
    if (found == entry.constEnd())
        return Result<QPointF>::failure(QStringLiteral("%1 lacks \"%2\".").arg(where, key));
    if (found->typeId() != QMetaType::QString)
        return Result<QPointF>::failure(QStringLiteral("%1: \"%2\" is not a point string.").arg(where, key));
    const QString text = found->toString();
    const std::optional<QPointF> point = parsePoint(text);
    if (!point)
        return Result<QPointF>::failure(
            QStringLiteral("%1: \"%2\" is not a point of the form {x, y}: %3.").arg(where, key, quoted(text)));
    return *point;
}

} // namespace

namespace BezierPathPropertyList {

QVariantMap propertyListRepresentation(const BezierPath& path)
{
    QVariantList elements;
    elements.reserve(path.elementCount());
    for (const BezierPath::Element& element : path.elements()) {
        QVariantMap entry;
        switch (element.type) {
        case BezierPathElement::MoveTo:
            entry.insert(keyElement, nameMoveTo);
            entry.insert(keyPoint, GeometryStrings::stringFromPoint(element.points[0]));
            break;
        case BezierPathElement::LineTo:
            entry.insert(keyElement, nameLineTo);
            entry.insert(keyPoint, GeometryStrings::stringFromPoint(element.points[0]));
            break;
        case BezierPathElement::CurveTo:
            entry.insert(keyElement, nameCurveTo);
            entry.insert(keyPoint, GeometryStrings::stringFromPoint(element.points[2]));
            entry.insert(keyControl1, GeometryStrings::stringFromPoint(element.points[0]));
            entry.insert(keyControl2, GeometryStrings::stringFromPoint(element.points[1]));
            break;
        case BezierPathElement::ClosePath:
            entry.insert(keyElement, nameClose);
            break;
        }
        elements.append(entry);
    }
    QVariantMap list;
    list.insert(keyElements, elements);
    return list;
}

Status loadPropertyListRepresentation(BezierPath& path, const QVariant& propertyList)
{
    if (propertyList.typeId() != QMetaType::QVariantMap)
        return Status::failure(QStringLiteral("A path list must be a dictionary."));
    const QVariantMap map = propertyList.toMap();
    const auto elementsValue = map.constFind(keyElements);
    if (elementsValue == map.constEnd())
        return success();
    if (elementsValue->typeId() != QMetaType::QVariantList)
        return Status::failure(QStringLiteral("The \"elements\" of a path list must be an array."));
    const QVariantList elements = elementsValue->toList();

    // Read into a separate path so that a damaged list changes nothing.
    BezierPath read;
    bool hasMove = false;
    for (qsizetype index = 0; index < elements.size(); ++index) {
        const QVariant& value = elements.at(index);
        if (value.typeId() != QMetaType::QVariantMap)
            return Status::failure(QStringLiteral("Path list entry %1 is not a dictionary.").arg(index));
        const QVariantMap entry = value.toMap();
        const QVariant nameValue = entry.value(keyElement);
        // Entries without a known name are skipped: the writer leaves an
        // empty dictionary for element kinds it does not know.
        if (nameValue.typeId() != QMetaType::QString)
            continue;
        const QString name = nameValue.toString();
        const bool isMove = name == nameMoveTo;
        if (!isMove && name != nameLineTo && name != nameCurveTo && name != nameClose)
            continue;
        if (!isMove && !hasMove)
            return Status::failure(
                QStringLiteral("Path list entry %1 (%2) comes before any MOVETO.").arg(index).arg(name));

        if (name == nameClose) {
            read.closePath();
            continue;
        }
        const Result<QPointF> point = readPoint(entry, keyPoint, index, name);
        if (!point)
            return Status::failure(point.error());
        if (isMove) {
            read.moveTo(*point);
            hasMove = true;
        } else if (name == nameLineTo) {
            read.lineTo(*point);
        } else {
            const Result<QPointF> control1 = readPoint(entry, keyControl1, index, name);
            if (!control1)
                return Status::failure(control1.error());
            const Result<QPointF> control2 = readPoint(entry, keyControl2, index, name);
            if (!control2)
                return Status::failure(control2.error());
            read.curveTo(*point, *control1, *control2);
        }
    }
    path.appendPath(read);
    return success();
}

Result<BezierPath> bezierPathWithPropertyList(const QVariant& propertyList)
{
    BezierPath path;
    const Status status = loadPropertyListRepresentation(path, propertyList);
    if (!status)
        return Result<BezierPath>::failure(status.error());
    return path;
}

} // namespace BezierPathPropertyList
