#pragma once

#include <QRectF>

class GXSlider;
class QPainter;

// The painters of the linear sliders, picked once when a slider is made.
//
// Geometry every painter shares, in the slider's own (flipped) coordinates:
// the track rectangle R is the bounds' width, 6 points high and centred;
// the platform's knob rectangle K is knobWidth() wide, the bounds' height
// high, at x = (value − min) / (max − min) × (width − knobWidth()).
class GXSliderCellBase
{
public:
    virtual ~GXSliderCellBase() = default;
    virtual bool isNative() const = 0;
    virtual double knobWidth(const GXSlider& slider) const;
    virtual void draw(QPainter& painter, const GXSlider& slider) = 0;

    QRectF trackRect(const GXSlider& slider) const;
    QRectF knobRect(const GXSlider& slider) const;
};

// The desktop's slider through QStyle.
class GXNativeSliderCell : public GXSliderCellBase
{
public:
    bool isNative() const override { return true; }
    double knobWidth(const GXSlider& slider) const override;
    void draw(QPainter& painter, const GXSlider& slider) override;
};

// The skinned slider: a three-part track whose part left of the knob shows
// filled ("GX_Slider_L_Filled", "GX_Slider_Filled") and the rest unfilled
// ("GX_Slider", "GX_Slider_R"), and the "GX_Slider_Knob" picture; "_disable"
// pictures and a grey knob while disabled. Without its pictures it draws
// as the desktop does.
class GXSliderCell : public GXNativeSliderCell
{
public:
    bool isNative() const override { return false; }
    double knobWidth(const GXSlider& slider) const override;
    void draw(QPainter& painter, const GXSlider& slider) override;

    // The platform knob is wider than the picture: the picture moves along
    // the track so that it stays inside it.
    static constexpr double platformKnobWidth = 19.0;

    QRectF createBeforeKnobRect(double trackHeight, double knobImageWidth) const;
    QRectF createAfterKnobRect(double trackHeight, double knobImageWidth) const;

    QRectF currentKnobRect() const { return m_currentKnobRect; }
    QRectF barRect() const { return m_barRect; }

protected:
    void drawBar(QPainter& painter, const GXSlider& slider, const QRectF& track);
    void drawKnob(QPainter& painter, const GXSlider& slider, const QRectF& knob);

    QRectF m_currentKnobRect;
    QRectF m_barRect;
};

// The hue slider's painter: a rounded hue gradient track (half opacity when
// disabled), never split at the knob; the desktop's knob in the native
// look, else the skin's knob, untinted.
class GXColorSliderCell : public GXSliderCell
{
public:
    void draw(QPainter& painter, const GXSlider& slider) override;
    double knobWidth(const GXSlider& slider) const override;
};
