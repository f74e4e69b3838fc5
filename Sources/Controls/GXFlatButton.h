#pragma once

#include "Sources/Controls/GXFlatButtonCell.h"

#include <QAbstractButton>

// The flat image button: no bezel, only its template picture coloured by
// state (GXFlatButtonCell). Space and Return press it.
class GXFlatButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool value READ isChecked WRITE setChecked NOTIFY valueChanged)
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)

public:
    explicit GXFlatButton(QWidget* parent = nullptr);

    const GXFlatButtonCell& cell() const { return m_cell; }
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);
    bool sharpInversed() const { return m_cell.sharpInversed; }
    void setSharpInversed(bool inversed);

    QSize sizeHint() const override;

signals:
    void valueChanged(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    GXFlatButtonCell m_cell;
    QString m_imageName;
};
