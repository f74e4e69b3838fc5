#pragma once

#include <QColor>
#include <QScrollArea>
#include <QSplitter>

class QScrollBar;

// The application's scroll view: installs the application's scroll bars
// (and again whenever the desktop's scroller style changes), lets its
// content run under the scroll bars (pureOverlayMode), can leave wheel
// events to the enclosing view, and can turn a plain mouse wheel into
// sideways scrolling for horizontal strips.
class GXSharpScrollView : public QScrollArea
{
    Q_OBJECT
public:
    enum class Origin { Code, InterfaceFile };

    static inline const QString preferredScrollerStyleDidChangeNotification =
        QStringLiteral("NSPreferredScrollerStyleDidChangeNotification");

    explicit GXSharpScrollView(QWidget* parent = nullptr, Origin origin = Origin::Code);
    ~GXSharpScrollView() override;

    bool overlayScrollers() const { return m_overlayScrollers; }
    void setOverlayScrollers(bool overlay) { m_overlayScrollers = overlay; }
    bool pureOverlayMode() const { return m_pureOverlayMode; }
    void setPureOverlayMode(bool pure);
    bool passThruScrolling() const { return m_passThruScrolling; }
    void setPassThruScrolling(bool pass) { m_passThruScrolling = pass; }
    bool preferHorizontalScrolling() const { return m_preferHorizontalScrolling; }
    void setPreferHorizontalScrolling(bool prefer) { m_preferHorizontalScrolling = prefer; }
    bool mouseDownCanMoveWindow() const { return m_mouseDownCanMoveWindow; }
    void setMouseDownCanMoveWindow(bool canMove) { m_mouseDownCanMoveWindow = canMove; }

    // Replaces the scroll bar of each axis that shows one.
    void scrollerInit();
    QScrollBar* scrollerWithOrientation(Qt::Orientation orientation) const;
    // Whether the scroll bars lie over the content.
    bool areScrollersOverlay() const;
    // The platform's layout, then the content over the whole bounds in pure
    // overlay mode (run after every layout of the scroll area).
    void tile();

    void preferredScrollerStyleDidChange();
    // Set once any scroll view of the process heard of a style change.
    static bool scrollerStyleSystemInitialized();

    // The sideways distance of a plain wheel event of (dx, dy) wheel units:
    // (dx + dy) × 4 in single precision, rounded to the nearest whole point,
    // ties to even.
    static int horizontalWheelDistance(double deltaX, double deltaY);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watchScrollBars();
    bool m_overlayScrollers = false;
    bool m_pureOverlayMode = true;
    bool m_passThruScrolling = false;
    bool m_preferHorizontalScrolling = false;
    bool m_mouseDownCanMoveWindow = false;
    bool m_tiling = false;
};

// A split view with a settable divider colour.
class GXSplitView : public QSplitter
{
    Q_OBJECT
public:
    enum class Origin { Code, InterfaceFile };

    explicit GXSplitView(QWidget* parent = nullptr, Origin origin = Origin::Code);

    // The theme's backdrop colour when made in code; none (invalid) for an
    // interface file's instance until set.
    QColor colorOfDivider() const { return m_colorOfDivider; }
    void setColorOfDivider(const QColor& color);
    QColor dividerColor() const { return m_colorOfDivider; }
    bool mouseDownCanMoveWindow() const { return true; }

protected:
    QSplitterHandle* createHandle() override;

private:
    QColor m_colorOfDivider;
};
