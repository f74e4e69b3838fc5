#pragma once

#include "Sources/Controls/GXSharpButtonCell.h"

#include <QAbstractButton>
#include <QColor>

#include <memory>

// The application's check box: a caption in a theme colour, the skinned
// box pictures or the desktop's style, chosen once when it is made. Space
// and Return toggle it; "value" is bound.
class GXCheckBox : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool value READ isChecked WRITE setChecked NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QColor textColor READ textColor)
    Q_PROPERTY(QColor titleColor READ titleColor)

public:
    enum class CellClass { Native, Skinned };
    enum class Origin { Code, InterfaceFile };

    static CellClass cellClass();

    explicit GXCheckBox(QWidget* parent = nullptr, Origin origin = Origin::Code);
    GXCheckBox(const QString& title, QWidget* parent, Origin origin = Origin::Code);
    ~GXCheckBox() override;

    const GXButtonCell& cell() const { return *m_cell; }

    // Theme colour name of the caption; a plain setter: the caption takes it
    // at the next setTitle.
    QString colorName() const { return m_colorName; }
    void setColorName(const QString& name) { m_colorName = name; }
    // The named colour, else the theme's text colour.
    QColor textColor() const;
    QColor titleColor() const { return m_titleColor; }

    // Sets the caption (not localised) in textColor() and fits the size.
    void setTitle(const QString& title);
    // The same without changing the caption's colour.
    void setStringValue(const QString& text);

    void adjustWidth(int alignment, double width);

    QSize sizeHint() const override;

signals:
    void valueChanged(bool value);
    void enabledChanged(bool enabled);

protected:
    // A button of the check box's family drawn by another painter; its size
    // follows the skinned mark `markName` or the style's `nativeSize`.
    GXCheckBox(std::unique_ptr<GXButtonCell> cell, const QString& markName, int nativeSize, const QString& title,
               QWidget* parent, Origin origin);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void initMembers(bool localize);

    std::unique_ptr<GXButtonCell> m_cell;
    QString m_markName;
    int m_nativeSize = 0;
    QString m_colorName;
    QColor m_titleColor;
};
