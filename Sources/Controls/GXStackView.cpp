/*
 * Arranges widgets in a box layout and sends frame changes from setFrame, resizeEvent and
 * moveEvent through tellFrameChanged. A holder can ask fittingFrame for a frame and hand it to
 * setFrame.
 */
#include "Sources/Controls/GXStackView.h"

#include <QMetaMethod>
#include <QMoveEvent>
#include <QResizeEvent>

#include <algorithm>

GXStackView::GXStackView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The holder sets the frame; the layout only arranges inside it.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void GXStackView::addArrangedSubview(QWidget* view)
{
    m_layout->addWidget(view);
}

void GXStackView::setFrame(const QRect& frame)
{
    // Compared before setGeometry, which would make the two equal.
    const bool changed = frame != geometry();
    setGeometry(frame);
    // A hidden view gets its resize event only when shown: tell now.
    if (changed && !isVisible())
        tellFrameChanged();
}

QRect GXStackView::fittingFrame() const
{
    // The width is at least 1, so a view not yet sized can still be measured; the position is
    // kept.
    const int width = std::max(1, this->width());
    const int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                                     : m_layout->totalSizeHint().height();
    return QRect(pos(), QSize(width, std::max(0, height)));
}

void GXStackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    tellFrameChanged();
}

void GXStackView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    tellFrameChanged();
}

void GXStackView::tellFrameChanged()
{
    QObject* delegate = m_viewHierarchyDelegate;
    if (!delegate)
        return;
    const QMetaObject* meta = delegate->metaObject();
    // The method must be a slot or invokable to be found. The direct call runs the delegate before
    // this returns, so a delegate that sets a different frame re-enters here.
    const int index = meta->indexOfMethod("stackViewDidChangeFrame(GXStackView*)");
    if (index < 0)
        return;
    meta->method(index).invoke(delegate, Qt::DirectConnection, Q_ARG(GXStackView*, this));
}
