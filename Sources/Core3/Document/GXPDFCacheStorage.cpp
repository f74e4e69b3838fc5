/*
 * Looks a picture up by name and size, and on a miss draws it into a bitmap and keeps the result.
 * The hash holds the renditions while the names stack holds their order of use, so a hit must
 * touch the stack and an eviction must remove from the hash. Without the hash, after
 * clearInstance(), lookups still draw but store nothing.
 */
#include "Sources/Core3/Document/GXPDFCacheStorage.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Foundation/BitmapAdditions.h"

#include <QFileInfo>
#include <QPainter>

#include <memory>

namespace {
std::unique_ptr<GXPDFCacheStorage>& sharedStorage()
{
    static std::unique_ptr<GXPDFCacheStorage> shared;
    return shared;
}
} // namespace

GXPDFCacheStorage& GXPDFCacheStorage::storage()
{
    auto& shared = sharedStorage();
    if (!shared)
        shared = std::make_unique<GXPDFCacheStorage>();
    return *shared;
}

void GXPDFCacheStorage::clearStorage()
{
    // Goes past storage(), which would create the instance just to empty it.
    if (auto& shared = sharedStorage())
        shared->clearInstance();
}

Image GXPDFCacheStorage::cachedImageForImage(const Image& image, const QSizeF& size)
{
    return storage()._cachedImageForImage(image, size);
}

void GXPDFCacheStorage::clearInstance()
{
    m_namesStack.clear();
    m_storage.reset();
}

QString GXPDFCacheStorage::createNameWithImageName(const QString& name, const QSizeF& size)
{
    // One picture at two sizes gets two keys, so it takes two places.
    return name + QStringLiteral(":::") + GeometryStrings::stringFromSize(size);
}

void GXPDFCacheStorage::addImage(const Image& image, const QString& key)
{
    if (m_storage)
        m_storage->insert(key, image);
}

Image GXPDFCacheStorage::_cachedImageForImage(const Image& image, const QSizeF& size)
{
    const QString name = image.isNull() ? QString() : image.name();
    if (name.isEmpty()) {
        qCDebug(lcLayer) << "we don't cache pdf-images without name";
        return {};
    }
    qCDebug(lcLayer).noquote() << "try cache" << QFileInfo(name).fileName() << "with size"
                               << GeometryStrings::stringFromSize(size);
    const QString key = createNameWithImageName(name, size);
    if (m_storage) {
        const auto found = m_storage->constFind(key);
        if (found != m_storage->constEnd()) {
            m_namesStack.touchObject(key);
            return found.value();
        }
    }
    QImage pixels = BitmapAdditions::bitmapImageRepWithMinSize(size);
    if (pixels.isNull())
        return {};
    {
        // The block ends the painter before the pixels are made into a picture.
        QPainter painter(&pixels);
        image.drawInRect(painter, QRectF(0, 0, pixels.width(), pixels.height()));
    }
    const Image rendition = Image::imageWithQImage(pixels);
    if (m_storage) {
        addImage(rendition, key);
        // An eleventh key pushes out the least recently used one; an invalid variant means nothing
        // fell off.
        const QVariant dropped = m_namesStack.pushAndPop(key);
        if (dropped.isValid())
            m_storage->remove(dropped.toString());
    }
    return rendition;
}
