#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include "Platform/CoreImage/CIDeferredImage.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// The caches compare sizes exactly: a size a hair away is another size.
bool sameSize(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

// The largest side a content image may have in pixels: what the imaging
// engine renders at most.
constexpr double kMaximumPixelSide = 65536.0;

// The source's outlines for a size, warped by the envelope: placed at the
// origin unless the envelope is grid-driven or the content is a pen path
// (both keep the coordinates they were drawn in). The main thread warps with
// the layer's unit, a background render with its own copy.
GXBezierPathArray warpedOutlines(const std::shared_ptr<const GXBezierPathArray>& outlines, const QSizeF& size,
                                 GX3TransformUnit2D* unit, bool penSource)
{
    if (!outlines)
        return GXBezierPathArray();
    // The source hands out its cache read-only: work on a copy. The target
    // size sets how finely the unit subdivides before bending.
    GXBezierPathArray array = outlines->copy();
    array.setTargetSize(size);
    if (array.isEmpty() || array.objectAtIndex(0).isEmpty())
        return array;

    GXBezierPathArray warped;
    if (unit) {
        std::optional<GXBezierPathArray> result = unit->transformBezierPathArray(array);
        if (!result)
            return GXBezierPathArray();
        warped = std::move(*result);
    } else {
        warped = std::move(array);
    }
    const bool keepPosition = (unit && unit->isSplineTransform()) || penSource;
    if (!keepPosition)
        warped.translateToZero();
    return warped;
}

// The union of warped outlines, stretched over the size unless a grid gives
// it its shape.
std::optional<BezierPath> silhouetteOutline(const GXBezierPathArray& warped, const QSizeF& size, bool splineTransform)
{
    std::optional<BezierPath> outline = warped.unionPath();
    if (!splineTransform && !warped.isEmpty() && !warped.objectAtIndex(0).isEmpty() && outline)
        GXToolBox::stretchPath(&*outline, size);
    return outline;
}

// The content in white: a picture into the rectangle, an outline scaled so
// that its bounds fill the rectangle's size, from the coordinate origin.
void drawSilhouette(QPainter& painter, const QRectF& rect, const Image& picture,
                    const std::optional<BezierPath>& outline)
{
    if (!picture.isNull()) {
        picture.drawInRect(painter, rect, QRectF(), QPainter::CompositionMode_SourceOver, 1.0, false);
        return;
    }
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0) || !outline || outline->isEmpty())
        return;
    // An outline without area in either direction (a lone line) covers
    // nothing; scaling it to fill would divide by zero.
    const QRectF bounds = outline->bounds();
    if (!(bounds.width() > 0.0) || !(bounds.height() > 0.0))
        return;
    BezierPath filled = *outline;
    filled.transformUsingAffineTransform(
        QTransform::fromScale(rect.width() / bounds.width(), rect.height() / bounds.height()));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    filled.fill(painter);
    painter.restore();
}

// A pixel size: the size times the scale, each side rounded up. Nothing for
// sizes or scales that are not finite, negative, or too large to render.
std::optional<QSizeF> pixelSizeFor(const QSizeF& size, double scale)
{
    const double w = std::ceil(size.width() * scale);
    const double h = std::ceil(size.height() * scale);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.0 || h < 0.0 || w > kMaximumPixelSide
        || h > kMaximumPixelSide)
        return std::nullopt;
    return QSizeF(w, h);
}

QSizeF extentSize(const CIImage& image)
{
    if (image.isEmpty())
        return QSizeF(0.0, 0.0);
    const QRectF extent = image.extent();
    return CIImage::isInfinite(extent) ? QSizeF(0.0, 0.0) : extent.size();
}

} // namespace

GX3DataProvider2D::GX3DataProvider2D(QObject* parent)
    : QObject(parent), m_postEffectList(m_pipeline)
{
    // The list's edits reach observers of the provider at once, in the order
    // they happen.
    connect(&m_postEffectList, &GX3PostEffectList::postEffectsChanged, this,
            &GX3DataProvider2D::postEffectsChanged, Qt::DirectConnection);
    connect(&m_postEffectList, &GX3PostEffectList::postEffectPathChanged, this,
            &GX3DataProvider2D::postEffectPathChanged, Qt::DirectConnection);
    connect(&m_postEffectList, &GX3PostEffectList::parametersChanged, this,
            &GX3DataProvider2D::togglePostEffectChangeTrigger, Qt::DirectConnection);
    connect(
        &m_postEffectList, &GX3PostEffectList::invalidated, this,
        [this](bool dropImages) {
            if (dropImages)
                dropImageCache();
            setCacheInvalidate();
        },
        Qt::DirectConnection);
}

