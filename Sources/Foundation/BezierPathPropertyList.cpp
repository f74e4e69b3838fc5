/*
 * Turns a path into nested variant maps and lists and reads such a structure back. Writing walks
 * the elements once and stores each point as a string. Reading checks the type of every layer
 * before using it, gathers the good elements in a separate path and appends that to the caller's
 * path as the last step. The function that returns a new path is a thin wrapper around the loading
 * one, so both accept and refuse the same input.
 */
#include "Sources/Foundation/BezierPathPropertyList.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/GeometryStrings.h"

#include <QLoggingCategory>
#include <QVariantList>

#include <optional>

namespace {


// Writer and reader share these strings, and the reader compares names exactly, so changing one
// makes lists already stored under the old spelling lose those elements on reading.
const QString keyElements = QStringLiteral("elements");
const QString keyElement = QStringLiteral("element");
const QString keyPoint = QStringLiteral("point");
const QString keyControl1 = QStringLiteral("control1");
const QString keyControl2 = QStringLiteral("control2");
const QString nameMoveTo = QStringLiteral("MOVETO");
const QString nameLineTo = QStringLiteral("LINETO");
const QString nameCurveTo = QStringLiteral("CURVETO");
const QString nameClose = QStringLiteral("CLOSE");

// The point of an element, read as the platform reads point strings: the
// first two numbers found, 0 for a missing one ("{7}" is (7, 0), "" the zero
// point). A value that is no string, or names a number no double can hold,
// gives no point and its element is skipped.
std::optional<QPointF> readPoint(const QVariantMap& entry, const QString& key)
{
    // A missing key gives an invalid variant, whose type is not a string either, so absent and
    // wrongly typed points take the same way out.
    const QVariant value = entry.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    bool finite = true;
    const QPointF point = GeometryStrings::pointFromString(value.toString(), &finite);
    if (!finite)
        return std::nullopt;
    return point;
}

} // namespace

namespace BezierPathPropertyList {

// Each path element yields one map, so the position in the list equals the element's index in the
// path.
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
            // A curve keeps its control points in slots 0 and 1 and its end point in slot 2. The
            // end point goes under the same key as for a move or line, which lets the reader fetch
            // it before it tells the three kinds apart.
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

// Success does not mean that something was appended: a list without usable elements also succeeds.
// Only the outermost type check fails, and it runs before `path` is touched.
Status loadPropertyListRepresentation(BezierPath& path, const QVariant& propertyList)
{
    if (propertyList.typeId() != QMetaType::QVariantMap)
        return Status::failure(QStringLiteral("A path list must be a dictionary."));
    const QVariantMap map = propertyList.toMap();
    const auto elementsValue = map.constFind(keyElements);
    if (elementsValue == map.constEnd())
        return success();
    if (elementsValue->typeId() != QMetaType::QVariantList) {
        qCWarning(lcFoundation) << "path list: \"elements\" is not an array; the path is empty";
        return success();
    }
    const QVariantList elements = elementsValue->toList();

    // A damaged element costs only itself: the outline around it still reads,
    // and one warning tells how much was left out.
    BezierPath read;
    qsizetype skipped = 0;
    qsizetype firstSkipped = -1;
    // Counts the skipped entry and remembers the index of the first one only. For a move, a line
    // whose point is the number 5, and a close, the path gets the move and the close, `skipped` is
    // 1 and `firstSkipped` is 1.
    const auto skip = [&](qsizetype index) {
        if (skipped++ == 0)
            firstSkipped = index;
    };
    for (qsizetype index = 0; index < elements.size(); ++index) {
        const QVariant& value = elements.at(index);
        if (value.typeId() != QMetaType::QVariantMap) {
            skip(index);
            continue;
        }
        const QVariantMap entry = value.toMap();
        // Unknown names are left out without a word: the writer leaves an
        // empty dictionary for element kinds it does not know.
        const QVariant nameValue = entry.value(keyElement);
        if (nameValue.typeId() != QMetaType::QString)
            continue;
        const QString name = nameValue.toString();
        // Must come before the point is read, because a close has no point and would otherwise be
        // counted as damaged.
        if (name == nameClose) {
            // The path ignores a close with no open sub-path.
            read.closePath();
            continue;
        }
        if (name != nameMoveTo && name != nameLineTo && name != nameCurveTo)
            continue;
        const std::optional<QPointF> point = readPoint(entry, keyPoint);
        if (!point) {
            skip(index);
            continue;
        }
        if (name == nameMoveTo) {
            read.moveTo(*point);
        } else if (name == nameLineTo) {
            read.lineTo(*point);
        } else {
            // Both control points are read before the path is changed, so a curve lacking one of
            // them adds nothing at all. The next element then continues from the end of the last
            // good one.
            const std::optional<QPointF> control1 = readPoint(entry, keyControl1);
            const std::optional<QPointF> control2 = readPoint(entry, keyControl2);
            if (!control1 || !control2) {
                skip(index);
                continue;
            }
            read.curveTo(*point, *control1, *control2);
        }
    }
    if (skipped > 0)
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("path list: skipped %1 element(s) that are no dictionary or lack a readable point, the first at entry %2")
                   .arg(skipped)
                   .arg(firstSkipped);
    // Because the elements were gathered in a path of their own, a close or line at the head of
    // the list acted on that empty path and not on a sub-path still open in `path`.
    path.appendPath(read);
    return success();
}

Result<BezierPath> bezierPathWithPropertyList(const QVariant& propertyList)
{
    BezierPath path;
    const Status status = loadPropertyListRepresentation(path, propertyList);
    // Loading leaves a failed status only for a list that is no dictionary, and its error is
    // handed on unchanged.
    if (!status)
        return Result<BezierPath>::failure(status.error());
    return path;
}

} // namespace BezierPathPropertyList
