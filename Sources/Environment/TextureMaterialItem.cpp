/*
 * Derives the texts and the thumbnail kind of an item from its path at each call, so nothing needs
 * refreshing after setPath().
 */
#include "Sources/Environment/TextureMaterialItem.h"

#include "Platform/Foundation/PathNames.h"

QString TextureMaterialItem::title() const
{
    return m_path.isEmpty() ? noTextureTitle : m_path;
}

TextureMaterialItem::RepresentationType TextureMaterialItem::imageRepresentationType() const
{
    return !m_path.isEmpty() && !PathNames::pathExtension(m_path).isEmpty() ? RepresentationType::QuickLookPath
                                                                             : RepresentationType::Image;
}

QString TextureMaterialItem::imageTitle() const
{
    // Going through title() makes an empty path give "No Texture"; /t/normals_brick.png gives
    // "brick".
    QString name = PathNames::deletingPathExtension(PathNames::lastPathComponent(title()));
    if (name.startsWith(normalMapPrefix))
        name.remove(0, normalMapPrefix.size());
    return name;
}