GX3DataProvider2D::~GX3DataProvider2D()
{
    QObject::disconnect(m_unitConnection);
}

// ---- Cache validity -----------------------------------------------------------

bool GX3DataProvider2D::cacheValid() const
{
    if (!isPostEffect())
        return m_cacheValid.load();
    return m_cacheValid.load() && m_cachePostEffectsValid.load();
}

void GX3DataProvider2D::setCacheValid(bool valid)
{
    // Images made before an invalidation show the old content.
    if (!valid)
        ++m_contentGeneration;
    // Observers hear of every invalidation of the content, also when a stale
    // post-effect image already made the provider look invalid: an edit that
    // installs a visible effect must still be announced.
    const bool before = cacheValid();
    const bool storedBefore = m_cacheValid.exchange(valid);
    const bool after = cacheValid();
    if (after != before || (storedBefore && !valid))
        emit cacheValidChanged(after);
}

// ---- Source and transform unit ------------------------------------------------

void GX3DataProvider2D::assignDataSource(GX3DataSource* source)
{
    if (source == m_dataSource.data())
        return;
    if (source) {
        {
            std::lock_guard guard(m_lock);
            m_dataSource = source;
            m_size = QSizeF(0.0, 0.0);
        }
        emit dataSourceChanged();
    }
    setCacheInvalidate();
}

void GX3DataProvider2D::setTransformUnit(std::shared_ptr<GX3TransformUnit2D> unit)
{
    QObject::disconnect(m_unitConnection);
    {
        std::lock_guard guard(m_lock);
        m_transformUnit = std::move(unit);
    }
    if (m_transformUnit)
        m_unitConnection = connect(m_transformUnit.get(), &GX3TransformUnit2D::cacheValidChanged, this,
                                   &GX3DataProvider2D::onTransformUnitCacheValidChanged,
                                   Qt::DirectConnection);
    emit transformUnitChanged();
    setCacheInvalidate();
}

void GX3DataProvider2D::onTransformUnitCacheValidChanged(bool valid)
{
    // The unit marks itself valid after every warp, silently; only a change
    // of envelope reaches here, and only that needs new outlines.
    if (!valid)
        setCacheInvalidate();
}

// ---- Simple questions ---------------------------------------------------------

void GX3DataProvider2D::assignSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    m_size = size;
}

QSizeF GX3DataProvider2D::extendSize() const
{
    std::lock_guard guard(m_lock);
    return m_size;
}

qint32 GX3DataProvider2D::sourceType() const
{
    GX3DataSource* source = m_dataSource.data();
    return source ? source->sourceType() : -1;
}

bool GX3DataProvider2D::isSourcePath() const
{
    const qint32 type = sourceType();
    return type == GX3SourceTypeText || type == GX3SourceTypeShape;
}

bool GX3DataProvider2D::isImageProvider() const
{
    GX3DataSource* source = m_dataSource.data();
    return (source && source->isImageSource()) || isPostEffect();
}

bool GX3DataProvider2D::isPenSource() const
{
    // By class name: pen paths and the shapes built on them keep their
    // position, whatever header declares them.
    GX3DataSource* source = m_dataSource.data();
    return source && source->inherits("GX3PenDataSource");
}

// ---- Outlines -----------------------------------------------------------------

GXBezierPathArray GX3DataProvider2D::instantBezierPathArrayForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return GXBezierPathArray();
    return warpedOutlines(source->bezierPathArrayForSize(size), size, m_transformUnit.get(), isPenSource());
}

std::optional<BezierPath> GX3DataProvider2D::bezierPathForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    return refreshBezierPathCache(size) ? m_bezierPathCache : std::nullopt;
}

