#include "Sources/Controls/GXLinkView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double titleFontSize = 11;
// The title sits 3 points above the bottom edge in the original y-up
// layout; in Qt's y-down coordinates that is its distance from the top.
constexpr int titleInset = 3;

} // namespace

GXLinkView::GXLinkView(QWidget* parent)
    : QWidget(parent)
    , m_color(Qt::blue)
    , m_font(QApplication::font())
{
    m_font.setPointSizeF(titleFontSize);
    setMouseTracking(true);
}

void GXLinkView::setURL(const QUrl& url)
{
    m_url = url;
}

void GXLinkView::setTitle(const QString& title, const QColor& color)
{
    m_title = title;
    m_color = color;
    m_font = QApplication::font();
    m_font.setPointSizeF(titleFontSize);
    m_font.setUnderline(m_url.isValid() && !m_url.isEmpty());
    updateGeometry();
    update();
}

QRect GXLinkView::hotSpotRect() const
{
    const QFontMetrics metrics(m_font);
    return QRect(0, titleInset, metrics.horizontalAdvance(m_title), metrics.height());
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
    const QRect area(0, titleInset, std::min(width(), metrics.horizontalAdvance(m_title)), metrics.height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, std::max(width(), 0)));
}

void GXLinkView::mousePressEvent(QMouseEvent* event)
{
    m_pressedInHotSpot = event->button() == Qt::LeftButton && hotSpotRect().contains(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void GXLinkView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressedInHotSpot && event->button() == Qt::LeftButton
                    && hotSpotRect().contains(event->position().toPoint());
    m_pressedInHotSpot = false;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Only web addresses go to the browser: a link must not start programs
    // or open local files.
    const QString scheme = m_url.scheme().toLower();
    const bool opened = (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
                     && QDesktopServices::openUrl(m_url);
    emit clicked(opened);
}

void GXLinkView::mouseMoveEvent(QMouseEvent* event)
{
    const bool overLink = !m_url.isEmpty() && hotSpotRect().contains(event->position().toPoint());
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
