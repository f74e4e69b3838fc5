#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"

#include "Sources/Core3/Style3D/GX3MaterialPreview.h"

#include <QBuffer>

// The preview is a render of the material on the sample glyph, kept as PNG;
// without the renderer there is none and the unit stays usable without it.
void GX3MaterialUnit3D::makePreviewImage()
{
    const QImage image = GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(*this);
    if (image.isNull())
        return;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG"))
        m_previewImageData = data;
}
