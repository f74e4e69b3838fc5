#include "Sources/Foundation/TemplateImageCache.h"

QHash<QString, QImage>& templateImageCache()
{
    // Never released: images may still be asked for while the process
    // winds down.
    static QHash<QString, QImage>* cache = [] {
        auto* created = new QHash<QString, QImage>;
        created->reserve(32);
        return created;
    }();
    return *cache;
}

// Made at program load, as the image additions expect it to exist.
Q_CONSTRUCTOR_FUNCTION(templateImageCache)
