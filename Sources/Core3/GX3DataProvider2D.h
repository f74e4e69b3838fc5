#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/GX3DataSource.h"
#include "Sources/Core3/GX3PostEffectPipeline.h"
#include "Sources/Core3/GX3TransformUnit2D.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;
class UndoManager;

// The bridge between a layer's content source and everything that draws the
// layer in 2D: asks the source for outlines at a size, bends them through
// the layer's envelope (GX3TransformUnit2D) and caches what it made.
//
// This class carries the outline side (warped outlines, the cached union
// outline, invalidation, the transform unit), the content image (a white
// silhouette of the content on transparency, at a pixel size) with and
// without the layer's post effects, the bitmap of the content for the style
// units' drawing, the post-effect list with its parameter dictionaries, and
// the archive of the list; applying the list to a content image is the
// post-effect pipeline's (GX3PostEffectPipeline), which the provider holds.
//
// Content image. One content image is cached per zoom level. Asked for
// another pixel size while the cache is valid, the provider hands back the
// cached image scaled to the new size at once and renders the new size once
// on the environment's shared queue; the result is swapped in on the main
// thread (announced as an invalidation, then valid); a picture with a vector
// representation is drawn at the new size at once instead (its document
// serves one thread at a time). Export requests always render synchronously
// and never replace the screen caches. Images made before the content last
// changed are never served, whatever made the provider valid since.
//
// Post effects. The list is ordered; each entry is a dictionary ("id",
// "filter_id" or "name" or "data", "title") naming one of the application's
// post-effect filters by its registered name, or a Quartz Composer
// composition. Compositions cannot run here: their entries and data are kept
// byte for byte so documents round-trip, they pass their input through and
// isPostEffectAvailableAtIndex() says false. Each effect's parameters live in
// a GXPropertyDict owned by the provider and held, under the effect's
// identifier, in the container postEffect(), so key paths such as
// "dataProvider2D.postEffect.<identifier>.inputScale" reach them. A list edit
// invalidates the provider (cacheValid, once); a parameter change flips
// postEffectChangeTrigger and marks only the post-effect image stale.
//
// Threads. Everything is main-thread state except what the application of the
// list touches: it works on a PostEffectList snapshot taken on the main
// thread, and the live filter objects, the texture cache and the gap ratio it
// shares with other threads belong to the post-effect pipeline
// (GX3PostEffectPipeline), under its locks.
// The background re-render of the content image shares nothing with the
// main thread: it is handed copies of what it draws (the source's read-only
// outlines, the envelope's settings and grid, a picture's pixels), the list
// snapshot and its textures, and makes its own filter objects; the main
// thread takes its results in and drops them when the content changed
// meanwhile.
class GX3DataProvider2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(GX3TransformUnit2D* transformUnit READ transformUnit NOTIFY transformUnitChanged)
    Q_PROPERTY(GX3DataSource* dataSource READ dataSource NOTIFY dataSourceChanged)
    Q_PROPERTY(GXPropertyDict* postEffect READ postEffect CONSTANT)
    Q_PROPERTY(GXPropertyDict* firstPostEffect READ firstPostEffect NOTIFY postEffectsChanged)
    Q_PROPERTY(QVariantList postEffects READ postEffects NOTIFY postEffectsChanged)
    Q_PROPERTY(QVariant postEffectPath READ postEffectPath WRITE setPostEffectPath NOTIFY postEffectPathChanged)
    Q_PROPERTY(bool postEffectChangeTrigger READ postEffectChangeTrigger WRITE setPostEffectChangeTrigger NOTIFY
                   postEffectChangeTriggerChanged)

