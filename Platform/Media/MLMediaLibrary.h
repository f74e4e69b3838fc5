#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// The media library of the desktop: the picture sources the media browsers
// offer. Here there is one, the user's pictures folder (the desktop's
// "Pictures" location) with its sub-folders as groups; the photo libraries
// of other systems do not exist on this desktop.
//
// Groups and pictures carry the property names the browsers read alike for
// every source and for the user's own folder.

// One picture.
struct MLMediaObject
{
    // The picture file's path, links resolved.
    QString identifier;
    QString mediaSourceIdentifier;
    // The file name without its extension.
    QString name;
    // Not set for pictures of folders.
    QUrl URL;
    // The file URL of the resolved path.
    QUrl originalURL;
    // 2: a picture.
    unsigned mediaType = 2;
};

// One folder of pictures.
struct MLMediaGroup
{
    QString mediaSourceIdentifier;
    QString name;
    // Not set when the folder has no sub-folders.
    std::optional<QList<std::shared_ptr<MLMediaGroup>>> childGroups;
    // Not set for a group without a folder.
    std::optional<QList<MLMediaObject>> mediaObjects;
};

// A scan of a folder into groups: one group per folder, holding the
// folder's own pictures (those whose lower-cased extension is in
// `extensions`, hidden ones included, by name with case ignored) and its
// sub-folders' groups. Links are followed, but a folder already entered
// (same device and inode) is never entered again; the scan goes at most
// `maxDepth` folders down and reads at most `maxEntries` entries in all.
struct MediaFolderScan
{
    static constexpr int defaultMaxDepth = 16;
    static constexpr int defaultMaxEntries = 200000;

    QStringList extensions;
    QString groupSourceIdentifier;
    QString objectSourceIdentifier;
    int maxDepth = defaultMaxDepth;
    int maxEntries = defaultMaxEntries;

    // Appends the folder's group to `groups` and answers its own pictures;
    // nothing for a folder that is missing or cannot be listed.
    QList<MLMediaObject> scan(const QString& path, QList<std::shared_ptr<MLMediaGroup>>& groups) const;
};

// One source of pictures.
class MLMediaSource
{
public:
    MLMediaSource(QString identifier, QString folder, QStringList extensions);

    const QString& mediaSourceIdentifier() const { return m_identifier; }
    // The source's root group, made on the first request (a scan of the
    // folder; call it off the main thread). Null when the folder is gone.
    std::shared_ptr<MLMediaGroup> rootMediaGroup();
    // The picture with that identifier in the root group's tree; null for
    // none (or before the root group was made).
    std::optional<MLMediaObject> mediaObjectForIdentifier(const QString& identifier) const;

private:
    QString m_identifier;
    QString m_folder;
    QStringList m_extensions;
    std::shared_ptr<MLMediaGroup> m_root;
};

class MLMediaLibrary
{
public:
    // The identifier of the pictures folder's source.
    static inline const QString picturesFolderSourceIdentifier = QStringLiteral("PicturesFolder");

    // A library over the pictures folder (the desktop's when empty),
    // listing the given extensions.
    explicit MLMediaLibrary(const QStringList& extensions, QString picturesFolder = {});

    // The sources present, by identifier: the pictures folder's while the
    // folder exists.
    QMap<QString, std::shared_ptr<MLMediaSource>> mediaSources() const;

private:
    QString m_picturesFolder;
    std::shared_ptr<MLMediaSource> m_pictures;
};
