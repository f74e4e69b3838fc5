#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QVariantAnimation;
class QTextDocument;

// The large picture of the AI wizard: one picture fitted into the view (never
// enlarged) or magnified at one of four zoom levels and panned with the mouse
// or the wheel; the fitted picture can be dragged out to other programs. A
// tint colour shows the picture as a flat silhouette while the wizard is
// busy; a label is drawn centred over the picture.
//
// Geometry follows the picture's own y-up units: the source rectangle of a
// level and the pan offset grow upwards, and a positive offset moves the
// picture right and up on the screen. The flip to the widget's y-down
// coordinates happens only when painting and reading the mouse.
class GXWizardImageView : public QWidget
{
    Q_OBJECT

public:
    // Beyond this distance from the press, a drag of the fitted picture
    // becomes a drag-out.
    static constexpr double kDragOutThreshold = 15.0;
    static constexpr int kMaxScaleLevel = 3;
    static constexpr int kZoomAnimationMilliseconds = 100;

    explicit GXWizardImageView(QWidget* parent = nullptr);
    ~GXWizardImageView() override;

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    // An invalid colour is no tint.
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);
    // The picture with the tint painted over its opaque pixels; made on
    // first use and kept until the picture or the tint changes.
    QImage tintedImage();

    bool scaleToFit() const { return m_scaleToFit; }
    void setScaleToFit(bool fit);
    // −1 in fit mode, 0 (least magnified) to 3.
    int scaleLevel() const { return m_scaleLevel; }
    void setScaleLevel(int level);

    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF& offset);

    bool drawCheckeredBackground() const { return m_drawCheckeredBackground; }
    void setDrawCheckeredBackground(bool draw) { m_drawCheckeredBackground = draw; }
    // A 32 × 32 tile: white with two 16-point squares of grey 0.66.
    static QImage checkeredBackgroundTile();

    // Rich text, centred over the picture; the empty string removes it.
    QString label() const { return m_label; }
    void setLabel(const QString& richText);
    bool hasLabelImage() const { return !m_labelImage.isNull(); }
    // Where the label is drawn for the current bounds (empty without one).
    QRectF labelRect() const;

    // Controls floating over the picture in the same parent; they keep the
    // arrow cursor.
    QList<QWidget*> controlSubviews() const;
    void setControlSubviews(const QList<QWidget*>& views);

    // A file address offered with the picture to other programs.
    QString dataRef() const { return m_dataRef; }
    void setDataRef(const QString& ref) { m_dataRef = ref; }

    // A running zoom animation's source rectangle overrides the computed one.
    std::optional<QRectF> animatableSrcRect() const { return m_animatableSrcRect; }
    void setAnimatableSrcRect(const std::optional<QRectF>& rect);
    bool isZoomAnimating() const { return m_zoomAnimation != nullptr; }

    // The visible part of the picture, in picture units, at a level.
    QSizeF drawImageSizeForScaleLevel(int level) const;
    QSizeF currDrawImageSize() const { return drawImageSizeForScaleLevel(m_scaleLevel); }
    // The part of a picture of that size shown at the level with the
    // current offset (y up).
    QRectF srcRectForScaleLevel(int level, const QSizeF& imageSize) const;
    // Where the whole picture is drawn in fit mode.
    QRectF fitRectForViewBounds(const QRectF& bounds) const;
    QRectF fitRect() const { return fitRectForViewBounds(QRectF(rect())); }
    // The source rectangle the next paint uses, in the picture's y-up units.
    QRectF currentSourceRect();

    // The picture for other programs: TIFF data and, with a data reference,
    // its file address, both made only when a reader asks.
    QMimeData* makeMimeData() const;

    void setContextMenu(QMenu* menu);

    // How a drag-out is run; the default runs a platform drag. Tests record
    // it instead.
    using DragStarter = std::function<void(QMimeData* data, const QImage& dragImage, const QRectF& frame)>;
    void setDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }

signals:
    // The view gains (true) or loses (false) the keyboard focus, or was
    // pressed while it had it.
    void willBecomeFirstResponder(bool becomes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QImage displayedImage();
    // Picture units per view point at the current level, and the offset's
    // limit, as noted at a press.
    double panScale() const;
    QPointF offsetLimit() const;
    QPointF clampedOffset(const QPointF& offset) const;
    void updateCursor(const QPointF& position);
    void zoomAnimationEnded(QVariantAnimation* animation);

    QImage m_image;
    QColor m_tintColor;
    QImage m_tintedImage;
    bool m_scaleToFit = true;
    int m_scaleLevel = -1;
    QPointF m_offset;
    bool m_drawCheckeredBackground = false;
    QString m_label;
    QImage m_labelImage;
    QList<QPointer<QWidget>> m_controlSubviews;
    QString m_dataRef;
    std::optional<QRectF> m_animatableSrcRect;
    QVariantAnimation* m_zoomAnimation = nullptr;
    QPointer<QMenu> m_menu;
    DragStarter m_dragStarter;

    // The press being followed.
    bool m_tracking = false;
    bool m_pressInside = false;
    QPointF m_pressPoint;
    QPointF m_pressOffset;
    double m_pressScale = 0;
    QPointF m_pressLimit;
};
