#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The content of a picture layer: a picture of the content library or the
// document's resources, shown as a white silhouette (white wherever the
// picture is opaque, its transparency kept), loaded on first use.
//
// Where pictures may come from: a name or path handed in (by the content
// browser or an archive) resolves only inside the document's package, the
// container's resources folder or the content library. A relative name is
// looked for in the package's "Resources" folder, the container's resources
// folder, the content library and its texture folders, each time confined to
// that folder; an absolute path must lie inside one of those folders. Any
// other path is refused and reported, never read nor copied.
//
// The document's package is not known to the source when it is made or
// read: the document sets it with setPackageFolder once it knows it.
class GX3ImageDataSource : public GX3DataSource
{
    Q_OBJECT
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY imagePathChanged)

public:
    static inline const QString key_imagePath = QStringLiteral("image path");

    explicit GX3ImageDataSource(QObject* parent = nullptr);
    // A source showing the picture of that name or path (refused paths are
    // logged and leave the source without a picture).
    explicit GX3ImageDataSource(const QString& sourceImagePath, QObject* parent = nullptr);
    ~GX3ImageDataSource() override;

    qint32 sourceType() const override;
    bool isImageSource() const override;

    // The silhouette, loaded from imagePath() on first use; null when there
    // is no path or the picture cannot be loaded (the reason is logged once).
    Image sourceImage();
    // Stores a picture and invalidates the content.
    void setSourceImage(const Image& image);

    QString imagePath() const;
    // Nothing happens for the current path. Otherwise the path is checked
    // (see the class comment), stored, and the picture dropped so that it
    // loads again on next use. A refused path changes nothing and is
    // reported in the result and the log.
    Status setImagePath(const QString& path);

    // The document package that relative names and absolute paths may also
    // refer to; empty while the source belongs to no saved document.
    QString packageFolder() const;
    void setPackageFolder(const QString& folder);

    // Whether an absolute picture path lies in the package (when one is
    // given), the container's resources folder or the content library, the
    // only places a picture is taken from; why not when it does not.
    static Status checkAbsolutePath(const QString& path, const QString& packageFolder);

    // The file the current path stands for, or why there is none.
    Result<QString> resolvedImagePath() const;

    void updateCache() override;

    // The base keys and "image path": the path made relative to the content
    // library, the container's resources folder or the package's "Resources"
    // folder when it lies inside one of them.
    QVariantMap serialize() const override;
    // False (logged) when "image path" is not a string or is refused.
    bool deserialize(const QVariantMap& dictionary, double buildVersion) override;

signals:
    void imagePathChanged();

private:
    // The folders an absolute path may lie in.
    static QStringList allowedFolders(const QString& packageFolder);
    QStringList lookupFolders() const;
    Status checkPath(const QString& path) const;
    Image loadPicture() const;

    Image m_sourceImage;
    QString m_imagePath;
    QString m_packageFolder;
    // A picture that failed to load is not tried again until the path or
    // the package changes.
    bool m_loadFailed = false;
};
