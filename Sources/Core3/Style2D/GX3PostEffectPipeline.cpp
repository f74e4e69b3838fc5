/*
 * Runs an image through a layer's visible filter effects in list order, each output becoming the
 * next input, and ends with a final kernel. apply() and applyWithOwnFilters() share that chain and
 * differ in the Tools they pass. The first uses the shared live filters and texture cache with
 * m_mutex held throughout, and stores the resulting margin as the gap size. The second uses
 * filters made for the one call and pictures collected beforehand by texturesFor(), and returns
 * the margin to its caller. An effect whose filter or texture cannot be had hands its input on.
 */
#include "Sources/Core3/Style2D/GX3PostEffectPipeline.h"

#include "Sources/Core3/Core3Logging.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXPropertyDict.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

#include <cmath>

// The layer's category: the provider's messages and the pipeline's are one
// subject to whoever reads the log.


namespace {

const QString kPipelineVisible = GXPropertyDict::key_visible;
const QString kPipelinePan = GXPropertyDict::key_pan;
// Marks a parameter that holds the name of a picture instead of the input's value.
const QString kPipelineDataRefSuffix = QStringLiteral("_dataRef");
const QString kPipelinePackageResources = QStringLiteral("Resources");
constexpr size_t kMaximumCachedTextures = 32;

using PropertyListValues::isNumber;
using PropertyListValues::isString;

QVariant singlePipelineValue(double value)
{
    return QVariant(GXFilterArguments::toFloat(value));
}

// The input a "_dataRef" parameter sets: the name before "_dataRef", the old
// "inputMask" standing for the texture input.
QString dataRefInputName(const QString& key)
{
    // Expects a key that contains the suffix, which the callers check with endsWith(). For example
    // "inputMask_dataRef" is cut to "inputMask" and then becomes the texture input's key.
    QString inputName = key.left(key.indexOf(kPipelineDataRefSuffix));
    inputName.replace(QLatin1String("inputMask"), GXFilter::inputTextureKey);
    return inputName;
}

bool isVisible(const GX3PostEffectPipeline::List::Effect& effect)
{
    // An effect without parameters counts as invisible. The loops below rely on this test when
    // they dereference effect.parameters without checking it again.
    return effect.parameters && GX3PostEffectPipeline::isSwitchOn(effect.parameters->value(kPipelineVisible));
}

} // namespace

bool GX3PostEffectPipeline::isSwitchOn(const QVariant& value)
{
    // A missing value is off, and so is a number equal to zero; any other number is on.
    return isNumber(value) && value.toDouble() != 0.0;
}

// ---- Textures -------------------------------------------------------------------

QString GX3PostEffectPipeline::texturePath(const QString& dataRef, const QString& packageFolder)
{
    // The document's resources are unpacked under the file name of a path.
    const QString name = QDir::isAbsolutePath(dataRef) ? QFileInfo(dataRef).fileName() : dataRef;
    // Also reached for an absolute path that ends in a slash, such as "/a/b/", whose file name is
    // empty.
    if (name.isEmpty())
        return QString();
    // The order is the precedence: the first folder that has the file wins, so a picture in the
    // document's own package hides one of the same name in the shared folders.
    QStringList folders;
    if (!packageFolder.isEmpty())
        folders << QDir(packageFolder).filePath(kPipelinePackageResources);
    folders << GXWorkspace::getSandboxResourcesPath() << GXWorkspace::texturesFolder() << GXWorkspace::contentPath();
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        // A folder where the name does not resolve, or resolves to something other than a file, is
        // passed over and the search goes on.
        const Result<QString> path = ApplicationFolders::resolveInside(folder, name);
        if (path && QFileInfo(*path).isFile())
            return *path;
    }
    return QString();
}

// The caller must hold m_mutex, which guards both the cache and the set of reported names. The
// cache is keyed by the name alone, so a hit does not look at packageFolder; that is why
// setPackageFolder() has to empty it.
std::optional<CIImage> GX3PostEffectPipeline::textureLocked(const QString& dataRef, const QString& packageFolder,
                                                            const QString& effectName)
{
    auto cached = m_textures.find(dataRef);
    if (cached != m_textures.end())
        return cached->second;
    const QString path = texturePath(dataRef, packageFolder);
    QString problem;
    if (path.isEmpty()) {
        problem = QStringLiteral("not found");
    } else {
        QImageReader reader(path);
        // Applies the orientation stored in the picture's metadata, so that a photo saved sideways
        // comes out upright.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            const CIImage texture = CIImage::imageWithQImage(picture);
            // A list uses a few textures; the ones the user tried before
            // need not stay.
            if (m_textures.size() >= kMaximumCachedTextures)
                m_textures.clear();
            // Only successful loads are kept. With 32 textures held, the next new one empties the
            // cache first and is then its single entry; images already returned are separate
            // values and stay usable.
            m_textures.emplace(dataRef, texture);
            return texture;
        }
        problem = reader.errorString();
    }
    // Reported once per name; the picture may still turn up later.
    if (m_reportedTextures.insert(dataRef).second)
        qCWarning(lcLayer).noquote() << QStringLiteral("Texture \"%1\" of post effect %2 not loaded (%3); "
                                                                "the effect passes its input through")
                                                     .arg(dataRef.left(256), effectName.left(256), problem);
    return std::nullopt;
}

