#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QVariant>

// A filled, rounded button that draws itself in both looks: a background
// colour or picture, an optional 2-point outline, the title in its own
// colour and an optional image, and over a background picture a progress
// shade for work under way. In label mode a press keeps the colours (a
// coloured tag). Space and Return press it.
class GXSolidButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(bool isProgress READ isProgress WRITE setIsProgress)
    Q_PROPERTY(double progressPercentage READ progressPercentage WRITE setProgressPercentage NOTIFY progressChanged)
    Q_PROPERTY(QVariant representedObject READ representedObject WRITE setRepresentedObject)

public:
    // The title's size when the button was given no font.
    static constexpr double defaultTitleSize = 16.0;
    // The shade over the part of the work not yet done.
    static QColor progressColor();

    explicit GXSolidButton(QWidget* parent = nullptr);
    GXSolidButton(const QString& title, QWidget* parent);

    // A colour clears the background picture, a picture the colour.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);
    QColor outlineColor() const { return m_outlineColor; }
    void setOutlineColor(const QColor& color) { m_outlineColor = color; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    bool labelMode() const { return m_labelMode; }
    void setLabelMode(bool label) { m_labelMode = label; }
    bool isProgress() const { return m_isProgress; }
    void setIsProgress(bool progress);
    // The fraction done, 0 to 1.
    double progressPercentage() const { return m_progress; }
    void setProgressPercentage(double fraction);
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    // 0 left, 2 centre (the platform's alignments).
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    // 0 no image, 2 left of the title, 3 right of it.
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    // The title's colour and size as drawn now.
    QColor titleColor() const;
    double titleSize() const;
    // Where the title and the image are drawn, in widget coordinates.
    QRectF titleRect() const;
    QRectF imageRect() const;

    QSize sizeHint() const override;

signals:
    void progressChanged(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_backgroundColor;
    QImage m_backgroundImage;
    QColor m_outlineColor;
    QColor m_textColor = Qt::black;
    double m_cornerRadius = 4.0;
    bool m_labelMode = false;
    bool m_isProgress = false;
    double m_progress = 0.0;
    QVariant m_representedObject;
    int m_alignment = 2;
    int m_imagePosition = 0;
    QImage m_image;
};
