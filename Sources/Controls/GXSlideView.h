#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QWidget>

#include <vector>

class QPainter;
class QPushButton;
class QVariantAnimation;
class GXSlideView;

// What a slide view tells its owner: the scroll buttons, a slide selected
// (one click) or chosen (double-click or Return), and the end of a page
// transition with its direction (0 towards the next page, 1 towards the
// previous one).
class GXSlideViewDelegate
{
public:
    virtual ~GXSlideViewDelegate() = default;
    virtual void slideViewNextScrollButton(GXSlideView* sender) = 0;
    virtual void slideViewPrevScrollButton(GXSlideView* sender) = 0;
    virtual void slideViewDidSelectItem(GXSlideView* sender) = 0;
    virtual void slideViewDidChooseItem(GXSlideView* sender) = 0;
    virtual void slideViewDidFinishTransition(GXSlideView* sender, int direction) = 0;
};

// A grid of rows × columns slides, each entry's "image" drawn fitted into
// its cell, with "previous" and "next" buttons at the sides and a sliding
// transition between two pages. The transition either slides two prepared
// pictures (the compatible mode, animateImage()) or draws both entry lists
// as they move (animateLeft(), animateRight()).
class GXSlideView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonWidth = 28;
    static constexpr double kCellSpacing = 8.0;

    explicit GXSlideView(QWidget* parent = nullptr);

    void setDelegate(GXSlideViewDelegate* delegate) { m_delegate = delegate; }

    // Both at least 1.
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    void setGrid(int rows, int columns);

    // The selected position on the page; -1 without one.
    int selectedIndex() const { return m_selectedIndex; }
    void selectItemAtIndex(int index);

    void setItems(const QVariantList& items);
    void setConcurrentItems(const QVariantList& items);
    QVariantList itemsList() const { return m_items; }
    QVariantList concurrentItemsList() const { return m_concurrentItems; }

    // The cells' rectangles in the view's coordinates, row by row.
    std::vector<QRectF> gridMap() const;
    // Draws entries into the painter's device, one a cell.
    void drawItems(QPainter& painter, const QVariantList& items, const std::vector<QRectF>& gridMap) const;

    void setScrollPrev(bool enabled);
    void setScrollNext(bool enabled);
    bool isScrollPrevEnabled() const;
    bool isScrollNextEnabled() const;

    bool isCompatibleAnimationMode() const { return m_compatibleAnimationMode; }
    void setCompatibleAnimationMode(bool compatible) { m_compatibleAnimationMode = compatible; }
    static constexpr int kImageAnimationMilliseconds = 450;
    void animateImage(const QImage& image, const QImage& targetImage, int direction);
    void animateLeft(double duration);
    void animateRight(double duration);
    bool isAnimating() const;
    QRect frame() const { return geometry(); }

    QPushButton* prevButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }
    // The position under a point of the view; -1 outside the cells.
    int itemIndexAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startTransition(int direction, int milliseconds, bool withImages);
    void finishTransition();

    GXSlideViewDelegate* m_delegate = nullptr;
    int m_rows = 1;
    int m_columns = 1;
    int m_selectedIndex = -1;
    QVariantList m_items;
    QVariantList m_concurrentItems;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    bool m_compatibleAnimationMode = true;
    QVariantAnimation* m_animation = nullptr;
    bool m_transitionWithImages = false;
    int m_direction = 0;
    QImage m_fromImage;
    QImage m_toImage;
};
