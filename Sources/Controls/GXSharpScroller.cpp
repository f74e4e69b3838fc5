/*
 * Draws the application's scroll bars through a proxy over the Fusion style. A skinned style works
 * out its own geometry in subControlRect() and paints pictures into those same rectangles, so what
 * is drawn and what the mouse hits come from one calculation. An unskinned style keeps Fusion's
 * geometry and paints only a lightened knob. Each of the two scroll bar classes shares one style
 * object among its instances, made on first use, and they differ in the lightening and in whether
 * a skin is possible.
 */
#include "Sources/Controls/GXSharpScroller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

QString pictureName(const char* part)
{
    return QStringLiteral("scroll") + QLatin1String(part) + QStringLiteral("Image");
}

// A picture's length along the scroller: its height (the pictures are drawn
// for a vertical scroller and turned for a horizontal one).
double lengthOf(const QString& name)
{
    return ControlSkin::pointSize(ControlSkin::picture(name, 1.0)).height();
}

// Draws a picture made for a vertical scroller into `rect`, turned by −90°
// when the scroller is horizontal so that its top lies at the left.
void drawAlong(QPainter& painter, const QImage& image, const QRectF& rect, bool horizontal)
{
    if (image.isNull() || rect.isEmpty())
        return;
    if (!horizontal) {
        painter.drawImage(rect, image);
        return;
    }
    // The origin moves to the rectangle's bottom left corner, and after the turn the picture's x
    // axis points up and its y axis points right. Width and height therefore swap: a target of 100
    // × 15 is drawn as a picture 15 wide and 100 high.
    painter.save();
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.rotate(-90);
    painter.drawImage(QRectF(0, 0, rect.height(), rect.width()), image);
    painter.restore();
}

// Start cap at its own length, middle stretched, end cap ending at the far
// edge, along the scroller.
void drawThreeAlong(QPainter& painter, const QRectF& rect, bool horizontal, const QImage& start, const QImage& middle,
                    const QImage& end)
{
    const double length = horizontal ? rect.width() : rect.height();
    // Half the length limits each cap so that the two can't overlap. With caps of 8 on a knob 10
    // long, both shrink to 5 and the middle becomes empty, which drawAlong() skips.
    const double startLength = std::min(ControlSkin::pointSize(start).height(), length / 2);
    const double endLength = std::min(ControlSkin::pointSize(end).height(), length / 2);
    auto segment = [&](double from, double to) {
        return horizontal ? QRectF(rect.x() + from, rect.y(), to - from, rect.height())
                          : QRectF(rect.x(), rect.y() + from, rect.width(), to - from);
    };
    drawAlong(painter, start, segment(0, startLength), horizontal);
    drawAlong(painter, middle, segment(startLength, length - endLength), horizontal);
    drawAlong(painter, end, segment(length - endLength, length), horizontal);
}

} // namespace

GXScrollerStyle::GXScrollerStyle(double lightening, bool skinned)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_lightening(lightening), m_skinned(skinned)
{
}

bool GXScrollerStyle::scrollSingleButton()
{
    // Read from the defaults on each call, so a changed setting shows at the next layout or paint.
    // Single puts one arrow at each end; other values, or none, put both arrows together at the
    // far end.
    return GXWorkspace::userDefaults().stringForKey(QStringLiteral("AppleScrollBarVariant")) == QLatin1String("Single");
}