bool GX3DataProvider2D::refreshBezierPathCache(const QSizeF& size)
{
    GX3DataSource* source = m_dataSource.data();
    // A picture has no outline.
    if (!source || source->isImageSource())
        return false;

    GX3TransformUnit2D* unit = m_transformUnit.get();
    const bool splineTransform = unit && unit->isSplineTransform();

    if (!m_cacheValid.load() || !sameSize(size, m_size)) {
        m_bezierPathCache.reset();
        m_bezierPathHullCache.reset();
        m_bezierPathCache = silhouetteOutline(instantBezierPathArrayForSize(size), size, splineTransform);
        // Refilled: valid again, without telling anyone.
        m_cacheValid.store(true);
    }

    // A grid gives the outline its shape and place; any other envelope's
    // outline fills the size asked for.
    if (!splineTransform && !sameSize(size, m_size) && m_bezierPathCache && !m_bezierPathCache->isEmpty()) {
        GXToolBox::stretchPath(&*m_bezierPathCache, size);
        m_bezierPathHullCache.reset();
        m_size = size;
    }
    return true;
}

std::optional<QRectF> GX3DataProvider2D::outlineControlPointBoundsForSize(const QSizeF& size)
{
    std::lock_guard guard(m_lock);
    if (!refreshBezierPathCache(size) || !m_bezierPathCache || m_bezierPathCache->isEmpty())
        return std::nullopt;
    if (!m_bezierPathHullCache)
        m_bezierPathHullCache = m_bezierPathCache->controlPointBounds();
    return m_bezierPathHullCache;
}

void GX3DataProvider2D::setPostEffectChangeTrigger(bool trigger)
{
    if (trigger == m_postEffectChangeTrigger)
        return;
    m_postEffectChangeTrigger = trigger;
    emit postEffectChangeTriggerChanged(trigger);
}

void GX3DataProvider2D::togglePostEffectChangeTrigger()
{
    ++m_postEffectGeneration;
    m_cachePostEffectsValid.store(false);
    setPostEffectChangeTrigger(!m_postEffectChangeTrigger);
}

QString GX3DataProvider2D::packageFolder() const
{
    return m_pipeline.packageFolder();
}

void GX3DataProvider2D::setPackageFolder(const QString& folder)
{
    if (!m_pipeline.setPackageFolder(folder))
        return;
    m_cachePostEffectsValid.store(false);
    dropImageCache();
    setCacheInvalidate();
}

void GX3DataProvider2D::dropImageCache()
{
    m_imageCache = Image();
    m_imageCacheGeneration = std::numeric_limits<quint64>::max();
    declareCachedPictures();
}

qint64 GX3DataProvider2D::cachedPictureBytes() const
{
    qint64 bytes = 0;
    if (!m_ciImageCache.isEmpty()) {
        // The content image is a bitmap of its extent.
        const QSizeF size = extentSize(m_ciImageCache);
        bytes += qint64(size.width()) * qint64(size.height()) * 4;
    }
    // A picture source's own picture is the source's, not the cache's.
    GX3DataSource* source = m_dataSource.data();
    const bool ownBitmap =
        !m_imageCache.isNull() && !(source && source->isImageSource() && m_imageCache.isSameImage(source->image()));
    if (ownBitmap) {
        for (const std::shared_ptr<ImageRepresentation>& representation : m_imageCache.representations()) {
            if (const auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(representation))
                bytes += bitmap->pixels().sizeInBytes();
        }
    }
    return bytes;
}

void GX3DataProvider2D::declareCachedPictures()
{
    // The screen's pictures only: they are what a provider keeps between
    // requests. A provider of another thread (a document copy being
    // exported) keeps its own for as long as it lives.
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || thread() != application->thread()) {
        m_budgetEntry.reset();
        return;
    }
    m_budgetEntry.set(cachedPictureBytes(), [this] { releaseCachedPictures(); });
}

void GX3DataProvider2D::releaseCachedPictures()
{
    // Made again from the content when next asked for: the generations no
    // longer match.
    m_ciImageCache = CIImage();
    m_ciImageCachePostEffects = CIImage();
    m_ciImageGeneration = std::numeric_limits<quint64>::max();
    m_cachePostEffectsValid.store(false);
    m_imageCache = Image();
    m_imageCacheGeneration = std::numeric_limits<quint64>::max();
    ++m_releasedPictures;
}

// ---- Applying the list --------------------------------------------------------

GX3DataProvider2D::PostEffectList GX3DataProvider2D::postEffectList() const
{
    return m_postEffectList.snapshot();
}

QSizeF GX3DataProvider2D::gapSize() const
{
    return m_pipeline.gapSize();
}

CIImage GX3DataProvider2D::imageByApplyingPostEffects(const PostEffectList& list, const CIImage& image,
                                                      double inputHeight, const QSizeF& size, double scale,
                                                      double effectsScaleFactor)
{
    return m_pipeline.apply(list, image, inputHeight, size, scale, effectsScaleFactor);
}

