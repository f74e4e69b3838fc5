/*
 * Serves a layer's content from a cache that is filled only when somebody asks for it.
 * Invalidation merely lowers an atomic flag and tells observers; the next outline or image reader
 * takes the cache mutex, records the size where one applies, calls the virtual updateCache() and
 * raises the flag again. Archiving reads the cached outlines as they stand, joins them into one
 * path and stores that, and reading puts the path back as a one-element array. The array pointer,
 * image and cache size are shared between threads and are touched only under the mutex once
 * construction is over.
 */
#include "Sources/Core3/Content/GX3DataSource.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"

Q_LOGGING_CATEGORY(lcDataSource, "glyphex.core3.source")

GX3DataSource::GX3DataSource(QObject* parent)
    : QObject(parent)
{
}

// The valid flag stays false here, so the first read still passes through updateCache(); the base
// version leaves the array alone and the reader returns it as given.
GX3DataSource::GX3DataSource(std::shared_ptr<const GXBezierPathArray> bezierPathArray, QObject* parent)
    : QObject(parent)
    , m_isPlaceholderForBezierPath(true)
    , m_bezierPathArrayCache(std::move(bezierPathArray))
{
}

GX3DataSource::GX3DataSource(GXBezierPathArray bezierPathArray, QObject* parent)
    : GX3DataSource(std::make_shared<const GXBezierPathArray>(std::move(bezierPathArray)), parent)
{
}

GX3DataSource::~GX3DataSource() = default;

bool GX3DataSource::isPlaceholderForBezierPath() const
{
    return m_isPlaceholderForBezierPath;
}

qint32 GX3DataSource::sourceType() const
{
    return GX3SourceTypePath;
}

bool GX3DataSource::isEmpty() const
{
    // Stays false even when the outline array is null or has no elements.
    return false;
}

void GX3DataSource::setCacheValid(bool valid)
{
    // The exchange swaps and tests in one atomic step, so of two threads lowering the flag
    // together only one sees the old true and emits.
    if (m_cacheValid.exchange(valid) == valid)
        return;
    emit cacheValidChanged(valid);
}

void GX3DataSource::setCacheInvalidate()
{
    // The flag must drop before the post: an observer that reads the content in its handler then
    // triggers a refill instead of getting the old cache. If the flag was already false the signal
    // stays silent, but the notification still goes out.
    setCacheValid(false);
    NotificationCenter::defaultCenter().post(GX3DataSourceChangedNotificationName, this);
}

bool GX3DataSource::isImageSource() const
{
    return false;
}

bool GX3DataSource::isTextSource() const
{
    return false;
}

void GX3DataSource::updateCache()
{
    // The stored path is the outline, whatever the size.
}

double GX3DataSource::param1() const
{
    return 0.0;
}

double GX3DataSource::param2() const
{
    return 0.0;
}

void GX3DataSource::setParam1(double)
{
}

void GX3DataSource::setParam2(double)
{
}

bool GX3DataSource::isParam1Enabled() const
{
    return false;
}

bool GX3DataSource::isParam2Enabled() const
{
    return false;
}

float GX3DataSource::oneStringHeightAspect()
{
    return 1.0f;
}

float GX3DataSource::oneStringHeightAspectOldVersion()
{
    return 1.0f;
}

std::shared_ptr<const GXBezierPathArray> GX3DataSource::bezierPathArray()
{
    if (isImageSource())
        return nullptr;
    std::lock_guard lock(m_cacheMutex);
    // A null array counts as a miss even with the flag up, so a source that yields no outlines
    // runs updateCache() on every call.
    if (m_cacheValid.load() && m_bezierPathArrayCache)
        return m_bezierPathArrayCache;
    // Set before updateCache(), because a subclass reads the wanted size through cacheSize(),
    // which can lock again on the recursive mutex.
    m_cacheSize = QSizeF(kNaturalSize, kNaturalSize);
    updateCache();
    // The refill is not an observable change.
    m_cacheValid.store(true);
    return m_bezierPathArrayCache;
}

std::shared_ptr<const GXBezierPathArray> GX3DataSource::bezierPathArrayForSize(const QSizeF& size)
{
    if (isImageSource())
        return nullptr;
    std::lock_guard lock(m_cacheMutex);
    // Exact comparison: any other size is a new generation (of outlines
    // that follow the size).
    const bool otherSize = size.width() != m_cacheSize.width() || size.height() != m_cacheSize.height();
    // With a valid 128 x 128 cache, a request for 200 x 100 refills if outlines follow the size.
    // If they do not and an array exists, that array is returned and the recorded size remains 128
    // x 128.
    if (!m_cacheValid.load() || (otherSize && (outlinesFollowCacheSize() || !m_bezierPathArrayCache))) {
        m_cacheSize = size;
        updateCache();
        m_cacheValid.store(true);
    }
    return m_bezierPathArrayCache;
}

