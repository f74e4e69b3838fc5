#pragma once

#include <OgreTexture.h>

#include <QImage>
#include <QPointF>

namespace Ogre {
class Viewport;
}

// The 3D side of a layer's mask: the mask picture as a 1024 x 1024 engine
// texture of its own (a mask unit owns one), and the viewport step that
// hands texture, scale, pan and angle to the compositor listener whose
// material applies it: the wall-shadow blur when "ShadowBlur" is enabled on
// the viewport, else the texture preparation.
class GX3MaskTexture3D
{
public:
    static constexpr int textureSize = 1024;

    GX3MaskTexture3D();
    ~GX3MaskTexture3D();
    GX3MaskTexture3D(const GX3MaskTexture3D&) = delete;
    GX3MaskTexture3D& operator=(const GX3MaskTexture3D&) = delete;

    // Draws the picture (already inverted and colour-adjusted by the mask
    // unit) stretched over the whole bitmap and loads it, replacing this
    // object's earlier texture. A null picture keeps the bitmap as it was.
    // Takes the engine lock for the load.
    Ogre::TexturePtr update(const QImage& picture);
    const Ogre::TexturePtr& texture() const { return m_texture; }
    const Ogre::String& textureName() const { return m_textureName; }

    // `angleDegrees` turns into radians with 3.14, as the mask's materials
    // were tuned with it.
    static void beginUpdateViewport(Ogre::Viewport* viewport, bool isMask, const Ogre::TexturePtr& texture,
                                    double textureScale, const QPointF& phase, double angleDegrees);

private:
    Ogre::String m_textureName;
    QImage m_bitmap;
    Ogre::TexturePtr m_texture;
};
