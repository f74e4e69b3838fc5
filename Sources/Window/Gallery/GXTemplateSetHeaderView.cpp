/*
 * Builds and lays out the header of a design set, with the titles at the top, the description
 * below them and the download bar near the bottom. Most places are figures with y measured up from
 * the bottom edge, so they pass through helpers that convert to and from Qt's downward y. A resize
 * runs the whole layout. After the bar or the style count row is shown or hidden, layoutFields()
 * has to run again, since it goes by their hidden state.
 */
#include "Sources/Window/Gallery/GXTemplateSetHeaderView.h"

#include "Sources/Controls/GXSolidButton.h"

#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace {

// The title's place in the header's design, from its top edge.
constexpr int kSetHeaderTitleTop = 22;
constexpr int kSetHeaderTitleHeight = 34;
// The download bar's y in the y-up figure.
constexpr double kSetHeaderBarY = 30;
// The description's distance from either side.
constexpr double kSetHeaderDescriptionInset = 64;

} // namespace

GXTemplateSetHeaderView::GXTemplateSetHeaderView(QWidget* parent)
    : GXBackgroundView(parent)
    , m_title(new QLabel(this))
    , m_title2(new QLabel(this))
    , m_description(new QLabel(this))
    , m_separator(new QWidget(this))
    , m_downloadBar(new QWidget(this))
    , m_downloadAll(new GXSolidButton(m_downloadBar))
    , m_styleCountContainer(new QWidget(this))
    , m_styleCount(new QLabel(m_styleCountContainer))
    , m_aiInfo(new QToolButton(m_styleCountContainer))
{
    setObjectName(QStringLiteral("setHeaderView"));
    QFont font = m_title->font();
    font.setPointSizeF(22);
    font.setBold(true);
    m_title->setFont(font);
    m_title->setObjectName(QStringLiteral("titleTextField"));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_title2->setObjectName(QStringLiteral("title2TextField"));
    m_title2->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_title2->hide();
    m_description->setObjectName(QStringLiteral("descriptionTextField"));
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_description->setWordWrap(true);
    m_separator->setObjectName(QStringLiteral("separatorView"));
    m_separator->setAutoFillBackground(true);
    m_downloadBar->setObjectName(QStringLiteral("downloadBarView"));
    m_downloadAll->setObjectName(QStringLiteral("downloadAllButton"));
    // The layout reads this size back and only moves the bar, so the bar's width and height are
    // decided here.
    m_downloadBar->setGeometry(0, 0, 200, 39);
    m_styleCountContainer->setObjectName(QStringLiteral("styleCountContainerView"));
    m_styleCountContainer->setGeometry(0, 0, 200, 26);
    m_styleCount->setObjectName(QStringLiteral("styleCountTextField"));
    m_styleCount->setGeometry(0, 0, 80, 26);
    m_aiInfo->setObjectName(QStringLiteral("aiInfoButton"));
    m_aiInfo->setText(QStringLiteral("i"));
    m_aiInfo->setAutoRaise(true);
    m_aiInfo->setGeometry(0, 1, 24, 24);
    m_styleCountContainer->hide();
}

QRect GXTemplateSetHeaderView::flippedFrame(const QRectF& yUpFrame, double parentHeight)
{
    // In a parent 300 high, a frame at y 30 and 39 high gets the top 300 - 30 - 39 = 231.
    // toAlignedRect() rounds outwards, so fractional edges can make the result a pixel larger.
    return QRectF(yUpFrame.x(), parentHeight - yUpFrame.y() - yUpFrame.height(), yUpFrame.width(), yUpFrame.height())
        .toAlignedRect();
}

QRectF GXTemplateSetHeaderView::yUpFrame(const QWidget* view)
{
    const double parentHeight = view->parentWidget() ? view->parentWidget()->height() : view->height();
    const QRect frame = view->geometry();
    return QRectF(frame.x(), parentHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

void GXTemplateSetHeaderView::setYUpFrame(QWidget* view, const QRectF& frame)
{
    const double parentHeight = view->parentWidget() ? view->parentWidget()->height() : frame.height();
    view->setGeometry(flippedFrame(frame, parentHeight));
}

void GXTemplateSetHeaderView::resizeEvent(QResizeEvent* event)
{
    GXBackgroundView::resizeEvent(event);
    m_title->setGeometry(0, kSetHeaderTitleTop, width(), kSetHeaderTitleHeight);
    m_title2->setGeometry(0, kSetHeaderTitleTop + kSetHeaderTitleHeight, width(), 20);
    // The bar keeps its y in the figure as the header grows or shrinks.
    QRectF bar = yUpFrame(m_downloadBar);
    // moveTop() sets y, which is the lower edge in a y-up frame. When the header grows from 300 to
    // 350, the bar's old top of 231 reads as y 80 until this puts it back to 30.
    bar.moveTop(kSetHeaderBarY);
    setYUpFrame(m_downloadBar, bar);
    layoutFields();
}

void GXTemplateSetHeaderView::layoutFields()
{
    const double headerWidth = width();
    m_separator->setGeometry(0, 0, width(), m_separator->height());
    // isHidden() tells whether the bar itself was hidden, so this also holds before the header is
    // on screen, when isVisible() would be false.
    const bool barShown = !m_downloadBar->isHidden();
    if (barShown) {
        QRectF bar = yUpFrame(m_downloadBar);
        bar.moveLeft((headerWidth - bar.width()) * 0.5);
        setYUpFrame(m_downloadBar, bar);
    }
    // The height is tied to y so that the top edge stays put as the header grows: 183 - 86 = 97
    // from the header's top with the bar, 104 - 10 = 94 without it.
    const QRectF description = barShown ? QRectF(kSetHeaderDescriptionInset, 86, headerWidth - 2 * kSetHeaderDescriptionInset, height() - 183)
                                        : QRectF(kSetHeaderDescriptionInset, 10, headerWidth - 2 * kSetHeaderDescriptionInset, height() - 104);
    if (!m_styleCountContainer->isHidden()) {
        QRectF row = yUpFrame(m_styleCountContainer);
        // The row sits inside the foot of the description's box, so it follows the box when the
        // bar comes or goes.
        row.moveTop(description.y() + 10);
        // At a header width of 501, 150.5 becomes 151. A half pixel would make flippedFrame()
        // widen the row from 200 to 201, and the next pass would read that width back.
        row.moveLeft(std::round((headerWidth - row.width()) * 0.5));
        setYUpFrame(m_styleCountContainer, row);
    }
    setYUpFrame(m_description, description);
}
