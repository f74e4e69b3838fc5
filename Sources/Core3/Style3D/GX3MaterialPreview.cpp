/*
 * Renders a small picture of a material unit on a fixed sample object. One shared maker sets up
 * scene, camera and sample at its creation; the render target follows at the first preview and is
 * reused. For each picture the unit's begin and update steps run on the preview scene, the target
 * is drawn once, the end step follows and the pixels are copied out. This happens under the engine
 * lock, and exceptions caught on the way are logged, so the caller gets an image in any case.
 */
#include "Sources/Core3/Style3D/GX3MaterialPreview.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <QDir>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const char* const kSceneName = "MaterialPreviewSceneManager";
const char* const kMeshName = "MaterialPreviewSampleObject";
const char* const kCameraName = "MaterialPreviewCamera";

bool rendererAvailable()
{
    const GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    return renderer && renderer->isAvailable();
}

// The sample glyph as a centred mesh with tangents, and its vertex
// positions; null without a sample drawing.
Ogre::MeshPtr buildSampleMesh(std::vector<Ogre::Vector3>& positions)
{
    // The sample's outline comes from a drawing in the application's resources. Without it there
    // is no mesh, and setupSampleEntity leaves the scene without a sample.
    const QString drawing = QDir(ApplicationFolders::bundleResourcesPath()).filePath(QStringLiteral("a.pdf"));
    std::optional<BezierPath> path = GXToolBox::bezierPathFromPDF(drawing);
    if (!path) {
        qCWarning(lcEngine3D).noquote() << QStringLiteral("Material preview: no sample drawing at %1").arg(drawing);
        return {};
    }
    // The curves keep the smoothness they had at the drawing's own size.
    path->setFlatness(path->flatness() * 0.01);
    BezierPathGlyphexAdditional::translateForScale(*path, 0.01);
    const std::shared_ptr<Procedural::MultiShape> shape = BezierPathGlyphexAdditional::multiShape(*path);
    if (!shape)
        return {};

    Procedural::TriangleBuffer buffer;
    GX3ChamferGenerator generator;
    // The generator is given a bare pointer, so shape has to stay alive until addToTriangleBuffer
    // is done.
    generator.setMultiShape(shape.get())
        .setChamferSize(0.3)
        .setChamferInset(0.3)
        .setDepth(3.2)
        .setChamferType(GX3ChamferGenerator::QuarterRound)
        .setThickness(0.2);
    generator.addToTriangleBuffer(buffer);
    std::vector<Procedural::TriangleBuffer::Vertex>& vertices = buffer.getVertices();
    if (vertices.empty())
        return {};
    // Starts empty, so the first merge takes on the first vertex alone.
    Ogre::AxisAlignedBox bounds;
    for (const auto& vertex : vertices)
        bounds.merge(vertex.position);
    // The camera looks at the origin and the lights are placed around it, so the sample is moved
    // there: a width from 2 to 6 becomes -2 to 2.
    const Ogre::Vector3 centre = bounds.getCenter();
    positions.reserve(vertices.size());
    for (auto& vertex : vertices) {
        vertex.position -= centre;
        vertex.uv *= 0.8f;
        // Taken after the shift, so frameSample measures the mesh as it is drawn.
        positions.push_back(vertex.position);
    }

    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    // Mesh names are unique within a group, so a leftover of this name has to go before the new
    // mesh is made.
    if (meshes.resourceExists(kMeshName, "General"))
        meshes.remove(kMeshName, "General");
    Ogre::MeshPtr mesh = buffer.transformToMesh(kMeshName, "General");
    unsigned short source = 0;
    unsigned short destination = 0;
    // Fills in source and destination, and answers true when the mesh already has tangents, in
    // which case building them is left out.
    if (!mesh->suggestTangentVectorBuildParams(Ogre::VES_TANGENT, source, destination))
        mesh->buildTangentVectors(Ogre::VES_TANGENT, source, destination, false, false, false);
    return mesh;
}

} // namespace

GX3MaterialPreviewMaker* GX3MaterialPreviewMaker::sharedMaker()
{
    static GX3MaterialPreviewMaker* shared = nullptr;
    // Asked at each call, even once a maker exists. A null answer is not remembered, so a later
    // call can succeed when the renderer has become available.
    if (!rendererAvailable())
        return nullptr;
    // Archives read on several threads may ask at once.
    ZNOgreLock::Locker locker;
    // Tested under the lock, so threads asking together get the same maker. It is not deleted here
    // and lives as long as the process.
    if (!shared)
        shared = new GX3MaterialPreviewMaker();
    return shared;
}

