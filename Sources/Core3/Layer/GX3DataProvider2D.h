#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Style2D/GX3PostEffectList.h"
#include "Sources/Core3/Style2D/GX3PostEffectPipeline.h"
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
// units' drawing, and the archive of the transform unit. The post-effect
// list (entries, parameter dictionaries, undoable edits and their archive)
// is a GX3PostEffectList the provider owns and hands on to; applying the
// list to a content image is the post-effect pipeline's
// (GX3PostEffectPipeline), which the provider holds as well.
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
// Post effects. The list (see GX3PostEffectList) holds each effect's
// parameters in a GXPropertyDict, under the effect's identifier, in the
// container postEffect(), so key paths such as
// "dataProvider2D.postEffect.<identifier>.inputScale" reach them through the
// provider. A list edit invalidates the provider (cacheValid, once); a
// parameter change flips postEffectChangeTrigger and marks only the
// post-effect image stale.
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
    static constexpr const QString& key_compositionInEffect = GX3PostEffectList::key_compositionInEffect;
    static constexpr const QString& key_compositionEffectsList = GX3PostEffectList::key_compositionEffectsList;
    static constexpr const QString& key_compositionEffectsParam = GX3PostEffectList::key_compositionEffectsParam;
    static constexpr const QString& key_compositionEffectsParamExt =
        GX3PostEffectList::key_compositionEffectsParamExt;

    // Keys of a list entry.
    static constexpr const QString& key_postEffectId = GX3PostEffectList::key_postEffectId;
    static constexpr const QString& key_postEffectFilterId = GX3PostEffectList::key_postEffectFilterId;
    static constexpr const QString& key_postEffectName = GX3PostEffectList::key_postEffectName;
    static constexpr const QString& key_postEffectData = GX3PostEffectList::key_postEffectData;
    static constexpr const QString& key_postEffectTitle = GX3PostEffectList::key_postEffectTitle;
    static constexpr const QString& key_inputPlacement = GX3PostEffectList::key_inputPlacement;

    static constexpr const QString& postEffectPathIdentifier = GX3PostEffectList::postEffectPathIdentifier;
    static constexpr const QString& compositionCategory = GX3PostEffectList::compositionCategory;
    static constexpr qint64 notFound = GX3PostEffectList::notFound;
    static constexpr qsizetype maximumPostEffectCount = GX3PostEffectList::maximumPostEffectCount;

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
    // The box of that outline's control points (which enclose its curves),
    // kept with the outline: a hit test's first check, without copying the
    // outline. Nothing where bezierPathForSize gives nothing or an empty path.
    std::optional<QRectF> outlineControlPointBoundsForSize(const QSizeF& size);

    // ---- Post-effect list (main thread) ----------------------------------
    //
    // The list is the provider's GX3PostEffectList (see there); the members
    // below hand on to it, so that key paths and the layer keep reaching the
    // list through the provider.

    GX3PostEffectList& postEffectListObject() { return m_postEffectList; }
    const GX3PostEffectList& postEffectListObject() const { return m_postEffectList; }

    bool isPostEffect() const { return m_postEffectList.isPostEffect(); }
    QVariantList postEffects() const { return m_postEffectList.postEffects(); }
    qsizetype postEffectCount() const { return m_postEffectList.postEffectCount(); }
    void setPostEffects(const QVariantList& list) { m_postEffectList.setPostEffects(list); }
    QVariantMap postEffectAtIndex(qsizetype index) const { return m_postEffectList.postEffectAtIndex(index); }
    qint64 indexOfPostEffectWithIdentifier(const QString& identifier) const
    {
        return m_postEffectList.indexOfPostEffectWithIdentifier(identifier);
    }
    std::shared_ptr<CIFilter> compositionAtIndex(qsizetype index) { return m_postEffectList.compositionAtIndex(index); }
    bool isPostEffectAvailableAtIndex(qsizetype index) const
    {
        return m_postEffectList.isPostEffectAvailableAtIndex(index);
    }
    static QString makePostEffectIdentifier(const QString& filterName, const QString& name)
    {
        return GX3PostEffectList::makePostEffectIdentifier(filterName, name);
    }
    QString insertPostEffectWithFilterID(const QString& filterName, const QString& name, qsizetype index)
    {
        return m_postEffectList.insertPostEffectWithFilterID(filterName, name, index);
    }
    bool insertPostEffectWithDictionary(const QVariantMap& dictionary, qsizetype index)
    {
        return m_postEffectList.insertPostEffectWithDictionary(dictionary, index);
    }
    void removePostEffectAtIndexes(const IndexSet& indexes) { m_postEffectList.removePostEffectAtIndexes(indexes); }
    bool assignParameters(std::shared_ptr<GXPropertyDict> parameters, const QString& identifier)
    {
        return m_postEffectList.assignParameters(std::move(parameters), identifier);
    }
    GXPropertyDict* parametersForPostEffect(const QString& identifier) const
    {
        return m_postEffectList.parametersForPostEffect(identifier);
    }
    std::optional<QVariantMap> postEffectWithIdentifier(const QString& identifier) const
    {
        return m_postEffectList.postEffectWithIdentifier(identifier);
    }
    QVariantMap dictionaryForPostEffectWithIdentifier(const QString& identifier) const
    {
        return m_postEffectList.dictionaryForPostEffectWithIdentifier(identifier);
    }
    GXPropertyDict* postEffect() const { return m_postEffectList.postEffect(); }
    void setPostEffect(const GXPropertyDict& container) { m_postEffectList.setPostEffect(container); }
    GXPropertyDict* firstPostEffect() const { return m_postEffectList.firstPostEffect(); }

    // Flipped by every parameter change of an observed effect.
    bool postEffectChangeTrigger() const { return m_postEffectChangeTrigger; }
    void setPostEffectChangeTrigger(bool trigger);
    // Flips the trigger and marks the post-effect image stale.
    void togglePostEffectChangeTrigger();

    QVariant postEffectPath() const { return m_postEffectList.postEffectPath(); }
    void setPostEffectPath(const QVariant& path) { m_postEffectList.setPostEffectPath(path); }
    bool isSingleCompositionMode() const { return m_postEffectList.isSingleCompositionMode(); }

    // The document package whose "Resources" folder texture names are also
    // looked up in (first); empty while the layer belongs to no saved
    // document.
    QString packageFolder() const;
    void setPackageFolder(const QString& folder);

    // ---- Undoable list edits (main thread) ------------------------------

    static QVariantMap defaultParametersForFilter(const QString& filterName)
    {
        return GX3PostEffectList::defaultParametersForFilter(filterName);
    }
    QString addPostEffect(UndoManager* undo, const QString& filterName, const QString& name, qsizetype index)
    {
        return m_postEffectList.addPostEffect(undo, filterName, name, index);
    }
    bool insertPostEffect(UndoManager* undo, const QVariantMap& dictionary, qsizetype index)
    {
        return m_postEffectList.insertPostEffect(undo, dictionary, index);
    }
    bool removePostEffect(UndoManager* undo, const QString& identifier)
    {
        return m_postEffectList.removePostEffect(undo, identifier);
    }
    bool movePostEffect(UndoManager* undo, qsizetype from, qsizetype to)
    {
        return m_postEffectList.movePostEffect(undo, from, to);
    }
    bool setPostEffectVisible(UndoManager* undo, const QString& identifier, bool visible)
    {
        return m_postEffectList.setPostEffectVisible(undo, identifier, visible);
    }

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
    // the list to a transparent image of that very size (kept until the
    // content, the list or its parameters change, or another size is
    // asked for): the ratio of an application at another size is not the
    // same ratio, since the margin follows the height alone and pixel sizes
    // are rounded up, and a margin taken from it would place the content a
    // fraction of a pixel off by what was drawn before.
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
    // The same picture, its outlines taken now and drawn when a render
    // first reads it (on the render's thread): what the screen's content
    // image is made of. A picture source is drawn now. Holds lock().
    CIImage sampleImageDrawnOnFirstUse(const QSizeF& pixelSize);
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
    // Count up with every change of the content and of the post-effect
    // parameters: what was made from equal generations shows the same.
    quint64 contentGeneration() const { return m_contentGeneration; }
    quint64 postEffectGeneration() const { return m_postEffectGeneration; }
    // The cached screen images, as the next request will find them (empty
    // when there are none).
    CIImage cachedContentImage() const { return m_ciImageCache; }
    CIImage cachedPostEffectsImage() const { return m_ciImageCachePostEffects; }
    // The bytes of the pictures kept for the screen. They count against the
    // process's picture budget (PictureBudget), which lets the least
    // recently used go; the next request makes them again.
    qint64 cachedPictureBytes() const;
    // How many times the budget took the pictures.
    quint64 releasedPictureCount() const { return m_releasedPictures; }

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
    QVariantMap serializeFilterAtIndex(qsizetype index) const
    {
        return m_postEffectList.serializeFilterAtIndex(index);
    }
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
    static Status checkArchivedEntry(const QVariant& entry, qsizetype index)
    {
        return GX3PostEffectList::checkArchivedEntry(entry, index);
    }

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
    void onTransformUnitCacheValidChanged(bool valid);
    // Brings m_bezierPathCache to the size (m_lock held); false for a
    // source without outlines (none, or a picture).
    bool refreshBezierPathCache(const QSizeF& size);
    bool isPenSource() const;

    // Drops the bitmap of the content with post effects.
    void dropImageCache();
    // Tells the picture budget what the caches hold now.
    void declareCachedPictures();
    // The budget's call: every cached picture goes.
    void releaseCachedPictures();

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

    std::shared_ptr<GX3TransformUnit2D> m_transformUnit;
    QMetaObject::Connection m_unitConnection;
    QPointer<GX3DataSource> m_dataSource;

    QSizeF m_size{0.0, 0.0};
    std::atomic<bool> m_cacheValid{false};
    // Cleared on every parameter change.
    std::atomic<bool> m_cachePostEffectsValid{false};
    std::optional<BezierPath> m_bezierPathCache;
    // The control points' box of m_bezierPathCache, made when first asked.
    std::optional<QRectF> m_bezierPathHullCache;

    bool m_postEffectChangeTrigger = false;

    // The application of the list: live filters, textures, package folder
    // and the margin ratio, shared across threads under its own locks.
    GX3PostEffectPipeline m_pipeline;
    // The post-effect list and its parameters (main thread). Works with the
    // pipeline above, which therefore outlives it.
    GX3PostEffectList m_postEffectList;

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

    // The margins measured (gapSizeForSize) for the current content and
    // post-effect parameters, by size.
    static constexpr size_t kMeasuredGapsKept = 4;
    struct MeasuredGaps
    {
        quint64 contentGeneration = std::numeric_limits<quint64>::max();
        quint64 postEffectGeneration = std::numeric_limits<quint64>::max();
        std::vector<std::pair<QSizeF, QSizeF>> gaps;
    };
    // The margin measured for `size`, when it is current.
    std::optional<QSizeF> measuredGap(const QSizeF& size);
    // Keeps `gap` as the margin of `size`; returns it.
    QSizeF rememberGap(const QSizeF& size, const QSizeF& gap);
    MeasuredGaps m_measuredGaps;
    std::mutex m_measuredGapLock;

    mutable std::recursive_mutex m_lock;
    quint64 m_releasedPictures = 0;
    // Last: gone (and out of the budget) before the pictures it speaks for.
    PictureBudgetEntry m_budgetEntry;
};
