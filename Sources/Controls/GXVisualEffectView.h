#pragma once

#include <QColor>
#include <QWidget>

// The backdrop of pop-overs and panels. The desktop offers no blur behind a
// window, so the view is a plain fill: the colour of its material, inside an
// optional elliptic mask. Its material as others read it is always the
// appearance-based one (0), its tag always 0, and it allows no vibrancy.
//
// Placed in a window (setFollowsParent), it covers its parent and follows
// its size.
class GXVisualEffectView : public QWidget
{
    Q_OBJECT
public:
    // The materials the application asks for.
    enum class Fill { TitleBar = 3, Dark = 2 };

    explicit GXVisualEffectView(QWidget* parent = nullptr, Fill fill = Fill::TitleBar);

    qint64 material() const { return 0; }
    qint64 tag() const { return 0; }
    void setTag(qint64) {}
    bool allowsVibrancy() const { return false; }

    Fill fill() const { return m_fill; }
    QColor fillColor() const;
    // Only the ellipse inscribed in the bounds is filled.
    bool isEllipticMask() const { return m_ellipse; }
    void setEllipticMask(bool ellipse);

    // Covers the parent, below every sibling, and keeps its size.
    void setFollowsParent();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Fill m_fill;
    bool m_ellipse = false;
};
