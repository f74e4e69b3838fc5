#pragma once

#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QColor>
#include <QPointF>

// The drop shadow of a 2D style. The canvas layer shows it with its own
// layer shadow; the unit holds the parameters and draws nothing itself.
//
// The blur and the distance grow with the layer: they are stored divided by
// the effect scale factor and shown multiplied by it. The direction is in
// turns: 0 along +y, 0.25 along +x.
class GX3ShadowUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3ShadowUnit)

public:
    // Black at 80 %.
    static QColor defaultColor();

private:
    // Stores and invalidates only when the value changes.
    GX_PROPERTY(bool, isShadow, isShadow, setIsShadow, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, color, color, setColor, defaultColor(), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, blur, blur, setBlur, 5.0, QString(),
                       ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, offset, offset, setOffset, 0.0, QString(),
                       ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, azimuth, azimuth, setAzimuth, 0.0, QString(),
                       ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY positionChanged)

public:
    static inline const QString unitName = QStringLiteral("shadowUnit");
    // The archive's keys: the colour is keyed-archive data and builds 690
    // and 691 need a conversion, so the reader is written out.
    static inline const QString key_isShadow = QStringLiteral("shadow is shadow");
    static inline const QString key_color = QStringLiteral("shadow color");
    static inline const QString key_blur = QStringLiteral("shadow blur");
    static inline const QString key_distance = QStringLiteral("shadow distance");
    static inline const QString key_angle = QStringLiteral("shadow angle");

    // Off, 80 % black, blur 5, distance 0, direction 0.
    Q_INVOKABLE explicit GX3ShadowUnit(QObject* parent = nullptr);
    ~GX3ShadowUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // The blur radius and the distance as the layer shows them; the setters
    // store them divided by the factor and invalidate.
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

    // The content's rectangle grown on every side by the rounded-up twice
    // blur plus distance.
    QRectF extentBound(const QRectF& rect) const override;

    QVariantMap serialize() const override;
    // Missing flags read as off, numbers as 0 and the colour as white.
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void positionChanged();

protected:
    // The lengths as stored (divided by the factor).
    double storedBlur() const { return m_blur; }
    double storedOffset() const { return m_offset; }
};
