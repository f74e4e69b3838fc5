// The files a layer refers to outside the document: what a document copies
// into its package when it is saved.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExternalResources.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

// The suffix of the post-effect parameters that name pictures.
const QString dataRefSuffix = QStringLiteral("_dataRef");

// Appends the references that stay inside the known folders.
class ResourceList
{
public:
    ResourceList(QStringList& resources, const QString& packageFolder) : m_resources(resources)
    {
        m_folders << GXWorkspace::contentPath() << GXWorkspace::getSandboxDataPath();
        if (!packageFolder.isEmpty())
            m_folders << packageFolder;
    }

    // A reference as a unit holds it, when set. The references come from
    // documents: one that leads out of every known folder would have the
    // document copy whatever it names, so it is left out.
    void addReference(const QString& reference)
    {
        if (reference.isEmpty())
            return;
        if (!isConfined(reference)) {
            qCWarning(lcLayer).noquote()
                << QStringLiteral("layer resources: \"%1\" lies outside the known folders; not listed").arg(reference);
            return;
        }
        m_resources.append(reference);
    }

    // A path the application itself made (a font file it found).
    void addPath(const QString& path) { m_resources.append(path); }

private:
    bool isConfined(const QString& reference) const
    {
        const bool absolute = QDir::isAbsolutePath(reference);
        return std::any_of(m_folders.begin(), m_folders.end(), [&](const QString& folder) {
            return absolute ? ApplicationFolders::isInside(folder, reference)
                            : ApplicationFolders::resolveInside(folder, reference).isOk();
        });
    }

    QStringList& m_resources;
    QStringList m_folders;
};

void collect2D(const GX3LayerExternalResources::ExternalResourceInputs& inputs, ResourceList& list)
{
    if (inputs.fillType == GX3StyleUnit2D::FillTexture)
        list.addReference(inputs.textureDataRef);
    if (inputs.isMask)
        list.addReference(inputs.maskDataRef);
    // The relief mask belongs to the shader file: without one there is none.
    if (inputs.fillType == GX3StyleUnit2D::FillShading && !inputs.pathToShaderFile.isEmpty()) {
        list.addReference(inputs.pathToShaderFile);
        if (inputs.hasReliefTexture)
            list.addReference(inputs.reliefMaskDataRef);
    }
    if (inputs.fillType == GX3StyleUnit2D::FillPictureSpray) {
        for (const QString& picture : inputs.sprayDataRefs) {
            list.addReference(picture);
            if (picture.isEmpty())
                continue;
            // A sprayed picture may come with a normal map, found by name.
            const QString normalMap = GXWorkspace::normalMapNameForTexture(picture);
            if (!GXWorkspace::loadImageByName(normalMap).isNull())
                list.addReference(normalMap);
        }
        if (inputs.useCustomDistrMap)
            list.addReference(inputs.distrMapDataRef);
        if (inputs.useColorizeTexture)
            list.addReference(inputs.colorizeTextureDataRef);
    }
    for (const GX3LayerExternalResources::ExternalResourceInputs::PostEffect& effect : inputs.postEffects) {
        // A composition unpacked into the resources folder (one that is not
        // there, or whose name would leave the folder, adds nothing).
        if (!effect.name.isEmpty()) {
            const Result<QString> path =
                ApplicationFolders::resolveInside(GXWorkspace::getSandboxResourcesPath(), effect.name);
            if (path && QFileInfo(*path).isFile())
                list.addPath(*path);
        }
        for (auto it = effect.parameters.constBegin(); it != effect.parameters.constEnd(); ++it) {
            if (it.key().endsWith(dataRefSuffix) && it.value().typeId() == QMetaType::QString)
                list.addReference(it.value().toString());
        }
    }
    list.addReference(inputs.pictureName);
}

void collect3D(const GX3LayerExternalResources::ExternalResourceInputs& inputs, ResourceList& list)
{
    // A reflection map goes with the texture: without a texture there is none.
    if (!inputs.textureFileName.isEmpty()) {
        list.addReference(inputs.textureFileName);
        if (inputs.hasReflectionMap)
            list.addReference(inputs.reflectionMapFileName);
    }
    if (inputs.hasBumpMap)
        list.addReference(inputs.normalMapFileName);
    list.addReference(inputs.textureEnvFileName);
    if (inputs.isMask)
        list.addReference(inputs.maskDataRef);
}

} // namespace