QRect GXScrollerStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                      const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !m_skinned || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect r = bar->rect;
    const int length = horizontal ? r.width() : r.height();
    const int thickness = horizontal ? r.height() : r.width();
    // A third of the length limits the buttons and the start cap, so they still fit on a short
    // bar. At length 30 and thickness 15 each button shrinks to 10.
    const int button = std::min(thickness, length / 3);
    const bool single = scrollSingleButton();
    const int startCap = single ? 0 : std::min<int>(qRound(lengthOf(pictureName("BackL"))), length / 3);
    int grooveStart = single ? button : startCap;
    // For length 200 and thickness 15 with separate arrows the groove runs from 15 to 185. With
    // paired arrows it ends at 170 and starts after the cap, for example at 8.
    int grooveEnd = single ? length - button : length - 2 * button;
    grooveEnd = std::max(grooveStart, grooveEnd);
    auto along = [&](int from, int to) {
        return horizontal ? QRect(r.x() + from, r.y(), to - from, thickness)
                          : QRect(r.x(), r.y() + from, thickness, to - from);
    };
    const int groove = grooveEnd - grooveStart;
    const int range = bar->maximum - bar->minimum;
    int sliderLength = groove;
    if (range > 0) {
        // The knob takes the page's share of the whole content: a groove of 162, a range of 100
        // and a page step of 50 give 162 × 50 / 150 = 54. The product is formed in 64 bits so that
        // large page steps don't overflow it.
        sliderLength = static_cast<int>(static_cast<qint64>(groove) * bar->pageStep / (range + bar->pageStep));
        // The minimum is itself limited to the groove, because std::clamp needs its lower bound
        // not to exceed the upper one.
        sliderLength = std::clamp(sliderLength, std::min(groove, pixelMetric(PM_ScrollBarSliderMin, bar, widget)), groove);
    }
    // Only the groove left over by the knob is travel. In the example that is 108, so a position
    // halfway through the range puts the knob at 8 + 54 = 62. With an empty range the knob fills
    // the groove and stays at its start.
    const int sliderStart = grooveStart + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                                  groove - sliderLength, bar->upsideDown);
    switch (sub) {
    case SC_ScrollBarSubLine:
        // Paired arrows lie side by side at the far end, the one for stepping back first: 170 to
        // 185, then 185 to 200 in the example.
        return single ? along(0, button) : along(length - 2 * button, length - button);
    case SC_ScrollBarAddLine:
        return along(length - button, length);
    case SC_ScrollBarGroove:
        return along(grooveStart, grooveEnd);
    case SC_ScrollBarSlider:
        return along(sliderStart, sliderStart + sliderLength);
    case SC_ScrollBarSubPage:
        return along(grooveStart, sliderStart);
    case SC_ScrollBarAddPage:
        return along(sliderStart + sliderLength, grooveEnd);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void GXScrollerStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (m_skinned)
        drawSkinned(*bar, *painter, widget);
    else
        drawNativeKnob(*bar, *painter, widget);
}

void GXScrollerStyle::drawNativeKnob(const QStyleOptionSlider& option, QPainter& painter, const QWidget* widget) const
{
    // The knob is drawn alone on a layer, so that the white laid over it in
    // source-atop lightens the knob's pixels and nothing else.
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QRect bounds = option.rect;
    // The layer is sized in device pixels, so the knob stays sharp on dense screens; an empty bar
    // gives a null image and draws nothing.
    QImage layer((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.translate(-bounds.topLeft());
        QStyleOptionSlider knobOnly = option;
        knobOnly.subControls = SC_ScrollBarSlider;
        // Fusion may paint more than the requested knob, so the clip keeps everything outside the
        // knob's rectangle transparent.
        layerPainter.setClipRect(QProxyStyle::subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget));
        QProxyStyle::drawComplexControl(CC_ScrollBar, &knobOnly, &layerPainter, widget);
        layerPainter.setClipping(false);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // At a lightening of 0.45 an opaque grey of 100 becomes about 170, while transparent
        // pixels stay transparent.
        layerPainter.fillRect(bounds, QColor::fromRgbF(1, 1, 1, m_lightening));
    }
    painter.drawImage(bounds.topLeft(), layer);
}