// Collects, by name, the pictures the visible filter effects ask for, so that
// applyWithOwnFilters() needs neither the cache nor the disk. A picture that cannot be loaded is
// left out of the map, and its effect then passes its input through.
std::map<QString, CIImage> GX3PostEffectPipeline::texturesFor(const List& list)
{
    std::map<QString, CIImage> textures;
    GXFilterCatalog::registerAll();
    std::lock_guard guard(m_mutex);
    for (const List::Effect& effect : list.effects) {
        if (!isVisible(effect) || effect.filterName.isEmpty())
            continue;
        // Needed here just for its input keys: a texture name for an input the filter does not
        // have is not worth loading.
        const std::shared_ptr<CIFilter> filter = liveFilterLocked(effect.identifier, effect.filterName);
        if (!filter)
            continue;
        const QStringList inputKeys = filter->inputKeys();
        for (auto it = effect.parameters->constBegin(); it != effect.parameters->constEnd(); ++it) {
            if (!it.key().endsWith(kPipelineDataRefSuffix) || !isString(it.value())
                || !inputKeys.contains(dataRefInputName(it.key())))
                continue;
            const QString dataRef = it.value().toString();
            // Two effects that name the same picture share one entry.
            if (textures.count(dataRef))
                continue;
            if (std::optional<CIImage> texture = textureLocked(dataRef, list.packageFolder, effect.filterName))
                textures.emplace(dataRef, *texture);
        }
    }
    return textures;
}

QString GX3PostEffectPipeline::packageFolder() const
{
    std::lock_guard guard(m_mutex);
    return m_packageFolder;
}

// Returns whether the folder changed. A change drops the textures, since the same name may now
// mean another file, and the reported names, so that a picture missing from the new package is
// logged again.
bool GX3PostEffectPipeline::setPackageFolder(const QString& folder)
{
    std::lock_guard guard(m_mutex);
    if (folder == m_packageFolder)
        return false;
    m_packageFolder = folder;
    m_textures.clear();
    m_reportedTextures.clear();
    return true;
}

// ---- Filters --------------------------------------------------------------------

std::shared_ptr<CIFilter> GX3PostEffectPipeline::liveFilterLocked(const QString& identifier,
                                                                  const QString& filterName)
{
    // The caller must hold m_mutex. A stored filter is reused only while its name still matches;
    // an identifier that now stands for another filter gets a new one. A stored null never
    // matches, so an unavailable name is tried again on each call.
    auto it = m_liveFilters.find(identifier);
    if (it != m_liveFilters.end() && it->second && it->second->name() == filterName)
        return it->second;
    GXFilterCatalog::registerAll();
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(filterName);
    if (!filter) {
        // The null stored below marks the identifier as already tried, which keeps the warning
        // from repeating with each application of the list.
        if (it == m_liveFilters.end())
            qCWarning(lcLayer).noquote() << QStringLiteral("Post effect \"%1\" is not available; its input passes "
                                                                    "through")
                                                         .arg(filterName.left(256));
        m_liveFilters[identifier] = nullptr;
        return nullptr;
    }
    filter->setDefaults();
    // The key order is computed once, now, so that later readers on other
    // threads only read it.
    (void)filter->inputKeys();
    m_liveFilters[identifier] = filter;
    return filter;
}

// The lock covers the lookup only, not what the caller then does with the filter. apply() changes
// the inputs of the same object under m_mutex, so a caller must leave them alone.
std::shared_ptr<CIFilter> GX3PostEffectPipeline::liveFilter(const QString& identifier, const QString& filterName)
{
    std::lock_guard guard(m_mutex);
    return liveFilterLocked(identifier, filterName);
}

// A filter already handed out lives on with its holder. The next request for this identifier makes
// a new one with its defaults.
void GX3PostEffectPipeline::forgetFilter(const QString& identifier)
{
    std::lock_guard guard(m_mutex);
    m_liveFilters.erase(identifier);
}

void GX3PostEffectPipeline::forgetFilters()
{
    std::lock_guard guard(m_mutex);
    m_liveFilters.clear();
}

// ---- Margin ---------------------------------------------------------------------

