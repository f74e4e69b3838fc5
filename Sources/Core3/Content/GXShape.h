#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QMetaType>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

// A shape for a shape layer: either a parametric shape of the shape
// generator (a `compType` from 8 to 42; 0 is no shape and draws nothing) or a
// custom shape (type 1) that wraps outlines made elsewhere.
//
// Shared by pointer (std::shared_ptr<GXShape>): a parametric shape keeps the
// outlines of its last generation and hands that same array out until the
// next one; a copy of a custom shape shares the wrapped array. Not
// synchronised: whoever holds a shape generates from one thread at a time.
//
// Archived under "GXShape" with only its type ("shape type"); the outlines
// of a custom shape are not archived.
class GXShape
{
public:
    static constexpr qint32 customShapeType = 1;
    static inline const QString key_shapeType = QStringLiteral("shape type");

    // A custom shape wrapping the array (which may be null: no outlines).
    explicit GXShape(std::shared_ptr<const GXBezierPathArray> bezierPathArray);
    // A shape of the type, without outlines yet.
    explicit GXShape(qint32 shapeType);

    static std::shared_ptr<GXShape> shapeWithBezierPathArray(std::shared_ptr<const GXBezierPathArray> bezierPathArray);
    static std::shared_ptr<GXShape> shapeWithType(qint32 shapeType);
    // The type of that name (typeFromString): the four line names and
    // unknown names give type 0.
    static std::shared_ptr<GXShape> shapeWithName(const QString& name);

    // The outlines filling the rectangle with the type's default parameters.
    std::shared_ptr<const GXBezierPathArray> bezierPathArrayWithRect(const QRectF& rect);
    // Custom shape: a copy of the wrapped outlines mapped so that their
    // bounds fill the rectangle (the wrapped outlines stay as they are).
    // Parametric shape: a new array with the generator's path for the type,
    // the parameters and the rectangle (y up), kept as this shape's outlines
    // and returned; empty when the generator has no path for them.
    std::shared_ptr<const GXBezierPathArray> bezierPathArrayWithRect(const QRectF& rect, double param1, double param2);
    // The union path of bezierPathArrayWithRect(rect); nothing when empty.
    std::optional<BezierPath> bezierPathWithRect(const QRectF& rect);

    qint32 type() const { return m_shapeType; }
    bool isSmartShape() const { return m_shapeType != customShapeType; }
    // (128, 128) for a parametric shape; the size of the wrapped outlines'
    // bounds for a custom shape (zero without outlines).
    QSizeF size() const;
    // The wrapped (custom) or last generated (parametric) outlines; may be null.
    std::shared_ptr<const GXBezierPathArray> bezierPathArray() const { return m_bezierPathArray; }
    // Custom: bounds of the outlines when made. Parametric: the rectangle
    // last generated for.
    QRectF cachedRect() const { return m_cachedRect; }

    // A parametric shape gives a new shape of the same type; a custom shape
    // a new custom shape wrapping the same array object.
    std::shared_ptr<GXShape> copy() const;

    // "GXShape(0x…)\ntype: <name or general>\nrect: {{x, y}, {w, h}}\n"
    QString description() const;

    // Registers the keyed-archive coder of "GXShape" (values of type
    // std::shared_ptr<GXShape>). registerCore3ArchiveCoders() calls it.
    static void registerArchiveCoder();

private:
    std::shared_ptr<const GXBezierPathArray> m_bezierPathArray;
    qint32 m_shapeType = 0;
    QRectF m_cachedRect;
};

Q_DECLARE_METATYPE(std::shared_ptr<GXShape>)
