/*
 * Shows a line of text that acts as a link. Mouse, keyboard and accessibility presses all end in
 * activate(), which emits triggered, then hands a web address to the desktop and reports the
 * outcome with clicked. The text's rectangle from hotSpotRect is shared by the click test, the
 * pointing cursor and the focus frame, so a change to the text's position must be made both there
 * and in paintEvent.
 */
#include "Sources/Controls/GXLinkView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double titleFontSize = 11;
// The title sits 3 points above the bottom edge in the original y-up
// layout; in Qt's y-down coordinates that is its distance from the top.
constexpr int titleInset = 3;

// Presents the view to assistive tools as a link: an explicitly set name wins over the title, and
// the value is the address.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("triggered(GXLinkView*)"));
    }
    QString text(QAccessible::Text kind) const override
    {
        const auto* link = static_cast<const GXLinkView*>(widget());
        if (kind == QAccessible::Name) {
            const QString name = ControlAccessibility::nameOf(widget());
            return name.isEmpty() ? link->title() : name;
        }
        if (kind == QAccessible::Value)
            return link->url().toString();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction())
            return;
        // The press is sent as a Space key, so it takes the same path as the keyboard. No release
        // is needed, as keyPressEvent acts on the press.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

} // namespace

GXLinkView::GXLinkView(QWidget* parent)
    : QWidget(parent)
    , m_color(Qt::blue)
    , m_font(QApplication::font())
{
    m_font.setPointSizeF(titleFontSize);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    installAccessibleInterface(QStringLiteral("GXLinkView"), [](QWidget* widget) -> QAccessibleInterface* {
        return new LinkAccessible(widget);
    });
    ControlAccessibility::install();
}

// Only stores the address. The underline is worked out in setTitle, so the address has to be set
// before the title.
void GXLinkView::setURL(const QUrl& url)
{
    m_url = url;
}

// The shorter overloads fill in blue and 11 points, so a call with the title alone drops a colour
// or size set earlier.
void GXLinkView::setTitle(const QString& title)
{
    setTitle(title, Qt::blue);
}

void GXLinkView::setTitle(const QString& title, const QColor& color)
{
    setTitle(title, color, titleFontSize);
}

void GXLinkView::setTitle(const QString& title, const QColor& color, double fontSize)
{
    m_title = title;
    m_color = color;
    m_font = QApplication::font();
    // A font needs a positive size; zero or less falls back to the default.
    m_font.setPointSizeF(fontSize > 0 ? fontSize : titleFontSize);
    m_font.setUnderline(m_url.isValid() && !m_url.isEmpty());
    updateGeometry();
    update();
}

void GXLinkView::setTextAlignment(int alignment)
{
    m_alignment = alignment;
    update();
}

// Moves the left edge to 8 points after the anchor and keeps the right edge. An anchor at x 10, 50
// wide, gives x 68; a view that ended at 120 becomes 52 wide. Both geometries must share one
// parent, or the coordinates do not match.
void GXLinkView::layoutControl()
{
    if (!m_leftAnchorView)
        return;
    QRect frame = geometry();
    const QRect anchor = m_leftAnchorView->geometry();
    const int x = anchor.x() + anchor.width() + 8;
    const int right = frame.x() + frame.width();
    frame.moveLeft(x);
    // If the anchor reaches past the old right edge, the width becomes zero and not negative.
    frame.setWidth(std::max(right - x, 0));
    setGeometry(frame);
}

// True with an address or with a receiver for triggered. It governs the cursor only; a click or
// key activates the link either way.
bool GXLinkView::isActive() const
{
    return !m_url.isEmpty() || isSignalConnected(QMetaMethod::fromSignal(&GXLinkView::triggered));
}

QRect GXLinkView::hotSpotRect() const
{
    const QFontMetrics metrics(m_font);
    const int w = metrics.horizontalAdvance(m_title);
    // For a title 60 wide in a view of 200, centred starts at 70, right at 140 and anything else
    // at 0.
    const int x = m_alignment == Center ? (width() - w) / 2 : m_alignment == Right ? width() - w : 0;
    return QRect(x, titleInset, w, metrics.height());
}

QSize GXLinkView::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    return QSize(metrics.horizontalAdvance(m_title), metrics.height() + titleInset);
}

void GXLinkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color);
    const QFontMetrics metrics(m_font);
    const int areaWidth = m_alignment == Left ? std::min(width(), metrics.horizontalAdvance(m_title)) : width();
    const QRect area(0, titleInset, areaWidth, metrics.height());
    const Qt::Alignment horizontal = m_alignment == Center ? Qt::AlignHCenter
                                   : m_alignment == Right  ? Qt::AlignRight
                                                           : Qt::AlignLeft;
    painter.drawText(area, horizontal | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, std::max(width(), 0)));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // One less each way, because a 1 point outline is drawn just outside the rectangle's right
        // and bottom edges.
        painter.drawRect(hotSpotRect().adjusted(0, 0, -1, -1));
    }
}

void GXLinkView::mousePressEvent(QMouseEvent* event)
{
    m_pressedInHotSpot = event->button() == Qt::LeftButton && hotSpotRect().contains(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

// A click needs both press and release of the left button on the text. Any release clears the
// flag, before activate() runs the receivers.
void GXLinkView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressedInHotSpot && event->button() == Qt::LeftButton
                    && hotSpotRect().contains(event->position().toPoint());
    m_pressedInHotSpot = false;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    activate();
}

void GXLinkView::keyPressEvent(QKeyEvent* event)
{
    // Repeats are left out so that holding the key down activates the link once.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        activate();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GXLinkView::activate()
{
    // The action first, then the address; both when both are set.
    emit triggered(this);
    if (m_url.isEmpty())
        return;
    // Only web addresses go to the browser: a link must not start programs
    // or open local files.
    const QString scheme = m_url.scheme().toLower();
    // Any other scheme skips openUrl and reports clicked(false), as a failed opening does. Without
    // an address clicked is not emitted at all.
    const bool opened = (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
                     && QDesktopServices::openUrl(m_url);
    emit clicked(opened);
}

void GXLinkView::mouseMoveEvent(QMouseEvent* event)
{
    const bool overLink = isActive() && hotSpotRect().contains(event->position().toPoint());
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