public:
    // Archive keys.
    static inline const QString key_transformUnit = QStringLiteral("transform unit");
    static inline const QString key_compositionInEffect = QStringLiteral("composition in effect");
    static inline const QString key_compositionEffectsList = QStringLiteral("composition effects list");
    static inline const QString key_compositionEffectsParam = QStringLiteral("composition effects param");
    static inline const QString key_compositionEffectsParamExt = QStringLiteral("composition effects param ext");

    // Keys of a list entry.
    static inline const QString key_postEffectId = QStringLiteral("id");
    static inline const QString key_postEffectFilterId = QStringLiteral("filter_id");
    static inline const QString key_postEffectName = QStringLiteral("name");
    static inline const QString key_postEffectData = QStringLiteral("data");
    static inline const QString key_postEffectTitle = QStringLiteral("title");
    // Archived apart from the other parameters.
    static inline const QString key_inputPlacement = QStringLiteral("inputPlacement");

    // The identifier the single composition of postEffectPath() goes by.
    static inline const QString postEffectPathIdentifier = QStringLiteral("PostEffectPath");
    // The category of the built-in compositions.
    static inline const QString compositionCategory = QStringLiteral("Distortion");
    // indexOfPostEffectWithIdentifier() for an identifier no entry has.
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();
    // Archives with more effects than this are refused.
    static constexpr qsizetype maximumPostEffectCount = 256;

    // What one application of the list works on (see GX3PostEffectPipeline).
    using PostEffectList = GX3PostEffectPipeline::List;

    // No source, no caches, no transform unit, cache invalid.
    explicit GX3DataProvider2D(QObject* parent = nullptr);
    ~GX3DataProvider2D() override;

    // Validity as observers see it: the content caches, and with a visible
    // post effect also the post-effect image.
    bool cacheValid() const;
    bool isCacheValid() const { return cacheValid(); }
    // Writes the content flag; emits cacheValidChanged only when the value
    // as observers see it changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

    // The content source. Held weakly: the layer owns it.
    GX3DataSource* dataSource() const { return m_dataSource.data(); }
    // A different real source is stored and the cache size reset; any
    // different value (nothing included, which keeps the old source)
    // invalidates.
    void assignDataSource(GX3DataSource* source);

    GX3TransformUnit2D* transformUnit() const { return m_transformUnit.get(); }
    std::shared_ptr<GX3TransformUnit2D> sharedTransformUnit() const { return m_transformUnit; }
    // Stops following the old unit's cacheValid, follows the new one's (a
    // change to false invalidates this provider), and invalidates.
    void setTransformUnit(std::shared_ptr<GX3TransformUnit2D> unit);

    // The size the caches were last made for (points for the outline).
    void assignSize(const QSizeF& size);
    QSizeF extendSize() const;

    // The source's kind; -1 without a source.
    qint32 sourceType() const;
    // Text or shape content.
    bool isSourcePath() const;
    // A picture source, or a visible post effect.
    bool isImageProvider() const;

    // The warped outlines for the size, not cached: the source's outlines at
    // that size, warped, moved to the origin unless the envelope is
    // spline-driven or the source is a pen path. Empty when the source gives
    // none; the source's outlines as they came when the first is empty.
    GXBezierPathArray instantBezierPathArrayForSize(const QSizeF& size);

    // The union of the warped outlines, stretched to the size (unless the
    // envelope is spline-driven, whose grid gives the shape). Cached per
    // size; nothing for a picture source or a source without outlines.
    std::optional<BezierPath> bezierPathForSize(const QSizeF& size);

    // ---- Post-effect list (main thread) ----------------------------------

    // Whether an entry's parameters have "Visible" true. Single-composition
    // mode alone does not count.
    bool isPostEffect() const;

    // The entries, in order (no live objects in them).
    QVariantList postEffects() const;
    qsizetype postEffectCount() const { return qsizetype(m_postEffects.size()); }
    // Replaces the entries in place (maps with a string "id"; anything else is
    // dropped with a warning); parameters are installed apart. No invalidation.
    void setPostEffects(const QVariantList& list);
    // The entry, or an empty map and the log "Invalid post effect index".
    QVariantMap postEffectAtIndex(qsizetype index) const;
    // The first entry with that "id", or notFound.
    qint64 indexOfPostEffectWithIdentifier(const QString& identifier) const;
    // The live filter of a filter entry, made by its registered name with
    // its defaults on first use and kept for the entry's lifetime; nothing
    // for a composition, an unknown filter name or an index outside the list.
    // Its inputs belong to the pipeline: read its attributes and keys only.
    std::shared_ptr<CIFilter> compositionAtIndex(qsizetype index);
    // False for compositions (they cannot run here) and for filter names
    // that are not registered; false outside the list.
    bool isPostEffectAvailableAtIndex(qsizetype index) const;

    // "{<filter name>}<UUID>", "{<name without extension>}<UUID>", or the bare
    // UUID with neither.
    static QString makePostEffectIdentifier(const QString& filterName, const QString& name);
    // Makes an entry (filter entries keep `name` as their title; composition
    // entries take it as "name" and its file name as title), inserts it at
    // `index` (clamped to the list) and returns its identifier. The effect
    // has no parameters yet and is therefore not visible.
    QString insertPostEffectWithFilterID(const QString& filterName, const QString& name, qsizetype index);
    // Inserts an archived entry at `index` (clamped): the entry without its
    // parameters, then, when it has "composition effects param" (with the
    // "... ext" values added), a new parameter dictionary of those values.
    // Refused (false, logged) when checkArchivedEntry() refuses it (it may
    // come from the pasteboard) or its "id" is one the list already has.
    // Invalidates.
    bool insertPostEffectWithDictionary(const QVariantMap& dictionary, qsizetype index);
    // Removes the entries and their parameter dictionaries (no longer
    // observed); indexes outside the list are ignored. Invalidates.
    void removePostEffectAtIndexes(const IndexSet& indexes);
    // Installs an effect's parameters under its identifier, replacing (and no
    // longer observing) an earlier dictionary, and observes its updateTrigger.
    // Refused (false, logged "assignParameters with nil property") without a
    // dictionary. Invalidates.
    bool assignParameters(std::shared_ptr<GXPropertyDict> parameters, const QString& identifier);
    // The effect's parameter dictionary, or null.
    GXPropertyDict* parametersForPostEffect(const QString& identifier) const;
    // The plain dictionary of the effect's parameters, or nothing.
    std::optional<QVariantMap> postEffectWithIdentifier(const QString& identifier) const;
    // The entry with "composition effects param" = its parameters as they
    // are: the form undo inserts again. Empty when no entry has the identifier.
    QVariantMap dictionaryForPostEffectWithIdentifier(const QString& identifier) const;

    // The container of the parameter dictionaries, by identifier.
    GXPropertyDict* postEffect() const { return m_postEffect.get(); }
    // Replaces the container's content with copies of `container`'s
    // dictionaries (other values are copied as they are). The replaced
    // dictionaries are no longer observed, the copies are not observed,
    // nothing is invalidated.
    void setPostEffect(const GXPropertyDict& container);
    // The parameters of the first entry; null for an empty list.
    GXPropertyDict* firstPostEffect() const;

    bool postEffectChangeTrigger() const { return m_postEffectChangeTrigger; }
    void setPostEffectChangeTrigger(bool trigger);
    // Flips the trigger and marks the post-effect image stale.
    void togglePostEffectChangeTrigger();

    // Single-composition mode: a composition file path (string) or
    // composition data (bytes); nothing turns it off. Setting it invalidates.
    QVariant postEffectPath() const { return m_postEffectPath; }
    void setPostEffectPath(const QVariant& path);
    bool isSingleCompositionMode() const;

    // The document package whose "Resources" folder texture names are also
    // looked up in (first); empty while the layer belongs to no saved
    // document.
    QString packageFolder() const;
    void setPackageFolder(const QString& folder);

    // ---- Undoable list edits (main thread) ------------------------------
    //
    // Each registers its inverse with `undo` (when given) before it changes
    // anything; undoing registers the redo the same way.

    // The parameters the add-effect command gives a new filter effect:
    // "Visible" true, the registered default of every number input the user
    // sets (0 when it has none; the pipeline's own inputs are left out), the
    // effect's default texture under "inputTexture_dataRef" when it takes a
    // texture, and "Pan" at the zero point when the filter has both pan
    // inputs. Empty for a name that is not registered.
    static QVariantMap defaultParametersForFilter(const QString& filterName);
    // Inserts a filter effect (or, without a filter name, the composition
    // `name`) at `index` with the default parameters (a composition: only
    // "Visible"); returns its identifier, empty when nothing was inserted.
    QString addPostEffect(UndoManager* undo, const QString& filterName, const QString& name, qsizetype index);
    // Inserts an archived entry (pasting, undo of a removal).
    bool insertPostEffect(UndoManager* undo, const QVariantMap& dictionary, qsizetype index);
    bool removePostEffect(UndoManager* undo, const QString& identifier);
    // `to` is a drop position counted before the entry is taken out: the
    // entry lands at to - 1 when from < to, else at to. The parameters stay.
    bool movePostEffect(UndoManager* undo, qsizetype from, qsizetype to);
    // Writes "Visible" through the effect's dictionary, as the inspector does.
    bool setPostEffectVisible(UndoManager* undo, const QString& identifier, bool visible);

    // ---- Applying the list ----------------------------------------------

    // The list as the next application will see it (main thread).
    PostEffectList postEffectList() const;

    // Applies the visible effects of `list` to `image` in list order (the
    // first effect whose class description asks for a margin expands the
    // image onto an opaque black margin of that many input heights per side:
    // half for most, the whole for outer defects, none for a mask), then the
    // final kernel that turns red into alpha.
    // `size` is the content's pixel size, `scale` the draw scale, the last
    // argument the layer's effects scale factor. Records the margin ratio
    // (gapSize()). Any thread.
    CIImage imageByApplyingPostEffects(const PostEffectList& list, const CIImage& image, double inputHeight,
                                       const QSizeF& size, double scale, double effectsScaleFactor);

    // The post-effect image of a content image at a pixel size, with the
    // input height from the source's one-line height; nothing when that
    // height is not positive or applying failed (logged). Main thread.
    std::optional<CIImage> imageWithPostEffects(const CIImage& contentImage, const QSizeF& pixelSize, double scale,
                                                double effectsScaleFactor);

    // The margin ratio per side of the last application.
    QSizeF gapSize() const;
    // The margin per side the post effects add around content of `size`, in
    // its units; (0, 0) without a visible post effect. Measured by applying
    // the list to a transparent image of that size unless the post-effect
    // image is valid.
    QSizeF gapSizeForSize(const QSizeF& size);

    // ---- Content image (main thread) -------------------------------------

    // Draws the content as a white silhouette into the painter's current
    // coordinates (y up, as an ImageFocus sets them up): a picture into the
    // rectangle, outlines (bezierPathForSize) scaled so that their bounds
    // fill the rectangle's size, drawn from the coordinate origin (the
    // rectangle's origin is not used). Nothing for a rectangle without
    // positive width and height.
    void drawInRect(QPainter& painter, const QRectF& rect);
    // The content drawn now into a transparent bitmap of the pixel size, as
    // an imaging-engine image at the origin. Empty for a size without
    // pixels. Holds lock().
    CIImage sampleImageForSize(const QSizeF& pixelSize);
    // The content image for a rectangle of the layer (points) at a scale:
    // its pixel size is the rectangle's size times the scale, rounded up,
    // and it is placed at the rectangle's origin times the scale; with a
    // visible post effect it is the post-effect image, moved out by the
    // margin the effects add (gapSizeForSize). Served from the cache at its
    // pixel size; at another size while the cache is valid, the cached image
    // scaled (see the class comment). An export request samples and applies
    // the effects now and leaves the screen images as they were (the next
    // screen request samples again). Nothing when the source's one-line
    // height is not positive and a re-render or the post effects would need
    // it, or when the rectangle or scale is not usable.
    CIImage ciImageForRect(const QRectF& rect, double scale, double effectsScaleFactor, bool isExport);
    // A background re-render of the content image is running.
    bool isCacheInProcess() const { return m_cacheInProcess; }
    // The cached screen images, as the next request will find them (empty
    // when there are none).
    CIImage cachedContentImage() const { return m_ciImageCache; }
    CIImage cachedPostEffectsImage() const { return m_ciImageCachePostEffects; }

    // imageForSize(size, 1.0, 1.0).
    Image imageForSize(const QSizeF& size);
    // The content with post effects as a bitmap picture, for the style
    // units' drawing: only for a picture source, in single-composition mode
    // or with post effects in the list; nothing otherwise. The pixel size is
    // the size times the scale, rounded up. A picture drawn as pixels is
    // taken as it is, anything else drawn into a new transparent bitmap of
    // the pixel size; visible post effects are then applied and rendered.
    // Cached until the content, the post effects or the size change.
    // Nothing when post effects are visible and the source's one-line height
    // is not positive.
    Image imageForSize(const QSizeF& size, double scale, double effectsScaleFactor);

    // ---- Archive ----------------------------------------------------------

    // "transform unit" always; "composition in effect" in single-composition
    // mode; "composition effects list" when the list has entries.
    QVariantMap serialize() const;
    // The archived form of one entry: the entry, its number and string
    // parameters under "composition effects param" ("Pan" as text),
    // "inputPlacement" under "composition effects param ext". Empty outside
    // the list.
    QVariantMap serializeFilterAtIndex(qsizetype index) const;
    // Reads the transform unit, a stored single composition (as a first
    // entry) and the effect list, converting the parameters of builds before
    // 776 (which read the height of the size field, see assignSize) and
    // before 1010. Effects of the wrong kind, duplicate identifiers or more
    // than maximumPostEffectCount effects refuse the whole archive with one
    // warning: false, nothing read. A transform unit that cannot be read
    // gives false too (the effects are still read). Either way the caches are
    // invalidated. The dictionaries of effects the new list replaces are
    // dropped with them.
    bool deserialize(const QVariantMap& dict, double buildVersion);
    QVariantMap properties() const { return serialize(); }
    void setProperties(const QVariantMap& dict);
    // Whether an archived or pasted entry can be taken in: a dictionary with
    // a text "id" of reasonable length, text where text belongs, data for
    // "data", parameter dictionaries of bounded size without non-finite
    // numbers. The error names the effect by `index`.
    static Status checkArchivedEntry(const QVariant& entry, qsizetype index);

    // The provider's own lock: sampling and the outline readers hold it
    // while they read the source and the outline caches (the background
    // re-render works on copies and takes no lock of the provider).
    std::recursive_mutex& lock() const { return m_lock; }

