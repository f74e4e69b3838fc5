#pragma once

#include <QImage>

#include <OgreTexture.h>
#include <OgreVector.h>

#include <vector>

class GX3MaterialUnit3D;

namespace Ogre {
class Camera;
class Entity;
class SceneManager;
class Viewport;
} // namespace Ogre

// Draws a material unit onto a fixed sample glyph ("a.pdf" of the
// application's resources, extruded and bevelled) and returns the picture,
// 350 x 350 pixels, transparent around the glyph. One maker exists per
// process, with a scene of its own ("MaterialPreviewSceneManager"), built
// once and reused for every preview, as is the one render texture the
// previews draw into: the engine then holds the same textures however many
// previews are made.
//
// The maker is made, and every preview rendered and read back, under the
// engine lock, so previews asked for on several threads are made one after
// the other. With the 3D renderer unavailable there is no maker and no
// preview.
class GX3MaterialPreviewMaker
{
public:
    static constexpr int previewSize = 350;

    // A preview of the unit, premultiplied RGBA; a null image when the
    // renderer is unavailable.
    static QImage makePreviewOfMaterialUnit(GX3MaterialUnit3D& unit);
    // The process's maker, made on first call; null while the renderer is
    // unavailable.
    static GX3MaterialPreviewMaker* sharedMaker();

    Ogre::SceneManager* sceneManager() const { return m_sceneManager; }
    // "mainObject"; null when the sample drawing could not be read.
    Ogre::Entity* sampleEntity() const { return m_sampleEntity; }
    Ogre::Camera* camera() const { return m_camera; }

    // Renders the unit on the sample and reads the picture back. Engine
    // errors are logged; the picture then holds what was read (transparent
    // where nothing was).
    QImage renderMaterialUnitPreview(GX3MaterialUnit3D& unit);

    GX3MaterialPreviewMaker(const GX3MaterialPreviewMaker&) = delete;
    GX3MaterialPreviewMaker& operator=(const GX3MaterialPreviewMaker&) = delete;

private:
    GX3MaterialPreviewMaker();
    void setupScene();
    void setupSampleEntity();
    void frameSample(const std::vector<Ogre::Vector3>& positions);
    // The reused render texture and its viewport, made on first use.
    Ogre::Viewport* previewViewport();

    Ogre::SceneManager* m_sceneManager = nullptr;
    Ogre::Entity* m_sampleEntity = nullptr;
    Ogre::Camera* m_camera = nullptr;
    Ogre::TexturePtr m_texture;
    Ogre::Viewport* m_viewport = nullptr;
};
