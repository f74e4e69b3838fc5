#pragma once

#include <QImage>
#include <QWidget>

// A small picture of an effect for interface files: its own picture, or the
// empty preview frame while it has none, drawn at its top-left corner.
class GXEffectPreviewButton : public QWidget
{
    Q_OBJECT

public:
    explicit GXEffectPreviewButton(QWidget* parent = nullptr) : QWidget(parent) {}

    QImage image() const { return m_image; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
