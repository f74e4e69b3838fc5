#pragma once

#include "Platform/Foundation/ModelProperty.h"

#include <QColor>
#include <QObject>

// The drop shadow of a 2D style: blur and distance (lengths that grow with
// the layer: stored divided by the effect scale factor) and a direction in
// turns (0 along +y, 0.25 along +x).
//
// Holds what the layer's extents and document resize read and write; it has
// no colour, position, extent or archive of its own.
class GX3ShadowUnit : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3ShadowUnit)
    // Stores and invalidates only when the value changes.
    GX_PROPERTY(bool, isShadow, isShadow, setIsShadow, false, QString(), ModelProperty::InvalidatesCache)
    // Lengths are stored divided by the factor; their setters announce and
    // invalidate on every write.
    GX_PROPERTY_CUSTOM(double, blur, blur, setBlur, 5.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, offset, offset, setOffset, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, azimuth, azimuth, setAzimuth, 0.0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, scaleFactor, scaleFactor, setScaleFactor, 1.0, QString(),
                       ModelProperty::InvalidatesCache)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Off, blur 5, distance 0, direction 0, factor 1, cache invalid.
    explicit GX3ShadowUnit(QObject* parent = nullptr);
    ~GX3ShadowUnit() override;

    // The scaled blur radius; the setter stores it divided by the factor
    // and invalidates.
    double blur() const { return m_blur * m_scaleFactor; }
    void setBlur(double blur);
    // The scaled distance; likewise.
    double offset() const { return m_offset * m_scaleFactor; }
    void setOffset(double offset);
    // Direction in turns; the setter invalidates.
    double azimuth() const { return m_azimuth; }
    void setAzimuth(double azimuth);
    // The direction as an angle counter-clockwise from +x, in [0, 2π): the
    // form of the inspector's circular controls.
    double azimuthInRadiansAsControls() const;

    double scaleFactor() const { return m_scaleFactor; }
    // The scaled lengths change with it, so the shadow redraws.
    void setScaleFactor(double factor);

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    // ---- What the layer's export reads ----
    // The shadow colour, black at 80 % at first; the setter invalidates.
    QColor color() const { return m_color; }
    void setColor(const QColor& color)
    {
        m_color = color;
        setCacheInvalidate();
    }

signals:
    void cacheValidChanged(bool cacheValid);

private:
    // A length divided by the factor; kept as given while the factor is 0.
    double unscaled(double length) const;

    bool m_cacheValid = false;
    QColor m_color = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
};