std::optional<CIImage> GX3DataProvider2D::imageWithPostEffects(const CIImage& contentImage, const QSizeF& pixelSize,
                                                               double scale, double effectsScaleFactor)
{
    const float inputHeight = inputHeightForPixelHeight(pixelSize.height());
    if (!(inputHeight > 0.0f))
        return std::nullopt;
    try {
        return imageByApplyingPostEffects(postEffectList(), contentImage, inputHeight, pixelSize, scale,
                                          effectsScaleFactor);
    } catch (const std::exception& error) {
        qCWarning(lcLayer).noquote() << QStringLiteral("Post effects not applied: %1").arg(error.what());
        return std::nullopt;
    }
}

QSizeF GX3DataProvider2D::gapSizeForSize(const QSizeF& size)
{
    if (!isPostEffect())
        return QSizeF(0.0, 0.0);
    if (std::optional<QSizeF> known = measuredGap(size))
        return *known;
    // While the zoom re-render runs, the old post-effect image stands in,
    // scaled: its margin scales with it. The render's own margin replaces
    // this one when its images arrive.
    if (m_cacheInProcess && cacheValid() && !m_ciImageCachePostEffects.isEmpty()) {
        const QSizeF ratio = gapSize();
        return QSizeF(size.width() * ratio.width(), size.height() * ratio.height());
    }
    const CIImage clear =
        CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(QPointF(0, 0), size));
    GX3DataSource* source = m_dataSource.data();
    const double inputHeight = source ? double(source->oneStringHeightAspect()) * size.height() : 0.0;
    const CIImage result = imageByApplyingPostEffects(postEffectList(), clear, inputHeight, size, 1.0, 1.0);
    const QSizeF ratio = GX3PostEffectPipeline::marginRatio(result, size);
    return rememberGap(size, QSizeF(size.width() * ratio.width(), size.height() * ratio.height()));
}

std::optional<QSizeF> GX3DataProvider2D::measuredGap(const QSizeF& size)
{
    std::lock_guard guard(m_measuredGapLock);
    if (m_measuredGaps.contentGeneration != m_contentGeneration
        || m_measuredGaps.postEffectGeneration != m_postEffectGeneration)
        return std::nullopt;
    for (const auto& [measured, gap] : m_measuredGaps.gaps)
        if (measured == size)
            return gap;
    return std::nullopt;
}

QSizeF GX3DataProvider2D::rememberGap(const QSizeF& size, const QSizeF& gap)
{
    std::lock_guard guard(m_measuredGapLock);
    if (m_measuredGaps.contentGeneration != m_contentGeneration
        || m_measuredGaps.postEffectGeneration != m_postEffectGeneration) {
        m_measuredGaps.gaps.clear();
        m_measuredGaps.contentGeneration = m_contentGeneration;
        m_measuredGaps.postEffectGeneration = m_postEffectGeneration;
    }
    // The canvas asks at a few sizes (the layer's in points, the pixels
    // of the zoom): a handful is enough, the oldest goes first.
    if (m_measuredGaps.gaps.size() >= kMeasuredGapsKept)
        m_measuredGaps.gaps.erase(m_measuredGaps.gaps.begin());
    m_measuredGaps.gaps.emplace_back(size, gap);
    return gap;
}

// ---- Content image ------------------------------------------------------------

// What drawing the content at one pixel size needs, owned by the render that
// draws it: a background render reads it while the main thread goes on
// editing the originals.
struct GX3DataProvider2D::ContentSnapshot
{
    // A picture source's picture (pixel representations only); null for
    // outline content.
    Image picture;
    // The source's outlines for the pixel size: shared read-only, a source
    // never changes an array it has handed out.
    std::shared_ptr<const GXBezierPathArray> outlines;
    bool penSource = false;
    // The envelope's settings, when the provider has a transform unit.
    bool hasEnvelope = false;
    qint32 transformType = GX3TransformUnit2D::kNoTransform;
    double factor1 = 0.0;
    double factor2 = 0.0;
    quint64 randomSeed = 0;
    std::optional<QVariantMap> grid;
};

