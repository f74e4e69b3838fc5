/*
 * Builds a checkable button that leaves its drawing to a cell picked at construction, so a later
 * change of the native-controls setting does not alter boxes that already exist. The other
 * constructors delegate to the one that takes a cell, which wires the signals and then fits the
 * size. The caption's colour is cached when the box is made and on setTitle, and painting reads
 * that cache, while the size is worked out afresh from the font, the text and either the style or
 * the mark picture.
 */
#include "Sources/Controls/GXCheckBox.h"

#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QKeyEvent>
#include <QtMath>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

GXCheckBox::CellClass GXCheckBox::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

GXCheckBox::GXCheckBox(QWidget* parent, Origin origin)
    : GXCheckBox(QString(), parent, origin)
{
}

namespace {

std::unique_ptr<GXButtonCell> checkBoxCell()
{
    if (GXCheckBox::cellClass() == GXCheckBox::CellClass::Native)
        return std::make_unique<GXNativeCheckBoxCell>();
    return std::make_unique<GXSharpCheckButtonCell>();
}

} // namespace

GXCheckBox::GXCheckBox(const QString& title, QWidget* parent, Origin origin)
    : GXCheckBox(checkBoxCell(), QStringLiteral("GX_checkbox_unchecked"), QStyle::CT_CheckBox, title, parent, origin)
{
}

// The cell, mark name and native size must be in place before the body runs: initMembers calls
// adjustSize, which reads them through sizeHint.
GXCheckBox::GXCheckBox(std::unique_ptr<GXButtonCell> cell, const QString& markName, int nativeSize,
                       const QString& title, QWidget* parent, Origin origin)
    : QAbstractButton(parent)
    , m_cell(std::move(cell))
    , m_markName(markName)
    , m_nativeSize(nativeSize)
{
    ControlAccessibility::install();
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, &GXCheckBox::valueChanged);
    setFocusPolicy(Qt::StrongFocus);
    setFont(GXEnvironment::defaultFont());
    setText(title);
    initMembers(origin == Origin::InterfaceFile);
}

GXCheckBox::~GXCheckBox() = default;

void GXCheckBox::initMembers(bool localize)
{
    // Only captions from an interface file are looked up for translation; a title passed by code
    // is shown as given.
    if (localize && !text().isEmpty())
        setText(ControlSkin::localized(text()));
    // No colour name can have been set yet, so this caches the theme's text colour.
    m_titleColor = textColor();
    setFont(GXEnvironment::defaultFontWithSize(font().pointSizeF()));
    adjustSize();
}

QColor GXCheckBox::textColor() const
{
    if (!m_colorName.isEmpty()) {
        const QColor named = ControlSkin::colorByName(m_colorName);
        // A name the theme does not know falls through to the standard text colour.
        if (named.isValid())
            return named;
    }
    return ColorAdditions::sharpTextColor();
}

void GXCheckBox::setTitle(const QString& title)
{
    m_titleColor = textColor();
    setText(title);
    adjustSize();
    update();
}

void GXCheckBox::setStringValue(const QString& text)
{
    setText(text);
    adjustSize();
}

void GXCheckBox::adjustWidth(int alignment, double width)
{
    QRect frame = geometry();
    const int growth = qRound(width) - frame.width();
    // Alignment 0 keeps the right edge fixed, any other value the left one. For example x 100 and
    // width 80 widened to 100 gives a growth of 20, so x becomes 80 and the right edge stays at
    // 180.
    if (alignment == 0)
        frame.moveLeft(frame.x() - growth);
    frame.setWidth(qRound(width));
    setGeometry(frame);
}

QSize GXCheckBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize content(metrics.horizontalAdvance(text()), metrics.height());
    if (m_cell->isNative()) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        return style()->sizeFromContents(QStyle::ContentsType(m_nativeSize), &option, content, this);
    }
    // Room for the mark, a gap of 4, the caption and 2 spare points. A 14 by 14 mark with a 50 by
    // 16 caption gives 70 by 18.
    const QSizeF box = ControlSkin::pointSize(ControlSkin::picture(m_markName, 1.0));
    return QSize(qCeil(box.width()) + 4 + content.width() + 2, std::max(qCeil(box.height()), content.height()) + 2);
}

void GXCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPalette palette = this->palette();
    // The colour goes into a local copy of the palette and reaches the cell as the painter's pen;
    // the widget's own palette is untouched.
    palette.setColor(QPalette::WindowText, m_titleColor.isValid() ? m_titleColor : textColor());
    painter.setPen(palette.color(QPalette::WindowText));
    m_cell->drawWithFrame(painter, QRectF(rect()), *this);
    if (hasFocus() && !m_cell->isNative())
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 3.0);
}

void GXCheckBox::keyPressEvent(QKeyEvent* event)
{
    // Keys that clickOnReturn does not take go to the base class, which handles Space.
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}

void GXCheckBox::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
}

bool GXCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}
