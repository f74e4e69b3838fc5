#pragma once

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;

// A cell of GXRadioButtons: only its picture, the "_on" picture while chosen.
class GXRadioButtonCell : public QAbstractButton
{
    Q_OBJECT
public:
    GXRadioButtonCell(const QString& imageName, QWidget* parent);
    QString imageName() const { return m_imageName; }
    // The picture's name for the state.
    QString shownImageName() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
};

// The three-choice radio row of the pictures browsers: shapes, icons and
// files (tags 0, 1, 2), 58 × 28 points each, side by side; one is always
// chosen. It redraws when its window becomes or stops being the active one.
// Left and Right choose the neighbouring cell, as with every radio group.
class GXRadioButtons : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedTag READ selectedTag WRITE selectTag NOTIFY selectedTagChanged)

public:
    static constexpr int cellWidth = 58;
    static constexpr int cellHeight = 28;

    explicit GXRadioButtons(QWidget* parent = nullptr);

    GXRadioButtonCell* cellAt(int column) const;
    int selectedTag() const;
    void selectTag(int tag);

signals:
    void selectedTagChanged(int tag);

protected:
    bool event(QEvent* event) override;

private:
    QButtonGroup* m_group;
};
