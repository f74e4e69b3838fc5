#pragma once

#include <QProxyStyle>
#include <QScrollBar>

// The look of the application's scroll bars, given through a proxy of the
// desktop's style. In the native look the desktop's knob is lightened with
// white (source-atop, on the knob's own pixels only) and no track is drawn;
// in the skinned look knob, track and arrows come from the "scroll…Image"
// pictures, with the arrows laid out as the setting "AppleScrollBarVariant"
// says ("Single": one arrow at each end; otherwise both at the far end).
class GXScrollerStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // `lightening`: the alpha of the white laid over the native knob.
    GXScrollerStyle(double lightening, bool skinned);

    double lightening() const { return m_lightening; }
    bool isSkinned() const { return m_skinned; }

    // The setting "AppleScrollBarVariant" is "Single".
    static bool scrollSingleButton();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;

private:
    void drawSkinned(const QStyleOptionSlider& option, QPainter& painter, const QWidget* widget) const;
    void drawNativeKnob(const QStyleOptionSlider& option, QPainter& painter, const QWidget* widget) const;

    double m_lightening;
    bool m_skinned;
};

// The scroll bar that the application's scroll view installs.
class GXSharpScroller : public QScrollBar
{
    Q_OBJECT
public:
    explicit GXSharpScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool isHorizontal() const { return width() > height(); }
    // Only the class itself runs under overlay scroll bars; a subclass gets
    // legacy ones.
    static bool isCompatibleWithOverlayScrollers(const QMetaObject* asker);
    // The style the class draws with (shared by every instance).
    static GXScrollerStyle* scrollerStyle();
};

// The plainer scroll bar of interface files: the knob lightened more
// strongly, never a track.
class GXScroller : public QScrollBar
{
    Q_OBJECT
public:
    explicit GXScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    static bool isCompatibleWithOverlayScrollers(const QMetaObject* asker);
    static GXScrollerStyle* scrollerStyle();
};
