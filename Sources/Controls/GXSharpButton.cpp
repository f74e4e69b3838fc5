/*
 * Wraps one painter cell, made in the constructor and never exchanged afterwards, in a clickable
 * widget. The widget keeps geometry, keys and change signals, while paintEvent() leaves the
 * drawing to the cell. Flags that only the skinned cell has are set through a dynamic_cast, which
 * yields null for the native cell.
 */
#include "Sources/Controls/GXSharpButton.h"

#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

GXSharpButton::CellClass GXSharpButton::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

GXSharpButton::GXSharpButton(QWidget* parent)
    : GXSharpButton(QString(), parent)
{
}

GXSharpButton::GXSharpButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    ControlAccessibility::install();
    if (cellClass() == CellClass::Native)
        m_cell = std::make_unique<GXNativeButtonCell>();
    else
        m_cell = std::make_unique<GXSharpButtonCell>();
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, &GXSharpButton::valueChanged);
    setFont(GXEnvironment::defaultFont());
    setText(title);
}

GXSharpButton::~GXSharpButton() = default;

void GXSharpButton::awakeFromNib()
{
    // Interface files hold keys; an untranslated key shows as it is.
    if (!text().isEmpty())
        setText(ControlSkin::localized(text()));
    // Every call widens the frame again (x 20, width 80 becomes x 14, width 92), so call this once
    // per button.
    if (GXWorkspace::isMojaveOrBetter() && m_cell->isNative())
        setGeometry(geometry().adjusted(-6, 0, 6, 0));
}

void GXSharpButton::setToggleType(bool toggle)
{
    // Kept here as well as in the cell, so toggleType() answers the same with the native painter,
    // which has no such flag.
    m_toggleType = toggle;
    if (auto* skinned = dynamic_cast<GXSharpButtonCell*>(m_cell.get()))
        skinned->toggleType = toggle;
    update();
}

bool GXSharpButton::isBigFontSize() const
{
    const auto* skinned = dynamic_cast<const GXSharpButtonCell*>(m_cell.get());
    return skinned && skinned->bigFontSize;
}

void GXSharpButton::setBigFontSize(bool big)
{
    if (auto* skinned = dynamic_cast<GXSharpButtonCell*>(m_cell.get()))
        skinned->bigFontSize = big;
    else
        setFont(GXEnvironment::defaultFontWithSize(big ? 13 : 11));
    update();
}

void GXSharpButton::adjustWidth(int alignment, double width)
{
    QRect frame = geometry();
    // With alignment 0, a button at x 100 growing from 80 to 100 points moves to x 80, and its
    // right edge stays at 180.
    const int growth = qRound(width) - frame.width();
    if (alignment == 0)
        frame.moveLeft(frame.x() - growth);
    frame.setWidth(qRound(width));
    setGeometry(frame);
}

void GXSharpButton::layoutToAnchor()
{
    QRect frame = geometry();
    if (m_leftAnchorView) {
        const QRect anchor = m_leftAnchorView->geometry();
        const int x = anchor.x() + anchor.width() + 8;
        // Taken before the move, and as x + width because QRect::right() is one less. Anchor x 10,
        // width 50 gives x 68; a button at 60, 100 wide, then shrinks to 92.
        const int right = frame.x() + frame.width();
        frame.moveLeft(x);
        if (!m_fixedSize)
            frame.setWidth(right - x);
    }
    setGeometry(frame);
}

QSize GXSharpButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_cell->isNative()) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        const QSize content(metrics.horizontalAdvance(text()), metrics.height());
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    }
    // The skin has a fixed height and 24 points beside the title: a 40-point title asks for 64 ×
    // 22.
    return QSize(metrics.horizontalAdvance(text()) + 24, 22);
}

void GXSharpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell->drawWithFrame(painter, QRectF(rect()), *this);
    // The desktop's style draws its own focus frame.
    if (hasFocus() && !m_cell->isNative())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 4.0);
}

void GXSharpButton::keyPressEvent(QKeyEvent* event)
{
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

void GXSharpButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}

void GXSharpButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The anchor may have moved while the button was hidden. One that moves while the button is
    // visible needs another layoutToAnchor() call.
    if (m_leftAnchorView)
        layoutToAnchor();
}
