#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QWidget>

// The configurable backdrop of the application's panes: a fill by a theme
// colour, a framed and rounded box, a tiled or stretched picture, thin
// separator lines along the edges with an optional small title, a caption
// centred in an empty area, and press and click actions.
//
// The view is not flipped: every figure is in y-up coordinates whose top
// edge is the height; it is turned once at the painting boundary.
//
// Actions name a method of the target by name (Qt's meta-object call); a
// target that has no such method is skipped silently. The press and click
// actions receive the view, the release action its sender object.
class GXBackgroundView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY appearanceChanged)
    Q_PROPERTY(QString colorName READ colorName WRITE setColorName NOTIFY appearanceChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY appearanceChanged)

public:
    // A view built in code takes the defaults of code; one that stands for an
    // interface file's instance starts from zero values (thinnest separator,
    // no border colour, top-aligned caption) and is awakened at once.
    enum class Origin { Code, InterfaceFile };

    explicit GXBackgroundView(QWidget* parent = nullptr, Origin origin = Origin::Code);

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    // ---- Colours ----------------------------------------------------------
    // The explicit colour, else the colour of colorName, else invalid.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    QString colorName() const { return m_colorName; }
    void setColorName(const QString& name);
    // The explicit colour, else that of separatorColorName (invalid for an
    // unknown name), else the theme's separator colour.
    QColor separatorColor() const;
    void setSeparatorColor(const QColor& color);
    QString separatorColorName() const { return m_separatorColorName; }
    void setSeparatorColorName(const QString& name);

    // ---- Separators ------------------------------------------------------------
    double separatorInset() const { return m_separatorInsetTop; }
    void setSeparatorInset(double inset);
    double separatorInsetTop() const { return m_separatorInsetTop; }
    double separatorInsetBottom() const { return m_separatorInsetBottom; }
    void setSeparatorTopInset(double inset) { m_separatorInsetTop = inset; }
    void setSeparatorBottomInset(double inset) { m_separatorInsetBottom = inset; }
    bool drawsTopLine() const { return m_drawTopLine; }
    bool drawsBottomLine() const { return m_drawBottomLine; }
    bool drawsLeftLine() const { return m_drawLeftLine; }
    bool drawsRightLine() const { return m_drawRightLine; }
    void setDrawTopLine(bool draw);
    void setDrawBottomLine(bool draw);
    void setDrawLeftLine(bool draw);
    void setDrawRightLine(bool draw);
    // The width of the top and bottom lines; negative (the default of code)
    // means one device pixel of whatever surface is painted; 0 the thinnest
    // line the device shows.
    double separatorWidth() const { return m_separatorWidth; }
    void setSeparatorWidth(double width) { m_separatorWidth = width; }
    // The section-separator preset: bottom line, insets 10, colour name
    // "sharpBackgroundViewColor".
    void setDrawContainerSeparator();

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // ---- Box -------------------------------------------------------------------
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    // Stored only: the border is always 2 points wide.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double insetOffset() const { return m_insetOffset; }
    void setInsetOffset(double inset) { m_insetOffset = inset; }
    quint64 roundedEdge() const { return m_roundedEdge; }
    void setRoundedEdge(quint64 edges);

    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image);
    // 0 tile, 1 stretch; other values draw no picture.
    quint64 backgroundPlacementMode() const { return m_placementMode; }
    void setBackgroundPlacementMode(quint64 mode) { m_placementMode = mode; }
    // The view draws its own content only while this is 3.
    qint64 visualEffectMaterial() const { return m_visualEffectMaterial; }
    void setVisualEffectMaterial(qint64 material) { m_visualEffectMaterial = material; }
    qint64 material() const { return m_visualEffectMaterial; }

    // ---- Caption ---------------------------------------------------------------
    // Rich text (HTML) or plain text; its own alignment is kept.
    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color) { m_labelColor = color; }
    bool isPlaceholderLabel() const { return m_placeholderLabel; }
    void setPlaceholderLabel(bool placeholder) { m_placeholderLabel = placeholder; }
    // 2 (AlignCenter) centres the caption box vertically; anything else puts it at the top.
    qint64 labelAlignment() const { return m_labelAlignment; }
    void setLabelAlignment(qint64 alignment) { m_labelAlignment = alignment; }

    // ---- Mouse -------------------------------------------------------------------
    void setMouseAction(const char* method, QObject* target);
    void setMouseDownAction(const char* method, QObject* target);
    void setMouseUpAction(const char* method, QObject* target, QObject* sender);
    bool mouseDownResponds() const { return m_mouseDownResponds; }
    // A view that handles presses is also reached by the keyboard.
    void setMouseDownResponds(bool responds);
    bool mouseDownCanMoveWindow() const { return m_mouseDownCanMoveWindow; }
    void setMouseDownCanMoveWindow(bool canMove) { m_mouseDownCanMoveWindow = canMove; }

    // True when a colour fills the whole square box.
    bool isOpaque() const;

    // The title's size in points as the separators measure it (10-point
    // default font); empty without a title.
    QSizeF titleSize() const;

signals:
    void appearanceChanged();
    // A control that tracks a press announces it (pressed, then clicked).
    void gestureStarted();
    void gestureEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Action
    {
        QPointer<QObject> target;
        QByteArray method;
        QPointer<QObject> argument;
    };
    static void send(const Action& action, QObject* argument);
    void redisplay();
    void updateFocusPolicy();

    qint64 m_tag = 0;
    QColor m_separatorColor;
    double m_separatorInsetTop = 0;
    double m_separatorInsetBottom = 0;
    bool m_mouseDownCanMoveWindow = true;
    quint64 m_roundedEdge = 0;
    bool m_drawTopLine = false;
    bool m_drawBottomLine = false;
    bool m_drawLeftLine = false;
    bool m_drawRightLine = false;
    QString m_title;
    Action m_mouseAction;
    Action m_mouseDownAction;
    Action m_mouseUpAction;
    bool m_bordered = false;
    bool m_placeholderLabel = false;
    bool m_mouseDownResponds = false;
    QColor m_backgroundColor;
    QString m_colorName;
    QString m_separatorColorName;
    QImage m_backgroundImage;
    quint64 m_placementMode = 0;
    qint64 m_visualEffectMaterial = 3;
    double m_separatorWidth = -1.0;
    double m_cornerRadius = 0;
    double m_insetOffset = 0;
    QColor m_borderColor;
    double m_borderWidth = 2;
    QString m_label;
    QColor m_labelColor;
    qint64 m_labelAlignment = 2;
    // The press being tracked started here: its release is the click,
    // wherever it happens.
    bool m_tracking = false;
};
