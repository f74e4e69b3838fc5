#pragma once

#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QColor>

class QPainter;

// The glow of a 2D style: a blurred halo around the content, shown by a
// sibling layer behind the canvas layer through the glow filter. The unit
// holds the parameters and draws nothing itself.
//
// The blur radius grows with the layer (stored divided by the effect scale
// factor); the width does not. The canvas layer observes the flag, the
// blur, the width and the mode itself, so those setters are plain; the
// blur and width setters announce every write, also of an unchanged value,
// so that writing them again redraws the glow. Colours and the tint
// invalidate.
class GX3GlowUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3GlowUnit)

public:
    // Orange (1, 0.78, 0).
    static QColor defaultColor();
    // Red.
    static QColor defaultTintColor();

private:
    // Stores only when the value changes.
    GX_PROPERTY(bool, isGlow, isGlow, setIsGlow, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(QColor, color, color, setColor, defaultColor(), QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(double, blur, blur, setBlur, 5.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY_CUSTOM(double, width, width, setWidth, 7.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY(bool, isTint, isTint, setIsTint, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, tintColor, tintColor, setTintColor, defaultTintColor(), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, compositeOperationIndex, compositeOperationIndex, setCompositeOperationIndex, 0, QString(),
                ModelProperty::NoFlags)

public:
    static inline const QString unitName = QStringLiteral("glowUnit");
    // The archive's keys: colours are keyed-archive data and old builds
    // need conversions, so the reader is written out.
    static inline const QString key_isGlow = QStringLiteral("isGlow");
    static inline const QString key_color = QStringLiteral("glow color");
    static inline const QString key_blur = QStringLiteral("glow blur");
    static inline const QString key_width = QStringLiteral("glow width");
    static inline const QString key_isTint = QStringLiteral("glow is tint");
    static inline const QString key_tintColor = QStringLiteral("glow tint color");
    static inline const QString key_compositeOperation = QStringLiteral("glow composite operation");

    // Off, orange, blur 5, width 7, tint off, tint red.
    Q_INVOKABLE explicit GX3GlowUnit(QObject* parent = nullptr);
    ~GX3GlowUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // The scaled blur radius; the setter stores it divided by the factor.
    double blur() const { return m_blur * scaleFactor(); }
    void setBlur(double blur);
    double width() const { return m_width; }
    void setWidth(double width);

    // The blur follows the factor; observers of "blur" hear of it.
    void setScaleFactor(double factor) override;

    // The rectangle the glow drawn around `rect` covers: grown by the
    // engine's blur of the scaled radius. The width does not enter.
    QRectF extentBound(const QRectF& rect) const override;
    // The glow is not part of vector drawing: nothing.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect) const;

    QVariantMap serialize() const override;
    // Missing flags read as off, numbers as 0, colours as white.
    bool deserialize(const QVariantMap& dict, double buildVersion) override;
};
