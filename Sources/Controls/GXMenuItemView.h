#pragma once

#include "Sources/Controls/GXBackgroundView.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidgetAction>

class QMenu;

// A custom item of a pop-up menu: a rounded inner backdrop that turns
// accent-coloured while the item is the menu's active action (by mouse or
// keys), a title, and a small picture after the title.
//
// The view lives in a QWidgetAction of the menu (addToMenu). Every time the
// menu's active action changes, each item view of that menu takes the look
// of its own state, so exactly one backdrop is coloured.
//
// The view is not flipped: the placement figures are y-up.
class GXMenuItemView : public GXBackgroundView
{
    Q_OBJECT
public:
    GXMenuItemView(const QRectF& frame, const QString& title, const QImage& image, QWidget* parent = nullptr);

    // Appends a widget action showing a new item view of that size; the
    // action carries the title (for screen readers and the menu's own search).
    static QWidgetAction* addToMenu(QMenu& menu, const QSizeF& size, const QString& title, const QImage& image);

    GXBackgroundView* backgroundView() const { return m_backgroundView; }
    QLabel* textField() const { return m_textField; }
    void setTextField(QLabel* field) { m_textField = field; }
    QLabel* imageView() const { return m_imageView; }
    void setImageView(QLabel* view) { m_imageView = view; }

    QWidgetAction* action() const { return m_action; }
    // The item's action is its menu's active action.
    bool isHighlighted() const;
    // Every item view of the menu takes the look of its own state.
    static void updateHighlights(QMenu& menu);
    // The highlighted look (accent backdrop, light title) or the plain one.
    void setHighlightLook(bool highlighted);

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu* menu() const;

    GXBackgroundView* m_backgroundView = nullptr;
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_imageView;
    QPointer<QWidgetAction> m_action;
};
