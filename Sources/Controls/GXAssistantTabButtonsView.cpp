/*
 * Draws text tabs and turns mouse, keyboard and screen reader input into one selected index.
 * updateTrackingMap() measures the captions, has layOutTabs() place them and stores caption,
 * attributes and rectangle in m_map; painting, hit testing and tabRects() read that map, so it
 * must be rebuilt when the captions or the size change. A click, an arrow key and the accessible
 * press action end in setSelectedIndex(), which sends the signals. Pointer movement alone only
 * changes the highlight. The accessible classes at the top ask the strip for captions, rectangles
 * and selection each time.
 */
#include "Sources/Controls/GXAssistantTabButtonsView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A tab of the strip as screen readers see it: its caption, selected or
// not, and pressing it selects it.
class TabAccessible : public AccessiblePart, public QAccessibleActionInterface
{
public:
    using AccessiblePart::AccessiblePart;

    QString text(QAccessible::Text kind) const override
    {
        // Only the name is given; other kinds of text, and a part that is not valid, yield an
        // empty string.
        return kind == QAccessible::Name && isValid() ? strip()->tabCaptions().at(index()) : QString();
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && strip()->selectedIndex() == index();
        s.invisible = !control() || !control()->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action interface may lie at another address
        // than the object, and a void pointer would lose that difference.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            strip()->setSelectedIndex(index());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QRectF localRect() const override
    {
        // The rectangles come from the last layout; an index past its end gives an empty rectangle
        // rather than a read out of bounds.
        const std::vector<QRectF> rects = strip()->tabRects();
        return index() < int(rects.size()) ? rects[size_t(index())] : QRectF();
    }

private:
    GXAssistantTabButtonsView* strip() const { return static_cast<GXAssistantTabButtonsView*>(control()); }
};

class TabListAccessible : public AccessiblePartsControl
{
public:
    explicit TabListAccessible(QWidget* widget)
        : AccessiblePartsControl(widget, QAccessible::PageTabList)
    {
    }

protected:
    int partCount() const override
    {
        return int(static_cast<GXAssistantTabButtonsView*>(widget())->tabCaptions().size());
    }
    QAccessibleInterface* makePart(int index) const override { return new TabAccessible(widget(), index); }
};

double textWidth(const QString& text, const GXAssistantTabButtonsView::TextAttributes& attributes)
{
    return QFontMetricsF(attributes.font).horizontalAdvance(text);
}

} // namespace

GXAssistantTabButtonsView::GXAssistantTabButtonsView(QWidget* parent)
    : QWidget(parent)
{
    installAccessibleInterface(QStringLiteral("GXAssistantTabButtonsView"), [](QWidget* widget) -> QAccessibleInterface* {
        return new TabListAccessible(widget);
    });
    ControlAccessibility::install();
    const TextAttributes plain{GXEnvironment::defaultFontWithSize(12), ColorAdditions::sharpTextColor()};
    for (TextAttributes& attributes : m_attributes)
        attributes = plain;
    m_highlightBackgroundColor = ColorAdditions::accentColor();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    updateTrackingMap();
}

std::vector<QRectF> GXAssistantTabButtonsView::layOutTabs(const std::vector<double>& textWidths, double width,
                                                          double height)
{
    double total = 0.0;
    for (double w : textWidths)
        total += w + captionPadding;
    // With text widths 52 and 72 in a strip 320 wide the tabs are 100 and 120, total is 220 and x
    // starts at 50; the rectangles begin at 50 and 151. A group wider than the strip gives a
    // negative x and runs over both ends.
    double x = (width - total) * 0.5;
    std::vector<QRectF> rects;
    for (double w : textWidths) {
        rects.emplace_back(x, 0.0, w + captionPadding, height);
        x += w + captionPadding + 1.0;
    }
    return rects;
}

void GXAssistantTabButtonsView::updateTrackingMap()
{
    std::vector<double> widths;
    // The wider of the default and the highlighted text counts, so a caption keeps its rectangle
    // when the pointer enters it.
    for (const QString& caption : m_captions)
        widths.push_back(std::max(textWidth(caption, m_attributes[Default]), textWidth(caption, m_attributes[Highlight])));
    const std::vector<QRectF> rects = layOutTabs(widths, width(), height());
    m_map.clear();
    for (qsizetype i = 0; i < m_captions.size(); ++i)
        m_map.push_back({m_captions[i], {m_attributes[0], m_attributes[1], m_attributes[2]}, rects[size_t(i)]});
    update();
}

std::vector<QRectF> GXAssistantTabButtonsView::tabRects() const
{
    std::vector<QRectF> rects;
    for (const Entry& entry : m_map)
        rects.push_back(entry.rect);
    return rects;
}

void GXAssistantTabButtonsView::setTabCaptions(const QStringList& captions)
{
    if (captions == m_captions)
        return;
    m_captions = captions;
    // A highlight past the new end is dropped; m_selectedIndex stays as it is, and while it is out
    // of range no caption is drawn as selected.
    if (m_highlightIndex >= m_captions.size())
        m_highlightIndex = -1;
    updateTrackingMap();
}

