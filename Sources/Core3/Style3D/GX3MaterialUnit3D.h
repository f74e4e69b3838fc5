#pragma once

#include "Platform/CoreImage/CIVector.h"
#include "Platform/Foundation/ModelProperty.h"
#include "Platform/Foundation/Result.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"

#include <OgreMaterial.h>
#include <OgreTexture.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>

namespace Ogre {
class Entity;
class SceneManager;
class TextureUnitState;
class Viewport;
} // namespace Ogre

// The surface of a 3D layer: a diffuse texture with its scale, pan, angle
// and colour shift, an environment (panorama) map, a normal or bump map, a
// reflection mask, glass and toon settings, the ambient, diffuse and
// specular colours and the glossiness. It owns the layer's lighting unit and
// drives it: the 3D style never reaches the lights but through here.
//
// Map names (texture, environment, normal map, reflection mask) are names
// relative to the engine's resource locations ("3DPanoramas/6.jpg" lies in
// the content library's textures folder). Names read from documents and
// templates come from outside: one that is absolute or leaves those folders
// ("..", a link out) is refused and the map counts as missing.
//
// Material templates are property-list files {"material unit 3D": the
// unit's archive}, named "category/file": the category "Custom" lives in the
// user's "Materials3D" folder, every other in the bundle's
// "Content/3DMaterials".
class GX3MaterialUnit3D : public GX3Unit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3MaterialUnit3D)

public:
    static constexpr quint32 NormalMapKindFile = 1;        // the file is a normal map
    static constexpr quint32 NormalMapKindFromPicture = 2; // normals are made from a grey picture
    static constexpr qint32 DrawingModeDepthMap = 5;
    static QString defaultEnvironmentFileName() { return QStringLiteral("3DPanoramas/6.jpg"); }
    static QString defaultNormalMapFileName() { return QStringLiteral("Normals/Grunge/normals_noise.jpg"); }
    static QString defaultReflectionMapFileName() { return QStringLiteral("Masks/Mask13.jpg"); }

