#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QWidget>

class QThreadPool;

// A picture given by a file path, its thumbnail read on a worker at the
// view's device pixel ratio, with an oval or rounded clip, a background, an
// overlay mask picture and a selection frame. Until the thumbnail is there
// the inset area shows a placeholder.
class GXImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

public:
    enum class Origin { Code, InterfaceFile };

    // An interface file's view fits its picture; one made in code stretches it.
    explicit GXImageView(QWidget* parent = nullptr, Origin origin = Origin::Code);
    ~GXImageView() override;

    QString path() const { return m_path; }
    // A relative path lies inside the textures folder, canonicalised; a name
    // that leaves it is refused (the view then has no path). Setting the path
    // already set changes nothing.
    void setPath(const QString& path);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool roundedMask() const { return m_roundedMask; }
    void setRoundedMask(bool rounded) { m_roundedMask = rounded; update(); }
    bool resizeToFit() const { return m_resizeToFit; }
    void setResizeToFit(bool fit) { m_resizeToFit = fit; update(); }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; update(); }
    QColor fillBackgroundColor() const { return m_fillBackground; }
    void setFillBackgroundColor(const QColor& color) { m_fillBackground = color; update(); }
    QImage maskImage() const { return m_maskImage; }
    void setMaskImage(const QImage& mask) { m_maskImage = mask; update(); }
    QSizeF inset() const { return m_inset; }
    void setInset(const QSizeF& inset) { m_inset = inset; update(); }

    // The workers that read thumbnails (tests wait for them).
    static QThreadPool* thumbnailPool();
    // The bound of the shared thumbnail cache, in bytes; the least recently
    // used thumbnails go first.
    static constexpr qint64 kThumbnailCacheBytes = 64ll * 1024 * 1024;
    static void clearThumbnailCache();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF insetRect() const;
    void requestThumbnail();

    QString m_path;
    QImage m_image;
    bool m_selected = false;
    bool m_roundedMask = false;
    bool m_resizeToFit = false;
    double m_cornerRadius = 0;
    QColor m_fillBackground;
    QImage m_maskImage;
    QSizeF m_inset{2, 2};
    QString m_requestedPath;
};

// An image view whose click (release inside) sends its action; it never
// starts a drag.
class GXClickImageView : public GXImageView
{
    Q_OBJECT
public:
    // It takes the keyboard focus; Space and Return send the action.
    explicit GXClickImageView(QWidget* parent = nullptr, Origin origin = Origin::Code);

signals:
    void action();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A template icon of the bundle tinted with the secondary text colour at the
// view's size, drawn for the device's pixel ratio.
class GXIconImageView : public QWidget
{
    Q_OBJECT
public:
    GXIconImageView(const QString& imageName, QWidget* parent = nullptr);
    QString imageName() const { return m_imageName; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
};
