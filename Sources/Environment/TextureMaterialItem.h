#pragma once

#include <QString>
#include <QVariant>

// One texture or material picture file as the content browsers list it. The
// browsers derive its title and thumbnail from the path; the workspace's
// picture collectors make one per file they find. A copy shares the owner's
// data (`representedObject`) with the item it was copied from.
class TextureMaterialItem
{
public:
    // How a grid shows the item: from its file (a path with an
    // extension), or from a picture found by name (the application's named
    // image, or the "no texture" picture without a path).
    enum class RepresentationType { QuickLookPath, Image };

    TextureMaterialItem() = default;
    explicit TextureMaterialItem(const QString& path) : m_path(path) {}

    static TextureMaterialItem itemWithPath(const QString& path) { return TextureMaterialItem(path); }

    // The picture file; empty for a new item.
    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }
    // The owner's data for the item (a post effect's texture key, …).
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    // The path, or "No Texture" without one.
    QString title() const;
    // The grid's identifier of the item: its title.
    QString imageUID() const { return title(); }
    RepresentationType imageRepresentationType() const;
    // The file's name without its extension and without a leading
    // "normals_".
    QString imageTitle() const;

    static inline const QString noTextureTitle = QStringLiteral("No Texture");
    static inline const QString normalMapPrefix = QStringLiteral("normals_");

private:
    QString m_path;
    QVariant m_representedObject;
};
