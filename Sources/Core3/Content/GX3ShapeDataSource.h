#pragma once

#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Content/GXShape.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// The content of a shape layer: a basic shape (`GXShape`) with two
// parameters. The rounded and squashed rectangles (types 22, 23 and 42)
// allow the layer's envelope warps and are generated afresh at every size
// the outlines are asked for; every other shape, once chosen, becomes the
// editable pen points of the pen-path source it derives from.
class GX3ShapeDataSource : public GX3PenDataSource
{
    Q_OBJECT

public:
    static inline const QString key_shape = QStringLiteral("shape");
    static inline const QString key_shapeParam1 = QStringLiteral("shape param 1");
    static inline const QString key_shapeParam2 = QStringLiteral("shape param 2");

    // The square the pen points of a shape are generated in.
    static constexpr double kShapeSquare = 128.0;

    // No points, no shape, both parameters 0, transformations not allowed.
    explicit GX3ShapeDataSource(QObject* parent = nullptr);
    explicit GX3ShapeDataSource(std::shared_ptr<GXShape> shape, QObject* parent = nullptr);
    ~GX3ShapeDataSource() override;

    qint32 sourceType() const override;
    bool isPlaceholderForBezierPath() const override;

    std::shared_ptr<GXShape> shape() const;
    // Nothing for the shape already held. Otherwise stores it, allows the
    // transformations for the rounded and squashed rectangles, sets both
    // parameters to the type's defaults and regenerates (updateSplineDots).
    void setShape(std::shared_ptr<GXShape> shape);

    double param1() const override;
    double param2() const override;
    // Store the value and regenerate (updateSplineDots).
    void setParam1(double value) override;
    void setParam2(double value) override;
    // A parameter is enabled when it is not compNoParameter.
    bool isParam1Enabled() const override;
    bool isParam2Enabled() const override;

    // Without the transformations: the shape's outline in the 128 × 128
    // square becomes the pen points. In every case the content is
    // invalidated.
    void updateSplineDots();

    // Shapes that allow the transformations: the shape's outlines filling the
    // requested size. Other shapes: the pen points' outlines. Without a shape
    // (or a custom one) the stored outline stays; a source that has none
    // shows the outline of its pen points.
    void updateCache() override;

    // The pen-path dictionary plus "shape" (the type, 0 without a shape),
    // "shape param 1" and "shape param 2".
    QVariantMap serialize() const override;
    // False (logged) only for values of the wrong type or out of range; an
    // archive without pen points reads (a shape that is generated needs none).
    bool deserialize(const QVariantMap& dictionary, double buildVersion) override;

private:
    void setParameters(double param1, double param2);

    std::shared_ptr<GXShape> m_shape;
    double m_param1 = 0.0;
    double m_param2 = 0.0;
};