QImage GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(GX3MaterialUnit3D& unit)
{
    // Without a renderer there is no maker, and the caller gets a null image.
    GX3MaterialPreviewMaker* maker = sharedMaker();
    return maker ? maker->renderMaterialUnitPreview(unit) : QImage();
}

GX3MaterialPreviewMaker::GX3MaterialPreviewMaker()
{
    setupScene();
}

void GX3MaterialPreviewMaker::setupScene()
{
    // sharedMaker already holds this lock when it runs the constructor, so the lock has to allow
    // the same thread to take it again.
    ZNOgreLock::Locker locker;
    try {
        Ogre::Root& root = Ogre::Root::getSingleton();
        m_sceneManager = root.hasSceneManager(kSceneName)
                             ? root.getSceneManager(kSceneName)
                             : root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, kSceneName);
        m_camera = m_sceneManager->createCamera(kCameraName);
        // The preview target is square, so the ratio is fixed at 1 and not taken from a viewport.
        m_camera->setAutoAspectRatio(false);
        m_camera->setAspectRatio(1.0f);
        m_camera->setPolygonMode(Ogre::PM_SOLID);
        m_camera->setNearClipDistance(0.1f);
        m_camera->setFarClipDistance(10000.0f);
        Ogre::SceneNode* cameraNode = m_sceneManager->getRootSceneNode()->createChildSceneNode();
        cameraNode->attachObject(m_camera);
        // Set before lookAt, which works out the direction from the node's present place. The
        // distance to the origin is about 671, well inside the clip range.
        cameraNode->setPosition(-400, 200, 500);
        cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        // Comes last, since framing the sample needs the camera's place and projection.
        setupSampleEntity();
    } catch (const Ogre::Exception& exception) {
        qCWarning(lcEngine3D, "%s:%u: Ogre exception was caught: %s", __FILE__, unsigned(__LINE__),
                  exception.getDescription().c_str());
    }
}

void GX3MaterialPreviewMaker::setupSampleEntity()
{
    std::vector<Ogre::Vector3> positions;
    const Ogre::MeshPtr mesh = buildSampleMesh(positions);
    if (!mesh)
        return;
    // The lighting unit looks for an entity of this very name to measure its radius, so the spots
    // are placed to suit the sample.
    m_sampleEntity = m_sceneManager->createEntity("mainObject", mesh->getName(), Ogre::RGN_AUTODETECT);
    m_sceneManager->getRootSceneNode()->attachObject(m_sampleEntity);
    frameSample(positions);
}

// Centres the glyph's projected rectangle and lets its larger side span the
// whole view: the projection is followed by a 2D scale and shift.
void GX3MaterialPreviewMaker::frameSample(const std::vector<Ogre::Vector3>& positions)
{
    // Node transforms are normally worked out at render time. Without this update the view matrix
    // could still be that of an unplaced camera.
    m_camera->getParentSceneNode()->_update(true, false);
    const Ogre::Matrix4 projection = m_camera->getProjectionMatrix();
    const Ogre::Matrix4 viewProjection = projection * m_camera->getViewMatrix();
    // The limits start the wrong way round, so the first projected point sets all four.
    Ogre::Real minX = std::numeric_limits<Ogre::Real>::max();
    Ogre::Real minY = minX;
    Ogre::Real maxX = std::numeric_limits<Ogre::Real>::lowest();
    Ogre::Real maxY = maxX;
    for (const Ogre::Vector3& position : positions) {
        const Ogre::Vector4 projected = viewProjection * Ogre::Vector4(position.x, position.y, position.z, 1.0f);
        // A point level with the camera or behind it has no usable place in the picture.
        if (projected.w <= 0)
            continue;
        minX = std::min(minX, projected.x / projected.w);
        maxX = std::max(maxX, projected.x / projected.w);
        minY = std::min(minY, projected.y / projected.w);
        maxY = std::max(maxY, projected.y / projected.w);
    }
    const Ogre::Real extent = std::max(maxX - minX, maxY - minY);
    // Also catches the case where no point was counted, as the extent is then negative, and a NaN,
    // which fails every comparison. The camera keeps its ordinary projection.
    if (!(extent > 0))
        return;
    // The view runs from -1 to 1, a span of 2. For x from -0.1 to 0.3 and a smaller height the
    // extent is 0.4, so the scale is 5 and the shift -0.5, which puts the two edges at -1 and 1.
    const Ogre::Real s = 2 / extent;
    Ogre::Matrix4 framing = Ogre::Matrix4::IDENTITY;
    framing[0][0] = s;
    // The shift stands in the fourth column, so it is multiplied by w and comes out of the
    // perspective division as a plain offset.
    framing[0][3] = -s * (minX + maxX) / 2;
    framing[1][1] = s;
    framing[1][3] = -s * (minY + maxY) / 2;
    // The framing stands on the left so that it acts after the projection, on the finished 2D
    // picture.
    m_camera->setCustomProjectionMatrix(true, framing * projection);
}

