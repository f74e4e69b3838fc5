#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// Applies a layer's post-effect list to its content image: the filter
// objects the effects run in, the textures they take, the margin the first
// effect that asks for one lays around the content, and the final kernel
// that turns the red coverage into alpha.
//
// The list itself (entries, parameter dictionaries, edits, archive) is a
// GX3PostEffectList; an application works on a List snapshot of it taken on
// the main thread. The live filter objects, the texture cache, the package
// folder and the margin ratio of the last application are shared with the
// threads that apply the list, each under the pipeline's mutexes. A
// background render makes filter objects of its own (applyWithOwnFilters)
// from the textures the main thread gathered for it (texturesFor).
class GX3PostEffectPipeline
{
public:
    // What one application of the list works on: the entries and their
    // parameters as they were when it was taken on the main thread. Plain
    // values, readable on any thread.
    struct List
    {
        struct Effect
        {
            QString identifier;
            // Empty for a composition.
            QString filterName;
            // The plain dictionary of the effect's parameters; none when the
            // effect has no parameter dictionary.
            std::optional<QVariantMap> parameters;
        };
        std::vector<Effect> effects;
        // postEffectPath() was set: every pass runs that one composition.
        bool singleComposition = false;
        // The in-house authoring mode when the snapshot was taken.
        bool authoringMode = false;
        // Where texture names are also looked up ("Resources" inside it).
        QString packageFolder;
    };

    GX3PostEffectPipeline() = default;
    GX3PostEffectPipeline(const GX3PostEffectPipeline&) = delete;
    GX3PostEffectPipeline& operator=(const GX3PostEffectPipeline&) = delete;

    // "Visible" and the other switches of a parameter dictionary: a boolean
    // or a number that is not 0.
    static bool isSwitchOn(const QVariant& value);

    // Applies the visible effects of `list` to `image` in list order with
    // the live filters (see the provider's imageByApplyingPostEffects) and
    // records the margin ratio (gapSize()). Any thread.
    CIImage apply(const List& list, const CIImage& image, double inputHeight, const QSizeF& size, double scale,
                  double effectsScaleFactor);
    // The same with filter objects of the caller's own and the textures
    // given by name; `marginRatio` receives the ratio after the last effect
    // applied (untouched when none was). Any thread; shares nothing.
    static CIImage applyWithOwnFilters(const List& list, const std::map<QString, CIImage>& textures,
                                       const CIImage& image, double inputHeight, const QSizeF& size, double scale,
                                       double effectsScaleFactor, std::optional<QSizeF>& marginRatio);
    // The textures the visible effects of `list` take, from the live cache
    // (which loads them and reports the missing ones): what a background
    // render of the list needs.
    std::map<QString, CIImage> texturesFor(const List& list);

    // The live filter of an effect, made by its registered name with its
    // defaults on first use and kept until forgotten; null for a name that
    // makes none (logged once per effect).
    std::shared_ptr<CIFilter> liveFilter(const QString& identifier, const QString& filterName);
    // Drops the live filter of one effect, or of all.
    void forgetFilter(const QString& identifier);
    void forgetFilters();

    // The document package whose "Resources" folder texture names are also
    // looked up in. Setting another drops the textures (the same names may
    // stand for other pictures now); false when it was the same.
    QString packageFolder() const;
    bool setPackageFolder(const QString& folder);

    // The margin ratio per side of the last application.
    QSizeF gapSize() const;
    void setGapSize(const QSizeF& ratio);
    // The margin per side of `image` around content of `size`, as a fraction
    // of the size; 0 where there is no extent or no size.
    static QSizeF marginRatio(const CIImage& image, const QSizeF& size);

    // The file of a texture name as the effects keep it (a full path counts
    // by its file name), looked up, each time confined to the folder, in the
    // package's "Resources", the container's resources, the content
    // library's textures and the content library itself. Empty when none.
    static QString texturePath(const QString& dataRef, const QString& packageFolder);

private:
    // How one application gets its filter objects and textures.
    struct Tools
    {
        // The filter object of an effect, by identifier and registered name;
        // null when the name makes none.
        std::function<std::shared_ptr<CIFilter>(const QString& identifier, const QString& filterName)> filter;
        // A texture by the name a parameter holds; nothing when it cannot be
        // had.
        std::function<std::optional<CIImage>(const QString& dataRef, const QString& packageFolder,
                                             const QString& effectName)>
            texture;
    };

    static CIImage applyWithTools(const List& list, const CIImage& image, double inputHeight, const QSizeF& size,
                                  double scale, double effectsScaleFactor, const Tools& tools,
                                  std::optional<QSizeF>& marginRatio);
    std::shared_ptr<CIFilter> liveFilterLocked(const QString& identifier, const QString& filterName);
    std::optional<CIImage> textureLocked(const QString& dataRef, const QString& packageFolder,
                                         const QString& effectName);

    // The live filters by identifier, the textures by name, the texture
    // names already reported missing and the package folder.
    mutable std::mutex m_mutex;
    std::map<QString, std::shared_ptr<CIFilter>> m_liveFilters;
    std::map<QString, CIImage> m_textures;
    std::set<QString> m_reportedTextures;
    QString m_packageFolder;

    mutable std::mutex m_gapMutex;
    QSizeF m_gapSize{0.0, 0.0};
};
