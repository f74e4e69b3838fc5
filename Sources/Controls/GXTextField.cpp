/*
 * Extends a line edit with a committed value and a palette derived from the field's state.
 * setValue stores a model value without a signal, while editingEnded parses what was typed,
 * restores the committed text if that fails, and announces a new value. Colour runs from textColor
 * through drawingColor into applyColors, which has to run again when the state it reads changes.
 * The label class at the end builds on this as a read-only field that leaves mouse events to its
 * parent.
 */
#include "Sources/Controls/GXTextField.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXPercentNumberFormatter.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

GXTextField::GXTextField(QWidget* parent)
    : QLineEdit(parent), m_native(GXWorkspace::isNativeControls())
{
    ControlAccessibility::install();
    if (!m_native) {
        // The skin's fields draw their own dark box.
        setFont(GXEnvironment::defaultFontWithSize(font().pointSizeF() > 0 ? font().pointSizeF() : 11));
        setFrame(false);
    }
    // Return and loss of focus can both end editing, so editingEnded compares texts first to
    // announce one edit only once.
    connect(this, &QLineEdit::editingFinished, this, &GXTextField::editingEnded);
    applyColors();
}

void GXTextField::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applyColors();
    // The pill is painted from m_selected and is not part of the palette.
    update();
}

void GXTextField::setUseAlternateTextColor(bool use)
{
    m_useAlternateTextColor = use;
    applyColors();
}

void GXTextField::setColorName(const QString& name)
{
    m_colorName = name;
    applyColors();
}

QColor GXTextField::textColor() const
{
    if (!m_colorName.isEmpty()) {
        const QColor named = ControlSkin::colorByName(m_colorName);
        // A name the skin does not know falls through to the theme colours.
        if (named.isValid())
            return named;
    }
    return m_useAlternateTextColor ? ColorAdditions::sharpAlternateTextColor() : ColorAdditions::sharpTextColor();
}

QColor GXTextField::drawingColor() const
{
    QColor color = m_selected ? QColor(Qt::white) : textColor();
    if (!m_native && !isReadOnly() && !m_selected) {
        // The skin's box takes the theme's background colour, so its text
        // takes the theme's text colour, at full contrast while editing.
        const bool dark = GXEnvironment::isDarkAppearance();
        color = hasFocus() ? QColor(dark ? Qt::white : Qt::black) : ColorAdditions::sharpTextColor();
    }
    // Halves the alpha instead of setting it, so a colour at 0.8 is drawn at 0.4 and stays fainter
    // than an opaque one.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.5);
    return color;
}

void GXTextField::applyColors()
{
    // setPalette delivers a change event before it returns; the flag keeps a handler of that event
    // from recursing into this method.
    if (m_applyingColors)
        return;
    m_applyingColors = true;
    QPalette palette = this->palette();
    const QColor color = drawingColor();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, color);
    if (!m_native && !isReadOnly()) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, ColorAdditions::sharpBackgroundViewColor());
    }
    // The selection pill lies under the text: the field's own box must not hide it.
    if (m_selected) {
        // Comes after the skin's background above, so that transparent wins for a selected field.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, Qt::transparent);
    }
    setPalette(palette);
    m_applyingColors = false;
}

void GXTextField::setNumeric(bool numeric, int decimals)
{
    m_numeric = numeric;
    m_decimals = std::max(0, decimals);
    if (numeric)
        setText(formatted(m_number));
}

void GXTextField::setPercentFormat(bool percent)
{
    m_percent = percent;
    // Percentages need m_number, so they turn the number mode on; turning them off leaves that
    // mode on and shows the number with decimals.
    if (percent)
        m_numeric = true;
    if (m_numeric)
        setText(formatted(m_number));
    // The reformatted text counts as committed, so ending an edit without typing announces
    // nothing.
    m_committedText = text();
}

