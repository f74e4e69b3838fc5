#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <array>

class GXPreviewImageView;
class QToolButton;

// Paging reports of a preview view.
class GXPreviewImageViewDelegate
{
public:
    virtual ~GXPreviewImageViewDelegate() = default;
    virtual void previewImageViewDidChangeImageIndex(GXPreviewImageView* view, unsigned index,
                                                     const QVariant& representedObject)
    {
        (void)view;
        (void)index;
        (void)representedObject;
    }
    virtual void previewImageViewDidNavigateForward(GXPreviewImageView* view, bool forward)
    {
        (void)view;
        (void)forward;
    }
};

// The preview of one design: one picture of a list, painted over the whole
// view, with a selection border, a dimmed disabled look and a loading
// indicator drawn over the picture: a progress ring, a turning spinner or
// three pulsing dots, on a dark veil when asked. The owner drives the
// indicator by calling setLoading again with growing percentages.
class GXPreviewImageView : public QWidget
{
    Q_OBJECT

public:
    explicit GXPreviewImageView(QWidget* parent = nullptr);

    void setDelegate(GXPreviewImageViewDelegate* delegate) { m_delegate = delegate; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    unsigned keyIndex() const { return m_keyIndex; }
    void setKeyIndex(unsigned index) { m_keyIndex = index; }

    // Pictures.
    void setImagesList(const QList<QImage>& images);
    void addImage(const QImage& image) { m_images << image; }
    void removeAllImages() { m_images.clear(); }
    unsigned imagesCount() const { return unsigned(m_images.size()); }
    QImage imageAtIndex(unsigned index) const;
    void setImage(const QImage& image);
    QImage image() const;
    unsigned imageIndex() const { return m_imageIndex; }
    void setImageIndex(unsigned index);

    // The animated preview: a GIF or an MP4 movie that loops while it is
    // shown; other files clear the pictures and show nothing. Setting the
    // path already set changes nothing.
    void setAnimatedImagePath(const QString& path);
    QString animatedImagePath() const { return m_animatedImagePath; }
    bool allowAnimationPreview() const { return m_allowAnimationPreview; }
    void setAllowAnimationPreview(bool allow) { m_allowAnimationPreview = allow; }
    bool isAnimationPlaying() const;
    int animationFrameCount() const { return int(m_animationFrames.size()); }
    int animationFrameIndex() const { return m_animationFrame; }

    // Paging: forward or back by one, wrapping at both ends.
    unsigned newIndexForNavigationButtonForward(bool forward) const;
    // Tag 102 pages forward, 101 back, any other keeps the index; the
    // delegate hears of it every time.
    void navigationButton(int tag);

    // Loading.
    void setLoading(bool loading, double percentage);
    bool isLoading() const { return m_loading; }
    double loadingPercentage() const { return m_loadingPercentage; }
    bool indeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; }
    bool spinnerAnimation() const { return m_spinnerAnimation; }
    void setSpinnerAnimation(bool spinner) { m_spinnerAnimation = spinner; }
    bool tintBackground() const { return m_tintBackground; }
    void setTintBackground(bool tint) { m_tintBackground = tint; }
    // The part of the ring drawn for a percentage: a percentage above 1
    // keeps its part after the decimal point.
    static double loadingFraction(double percentage);
    // The three dots' radii at a fraction.
    static std::array<double, 3> dotRadii(double fraction);
    bool showsVeil() const { return m_loading && m_tintBackground && !m_images.isEmpty(); }

    // The overlay buttons of a preview made from an interface file: zoom,
    // download, edit and play, laid out at every frame change. A view made
    // in code has none until this runs.
    void makeOverlayButtons();
    QToolButton* zoomButton() const { return m_zoomButton; }
    QToolButton* downloadButton() const { return m_downloadButton; }
    QToolButton* editButton() const { return m_editButton; }
    QToolButton* playButton() const { return m_playButton; }
    // The owner's mark that keeps a button hidden.
    static void setButtonSuppressed(QToolButton* button, bool suppressed);
    static bool isButtonSuppressed(const QToolButton* button);
    void updateControlButtonsLayout();
    bool disableArrows() const { return m_disableArrows; }
    void setDisableArrows(bool disable) { m_disableArrows = disable; }
    bool alwaysDrawArrows() const { return m_alwaysDrawArrows; }
    void setAlwaysDrawArrows(bool always) { m_alwaysDrawArrows = always; }
    bool animating() const { return m_animating; }
    void setAnimating(bool animating);

    // Look.
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    void setCornerRadius(double radius);
    void setDisabledView(bool disabled);
    double layerOpacity() const { return m_opacity; }
    // Filled inside the corners under the picture; invalid fills nothing.
    void setLayerBackgroundColor(const QColor& color);
    QColor layerBackgroundColor() const { return m_layerBackground; }
    bool highlight() const { return m_highlight; }
    void setHighlight(bool highlight);

signals:
    void zoomButtonPressed(GXPreviewImageView* view);
    void downloadItemButtonPressed(GXPreviewImageView* view);
    void editButtonPressed(GXPreviewImageView* view);
    void clicked(GXPreviewImageView* view);
    void doubleClicked(GXPreviewImageView* view);
    void playButtonPressed(GXPreviewImageView* view);
    // The pointer came over the view or left it.
    void mouseEntered(GXPreviewImageView* view);
    void mouseExited(GXPreviewImageView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintLoading(QPainter& painter) const;
    void stopAnimation();
    void showNextAnimationFrame();

    QList<QImage> m_images;
    QString m_animatedImagePath;
    QList<QImage> m_animationFrames;
    QList<int> m_animationDurations;
    int m_animationFrame = 0;
    class QTimer* m_animationTimer = nullptr;
    bool m_allowAnimationPreview = false;
    unsigned m_imageIndex = 0;
    GXPreviewImageViewDelegate* m_delegate = nullptr;
    QVariant m_representedObject;
    unsigned m_keyIndex = 0;
    bool m_loading = false;
    double m_loadingPercentage = 0;
    bool m_indeterminate = false;
    bool m_spinnerAnimation = false;
    bool m_tintBackground = false;
    QColor m_borderColor;
    QColor m_layerBackground;
    double m_borderWidth = 2.0;
    double m_cornerRadius = 0;
    double m_opacity = 1.0;
    bool m_highlight = false;
    bool m_animating = false;
    bool m_disableArrows = false;
    bool m_alwaysDrawArrows = false;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_downloadButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_playButton = nullptr;
};
