/*
 * Draws a gradient into a one-row image and loads it as an engine texture, on request and only
 * when the cached one is out of date. Changes to the properties invalidate the cache, and
 * texture() rebuilds and marks it valid. The begin step also marks the cache valid, without
 * drawing, so texture() must be called before it or a change is not picked up.
 */
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreDataStream.h>
#include <OgreTextureManager.h>

#include <QPainter>

GX3GradientUnit3D::GX3GradientUnit3D(QObject* parent)
    : GX3Unit(parent)
    // Every unit draws into a texture of its own: the engine refuses a
    // second resource of one name.
    , m_textureName(("gradientTexture2_" + GX3CoreUtils::stringWithUUID()).toStdString())
    , m_bitmap(textureWidth, 1, QImage::Format_RGBA8888_Premultiplied)
{
    // A new QImage of a given size has undefined pixels, and bitmap() can be read before the first
    // draw.
    m_bitmap.fill(Qt::transparent);
}

GX3GradientUnit3D::~GX3GradientUnit3D()
{
    if (m_texture) {
        ZNOgreLock::Locker locker;
        // The manager pointer is null once the engine has been shut down, in which case nothing is
        // left to remove.
        if (Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr())
            manager->remove(m_texture);
    }
}

Ogre::TexturePtr GX3GradientUnit3D::texture()
{
    if (m_texture && cacheValid())
        return m_texture;
    if (m_gradient.isEmpty())
        return m_texture;
    m_bitmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read below.
        QPainter painter(&m_bitmap);
        // Source mode writes the gradient's own alpha into the row instead of blending it with
        // what is there.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRectF rect(0, 0, textureWidth, 1);
        if (m_opacity < 1.0)
            GradientAdditions::gradientWithOpacity(m_gradient, m_opacity).drawInRect(painter, rect, 0);
        else
            m_gradient.drawInRect(painter, rect, 0);
    }
    ZNOgreLock::Locker locker;
    Ogre::TextureManager& manager = Ogre::TextureManager::getSingleton();
    // A rebuild replaces the unit's own texture.
    if (m_texture) {
        // The name must be free before loadRawData creates a resource under it again.
        manager.remove(m_texture);
        m_texture.reset();
    } else if (manager.resourceExists(m_textureName, Ogre::RGN_DEFAULT)) {
        manager.remove(m_textureName, Ogre::RGN_DEFAULT);
    }
    // The stream reads the image's memory directly and does not free it, as m_bitmap keeps
    // ownership. One row is 1024 * 4 = 4096 bytes.
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(m_bitmap.bits(), size_t(m_bitmap.bytesPerLine()), false, true));
    m_texture = manager.loadRawData(m_textureName, Ogre::RGN_DEFAULT, stream, textureWidth, 1, Ogre::PF_A8B8G8R8,
                                    Ogre::TEX_TYPE_2D, 0, 1.0f, false);
    // Reached only after a successful load; if loading throws, the cache is not marked valid here.
    setCacheValid(true);
    return m_texture;
}

QVariantMap GX3GradientUnit3D::serialize() const
{
    QVariantMap dict = GX3Unit::serialize();
    dict.insert(key_styleGradientControl, m_gradient.archivedData());
    dict.insert(key_styleGradientIsEnabled, m_showGradient);
    dict.insert(key_styleGradientCompositeOperation, m_blendMode);
    dict.insert(key_styleGradientOverlay, m_overlay);
    // Stored in single precision, so 0.1 reads back as roughly 0.1000000015.
    dict.insert(key_styleGradientOpacity, QVariant(float(m_opacity)));
    return dict;
}

bool GX3GradientUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit::deserialize(dict, buildVersion))
        return false;
    if (dict.value(key_styleGradientControl).typeId() == QMetaType::QByteArray) {
        // Read strictly; a gradient that does not read keeps the current one.
        if (const Result<Gradient> gradient =
                Gradient::fromArchivedData(dict.value(key_styleGradientControl).toByteArray()))
            m_gradient = *gradient;
    }
    // Missing keys reset these three to false, 0 and false, whereas a missing gradient or opacity
    // keeps its current value.
    m_showGradient = dict.value(key_styleGradientIsEnabled).toBool();
    m_blendMode = dict.value(key_styleGradientCompositeOperation).toInt();
    m_overlay = dict.value(key_styleGradientOverlay).toBool();
    bool ok = false;
    if (const double v = dict.value(key_styleGradientOpacity).toDouble(&ok); ok)
        m_opacity = v;
    // The fields were written directly, past the setters that would invalidate, so it is done
    // here.
    setCacheInvalidateNoKVO();
    return true;
}
