#pragma once

#include "Sources/Core3/Style2D/GX3ShadowUnit.h"

#include <memory>

class CIFilter;

// The inner shadow of a 2D style: a shadow cast inside the content, shown
// by a sibling layer in front of the canvas layer through the inner shadow
// filter. The unit holds the parameters and draws nothing itself.
//
// It carries the drop shadow's parameters (colour, scaled blur and
// distance, direction, the drop shadow's own flag) and adds the band's
// width, its own on flag and the compositing mode index of its layer. The
// last three are plain: the canvas layer observes them.
class GX3InnerShadowUnit : public GX3ShadowUnit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3InnerShadowUnit)
    GX_PROPERTY(bool, isInnerShadow, isInnerShadow, setIsInnerShadow, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(double, width, width, setWidth, 0.0, QString(), ModelProperty::Animatable)
    GX_PROPERTY(qint32, compositeOperationIndex, compositeOperationIndex, setCompositeOperationIndex, 0, QString(),
                ModelProperty::NoFlags)

public:
    static inline const QString unitName = QStringLiteral("innerShadowUnit");
    static inline const QString key_isInnerShadow = QStringLiteral("is inner shadow");
    static inline const QString key_width = QStringLiteral("width");
    static inline const QString key_compositeOperation = QStringLiteral("composite operation");

    Q_INVOKABLE explicit GX3InnerShadowUnit(QObject* parent = nullptr);
    ~GX3InnerShadowUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    // The content's rectangle grown by what the blur adds to a rectangle
    // widened by the band (the stored radius, the engine's growth rule)
    // and by the stored distance.
    QRectF extentBound(const QRectF& rect) const override;

    // The inner shadow filter of the unit's layer, fed with the width, the
    // scaled blur and distance, the colour and the direction as the filter
    // takes it (2π × (−0.25 − azimuth)). The caller sets the input image.
    std::shared_ptr<CIFilter> makeInnerShadowFilter() const;

    // The drop shadow's archive plus the flag, the width and the mode.
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;
};
