#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QRect>
#include <QWidget>

// A column (or row) of views that tells a delegate each time its frame
// changes, so that a panel holding it can fit itself to it. The delegate is
// held weakly and is told through its method `stackViewDidChangeFrame`
// (taking the stack view) when its meta-object has one; a delegate without
// it is left alone.
class GXStackView : public QWidget
{
    Q_OBJECT
public:
    explicit GXStackView(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);

    QBoxLayout* stackLayout() const { return m_layout; }
    void addArrangedSubview(QWidget* view);

    QObject* viewHierarchyDelegate() const { return m_viewHierarchyDelegate; }
    void setViewHierarchyDelegate(QObject* delegate) { m_viewHierarchyDelegate = delegate; }

    // Sets the frame, then tells the delegate.
    void setFrame(const QRect& frame);
    // The frame that fits the arranged views at the present width.
    QRect fittingFrame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void tellFrameChanged();

    QBoxLayout* m_layout = nullptr;
    QPointer<QObject> m_viewHierarchyDelegate;
};

// The viewport of a scroll view whose document view is laid out from the
// top: its coordinates are flipped (y down), as Qt's always are.
class GXFlippedClipView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool isFlipped() const { return true; }
};