void GX3LayerExternalResources::collectExternalResourcesToArray(const GX3Layer& layer, QStringList& resources)
{
    collectExternalResources(externalResourceInputs(layer), resources);
}

GX3LayerExternalResources::ExternalResourceInputs GX3LayerExternalResources::externalResourceInputs(const GX3Layer& layer)
{
    ExternalResourceInputs inputs;
    inputs.is3D = layer.d->is3D;

    if (layer.d->is3D) {
        if (const GX3StyleUnit3D* style = layer.d->styleUnit3D.get()) {
            const GX3MaterialUnit3D* material = style->materialUnit();
            inputs.textureFileName = material->textureFileName();
            inputs.hasReflectionMap = material->hasReflectionMap();
            inputs.reflectionMapFileName = material->reflectionMapFileName();
            inputs.hasBumpMap = material->hasBumpMap();
            inputs.normalMapFileName = material->normalMapFileName();
            inputs.textureEnvFileName = material->textureEnvFileName();
            inputs.isMask = style->maskUnit()->isMask();
            inputs.maskDataRef = style->maskUnit()->dataRef();
        }
    } else {
        if (layer.d->styleUnit2D) {
            const GX3StyleUnit2D* style = layer.d->styleUnit2D.get();
            inputs.fillType = style->fillType();
            inputs.textureDataRef = style->textureUnit()->dataRef();
            inputs.isMask = style->maskUnit()->isMask();
            inputs.maskDataRef = style->maskUnit()->dataRef();
            inputs.pathToShaderFile = style->shaderUnit()->pathToShaderFile();
            inputs.hasReliefTexture = style->shaderUnit()->hasReliefTexture();
            inputs.reliefMaskDataRef = style->shaderUnit()->reliefMaskUnit()->dataRef();
            const GX3PictureSprayUnit* spray = style->pictureSprayUnit();
            inputs.sprayDataRefs = spray->dataRefArray();
            inputs.useCustomDistrMap = spray->useCustomDistrMap() != 0;
            inputs.distrMapDataRef = spray->distrMapDataRef();
            inputs.useColorizeTexture = spray->useColorizeTexture();
            inputs.colorizeTextureDataRef = spray->colorizeTextureDataRef();
        }
        if (layer.d->dataProvider2D) {
            const GX3DataProvider2D* provider = layer.d->dataProvider2D.get();
            for (qsizetype i = 0; i < provider->postEffectCount(); ++i) {
                const QVariantMap entry = provider->postEffectAtIndex(i);
                ExternalResourceInputs::PostEffect effect;
                effect.name = entry.value(GX3DataProvider2D::key_postEffectName).toString();
                effect.parameters =
                    provider->postEffectWithIdentifier(entry.value(GX3DataProvider2D::key_postEffectId).toString())
                        .value_or(QVariantMap());
                inputs.postEffects.append(effect);
            }
        }
        if (const auto* picture = qobject_cast<const GX3ImageDataSource*>(layer.d->dataSource.get())) {
            // The reference the picture was loaded by; reading it loads
            // nothing.
            inputs.pictureName = picture->imagePath();
            inputs.packageFolder = picture->packageFolder();
        }
    }

    if (const auto* text = qobject_cast<const GX3TextDataSource*>(layer.textDataSource())) {
        const QVariantMap names = ValueAdditions::fontNames(text->text());
        for (const QVariant& name : names)
            inputs.fontNames.append(name.toString());
    }
    return inputs;
}

void GX3LayerExternalResources::collectExternalResources(const ExternalResourceInputs& inputs, QStringList& resources)
{
    ResourceList list(resources, inputs.packageFolder);
    if (inputs.is3D)
        collect3D(inputs, list);
    else
        collect2D(inputs, list);

    // Fonts by the file they come from; the system's own fonts are on every
    // machine, and a font whose file is not found is left out.
    for (const QString& name : inputs.fontNames) {
        const QString path = GXFontManager::pathToFontName(name);
        if (path.isEmpty() || GXFontManager::isSystemFont(QFileInfo(path).fileName()))
            continue;
        list.addPath(path);
    }
}
