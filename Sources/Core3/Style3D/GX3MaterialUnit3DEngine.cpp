// The material unit's engine set-up: during every viewport update it
// dresses the layer's object with the layer material, attaches and feeds the
// preprocess compositors, sets the lit program's parameters and points the
// material's texture units at the right textures.
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"

#include "Sources/Core3/Core3Logging.h"

#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/GXOgreMaterials.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreCamera.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreGpuProgramManager.h>
#include <OgreGpuProgramParams.h>
#include <OgreImage.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// The material is looked up by this name at each use, not held by the unit. The begin, end and
// glossiness steps therefore work on one engine object, and values written by one unit stay in it
// until another write.
const char* const kLayerMaterial = "Bump Mapping";
// The layer material's lit program, and its variant without an environment,
// a bump map, the deferred shadow and a gradient.
const char* const kLitProgram = "gx/BumpMappingFS";
const char* const kPlainLitProgram = "gx/BumpMappingPlainFS";
const char* const kDepthMapMaterial = "DepthMap";
const char* const kDefferedShadingMaterial = "DefferedShading";
const char* const kDefferedShadowScheme = "DefferedShadowScheme";
const char* const kDefferedShadow = "DefferedShadow";
const char* const kEnvironmentPreprocess = "EnvironmentPreprocess";
const char* const kNormalPreprocess = "NormalPreprocess";
const char* const kTexturePreprocess = "TexturePreprocess";

// Searches all resource groups and gives an empty pointer when no material has the name, so
// callers test the result before using it.
Ogre::MaterialPtr materialNamed(const char* name)
{
    return Ogre::MaterialManager::getSingleton().getByName(
        name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
}

// A picture name as the engine may receive it: relative and inside the
// resource locations, in UTF-8, with its texture loaded. The picture is read
// here from the file the name finds in the resource locations (below their
// folders too) and made the texture of that name in the engine's resource
// group, where the materials and the compositors' copies of theirs find it
// by name. A refused name or a picture that does not load counts as no
// picture.
std::optional<Ogre::String> engineName(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const Ogre::String engine = GX3MaterialUnit3D::engineFileName(name);
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    // A name already loaded is answered here without touching the disk. One begin step can ask for
    // the same texture name three times (normals, texture compositor, texture units), so only the
    // first request reads the file. A picture changed on disk keeps its loaded content while the
    // texture exists.
    if (textures.resourceExists(engine, Ogre::RGN_DEFAULT))
        return engine;
    const Result<QString> path = GX3MaterialUnit3D::resourceFilePath(name);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    try {
        // The stream reads straight from the memory of `bytes`: the first flag keeps it from
        // freeing that memory, the second makes it read-only, which is what makes the const_cast
        // acceptable. `bytes` must outlive the stream, so it is declared outside the try block.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(bytes.constData()),
                                                              std::size_t(bytes.size()), false, true));
        Ogre::Image image;
        // The suffix chooses the image decoder and is lowered first, so "Wood.PNG" is decoded as
        // "png".
        image.load(stream, QFileInfo(*path).suffix().toLower().toStdString());
        // The texture is registered under the map name, not the file path, because later lookups
        // go by that name.
        textures.loadImage(engine, Ogre::RGN_DEFAULT, image);
    } catch (const Ogre::Exception& exception) {
        qCWarning(lcEngine3D).noquote() << QStringLiteral("material: the picture \"%1\" does not load: %2")
                                               .arg(name, QString::fromStdString(exception.getDescription()));
        // Nothing is stored for a picture that fails, so the next call tries the file again.
        return std::nullopt;
    }
    return engine;
}

// Packs the shift as x, y, z with a fourth component of 0. No shift gives the zero vector, so a
// listener gets a value in either case and does not keep the shift of an earlier set-up.
Ogre::Vector4 offsetColor(const std::optional<CIVector>& shift)
{
    return shift ? Ogre::Vector4(float(shift->x()), float(shift->y()), float(shift->z()), 0.0f)
                 : Ogre::Vector4::ZERO;
}

