#pragma once

#include "Sources/Controls/GXGroupControlView.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// Root views of pop-over content. A pop-over is a Qt::Popup window; when the
// content view is shown in one, it puts a single backdrop behind everything
// the window shows: a child of the window, lowered below its siblings and
// following the window's size. Showing the same pop-over again finds the
// backdrop there and adds none.
//
// On current systems the backdrop is a GXVisualEffectView (a plain fill of
// the title-bar material); before them a GXBackgroundView re-coloured to
// "sharpContentViewColor" every time.
class GXPopoverContentView : public QWidget
{
    Q_OBJECT
public:
    explicit GXPopoverContentView(QWidget* parent = nullptr);

    // Only an opaque content view puts a backdrop in.
    bool isOpaqueView() const { return m_opaqueView; }
    void setOpaqueView(bool opaque) { m_opaqueView = opaque; }

    // The group whose extra controls the style inspector shows or hides.
    GXGroupControlView* expandGroupControlView() const { return m_expandGroupControlView; }
    void setExpandGroupControlView(GXGroupControlView* group);

    // The backdrop of the window holding `content`, made when there is none:
    // null when `content` is in no window.
    static QWidget* insertBackdrop(QWidget* content);
    static QWidget* insertEllipticBackdrop(QWidget* content);
    // The window's backdrop, or null.
    static QWidget* backdropOf(const QWidget* window);

protected:
    bool event(QEvent* event) override;
    virtual void viewDidMoveToWindow();

private:
    bool m_opaqueView = false;
    QPointer<GXGroupControlView> m_expandGroupControlView;
};

// Always puts the backdrop in.
class GXPopoverDarkContentView : public GXPopoverContentView
{
    Q_OBJECT
public:
    explicit GXPopoverDarkContentView(QWidget* parent = nullptr);

protected:
    void viewDidMoveToWindow() override;
};

// A dark backdrop masked to the ellipse inscribed in the window.
class GXDarkVibrantContentView : public GXPopoverContentView
{
    Q_OBJECT
public:
    explicit GXDarkVibrantContentView(QWidget* parent = nullptr);

protected:
    void viewDidMoveToWindow() override;
};

// The application's free-standing window. The desktop draws no transparent
// title bar over full-size content: the window keeps the system's title bar;
// the style it was asked for gains "titled" and "full-size content".
class GXFreeSharpWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint64 TitledStyle = 1;
    static constexpr quint64 FullSizeContentViewStyle = 32768;

    explicit GXFreeSharpWindow(quint64 styleMask = 0, QWidget* parent = nullptr);

    quint64 styleMask() const { return m_styleMask; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    // The design gallery's news shows its panel over windows that allow it.
    bool windowAllowsNewsModalPanel() const { return true; }

private:
    quint64 m_styleMask;
};

// A free-standing tool panel that takes keyboard focus, also without a
// title bar. It stores a rectangle for its owner and reads nothing of it.
class GXFreePreviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit GXFreePreviewPanel(quint64 styleMask = 0, QWidget* parent = nullptr);

    quint64 styleMask() const { return m_styleMask; }
    bool canBecomeKeyWindow() const { return true; }
    QRectF srcFrame() const { return m_srcFrame; }
    void setSrcFrame(const QRectF& frame) { m_srcFrame = frame; }

private:
    quint64 m_styleMask;
    QRectF m_srcFrame;
};
