#pragma once

#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Document/GXLimitedStack.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <optional>

// A process-wide store of raster renditions of named vector pictures, by
// name and size. A miss renders the picture into a new bitmap picture of at
// least the size, keeps it under its key and records the key in a list of
// the ten most recent; the key that list pushes out is dropped, so the store
// holds ten renditions at most. The named picture itself is left as it is:
// other users share it.
//
// Main thread only.
class GXPDFCacheStorage
{
public:
    // The shared store, made on first use.
    static GXPDFCacheStorage& storage();
    // Empties the shared store when it exists; never makes it.
    static void clearStorage();
    static Image cachedImageForImage(const Image& image, const QSizeF& size);

    GXPDFCacheStorage() = default;
    ~GXPDFCacheStorage() { m_storage.reset(); }

    // Empties the names and drops the dictionary: afterwards nothing is
    // stored and every lookup renders.
    void clearInstance();
    // Null without a name (logged); else the kept rendition, or a new one.
    Image _cachedImageForImage(const Image& image, const QSizeF& size);

    static QString createNameWithImageName(const QString& name, const QSizeF& size);
    void addImage(const Image& image, const QString& key);
    Image existedImageForName(const QString&, const QSizeF&) const { return {}; }

    qsizetype count() const { return m_storage ? m_storage->size() : 0; }
    const GXLimitedStack& namesStack() const { return m_namesStack; }

private:
    std::optional<QHash<QString, Image>> m_storage = QHash<QString, Image>();
    GXLimitedStack m_namesStack;
};