void setCompositorEnabled(Ogre::Viewport* viewport, const char* name, bool enabled)
{
    // The test for a chain comes first because getCompositorChain creates one when the viewport
    // has none. A viewport that was never set up is thus left untouched, and a compositor missing
    // from the chain is skipped.
    if (!viewport || !Ogre::CompositorManager::getSingleton().hasCompositorChain(viewport))
        return;
    Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport);
    if (Ogre::CompositorInstance* instance = chain->getCompositor(name))
        instance->setEnabled(enabled);
}

// The layer material's texture units that may reference a compositor's
// output, with the plain picture each shows otherwise (white texture, flat
// normals, no environment, no shadow). A unit switched back from a
// compositor would keep that compositor's last picture: it gets its plain
// picture again instead.
struct NeutralPicture
{
    const char* unit;
    const char* picture;
};
// setTextureUnits addresses these entries by index: 0 reflect, 1 normals, 2 environment, 3
// defferedShadow. Changing the order here means changing the indices there.
constexpr NeutralPicture kNeutralPictures[] = {
    {"reflect", "gx_white.png"},
    {"normals", "gx_flat_normal.png"},
    {"environment", "gx_clear.png"},
    {"defferedShadow", "gx_white.png"},
};

// Sets the kind of source and the source itself together, so that a unit never has one without the
// other. `compositor` and `texture` are read only when `reference` is true, and `picture` only
// when it is false, so the unused ones may be null.
void pointAt(Ogre::TextureUnitState* state, bool reference, const char* compositor, const char* texture,
             const char* picture)
{
    if (reference) {
        state->setContentType(Ogre::TextureUnitState::CONTENT_COMPOSITOR);
        state->setCompositorReference(compositor, texture, 0);
    } else {
        state->setContentType(Ogre::TextureUnitState::CONTENT_NAMED);
        state->setTextureName(picture, Ogre::TEX_TYPE_2D);
    }
}

// Back to the plain pictures after a render, so that the shared layer
// material never points at a compositor that the next viewport lacks.
void releaseCompositorReferences(const Ogre::MaterialPtr& material)
{
    for (const NeutralPicture& neutral : kNeutralPictures) {
        Ogre::TextureUnitState* state = getTextureUnitState(material, neutral.unit);
        // Only units that still take a compositor's output are changed; one already on a named
        // picture needs no reset.
        if (state && state->getContentType() == Ogre::TextureUnitState::CONTENT_COMPOSITOR)
            pointAt(state, false, nullptr, nullptr, neutral.picture);
    }
}

} // namespace

Ogre::MaterialPtr GX3MaterialUnit3D::getCurrentMaterial()
{
    return materialNamed(kLayerMaterial);
}

Ogre::TextureUnitState* GX3MaterialUnit3D::getTextureUnitState(const Ogre::MaterialPtr& material,
                                                               const QString& name)
{
    // The leading :: selects the free function. Without it the name would find this member, which
    // hides the free one inside the class.
    return ::getTextureUnitState(material, name.toStdString());
}

void GX3MaterialUnit3D::addDefferedShadingTechnique(const Ogre::MaterialPtr& material)
{
    // This runs on every begin step, but the material is compiled only when the call answers true.
    // The lock taken inside is already held by beginUpdateViewport, so it has to allow the same
    // thread to take it again.
    if (GXAddSchemeTechnique(material, kDefferedShadingMaterial, kDefferedShadowScheme)) {
        ZNOgreLock::Locker locker;
        material->compile();
    }
}

