#pragma once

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
    Q_PROPERTY(bool isShadow READ isShadow WRITE setIsShadow NOTIFY isShadowChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(double azimuth READ azimuth WRITE setAzimuth NOTIFY azimuthChanged)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Off, blur 5, distance 0, direction 0, factor 1, cache invalid.
    explicit GX3ShadowUnit(QObject* parent = nullptr);
    ~GX3ShadowUnit() override;

    bool isShadow() const { return m_isShadow; }
    // Stores and invalidates only when the value changes.
    void setIsShadow(bool shadow);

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
    void isShadowChanged();
    void blurChanged();
    void offsetChanged();
    void azimuthChanged();
    void scaleFactorChanged();
    void cacheValidChanged(bool cacheValid);

private:
    // A length divided by the factor; kept as given while the factor is 0.
    double unscaled(double length) const;

    bool m_isShadow = false;
    double m_blur = 5.0;
    double m_offset = 0.0;
    double m_azimuth = 0.0;
    double m_scaleFactor = 1.0;
    bool m_cacheValid = false;
    QColor m_color = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
};
