#pragma once

#include "Sources/Controls/GXSharpButtonCell.h"

#include <QAbstractButton>
#include <QPointer>

#include <memory>

// The application's push and toggle button. Its painter is chosen once, when
// it is made: the desktop's style with our palette, or the flat skin
// (GXWorkspace::isNativeControls()). Space and Return press it; a press that
// leaves the button and is released outside does nothing.
class GXSharpButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool value READ isChecked WRITE setChecked NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum class CellClass { Native, Skinned };

    static CellClass cellClass();

    explicit GXSharpButton(QWidget* parent = nullptr);
    GXSharpButton(const QString& title, QWidget* parent);
    ~GXSharpButton() override;

    // For an instance that stands for one of an interface file, once its
    // title and frame are set: the title (a key) is localised, and the
    // native rounded bezel, which draws inside a larger frame than the
    // skin, widens the frame by 6 points on each side.
    void awakeFromNib();

    const GXButtonCell& cell() const { return *m_cell; }

    // Draws the on state in the accent colour (skinned look only).
    bool toggleType() const { return m_toggleType; }
    void setToggleType(bool toggle);

    QWidget* leftAnchorView() const { return m_leftAnchorView; }
    void setLeftAnchorView(QWidget* view) { m_leftAnchorView = view; }
    bool fixedSize() const { return m_fixedSize; }
    void setFixedSize(bool fixed) { m_fixedSize = fixed; }

    // The skinned painter's flag; with the native painter, which has none,
    // false, and setting it changes the font to 13 or 11 points instead.
    bool isBigFontSize() const;
    void setBigFontSize(bool big);

    // 0 keeps the right edge (the left edge moves by the growth), any other
    // alignment keeps the left edge.
    void adjustWidth(int alignment, double width);
    // Follows the anchor: starts 8 points right of its right edge; the width
    // shrinks by the move unless fixedSize, so the right edge stays.
    void layoutToAnchor();

    QSize sizeHint() const override;

signals:
    void valueChanged(bool value);
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<GXButtonCell> m_cell;
    bool m_toggleType = false;
    QPointer<QWidget> m_leftAnchorView;
    bool m_fixedSize = false;
};
