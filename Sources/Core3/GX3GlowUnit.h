#pragma once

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
    Q_PROPERTY(bool isGlow READ isGlow WRITE setIsGlow NOTIFY isGlowChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Off, blur 5, width 7, factor 1, cache invalid.
    explicit GX3GlowUnit(QObject* parent = nullptr);
    ~GX3GlowUnit() override;

    bool isGlow() const { return m_isGlow; }
    // Stores only when the value changes.
    void setIsGlow(bool glow);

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
    void isGlowChanged();
    void blurChanged();
    void widthChanged();
    void scaleFactorChanged();
    void cacheValidChanged(bool cacheValid);

private:
    bool m_isGlow = false;
    double m_blur = 5.0;
    double m_width = 7.0;
    double m_scaleFactor = 1.0;
    bool m_cacheValid = false;
    QColor m_color = QColor::fromRgbF(1.0f, 0.78f, 0.0f, 1.0f);
    QColor m_tintColor = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 1.0f);
    bool m_isTint = false;
    qint64 m_compositeOperationIndex = 0;
};
