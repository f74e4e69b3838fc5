/*
 * Keeps a mask picture as a bitmap with an engine texture loaded from it, and hands masks to the
 * compositor listeners. update paints the bitmap and reloads the texture; beginUpdateViewport is
 * static and works with whatever texture it is given. The listeners are shared by all users, so
 * each call sets or clears the mask on both.
 */
#include "Sources/Core3/Style3D/GX3MaskTexture3D.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreCompositorInstance.h>
#include <OgreDataStream.h>
#include <OgreTextureManager.h>

#include <QPainter>

GX3MaskTexture3D::GX3MaskTexture3D()
    // A name of its own: the engine refuses a second texture of one name.
    : m_textureName(("maskTexture_" + GX3CoreUtils::stringWithUUID()).toStdString())
{
}

GX3MaskTexture3D::~GX3MaskTexture3D()
{
    if (!m_texture)
        return;
    ZNOgreLock::Locker locker;
    // The pointer form is used because the manager may already be gone when the engine shuts down.
    if (Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr())
        manager->remove(m_texture);
}

Ogre::TexturePtr GX3MaskTexture3D::update(const QImage& picture)
{
    if (m_bitmap.isNull()) {
        m_bitmap = QImage(textureSize, textureSize, QImage::Format_RGBA8888_Premultiplied);
        m_bitmap.fill(Qt::transparent);
    }
    if (!picture.isNull()) {
        QPainter painter(&m_bitmap);
        // Source mode overwrites alpha too; otherwise the earlier mask would show through
        // transparent parts.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, textureSize, textureSize), picture, QRectF(picture.rect()));
    }
    ZNOgreLock::Locker locker;
    Ogre::TextureManager& manager = Ogre::TextureManager::getSingleton();
    if (m_texture) {
        // Frees the name, which the load below registers again.
        manager.remove(m_texture);
        m_texture.reset();
    }
    // The stream borrows the bitmap's memory, read-only and without freeing it: 1024 rows of 4096
    // bytes.
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(
        m_bitmap.bits(), size_t(m_bitmap.bytesPerLine()) * textureSize, false, true));
    m_texture = manager.loadRawData(m_textureName, Ogre::RGN_DEFAULT, stream, textureSize, textureSize,
                                    Ogre::PF_A8B8G8R8, Ogre::TEX_TYPE_2D, 0, 1.0f, false);
    return m_texture;
}

void GX3MaskTexture3D::beginUpdateViewport(Ogre::Viewport* viewport, bool isMask, const Ogre::TexturePtr& texture,
                                           double textureScale, const QPointF& phase, double angleDegrees)
{
    GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    GXTexturePreprocessCompositorListener* preprocess =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    if (!isMask) {
        preprocess->setMask(Ogre::TexturePtr());
        blur->setMask(Ogre::TexturePtr());
        return;
    }
    const float scale = float(textureScale);
    const Ogre::Vector2 pan(float(phase.x()), float(phase.y()));
    // 90 degrees gives 1.57.
    const float angle = float(angleDegrees / 180.0 * 3.14);
    ZNOgreLock::Locker locker;
    const Ogre::CompositorInstance* shadowBlur = compositorOf(viewport, "ShadowBlur");
    auto give = [&](auto* listener) {
        listener->setMask(texture);
        listener->setMaskScale(scale);
        listener->setMaskPan(pan);
        listener->setMaskAngle(angle);
    };
    // The listener not chosen is cleared, so the mask is not applied twice.
    if (shadowBlur && shadowBlur->getEnabled()) {
        preprocess->setMask(Ogre::TexturePtr());
        give(blur);
    } else {
        give(preprocess);
        blur->setMask(Ogre::TexturePtr());
    }
}