private:
    // Toon shading, a flag offered as a number: the pane's slider sets it,
    // and any value is cut to 0 or more.
    Q_PROPERTY(float showToonGradient READ showToonGradient WRITE setShowToonGradient NOTIFY showToonGradientChanged)
    Q_PROPERTY(GX3LightingUnit3D* lightingUnit READ lightingUnit CONSTANT)
    // The plain colour of a "WhiteTexture.jpg" texture; invalid for none.
    // Both follow their shift and the picture they shift.
    Q_PROPERTY(QColor textureOffsetColor READ textureOffsetColor WRITE setTextureOffsetColor NOTIFY
                   textureOffsetColorChanged)
    Q_PROPERTY(QColor environmentOffsetColor READ environmentOffsetColor WRITE setEnvironmentOffsetColor NOTIFY
                   environmentOffsetColorChanged)

    // A name relative to the resource locations; empty for none.
    GX_PROPERTY_CUSTOM(QString, textureFileName, textureFileName, setTextureFileName, QString(), QString(),
                       ModelProperty::NoFlags)
    // Repeats of the texture over the object, never below 1.
    GX_PROPERTY_CUSTOM(float, textureScale, textureScale, setTextureScale, 15.0f, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(QPointF, texturePan, texturePan, setTexturePan, QPointF(0, 0), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, textureAngle, textureAngle, setTextureAngle, 0.0f, QString(), ModelProperty::InvalidatesCache)
    // 0..1; the engine's shininess is (1 − g) · 127 + 0.1.
    GX_PROPERTY(float, modelGlossiness, modelGlossiness, setModelGlossiness, 0.5f, QString(),
                ModelProperty::InvalidatesCache)
    // The number of toon steps, as a control value.
    GX_PROPERTY(float, toonGradient, toonGradient, setToonGradient, 0.3f, QString(),
                ModelProperty::InvalidatesCache)
    // Kept in 0..1; stored and archived, the engine does not use it.
    GX_PROPERTY_CUSTOM(float, glassTransparency, glassTransparency, setGlassTransparency, 0.7f, QString(),
                       ModelProperty::NoFlags)
    // How the environment map is blended.
    GX_PROPERTY(qint32, blendMode, blendMode, setBlendMode, 0, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, ambientColor, ambientColor, setAmbientColor, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f),
                QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, diffuseColor, diffuseColor, setDiffuseColor, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f),
                QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, specularColor, specularColor, setSpecularColor, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f),
                QString(), ModelProperty::InvalidatesCache)
    // The name the material is shown by.
    GX_PROPERTY(QString, displayName, displayName, setDisplayName, QStringLiteral("Default"), QString(),
                ModelProperty::NoFlags)
    // "category/file" of the template the material came from; empty for
    // none. Its setter loads the template.
    GX_PROPERTY_CUSTOM(QString, materialTemplate, materialTemplate, setMaterialTemplate, QString(), QString(),
                       ModelProperty::NoFlags)
    GX_PROPERTY(bool, hasEnvironment, hasEnvironment, setHasEnvironment, false, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(QString, textureEnvFileName, textureEnvFileName, setTextureEnvFileName,
                       defaultEnvironmentFileName(), QString(), ModelProperty::NoFlags)
    GX_PROPERTY(float, evironmentPower, evironmentPower, setEvironmentPower, 0.0f, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, evironmentAngle, getEvironmentAngle, setEvironmentAngle, 0.0f, QString(),
                ModelProperty::InvalidatesCache)
    // Blur of the environment map.
    GX_PROPERTY(float, environmentGlossyness, environmentGlossyness, setEnvironmentGlossyness, 0.0f, QString(),
                ModelProperty::InvalidatesCache)
    // Blur of the normal map; setting it switches the bump map on.
    GX_PROPERTY_CUSTOM(float, normalGlossyness, normalGlossyness, setNormalGlossyness, 0.0f, QString(),
                       ModelProperty::NoFlags)
    // Relief strength; setting it switches the bump map on.
    GX_PROPERTY_CUSTOM(float, bumpPower, bumpPower, setBumpPower, 0.5f, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(bool, hasBumpMap, hasBumpMap, setHasBumpMap, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY_CUSTOM(QString, normalMapFileName, normalMapFileName, setNormalMapFileName,
                       defaultNormalMapFileName(), QString(), ModelProperty::NoFlags)
    // NormalMapKindFile or NormalMapKindFromPicture.
    GX_PROPERTY(quint32, normalMapTextureKind, normalMapTextureKind, setNormalMapTextureKind, NormalMapKindFile,
                QString(), ModelProperty::NoFlags)
    GX_PROPERTY(bool, hasReflectionMap, hasReflectionMap, setHasReflectionMap, false, QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(QString, reflectionMapFileName, reflectionMapFileName, setReflectionMapFileName,
                defaultReflectionMapFileName(), QString(), ModelProperty::InvalidatesCache)
    // Normal strength.
    GX_PROPERTY(float, normalMapScale, normalMapScale, setNormalMapScale, 1.0f, QString(),
                ModelProperty::InvalidatesCache)
    // Handed down by the 3D style: the 3D gradient drawn as overlay, its
    // blend mode (+ 1; 0 for no gradient), the layer's drawing mode (5: the
    // depth map). Stored only.
    GX_PROPERTY(bool, gradientOverlay, gradientOverlay, setGradientOverlay, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(qint32, gradientBlendMode, gradientBlendMode, setGradientBlendMode, 0, QString(),
                ModelProperty::NoFlags)
    GX_PROPERTY(qint32, drawingMode, drawingMode, setDrawingMode, 0, QString(), ModelProperty::NoFlags)
    // A stored flag; nothing in the unit reads it.
    GX_PROPERTY(bool, cascadeLightingAngle, cascadeLightingAngle, setCascadeLightingAngle, false, QString(),
                ModelProperty::NoFlags)

public:
    static inline const QString unitName = QStringLiteral("materialUnit");


    // The archive.
    static inline const QString key_buildVersion = QStringLiteral("BuildVersion");
    static inline const QString key_serializationVersion = QStringLiteral("SerializationVersion");
    static inline const QString key_materialTemplate = QStringLiteral("MaterialTemplate");
    static inline const QString key_ambientColorData = QStringLiteral("AmbientColorData");
    static inline const QString key_diffuseColorData = QStringLiteral("DiffuseColorData");
    static inline const QString key_specularColorData = QStringLiteral("SpecularColorData");
    static inline const QString key_lightingUnit = QStringLiteral("lighting unit 3D");
    static inline const QString key_textureFileName = QStringLiteral("TextureFileName");
    static inline const QString key_texturePan = QStringLiteral("TexturePan");
    static inline const QString key_textureScale = QStringLiteral("TextureScale");
    static inline const QString key_textureAngle = QStringLiteral("TextureAngle");
    static inline const QString key_textureColorShift = QStringLiteral("TextureColorShift");
    static inline const QString key_textureOffsetColorData = QStringLiteral("TextureOffsetColorData");
    static inline const QString key_hasEnvironment = QStringLiteral("HasEnvironment");
    static inline const QString key_environmentFileName = QStringLiteral("EnvironmentFileName");
    static inline const QString key_environmentPower = QStringLiteral("EnvironmentPower");
    static inline const QString key_environmentAngle = QStringLiteral("EnvironmentAngle");
    static inline const QString key_environmentColorShift = QStringLiteral("EnvironmentColorShift");
    static inline const QString key_environmentOffsetColorData = QStringLiteral("EnvironmentOffsetColorData");
    static inline const QString key_environmentBlendMode = QStringLiteral("EnvironmentBlendMode");
    static inline const QString key_normalMapFileName = QStringLiteral("NormalMapFileName");
    static inline const QString key_normalMapTextureKind = QStringLiteral("NormalMapTextureKind");
    static inline const QString key_bumpPower = QStringLiteral("BumpPower");
    static inline const QString key_normalMapScale = QStringLiteral("NormalMapScale");
    static inline const QString key_showToonGradient = QStringLiteral("ShowToonGradient");
    static inline const QString key_toonGradient = QStringLiteral("ToonGradient");
    static inline const QString key_modelGlossiness = QStringLiteral("ModelGlossiness");
    static inline const QString key_glassTransparency = QStringLiteral("GlassTransparency");
    static inline const QString key_environmentGlossiness = QStringLiteral("EnvironmentGlossiness");
    static inline const QString key_hasBumpMap = QStringLiteral("HasBumpMap");
    static inline const QString key_normalGlossiness = QStringLiteral("NormalGlossiness");
    static inline const QString key_displayName = QStringLiteral("Material3DDisplayName");
    static inline const QString key_reflectionMapFileName = QStringLiteral("ReflectionMapFileName");
    static inline const QString key_hasReflectionMap = QStringLiteral("HasReflectionMap");
    static inline const QString key_previewImageData = QStringLiteral("PreviewImageData");
    // The template file's one entry.
    static inline const QString key_templateMaterialUnit = QStringLiteral("material unit 3D");


    Q_INVOKABLE explicit GX3MaterialUnit3D(QObject* parent = nullptr);
    ~GX3MaterialUnit3D() override;

    QString name() const override { return unitName; }

    // ---- Parameters with side effects ----

    // A new name: the normal map follows the texture (resetNormalMap) when
    // a bump map or a normal-map name is set, the normal strength goes back
    // to 1, the texture's origin colour and shift are dropped, and a
    // reflection mask named after the texture ("<name>_ref.jpg") becomes
    // the reflection map when it exists; the reflection map is switched off.
    QString textureFileName() const { return m_textureFileName; }
    void setTextureFileName(const QString& name);
    float textureScale() const { return m_textureScale; }
    void setTextureScale(float scale);
    float glassTransparency() const { return m_glassTransparency; }
    void setGlassTransparency(float transparency);
    float showToonGradient() const { return m_showToonGradient ? 1.0f : 0.0f; }
    bool isToonGradientShown() const { return m_showToonGradient; }
    void setShowToonGradient(float show);
    float bumpPower() const { return m_bumpPower; }
    void setBumpPower(float power);
    float normalGlossyness() const { return m_normalGlossyness; }
    void setNormalGlossyness(float blur);
    // Invalidates only when the bump has strength.
    bool hasBumpMap() const { return m_hasBumpMap; }
    void setHasBumpMap(bool hasBumpMap);
    QString textureEnvFileName() const { return m_textureEnvFileName; }
    void setTextureEnvFileName(const QString& name);
    // Empty: no normal-map file, normals are made from a grey picture
    // (kind 2). A name: a ready normal map (kind 1).
    QString normalMapFileName() const { return m_normalMapFileName; }
    void setNormalMapFileName(const QString& name);

    // The normal map that goes with the texture: "normals_<texture file>"
    // ("wood#2.png" gives "normals_wood.png") found below the normal-maps
    // folder or the container's normals folder, else normals made from the
    // texture (kind 2). Nothing without a texture.
    void resetNormalMap();

    // ---- Colour shifts ----

    // The shift of the texture's colours (hue, saturation, brightness) and
    // of the environment map's; none when not shifted.
    std::optional<CIVector> colorsShift() const { return m_colorsShift; }
    void setColorsShift(std::optional<CIVector> shift);
    std::optional<CIVector> evironmentColorsShift() const { return m_evironmentColorsShift; }
    void setEvironmentColorsShift(std::optional<CIVector> shift);

    // The typical colour of the texture picture, cached; white when the
    // picture does not open, invalid (none) without a texture.
    QColor textureOriginColor();
    // The typical colour of the environment picture, cached; invalid when
    // it does not open.
    QColor environmentOriginColor();
    // The origin colour moved by the shift (the origin itself unshifted).
    QColor textureOffsetColor();
    QColor environmentOffsetColor();
    // The shift becomes the difference from the origin colour to `color`;
    // an invalid colour clears it. Invalidates and announces the colour.
    void setTextureOffsetColor(const QColor& color);
    void setEnvironmentOffsetColor(const QColor& color);
    void resetTextureOriginColor();
    void resetEnvironmentOriginColor();

    // ---- Lighting ----

    GX3LightingUnit3D* lightingUnit() const { return m_lightingUnit.get(); }
    std::shared_ptr<GX3LightingUnit3D> sharedLightingUnit() const { return m_lightingUnit; }
    // Follows the new unit's invalidation instead of the old one's.
    void setLightingUnit(std::shared_ptr<GX3LightingUnit3D> lightingUnit);
    // The environment angle read from the last archive: the base of the
    // link between the lights' turn and the environment's.
    double deltaNodeAngle() const { return m_deltaNodeAngle; }
    // The lights turned: the environment turns with them.
    void lightingNodeAngleChanged();

    // ---- Templates ----

    // "Custom": the category of the user's own templates.
    static QString customMaterialsCategoryName() { return QStringLiteral("Custom"); }
    // The file of a template name: inside the user's templates folder for
    // "Custom", else inside the bundle's templates. Names from outside
    // ("..", absolute, a link out of the folder) are refused.
    static Result<QString> templateFilePath(const QString& templateName);
    // Writes {"material unit 3D": the unit's archive} atomically.
    static Status saveToFile(const QString& templateName, const GX3MaterialUnit3D* unit);
    // Reads the template as build 527 and keeps its name; on any failure
    // the unit is left as it was.
    Status loadFromFile(const QString& templateName);
    // Stores the name, then loads it. A name that would leave the template
    // folders changes nothing. Answers whether the template loaded.
    QString materialTemplate() const { return m_materialTemplate; }
    bool setMaterialTemplate(const QString& templateName);
    void setMaterialTemplateWithoutLoading(const QString& templateName);

    // ---- Map names ----

    // Where the engine looks for pictures, in its order: the bundle's
    // resources, "fx", the textures folder, the normal-maps folder and the
    // container's resources folder.
    static QStringList resourceLocations();
    // Whether a name from outside is a relative name that stays inside the
    // resource locations (whether or not the file exists).
    static Status checkResourceName(const QString& name);
    // The picture file a map name names inside `folders` (the resource
    // locations by default), first folder first; refused names and missing
    // files give an error.
    static Result<QString> resourceFilePath(const QString& name, const QStringList& folders = resourceLocations());
    // The form in which the engine takes a file name: UTF-8 ("Holz_ä.png").
    static std::string engineFileName(const QString& name) { return name.toStdString(); }

    // ---- Preview ----

    // PNG data of the material's preview; empty for none.
    QByteArray previewImageData() const { return m_previewImageData; }
    void setPreviewImageData(const QByteArray& data) { m_previewImageData = data; }
    // A render of the material on the sample glyph into previewImageData;
    // leaves it empty when the renderer is unavailable. Defined with the
    // preview maker.
    void makePreviewImage();
    // The preview, made when there is none; null when none can be made.
    QImage previewImage();

    // ---- Engine values handed down by the 3D style ----

    // The 3D gradient's texture. Stored only.
    Ogre::TexturePtr gradientTexture() const { return m_gradientTexture; }
    void setGradientTexture(const Ogre::TexturePtr& texture) { m_gradientTexture = texture; }

    // ---- Archive ----

    QVariantMap serialize() const override;
    // The sixteen steps of the material archive; answers true.
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void showToonGradientChanged();
    void textureOffsetColorChanged();
    void environmentOffsetColorChanged();

private:
    void lightingCacheValidChanged(bool valid);
    // The map name a document gives, or empty (logged) when it is refused.
    static QString acceptedMapName(const QVariant& value, const QString& key);

    std::shared_ptr<GX3LightingUnit3D> m_lightingUnit;
    QMetaObject::Connection m_lightingConnection;
    bool m_showToonGradient = false;
    std::optional<CIVector> m_colorsShift;
    std::optional<CIVector> m_evironmentColorsShift;
    QColor m_textureOriginColor;
    QColor m_environmentOriginColor;
    QByteArray m_previewImageData;
    double m_deltaNodeAngle = 0.0;
    Ogre::TexturePtr m_gradientTexture;

public:
    // ---- Engine set-up ----
    // The begin, update and end steps of a viewport update, the material
    // preprocessors and the engine material's parameters. Every engine call
    // runs under the engine lock.

    // Dresses the object (the scene's "mainObject" when none is given;
    // nothing without one) with the layer material "Bump Mapping" and sets it
    // up: preprocess compositors, lights, program parameters, texture units,
    // glossiness and colours. In depth-map drawing the object gets "DepthMap"
    // with its depth range as the viewport's camera sees it, and nothing else.
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene,
                             Ogre::Entity* customObject = nullptr);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    // Switches the preprocessors off (the texture compositor stays on) and
    // marks the unit valid.
    void endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    // Appends the four preprocess compositors with their listeners to the
    // viewport's chain, once per chain.
    void setupMaterialPreprocessors(Ogre::Viewport* viewport);
    // Switches on and feeds the preprocessors the unit uses.
    void updateMaterialPreprocessors(Ogre::Viewport* viewport);
    // Shininess and colours of the layer material's first pass.
    void updateModelGlossiness();
    // "Bump Mapping" from any group; empty when absent.
    static Ogre::MaterialPtr getCurrentMaterial();
    // The first texture unit called `name` in any pass of any technique.
    static Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const QString& name);
    // Adds a copy of "DefferedShading"'s technique in the scheme
    // "DefferedShadowScheme", unless the material has one.
    static void addDefferedShadingTechnique(const Ogre::MaterialPtr& material);

private:
    void setupDepthMap(Ogre::Viewport* viewport, Ogre::Entity* object);
    void setProgramParameters(const Ogre::MaterialPtr& material, Ogre::Entity* object, bool shaded);
    void setTextureUnits(const Ogre::MaterialPtr& material, Ogre::Viewport* viewport, bool shaded);
};