void GX3PostEffectPipeline::setGapSize(const QSizeF& ratio)
{
    // The gap size has a mutex of its own, so it can be read while apply() holds m_mutex for the
    // length of a rendering pass.
    std::lock_guard guard(m_gapMutex);
    m_gapSize = ratio;
}

QSizeF GX3PostEffectPipeline::gapSize() const
{
    std::lock_guard guard(m_gapMutex);
    return m_gapSize;
}

// The margin on one side as a fraction of the content size, assuming equal margins on opposite
// sides. An extent of 1200 x 900 around a size of 1000 x 800 gives 200 * 0.5 / 1000 = 0.1 and 100
// * 0.5 / 800 = 0.0625. An image smaller than the size gives negative values, a size of zero gives
// 0 in that direction, and an infinite extent gives 0 in both.
QSizeF GX3PostEffectPipeline::marginRatio(const CIImage& image, const QSizeF& size)
{
    const QRectF extent = image.isEmpty() ? QRectF() : image.extent();
    if (CIImage::isInfinite(extent))
        return QSizeF(0.0, 0.0);
    const double w = size.width() > 0.0 ? (extent.width() - size.width()) * 0.5 / size.width() : 0.0;
    const double h = size.height() > 0.0 ? (extent.height() - size.height()) * 0.5 / size.height() : 0.0;
    return QSizeF(w, h);
}

// ---- Application ----------------------------------------------------------------

CIImage GX3PostEffectPipeline::apply(const List& list, const CIImage& image, double inputHeight, const QSizeF& size,
                                     double scale, double effectsScaleFactor)
{
    std::optional<QSizeF> ratio;
    CIImage result;
    {
        // The live filters are shared by every thread that applies the list.
        std::lock_guard guard(m_mutex);
        // Both tools run inside applyWithTools() with the mutex already held, so they call the
        // Locked variants, which do not take it again.
        const Tools tools{
            [this](const QString& identifier, const QString& filterName) {
                return liveFilterLocked(identifier, filterName);
            },
            [this](const QString& dataRef, const QString& packageFolder, const QString& effectName) {
                return textureLocked(dataRef, packageFolder, effectName);
            }};
        result = applyWithTools(list, image, inputHeight, size, scale, effectsScaleFactor, tools, ratio);
    }
    // The ratio stays unset when no effect got as far as its filter, for example with an empty
    // list; the gap size of the previous application then remains.
    if (ratio)
        setGapSize(*ratio);
    return result;
}

// Touches no shared filter, cache or gap size and therefore takes no lock. It does not register
// the filter catalog either; texturesFor(), which supplies the textures, does that and so belongs
// before it.
CIImage GX3PostEffectPipeline::applyWithOwnFilters(const List& list, const std::map<QString, CIImage>& textures,
                                                   const CIImage& image, double inputHeight, const QSizeF& size,
                                                   double scale, double effectsScaleFactor,
                                                   std::optional<QSizeF>& marginRatio)
{
    std::map<QString, std::shared_ptr<CIFilter>> filters;
    const Tools tools{
        [&filters](const QString& identifier, const QString& filterName) {
            auto found = filters.find(identifier);
            if (found != filters.end())
                return found->second;
            std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(filterName);
            if (filter)
                filter->setDefaults();
            // A null result is stored too, so a name that is not available is looked up once per
            // identifier in a call.
            filters.emplace(identifier, filter);
            return filter;
        },
        [&textures](const QString& dataRef, const QString&, const QString&) -> std::optional<CIImage> {
            const auto found = textures.find(dataRef);
            if (found == textures.end())
                return std::nullopt;
            return found->second;
        }};
    return applyWithTools(list, image, inputHeight, size, scale, effectsScaleFactor, tools, marginRatio);
}