struct GX3DataProvider2D::ContentRenderJob
{
    ContentSnapshot content;
    QSizeF pixelSize;
    float inputHeight = 0.0f;
    double scale = 1.0;
    double effectsScaleFactor = 1.0;
    // The list, when a post effect was visible when the render started.
    std::optional<PostEffectList> postEffects;
    // The textures the list names, loaded on the main thread.
    std::map<QString, CIImage> textures;
    quint64 contentGeneration = 0;
    quint64 postEffectGeneration = 0;
};

struct GX3DataProvider2D::ContentRenderResult
{
    bool rendered = false;
    CIImage content;
    CIImage postEffects;
    std::optional<QSizeF> marginRatio;
};

namespace {

// The content drawn into a new transparent bitmap of the pixel size, as an
// engine image at the origin; empty without pixels.
CIImage silhouetteImage(const QSizeF& pixelSize, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    Image image(pixelSize);
    if (ImageFocus focus = ImageAdditions::correctedLockFocus(image)) {
        draw(*focus.painter(), QRectF(QPointF(0.0, 0.0), pixelSize));
        focus.unlock();
    }
    return ImageAdditions::ciImage(image);
}

// The pixels silhouetteImage() takes its image from; null where it has
// none.
QImage silhouettePixels(const QSizeF& pixelSize, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    Image image(pixelSize);
    if (ImageFocus focus = ImageAdditions::correctedLockFocus(image)) {
        draw(*focus.painter(), QRectF(QPointF(0.0, 0.0), pixelSize));
        focus.unlock();
    }
    const std::shared_ptr<BitmapImageRep> bitmap = image.firstBitmapRep();
    return bitmap ? bitmap->pixels() : QImage();
}

void logPostEffectFailure(const std::exception& error)
{
    qCWarning(lcLayer).noquote() << QString::fromLocal8Bit(error.what());
}

} // namespace

void GX3DataProvider2D::drawInRect(QPainter& painter, const QRectF& rect)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return;
    if (source->isImageSource()) {
        drawSilhouette(painter, rect, source->image(), std::nullopt);
        return;
    }
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return;
    drawSilhouette(painter, rect, Image(), bezierPathForSize(rect.size()));
}

CIImage GX3DataProvider2D::sampleImageForSize(const QSizeF& pixelSize)
{
    std::lock_guard guard(m_lock);
    return silhouetteImage(pixelSize, [this](QPainter& painter, const QRectF& rect) { drawInRect(painter, rect); });
}

CIImage GX3DataProvider2D::sampleImageDrawnOnFirstUse(const QSizeF& pixelSize)
{
    std::lock_guard guard(m_lock);
    GX3DataSource* source = m_dataSource.data();
    // The size of the bitmap silhouetteImage() draws into; sizes it would
    // not draw at, and pictures, are drawn now.
    const QSize pixels(int(pixelSize.width()), int(pixelSize.height()));
    if (!source || source->isImageSource() || pixels.isEmpty()
        || qint64(pixels.width()) * pixels.height() > BitmapImageRep::maximumPixelCount())
        return sampleImageForSize(pixelSize);
    // The outlines now (the source and its envelope live on this thread),
    // the pixels later, from a copy of them.
    std::optional<BezierPath> outline = bezierPathForSize(pixelSize);
    return ciImageDrawnOnFirstUse(pixels, [pixelSize, outline = std::move(outline)] {
        return silhouettePixels(pixelSize, [&outline](QPainter& painter, const QRectF& rect) {
            drawSilhouette(painter, rect, Image(), outline);
        });
    });
}

float GX3DataProvider2D::inputHeightForPixelHeight(double pixelHeight)
{
    GX3DataSource* source = m_dataSource.data();
    return source ? float(double(source->oneStringHeightAspect()) * pixelHeight) : 0.0f;
}