Image GX3DataSource::image()
{
    if (!isImageSource())
        return Image();
    std::lock_guard lock(m_cacheMutex);
    // Only the flag is tested, so a null image from a failed refill is also kept until the next
    // invalidation.
    if (!m_cacheValid.load()) {
        updateCache();
        m_cacheValid.store(true);
    }
    return m_imageCache;
}

QSizeF GX3DataSource::cacheSize() const
{
    std::lock_guard lock(m_cacheMutex);
    return m_cacheSize;
}

QVariantMap GX3DataSource::serialize() const
{
    QVariantMap dictionary;
    dictionary.insert(key_layerSourceType, sourceType());
    dictionary.insert(key_allowTransformation, m_allowTranformation);
    const std::shared_ptr<const GXBezierPathArray> cache = cachedBezierPathArray();
    // The outline is stored only for a placeholder with at least one element.
    if (isPlaceholderForBezierPath() && cache && cache->count() > 0) {
        dictionary.insert(key_isBezierPathPlaceholder, true);
        const QByteArray data = bezierPathData();
        if (!data.isEmpty())
            dictionary.insert(key_path, data);
    }
    return dictionary;
}

QByteArray GX3DataSource::bezierPathData() const
{
    const std::shared_ptr<const GXBezierPathArray> cache = cachedBezierPathArray();
    if (!cache)
        return QByteArray();
    // Several outlines merge into one path here, so their separation does not survive a save and
    // reload.
    const std::optional<BezierPath> path = cache->unionPath();
    if (!path)
        return QByteArray();
    Result<QByteArray> data = Core3ArchiveCoders::archivedBezierPath(*path);
    if (!data) {
        qCWarning(lcDataSource).noquote() << "Content outline not archived:" << data.error();
        return QByteArray();
    }
    return *data;
}

namespace {

using PropertyListValues::isNumber;

} // namespace

bool GX3DataSource::deserializeBaseKeys(const QVariantMap& dictionary, bool& foundPath)
{
    // Both values are type-checked before a member changes, so a refusal here leaves the source as
    // it was.
    foundPath = false;
    const QVariant allow = dictionary.value(key_allowTransformation);
    if (allow.isValid() && !isNumber(allow)) {
        qCWarning(lcDataSource) << "Content source archive: \"allow transformation\" is not a boolean";
        return false;
    }
    const QVariant path = dictionary.value(key_path);
    // The type must match exactly; a string, which toByteArray() would quietly convert, is
    // refused.
    if (path.isValid() && path.metaType() != QMetaType::fromType<QByteArray>()) {
        qCWarning(lcDataSource) << "Content source archive: \"path\" is not data";
        return false;
    }

    m_allowTranformation = allow.isValid() ? allow.toBool() : true;
    if (!path.isValid())
        return true;

    // Reports that the key was present, even if its data turns out to be unreadable below.
    foundPath = true;
    m_isPlaceholderForBezierPath = true;
    auto array = std::make_shared<GXBezierPathArray>();
    Result<BezierPath> stored = Core3ArchiveCoders::unarchiveBezierPath(path.toByteArray());
    if (stored)
        array->addObject(std::move(stored).value());
    else
        // Still a source: an empty outline shows as empty content.
        qCWarning(lcDataSource).noquote() << "Content source archive: stored outline unreadable:" << stored.error();
    setCachedBezierPathArray(std::move(array));
    return true;
}

bool GX3DataSource::deserialize(const QVariantMap& dictionary, double /*buildVersion*/)
{
    bool foundPath = false;
    if (!deserializeBaseKeys(dictionary, foundPath))
        return false;
    // By now the transformation setting has already been taken over, so a refused source is partly
    // read; fromDictionary() discards it.
    if (!foundPath) {
        qCWarning(lcDataSource) << "Content source archive: no \"path\"";
        return false;
    }
    return true;
}

std::shared_ptr<const GXBezierPathArray> GX3DataSource::cachedBezierPathArray() const
{
    std::lock_guard lock(m_cacheMutex);
    return m_bezierPathArrayCache;
}

void GX3DataSource::setCachedBezierPathArray(std::shared_ptr<const GXBezierPathArray> array)
{
    // Only the pointer is replaced, and the valid flag is left alone; callers that need observers
    // told must invalidate separately.
    std::lock_guard lock(m_cacheMutex);
    m_bezierPathArrayCache = std::move(array);
}

void GX3DataSource::setCachedImage(const Image& image)
{
    std::lock_guard lock(m_cacheMutex);
    m_imageCache = image;
}