void GX3MaterialUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene,
                                            Ogre::Entity* customObject)
{
    ZNOgreLock::Locker locker;
    Ogre::Entity* object = customObject;
    // getEntity throws for an unknown name, so hasEntity is asked first.
    if (!object && scene && scene->hasEntity("mainObject"))
        object = scene->getEntity("mainObject");
    if (!object)
        return;
    // Depth drawing leaves before any compositor or light is set up, so the steps below can assume
    // normal shading.
    if (drawingMode() == DrawingModeDepthMap) {
        setupDepthMap(viewport, object);
        return;
    }

    const Ogre::MaterialPtr material = getCurrentMaterial();
    // The set-up below runs on every begin step.
    setCacheInvalidateNoKVO();
    if (material) {
        addDefferedShadingTechnique(material);
        try {
            object->setMaterial(material);
        } catch (const Ogre::Exception&) {
            // The object keeps the material it had.
        }
    }
    // The order from here on matters. The compositors must be in the chain before one can be
    // switched on, and the shadow answer must be known before the program parameters and texture
    // units, which both depend on it. Without the layer material, compositors and lights are still
    // set up.
    setupMaterialPreprocessors(viewport);
    GX3LightingUnit3D* lighting = lightingUnit();
    lighting->beginUpdateViewport(viewport, scene);
    // Without a scene updateCastShadow is not called and the layer counts as unshaded. The same
    // answer switches the compositor on, chooses the program variant and points the shadow unit,
    // so the three agree.
    const bool shaded = scene && lighting->updateCastShadow(false, scene);
    if (shaded)
        setCompositorEnabled(viewport, kDefferedShadow, true);
    updateMaterialPreprocessors(viewport);
    if (material) {
        setProgramParameters(material, object, shaded);
        setTextureUnits(material, viewport, shaded);
    }
    updateModelGlossiness();
}

void GX3MaterialUnit3D::endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*)
{
    {
        ZNOgreLock::Locker locker;
        for (const char* name : {kDefferedShadow, kEnvironmentPreprocess, kNormalPreprocess})
            setCompositorEnabled(viewport, name, false);
        try {
            releaseCompositorReferences(getCurrentMaterial());
        } catch (const Ogre::Exception&) {
        }
    }
    // The block above has ended, so this function's lock is released before the unit is marked
    // valid. This also runs when the begin step found no object or drew the depth map.
    setCacheValid(true);
}

// Depth-map drawing: the object grey by depth over its own range as the
// viewport's camera sees it; nothing else of the set-up runs.
void GX3MaterialUnit3D::setupDepthMap(Ogre::Viewport* viewport, Ogre::Entity* object)
{
    const Ogre::MaterialPtr material = materialNamed(kDepthMapMaterial);
    if (material) {
        material->load();
        if (material->getNumTechniques() > 0) {
            try {
                object->setMaterial(material);
            } catch (const Ogre::Exception&) {
            }
        }
    }
    // This range applies when no view-space depth can be worked out, for instance without a
    // camera.
    Ogre::Real zMin = -10;
    Ogre::Real zMax = 10;
    try {
        // A missing camera is thrown as an exception so that it ends in the same fallback as an
        // engine failure.
        Ogre::Camera* camera = viewport ? viewport->getCamera() : nullptr;
        if (!camera)
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "no camera", "setupDepthMap");
        // The box where the object stands: the program compares the same
        // view-space depths, so the node's placement counts too.
        Ogre::Matrix4 toView = camera->getViewMatrix();
        if (Ogre::SceneNode* node = object->getParentSceneNode())
            toView = toView * node->_getFullTransform();
        // A copy, because transform changes the box in place. The result is the upright box around
        // the eight moved corners, so a rotated object can get a wider range than its real depth.
        Ogre::AxisAlignedBox box = object->getBoundingBox();
        box.transform(toView);
        // The camera looks along negative z in view space, so the minimum is the far end. A box 10
        // deep centred 100 in front of the camera gives zMin = -105 and zMax = -95.
        zMin = box.getMinimum().z;
        zMax = box.getMaximum().z;
    } catch (const Ogre::Exception&) {
        // Both ends are set again, since the failure may have come after one was already assigned.
        zMin = -10;
        zMax = 10;
    }
    try {
        if (material && material->getNumTechniques() > 0 && material->getTechnique(0)->getNumPasses() > 0) {
            Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
            if (pass->hasFragmentProgram()) {
                Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
                params->setNamedConstant("zMax", zMax);
                params->setNamedConstant("zMin", zMin);
            }
        }
    } catch (const Ogre::Exception&) {
    }
}