CIImage GX3DataProvider2D::ciImageForRect(const QRectF& rect, double scale, double effectsScaleFactor, bool isExport)
{
    const QPointF origin(rect.x() * scale, rect.y() * scale);
    const std::optional<QSizeF> pixels = pixelSizeFor(rect.size(), scale);
    if (!pixels || !std::isfinite(origin.x()) || !std::isfinite(origin.y()) || !std::isfinite(effectsScaleFactor)) {
        qCWarning(lcLayer) << "Content image not made: the rectangle or scale cannot be rendered";
        return CIImage();
    }
    const QSizeF size = *pixels;

    // A content image made before the last invalidation shows old content,
    // even when the outline readers have made the provider valid since.
    bool sampleNow = isExport || !cacheValid() || !isContentImageCurrent();

    // Zoom: the cached image, scaled, stands in while the new size renders
    // once in the background.
    if (!sampleNow && !m_cacheInProcess && !sameSize(extentSize(m_ciImageCache), size)) {
        const float inputHeight = inputHeightForPixelHeight(size.height());
        if (!(inputHeight > 0.0f))
            return CIImage();
        if (!startBackgroundRender(size, inputHeight, scale, effectsScaleFactor))
            sampleNow = true;
    }

    CIImage content = m_ciImageCache;
    if (sampleNow) {
        // The screen's image is drawn where it is rendered, off this thread.
        content = isExport ? sampleImageForSize(size) : sampleImageDrawnOnFirstUse(size);
        if (isExport) {
            // The outline cache now holds the export's size: the next screen
            // request samples again. The screen images stay as they were.
            m_cacheValid.store(false);
        } else {
            m_ciImageCache = content;
            m_ciImageGeneration = m_contentGeneration;
            {
                std::lock_guard guard(m_lock);
                m_size = size;
            }
            m_cachePostEffectsValid.store(false);
            declareCachedPictures();
        }
    } else {
        m_budgetEntry.touch();
    }

    // A content image without pixels has nothing to place (and no extent to
    // scale from).
    const QSizeF have = extentSize(content);
    if (!(have.width() > 0.0) || !(have.height() > 0.0))
        return content;
    const double sx = size.width() / have.width();
    const double sy = size.height() / have.height();

    if (isPostEffect()) {
        CIImage effects = m_ciImageCachePostEffects;
        if (!m_cachePostEffectsValid.load() || isExport) {
            const float inputHeight = inputHeightForPixelHeight(size.height());
            if (!(inputHeight > 0.0f))
                return CIImage();
            try {
                effects = imageByApplyingPostEffects(postEffectList(), content, inputHeight, size, scale,
                                                     effectsScaleFactor);
                if (!isExport) {
                    m_ciImageCachePostEffects = effects;
                    m_cachePostEffectsValid.store(true);
                    // The margin of this very size, measured by the image.
                    const QSizeF ratio = gapSize();
                    rememberGap(size, QSizeF(size.width() * ratio.width(), size.height() * ratio.height()));
                    declareCachedPictures();
                }
            } catch (const std::exception& error) {
                // The previous post-effect image stands in; the next request
                // tries again.
                logPostEffectFailure(error);
            }
        }
        const QSizeF gap = gapSizeForSize(size);
        return effects.imageByApplyingTransform(
            QTransform(sx, 0.0, 0.0, sy, origin.x() - gap.width(), origin.y() - gap.height()));
    }
    return content.imageByApplyingTransform(QTransform(sx, 0.0, 0.0, sy, origin.x(), origin.y()));
}

GX3DataProvider2D::ContentSnapshot GX3DataProvider2D::contentSnapshot(const QSizeF& pixelSize)
{
    std::lock_guard guard(m_lock);
    ContentSnapshot snapshot;
    GX3DataSource* source = m_dataSource.data();
    if (!source)
        return snapshot;
    if (source->isImageSource()) {
        // Pixel representations are implicitly shared: the copy may be read
        // on another thread while the source keeps its own.
        const Image picture = source->image();
        if (!picture.isNull())
            snapshot.picture = picture.copy();
        return snapshot;
    }
    snapshot.outlines = source->bezierPathArrayForSize(pixelSize);
    snapshot.penSource = isPenSource();
    if (GX3TransformUnit2D* unit = m_transformUnit.get()) {
        snapshot.hasEnvelope = true;
        snapshot.transformType = unit->transformType();
        snapshot.factor1 = unit->factor1();
        snapshot.factor2 = unit->factor2();
        snapshot.randomSeed = unit->randomSeed();
        // The archive form of the grid holds every point exactly.
        if (unit->isSplineTransform()) {
            if (const std::shared_ptr<GXSplines> grid = unit->sharedSplines())
                snapshot.grid = grid->saveData();
        }
    }
    return snapshot;
}

