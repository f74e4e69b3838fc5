#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>

#include <QMenu>

// The toolbar icon button: a template picture coloured by the button's tag,
// an alternate picture (or the accent colour) while on, an optional round
// backdrop and a mark dot in the top-right corner, which a click clears. A
// button with a menu opens it on a plain click, and on Space, Return or Down.
class GXIconButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool value READ isChecked WRITE setChecked NOTIFY valueChanged)
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
    Q_PROPERTY(QString alternateImageName READ alternateImageName WRITE setAlternateImageName)
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor NOTIFY markColorChanged)

public:
    // The picture of a button without a picture name.
    static constexpr char defaultImageName[] = "addLayerTableItem";
    static constexpr double markSize = 8.0;

    explicit GXIconButton(QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    QString alternateImageName() const { return m_alternateImageName; }
    void setAlternateImageName(const QString& name);
    // 100 and 110: toolbar text colour; 101: context text colour; 111: the
    // button's textColor; any other: the secondary text colour. The
    // "tag" property, as every cell's (ControlAdditions::tag).
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag);

    QColor accentColor() const { return m_accentColor; }
    void setAccentColor(const QColor& color);
    // Invalid: no mark.
    QColor markColor() const { return m_markColor; }
    void setMarkColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    // Invalid: no round backdrop.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // Where the picture goes against the title (the button's text): 0 no
    // picture, 1 the picture only (the default), any other also the title,
    // in 13-point type of the toolbar's text colour, centred on the button.
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);

    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    // Opens the menu below the button's left edge; false without a menu.
    bool showMenu();

    // The icon colour the tag chooses.
    QColor iconColor() const;
    // The picture drawn for the state at that ratio; null when the bundle
    // has none of the name.
    QImage drawingImageWithAlternateState(bool alternate, qreal ratio) const;
    // The mark's rectangle: 2 points from the top and right edges.
    QRectF markRect() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(bool value);
    void markColorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_imageName;
    QString m_alternateImageName;
    QColor m_accentColor;
    QColor m_markColor;
    QColor m_textColor;
    QColor m_backgroundColor;
    QPointer<QMenu> m_menu;
    qint64 m_tag = 0;
    int m_imagePosition = 1;
};