void GX3MaterialUnit3D::setupMaterialPreprocessors(Ogre::Viewport* viewport)
{
    if (!viewport)
        return;
    ZNOgreLock::Locker locker;
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport);
    // The texture compositor is added last, so its presence marks the chain as already set up.
    if (!chain || chain->getCompositor(kTexturePreprocess))
        return;
    try {
        // Position -1 appends, giving the order shadow, environment, normal, texture. New
        // instances start switched off; only the texture compositor is enabled here, and the other
        // three wait for a begin step that needs them.
        compositors.addCompositor(viewport, kDefferedShadow, -1);
        Ogre::CompositorInstance* environment = compositors.addCompositor(viewport, kEnvironmentPreprocess, -1);
        Ogre::CompositorInstance* normal = compositors.addCompositor(viewport, kNormalPreprocess, -1);
        Ogre::CompositorInstance* texture = compositors.addCompositor(viewport, kTexturePreprocess, -1);
        if (environment)
            environment->addListener(GXEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener());
        if (normal)
            normal->addListener(GXNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener());
        if (texture) {
            texture->addListener(GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener());
            texture->setEnabled(true);
        }
    } catch (const Ogre::Exception&) {
        // Without the scripts the layer draws without its prepared maps.
    }
}

void GX3MaterialUnit3D::updateMaterialPreprocessors(Ogre::Viewport* viewport)
{
    ZNOgreLock::Locker locker;
    if (hasEnvironment()) {
        setCompositorEnabled(viewport, kEnvironmentPreprocess, true);
        // The listener comes from a static accessor that knows neither unit nor viewport, so this
        // unit's values have to be written again before each render.
        GXEnvPreprocessCompositorListener* listener =
            GXEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener();
        listener->setOffsetColor(offsetColor(evironmentColorsShift()));
        listener->setBlurEffectWidth(environmentGlossyness());
        if (const std::optional<Ogre::String> name = engineName(textureEnvFileName()))
            listener->setTextureFileName(*name);
    }
    if (hasBumpMap()) {
        setCompositorEnabled(viewport, kNormalPreprocess, true);
        GXNormalPreprocessCompositorListener* listener =
            GXNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener();
        listener->setRotateAngle(textureAngle());
        listener->setBlurEffectWidth(normalGlossyness());
        // The unit's own normal map comes first, and its kind decides whether normals are derived
        // from the picture: kind 1 passes false, kind 2 true. If that name gives no picture, the
        // texture itself serves as the source. With no normal map and the texture "wood.png", the
        // listener gets "wood.png" and true.
        const std::optional<Ogre::String> normalName = engineName(normalMapFileName());
        const std::optional<Ogre::String> textureName = engineName(textureFileName());
        if (normalName)
            listener->setNormalFileName(*normalName, normalMapTextureKind() != NormalMapKindFile);
        else if (textureName)
            listener->setNormalFileName(*textureName, true);
    }
    GXTexturePreprocessCompositorListener* listener =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    listener->setOffsetColor(offsetColor(colorsShift()));
    // Without a usable texture the listener keeps its earlier name. That name does not show,
    // because setTextureUnits then points the reflect unit at the white picture.
    if (const std::optional<Ogre::String> name = engineName(textureFileName()))
        listener->setTextureFileName(*name);
}

