#pragma once

#include "Sources/Controls/GXTemplatesCollectionView.h"

#include <QColor>
#include <QWidget>

class GXPreviewImageView;
class QLabel;

// A preview item of the gallery's collection views: the preview picture
// with its title under it; a dark veil while the pointer is over it and a
// border in the accent colour while it is selected.
class GXTemplateCollectionViewItem : public QWidget, public GXCollectionViewElementView
{
    Q_OBJECT

public:
    explicit GXTemplateCollectionViewItem(QWidget* parent = nullptr);

    GXPreviewImageView* multiImageView() const { return m_preview; }
    QLabel* titleTextField() const { return m_title; }
    QString title() const { return m_titleText; }
    // An empty title hides the title field and lets the preview fill the item.
    void setTitle(const QString& title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool highlight() const { return m_highlight; }
    void setHighlight(bool highlight);
    bool isTintLayerVisible() const { return m_highlight; }
    QColor borderColor() const { return m_borderColor; }
    // Shows at the next validateLayer.
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    void validateLayer();
    void applyLayoutAttributes(const GXCollectionViewExtraLayoutAttributes& attributes) override;
    QColor layerBackgroundColor() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutLayer();

    GXPreviewImageView* m_preview;
    QLabel* m_title;
    QString m_titleText;
    QColor m_borderColor;
    QColor m_background;
    bool m_selected = false;
    bool m_highlight = false;
};
