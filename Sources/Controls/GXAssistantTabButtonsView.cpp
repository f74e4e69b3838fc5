#include "Sources/Controls/GXAssistantTabButtonsView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// A tab of the strip as screen readers see it: its caption, selected or
// not, and pressing it selects it.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(GXAssistantTabButtonsView* view, int index)
        : m_view(view), m_index(index)
    {
    }

    bool isValid() const override { return m_view && m_index < m_view->tabCaptions().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? m_view->tabCaptions().at(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid() || m_index >= int(m_view->tabRects().size()))
            return QRect();
        const QRect local = m_view->tabRects()[size_t(m_index)].toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_view->selectedIndex() == m_index;
        s.invisible = !m_view || !m_view->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_view->setSelectedIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<GXAssistantTabButtonsView> m_view;
    int m_index;
};

class TabListAccessible : public QAccessibleWidget
{
public:
    explicit TabListAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::PageTabList)
    {
    }
    ~TabListAccessible() override
    {
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return ControlAccessibility::nameOf(widget());
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return int(view()->tabCaptions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (int(m_tabs.size()) <= index)
            m_tabs.push_back(QAccessible::registerAccessibleInterface(new TabAccessible(view(), int(m_tabs.size()))));
        return QAccessible::accessibleInterface(m_tabs[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            if (QAccessible::accessibleInterface(m_tabs[i]) == child)
                return int(i);
        }
        return -1;
    }

private:
    GXAssistantTabButtonsView* view() const { return static_cast<GXAssistantTabButtonsView*>(widget()); }
    mutable std::vector<QAccessible::Id> m_tabs;
};

QAccessibleInterface* tabStripFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("GXAssistantTabButtonsView") && object && object->isWidgetType())
        return new TabListAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

double textWidth(const QString& text, const GXAssistantTabButtonsView::TextAttributes& attributes)
{
    return QFontMetricsF(attributes.font).horizontalAdvance(text);
}

} // namespace

GXAssistantTabButtonsView::GXAssistantTabButtonsView(QWidget* parent)
    : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(tabStripFactory);
        return true;
    }();
    (void)installed;
    ControlAccessibility::install();
    const TextAttributes plain{GXEnvironment::defaultFontWithSize(12), ColorAdditions::sharpTextColor()};
    for (TextAttributes& attributes : m_attributes)
        attributes = plain;
    m_highlightBackgroundColor = ColorAdditions::accentColor();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    updateTrackingMap();
}

std::vector<QRectF> GXAssistantTabButtonsView::layOutTabs(const std::vector<double>& textWidths, double width,
                                                          double height)
{
    double total = 0.0;
    for (double w : textWidths)
        total += w + captionPadding;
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
    emit willChangeButtonIndex(old, index);
    m_selectedIndex = index;
    emit didChangeButtonIndex(this);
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
        const Kind kind = int(i) == m_selectedIndex ? Selected : int(i) == m_highlightIndex ? Highlight : Default;
        const TextAttributes& attributes = entry.attributes[kind];
        const QFontMetricsF metrics(attributes.font);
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
    const int from = m_selectedIndex < 0 ? (step > 0 ? -1 : count) : m_selectedIndex;
    const int to = std::clamp(from + step, 0, count - 1);
    if (to != m_selectedIndex)
        setSelectedIndex(to);
    event->accept();
}

void GXAssistantTabButtonsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTrackingMap();
}