void GX3MaterialUnit3D::setProgramParameters(const Ogre::MaterialPtr& material, Ogre::Entity* object, bool shaded)
{
    // The test for zero passes also protects the index below, where the pass count minus 1 would
    // wrap around.
    if (material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return;
    Ogre::Technique* technique = material->getTechnique(0);
    // The lit program is taken from the last pass, whereas updateModelGlossiness writes to the
    // first; the two are the same pass only in a one-pass technique.
    Ogre::Pass* pass = technique->getPass(technique->getNumPasses() - 1);
    if (!pass->hasFragmentProgram())
        return;
    try {
        // Without an environment, a bump map, the deferred shadow and a
        // gradient, the variant that leaves them out draws the same picture
        // for less. Both declare the same parameters, whose values the pass
        // keeps.
        const float gradient = float(gradientBlendMode()) * 0.25f + (gradientOverlay() ? 2.0f : 0.0f);
        // Comparing with exactly 0 works because the gradient value is built from steps of 0.25
        // and 2, which a float holds without rounding.
        const bool plain = !hasEnvironment() && !hasBumpMap() && !shaded && gradient == 0.0f;
        const Ogre::String program = plain ? kPlainLitProgram : kLitProgram;
        const Ogre::String& current = pass->getFragmentProgramName();
        // The switch happens only between these two programs, and only when the wanted one exists.
        // A pass with some other program keeps it, and the material is not recompiled while the
        // choice stays the same.
        if ((current == kLitProgram || current == kPlainLitProgram) && current != program
            && Ogre::GpuProgramManager::getSingleton().getByName(program)) {
            pass->setFragmentProgram(program, false);
            material->compile();
        }
        // Fetched after the possible switch, so the values go to the program the pass now has.
        // Ignoring missing names lets a program that lacks one constant still receive those that
        // follow.
        Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
        params->setIgnoreMissingParams(true);
        params->setNamedConstant("isShaded", shaded ? 1.0f : 0.0f);
        params->setNamedConstant("evironmentPower", hasEnvironment() ? evironmentPower() : 0.0f);
        // The mask counts only when it is switched on and its picture loads. Otherwise the flag
        // goes to the program as 0 and the texture unit is left alone.
        const std::optional<Ogre::String> mask = hasReflectionMap() ? engineName(reflectionMapFileName())
                                                                    : std::nullopt;
        params->setNamedConstant("hasEnvironmentMask", mask ? 1.0f : 0.0f);
        if (mask) {
            if (Ogre::TextureUnitState* state = pass->getTextureUnitState("environmentMask"))
                state->setTextureName(*mask, Ogre::TEX_TYPE_2D);
        }
        // The program gets the strength inverted: a bumpPower of 0.3 is sent as 0.7. With the bump
        // map off it gets 1, the same as strength 0.
        params->setNamedConstant("bumpPower", hasBumpMap() ? 1.0f - bumpPower() : 1.0f);
        if (hasBumpMap())
            params->setNamedConstant("normalScale", normalMapScale());
        params->setNamedConstant("evironmentAngle", getEvironmentAngle());
        params->setNamedConstant("textureAngle", -textureAngle());
        params->setNamedConstant("blendMode", float(blendMode()));
        params->setNamedConstant("isToon", isToonGradientShown() ? 1.0f : 0.0f);
        if (isToonGradientShown()) {
            params->setNamedConstant("gamma", 0.8f);
            // A larger control value gives a smaller number: 0 gives 256, 0.3 gives 256 / 77.5,
            // about 3.3, and 1 gives 1. The added 1 keeps the divisor from being 0 at the low end.
            params->setNamedConstant("gradient", 256.0f / (toonGradient() * 255.0f + 1.0f));
        }
        // One number carries both settings: the blend mode in quarters, plus 2 for overlay. Mode 3
        // is sent as 0.75, and as 2.75 with overlay.
        params->setNamedConstant("isGradient", gradient);
        if (gradient > 0 && gradientTexture()) {
            if (Ogre::TextureUnitState* state = pass->getTextureUnitState("gradient"))
                state->setTexture(gradientTexture());
        }
        // The kind of map is told by the name of the folder directly above the file, case
        // included. "3DEnvironment/a.jpg" is spherical, while "3DPanoramas/6.jpg" and a bare
        // "a.jpg" are not.
        const bool spherical = QFileInfo(QFileInfo(textureEnvFileName()).path()).fileName()
                               == QLatin1String("3DEnvironment");
        params->setNamedConstant("isSpherical", spherical ? 1.0f : 0.0f);
        // Half the diagonal of the object's own box, without its node's placement: half sizes of
        // 3, 4 and 12 give 13.
        if (!spherical && object)
            params->setNamedConstant("radius", object->getBoundingBox().getHalfSize().length());
    } catch (const Ogre::Exception&) {
        // A parameter the program refuses: the rest stays as it was.
    }
}

void GX3MaterialUnit3D::setTextureUnits(const Ogre::MaterialPtr& material, Ogre::Viewport* viewport, bool shaded)
{
    // The viewport counts too, because the prepared texture exists only as the output of a
    // compositor in its chain.
    const bool hasTexture = engineName(textureFileName()).has_value() && viewport;
    try {
        if (Ogre::TextureUnitState* state = ::getTextureUnitState(material, "reflect")) {
            // The prepared texture is the texture compositor's output.
            pointAt(state, hasTexture, kTexturePreprocess, "rt0", kNeutralPictures[0].picture);
            state->setTextureCoordSet(0);
            // The negative second factor mirrors the texture vertically.
            state->setTextureScale(textureScale(), -textureScale());
            // Scroll is counted in whole textures, so a pan of 200 moves by one full texture. A
            // pan of (50, 50) becomes (-0.25, 0.25).
            state->setTextureScroll(float(texturePan().x()) / -200.0f, float(texturePan().y()) / 200.0f);
            // The angle is in radians and negated, as in the program's "textureAngle"; the two
            // signs have to stay alike.
            state->setTextureRotate(Ogre::Radian(-textureAngle()));
        }
        // Called for units that are off as well, because the shared material may still hold what
        // an earlier set-up left there; `on` false puts the plain picture back.
        const auto reference = [&](int unit, bool on, const char* compositor, const char* texture) {
            if (Ogre::TextureUnitState* state = ::getTextureUnitState(material, kNeutralPictures[unit].unit))
                pointAt(state, on, compositor, texture, kNeutralPictures[unit].picture);
        };
        reference(1, hasBumpMap(), kNormalPreprocess, "rt1");
        reference(2, hasEnvironment(), kEnvironmentPreprocess, "rt0");
        reference(3, shaded, kDefferedShadow, "rt1");
    } catch (const Ogre::Exception&) {
    }
}

void GX3MaterialUnit3D::updateModelGlossiness()
{
    // The method is public and can be called outside a begin step, so it takes the lock and looks
    // up the material itself.
    ZNOgreLock::Locker locker;
    const Ogre::MaterialPtr material = getCurrentMaterial();
    if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0)
        return;
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // Higher glossiness gives a lower exponent and so a broader highlight: 0 gives 127.1, 0.5
    // gives 63.6 and 1 gives 0.1. The added 0.1 keeps the exponent above 0 at the top of the
    // range.
    pass->setShininess((1.0f - modelGlossiness()) * 127.0f + 0.1f);
    const auto ogre = [](const QColor& color, float alpha) {
        return Ogre::ColourValue(float(color.redF()), float(color.greenF()), float(color.blueF()), alpha);
    };
    // An invalid colour leaves the pass with the colour it has. For valid ones the colour's own
    // alpha is dropped: ambient is set without one, diffuse and specular with 1.
    if (ambientColor().isValid()) {
        const QColor colour = ambientColor();
        pass->setAmbient(float(colour.redF()), float(colour.greenF()), float(colour.blueF()));
    }
    if (diffuseColor().isValid())
        pass->setDiffuse(ogre(diffuseColor(), 1.0f));
    if (specularColor().isValid())
        pass->setSpecular(ogre(specularColor(), 1.0f));
}
