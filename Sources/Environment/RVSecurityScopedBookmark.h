#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>
#include <QVariant>

// The grants of folders outside the application's own folders. On this
// desktop the application may read any folder the user can, so no grant is
// ever asked for: a grant is the folder's plain absolute path, stored in
// the settings under the folder's path in lower case (links resolved), and
// a stored folder or file is checked to exist when it is read back.
//
// What a caller needs when an item has gone stays here: the message and
// explanation of the permission prompt (messageText(), informativeText()),
// which bookmarkedPath() answers as its failure.
class RVSecurityScopedBookmark
{
public:
    static inline const QString defaultMessage = QStringLiteral("Your permission is required.");
    static inline const QString defaultExplanation =
        QStringLiteral("The requested item is located outside the application container. "
                       "Your permission is required to open it.");

    RVSecurityScopedBookmark(QString messageText, QString informativeText, QString originalPath = {});
    // The one without an item, with the default texts.
    static const RVSecurityScopedBookmark& defaultBookmark();

    const QString& messageText() const { return m_messageText; }
    const QString& informativeText() const { return m_informativeText; }
    const QString& originalPath() const { return m_originalPath; }

    // The folder of an item: the item itself when it is a folder, else its
    // parent (links resolved); the file name is the item's name then.
    struct FolderOfItem
    {
        QString folder;
        QString fileName;
    };
    static FolderOfItem folderOfItem(const QString& path);
    // The settings key of a folder's grant: its path, links resolved, in
    // lower case.
    static QString keyForFolder(const QString& folder);

    // bookmarkedPath(originalPath()).
    Result<QString> bookmarkedPath() const;
    // The path to read the item through: the path itself when it is
    // readable, else the item inside its folder's stored grant when that
    // exists; otherwise the prompt's message and explanation.
    Result<QString> bookmarkedPath(const QString& path) const;

    // Whether a grant is stored for the item's folder.
    static bool hasBookmarkFor(const QString& path);
    // The item inside its folder's stored grant; the path itself when no
    // grant is stored; a failure when the stored folder has gone.
    static Result<QString> bookmarkedPathFromStore(const QString& path);
    // Stores the grant of the folder of a chosen item (a folder, or a file
    // whose folder is meant); false when it does not exist.
    static bool storeGrantForItem(const QString& chosenPath);

    // The stored form of a remembered folder or file (what callers keep
    // under their own keys): its clean absolute path; invalid for an item
    // that does not exist.
    static QVariant bookmarkDataForPath(const QString& path);
    // The item that stored data names: its path while it is an absolute
    // path that exists; otherwise a failure that says so (the path is not
    // repeated in it).
    static Result<QString> resolveBookmarkData(const QVariant& data);

private:
    QString m_messageText;
    QString m_informativeText;
    QString m_originalPath;
};
