#pragma once

#include "Platform/Graphics/Image.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QMenu;

// The image well: a picture in a skinned box (or a rounded backdrop) that
// acts as a button, takes dropped pictures when allowed, and in editor mode
// shows an arrow and offers Copy and Paste of texture parameters (right
// click, Ctrl-click or the menu key). The picture comes from a sprite sheet
// and an index, else from `dataRef` (the picture library's name, else a
// file inside `containerFolder` that never leaves it), else from `image`.
// Space and Return send the action, as a click does.
class GXSharpImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString dataRef READ dataRef WRITE setDataRef NOTIFY dataRefChanged)
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex NOTIFY imageIndexChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // The sprite sheet's item size.
    static constexpr QSizeF kItemSize{90, 60};

    explicit GXSharpImageView(QWidget* parent = nullptr);

    QImage imageMap() const { return m_imageMap; }
    void setImageMap(const QImage& map) { m_imageMap = map; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);

    QString containerFolder() const { return m_containerFolder; }
    void setContainerFolder(const QString& folder) { m_containerFolder = folder; }
    // Setting a reference drops the plain image, and the reverse.
    QString dataRef() const { return m_dataRef; }
    void setDataRef(const QString& reference);
    Image image() const { return m_image; }
    void setImage(const Image& image);

    bool hiddenImage() const { return m_hiddenImage; }
    void setHiddenImage(bool hidden);
    bool roundedCorners() const { return m_roundedCorners; }
    void setRoundedCorners(bool rounded);
    bool editorMode() const { return m_editorMode; }
    void setEditorMode(bool editor) { m_editorMode = editor; }
    bool allowDragOperation() const { return m_allowDrag; }
    void setAllowDragOperation(bool allow);
    QColor fillBackgroundColor() const { return m_fillBackground; }
    void setFillBackgroundColor(const QColor& color) { m_fillBackground = color; }

    // The box's colour: the fill colour, else the appearance's.
    QColor imageViewBackgroundColor() const;
    // The picture shown now (null when there is none).
    QImage shownPicture(qreal ratio) const;
    bool isTracking() const { return m_isTracking; }

    // The shared Copy and Paste menu; its items name their commands in the
    // "action" property ("copyTextureParamInfo", "pasteTextureParamInfo") for
    // the window that shows it.
    static QMenu* contextMenu();
    // The menu a right click shows: the view's own (setMenu), else the shared one.
    QMenu* menu() const;
    void setMenu(QMenu* menu) { m_menu = menu; }

    QSize sizeHint() const override { return QSize(72, 72); }

signals:
    // A click or Space / Return, with a receiver connected.
    void action();
    // A dropped picture; the well keeps showing its own.
    void completeDragOperationWithContent(GXSharpImageView* view, const Image& content);
    void dataRefChanged(const QString& reference);
    void imageIndexChanged(int index);
    void enabledChanged(bool enabled);
    // The menu is about to show at a global point (tests and the window).
    void contextMenuRequested(QMenu* menu, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool hasActionReceiver() const;
    void showContextMenu(const QPoint& globalPosition);
    void setTracking(bool tracking);
    // The picture `dataRef` names, as a thumbnail of the picture area;
    // kept while the reference stays.
    QImage referencedThumbnail(qreal ratio) const;
    void drawBox(QPainter& painter, const QColor& color, double alpha) const;

    QImage m_imageMap;
    int m_imageIndex = 0;
    QString m_containerFolder;
    QString m_dataRef;
    Image m_image;
    bool m_hiddenImage = false;
    bool m_roundedCorners = false;
    bool m_editorMode = true;
    bool m_allowDrag = false;
    QColor m_fillBackground;
    QMenu* m_menu = nullptr;
    bool m_isTracking = false;
    bool m_pressed = false;
    mutable QString m_cachedDataRef;
    mutable qreal m_cachedRatio = 0;
    mutable QImage m_cacheThumbImage;
};
