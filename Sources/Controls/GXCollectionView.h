#pragma once

#include "Sources/Controls/GXCollectionViewLayouts.h"

#include <QListView>
#include <QMargins>
#include <QPointer>
#include <QSizeF>

#include <memory>

class GXCollectionView;
class GXImageView;
class GXTextField;
class QMimeData;

// What a browser hears of its collection view. Every call is optional: a
// delegate lists the ones it answers in implementedCalls(), and the view
// falls back to its own behaviour for the others.
class GXCollectionViewDelegate
{
public:
    enum Call {
        DidSelectItems = 1 << 0,
        DragItem = 1 << 1,
        DoubleClickItems = 1 << 2,
        RightMouseDown = 1 << 3,
        WillSelectItem = 1 << 4,
        DidCompleteLayout = 1 << 5,
        AcceptDrop = 1 << 6,
    };

    virtual ~GXCollectionViewDelegate() = default;
    virtual int implementedCalls() const = 0;

    // A click ended: `same` when press and release were on one item; the
    // item under the press, or none (an invalid index).
    virtual void collectionViewDidSelectItems(GXCollectionView*, bool same, const QModelIndex& pressed)
    {
        (void)same;
        (void)pressed;
    }
    // The pointer moved more than 10 points with the button down: start a
    // drag of the item (its press at `pressPosition` in the view).
    virtual void collectionViewDragItem(GXCollectionView*, const QModelIndex& item, const QPoint& pressPosition)
    {
        (void)item;
        (void)pressPosition;
    }
    virtual void collectionViewDoubleClickItems(GXCollectionView*, const QModelIndex& pressed) { (void)pressed; }
    // A context click (right button, Ctrl-click, the menu key) on an item or
    // off the items (an invalid index).
    virtual void collectionViewRightMouseDown(GXCollectionView*, const QModelIndex& item, const QPoint& globalPosition)
    {
        (void)item;
        (void)globalPosition;
    }
    virtual void collectionViewWillSelectItem(GXCollectionView*, const QModelIndex& item) { (void)item; }
    virtual void collectionViewDidCompleteLayout(GXCollectionView*) {}
    // Whether the dropped data is taken; only then does the drop succeed.
    virtual bool collectionViewAcceptDrop(GXCollectionView*, const QMimeData* data, int index, int operation)
    {
        (void)data;
        (void)index;
        (void)operation;
        return false;
    }
};

// The browsers' picture grid over a model: representation modes scale the
// items; presses, releases, double clicks, drags and context clicks go to
// the delegate instead of the view's own selection. Keys: the arrows move
// the current item and report a click on it, Return a double click, the
// menu key a context click.
class GXCollectionView : public QListView
{
    Q_OBJECT

public:
    explicit GXCollectionView(QWidget* parent = nullptr);
    ~GXCollectionView() override;

    GXCollectionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(GXCollectionViewDelegate* delegate) { m_delegate = delegate; }

    // Single selection on the browser's background colour.
    void setupCollectionView();
    // The grid: base items 96 × 115, margins 8, spacing 6, lines 8.
    void setupLayout();
    // The centred flow: inset 8, 8, 8, 0; items 86 × 104.
    void setupFlowLayout();
    bool hasGridLayout() const { return m_grid != nullptr; }
    const GXCollectionViewGridLayout* gridLayout() const { return m_grid.get(); }
    const GXCollectionViewCenterAlignedLayout* flowLayout() const { return m_flow.get(); }

    // Width for left and right, height for top and bottom.
    void setMargin(const QSizeF& margin);
    void setInteritemSpacing(double spacing);
    void setItemSize(const QSizeF& size);
    // The grid's item size (the flow's with a flow layout).
    QSizeF itemSize() const;
    QSizeF baseItemSize() const { return m_baseItemSize; }
    unsigned representationMode() const { return m_representationMode; }
    // 1 normal, 2 large; at least 1.
    void setRepresentationMode(unsigned mode);
    Qt::DropActions defaultDragOperation() const { return m_defaultDragOperation; }
    void setDefaultDragOperation(Qt::DropActions operation) { m_defaultDragOperation = operation; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    // What a drag from `source` is offered: nothing from this browser itself
    // (the view or its delegate), else defaultDragOperation.
    Qt::DropAction dragOperationFor(const QObject* source, Qt::DropActions possible) const;

    // Tells the delegate a layout pass ended.
    void layoutDidComplete();
    // Lays the items out, then tells the delegate.
    void doItemsLayout() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool answers(GXCollectionViewDelegate::Call call) const;
    void applyLayout();
    void contextClick(const QModelIndex& item, const QPoint& globalPosition);
    Qt::DropAction offeredOperation(const QDropEvent* event) const;

    GXCollectionViewDelegate* m_delegate = nullptr;
    std::unique_ptr<GXCollectionViewGridLayout> m_grid;
    std::unique_ptr<GXCollectionViewCenterAlignedLayout> m_flow;
    QSizeF m_baseItemSize;
    unsigned m_representationMode = 1;
    Qt::DropActions m_defaultDragOperation = Qt::IgnoreAction;
    QVariant m_representedObject;
    // Press tracking.
    bool m_tracking = false;
    bool m_doubleClick = false;
    QPoint m_pressPosition;
    QPersistentModelIndex m_pressed;
};

// The browsers' item: a picture with an optional title below it.
class GXTextureBrowserCollectionViewItem : public QWidget
{
    Q_OBJECT
public:
    explicit GXTextureBrowserCollectionViewItem(QWidget* parent = nullptr);

    GXImageView* imageView() const { return m_imageView; }
    GXTextField* textField() const { return m_textField; }
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    bool imageOnly() const { return m_imageOnly; }
    // Only the picture, over the whole item; else the title takes the
    // bottom 18 points.
    void setImageOnly(bool imageOnly);
    void setSelected(bool selected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GXImageView* m_imageView;
    GXTextField* m_textField;
    QString m_path;
    bool m_imageOnly = false;
};
