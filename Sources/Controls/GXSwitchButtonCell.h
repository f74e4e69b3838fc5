#pragma once

#include <QRectF>

class GXSwitchButton;
class QPainter;

// The painters of the on/off switch: a horizontal slot filled in the accent
// colour left of a round knob. The switch picks one when it is made
// (GXSwitchButton::cellClass()): drawn shapes in the desktop's palette, or
// the skin pictures "GXSwitchButtonSlotLeft", "…SlotCenterFill",
// "…SlotCenterEmpty", "…SlotRight" and "GXSwitchButtonKnob" (the skinned
// painter draws the shapes while the bundle has no such pictures).
class GXSwitchButtonCellBase
{
public:
    virtual ~GXSwitchButtonCellBase() = default;
    virtual bool isNative() const = 0;
    virtual void draw(QPainter& painter, const GXSwitchButton& view) const = 0;
    // The knob's width in points for a surface of that ratio.
    virtual double knobWidth(qreal ratio, bool pressed) const = 0;
};

class GXNativeSwitchButtonCell : public GXSwitchButtonCellBase
{
public:
    bool isNative() const override { return true; }
    void draw(QPainter& painter, const GXSwitchButton& view) const override;
    double knobWidth(qreal ratio, bool pressed) const override;
};

class GXSwitchButtonCell : public GXSwitchButtonCellBase
{
public:
    bool isNative() const override { return false; }
    void draw(QPainter& painter, const GXSwitchButton& view) const override;
    double knobWidth(qreal ratio, bool pressed) const override;
};
