#pragma once

#include "Platform/Foundation/ModelProperty.h"

#include <QColor>
#include <QObject>
#include <QRectF>

// The glow of a 2D style: a blurred halo around the content. The blur
// radius grows with the layer (stored divided by the effect scale factor);
// the width does not.
//
// Holds what the layer's extents and document resize read and write; it has
// no colours, tint, blend mode or archive of its own. The canvas layer observes blur and width itself, so their
// setters announce every write, also of an unchanged value.
class GX3GlowUnit : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3GlowUnit)
    // Stores only when the value changes.
    GX_PROPERTY(bool, isGlow, isGlow, setIsGlow, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, blur, blur, setBlur, 5.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, width, width, setWidth, 7.0, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(double, scaleFactor, scaleFactor, setScaleFactor, 1.0, QString(), ModelProperty::NoFlags)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Off, blur 5, width 7, factor 1, cache invalid.
    explicit GX3GlowUnit(QObject* parent = nullptr);
    ~GX3GlowUnit() override;

    // The scaled blur radius; the setter stores it divided by the factor.
    double blur() const { return m_blur * m_scaleFactor; }
    void setBlur(double blur);
    double width() const { return m_width; }
    void setWidth(double width);

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor);

    // The rectangle the glow drawn around `rect` covers: the extent of an
    // opaque rectangle of that size after a Gaussian blur of the scaled
    // radius, centred on `rect`. The width does not enter.
    QRectF extentBound(const QRectF& rect) const;

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    // ---- What the layer's export reads ----
    // The glow colour (orange at first), and the tint that replaces it
    // when isTint (red at first); colour and tint setters invalidate.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);
    bool isTint() const { return m_isTint; }
    void setIsTint(bool tint);
    // Index into GXWorkspace::glowCompositingFilters(); 0 the default.
    qint64 compositeOperationIndex() const { return m_compositeOperationIndex; }
    void setCompositeOperationIndex(qint64 index) { m_compositeOperationIndex = index; }

signals:
    void cacheValidChanged(bool cacheValid);

private:
    bool m_cacheValid = false;
    QColor m_color = QColor::fromRgbF(1.0f, 0.78f, 0.0f, 1.0f);
    QColor m_tintColor = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f);
    bool m_isTint = false;
    qint64 m_compositeOperationIndex = 0;
};
