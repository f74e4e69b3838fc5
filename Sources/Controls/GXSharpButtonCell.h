#pragma once

#include <QRectF>

class QAbstractButton;
class QPainter;

// The painters of the application's push buttons and check boxes. A button
// picks its painter once, when it is made (its class's cellClass()): the
// desktop's own drawing through QStyle, or the application's flat skin.
class GXButtonCell
{
public:
    virtual ~GXButtonCell() = default;
    virtual bool isNative() const = 0;
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const = 0;
};

// A push button through the desktop's style (rounded bezel, our palette).
class GXNativeButtonCell : public GXButtonCell
{
public:
    bool isNative() const override { return true; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;
};

// A check box through the desktop's style.
class GXNativeCheckBoxCell : public GXButtonCell
{
public:
    bool isNative() const override { return true; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;
};

// The skinned push button: the three-part "GXButton" pictures, tinted with
// the accent colour while a toggle button is on and darkened while pressed;
// the "_Dis" pictures, untinted, while disabled.
class GXSharpButtonCell : public GXButtonCell
{
public:
    bool isNative() const override { return false; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;

    // Title in 13 points instead of 11, white when enabled, 2 points higher.
    bool bigFontSize = false;
    // No bezel pictures; a left image sits 1 point from the edge instead of 8.
    bool borderless = false;
    // Whether the button shows its on state in the accent colour.
    bool toggleType = false;
    // 0 left, 2 centre (the platform's alignments).
    int alignment = 2;
    // 0 no image, 2 image left, 3 image right (others: the frame as it is).
    int imagePosition = 0;
};

// The skinned check box: the "GX_checkbox" pictures and a caption whose
// colour is the control's; disabled captions in grey.
class GXSharpCheckButtonCell : public GXButtonCell
{
public:
    bool isNative() const override { return false; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;
};

// A radio button through the desktop's style.
class GXNativeRadioButtonCell : public GXButtonCell
{
public:
    bool isNative() const override { return true; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;
};

// The skinned radio button: "GX_radio_on" while on, else "GX_radio_off", and
// an 11-point caption centred on the frame's height.
class GXSharpRadioButtonCell : public GXButtonCell
{
public:
    bool isNative() const override { return false; }
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QAbstractButton& view) const override;
};