bool GX3DataProvider2D::startBackgroundRender(const QSizeF& pixelSize, float inputHeight, double scale,
                                              double effectsScaleFactor)
{
    // The result comes back through the application's event loop.
    if (!QCoreApplication::instance())
        return false;
    GX3DataSource* source = m_dataSource.data();
    // Vector pictures render through documents that only one thread may
    // use at a time: they are drawn now.
    if (source && source->isImageSource() && ImageAdditions::hasVectorRep(source->image()))
        return false;

    auto job = std::make_shared<ContentRenderJob>();
    job->content = contentSnapshot(pixelSize);
    job->pixelSize = pixelSize;
    job->inputHeight = inputHeight;
    job->scale = scale;
    job->effectsScaleFactor = effectsScaleFactor;
    if (isPostEffect()) {
        job->postEffects = postEffectList();
        // The textures the effects will take, from the cache the main
        // thread fills (and reports missing ones through).
        job->textures = m_pipeline.texturesFor(*job->postEffects);
    }
    job->contentGeneration = m_contentGeneration;
    job->postEffectGeneration = m_postEffectGeneration;
    m_cacheInProcess = true;

    QPointer<GX3DataProvider2D> provider(this);
    GXEnvironment::sharedQueue()->start([job, provider]() {
        ContentRenderResult result;
        try {
            result = renderContent(*job);
        } catch (const std::exception& error) {
            logPostEffectFailure(error);
        }
        // Handed to the main thread whatever happened: it clears the mark.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [job, provider, result]() {
                    if (GX3DataProvider2D* target = provider.data())
                        target->finishBackgroundRender(*job, result);
                },
                Qt::QueuedConnection);
    });
    return true;
}

GX3DataProvider2D::ContentRenderResult GX3DataProvider2D::renderContent(const ContentRenderJob& job)
{
    const ContentSnapshot& content = job.content;
    std::optional<BezierPath> outline;
    if (content.picture.isNull()) {
        // The envelope rebuilt from its settings, for this render alone.
        std::unique_ptr<GX3TransformUnit2D> unit;
        if (content.hasEnvelope) {
            unit = std::make_unique<GX3TransformUnit2D>();
            unit->setTransformType(content.transformType);
            unit->setFactor1(content.factor1);
            unit->setFactor2(content.factor2);
            unit->setRandomSeed(content.randomSeed);
            if (content.grid) {
                auto grid = std::make_shared<GXSplines>();
                if (grid->loadData(*content.grid))
                    unit->setSplines(std::move(grid));
            }
        }
        const GXBezierPathArray warped =
            warpedOutlines(content.outlines, job.pixelSize, unit.get(), content.penSource);
        outline = silhouetteOutline(warped, job.pixelSize, unit && unit->isSplineTransform());
    }

    ContentRenderResult result;
    result.content = silhouetteImage(job.pixelSize, [&](QPainter& painter, const QRectF& rect) {
        drawSilhouette(painter, rect, content.picture, outline);
    });
    if (job.postEffects) {
        // Filter objects of this render's own: the provider's live ones stay
        // with the main thread.
        result.postEffects = GX3PostEffectPipeline::applyWithOwnFilters(
            *job.postEffects, job.textures, result.content, job.inputHeight, job.pixelSize, job.scale,
            job.effectsScaleFactor, result.marginRatio);
    }
    result.rendered = true;
    return result;
}

void GX3DataProvider2D::finishBackgroundRender(const ContentRenderJob& job, const ContentRenderResult& result)
{
    m_cacheInProcess = false;
    // Content that changed while the render ran makes its images stale; the
    // change has been announced already and the next request samples it.
    if (!result.rendered || job.contentGeneration != m_contentGeneration)
        return;
    // Parameters that changed meanwhile leave the post-effect image to be
    // made again from the new content image.
    const bool postEffectsCurrent = job.postEffectGeneration == m_postEffectGeneration;

    m_ciImageCache = result.content;
    if (job.postEffects && postEffectsCurrent && isPostEffect()) {
        m_ciImageCachePostEffects = result.postEffects;
        if (result.marginRatio)
            m_pipeline.setGapSize(*result.marginRatio);
    }
    const bool bitmapCurrent = m_imageCacheGeneration == m_contentGeneration;
    // Observers hear of the new images, then find them valid.
    setCacheInvalidate();
    m_ciImageGeneration = m_contentGeneration;
    if (bitmapCurrent)
        m_imageCacheGeneration = m_contentGeneration;
    m_cacheValid.store(true);
    m_cachePostEffectsValid.store(postEffectsCurrent);
    // The margin of the render's size, as its image measured it.
    if (job.postEffects && postEffectsCurrent && result.marginRatio) {
        const QSizeF& size = job.pixelSize;
        rememberGap(size, QSizeF(size.width() * result.marginRatio->width(),
                                 size.height() * result.marginRatio->height()));
    }
    declareCachedPictures();
}

