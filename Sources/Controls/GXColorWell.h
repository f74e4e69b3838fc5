#pragma once

#include "Platform/Graphics/Gradient.h"

#include <QColor>
#include <QVariant>
#include <QWidget>

// The application's colour well: a flat swatch with an optional inset and a
// selection backdrop. A click (or Space, Return) activates it: it takes the
// shared colour panel and follows the colours picked there; a second click
// lets it go. Activation is exclusive among wells, and every well that
// stands for an interface file's instance also lets go when anyone posts
// "GXDiacivateAllColorWells".
class GXColorWell : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor value READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum class Origin { Code, InterfaceFile };

    static inline const QString deactivateAllColorWellsNotification = QStringLiteral("GXDiacivateAllColorWells");
    static inline const QString colorWellDidActivateNotification = QStringLiteral("GXColorWellDidActivated");

    explicit GXColorWell(QWidget* parent = nullptr, Origin origin = Origin::Code);
    ~GXColorWell() override;

    // The colour in sRGB.
    QColor color() const;
    void setColor(const QColor& color);

    bool isActive() const { return m_active; }
    void activate(bool exclusive);
    void deactivate();

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    double colorSwatchInset() const { return m_colorSwatchInset; }
    void setColorSwatchInset(double inset) { m_colorSwatchInset = inset; }
    bool sendActionOnActivate() const { return m_sendActionOnActivate; }
    void setSendActionOnActivate(bool send) { m_sendActionOnActivate = send; }
    bool sharpBezel() const { return m_sharpBezel; }
    void setSharpBezel(bool sharp) { m_sharpBezel = sharp; }

    QSize sizeHint() const override { return QSize(44, 23); }

public slots:
    // The shared panel's pick while this well is its client.
    void colorChangedByPanel(const QColor& color);

signals:
    void colorChanged(const QColor& color);
    // The user changed the colour, or activation with sendActionOnActivate.
    void action();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void toggleActivation();

    QColor m_color = Qt::white;
    bool m_active = false;
    bool m_selected = false;
    double m_colorSwatchInset = 0;
    bool m_sendActionOnActivate = false;
    bool m_sharpBezel = false;
    bool m_pressed = false;
};

// A well of the same look that shows a gradient; it opens no panel itself:
// a click sends the action, and the owner opens its gradient editor.
class GXGradientWell : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariant objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged)

public:
    explicit GXGradientWell(QWidget* parent = nullptr);

    // A Gradient; any other value shows the empty swatch.
    QVariant objectValue() const { return m_objectValue; }
    void setObjectValue(const QVariant& value);

    void activate(bool exclusive);
    void deactivate() {}
    bool isActive() const { return m_selected; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    double colorSwatchInset() const { return m_colorSwatchInset; }
    void setColorSwatchInset(double inset) { m_colorSwatchInset = inset; }

    QSize sizeHint() const override { return QSize(44, 23); }

signals:
    void objectValueChanged();
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVariant m_objectValue;
    bool m_selected = false;
    double m_colorSwatchInset = 0;
    bool m_pressed = false;
};
