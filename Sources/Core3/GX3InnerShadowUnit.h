#pragma once

#include "Sources/Core3/GX3Unit2D.h"

#include <QColor>
#include <QPointF>

#include <memory>

class CIFilter;

// The inner shadow of a 2D style: a shadow cast inside the content, shown
// by a sibling layer in front of the canvas layer through the inner shadow
// filter. The unit holds the parameters and draws nothing itself.
//
// It carries the drop shadow's parameters (colour, blur and distance,
// which grow with the layer and are stored divided by the effect scale
// factor, direction in turns: 0 along +y, 0.25 along +x, the on flag) and
// adds the band's width, its own on flag and the compositing mode index of
// its layer. The last three are plain: the canvas layer observes them.
class GX3InnerShadowUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3InnerShadowUnit)

public:
    // Black at 80 %.
    static QColor defaultColor();

private:
    GX_PROPERTY(bool, isShadow, isShadow, setIsShadow, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, color, color, setColor, defaultColor(), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, blur, blur, setBlur, 5.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, offset, offset, setOffset, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, azimuth, azimuth, setAzimuth, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY(bool, isInnerShadow, isInnerShadow, setIsInnerShadow, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, width, width, setWidth, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY(qint32, compositeOperationIndex, compositeOperationIndex, setCompositeOperationIndex, 0, QString(),
                ModelProperty::NoFlags)
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)

public:
    static inline const QString unitName = QStringLiteral("innerShadowUnit");
    static inline const QString key_isShadow = QStringLiteral("shadow is shadow");
    static inline const QString key_color = QStringLiteral("shadow color");
    static inline const QString key_blur = QStringLiteral("shadow blur");
    static inline const QString key_distance = QStringLiteral("shadow distance");
    static inline const QString key_angle = QStringLiteral("shadow angle");
    static inline const QString key_isInnerShadow = QStringLiteral("is inner shadow");
    static inline const QString key_width = QStringLiteral("width");
    static inline const QString key_compositeOperation = QStringLiteral("composite operation");

    Q_INVOKABLE explicit GX3InnerShadowUnit(QObject* parent = nullptr);
    ~GX3InnerShadowUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // The blur radius and the distance as the layer shows them (stored
    // divided by the factor); the setters invalidate.
    double blur() const { return m_blur * scaleFactor(); }
    void setBlur(double blur);
    double offset() const { return m_offset * scaleFactor(); }
    // Also announces "position".
    void setOffset(double offset);
    // Turns; also announces "position"; invalidates.
    double azimuth() const { return m_azimuth; }
    void setAzimuth(double azimuth);

    // The offset as a point: (sin 2πa, cos 2πa) times the scaled distance.
    QPointF position() const;
    // Direction and distance of the point; invalidates.
    void setPosition(const QPointF& position);
    // The direction counter-clockwise from +x in [0, 2π): the circular
    // controls' form.
    double azimuthInRadiansAsControls() const;

    // The scaled lengths follow the factor: the shadow redraws.
    void setScaleFactor(double factor) override;

    // The content's rectangle grown by what the filter's blur adds to a
    // rectangle widened by the band (the engine's Gaussian growth) and by
    // the stored distance.
    QRectF extentBound(const QRectF& rect) const override;

    // The inner shadow filter of the unit's layer, fed with the width, the
    // scaled blur and distance, the colour and the direction as the filter
    // takes it (2π × (−0.25 − azimuth)). The caller sets the input image.
    std::shared_ptr<CIFilter> makeInnerShadowFilter() const;

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void positionChanged();

private:
    // A length divided by the factor; kept as given while the factor is 0
    // or not a number.
    double unscaled(double length) const;
};
