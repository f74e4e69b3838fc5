/*
 * Shows one picture unscaled, falling back to a frame picture looked up at paint time. Setting a
 * null image therefore brings the frame back.
 */
#include "Sources/Controls/GXEffectPreviewButton.h"

#include "Sources/Controls/ControlSkin.h"

#include <QPainter>

void GXEffectPreviewButton::setImage(const QImage& image)
{
    // Images compare by content, so an equal copy causes no repaint.
    if (image == m_image)
        return;
    m_image = image;
    update();
}

void GXEffectPreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage picture =
        m_image.isNull() ? ControlSkin::picture(QStringLiteral("inspector_effects_preview_frame"), ratio) : m_image;
    if (picture.isNull())
        return;
    // Only the aligned corner is used; the size comes from the picture.
    const QRectF bounds = ControlSkin::centerScanRect(QRectF(0, 0, width(), height()), ratio);
    painter.drawImage(QRectF(bounds.topLeft(), ControlSkin::pointSize(picture)), picture);
}