Ogre::Viewport* GX3MaterialPreviewMaker::previewViewport()
{
    // Target and viewport are made once and serve all later previews.
    if (m_viewport)
        return m_viewport;
    // The unique part keeps the name clear of other textures. The last argument asks for 4 samples
    // per pixel to smooth edges.
    m_texture = Ogre::TextureManager::getSingleton().createManual(
        "LayerTextureExport_" + GX3CoreUtils::stringWithUUID().toStdString(),
        Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, previewSize, previewSize, 1, 0,
        Ogre::PF_A8B8G8R8, Ogre::TU_RENDERTARGET, nullptr, false, 4);
    Ogre::RenderTexture* target = m_texture->getBuffer()->getRenderTarget();
    // Drawn only when a preview asks.
    target->setAutoUpdated(false);
    m_viewport = target->addViewport(m_camera, 0);
    m_viewport->setOverlaysEnabled(false);
    // Clearing to zero alpha keeps the area around the sample transparent in the finished image.
    m_viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    m_viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    m_viewport->setShadowsEnabled(true);
    return m_viewport;
}

QImage GX3MaterialPreviewMaker::renderMaterialUnitPreview(GX3MaterialUnit3D& unit)
{
    // Four bytes per pixel, all zero, so a render that fails before the copy leaves an empty
    // picture and not random memory.
    std::vector<unsigned char> pixels(std::size_t(previewSize) * previewSize * 4, 0);
    // The lighting sets itself up for this scene, and afterwards again for
    // the layer's own.
    unit.lightingUnit()->setCacheInvalidate();
    {
        ZNOgreLock::Locker locker;
        try {
            m_camera->setAspectRatio(1.0f);
            Ogre::Viewport* viewport = previewViewport();
            viewport->setDimensions(0, 0, 1, 1);
            // Begin and update come before the target is drawn, as they put the unit's lights and
            // settings in place; the end step waits until the drawing is done.
            unit.beginUpdateViewport(viewport, m_sceneManager, m_sampleEntity);
            unit.updateViewport(viewport, m_sceneManager);
            const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
                "Bump Mapping", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            // The lookup gives null for an unknown material, and a material may lack techniques or
            // passes, so each link is tested before the next is used.
            if (material && material->getNumTechniques() > 0 && material->getTechnique(0)->getNumPasses() > 0) {
                Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
                // Makes the pass start with the first light of its list. This changes the material
                // found by name, not a copy.
                if (pass->hasFragmentProgram())
                    pass->setStartLight(0);
            }
            // Automatic updates are off for this target, so nothing is drawn without this call.
            m_texture->getBuffer()->getRenderTarget()->update(true);
            unit.endUpdateViewport(viewport, m_sceneManager);
            const Ogre::PixelBox box(Ogre::Box(0, 0, 0, previewSize, previewSize, 1), Ogre::PF_A8B8G8R8,
                                     pixels.data());
            // The box has the texture's own format, so the bytes arrive without conversion.
            m_texture->getBuffer()->blitToMemory(box);
        } catch (const Ogre::Exception& exception) {
            // The engine's exception derives from the standard one, so it has to be caught ahead
            // of the general case.
            qCWarning(lcEngine3D, "%s:%u: Ogre exception was caught: %s", __FILE__, unsigned(__LINE__),
                      exception.getDescription().c_str());
        } catch (const std::exception& exception) {
            qCWarning(lcEngine3D, "%s:%u: an exception was caught: %s", __FILE__, unsigned(__LINE__),
                      exception.what());
        }
    }
    QImage image;
    // Works on the copied pixels and needs no lock. The format is then only relabelled; a real
    // conversion would multiply the colours by alpha once more.
    GX3Renderer3D::copyData(pixels.data(), image, previewSize, previewSize);
    // The engine's colours are premultiplied.
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    // Reached after a caught exception as well, so the layer's own scene gets its lights placed
    // again either way.
    unit.lightingUnit()->setCacheInvalidate();
    return image;
}
