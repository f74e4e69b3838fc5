// The content folder pop-up lists: the items every picture picker offers,
// built from the texture library's folders and the user's remembered choice.

#include "Sources/Environment/GXEnvironment.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using ContentFolderListItem = GXEnvironment::ContentFolderItem;

ContentFolderListItem contentFolderSeparator()
{
    ContentFolderListItem item;
    item.kind = ContentFolderListItem::Kind::Separator;
    return item;
}

// Whether `name` is a category folder the list may offer: an entry of the
// library's folder that is a folder, not hidden, not ignored, and (through
// links) still inside the library.
bool isOfferedCategory(const QString& library, const QString& name, const QStringList& ignoreList)
{
    // Names can come from the request as well as from a listing, so a slash is refused here:
    // "Sky/Blue" would reach a nested folder, and an absolute name would make filePath() drop the
    // library. The leading dot test covers ".." along with hidden names. The ignore list is
    // matched exactly, case included.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || ignoreList.contains(name)
        || name.contains(QLatin1Char('/')))
        return false;
    const QString folder = QDir(library).filePath(name);
    return QFileInfo(folder).isDir() && ApplicationFolders::isInside(library, folder);
}

} // namespace

bool GXEnvironment::ContentFolderItem::operator==(const ContentFolderItem& other) const
{
    // The four-iterator std::equal compares lengths too, so a submenu that is only the beginning
    // of the other one is unequal. Each pair of children comes back through this operator.
    return kind == other.kind && title == other.title && representedObject == other.representedObject
           && tag == other.tag
           && std::equal(submenu.begin(), submenu.end(), other.submenu.begin(), other.submenu.end());
}

QStringList GXEnvironment::maskCategoryIgnoreList()
{
    return {QStringLiteral("Masks"),       QStringLiteral("Mask_2"),  QStringLiteral("3DEnvironment"),
            QStringLiteral("3DPanoramas"), QStringLiteral("ReflectionMaps"), QStringLiteral("Normals"),
            QStringLiteral("Particles")};
}

// The groups keep a fixed order: the request's paths, the library's categories, the remembered
// folder or files, then the item for choosing a custom folder. What representedObject holds
// differs between them: a full path for a given path or a remembered folder, a bare folder name
// for a category, and a list of paths for remembered files.
QList<GXEnvironment::ContentFolderItem> GXEnvironment::importPaths(const ContentFolderRequest& request)
{
    QList<ContentFolderListItem> items;
    for (const QString& path : request.paths) {
        ContentFolderListItem item;
        item.title = StringAdditions::localizedIconTableString(PathNames::lastPathComponent(path));
        item.representedObject = path;
        items << item;
    }
    if (!items.isEmpty())
        items << contentFolderSeparator();

    const QString library = request.texturesFolder.isEmpty() ? GXWorkspace::texturesFolder() : request.texturesFolder;
    QStringList names;
    // The categories have three states. Absent, the library's own folders go straight into the
    // main list; empty, there are neither categories nor a submenu; filled, the names go under the
    // submenu. With "Wood" and "Sky" given, the submenu shows them in that order, provided both
    // pass isOfferedCategory().
    const bool withSubmenu = request.categories && !request.categories->isEmpty();
    if (!request.categories) {
        // An unreadable library lists no categories; the rest is built.
        if (!library.isEmpty())
            names = QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Only names read from the library are sorted, by the localized comparison; names given by
        // the request keep the caller's order.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return StringAdditions::localizedIconsCaseInsensitiveCompare(a, b) < 0;
        });
    } else {
        names = *request.categories;
    }
    ContentFolderListItem submenu;
    submenu.kind = ContentFolderListItem::Kind::Submenu;
    submenu.title = StringAdditions::localizedString(QStringLiteral("Images"));
    submenu.tag = ContentFolderSubmenuTag;
    for (const QString& name : std::as_const(names)) {
        if (library.isEmpty() || !isOfferedCategory(library, name, request.ignoreList))
            continue;
        ContentFolderListItem item;
        item.title = StringAdditions::localizedIconTableString(name);
        item.representedObject = name;
        (withSubmenu ? submenu.submenu : items) << item;
    }
    if (withSubmenu)
        items << submenu;

    // A list that holds nothing yet starts without a separator.
    if (!items.isEmpty())
        items << contentFolderSeparator();

    UserDefaults& defaults = request.defaults ? *request.defaults : GXWorkspace::userDefaults();
    const QString prefix = request.recentsIdentifierPrefix;
    const QVariant storedFolder = defaults.objectForKey(recentsFolderKey(prefix));
    // A stored folder takes precedence: once its key holds a value, the files key is not read,
    // even when the bookmark fails to resolve or no longer leads to a folder. The list then goes
    // on without a remembered item.
    if (storedFolder.isValid()) {
        const Result<QString> folder = RVSecurityScopedBookmark::resolveBookmarkData(storedFolder);
        if (!folder) {
            qCWarning(lcEnvironment).noquote()
                << QStringLiteral("Import custom folder path with identifier '%1' failed - %2").arg(prefix, folder.error());
        } else if (QFileInfo(*folder).isDir()) {
            ContentFolderListItem item;
            item.title = PathNames::lastPathComponent(*folder);
            item.representedObject = *folder;
            item.tag = ContentFolderCustomFolderTag;
            items << item;
        }
    } else if (const QVariant storedFiles = defaults.objectForKey(recentsFilesKey(prefix));
               storedFiles.typeId() == QMetaType::QVariantList || storedFiles.typeId() == QMetaType::QStringList) {
        QStringList files;
        int dropped = 0;
        for (const QVariant& data : storedFiles.toList()) {
            // Each bookmark is resolved on its own, so one lost file does not cost the others:
            // three stored with one failing leave two paths and a dropped count of 1.
            const Result<QString> file = RVSecurityScopedBookmark::resolveBookmarkData(data);
            if (file)
                files << *file;
            else
                ++dropped;
        }
        if (dropped > 0)
            qCInfo(lcEnvironment).noquote()
                << QStringLiteral("Remembered files with identifier '%1': %2 no longer there, left out").arg(prefix).arg(dropped);
        if (!files.isEmpty()) {
            // The item is named after the folder of the first file that resolved, wherever the
            // others lie: "/Pics/Sea/a.png" gives "Sea".
            const QString folder = PathNames::lastPathComponent(QFileInfo(files.first()).absolutePath());
            ContentFolderListItem item;
            item.title = folder.isEmpty() ? StringAdditions::localizedString(QStringLiteral("Custom Folder")) : folder;
            item.representedObject = files;
            item.tag = ContentFolderCustomFilesTag;
            items << item;
        }
    }

    // Added whatever came before, so the returned list is never empty and this item closes it.
    ContentFolderListItem choose;
    choose.title = StringAdditions::localizedIconTableString(QStringLiteral("Custom Folder..."));
    choose.tag = ContentFolderChooseCustomTag;
    items << choose;
    return items;
}