QString GXTextField::formatted(double number) const
{
    if (m_percent)
        return GXPercentNumberFormatter().stringForObjectValue(number);
    QString text = QLocale().toString(number, 'f', m_decimals);
    // Trailing zeros of the decimals say nothing.
    const QString point = QLocale().decimalPoint();
    // With two decimals 1.50 becomes "1.5", and 2.00 becomes "2." and then "2". Without the test
    // for a decimal point, 100 shown with no decimals would shrink to "1".
    if (m_decimals > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

QVariant GXTextField::value() const
{
    // A number field returns the last committed number while the user types; a text field returns
    // the text as it stands.
    if (m_numeric)
        return m_number;
    return text();
}

void GXTextField::setValue(const QVariant& value)
{
    if (m_numeric) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A value that is no finite number leaves both the number and the text as they were.
        if (!ok || !std::isfinite(number))
            return;
        m_number = number;
        setText(formatted(number));
    } else {
        setText(value.toString());
    }
    m_committedText = text();
}

void GXTextField::editingEnded()
{
    // Unchanged text is not parsed again, which protects the precision: 1.239 is shown as "1.24"
    // with two decimals, and reading that back would store 1.24.
    if (text() == m_committedText)
        return;
    if (m_numeric) {
        bool ok = false;
        double number = 0.0;
        if (m_percent)
            ok = GXPercentNumberFormatter().getObjectValue(&number, text());
        else
            number = QLocale().toDouble(text().trimmed(), &ok);
        if (!ok || !std::isfinite(number)) {
            // What cannot be a number never reaches the model.
            setText(m_committedText);
            return;
        }
        m_number = number;
        setText(formatted(number));
    }
    // Committed before the signal, so that a slot reading the field finds the new state.
    m_committedText = text();
    emit valueChanged();
}

Binding* GXTextField::bind(const QByteArray& name, QObject* controller, const QString& keyPath,
                           const Binding::Options& options)
{
    auto* binding = new Binding(this, name, controller, keyPath, options);
    // Only a title object set before this call gets a binding, and the caller receives the field's
    // own binding alone.
    if (name == "enabled" && m_titleObject)
        new Binding(m_titleObject, name, controller, keyPath, options, this);
    return binding;
}

void GXTextField::fitAnchoredSize()
{
    QRect frame = geometry();
    if (m_leftAnchor) {
        const QString text = ControlSkin::localized(m_leftAnchor->property("text").toString());
        m_leftAnchor->setProperty("text", text);
        if (accessibleName().isEmpty())
            setAccessibleName(text);
        const QRect anchor = m_leftAnchor->geometry();
        const int x = anchor.x() + anchor.width() + 8;
        // Taken before moveLeft shifts the whole frame. With an anchor at 10, 60 wide, and a field
        // from 50 to 250, the field starts at 78 and becomes 172 wide.
        const int right = frame.x() + frame.width();
        frame.moveLeft(x);
        frame.setWidth(right - x);
    }
    setGeometry(frame);
}

void GXTextField::paintEvent(QPaintEvent* event)
{
    // The block ends this painter before QLineEdit opens its own on the same widget, and the text
    // then lands on top of the pill.
    if (m_selected) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QFontMetricsF metrics(font());
        // The 12 extra points leave 6 on each side of centred text: a 48-point text in a 100-point
        // field gets a 60-point pill at x = 20.
        const QSizeF text(metrics.horizontalAdvance(this->text()) + 12, metrics.height());
        // The pill lies under the text wherever the alignment puts it.
        const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
        qreal x = (width() - text.width()) / 2.0;
        if (horizontal & Qt::AlignLeft)
            x = textMargins().left();
        else if (horizontal & Qt::AlignRight)
            x = width() - textMargins().right() - text.width();
        QPainterPath pill;
        pill.addRoundedRect(QRectF(QPointF(x, (height() - text.height()) / 2.0), text), 4.0, 4.0);
        QColor accent = ColorAdditions::accentColor();
        if (!isEnabled())
            accent.setAlphaF(0.5);
        painter.fillPath(pill, accent);
    }
    QLineEdit::paintEvent(event);
    if (!m_native && hasFocus() && !isReadOnly()) {
        QPainter painter(this);
        ControlSkin::drawFocusRing(painter, QRectF(rect()), 3.0);
    }
}

void GXTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // Also arrives when a parent widget is enabled or disabled, so the signal follows the
    // effective state and not just calls to setEnabled.
    if (event->type() == QEvent::EnabledChange) {
        applyColors();
        emit enabledChanged(isEnabled());
    }
}

void GXTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    applyColors();
}

void GXTextField::focusOutEvent(QFocusEvent* event)
{
    // The base class may emit editingFinished here, so a typed value is settled before the colours
    // change.
    QLineEdit::focusOutEvent(event);
    applyColors();
}

// ---- GXUITextField ------------------------------------------------------------------------

GXUITextField::GXUITextField(QWidget* parent)
    : GXTextField(parent)
{
    // The base constructor chose its colours while the field was still editable. Read-only must be
    // set before applyColors runs below, or the skin's background would replace the transparent
    // one.
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QPalette palette = this->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::transparent);
    setPalette(palette);
    applyColors();
}

GXUITextField::GXUITextField(const QString& label, QWidget* parent)
    : GXUITextField(parent)
{
    setLabel(label);
}

void GXUITextField::setLabel(const QString& label)
{
    QString text = label;
    // Only a trailing colon triggers the cut: "Size:" is localised as "Size", while "Ratio 16:9"
    // is looked up whole.
    const bool hadColon = text.endsWith(QLatin1Char(':'));
    if (hadColon)
        text = text.left(text.indexOf(QLatin1Char(':')));
    text = ControlSkin::localized(text);
    // A translation that already ends in a colon gets no second one.
    if ((hadColon || colonSuffix()) && !text.endsWith(QLatin1Char(':')))
        text += QLatin1Char(':');
    setText(text);
    // Resizing moves the right edge, so labels aligned otherwise keep their width and their text
    // stays in place.
    if ((alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft)
        resize(sizeHint().width(), height());
}

QSize GXUITextField::sizeHint() const
{
    // A font 12 points high would give 16, which the minimum raises to 17.
    const QFontMetrics metrics(font());
    const QMargins margins = textMargins();
    // The line edit's own inner margin is 2 points a side without a frame.
    return QSize(metrics.horizontalAdvance(text()) + margins.left() + margins.right() + 6,
                 std::max(metrics.height() + 4, 17));
}

void GXUITextField::mousePressEvent(QMouseEvent* event)
{
    // QLineEdit never sees the press, so no cursor is placed and no selection starts; the parent
    // gets the event instead.
    event->ignore();
}

void GXUITextField::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void GXUITextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}