Image GX3DataProvider2D::imageForSize(const QSizeF& size)
{
    return imageForSize(size, 1.0, 1.0);
}

Image GX3DataProvider2D::imageForSize(const QSizeF& size, double scale, double effectsScaleFactor)
{
    GX3DataSource* source = m_dataSource.data();
    const bool pictureSource = source && source->isImageSource();
    if (!pictureSource && !isSingleCompositionMode() && postEffectCount() == 0)
        return Image();
    const std::optional<QSizeF> pixels = pixelSizeFor(size, scale);
    if (!pixels || !std::isfinite(effectsScaleFactor)) {
        qCWarning(lcLayer) << "Content bitmap not made: the size or scale cannot be rendered";
        return Image();
    }
    const QSizeF pixelSize = *pixels;
    if (cacheValid() && sameSize(extendSize(), pixelSize) && !m_imageCache.isNull()
        && m_imageCacheGeneration == m_contentGeneration
        && m_imageCachePostEffectGeneration == m_postEffectGeneration) {
        m_budgetEntry.touch();
        return m_imageCache;
    }

    m_pipeline.setGapSize(QSizeF(0.0, 0.0));
    const Image picture = pictureSource ? source->image() : Image();
    if (picture.isNull() || picture.representations().empty() || picture.representations().front()->isVector()) {
        // Drawn into a new picture every time: one handed out earlier stays
        // as it was.
        Image drawn(pixelSize);
        if (ImageFocus focus = ImageAdditions::correctedLockFocus(drawn)) {
            drawInRect(*focus.painter(), QRectF(QPointF(0.0, 0.0), pixelSize));
            focus.unlock();
        }
        m_imageCache = drawn;
    } else {
        m_imageCache = picture;
    }

    if (isPostEffect()) {
        const float inputHeight = inputHeightForPixelHeight(pixelSize.height());
        if (!(inputHeight > 0.0f))
            return Image();
        try {
            const CIImage input = ciImageFromQImage(m_imageCache.toQImage());
            m_imageCache = toBitmapNSImage(
                imageByApplyingPostEffects(postEffectList(), input, inputHeight, pixelSize, scale, effectsScaleFactor));
        } catch (const std::exception& error) {
            // The content without post effects stands in.
            logPostEffectFailure(error);
        }
    }

    {
        std::lock_guard guard(m_lock);
        m_size = pixelSize;
    }
    m_cacheValid.store(true);
    m_imageCacheGeneration = m_contentGeneration;
    m_imageCachePostEffectGeneration = m_postEffectGeneration;
    declareCachedPictures();
    return m_imageCache;
}

// ---- Archive ------------------------------------------------------------------

QVariantMap GX3DataProvider2D::serialize() const
{
    QVariantMap dict;
    if (m_transformUnit) {
        dict.insert(key_transformUnit, m_transformUnit->serialize());
    } else {
        // The key is always written; a provider without a unit bends nothing.
        GX3TransformUnit2D none;
        dict.insert(key_transformUnit, none.serialize());
    }

    m_postEffectList.serializeInto(dict);
    return dict;
}

bool GX3DataProvider2D::deserialize(const QVariantMap& dict, double buildVersion)
{
    // The effects are checked whole first: a refused archive changes nothing
    // of them.
    const Result<GX3PostEffectList::ArchivedEffects> effects = GX3PostEffectList::readArchivedEffects(dict);
    if (!effects) {
        qCWarning(lcLayer).noquote() << QStringLiteral("2D provider archive refused: %1")
                                                     .arg(effects.error());
        setCacheInvalidate();
        return false;
    }
    bool ok = true;
    if (dict.contains(key_transformUnit)) {
        const QVariant value = dict.value(key_transformUnit);
        if (value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcLayer) << "2D provider archive: \"transform unit\" is not a dictionary";
            ok = false;
        } else {
            if (!m_transformUnit)
                setTransformUnit(std::make_shared<GX3TransformUnit2D>());
            ok = m_transformUnit->deserialize(value.toMap(), buildVersion);
        }
    }
    m_postEffectList.readEffects(*effects, buildVersion, extendSize().height());
    dropImageCache();
    setCacheInvalidate();
    return ok;
}

void GX3DataProvider2D::setProperties(const QVariantMap& dict)
{
    deserialize(dict, GXEnvironment::buildVersion());
}