signals:
    void cacheValidChanged(bool cacheValid);
    void transformUnitChanged();
    void dataSourceChanged();
    // The entries changed (inserted, removed, moved, replaced).
    void postEffectsChanged();
    void postEffectPathChanged();
    void postEffectChangeTriggerChanged(bool postEffectChangeTrigger);

private:
    // One effect's parameters and the observation of their trigger.
    struct ParameterSlot
    {
        std::shared_ptr<GXPropertyDict> dictionary;
        QMetaObject::Connection connection;
    };

    void onTransformUnitCacheValidChanged(bool valid);
    bool isPenSource() const;

    void insertEntry(QVariantMap entry, qsizetype index);
    QVariantMap takeEntry(qsizetype index);
    void dropParameters(const QString& identifier);
    void installParameters(const QString& identifier, std::shared_ptr<GXPropertyDict> dictionary, bool observe);
    // Drops the bitmap of the content with post effects.
    void dropImageCache();

    // Content image.
    struct ContentSnapshot;
    struct ContentRenderJob;
    struct ContentRenderResult;
    // The source's one-line height factor times the pixel height; 0 without
    // a source.
    float inputHeightForPixelHeight(double pixelHeight);
    bool isContentImageCurrent() const { return m_ciImageGeneration == m_contentGeneration; }
    // Copies of what drawing the content at `pixelSize` needs, for another
    // thread.
    ContentSnapshot contentSnapshot(const QSizeF& pixelSize);
    // Starts the zoom re-render; false when it cannot run (no application
    // to hand the result back to).
    bool startBackgroundRender(const QSizeF& pixelSize, float inputHeight, double scale, double effectsScaleFactor);
    static ContentRenderResult renderContent(const ContentRenderJob& job);
    void finishBackgroundRender(const ContentRenderJob& job, const ContentRenderResult& result);

    struct ArchivedEffects;
    static Result<ArchivedEffects> readArchivedEffects(const QVariantMap& dict);
    void readEffects(const ArchivedEffects& archived, double buildVersion);
    void convertOldParameters(QVariantMap& parameters, double buildVersion) const;

    std::shared_ptr<GX3TransformUnit2D> m_transformUnit;
    QMetaObject::Connection m_unitConnection;
    QPointer<GX3DataSource> m_dataSource;

    QSizeF m_size{0.0, 0.0};
    std::atomic<bool> m_cacheValid{false};
    // Cleared on every parameter change.
    std::atomic<bool> m_cachePostEffectsValid{false};
    std::optional<BezierPath> m_bezierPathCache;

    // The post-effect list and its parameters (main thread).
    std::vector<QVariantMap> m_postEffects;
    std::unique_ptr<GXPropertyDict> m_postEffect;
    std::map<QString, ParameterSlot> m_parameters;
    QVariant m_postEffectPath;
    bool m_postEffectChangeTrigger = false;

    // The application of the list: live filters, textures, package folder
    // and the margin ratio, shared across threads under its own locks.
    GX3PostEffectPipeline m_pipeline;

    // Content image (main thread). The generations tell the images made
    // for the current content and post-effect parameters from older ones:
    // every invalidation of the content counts up m_contentGeneration, every
    // parameter change m_postEffectGeneration.
    CIImage m_ciImageCache;
    CIImage m_ciImageCachePostEffects;
    Image m_imageCache;
    quint64 m_contentGeneration = 0;
    quint64 m_postEffectGeneration = 0;
    quint64 m_ciImageGeneration = std::numeric_limits<quint64>::max();
    quint64 m_imageCacheGeneration = std::numeric_limits<quint64>::max();
    quint64 m_imageCachePostEffectGeneration = std::numeric_limits<quint64>::max();
    bool m_cacheInProcess = false;

    mutable std::recursive_mutex m_lock;
};