void GXAssistantTabButtonsView::setAttributes(Kind kind, const TextAttributes& attributes)
{
    m_attributes[kind] = attributes;
    update();
}

void GXAssistantTabButtonsView::setDefaultAttributes(const TextAttributes& attributes)
{
    setAttributes(Default, attributes);
}

void GXAssistantTabButtonsView::setHighlightAttributes(const TextAttributes& attributes)
{
    setAttributes(Highlight, attributes);
}

void GXAssistantTabButtonsView::setSelectedAttributes(const TextAttributes& attributes)
{
    setAttributes(Selected, attributes);
}

void GXAssistantTabButtonsView::setDrawTabSeparator(bool draw)
{
    m_drawSeparator = draw;
    update();
}

void GXAssistantTabButtonsView::setSelectedIndex(int index)
{
    const int old = m_selectedIndex;
    // The order matters to receivers: during willChangeButtonIndex selectedIndex() still returns
    // the old value, during didChangeButtonIndex the new one. The index is not checked against the
    // captions, so -1 clears the selection.
    emit willChangeButtonIndex(old, index);
    m_selectedIndex = index;
    emit didChangeButtonIndex(this);
    // Selecting the same tab again sends the two signals above but neither this one nor the
    // accessibility event.
    if (old != index) {
        emit selectedIndexChanged(index);
        if (QAccessible::isActive() && index >= 0 && index < m_captions.size()) {
            QAccessibleEvent event(this, QAccessible::Selection);
            event.setChild(index);
            QAccessible::updateAccessibility(&event);
        }
    }
    update();
}

qint64 GXAssistantTabButtonsView::selectedTag() const
{
    // Tags are matched to captions by position; a list shorter than the captions gives -1 for the
    // tabs beyond it.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_tags.size())
        return -1;
    return m_tags.at(m_selectedIndex).toLongLong();
}

int GXAssistantTabButtonsView::tabAt(const QPointF& point) const
{
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i].rect.contains(point))
            return int(i);
    }
    return -1;
}

void GXAssistantTabButtonsView::setHighlightTabIndex(int index)
{
    if (index == m_highlightIndex)
        return;
    m_highlightIndex = index;
    // The pointing hand over the captions only.
    if (index >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void GXAssistantTabButtonsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    for (size_t i = 0; i < m_map.size(); ++i) {
        const Entry& entry = m_map[i];
        const QRectF rect = ControlSkin::centerScanRect(entry.rect, ratio);
        // Selection wins over highlight: the selected tab under the pointer keeps its selected
        // look.
        const Kind kind = int(i) == m_selectedIndex ? Selected : int(i) == m_highlightIndex ? Highlight : Default;
        const TextAttributes& attributes = entry.attributes[kind];
        const QFontMetricsF metrics(attributes.font);
        // Measured again because the rectangle was sized for the wider of two texts; a narrower
        // one in this font is centred in it.
        const double textWidth = metrics.horizontalAdvance(entry.caption);
        painter.setFont(attributes.font);
        painter.setPen(attributes.color);
        const QRectF textRect(rect.x() + (rect.width() - textWidth) * 0.5, (height() - metrics.height()) * 0.5,
                              textWidth, metrics.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, entry.caption);
        if (m_drawSeparator && i > 0) {
            painter.setPen(QPen(ColorAdditions::sharpTextColor(), 2.0));
            painter.drawLine(QPointF(rect.x(), 0), QPointF(rect.x(), height()));
        }
    }
    if (hasFocus() && m_selectedIndex >= 0 && m_selectedIndex < int(m_map.size()))
        ControlSkin::drawFocusRing(painter, m_map[size_t(m_selectedIndex)].rect.adjusted(2, 2, -2, -2));
}

void GXAssistantTabButtonsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = tabAt(event->position());
    if (index >= 0)
        setSelectedIndex(index);
    // Anywhere else the press is the window's, which may move with it.
    event->setAccepted(index >= 0);
}

void GXAssistantTabButtonsView::mouseMoveEvent(QMouseEvent* event)
{
    setHighlightTabIndex(tabAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void GXAssistantTabButtonsView::leaveEvent(QEvent* event)
{
    setHighlightTabIndex(-1);
    QWidget::leaveEvent(event);
}

void GXAssistantTabButtonsView::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_captions.size());
    int step = 0;
    if (event->key() == Qt::Key_Left)
        step = -1;
    else if (event->key() == Qt::Key_Right)
        step = 1;
    if (!step || count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Without a selection the start lies just outside the strip: of 3 tabs, Right goes from -1 to
    // 0 and Left from 3 to 2. At an end the clamp returns the same index: 2 + 1 becomes 2, no
    // signal is sent, and the key is still accepted.
    const int from = m_selectedIndex < 0 ? (step > 0 ? -1 : count) : m_selectedIndex;
    const int to = std::clamp(from + step, 0, count - 1);
    if (to != m_selectedIndex)
        setSelectedIndex(to);
    event->accept();
}

void GXAssistantTabButtonsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rectangles depend on the view's width and height; old ones would misplace both captions
    // and clicks.
    updateTrackingMap();
}