CIImage GX3PostEffectPipeline::applyWithTools(const List& list, const CIImage& image, double inputHeight,
                                              const QSizeF& size, double scale, double effectsScaleFactor,
                                              const Tools& tools, std::optional<QSizeF>& ratio)
{
    CIImage current = image;
    // Compositions cannot run here: in single-composition mode every pass
    // hands its input on unchanged, so there is nothing to do but the final
    // kernel.
    if (!list.singleComposition && !list.effects.empty()) {
        // One margin serves the whole list: later effects work on the already enlarged image.
        bool expanded = false;
        for (const List::Effect& effect : list.effects) {
            if (!isVisible(effect))
                continue;
            if (effect.filterName.isEmpty())
                continue; // a composition: its input passes on unchanged

            // The first effect that needs room lays the content on a black
            // margin of the size its class description asks for; an effect
            // that works within the content (a mask) makes none.
            if (!expanded) {
                const double margin = GXFilter::marginForFilterName(effect.filterName);
                if (margin > 0.0) {
                    // The margin is a fraction of the input height and is used for both
                    // directions: a height of 400 and a margin of 0.25 give a side of 100
                    // horizontally and vertically, whatever the width.
                    const double side = inputHeight * margin;
                    current = expandedWithFactor(current, QSizeF(side, side), std::nullopt);
                    expanded = true;
                }
            }

            std::shared_ptr<CIFilter> filter = tools.filter(effect.identifier, effect.filterName);
            if (!filter)
                continue;

            // Back to the defaults: nothing of an earlier application stays,
            // a texture least of all.
            const QStringList inputKeys = filter->inputKeys();
            for (const QString& key : inputKeys)
                filter->setValue(QVariant(), key);
            filter->setDefaults();
            filter->setValue(QVariant::fromValue(current), kCIInputImageKey);

            bool textureMissing = false;
            const QVariantMap& parameters = *effect.parameters;
            // The map is walked in key order, so when two parameters set the same input the one
            // whose key sorts later wins.
            for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
                const QString& key = it.key();
                QVariant value = it.value();
                if (key == kPipelineVisible)
                    continue;
                // Outside the authoring mode the separate pan values are ignored and the pan comes
                // from the combined point alone.
                if (!list.authoringMode && (key == GXFilter::inputXPanKey || key == GXFilter::inputYPanKey))
                    continue;
                QString inputName = key;
                if (key.endsWith(kPipelineDataRefSuffix)) {
                    inputName = dataRefInputName(key);
                    // A texture for an input this filter lacks is ignored and does not count as
                    // missing, so the effect still runs.
                    if (!inputKeys.contains(inputName))
                        continue;
                    const std::optional<CIImage> texture =
                        isString(value) ? tools.texture(value.toString(), list.packageFolder, effect.filterName)
                                        : std::nullopt;
                    if (!texture) {
                        // The remaining parameters are still walked, but the effect produces no
                        // output and the current image goes on as it is.
                        textureMissing = true;
                        continue;
                    }
                    value = QVariant::fromValue(*texture);
                } else if (key == kPipelinePan) {
                    // The pan may be text, the form it has in an archive, or a point. One
                    // non-finite coordinate drops both, and the inputs keep their defaults.
                    const QPointF pan = isString(value) ? GeometryStrings::pointFromString(value.toString())
                                                        : value.toPointF();
                    if (!std::isfinite(pan.x()) || !std::isfinite(pan.y()))
                        continue;
                    if (inputKeys.contains(GXFilter::inputXPanKey))
                        filter->setValue(singlePipelineValue(pan.x()), GXFilter::inputXPanKey);
                    if (inputKeys.contains(GXFilter::inputYPanKey))
                        filter->setValue(singlePipelineValue(pan.y()), GXFilter::inputYPanKey);
                    continue;
                } else if (key == GXFilter::inputXPanKey || key == GXFilter::inputYPanKey) {
                    // The authoring mode sets the pan fields' text directly.
                    const double number = isString(value) ? GXPropertyDict::floatValue(value) : value.toDouble();
                    if (!(isString(value) || isNumber(value)))
                        continue;
                    value = singlePipelineValue(number);
                } else if (key == kCIInputImageKey || key == GXFilter::inputTextureKey) {
                    // Images come from the pipeline and the texture names only.
                    continue;
                } else if (isNumber(value) && !std::isfinite(value.toDouble())) {
                    // An infinite or NaN number is skipped, which leaves the filter's default in
                    // place.
                    continue;
                }
                // Parameters that match none of the filter's inputs are dropped silently, so
                // leftover keys in a document do no harm to the other values.
                if (value.isValid() && !inputName.isEmpty() && inputKeys.contains(inputName))
                    filter->setValue(value, inputName);
            }

            if (!textureMissing) {
                // Set after the parameters, so that values of the same names in the effect's
                // dictionary cannot replace the ones of this application.
                filter->setValue(singlePipelineValue(inputHeight), GXFilter::inputHeightKey);
                filter->setValue(singlePipelineValue(scale), GXFilter::inputDrawScaleKey);
                filter->setValue(singlePipelineValue(effectsScaleFactor), GXFilter::inputEffectsScaleFactorKey);
                const CIImage output = filter->outputImage();
                // A filter that gives nothing hands on what it received.
                if (!output.isEmpty())
                    current = output;
            }
            // The filter keeps no image of ours between applications.
            filter->setValue(QVariant(), kCIInputImageKey);
            // Measured again after each effect that has a filter, so the value returned is that of
            // the last one, including the margin added above and any growth by the filters.
            ratio = marginRatio(current, size);
        }
    }
    // Reached on all paths, so even an image that no effect touched goes through the final kernel.
    return imageByApplyingKernel(current, GXFilter::finalKernel());
}
