#pragma once

#include "Platform/Media/MLMediaLibrary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The pictures of the user's own folder ("custom folder") as the media
// browsers read them: a tree of groups, one per folder, each with the
// folder's own pictures. They are the media library's own group and picture
// types, so a view reads a library source and the custom folder alike.
using RVMediaObject = MLMediaObject;
using RVMediaGroup = MLMediaGroup;

// The media library's controller for the user's own folder: the folder
// remembered under "LastCustomFolderURL" (a plain absolute path, checked to
// exist when read), its scan into groups, and the pictures of selected
// groups. The scan and the loading may run on a worker thread.
//
// The scan never enters a folder twice (links are followed, but a folder
// already seen, by device and inode, is left out) and goes at most
// maxScanDepth folders below the custom folder and through at most
// maxScanEntries entries in all; what lies beyond is left out.
class RVMediaLibraryController
{
public:
    RVMediaLibraryController() = delete;

    static inline const QString customFolderIdentifier = QStringLiteral("Custom Folder Identifier");
    static inline const QString customFolderChildIdentifier = QStringLiteral("Custom Folder Identifier Child");
    static inline const QString lastCustomFolderKey = QStringLiteral("LastCustomFolderURL");
    static constexpr int maxScanDepth = MediaFolderScan::defaultMaxDepth;
    static constexpr int maxScanEntries = MediaFolderScan::defaultMaxEntries;

    // The remembered folder's path; empty when none is stored or it no
    // longer exists.
    static QString lastCustomFolderPath();
    // Remembers the folder (links resolved); an empty path changes nothing.
    static void setLastCustomFolderPath(const QString& path);
    // The next lastCustomFolderPath() reads the settings again (another
    // settings store, tests).
    static void forgetHeldCustomFolder();

    // The name of the icon shown before a group: "media_custom_folder" for
    // the custom folder's groups; none for any other (the photo libraries
    // whose group types name the other icons do not exist here).
    static QString groupIconName(const RVMediaGroup* group);

    // The accepted picture extensions (lower case): the readable picture
    // types, PDF, EPS, and "eps", "ps" and "hpi".
    static const QStringList& customFolderExtensions();

    // The root group of the custom folder: its one child is the folder's
    // group, and it holds the folder's own pictures again. Without a
    // folder it has neither.
    static std::shared_ptr<RVMediaGroup> loadCustomFolderMediaGroup();
    // Scans one folder into `groups` (appending its group) and answers its
    // own pictures. Nothing is added for a folder that is missing or cannot
    // be listed.
    static QList<RVMediaObject> addRecursivelyCustomFolderMediaGroupsFromPath(
        const QString& path, QList<std::shared_ptr<RVMediaGroup>>& groups);

    // The pictures of the groups, in order. `abort` is asked before each
    // group; once it answers true the pictures so far are answered. Without
    // a filter every picture; with one, those whose name contains it
    // (case ignored): an empty filter finds nothing.
    static QList<RVMediaObject> loadMediaObjectsForGroups(const QList<std::shared_ptr<RVMediaGroup>>& groups,
                                                          const std::function<bool()>& abort,
                                                          const std::optional<QString>& filter);
};
