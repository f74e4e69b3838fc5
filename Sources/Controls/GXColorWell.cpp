/*
 * Two clickable swatch widgets share one painter, drawWell, and differ in how they edit. The
 * colour well takes over the shared colour panel when activated and hears picks until it is
 * deactivated or another client takes the panel. Code, a panel pick or a drop can change its
 * colour: each emits colorChanged if the colour differs, and the last two also emit action. The
 * gradient well stores a variant and reports clicks and keys through action, leaving its selection
 * unchanged.
 */
#include "Sources/Controls/GXColorWell.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <vector>

namespace {

// Every well of the process, for exclusive activation.
std::vector<QPointer<GXColorWell>>& allWells()
{
    static std::vector<QPointer<GXColorWell>> wells;
    return wells;
}

// The state one paint pass needs, copied from the widget so that both wells can use the same
// drawing code.
struct WellLook
{
    double inset = 0;
    bool selected = false;
    QColor selectedColor;
    bool enabled = true;
    bool active = false;
    QColor activeColor;
    // The gradient well's side columns run the full swatch height.
    bool fullHeightSides = false;
};

// The flat well in y-up coordinates: selection backdrop, content colour,
// the swatch (drawn by `content`), disabled grey, then the active frame or
// the bevel.
void drawWell(QPainter& painter, const QSizeF& bounds, const WellLook& look,
              const std::function<void(const QRectF&)>& content)
{
    // The inset is taken off all four sides: bounds of 44 by 24 with an inset of 4 give a swatch
    // at (4, 4), 36 wide and 16 high. The selection backdrop shows in that margin.
    const double i = look.inset;
    const QRectF swatch(i, i, bounds.width() - 2 * i, bounds.height() - 2 * i);
    painter.save();
    ControlSkin::flipToYUp(painter, bounds.height());
    // Columns of a point and a half cover whole device pixels at ratio 2 and
    // blend at ratio 1.
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (look.selected) {
        QPainterPath backdrop;
        backdrop.addRoundedRect(QRectF(QPointF(0, 0), bounds), 6.0, 6.0);
        painter.fillPath(backdrop, look.selectedColor);
    }
    // Source mode replaces the backdrop under the swatch instead of blending with it, so a
    // translucent colour drawn by content mixes with the content colour and not with the selection
    // colour.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(swatch, ColorAdditions::sharpContentViewColor());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    content(swatch);
    // The opaque grey replaces whatever content drew, so a disabled well hides its colour; the
    // frame or bevel still goes on top.
    if (!look.enabled) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(swatch, QColor::fromRgbF(0.5, 0.5, 0.5));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A pen one point wide is centred on its path, so the half-point offset keeps the frame inside
    // the swatch: from x 4 and width 36 the path runs 4.5 to 39.5 and the stroke covers 4 to 40.
    // This branch returns early and needs its own restore.
    if (look.active) {
        painter.setPen(QPen(look.activeColor, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(i + 0.5, i + 0.5, swatch.width() - 1, swatch.height() - 1));
        painter.restore();
        return;
    }
    const double w = swatch.width();
    const double h = swatch.height();
    // With y pointing up, this light line is the bottom edge and the dark one at i + h - 1 is the
    // top.
    painter.fillRect(QRectF(i, i, w, 1), QColor::fromRgbF(1, 1, 1, 0.2));
    if (look.fullHeightSides) {
        painter.fillRect(QRectF(i, i, 1.5, h), QColor::fromRgbF(0.2, 0.2, 0.2, 0.2));
        painter.fillRect(QRectF(i + w - 1, i, 1, h), QColor::fromRgbF(0.2, 0.2, 0.2, 0.2));
    } else {
        // The shorter sides stop a point from the top and bottom lines, so the translucent corners
        // are not painted twice.
        painter.fillRect(QRectF(i, i + 1, 1.5, h - 2), QColor::fromRgbF(0.2, 0.2, 0.2, 0.2));
        painter.fillRect(QRectF(i + w - 1, i + 1, 1, h - 2), QColor::fromRgbF(0.2, 0.2, 0.2, 0.2));
    }
    painter.fillRect(QRectF(i, i + h - 1, w, 1), QColor::fromRgbF(0, 0, 0, 0.2));
    painter.restore();
}

// Auto-repeat is refused so that holding the key down triggers the well once instead of flipping
// it back and forth.
bool isActivationKey(const QKeyEvent* event)
{
    const int key = event->key();
    return !event->isAutoRepeat() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

} // namespace

// ---- GXColorWell ----------------------------------------------------------------------------

GXColorWell::GXColorWell(QWidget* parent, Origin origin)
    : QWidget(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    allWells().emplace_back(this);
    // These wells start selected without being active, and they also deactivate on the
    // notification. The observer captures this, so the destructor has to remove it.
    if (origin == Origin::InterfaceFile) {
        setAcceptDrops(true);
        m_selected = true;
        NotificationCenter::defaultCenter().addObserver(deactivateAllColorWellsNotification, this,
                                                        [this](const Notification&) { deactivate(); });
    }
}

GXColorWell::~GXColorWell()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    if (GXColorPanel::client() == this)
        GXColorPanel::setClient(nullptr, QColor());
    auto& wells = allWells();
    // The sweep also drops entries whose well is already gone.
    std::erase_if(wells, [this](const QPointer<GXColorWell>& well) { return well.isNull() || well == this; });
}

QColor GXColorWell::color() const
{
    return m_color.toRgb();
}

void GXColorWell::setColor(const QColor& color)
{
    // Both sides are compared as RGB because QColor treats equal colours in different specs as
    // unequal. Invalid colours are ignored.
    if (!color.isValid() || color.toRgb() == m_color.toRgb())
        return;
    m_color = color.toRgb();
    update();
    // The panel is updated under its settingColor flag, so this change does not come back through
    // colorChangedByPanel.
    if (m_active)
        GXColorPanel::updateClientColor(this, m_color);
    emit colorChanged(m_color);
}

// The panel calls this slot by its name as a string, so renaming it would break the call without a
// compile error.
void GXColorWell::colorChangedByPanel(const QColor& color)
{
    if (!m_active)
        return;
    const QColor before = m_color;
    m_color = color.toRgb();
    if (m_color == before)
        return;
    update();
    emit colorChanged(m_color);
    emit action();
}

// The action, if enabled, goes out before the well is marked active and before the panel changes
// client. Without exclusive, other wells keep their active flag, but the panel then sends its
// picks to this one alone.
void GXColorWell::activate(bool exclusive)
{
    // A gradient stop editor that held the panel must stop applying its colours.
    GXColorPanel::setDelegate(nullptr);
    setSelected(true);
    if (m_sendActionOnActivate)
        emit action();
    if (exclusive) {
        for (const QPointer<GXColorWell>& well : allWells()) {
            if (well && well != this && well->isActive())
                well->deactivate();
        }
    }
    m_active = true;
    GXColorPanel::setClient(this, m_color);
    update();
}

// Selection is cleared even for an inactive well, since a well can be selected without being
// active.
void GXColorWell::deactivate()
{
    setSelected(false);
    if (!m_active)
        return;
    m_active = false;
    // Another well may have become the client meanwhile; releasing the panel unconditionally would
    // cut that one off. A null client leaves an open panel open.
    if (GXColorPanel::client() == this)
        GXColorPanel::setClient(nullptr, QColor());
    update();
}

void GXColorWell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void GXColorWell::toggleActivation()
{
    if (m_active)
        deactivate();
    else
        activate(true);
}

void GXColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WellLook look;
    look.inset = m_colorSwatchInset;
    look.selected = m_selected;
    look.selectedColor = GXEnvironment::isDarkAppearance() ? QColor::fromRgbF(0.35, 0.35, 0.35)
                                                           : ColorAdditions::sharpBackgroundViewColor();
    look.enabled = isEnabled();
    look.active = m_active;
    look.activeColor = ColorAdditions::accentColor();
    const QColor colour = m_color;
    drawWell(painter, QSizeF(size()), look, [&](const QRectF& swatch) { painter.fillRect(swatch, colour); });
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 6.0);
}