void GXScrollerStyle::drawSkinned(const QStyleOptionSlider& option, QPainter& painter, const QWidget* widget) const
{
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const bool horizontal = option.orientation == Qt::Horizontal;
    const bool single = scrollSingleButton();
    auto picture = [ratio](const char* part) { return ControlSkin::picture(pictureName(part), ratio); };
    const QRect groove = subControlRect(CC_ScrollBar, &option, SC_ScrollBarGroove, widget);

    // Track.
    const QImage back = picture("BackM");
    if (groove.isEmpty() || back.isNull())
        painter.fillRect(option.rect, ColorAdditions::sharpBackgroundViewColor());
    else
        drawAlong(painter, back, groove, horizontal);

    // Arrows, in copy mode.
    const bool sunken = option.state & State_Sunken;
    // Qt also reports a merely hovered part as active, so the sunken state is needed to tell a
    // press.
    const bool addPressed = sunken && (option.activeSubControls & SC_ScrollBarAddLine);
    const bool subPressed = sunken && (option.activeSubControls & SC_ScrollBarSubLine);
    const QRect addRect = subControlRect(CC_ScrollBar, &option, SC_ScrollBarAddLine, widget);
    const QRect subRect = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSubLine, widget);
    painter.save();
    // Source mode replaces the track under the arrows, transparent pixels included, instead of
    // blending with it. The restore below brings back normal blending, which the knob needs.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (single) {
        drawAlong(painter, picture(subPressed ? "SButtonSel" : "SButton"), subRect, horizontal);
        drawAlong(painter, picture(addPressed ? "SButtonSel" : "SButton"), addRect, horizontal);
    } else {
        const QImage startCap = picture("BackL");
        const double capLength = ControlSkin::pointSize(startCap).height();
        const QRectF cap = horizontal ? QRectF(option.rect.x(), option.rect.y(), capLength, option.rect.height())
                                      : QRectF(option.rect.x(), option.rect.y(), option.rect.width(), capLength);
        drawAlong(painter, startCap, cap, horizontal);
        drawAlong(painter, picture(addPressed ? "RButtonSel" : "RButton"), addRect, horizontal);
        drawAlong(painter, picture(subPressed ? "LButtonSel" : "LButton"), subRect, horizontal);
    }
    painter.restore();

    // Knob, kept clear of the track's ends.
    QRectF knob = subControlRect(CC_ScrollBar, &option, SC_ScrollBarSlider, widget);
    // The inset affects painting only: a knob from 62 to 116 is drawn from 65 with paired arrows,
    // yet still answers the mouse from 62.
    if (horizontal)
        knob.adjust(single ? 2 : 3, 0, 0, 0);
    else
        knob.adjust(1, single ? 2 : 3, 0, 0);
    // Without a widget the window can't be asked, so the plain knob is used.
    const bool keyWindow = widget && widget->isActiveWindow();
    drawThreeAlong(painter, knob, horizontal, picture(keyWindow ? "KnobBlueL" : "KnobL"),
                   picture(keyWindow ? "KnobBlueM" : "KnobM"), picture(keyWindow ? "KnobBlueR" : "KnobR"));
}

// ---- Scroll bars --------------------------------------------------------------------------

GXSharpScroller::GXSharpScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    // A widget doesn't own the style set on it, which is why one object can serve many bars.
    setStyle(scrollerStyle());
}

bool GXSharpScroller::isCompatibleWithOverlayScrollers(const QMetaObject* asker)
{
    // Compares the exact meta object, so a subclass with its own meta object gets false.
    return asker == &staticMetaObject;
}

GXScrollerStyle* GXSharpScroller::scrollerStyle()
{
    // The choice between skin and native knob is made at the first call and holds for the rest of
    // the process. The lightening of 0.45 matters only for the native knob, as drawSkinned()
    // doesn't use it.
    static GXScrollerStyle* style = new GXScrollerStyle(0.45, !GXWorkspace::isNativeControls());
    return style;
}

GXScroller::GXScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    setStyle(scrollerStyle());
}

bool GXScroller::isCompatibleWithOverlayScrollers(const QMetaObject* asker)
{
    return asker == &staticMetaObject;
}

GXScrollerStyle* GXScroller::scrollerStyle()
{
    // No track and no skin: only the knob, lightened more strongly.
    static GXScrollerStyle* style = new GXScrollerStyle(0.75, false);
    return style;
}
