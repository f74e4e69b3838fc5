#pragma once

#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QColor>
#include <QPointF>

// The colour and gradient fill of a 2D layer: one solid colour (type 0) or
// a gradient, linear (1, reversed 9), radial (2, reversed 7) or oval (3,
// reversed 8). Types 4 to 6 produce nothing. As a Core Image image for the
// screen and raster export (one kernel pass per pair of neighbouring stops,
// interpolating the sRGB-encoded colours as the gradient stand-in does) and
// as vectors for vector export.
//
// The angle turns clockwise from the +x axis in model coordinates (y up):
// at 0 location 0 lies on the left edge, at -90 (the default) at the bottom.
// The offset moves a radial centre, in percent of half the fill's size.
class GX3GradientUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3GradientUnit)

public:
    // Light grey: white 0.6640625, opaque.
    static QColor defaultColor();
    // The shared black-to-white gradient.
    static Gradient defaultGradient();

private:
    GX_PROPERTY(qint32, type, type, setType, 0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, color, color, setColor, defaultColor(), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(double, angle, angle, setAngle, -90.0, QString(),
                ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    GX_PROPERTY(QPointF, offset, offset, setOffset, QPointF(), QString(),
                ModelProperty::Animatable | ModelProperty::InvalidatesCache)
    // Stored and settable; neither archived nor used in rendering.
    GX_PROPERTY(qint32, compositeMode, compositeMode, setCompositeMode, 5, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(Gradient, gradient, gradient, setGradient, defaultGradient(), QString(),
                ModelProperty::InvalidatesCache)
    Q_PROPERTY(bool isGradient READ isGradient WRITE setIsGradient NOTIFY typeChanged)

public:
    static inline const QString unitName = QStringLiteral("gradientUnit");
    // The archive's own keys: their values need encodings (keyed-archive
    // data, point strings) and readers of their own, so they are written
    // here rather than generically.
    static inline const QString key_fillColor = QStringLiteral("fill color");
    static inline const QString key_gradientType = QStringLiteral("gradient type");
    static inline const QString key_gradientControl = QStringLiteral("gradient control");
    static inline const QString key_gradientOffset = QStringLiteral("gradient offset");
    static inline const QString key_gradientAngle = QStringLiteral("gradient angle");
    // The keys of archives before the stops were kept as a gradient.
    static inline const QString key_oldColor1 = QStringLiteral("gradient color 1");
    static inline const QString key_oldColor2 = QStringLiteral("gradient color 2");
    static inline const QString key_oldColor12 = QStringLiteral("gradient color 12");
    static inline const QString key_oldIsColor12 = QStringLiteral("gradient is color 12");
    static inline const QString key_oldMidpoint = QStringLiteral("gradient midpoint");

    enum Type : qint32 {
        Solid = 0,
        Linear = 1,
        Radial = 2,
        Oval = 3,
        RadialReversed = 7,
        OvalReversed = 8,
        LinearReversed = 9,
    };

    // Light grey (white 0.6640625) with the black-to-white gradient stored.
    Q_INVOKABLE explicit GX3GradientUnit(QObject* parent = nullptr);
    ~GX3GradientUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    bool isGradient() const { return m_type != Solid; }
    void setIsGradient(bool isGradient) { setType(isGradient ? Linear : Solid); }
    // Stores both without invalidating or notifying: the style swaps in
    // its colourise colour while composing and restores the unit after.
    void setTypeAndColor(qint32 type, const QColor& color);

    // The fill for content at `rect` (points, in the canvas layer's
    // coordinates) at `scale` pixels per point, shaped by the flat content
    // image's alpha; white shaped so for a depth map. Empty without a flat
    // image or for types 4 to 6.
    CIImage ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap,
                           bool isExport) const;
    // The gradient over the pixel rectangle; empty for the solid type and
    // types 4 to 6. A gradient of one stop is transparent.
    CIImage setupCIGradientForRect(const QRectF& rect) const;

    // Vector drawing of the fill, cut by the content (its picture's alpha,
    // or its outlines), into the painter's model coordinates.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect) const;
    // The colour or gradient over the rectangle.
    void drawGradientWithRect(QPainter& painter, const QRectF& rect) const;

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    static bool isOldVersion(const QVariantMap& dict);
    static Gradient gradientFromOldSerialization(const QVariantMap& dict);
    // The stored gradient, or its reverse for the reversed types.
    Gradient drawnGradient() const;
};