void GXColorWell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

// Qt sends the release to the widget that got the press, even when the pointer has left it, so
// releasing outside cancels the click.
void GXColorWell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        toggleActivation();
}

void GXColorWell::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(event)) {
        toggleActivation();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The base class schedules the repaint that shows or removes the disabled grey.
void GXColorWell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}

void GXColorWell::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasColor())
        event->acceptProposedAction();
}

void GXColorWell::dropEvent(QDropEvent* event)
{
    const QColor dropped = qvariant_cast<QColor>(event->mimeData()->colorData());
    if (!dropped.isValid())
        return;
    event->acceptProposedAction();
    // setColor emits only colorChanged, so the drop adds action itself, and just when the colour
    // really changed.
    const QColor before = m_color;
    setColor(dropped);
    if (m_color != before)
        emit action();
}

// ---- GXGradientWell -------------------------------------------------------------------------

GXGradientWell::GXGradientWell(QWidget* parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
}

// Unlike setColor, this signals even for an equal value, so a slot that sets the value again
// unconditionally would recurse.
void GXGradientWell::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    update();
    emit objectValueChanged();
}

// The argument has no effect: neither the colour panel nor other wells are touched.
void GXGradientWell::activate(bool)
{
    setSelected(true);
}

void GXGradientWell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void GXGradientWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WellLook look;
    look.inset = m_colorSwatchInset;
    look.selected = m_selected;
    look.selectedColor = QColor::fromRgbF(0.35, 0.35, 0.35);
    look.enabled = isEnabled();
    // Selection doubles as the active state, so a selected gradient well shows the frame in place
    // of the bevel.
    look.active = m_selected;
    look.activeColor = QColor::fromRgbF(0.12, 0.63, 0.99);
    look.fullHeightSides = true;
    const QVariant value = m_objectValue;
    drawWell(painter, QSizeF(size()), look, [&](const QRectF& swatch) {
        // canConvert also accepts types with a registered conversion; the second test admits only
        // a stored Gradient. Anything else leaves the plain content colour.
        if (value.canConvert<Gradient>() && value.metaType() == QMetaType::fromType<Gradient>())
            value.value<Gradient>().drawInRect(painter, swatch, 0.0);
    });
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 6.0);
}

void GXGradientWell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void GXGradientWell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        emit action();
}

void GXGradientWell::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(event)) {
        emit action();
        return;
    }
    QWidget::keyPressEvent(event);
}
