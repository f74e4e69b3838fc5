#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class GXBackgroundView;
class QLabel;
class QPushButton;
class QVariantAnimation;

// A small composite button made of views: a rounded backdrop, a centred
// picture over an optional background picture, a centred title, and for
// key-frame buttons (a tag other than 0) a tiny delete button shown while
// the pointer is over it. The arrow variant shows a right-pointing arrow
// instead. Its backdrop can pulse: the colour fades to half and back every
// 2 seconds until stopped. A click, Space or Return sends clicked().
class GXSmartButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)

public:
    static constexpr double defaultCornerRadius = 6.0;
    static constexpr int pulseDuration = 2000; // ms

    explicit GXSmartButton(QWidget* parent = nullptr, bool arrowButton = false);
    ~GXSmartButton() override;

    bool isArrowButton() const { return m_arrowButton; }
    // Stored for owners; the button does not react to it.
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);

    // The title field, made on first use; setTitle() does not make it.
    QLabel* textField();
    bool hasTextField() const { return m_textField != nullptr; }
    void setTitle(const QString& title);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    GXBackgroundView* backgroundView() const { return m_backgroundView; }
    QLabel* imageView() const { return m_imageView; }
    QLabel* backgroundImageView() const { return m_backgroundImageView; }
    // The small delete button (null for the arrow variant).
    QPushButton* advancedButton() const { return m_advancedButton; }

    // The pulse exists only while animatable.
    bool isAnimatable() const { return m_pulse != nullptr; }
    void setAnimatable(bool animatable);
    void startBackgroundAnimation();
    void stopBackgroundAnimation();
    QVariantAnimation* backgroundAnimation() const { return m_pulse; }
    QColor backgroundAnimationInitialColor() const { return m_pulseColor; }
    // The backdrop's alpha factor at a point of the pulse (0 to 1).
    static double pulseAlpha(double progress);

    QSize sizeHint() const override;
    // Where the focus ring goes: just inside the bounds, unless the owner,
    // who lays other controls over part of the button, names the part that
    // stays clear (the strip's arrows reach into the next key-frame button).
    QRectF focusRingRect() const;
    void setFocusRingRect(const QRectF& rect);

signals:
    void clicked();
    // The delete button was pressed.
    void deleteClicked();
    void selectedChanged(bool selected);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* makeImageView();
    void placeImageViews();
    void updateDeleteImage();

    bool m_arrowButton = false;
    int m_state = 0;
    qint64 m_tag = 0;
    double m_cornerRadius = defaultCornerRadius;
    QImage m_image;
    QImage m_backgroundImage;
    bool m_editing = false;
    bool m_selected = false;
    bool m_pressed = false;
    GXBackgroundView* m_backgroundView = nullptr;
    QLabel* m_imageView = nullptr;
    QLabel* m_backgroundImageView = nullptr;
    QLabel* m_arrowView = nullptr;
    QLabel* m_textField = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    QColor m_pulseColor;
    QRectF m_focusRingRect;
};
